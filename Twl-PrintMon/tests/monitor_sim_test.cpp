// The monitor on the machine's real port monitor, with the simulated printer
// at the far end of the port: tickets printed, the port log of the traffic,
// and the printer's faults (refusing data, vanishing) driving the job road.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Twl-PrintMon/print_monitor.h"
#include "Twl-PrintMon/tests/job_stream.h"
#include "Twl-PrintMon/tests/monitor_fakes.h"
#include "Twl-PrintMon/tests/sim_printer.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "platform/core/tick.h"
#include "platform/portmon/port_monitor.h"
#include "platform/portmon/port_table.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::pm {
namespace {

namespace fs = std::filesystem;
using platform::spooler::DocInfo1;
using platform::spooler::MonitorHandle;
using platform::spooler::PortMonitorTable;
using testing::Bytes;
using testing::FakeSpooler;
using testing::SimPrinter;
using testing::TicketPage;

// The machine's port monitor with the replaced clock moved on by a second
// for every port write that could not hand over all its bytes (and a little
// for every read that found nothing), and with
// short real write time-outs: so the 30-s and 60-s rules of the job road run
// through in a moment while the bytes travel for real.
struct ClockedPortMonitor {
  static PortMonitorTable Make(platform::FakeTickCounter* clock) {
    Clock() = clock;
    PortMonitorTable table = *platform::portmon::LocalPortMonitor();
    table.WritePort = &Write;
    table.ReadPort = &Read;
    table.SetPortTimeOuts = &SetTimeouts;
    return table;
  }
  static platform::FakeTickCounter*& Clock() {
    static platform::FakeTickCounter* clock = nullptr;
    return clock;
  }
  static int32_t Write(platform::spooler::PortHandle port, const uint8_t* bytes, uint32_t count, uint32_t* written) {
    const int32_t ok = platform::portmon::LocalPortMonitor()->WritePort(port, bytes, count, written);
    if (!ok || *written < count) Clock()->Advance(1000);
    return ok;
  }
  // A read that found nothing waited its time-out; time passes for the drains too.
  static int32_t Read(platform::spooler::PortHandle port, uint8_t* buffer, uint32_t count, uint32_t* read) {
    const int32_t ok = platform::portmon::LocalPortMonitor()->ReadPort(port, buffer, count, read);
    if (!ok || *read == 0) Clock()->Advance(30);
    return ok;
  }
  static int32_t SetTimeouts(platform::spooler::PortHandle port, const platform::spooler::CommTimeouts* timeouts,
                             uint32_t reserved) {
    platform::spooler::CommTimeouts quick = *timeouts;
    quick.write_total_multiplier = 0;
    quick.write_total_constant = 20;
    return platform::portmon::LocalPortMonitor()->SetPortTimeOuts(port, &quick, reserved);
  }
};

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class MonitorOnSimulatedPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Start(PRINTER_SIM_PATH, root.path() / "sim"));
    ASSERT_TRUE(platform::portmon::SetPortTransport("SIM1", "sim:" + sim.socket_path().string()));
    spooler.settings.DataLogging = 1;
    spooler.settings.MaxDataSize = 1;
    const std::string logs = (root.path() / "logs").string();
    fs::create_directories(logs);
    std::memcpy(spooler.settings.DataLoggingDirectory, logs.c_str(), logs.size() + 1);
    PrintMonitor::Options options;
    options.spooler = &spooler;
    options.plugin_path = "/nonexistent/Twl_PrintMonPlugin_x64.dll";
    options.plugin = PluginManager::Options{5, 5000};
    options.end_document_pause_ms = 0;
    // A printer that stays away is asked for its ticket's fate briefly.
    options.fate_ask_interval_ms = 100;
    options.fate_wait_ms = 500;
    options.fate_after_reset_ms = 500;
    monitor = std::make_unique<PrintMonitor>(std::move(options));
  }

  void TearDown() override { monitor.reset(); }

  MonitorHandle Open(const PortMonitorTable* table) {
    MonitorHandle handle = nullptr;
    EXPECT_TRUE(monitor->OpenPortEx("SIM1", "Trevalo M37", &handle, table));
    return handle;
  }

  // Writes the job as the spooler does: in pieces, each retried until it is
  // written or the write fails.
  bool WriteJob(MonitorHandle handle, const Bytes& job, size_t piece = 4096) {
    for (size_t at = 0; at < job.size();) {
      uint32_t written = 0;
      const auto n = static_cast<uint32_t>(std::min(piece, job.size() - at));
      if (!monitor->WritePort(handle, job.data() + at, n, &written)) return false;
      at += written;
    }
    return true;
  }

  std::string LogText(MonitorHandle handle) {
    const std::optional<fs::path> path = monitor->Find(handle)->log->LogFilePath();
    return path ? ReadFile(*path) : std::string();
  }

  platform::testing::ScopedMachineRoot root;
  SimPrinter sim;
  FakeSpooler spooler;
  DocInfo1 doc{"Two tickets", nullptr, "RAW"};
  std::unique_ptr<PrintMonitor> monitor;
};

