// The monitor's entry points on fakes of the spooler and the port monitor:
// port records, the job road with its page ends, the wait for a busy port,
// and the cancelling of a job that cannot be written.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <utility>

#include "Twl-PrintMon/print_monitor.h"
#include "Twl-PrintMon/tests/monitor_fakes.h"
#include "Twl-PrintMon/tests/plugins/test_plugin.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "common/data_response.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"
#include "platform/core/last_error.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::pm {
namespace {

using platform::spooler::DocInfo1;
using platform::spooler::MonitorHandle;
using testing::Bytes;
using testing::FakePort;
using testing::FakeSpooler;

class TestPluginModule {
 public:
  explicit TestPluginModule(const char* path) : module_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (module_ == nullptr) return;
    auto control = reinterpret_cast<TestPluginControlFunction>(dlsym(module_, "TestPlugin_Control"));
    if (control != nullptr) control_ = control();
    if (control_ != nullptr) control_->Reset();
  }
  ~TestPluginModule() {
    if (module_ != nullptr) dlclose(module_);
  }
  TestPluginControl* operator->() { return control_; }
  bool ok() const { return control_ != nullptr; }

  // The page and document hooks in the order they came.
  std::vector<std::string> JobCalls() {
    std::vector<std::string> calls;
    for (const std::string& call : control_->Calls()) {
      if (call.starts_with("Start") && call.find("Monitor") != std::string::npos) continue;
      if (call == "EndMonitor" || call == "ServiceRoutine") continue;
      calls.push_back(call.substr(0, call.find(' ')));
    }
    return calls;
  }

 private:
  void* module_;
  TestPluginControl* control_ = nullptr;
};

class PrintMonitorTest : public ::testing::Test {
 protected:
  void MakeMonitor(const char* plugin_path = "/nonexistent/Twl_PrintMonPlugin_x64.dll") {
    PrintMonitor::Options options;
    options.spooler = &spooler;
    options.plugin_path = plugin_path;
    options.plugin = PluginManager::Options{5, 5000};
    options.end_document_pause_ms = 0;
    // The scripted ports answer no status inquiry; the tests of a ticket's
    // fate turn the asking on.
    options.ask_ticket_fate = ask_ticket_fate;
    options.fate_ask_interval_ms = 20;
    options.fate_wait_ms = 100;
    options.fate_after_reset_ms = fate_after_reset_ms;
    monitor = std::make_unique<PrintMonitor>(std::move(options));
  }

  MonitorHandle Open(const char* port, const char* printer = "Printer") {
    MonitorHandle handle = nullptr;
    EXPECT_TRUE(monitor->OpenPortEx(port, printer, &handle, &FakePort::Table()));
    return handle;
  }

  bool Write(MonitorHandle handle, const Bytes& bytes, uint32_t* written = nullptr) {
    uint32_t count = 0;
    const bool ok = monitor->WritePort(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &count);
    if (written != nullptr) *written = count;
    return ok;
  }

  PrintMonInfo State(MonitorHandle handle) { return monitor->Find(handle)->log->Snapshot(); }

  // Ports outlive the monitor, which closes them when it ends.
  FakePort& Port(const char* name) { return *ports.emplace_back(std::make_unique<FakePort>(name)); }

  platform::testing::ScopedMachineRoot root;
  // Made by the tests that let time pass; it outlives the monitor's threads.
  std::optional<platform::FakeTickCounter> clock;
  std::deque<std::unique_ptr<FakePort>> ports;
  FakeSpooler spooler;
  DocInfo1 doc{"Ticket", nullptr, "RAW"};
  bool ask_ticket_fate = false;
  uint32_t fate_after_reset_ms = 40;
  std::unique_ptr<PrintMonitor> monitor;
};

Bytes Nuls(size_t n) { return Bytes(n, 0); }
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const Bytes kFormFeed = {0x0C};

TEST_F(PrintMonitorTest, OpeningBuildsOneRecordPerPrinterAndPort) {
  MakeMonitor();
  FakePort& com = Port("COM1:");
  MonitorHandle first = Open("COM1:");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Open("com1:", "PRINTER"), first) << "names compare without regard to case";
  EXPECT_EQ(monitor->RecordCount(), 1u);
  EXPECT_EQ(spooler.purges, std::vector<std::string>{"Printer"}) << "an existing record purges nothing";
  EXPECT_EQ(spooler.status_clears, std::vector<std::string>{"Printer"});
  EXPECT_TRUE(com.open) << "a COM port opens with its record";

  const PrintMonInfo state = State(first);
  EXPECT_EQ(+state.PrintFlags, kPrintFlagPortOpen);
  EXPECT_EQ(+state.LockOwner, kLockOwnerNone);
  EXPECT_EQ(+state.IoFlags, kIoFlagPortOpen | kIoFlagDocumentOpen);
  ASSERT_TRUE(testing::WaitFor([&] { return (+State(first).PmpFlags & kPmpFlagServiceRunning) != 0; }));
}

TEST_F(PrintMonitorTest, OpeningThePrinterOnAnotherPortTearsDownItsOldRecord) {
  MakeMonitor();
  FakePort& com = Port("COM1:");
  Port("USB001");
  MonitorHandle on_com = Open("COM1:");
  std::shared_ptr<PortRecord> old = monitor->Find(on_com);
  MonitorHandle on_usb = Open("USB001");
  EXPECT_NE(on_usb, on_com);
  EXPECT_EQ(monitor->RecordCount(), 1u);
  EXPECT_EQ(monitor->Find(on_com), nullptr) << "the old handle names nothing any more";
  EXPECT_FALSE(com.open);
  EXPECT_EQ(spooler.purges.size(), 2u);
  EXPECT_FALSE(monitor->ClosePort(on_com));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
}

TEST_F(PrintMonitorTest, BadArgumentsAndIncompletePortMonitorsAreRefused) {
  MakeMonitor();
  Port("USB001");
  MonitorHandle handle = reinterpret_cast<MonitorHandle>(0x99);
  EXPECT_FALSE(monitor->OpenPortEx(nullptr, "Printer", &handle, &FakePort::Table()));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(monitor->OpenPortEx("USB001", nullptr, &handle, &FakePort::Table()));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);

  platform::spooler::PortMonitorTable without_read = FakePort::Table();
  without_read.ReadPort = nullptr;
  EXPECT_FALSE(monitor->OpenPortEx("USB001", "Printer", &handle, &without_read));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidPrintMonitor);
  EXPECT_EQ(monitor->RecordCount(), 0u);
  EXPECT_TRUE(spooler.purges.empty());

  EXPECT_FALSE(monitor->ClosePort(nullptr));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

TEST_F(PrintMonitorTest, RecordWhosePortCannotOpenLeavesNothingBehind) {
  MakeMonitor();
  FakePort& com = Port("COM2:");
  com.refuse_open = true;
  MonitorHandle handle = nullptr;
  EXPECT_FALSE(monitor->OpenPortEx("COM2:", "Printer", &handle, &FakePort::Table()));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorOpenFailed);
  EXPECT_EQ(monitor->RecordCount(), 0u);
  const Bytes idle = spooler.LastWrite(kPrintMonInfoValueName);
  ASSERT_EQ(idle.size(), kPrintMonInfoSize);
  EXPECT_EQ(idle[45], 0) << "the state record was reset";
}

TEST_F(PrintMonitorTest, SettingsCopyKeepsLoggingStartValuesWhenTheRecordCannotBeRead) {
  MakeMonitor();
  Port("USB001");
  spooler.settings_readable = false;
  MonitorHandle handle = Open("USB001");
  const DriverSettings& settings = monitor->Find(handle)->settings;
  EXPECT_EQ(+settings.DataLogging, 0);
  EXPECT_EQ(+settings.MaxDataSize, 4);
  EXPECT_EQ(+settings.MaxLoggingTime, 7);
}

TEST_F(PrintMonitorTest, ClosePortKeepsTheRecordForTheNextJob) {
  MakeMonitor();
  Port("USB001");
  MonitorHandle handle = Open("USB001");
  EXPECT_TRUE(monitor->ClosePort(handle));
  EXPECT_TRUE(monitor->StartDocPort(handle, "Printer", 1, 1, &doc));
  EXPECT_TRUE(monitor->EndDocPort(handle));
}

// The spooler closes the port of a printer that left it: the record goes, and
// with it the port, which nothing would let go of otherwise.
TEST_F(PrintMonitorTest, ClosePortOfAPrinterThatLeftThePortTearsItsRecordDown) {
  MakeMonitor();
  FakePort& com = Port("COM1:");
  const struct {
    const char* printer;
    const char* port_now;
  } cases[] = {
      {"Deleted", ""},
      {"Moved", "COM2:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    MonitorHandle handle = Open("COM1:", c.printer);
    ASSERT_TRUE(com.open);
    spooler.ports_now[c.printer] = c.port_now;
    EXPECT_TRUE(monitor->ClosePort(handle));
    EXPECT_EQ(monitor->RecordCount(), 0u);
    EXPECT_EQ(monitor->Find(handle), nullptr);
    EXPECT_FALSE(com.open) << "the port is let go";
    const Bytes stored = spooler.LastWrite(kPrintMonInfoValueName);
    ASSERT_EQ(stored.size(), sizeof(PrintMonInfo));
    PrintMonInfo idle;
    std::memcpy(&idle, stored.data(), sizeof idle);
    EXPECT_EQ(+idle.PrintFlags, 0u) << "the state record no longer shows the port open";
  }
}

TEST_F(PrintMonitorTest, StartDocPortRefusesBadArgumentsBeforeOpeningThePrinter) {
  MakeMonitor();
  Port("USB001");
  MonitorHandle handle = Open("USB001");
  const struct {
    const char* printer;
    uint32_t level;
    const void* info;
    uint32_t error;
  } cases[] = {
      {"Printer", 2, &doc, platform::kErrorInvalidLevel},
      {"Printer", 1, nullptr, platform::kErrorInvalidParameter},
      {"", 1, &doc, platform::kErrorInvalidParameter},
      {nullptr, 1, &doc, platform::kErrorInvalidParameter},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(monitor->StartDocPort(handle, c.printer, 1, c.level, c.info));
    EXPECT_EQ(platform::GetLastError(), c.error);
  }
  EXPECT_EQ(spooler.opens, 0);
  EXPECT_FALSE(monitor->StartDocPort(nullptr, "Printer", 1, 1, &doc));

  ASSERT_TRUE(monitor->StartDocPort(handle, "Printer", 1, 1, &doc));
  EXPECT_FALSE(monitor->StartDocPort(handle, "Printer", 2, 1, &doc));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBusy);
}

// One job's writes and what the monitor makes of them.
struct PageCase {
  const char* name;
  std::vector<Bytes> writes;
  std::vector<std::string> hooks;       // the plug-in's page hooks, in order
  std::vector<size_t> port_writes;      // sizes of the writes that reached the port
};

TEST_F(PrintMonitorTest, PageEndIsAFormFeedAfterAtLeastTenNuls) {
  const Bytes a = {'A'};
  const PageCase cases[] = {
      {"nine NULs end no page", {Nuls(9) + kFormFeed}, {"StartPage"}, {10}},
      {"ten NULs end one", {Nuls(10) + kFormFeed}, {"StartPage", "EndPage"}, {11}},
      {"more than ten also", {a + Nuls(25) + kFormFeed + a}, {"StartPage", "EndPage"}, {27, 1}},
      {"the run may be split over two writes",
       {Nuls(4), Nuls(6) + kFormFeed},
       {"StartPage", "EndPage"},
       {4, 7}},
      {"the form feed may come in the next write", {Nuls(10), kFormFeed}, {"StartPage", "EndPage"}, {10, 1}},
      {"a second form feed follows a run of none", {Nuls(10) + kFormFeed + kFormFeed}, {"StartPage", "EndPage"}, {11, 1}},
      {"two page ends in one write",
       {a + Nuls(10) + kFormFeed + a + Nuls(10) + kFormFeed + a},
       {"StartPage", "EndPage", "EndPage"},
       {12, 12, 1}},
      {"the next page starts with the next write",
       {Nuls(10) + kFormFeed, a},
       {"StartPage", "EndPage", "StartPage"},
       {11, 1}},
      {"any other byte breaks the run", {Nuls(5) + a + Nuls(5) + kFormFeed}, {"StartPage"}, {12}},
  };
  TestPluginModule plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  MakeMonitor(TEST_PLUGIN_FULL);
  FakePort& usb = Port("USB001");
  MonitorHandle handle = Open("USB001");
  uint32_t job_id = 0;
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    plugin->Reset();
    usb.received.clear();
    const int write_calls = usb.write_calls;
    ASSERT_TRUE(monitor->StartDocPort(handle, "Printer", ++job_id, 1, &doc));
    Bytes all;
    for (const Bytes& w : c.writes) {
      uint32_t written = 0;
      ASSERT_TRUE(Write(handle, w, &written));
      EXPECT_EQ(written, w.size());
      all = all + w;
    }
    ASSERT_TRUE(monitor->EndDocPort(handle));
    EXPECT_EQ(usb.Received(), all);
    EXPECT_EQ(usb.write_calls - write_calls, static_cast<int>(c.port_writes.size()));
    std::vector<std::string> expected = {"StartDocument", "StartDocument2"};
    expected.insert(expected.end(), c.hooks.begin(), c.hooks.end());
    expected.push_back("EndDocument");
    EXPECT_EQ(plugin.JobCalls(), expected);
  }
}

TEST_F(PrintMonitorTest, NulRunStartsAfreshWithEachDocument) {
  TestPluginModule plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  MakeMonitor(TEST_PLUGIN_FULL);
  Port("USB001");
  MonitorHandle handle = Open("USB001");
  ASSERT_TRUE(monitor->StartDocPort(handle, "Printer", 1, 1, &doc));
  ASSERT_TRUE(Write(handle, Nuls(10)));
  ASSERT_TRUE(monitor->EndDocPort(handle));
  plugin->Reset();
  ASSERT_TRUE(monitor->StartDocPort(handle, "Printer", 2, 1, &doc));
  ASSERT_TRUE(Write(handle, kFormFeed));
  ASSERT_TRUE(monitor->EndDocPort(handle));
  EXPECT_EQ(plugin.JobCalls(),
            (std::vector<std::string>{"StartDocument", "StartDocument2", "StartPage", "EndDocument"}));
}