TEST_F(MonitorOnSimulatedPrinterTest, TwoPageJobPrintsTwoTicketsAndIsLogged) {
  MonitorHandle handle = Open(platform::portmon::LocalPortMonitor());
  ASSERT_NE(handle, nullptr);
  const Bytes job = TicketPage(40) + TicketPage(24, pcl::kCutPartial);
  ASSERT_TRUE(monitor->StartDocPort(handle, "Trevalo M37", 1, 1, &doc));
  ASSERT_TRUE(WriteJob(handle, job, 1500));
  ASSERT_TRUE(monitor->EndDocPort(handle));

  ASSERT_TRUE(testing::WaitFor([&] { return sim.Counter("tickets") == 2; }));
  // The status inquiry behind its marker before the job, the job, and behind
  // it the presenter and status inquiries that told the monitor it printed.
  EXPECT_EQ(sim.Counter("received"), static_cast<long>(6 + job.size() + 6));
  const PrintMonInfo state = monitor->Find(handle)->log->Snapshot();
  EXPECT_EQ(+state.DocumentsPrinted, 1u);
  EXPECT_EQ(+state.WriteFailures, 0u);
  const std::string log = LogText(handle);
  EXPECT_NE(log.find("IO-MAN     WRITE START      => 00001500 BYTES / 00030000 MS"), std::string::npos);
  EXPECT_NE(log.find("> 0x00000000 [1B F0 05 01 00 1B F0 01 01 82 00 1B F0 02 50"), std::string::npos);
  EXPECT_NE(log.find("PRINT-MAN  DOCUMENT PRINTED (#TOTAL 00000001)"), std::string::npos);
  EXPECT_EQ(fs::path(*monitor->Find(handle)->log->LogFilePath()).filename().string().substr(0, 12), "Twl_Pm_SIM1_");
}

TEST_F(MonitorOnSimulatedPrinterTest, PrinterThatRefusesDataGetsTheJobCancelledAfterSixtySeconds) {
  platform::FakeTickCounter clock(100000);
  const PortMonitorTable table = ClockedPortMonitor::Make(&clock);
  MonitorHandle handle = Open(&table);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(sim.Control("slow 1 60000"), "OK");
  ASSERT_TRUE(monitor->StartDocPort(handle, "Trevalo M37", 9, 1, &doc));
  // Far more than the socket buffers hold.
  const Bytes job = TicketPage(30000);
  EXPECT_FALSE(WriteJob(handle, job, 65536));
  EXPECT_TRUE(spooler.jobs.empty()) << "the first failure comes 30 s after the page began";
  EXPECT_FALSE(WriteJob(handle, job, 65536));
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].control, JobControl::kDelete);
  EXPECT_EQ(spooler.jobs[0].job_id, 9u);
  ASSERT_TRUE(monitor->EndDocPort(handle));
  const PrintMonInfo state = monitor->Find(handle)->log->Snapshot();
  EXPECT_EQ(+state.DocumentsCancelled, 1u);
  EXPECT_EQ(+state.WriteFailures, 2u);
  EXPECT_EQ(+state.LockOwner, kLockOwnerNone);
}