TEST_F(PrintMonitorTest, JobHoldsThePortFromStartToEndAndIsMarkedSent) {
  TestPluginModule plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  MakeMonitor(TEST_PLUGIN_FULL);
  FakePort& usb = Port("USB001");
  MonitorHandle handle = Open("USB001");
  usb.Send({0x01, 0x02});  // unread bytes from before the job
  ASSERT_TRUE(monitor->StartDocPort(handle, "Printer", 77, 1, &doc));
  EXPECT_EQ(+State(handle).LockOwner, kLockOwnerPrintJob);
  EXPECT_EQ(+State(handle).PrintFlags, kPrintFlagPortOpen | kPrintFlagDocumentOpen);
  EXPECT_EQ(plugin->start_document2_job_printer, reinterpret_cast<void*>(0x1001)) << "the job's printer handle";
  EXPECT_EQ(usb.start_doc_printers.back(), "Printer");
  EXPECT_EQ(usb.start_doc_levels.back(), 1u);

  uint8_t buffer[4];
  uint32_t read = 9;
  EXPECT_FALSE(monitor->ReadPort(handle, buffer, sizeof(buffer), &read)) << "the start drained what was waiting";
  EXPECT_EQ(+State(handle).PrintFlags & kPrintFlagReading, kPrintFlagReading);
  usb.Send({0x1B, 0xFF});
  EXPECT_TRUE(monitor->ReadPort(handle, buffer, sizeof(buffer), &read));
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(+State(handle).PrintFlags & kPrintFlagReading, 0u);

  ASSERT_TRUE(Write(handle, {0x1B, 0x40}));
  EXPECT_EQ(+State(handle).PrintFlags & kPrintFlagWriting, 0u);
  ASSERT_TRUE(monitor->EndDocPort(handle));
  const PrintMonInfo after = State(handle);
  EXPECT_EQ(+after.LockOwner, kLockOwnerNone);
  EXPECT_EQ(+after.PrintFlags, kPrintFlagPortOpen);
  EXPECT_EQ(+after.DocumentsPrinted, 1u);
  ASSERT_EQ(spooler.jobs.size(), 2u);
  EXPECT_EQ(spooler.jobs[0].job_id, 77u);
  EXPECT_EQ(spooler.jobs[0].control, JobControl::kLastPageEjected);
  EXPECT_EQ(spooler.jobs[1].control, JobControl::kSentToPrinter);
  EXPECT_EQ(spooler.open_handles, 0);
  EXPECT_FALSE(usb.open);
  EXPECT_EQ(usb.resets, 0);
  EXPECT_FALSE(testing::HoldMarkLeft("USB001")) << "not asked and not cut, the job ended whole";

  // Without a document there is nothing to end, count or mark.
  EXPECT_TRUE(monitor->EndDocPort(handle));
  EXPECT_EQ(+State(handle).DocumentsPrinted, 1u);
  EXPECT_EQ(spooler.jobs.size(), 2u);
  EXPECT_FALSE(Write(handle, {1}));
  EXPECT_FALSE(monitor->ReadPort(handle, buffer, sizeof(buffer), &read));
}

TEST_F(PrintMonitorTest, JobWaitsUpToFifteenSecondsForABusyPort) {
  clock.emplace(1000);
  MakeMonitor();
  Port("USB001");
  MonitorHandle handle = Open("USB001");
  std::shared_ptr<PortRecord> record = monitor->Find(handle);
  ASSERT_TRUE(record->io->Lock(kLockOwnerPipeClient, "Printer", 0, 0, nullptr));
  spooler.clock = &*clock;
  spooler.advance_per_open = 1000;
  EXPECT_FALSE(monitor->StartDocPort(handle, "Printer", 1, 1, &doc));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBusy);
  EXPECT_EQ(spooler.opens, 16) << "tries 1 to 16 s after the start; the last one is past 15 s";
  EXPECT_EQ(spooler.open_handles, 0);
  EXPECT_EQ(record->io->Owner(), kLockOwnerPipeClient);

  // Released while the job waits: the job gets the port at its next try.
  spooler.opens = 0;
  spooler.on_open = [&](int n) {
    if (n == 5) record->io->Unlock(kLockOwnerPipeClient);
  };
  EXPECT_TRUE(monitor->StartDocPort(handle, "Printer", 2, 1, &doc));
  EXPECT_EQ(spooler.opens, 5);
  EXPECT_EQ(record->io->Owner(), kLockOwnerPrintJob);
  spooler.on_open = nullptr;
  EXPECT_TRUE(monitor->EndDocPort(handle));
}

TEST_F(PrintMonitorTest, PrinterThatCannotBeOpenedFailsTheStartAtOnce) {
  MakeMonitor();
  Port("USB001");
  MonitorHandle handle = Open("USB001");
  spooler.refuse_open = true;
  EXPECT_FALSE(monitor->StartDocPort(handle, "Printer", 1, 1, &doc));
  EXPECT_EQ(spooler.opens, 1);
  EXPECT_EQ(monitor->Find(handle)->io->Owner(), kLockOwnerNone);
}

class RefusingPrinterTest : public PrintMonitorTest {
 protected:
  RefusingPrinterTest() { clock.emplace(50000); }

  // A port that takes nothing; each port write lets a second pass.
  void StartJob(const char* plugin_path) {
    MakeMonitor(plugin_path);
    handle = Open("USB001");
    ASSERT_TRUE(monitor->StartDocPort(handle, "Printer", 31, 1, &doc));
    usb.clock = &*clock;
    usb.advance_per_write = 1000;
    usb.accept_per_write = 0;
  }

  std::vector<JobControl> Controls() {
    std::vector<JobControl> controls;
    for (const auto& job : spooler.jobs) controls.push_back(job.control);
    return controls;
  }

  FakePort& usb = Port("USB001");
  MonitorHandle handle = nullptr;
};

TEST_F(RefusingPrinterTest, WithoutAPluginTheJobIsCancelledOnceSixtySecondsHavePassed) {
  StartJob("/nonexistent/plugin.dll");
  uint32_t written = 9;
  EXPECT_FALSE(Write(handle, Bytes(100, 0x20), &written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(usb.write_calls, 30) << "one write of job data lasts 30 s";
  EXPECT_TRUE(spooler.jobs.empty()) << "30 s are below 60";
  EXPECT_EQ(+State(handle).WriteFailures, 1u);
  EXPECT_EQ(+State(handle).PrintFlags & kPrintFlagWriting, kPrintFlagWriting);

  EXPECT_FALSE(Write(handle, Bytes(100, 0x20), &written));
  EXPECT_EQ(Controls(), std::vector<JobControl>{JobControl::kDelete});
  EXPECT_EQ(spooler.jobs[0].job_id, 31u);
  PrintMonInfo state = State(handle);
  EXPECT_EQ(+state.WriteFailures, 2u);
  EXPECT_EQ(+state.DocumentsCancelled, 1u);
  EXPECT_EQ(+state.PrintFlags & (kPrintFlagDocumentCancelled | kPrintFlagWriting), kPrintFlagDocumentCancelled);

  // A further failure does not cancel the same job twice.
  EXPECT_FALSE(Write(handle, Bytes(1, 0x20), &written));
  EXPECT_EQ(+State(handle).DocumentsCancelled, 1u);

  ASSERT_TRUE(monitor->EndDocPort(handle));
  EXPECT_EQ(usb.resets, 1) << "a cancelled job resets the printer before it lets go of the port";
  EXPECT_TRUE(testing::HoldMarkLeft("USB001")) << "nor did it end whole";
  EXPECT_EQ(Controls(), (std::vector<JobControl>{JobControl::kDelete, JobControl::kLastPageEjected,
                                                 JobControl::kSentToPrinter}));
  state = State(handle);
  EXPECT_EQ(+state.DocumentsPrinted, 1u);
  EXPECT_EQ(+state.LockOwner, kLockOwnerNone);
}

TEST_F(RefusingPrinterTest, PartialWriteCountsAsAFailedWrite) {
  StartJob("/nonexistent/plugin.dll");
  usb.accept_per_write = 0;
  usb.advance_per_write = 40000;
  // 40 s for the first port write, which takes 1 byte, then nothing.
  usb.accept_per_write = 1;
  uint32_t written = 0;
  EXPECT_FALSE(Write(handle, Bytes(10, 0x20), &written));
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(+State(handle).WriteFailures, 1u);
}

TEST_F(RefusingPrinterTest, PluginDecidesWhenToCancel) {
  TestPluginModule plugin(TEST_PLUGIN_FULL);
  ASSERT_TRUE(plugin.ok());
  StartJob(TEST_PLUGIN_FULL);
  uint32_t written = 0;
  plugin->cancel_answer = 0;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Write(handle, Bytes(5, 0x20), &written));
  EXPECT_TRUE(spooler.jobs.empty()) << "the plug-in said to keep waiting, even past 60 s";
  EXPECT_EQ(plugin->cancel_seconds, (std::vector<uint32_t>{30, 60, 90}));

  plugin->cancel_answer = 1;
  EXPECT_FALSE(Write(handle, Bytes(5, 0x20), &written));
  EXPECT_EQ(Controls(), std::vector<JobControl>{JobControl::kDelete});
  ASSERT_TRUE(monitor->EndDocPort(handle));
}

TEST_F(RefusingPrinterTest, VanishedPortFailsTheJobAndFreesTheLock) {
  StartJob("/nonexistent/plugin.dll");
  usb.vanished = true;
  uint32_t written = 0;
  EXPECT_FALSE(Write(handle, Bytes(5, 0x20), &written));
  EXPECT_FALSE(Write(handle, Bytes(5, 0x20), &written));
  EXPECT_EQ(Controls(), std::vector<JobControl>{JobControl::kDelete});
  ASSERT_TRUE(monitor->EndDocPort(handle));
  std::shared_ptr<PortRecord> record = monitor->Find(handle);
  EXPECT_EQ(record->io->Owner(), kLockOwnerNone);
  EXPECT_TRUE(record->io->Lock(kLockOwnerStatusInquiry, "Printer", 0, 0, nullptr));
}

TEST_F(PrintMonitorTest, RecordTornDownDuringAJobLetsThatJobEnd) {
  MakeMonitor();
  FakePort& first = Port("USB001");
  Port("USB002");
  MonitorHandle old = Open("USB001");
  ASSERT_TRUE(monitor->StartDocPort(old, "Printer", 5, 1, &doc));
  MonitorHandle moved = Open("USB002");
  EXPECT_EQ(monitor->RecordCount(), 1u);
  ASSERT_NE(monitor->Find(old), nullptr) << "still reachable while its document is open";
  EXPECT_TRUE(Write(old, {1, 2, 3}));
  EXPECT_TRUE(monitor->EndDocPort(old));
  EXPECT_EQ(first.Received(), (Bytes{1, 2, 3}));
  EXPECT_FALSE(first.open);
  EXPECT_EQ(monitor->Find(old), nullptr);
  EXPECT_FALSE(monitor->StartDocPort(old, "Printer", 6, 1, &doc));
  EXPECT_TRUE(monitor->StartDocPort(moved, "Printer", 6, 1, &doc));
  EXPECT_TRUE(monitor->EndDocPort(moved));
}

// A printer scripted for the end of a job: each status inquiry the monitor
// sends behind the job (behind a presenter inquiry) is answered with the next
// of its answers (the last one again once they run out), after whatever
// answers the port still owed earlier holders. A lost link may cut the job;
// the port monitor's next connection is reached by the reset.
class TicketFateTest : public PrintMonitorTest {
 protected:
  static constexpr uint32_t kJob = 7;
  static constexpr uint32_t kReady = 0;
  static constexpr uint32_t kLost = kStatusLastPrintoutLost;

  static Bytes StatusAnswer(uint32_t bits, uint16_t printer_error = 0) {
    Bytes answer{0x1B, 0xFF, 0x02, 14};
    for (int i = 0; i < 4; ++i) answer.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    answer.insert(answer.end(), {static_cast<uint8_t>(kJob), 24, 0, 240, 0, 3});
    answer.push_back(static_cast<uint8_t>(printer_error));
    answer.push_back(static_cast<uint8_t>(printer_error >> 8));
    answer.insert(answer.end(), {0, 0});
    return answer;
  }

  static Bytes PresenterAnswer() {
    Bytes answer{0x1B, 0xFF, 0x06, 26};
    answer.resize(answer.size() + 26, 0);
    return answer;
  }

  void SetUp() override {
    ask_ticket_fate = true;
    MakeMonitor();
    port.on_reset = [this] { PrinterResets(); };
    port.respond = [this](const Bytes&) -> Bytes {
      const Bytes inquiry{0x1D, 0x61, 0x10, 0x1D, 0x61, 0x01};
      const Bytes& got = port.received;
      if (EndsWith(got, Bytes(pcl::kResetCommand.begin(), pcl::kResetCommand.end()))) {
        PrinterResets();
        return {};
      }
      if (status_before_job && IsStatusInquiryBehindMarker(got)) {
        const std::optional<DataResponseKind> marker = DataResponseKindOfBit(got[got.size() - 4]);
        Bytes answer{0x1B, 0xFF, marker->answer_id, marker->length};
        answer.resize(answer.size() + marker->length, 0);
        answer.insert(answer.end(), status_before_job->begin(), status_before_job->end());
        return answer;
      }
      if (answers.empty() || holds_a_cut_command || !EndsWith(got, inquiry)) return {};
      ++inquiries;
      if (unanswered_left > 0) {
        // Stopped: the inquiry waits behind the job's data.
        --unanswered_left;
        if (on_unanswered) on_unanswered();
        return {};
      }
      read_calls_at_inquiry = port.read_calls;
      Bytes answer = std::exchange(owed, {});
      const Bytes presenter = PresenterAnswer();
      answer.insert(answer.end(), presenter.begin(), presenter.end());
      answer.insert(answer.end(), answers.front().begin(), answers.front().end());
      if (answers.size() > 1) answers.pop_front();
      if (vanish_after_the_answer) port.vanish_when_drained = true;
      return answer;
    };
    handle = Open("USB001");
  }

  // One run of the job: its data, a link lost after the first part when
  // asked, and its end.
  void PrintJob(bool link_lost_mid_job) {
    ASSERT_TRUE(monitor->StartDocPort(handle, "Printer", kJob, 1, &doc));
    data_at = port.received.size();
    ASSERT_TRUE(Write(handle, {1, 2, 3}));
    if (link_lost_mid_job) {
      port.vanished = true;
      EXPECT_FALSE(Write(handle, {4, 5}));
      EXPECT_EQ(platform::GetLastError(), platform::kErrorPrintCancelled) << "the spooler stops writing the job";
      const size_t calls = static_cast<size_t>(port.write_calls);
      EXPECT_FALSE(Write(handle, {6}));
      EXPECT_EQ(static_cast<size_t>(port.write_calls), calls) << "nothing more of a cut job is written";
    } else {
      ASSERT_TRUE(Write(handle, {4, 5}));
    }
    ASSERT_TRUE(monitor->EndDocPort(handle));
    EXPECT_EQ(monitor->Find(handle)->io->Owner(), kLockOwnerNone);
  }

  std::vector<JobControl> ControlsOfJob() {
    std::vector<JobControl> controls;
    for (const auto& call : spooler.jobs) {
      if (call.job_id == kJob) controls.push_back(call.control);
    }
    return controls;
  }

  std::string LastStatusText() { return spooler.status_texts.empty() ? "<none>" : spooler.status_texts.back().text; }

  // The status inquiry that the job sends before its data (behind a marker
  // inquiry, never the presenter's: that pair is the end of a job's).
  static bool IsStatusInquiryBehindMarker(const Bytes& got) {
    const size_t n = got.size();
    return n >= 6 && got[n - 6] == 0x1D && got[n - 5] == 0x61 && got[n - 4] != pcl::kRecordPresenter &&
           DataResponseKindOfBit(got[n - 4]).has_value() && got[n - 3] == 0x1D && got[n - 2] == 0x61 &&
           got[n - 1] == pcl::kRecordStatus;
  }

  static bool EndsWith(const Bytes& bytes, const Bytes& tail) {
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - tail.size());
  }

  // By the port monitor's request or in-band (under the port's mutex): the
  // port monitor's next connection reaches it, and a command it held cut is gone.
  void PrinterResets() {
    port.vanished = false;
    holds_a_cut_command = false;
    resets_at_inquiry.push_back(inquiries);
    if (!answers_after_reset.empty()) answers = std::exchange(answers_after_reset, {});
    unanswered_left = std::exchange(unanswered_after_reset, 0);
  }

  // The printer's own pair of answers to an end-of-job inquiry, arriving
  // `delay_ms` from now instead of at once (under the port's mutex, as a
  // reply would).
  void AnswerLater(Bytes status, uint32_t delay_ms) {
    late_answers.emplace_back([this, status = std::move(status), delay_ms] {
      platform::Sleep(delay_ms);
      std::lock_guard lock(port.mutex);
      Bytes pair = PresenterAnswer();
      pair.insert(pair.end(), status.begin(), status.end());
      port.incoming.insert(port.incoming.end(), pair.begin(), pair.end());
    });
  }

  // A user deletes the job `delay_ms` from now.
  void DeleteTheJobLater(uint32_t delay_ms) {
    late_answers.emplace_back([this, delay_ms] {
      platform::Sleep(delay_ms);
      std::lock_guard lock(spooler.mutex);
      spooler.deleted_jobs.insert(kJob);
    });
  }

  void TearDown() override {
    for (std::thread& thread : late_answers) thread.join();
  }

  FakePort& port = Port("USB001");
  MonitorHandle handle = nullptr;
  std::deque<Bytes> answers;
  Bytes owed;  // answers to earlier holders' inquiries, sent before the next one
  // The printer holds a command cut in its middle: an inquiry goes into it as
  // its data, unanswered, until a reset.
  bool holds_a_cut_command = false;
  std::deque<Bytes> answers_after_reset;  // when given, the answers once the printer was reset
  std::vector<int> resets_at_inquiry;     // the inquiries answered before each reset
  // The status answer to the job's inquiry before its data; none: the
  // printer leaves that inquiry unanswered.
  std::optional<Bytes> status_before_job = StatusAnswer(kReady);
  // The end-of-job inquiries the printer leaves unanswered (it is stopped),
  // and what happens at each.
  int unanswered_left = 0;
  int unanswered_after_reset = 0;  // the same, from the printer's next reset on
  std::function<void()> on_unanswered;
  std::vector<std::thread> late_answers;
  size_t data_at = 0;  // bytes the port had received when the job's data began
  bool vanish_after_the_answer = false;  // the link is lost once the answer behind the job is read
  int inquiries = 0;
  int read_calls_at_inquiry = 0;
};