TEST_F(MonitorOnSimulatedPrinterTest, VanishedPrinterFailsTheJobFreesThePortAndTheNextJobPrints) {
  platform::FakeTickCounter clock(100000);
  const PortMonitorTable table = ClockedPortMonitor::Make(&clock);
  MonitorHandle handle = Open(&table);
  ASSERT_NE(handle, nullptr);
  ASSERT_TRUE(monitor->StartDocPort(handle, "Trevalo M37", 3, 1, &doc));
  ASSERT_TRUE(WriteJob(handle, TicketPage(8)));
  ASSERT_TRUE(testing::WaitFor([&] { return sim.Counter("tickets") == 1; }));
  sim.Kill();  // switched off: nothing answers at the port's address
  EXPECT_FALSE(WriteJob(handle, TicketPage(8)));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorPrintCancelled) << "the spooler stops writing the cut job";
  EXPECT_FALSE(WriteJob(handle, TicketPage(8)));
  EXPECT_TRUE(spooler.jobs.empty());
  ASSERT_TRUE(monitor->EndDocPort(handle));
  EXPECT_EQ(monitor->Find(handle)->io->Owner(), kLockOwnerNone);
  // Whatever the printer made of it cannot be known: deleted, not printed.
  ASSERT_EQ(spooler.jobs.size(), 1u);
  EXPECT_EQ(spooler.jobs[0].control, JobControl::kDelete);
  EXPECT_EQ(+monitor->Find(handle)->log->Snapshot().DocumentsPrinted, 0u);

  // Switched on again: the next job reaches it and prints.
  ASSERT_TRUE(sim.Start(PRINTER_SIM_PATH, root.path() / "sim"));
  const long tickets = sim.Counter("tickets");
  ASSERT_TRUE(monitor->StartDocPort(handle, "Trevalo M37", 4, 1, &doc));
  ASSERT_TRUE(WriteJob(handle, TicketPage(8)));
  ASSERT_TRUE(monitor->EndDocPort(handle));
  ASSERT_TRUE(testing::WaitFor([&] { return sim.Counter("tickets") == tickets + 1; }));
}

// A printer stopped by a fault a person mends, for longer than the whole
// end-of-job wait, while three jobs are queued: each waits its turn, the
// first shows why in the queue, none is deleted or reset away, and once the
// fault is mended all three print, each once.
TEST_F(MonitorOnSimulatedPrinterTest, AStoppedPrinterKeepsEveryQueuedJobUntilItsFaultIsMended) {
  const struct {
    const char* on;
    const char* off;
    const char* waiting;
  } cases[] = {
      {"paper-out on", "paper-out off", "waiting: the printer is out of paper"},
      {"cover open", "cover closed", "waiting: the printer's cover is open"},
      {"jam paper", "jam off", "waiting: the printer has a paper jam"},
  };
  MonitorHandle handle = Open(platform::portmon::LocalPortMonitor());
  ASSERT_NE(handle, nullptr);
  uint32_t job_id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.on);
    spooler.jobs.clear();
    spooler.status_texts.clear();
    const long tickets = sim.Counter("tickets");
    ASSERT_EQ(sim.Control(c.on), "OK");
    // The spooler's job thread: the three jobs one after the other.
    const uint32_t first = job_id;
    std::atomic<int> ended{0};
    std::thread spooler_thread([&] {
      for (uint32_t id = first; id < first + 3; ++id) {
        if (!monitor->StartDocPort(handle, "Trevalo M37", id, 1, &doc)) break;
        if (!WriteJob(handle, TicketPage(40))) break;
        monitor->EndDocPort(handle);
        ++ended;
      }
    });
    job_id += 3;
    // Twice the whole wait for a silent printer, and its reset's time after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(ended.load(), 0) << "the first job still waits";
    EXPECT_TRUE(testing::WaitFor([&] {
      std::lock_guard lock(spooler.mutex);
      return !spooler.status_texts.empty() && spooler.status_texts.back().text == c.waiting;
    }));
    ASSERT_EQ(sim.Control(c.off), "OK");
    ASSERT_TRUE(testing::WaitFor([&] { return ended.load() == 3; }, std::chrono::seconds(20)));
    spooler_thread.join();
    EXPECT_EQ(sim.Counter("tickets"), tickets + 3);
    EXPECT_EQ(sim.Counter("lost-tickets"), 0);
    std::vector<std::pair<uint32_t, JobControl>> controls;
    for (const auto& call : spooler.jobs) controls.emplace_back(call.job_id, call.control);
    const std::vector<std::pair<uint32_t, JobControl>> printed{
        {first, JobControl::kLastPageEjected},     {first, JobControl::kSentToPrinter},
        {first + 1, JobControl::kLastPageEjected}, {first + 1, JobControl::kSentToPrinter},
        {first + 2, JobControl::kLastPageEjected}, {first + 2, JobControl::kSentToPrinter}};
    EXPECT_EQ(controls, printed) << "each printed once, none deleted";
  }
}

}  // namespace
}  // namespace twl::pm