const std::vector<JobControl> kPrintedControls{JobControl::kLastPageEjected, JobControl::kSentToPrinter};

// The five faults that land inside a ticket. The printer's word decides: a
// ticket it reports lost is printed again whole once the fault is gone, after
// a reset; a ticket cut by a lost link that it does not report lost is never
// printed twice. Either way the job is not counted printed, and the queue and
// the state record say so.
TEST_F(TicketFateTest, AFaultInsideATicketEndsTheJobAsThePrinterTellsIt) {
  const struct {
    const char* fault;
    bool link_lost;
    std::vector<Bytes> answers;
    JobControl control;
    const char* text;
    int inquiries;
  } cases[] = {
      // The printer kept the cut ticket's rows; the reset drops them and it says so.
      {"disconnect", true, {StatusAnswer(kLost)}, JobControl::kRestart, "ticket lost; printing it again (1 of 3)", 1},
      // A printer that started afresh knows nothing of the cut ticket.
      {"printer restart", true, {StatusAnswer(kReady)}, JobControl::kDelete,
       "ticket cut by a lost link to the printer, which does not report it lost; not printed again", 1},
      {"paper out", false, {StatusAnswer(kLost | kStatusPaperOut | kStatusNotReady), StatusAnswer(kLost)},
       JobControl::kRestart, "ticket lost (paper out); printing it again (1 of 3)", 2},
      {"cover open", false, {StatusAnswer(kLost | kStatusHeadUp | kStatusNotReady), StatusAnswer(kLost)},
       JobControl::kRestart, "ticket lost (cover open); printing it again (1 of 3)", 2},
      {"jam", false, {StatusAnswer(kLost | kStatusPrinterError | kStatusNotReady, 0x0101), StatusAnswer(kLost)},
       JobControl::kRestart, "ticket lost (paper jam); printing it again (1 of 3)", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    inquiries = 0;
    port.received.clear();
    port.reset_at.clear();
    answers.assign(c.answers.begin(), c.answers.end());
    const PrintMonInfo before = State(handle);

    ASSERT_NO_FATAL_FAILURE(PrintJob(c.link_lost));
    EXPECT_EQ(ControlsOfJob(), std::vector<JobControl>{c.control}) << "never reported printed";
    EXPECT_EQ(LastStatusText(), c.text);
    EXPECT_EQ(inquiries, c.inquiries) << "asked until the fault was gone";
    const PrintMonInfo after = State(handle);
    EXPECT_EQ(+after.DocumentsPrinted, +before.DocumentsPrinted);
    EXPECT_EQ(+after.DocumentsCancelled, +before.DocumentsCancelled + 1);
    EXPECT_NE(+after.PrintFlags & kPrintFlagDocumentCancelled, 0u);
    // A ticket the printer says it lost is settled; one of unknown fate is not.
    EXPECT_EQ(testing::HoldMarkLeft("USB001"), c.control == JobControl::kDelete);
    ASSERT_FALSE(port.reset_at.empty()) << "the printer is reset before the port passes on";
    if (c.link_lost) {
      EXPECT_EQ(port.reset_at.front(), data_at + 3) << "reset before the inquiry that follows the cut";
    }

    if (c.control == JobControl::kRestart) {
      // The spooler writes the job again from its start: this time it prints.
      spooler.jobs.clear();
      answers.assign({StatusAnswer(kReady)});
      ASSERT_NO_FATAL_FAILURE(PrintJob(false));
      EXPECT_EQ(ControlsOfJob(), kPrintedControls);
      EXPECT_EQ(LastStatusText(), "") << "the queue no longer shows the loss";
      EXPECT_EQ(+State(handle).DocumentsPrinted, +before.DocumentsPrinted + 1);
    }
  }
}

// A job written whole: printed when the printer answers without the loss
// (a fault after the job's last ticket does not undo it), never counted
// printed when the printer does not answer at all.
TEST_F(TicketFateTest, AJobWrittenWholeCountsPrintedOnlyOnThePrintersWord) {
  const struct {
    const char* what;
    std::vector<Bytes> answers;
    std::vector<JobControl> controls;
    const char* text;
  } cases[] = {
      {"ready", {StatusAnswer(kReady)}, kPrintedControls, "<none>"},
      {"paper out after the ticket", {StatusAnswer(kStatusPaperOut | kStatusNotReady)}, kPrintedControls, "<none>"},
      // Not a word even once reset behind the job: it waits, as for a stop,
      // until the user deletes it.
      {"no answer", {}, {JobControl::kDelete}, "deleted while the printer does not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    answers.assign(c.answers.begin(), c.answers.end());
    if (c.answers.empty()) DeleteTheJobLater(500);
    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), c.controls);
    EXPECT_EQ(LastStatusText(), c.text);
    EXPECT_EQ(testing::HoldMarkLeft("USB001"), c.controls != kPrintedControls) << "kept until the printer's word";
  }
}

// An answer the port still owed another holder (a poller or channel client
// whose inquiry gave up behind a slow ticket) tells of the printer before the
// job: it never decides the job's fate, whatever it says and however it is
// framed.
// A printer stopped by a fault a person mends reads nothing more, so it
// answers nothing behind the job until the fault is mended, however long
// that takes: the job waits, the queue says why, and nothing is reset or
// counted for its silence. Its stop is known from its status answer before
// the job's data, or from its answer behind it.
TEST_F(TicketFateTest, AStoppedPrinterIsWaitedForHoweverLongItsFaultStands) {
  const Bytes paper_out = StatusAnswer(kLost | kStatusPaperOut | kStatusNotReady);
  const struct {
    const char* what;
    Bytes before_job;            // the status answer before the job's data
    std::vector<Bytes> answers;  // behind the job, once it answers
    int unanswered;              // inquiries it leaves unanswered first, each for a whole wait
    std::vector<JobControl> controls;
    const char* waiting;
    const char* text;  // the queue's last status text
    int inquiries;
  } cases[] = {
      {"out of paper before the job", StatusAnswer(kStatusPaperOut | kStatusNotReady), {StatusAnswer(kReady)}, 3,
       kPrintedControls, "waiting: the printer is out of paper", "", 4},
      {"cover open before the job", StatusAnswer(kStatusHeadUp | kStatusNotReady), {StatusAnswer(kReady)}, 3,
       kPrintedControls, "waiting: the printer's cover is open", "", 4},
      {"jammed before the job", StatusAnswer(kStatusPrinterError | kStatusNotReady, 0x0101), {StatusAnswer(kReady)},
       3, kPrintedControls, "waiting: the printer has a paper jam", "", 4},
      // Asked every 20 ms, it reports the fault for longer than the whole wait.
      {"paper out inside the ticket",
       StatusAnswer(kReady),
       {paper_out, paper_out, paper_out, paper_out, paper_out, paper_out, paper_out, paper_out, paper_out,
        StatusAnswer(kLost)},
       0,
       {JobControl::kRestart},
       "waiting: the printer is out of paper",
       "ticket lost (paper out); printing it again (1 of 3)",
       10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    inquiries = 0;
    resets_at_inquiry.clear();
    port.reset_at.clear();
    status_before_job = c.before_job;
    answers.assign(c.answers.begin(), c.answers.end());
    unanswered_left = c.unanswered;
    const PrintMonInfo before = State(handle);

    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), c.controls);
    EXPECT_EQ(inquiries, c.inquiries) << "asked until the fault was mended";
    const auto shown = std::find_if(spooler.status_texts.begin(), spooler.status_texts.end(),
                                    [&](const auto& text) { return text.text == c.waiting; });
    EXPECT_NE(shown, spooler.status_texts.end()) << "the queue showed why the job waited";
    EXPECT_EQ(LastStatusText(), c.text);
    EXPECT_EQ(resets_at_inquiry.size(), port.reset_at.size()) << "no in-band reset for a stopped printer's silence";
    EXPECT_EQ(port.reset_at.size(), c.controls == kPrintedControls ? 0u : 1u)
        << "only a ticket the printer lost is reset away";
    const PrintMonInfo after = State(handle);
    EXPECT_EQ(+after.DocumentsPrinted + after.DocumentsCancelled,
              +before.DocumentsPrinted + before.DocumentsCancelled + 1);
  }
}

// A try that began with the printer stopped is not one it could print: a
// ticket lost on it is printed again without counting against the reprints.
TEST_F(TicketFateTest, ATryThatBeganWithThePrinterStoppedIsNotCountedAmongTheReprints) {
  status_before_job = StatusAnswer(kStatusPaperOut | kStatusNotReady);
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    spooler.jobs.clear();
    answers.assign({StatusAnswer(kLost)});
    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), std::vector<JobControl>{JobControl::kRestart});
  }
  status_before_job = StatusAnswer(kReady);
  spooler.jobs.clear();
  ASSERT_NO_FATAL_FAILURE(PrintJob(false));
  EXPECT_EQ(ControlsOfJob(), std::vector<JobControl>{JobControl::kRestart});
  EXPECT_EQ(LastStatusText(), "ticket lost; printing it again (1 of 3)") << "the first try it could print";
}

// The wait for a stopped printer ends when a user deletes the job (the
// printer drops what it holds of it) or the service stops (the job stays
// queued for its next start, nothing reset or counted).
TEST_F(TicketFateTest, TheWaitForAStoppedPrinterEndsWithADeletionOrTheServicesStop) {
  const struct {
    const char* what;
    std::function<void()> act;
    std::vector<JobControl> controls;
    size_t resets;
    uint32_t cancelled;
    const char* text;
  } cases[] = {
      {"deleted",
       [this] {
         std::lock_guard lock(spooler.mutex);
         spooler.deleted_jobs.insert(kJob);
       },
       {JobControl::kDelete}, 1, 1, "deleted while the printer is out of paper"},
      {"service stops", [this] { spooler.stopping = true; }, {}, 0, 0,
       "waiting: the printer is out of paper; the service stopped, and asks the printer at its next start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    port.reset_at.clear();
    status_before_job = StatusAnswer(kStatusPaperOut | kStatusNotReady);
    answers.assign({StatusAnswer(kReady)});
    unanswered_left = 1000;
    on_unanswered = c.act;
    const PrintMonInfo before = State(handle);

    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), c.controls);
    EXPECT_EQ(LastStatusText(), c.text);
    EXPECT_EQ(port.reset_at.size(), c.resets);
    const PrintMonInfo after = State(handle);
    EXPECT_EQ(+after.DocumentsCancelled, +before.DocumentsCancelled + c.cancelled);
    EXPECT_EQ(+after.DocumentsPrinted, +before.DocumentsPrinted) << "an undecided job is not counted printed";
    on_unanswered = nullptr;
    spooler.stopping = false;
    std::lock_guard lock(spooler.mutex);
    spooler.deleted_jobs.clear();
  }
}

// A printer silent with no fault known is reset in-band behind the job, and
// one that answers a little later, a round or two into the time given after
// that reset, is heard: its word on a lost ticket prints the job again. A job
// whose fate stays unknown throws nothing more away: the reset already went
// behind its data.
TEST_F(TicketFateTest, AfterTheInBandResetThePrintersLateWordStillDecides) {
  fate_after_reset_ms = 200;
  MakeMonitor();
  handle = Open("USB001");
  const struct {
    const char* what;
    bool answers_late;
    std::vector<JobControl> controls;
    const char* text;
  } cases[] = {
      {"lost, said 60 ms after the reset", true, {JobControl::kRestart}, "ticket lost; printing it again (1 of 3)"},
      // Not a word even after the reset: waited for, reset again now and then,
      // until the user deletes it; then what the printer holds is reset away.
      {"never answers", false, {JobControl::kDelete}, "deleted while the printer does not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    port.reset_at.clear();
    resets_at_inquiry.clear();
    answers.assign({StatusAnswer(kLost)});
    holds_a_cut_command = true;  // deaf to inquiries until the in-band reset
    unanswered_after_reset = 1;
    on_unanswered = c.answers_late ? std::function<void()>([this] { AnswerLater(StatusAnswer(kLost), 60); })
                                   : std::function<void()>([this] { answers.clear(); });
    if (!c.answers_late) DeleteTheJobLater(800);

    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), c.controls);
    EXPECT_EQ(LastStatusText(), c.text);
    if (c.answers_late) {
      EXPECT_EQ(resets_at_inquiry.size() - port.reset_at.size(), 1u) << "reset in-band once";
    } else {
      EXPECT_GE(resets_at_inquiry.size() - port.reset_at.size(), 2u) << "reset in-band again while it says nothing";
      const auto shown = std::find_if(spooler.status_texts.begin(), spooler.status_texts.end(), [](const auto& text) {
        return text.text == "waiting: the printer does not answer";
      });
      EXPECT_NE(shown, spooler.status_texts.end()) << "the queue showed why the job waited";
    }
    EXPECT_EQ(port.reset_at.size(), 1u) << "a lost ticket, and a deleted job's data, are reset away";
    on_unanswered = nullptr;
  }
}

// The printer did not answer the job's status inquiry before its data (it
// was stopped behind a channel client's ticket, whose client then gave up):
// it answers in the order it was asked once it goes on, so the client's own
// pair of answers behind its ticket, which looks like the job's, comes first
// and is passed over; the job's answer is the one behind the answer to its
// inquiry before its data.
TEST_F(TicketFateTest, AnAnswerOwedBeforeTheJobsOwnInquiryBeforeItsDataNeverDecidesIt) {
  status_before_job.reset();
  ASSERT_TRUE(monitor->StartDocPort(handle, "Printer", kJob, 1, &doc));
  const size_t asked_at = port.received.size();
  ASSERT_TRUE(IsStatusInquiryBehindMarker(port.received)) << "the job asks before its data";
  const std::optional<DataResponseKind> marker = DataResponseKindOfBit(port.received[asked_at - 4]);
  ASSERT_TRUE(marker.has_value());
  Bytes late{0x1B, 0xFF, marker->answer_id, marker->length};
  late.resize(late.size() + marker->length, 0);
  const Bytes ready = StatusAnswer(kReady);
  late.insert(late.end(), ready.begin(), ready.end());
  // The client's pair (its ticket lost), then the late answer to the job's inquiry.
  owed = PresenterAnswer();
  const Bytes lost = StatusAnswer(kLost);
  owed.insert(owed.end(), lost.begin(), lost.end());
  owed.insert(owed.end(), late.begin(), late.end());
  answers.assign({StatusAnswer(kReady)});
  ASSERT_TRUE(Write(handle, {1, 2, 3}));
  ASSERT_TRUE(monitor->EndDocPort(handle));
  EXPECT_EQ(ControlsOfJob(), kPrintedControls) << "the client's lost ticket is not the job's";
}

TEST_F(TicketFateTest, AnAnswerOwedToAnotherHolderNeverDecidesTheJob) {
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const struct {
    const char* what;
    Bytes owed;
  } cases[] = {
      {"a poller's status", StatusAnswer(kReady)},
      {"two pollers' status", join({StatusAnswer(kReady), StatusAnswer(kReady)})},
      {"status and presenter of one inquiry", join({StatusAnswer(kReady), PresenterAnswer()})},
      {"a presenter answer, then a status cut short", join({PresenterAnswer(), {0x1B, 0xFF, 0x02}})},
      {"the tail of an answer given up on", join({{0, 0, 3, 0, 0}, StatusAnswer(kReady)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    owed = c.owed;
    // Paper ran out inside the ticket and was put back while the monitor asked.
    answers.assign({StatusAnswer(kLost | kStatusPaperOut | kStatusNotReady), StatusAnswer(kLost)});
    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), std::vector<JobControl>{JobControl::kRestart}) << "never reported printed";
    EXPECT_EQ(LastStatusText(), "ticket lost (paper out); printing it again (1 of 3)");

    // The reprint is decided by its own answer too, not by a stale loss.
    spooler.jobs.clear();
    owed = StatusAnswer(kLost);
    answers.assign({StatusAnswer(kReady)});
    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), kPrintedControls);
  }
}

// What the printer answered behind the job before the link dropped decides:
// a ticket it reported whole is printed, one it reported lost is printed
// again, whatever the printer says after the drop and the reset.
TEST_F(TicketFateTest, TheAnswerBeforeALostLinkDecides) {
  const struct {
    const char* what;
    std::vector<Bytes> answers;  // the job's own, then those after the reset
    std::vector<JobControl> controls;
    const char* text;
  } cases[] = {
      {"whole, then the link drops", {StatusAnswer(kReady)}, kPrintedControls, "<none>"},
      {"lost in a paper out, then the link drops and the reset clears the loss",
       {StatusAnswer(kLost | kStatusPaperOut | kStatusNotReady), StatusAnswer(kReady)},
       {JobControl::kRestart},
       "ticket lost (paper out); printing it again (1 of 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    port.reset_at.clear();
    answers.assign(c.answers.begin(), c.answers.end());
    vanish_after_the_answer = true;
    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), c.controls);
    EXPECT_EQ(LastStatusText(), c.text);
    vanish_after_the_answer = false;
    port.vanished = false;
    port.vanish_when_drained = false;
  }
}

// The end-of-job inquiry reads no more than the answers still owed it, so it
// ends the moment the pair is whole instead of waiting out a read's time-out.
TEST_F(TicketFateTest, TheInquiryEndsAsSoonAsItsAnswersAreWhole) {
  answers.assign({StatusAnswer(kReady)});
  owed = {0x1B, 0xFF, 0x02};  // the head of an answer another holder gave up on
  ASSERT_NO_FATAL_FAILURE(PrintJob(false));
  EXPECT_EQ(ControlsOfJob(), kPrintedControls);
  EXPECT_EQ(port.read_calls - read_calls_at_inquiry, 1) << "one port read takes the 51 bytes that wait, and no more";
}

TEST_F(TicketFateTest, ATicketLostAgainAndAgainIsGivenUpAfterThreeReprints) {
  answers.assign({StatusAnswer(kLost)});
  for (uint32_t run = 1; run <= kMaxTicketReprints; ++run) {
    spooler.jobs.clear();
    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), std::vector<JobControl>{JobControl::kRestart});
  }
  spooler.jobs.clear();
  ASSERT_NO_FATAL_FAILURE(PrintJob(false));
  EXPECT_EQ(ControlsOfJob(), std::vector<JobControl>{JobControl::kDelete});
  EXPECT_EQ(LastStatusText(), "ticket lost; not printed after 3 reprints");
  EXPECT_EQ(+State(handle).DocumentsPrinted, 0u);
  EXPECT_EQ(+State(handle).DocumentsCancelled, kMaxTicketReprints + 1);
}

// The end of a job whose inquiry the printer leaves unanswered: on a serial
// line whose cable was pulled inside the ticket the writes went on, and the
// printer holds the cut ticket and maybe a command cut in its middle, which
// takes the inquiry as its data. Asking again would only feed that command
// (and an answer that came through would tell of a ticket the next job's
// data finishes): the printer is reset once the wait is over, in-band on
// every port (behind the job's data, that reset loses no ticket a slow
// printer was still taking), and asked again; its word after the reset
// decides. A ticket it then reports lost is reset away again as the job lets
// go of the port, by the port's own request where the port makes it; a job
// whose fate stays unknown is not: the in-band reset went behind its data
// already, and another would throw away what the printer holds of it.
class UnansweredEndTest : public TicketFateTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    clock.emplace(1000);
    TicketFateTest::SetUp();
    port.reset_request_unsupported = GetParam();
    port.clock = &*clock;
    port.advance_per_read = 10;
  }

  // The resets the printer got: requests, and the in-band fill and reset whole.
  size_t Resets() { return static_cast<size_t>(port.resets) + InBandResets(); }
  size_t InBandResets() {
    const Bytes in_band(pcl::kInBandReset.begin(), pcl::kInBandReset.end());
    const Bytes got = port.Received();
    size_t count = 0;
    for (auto at = got.begin(); (at = std::search(at, got.end(), in_band.begin(), in_band.end())) != got.end(); ++at) {
      ++count;
    }
    return count;
  }
};

TEST_P(UnansweredEndTest, ThePrinterIsResetAndItsWordAfterTheResetDecides) {
  const struct {
    const char* what;
    std::vector<Bytes> answers_after_reset;
    JobControl control;
    const char* text;
    size_t resets;  // the one before asking again, and for a lost ticket one as the job lets go of the port
  } cases[] = {
      {"it held the cut ticket", {StatusAnswer(kLost)}, JobControl::kRestart,
       "ticket lost; printing it again (1 of 3)", 2},
      {"it had nothing under way", {StatusAnswer(kReady)}, JobControl::kDelete,
       "no answer from the printer after the job; reset, it reports no ticket lost, so what became of its ticket "
       "is unknown; not printed again",
       1},
      // One that never answers, even after the reset, is waited for: see
      // AfterTheInBandResetThePrintersLateWordStillDecides.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    port.received.clear();
    port.resets = 0;
    resets_at_inquiry.clear();
    inquiries = 0;
    holds_a_cut_command = true;
    answers.assign({StatusAnswer(kReady)});  // what an answer before the reset would wrongly say
    answers_after_reset.assign(c.answers_after_reset.begin(), c.answers_after_reset.end());
    if (c.answers_after_reset.empty()) answers.clear();

    ASSERT_NO_FATAL_FAILURE(PrintJob(false));
    EXPECT_EQ(ControlsOfJob(), std::vector<JobControl>{c.control}) << "never reported printed";
    EXPECT_EQ(LastStatusText(), c.text);
    EXPECT_EQ(Resets(), c.resets);
    EXPECT_EQ(InBandResets(), GetParam() ? c.resets : 1) << "the reset after the silence is in-band";
    ASSERT_FALSE(resets_at_inquiry.empty());
    EXPECT_EQ(resets_at_inquiry.front(), 0) << "no answer came before the first reset";
    const Bytes got = port.Received();
    const Bytes inquiry{0x1D, 0x61, 0x10, 0x1D, 0x61, 0x01};
    size_t inquiries_sent = 0;
    for (auto at = got.begin(); (at = std::search(at, got.end(), inquiry.begin(), inquiry.end())) != got.end(); ++at) {
      ++inquiries_sent;
    }
    EXPECT_EQ(inquiries_sent, 2u) << "not asked again while the first inquiry was owed its answer";

    // The job let go of the port after its resets: the next holder's bytes go alone.
    std::shared_ptr<PortRecord> record = monitor->Find(handle);
    ASSERT_TRUE(record->io->Lock(kLockOwnerPipeClient, "Printer", 0, 0, nullptr));
    uint32_t written = 0;
    ASSERT_TRUE(record->io->Write(kLockOwnerPipeClient, Bytes{9}, &written, 100));
    EXPECT_EQ(port.Received().size(), got.size() + 1);
    ASSERT_TRUE(record->io->Unlock(kLockOwnerPipeClient));
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, UnansweredEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "InBand" : "Request");
                         });

}  // namespace
}  // namespace twl::pm
