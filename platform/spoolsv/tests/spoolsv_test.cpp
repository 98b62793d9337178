// The spooler service as a real process: started and stopped through the
// service control in a temporary machine root, printing to a fake printer on
// a simulated-printer port, through the pass-through language monitor or
// straight through the port monitor. Every wait is bounded; every service a
// test starts is stopped (or killed) when the test ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/install/file_operations.h"
#include "platform/spooler/detail/job_rows.h"
#include "platform/spooler/job_queue.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/service_control.h"
#include "platform/spooler/tests/service_end.h"
#include "platform/spoolsv/tests/fake_printer.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::spoolsv {
namespace {

using spooler::PrinterAccess;
using spooler::ScopedPrinter;
using spooler::ServiceState;
using testing::FakePrinter;

constexpr const char* kMonitorName = "Pass Through Monitor";
constexpr const char* kMonitorModule = "Twl_PassThrough_x64.dll";
constexpr const char* kMonitoredDriver = "Quarnholt Trevalo M37";
constexpr const char* kPlainDriver = "Plain Ticket Driver";
constexpr const char* kPrinter = "M37 Lobby";
constexpr const char* kPlainPrinter = "Plain Kiosk";
constexpr uint32_t kPatienceMs = 30000;

// Repeats `step` until it holds, for at most `timeout_ms` of real time.
template <typename Step>
bool Eventually(Step step, uint32_t timeout_ms = kPatienceMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!step()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True once the process is gone or only waits to be reaped.
bool ProcessEnded(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
  return bytes;
}

struct Job {
  uint32_t id;
  uint32_t status;
};

std::vector<Job> Jobs(const char* printer_name) {
  ScopedPrinter printer(printer_name, PrinterAccess::kUse);
  std::vector<uint8_t> block(64 * 1024);
  uint32_t needed = 0;
  uint32_t returned = 0;
  if (!spooler::EnumJobs(printer.get(), 0, 100, 1, block.data(), static_cast<uint32_t>(block.size()), &needed,
                         &returned)) {
    ADD_FAILURE() << "EnumJobs failed with " << GetLastError();
    return {};
  }
  std::vector<Job> jobs;
  for (uint32_t i = 0; i < returned; ++i) {
    const auto& info = reinterpret_cast<const spooler::JobInfo1*>(block.data())[i];
    jobs.push_back({info.job_id, info.status});
  }
  return jobs;
}

// Spools a whole document; its job id, 0 on failure.
uint32_t Submit(const char* printer_name, const std::vector<uint8_t>& data) {
  ScopedPrinter printer(printer_name, PrinterAccess::kUse);
  const spooler::DocInfo1 info{"ticket", nullptr, "RAW"};
  const uint32_t id = spooler::StartDocPrinter(printer.get(), 1, &info);
  if (id == 0) return 0;
  for (size_t offset = 0; offset < data.size(); offset += 65536) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(65536, data.size() - offset));
    if (!spooler::WritePrinter(printer.get(), data.data() + offset, count, nullptr)) return 0;
  }
  return spooler::EndDocPrinter(printer.get()) ? id : 0;
}

bool DeleteJob(const char* printer_name, uint32_t id) {
  ScopedPrinter printer(printer_name, PrinterAccess::kUse);
  return spooler::SetJob(printer.get(), id, 0, nullptr, spooler::kJobControlDelete);
}

class SpoolerServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TWL_SPOOLSV", TWL_SPOOLSV_PROGRAM, 1);
    printer_ = std::make_unique<FakePrinter>((root_.path() / "printer.sock").string());
    ASSERT_TRUE(printer_->listening());
    ASSERT_TRUE(portmon::SetPortTransport("SIM1", "sim:" + (root_.path() / "printer.sock").string()));
    ASSERT_TRUE(portmon::SetPortTransport("SIM2", "sim:" + (root_.path() / "printer.sock").string()));

    std::filesystem::copy_file(TWL_PASS_THROUGH_MONITOR, MachineFolderPath(MachineFolder::kSystem32) / kMonitorModule);
    ASSERT_TRUE(spooler::AddMonitor(nullptr, nullptr, kMonitorName, kMonitorModule)) << GetLastError();
    for (const char* file : {"Twl_M37_x64.dll", "Twl_M37_x64.gpd"}) {
      std::ofstream(MachineFolderPath(MachineFolder::kPrinterDrivers) / file) << "model-data 1\n";
    }
    InstallDriver(kMonitoredDriver, kMonitorName);
    InstallDriver(kPlainDriver, nullptr);
    AddPrinter(kPrinter, "SIM1", kMonitoredDriver);
  }

  void TearDown() override {
    if (!spooler::testing::EndSpoolerService()) ADD_FAILURE() << "the service did not stop when asked";
    printer_.reset();
    // What the service wrote of itself: a sanitizer's report lands there too.
    std::ifstream in(root_.path() / "spoolsv.log");
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  }

  static void InstallDriver(const char* name, const char* monitor) {
    spooler::DriverInfo3 info{};
    info.name = name;
    info.driver_path = "Twl_M37_x64.dll";
    info.data_file = "Twl_M37_x64.gpd";
    info.monitor_name = monitor;
    ASSERT_TRUE(spooler::AddPrinterDriver(nullptr, 3, &info)) << GetLastError();
  }

  static void AddPrinter(const char* name, const char* port, const char* driver) {
    spooler::PrinterInfo2 info{};
    info.printer_name = name;
    info.port_name = port;
    info.driver_name = driver;
    ScopedPrinter added(spooler::AddPrinter(nullptr, 2, &info));
    ASSERT_TRUE(added) << GetLastError();
  }

  static void StartService() {
    ASSERT_TRUE(spooler::StartSpoolerService()) << GetLastError();
    ASSERT_TRUE(Eventually([] { return spooler::QuerySpoolerService() == ServiceState::kRunning; }));
  }

  std::string ServiceLog() const {
    std::ifstream in(root_.path() / "spoolsv.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::string MonitorNotes() const {
    std::ifstream in(root_.path() / "pass-through.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Steers the pass-through monitor (see pass_through_monitor.cpp).
  void PutMonitorFile(const char* name) const { std::ofstream(root_.path() / name) << "x"; }
  void TakeMonitorFile(const char* name) const { std::filesystem::remove(root_.path() / name); }

  // Kills the service as a crash would (-9) and waits until it is gone.
  static void KillService() {
    const std::optional<pid_t> pid = spooler::SpoolerServiceProcessId();
    ASSERT_TRUE(pid.has_value());
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    ASSERT_TRUE(Eventually([&] { return ProcessEnded(*pid); }));
    ASSERT_TRUE(Eventually([] { return spooler::QuerySpoolerService() == ServiceState::kStopped; }));
  }

  // Where the service's log says `line` first, at or after `from`; npos when it does not.
  size_t LogFind(const std::string& line, size_t from = 0) const { return ServiceLog().find(line, from); }

  // The connection whose bytes ended, waiting for it.
  // A job after one that stopped in its middle comes after a reset, which
  // reaches the printer on a connection of its own: the job is found by its bytes.
  bool WaitForJobBytes(const std::vector<uint8_t>& bytes) {
    return printer_->WaitFor([&bytes](const std::vector<FakePrinter::Connection>& connections) {
      return std::any_of(connections.begin(), connections.end(),
                         [&bytes](const auto& connection) { return connection.ended && connection.bytes == bytes; });
    });
  }

  bool WaitForEndedConnections(size_t count) {
    return printer_->WaitFor([count](const std::vector<FakePrinter::Connection>& connections) {
      size_t ended = 0;
      for (const auto& connection : connections) ended += connection.ended ? 1 : 0;
      return ended >= count;
    });
  }

  platform::testing::ScopedMachineRoot root_;
  std::unique_ptr<FakePrinter> printer_;
};

TEST_F(SpoolerServiceTest, AJobReachesThePrinterByteForByteThroughTheLanguageMonitor) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  const std::vector<uint8_t> data = RandomBytes(3 * 1024 * 1024 + 17, 1);
  // The printer dawdles once, so writes come back partial and the rest goes again.
  printer_->PauseAfter(100000);
  const uint32_t id = Submit(kPrinter, data);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(printer_->WaitFor([](const auto& c) { return !c.empty() && c[0].bytes.size() >= 100000; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  printer_->Resume();

  ASSERT_TRUE(WaitForEndedConnections(1));
  const std::vector<FakePrinter::Connection> connections = printer_->Connections();
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_TRUE(connections[0].bytes == data) << "received " << connections[0].bytes.size() << " of " << data.size();
  EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); })) << "a printed job leaves the queue";
  const std::string notes = MonitorNotes();
  EXPECT_NE(notes.find("open SIM1 M37 Lobby\n"), std::string::npos) << notes;
  EXPECT_NE(notes.find("start " + std::to_string(id) + "\nend\n"), std::string::npos) << notes;
}

TEST_F(SpoolerServiceTest, APrinterWithoutLanguageMonitorIsWrittenStraightThroughThePortMonitor) {
  AddPrinter(kPlainPrinter, "SIM2", kPlainDriver);
  ASSERT_NO_FATAL_FAILURE(StartService());
  const std::vector<uint8_t> data = RandomBytes(200000, 2);
  ASSERT_NE(Submit(kPlainPrinter, data), 0u);
  ASSERT_TRUE(WaitForEndedConnections(1));
  EXPECT_TRUE(printer_->Connections()[0].bytes == data);
  EXPECT_TRUE(Eventually([] { return Jobs(kPlainPrinter).empty(); }));
  EXPECT_EQ(MonitorNotes().find("start"), std::string::npos) << "the monitor saw no job";
}

TEST_F(SpoolerServiceTest, AJobQueuedWhileTheServiceIsStoppedPrintsAfterItStarts) {
  const std::vector<uint8_t> data = RandomBytes(50000, 3);
  ASSERT_NE(Submit(kPrinter, data), 0u);
  ASSERT_EQ(spooler::QuerySpoolerService(), ServiceState::kStopped);
  EXPECT_EQ(Jobs(kPrinter).size(), 1u);
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_TRUE(WaitForEndedConnections(1));
  EXPECT_TRUE(printer_->Connections()[0].bytes == data);
  EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
}

TEST_F(SpoolerServiceTest, ASpoolFileThatIsNotARegularFileIsRefusedAndTheNextJobPrints) {
  // A FIFO put where a job's spool file belongs would block the port's job
  // thread on its open for good.
  const uint32_t fifo_job = Submit(kPrinter, RandomBytes(1000, 7));
  ASSERT_NE(fifo_job, 0u);
  const std::filesystem::path spool_file = spooler::SpoolFilePath(fifo_job);
  std::filesystem::remove(spool_file);
  ASSERT_EQ(::mkfifo(spool_file.c_str(), 0600), 0);
  const std::vector<uint8_t> data = RandomBytes(5000, 8);
  ASSERT_NE(Submit(kPrinter, data), 0u);
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_TRUE(WaitForEndedConnections(1));
  EXPECT_TRUE(printer_->Connections()[0].bytes == data);
  EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
  EXPECT_NE(ServiceLog().find("job " + std::to_string(fifo_job) + ": the spool file is not a regular file; removed"),
            std::string::npos)
      << ServiceLog();
}

// Run straight from a shell, on a machine root no process has open: a damaged
// registry, a root that is not there and a ready descriptor that is not open
// are refused with a word on why and a failing exit status.
TEST(SpoolerServiceProgram, RefusesToStartOnWhatItCannotUse) {
  platform::testing::ScopedMachineRoot root;
  std::ofstream(root.path() / "registry.db") << std::string(4096, 'G');
  const std::string program = TWL_SPOOLSV_PROGRAM;
  const std::string out = (root.path() / "out.txt").string();
  const struct {
    std::string arguments;
    int status;
    const char* says;
  } cases[] = {
      {"--machine-root " + root.path().string(), 1, "not started: the registry"},
      {"--machine-root " + (root.path() / "elsewhere").string(), 2, "is not a directory"},
      {"--machine-root " + root.path().string() + " --ready-fd 77", 2, "--ready-fd 77 is not an open descriptor"},
  };
  for (const auto& c : cases) {
    const int status = std::system((program + " " + c.arguments + " >" + out + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.arguments;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.arguments;
    std::ifstream in(out);
    const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(said.find(c.says), std::string::npos) << c.arguments << ": " << said;
  }
  EXPECT_FALSE(std::filesystem::exists(root.path() / "elsewhere")) << "no machine root is made";
}

struct ProgramRun {
  int status = -1;
  std::string said;  // standard output and error
};

ProgramRun RunShell(const std::string& command, const std::filesystem::path& out) {
  ProgramRun run;
  const int status = std::system((command + " >" + out.string() + " 2>&1").c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(out);
  run.said.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A damaged registry is no empty machine: every program that reads it fails
// with a message naming the file, the service does not start, and the file is
// left as it was. A machine root without a registry yet is a new machine.
TEST(SpoolerServiceProgram, EveryProgramFailsLoudlyOnADamagedRegistry) {
  const std::filesystem::path bin = std::filesystem::path(TWL_SPOOLSV_PROGRAM).parent_path();
  const std::string spool = (bin / "twl-spool").string();
  const std::string client = TWL_SAMPLE_CLIENT_PROGRAM;
  const std::string spoolsv = TWL_SPOOLSV_PROGRAM;

  std::string good;
  {
    // Made by another process, which closed it as a program does at its end.
    platform::testing::ScopedMachineRoot source;
    ASSERT_EQ(RunShell(spool + " port set COM1: sim:/nowhere.sock", source.path() / "out.txt").status, 0);
    good = FileBytes(source.path() / "registry.db");
    ASSERT_GT(good.size(), 4096u);
  }
  struct Damage {
    const char* label;
    std::optional<std::string> file;  // none: there is no registry yet
  } const damages[] = {
      {"damaged header", "GARBAGE GARBAGE " + good.substr(16)},
      {"truncated", good.substr(0, good.size() / 2)},
      {"not a database", std::string("[ports]\nCOM1=sim\n")},
      {"missing but creatable", std::nullopt},
  };
  for (const Damage& damage : damages) {
    platform::testing::ScopedMachineRoot root;
    const std::filesystem::path database = root.path() / "registry.db";
    if (damage.file) std::ofstream(database, std::ios::binary) << *damage.file;
    const std::filesystem::path out = root.path() / "out.txt";
    const struct {
      const char* program;
      std::string command;
      const char* fresh_says;  // on a fresh machine root
    } programs[] = {
        {"twl-spool printer list", spool + " printer list", ""},
        {"twl-spool port list", spool + " port list", ""},
        {"twl-sample-client list", client + " list", "no printer of the Trevalo line is installed\n"},
        // Straight from a shell, and as the service control starts it.
        {"spoolsv", damage.file ? spoolsv + " --machine-root " + root.path().string() : spool + " service start",
         ""},
        {"twl-spool service start", spool + " service start", ""},
    };
    for (const auto& program : programs) {
      const ProgramRun run = RunShell(program.command, out);
      const std::string what = std::string(damage.label) + ", " + program.program + ": " + run.said;
      if (!damage.file) {
        EXPECT_EQ(run.status, 0) << what;
        if (program.command.ends_with(" service start")) {
          EXPECT_EQ(RunShell(spool + " service stop", out).status, 0) << what;
          continue;
        }
        EXPECT_EQ(run.said, program.fresh_says) << what;
        continue;
      }
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_NE(run.said.find(database.string() + " is damaged"), std::string::npos) << what;
      EXPECT_EQ(FileBytes(database), *damage.file) << what << ": the file is left as it was";
    }
  }
}

TEST_F(SpoolerServiceTest, JobsSpooledBeforeTheMonitorOpensThePortSurviveItsPurgeAndPrint) {
  // The monitor purges the queue as it opens the port, as the product's does.
  setenv("TWL_PASS_THROUGH_PURGE_AT_OPEN", "1", 1);
  struct Unset {
    ~Unset() { unsetenv("TWL_PASS_THROUGH_PURGE_AT_OPEN"); }
  } unset;
  const std::vector<uint8_t> waiting = RandomBytes(40000, 9);
  const std::vector<uint8_t> at_start = RandomBytes(30000, 10);
  // One job waits from before the start, one comes the moment the service is started.
  ASSERT_NE(Submit(kPrinter, waiting), 0u);
  ASSERT_TRUE(spooler::StartSpoolerService()) << GetLastError();
  ASSERT_NE(Submit(kPrinter, at_start), 0u);

  ASSERT_TRUE(WaitForEndedConnections(2)) << ServiceLog() << MonitorNotes();
  const auto connections = printer_->Connections();
  EXPECT_TRUE(connections[0].bytes == waiting);
  EXPECT_TRUE(connections[1].bytes == at_start);
  EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
  const std::string notes = MonitorNotes();
  EXPECT_NE(notes.find("purged M37 Lobby\nopen SIM1 M37 Lobby\n"), std::string::npos) << notes;
  EXPECT_NE(ServiceLog().find("printer \"M37 Lobby\": "), std::string::npos) << ServiceLog();

  // Whoever else purges the queue empties it as always. The printer takes
  // nothing meanwhile, so both jobs are still queued when the purge comes.
  printer_->PauseAfter(0);
  ASSERT_NE(Submit(kPrinter, RandomBytes(4 * 1024 * 1024, 11)), 0u);
  ASSERT_NE(Submit(kPrinter, RandomBytes(4 * 1024 * 1024, 12)), 0u);
  ASSERT_EQ(Jobs(kPrinter).size(), 2u);
  {
    ScopedPrinter printer(kPrinter, PrinterAccess::kFull);
    ASSERT_TRUE(spooler::SetPrinter(printer.get(), 0, nullptr, spooler::kPrinterControlPurge));
  }
  EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
  printer_->Resume();
}

// A second queue on a port that the first one holds: its monitor purges its
// queue at every try to open the port, and each try is refused. Its jobs are
// kept, but the log says they were kept through an opening only when the
// port opened, not at every refused try.
TEST_F(SpoolerServiceTest, JobsAreSaidKeptThroughAnOpeningOnlyWhenThePortOpened) {
  setenv("TWL_PASS_THROUGH_PURGE_AT_OPEN", "1", 1);
  setenv("TWL_PASS_THROUGH_ONE_OPENER", "1", 1);
  struct Unset {
    ~Unset() {
      unsetenv("TWL_PASS_THROUGH_PURGE_AT_OPEN");
      unsetenv("TWL_PASS_THROUGH_ONE_OPENER");
    }
  } unset;
  AddPrinter("Shadow", "SIM1", kMonitoredDriver);
  const std::vector<uint8_t> first = RandomBytes(3000, 16);
  ASSERT_NE(Submit(kPrinter, first), 0u);
  ASSERT_NE(Submit("Shadow", RandomBytes(3000, 17)), 0u);
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_TRUE(Eventually([this] {
    return LogFind("printer \"Shadow\": port SIM1 is held by the queue of printer \"M37 Lobby\"") != std::string::npos;
  })) << ServiceLog();
  const std::string notes = MonitorNotes();
  EXPECT_NE(notes.find("purged Shadow\nrefused open SIM1 Shadow\n"), std::string::npos) << notes;
  EXPECT_EQ(Jobs("Shadow").size(), 1u) << "kept through the purge";
  EXPECT_EQ(LogFind("printer \"Shadow\": 1 queued job(s) kept"), std::string::npos) << ServiceLog();
  // The queue that opened the port kept its job through the opening, and prints it.
  EXPECT_NE(LogFind("printer \"M37 Lobby\": 1 queued job(s) kept through the opening of port SIM1"),
            std::string::npos)
      << ServiceLog();
  EXPECT_TRUE(WaitForJobBytes(first));
}

// A printer deleted while jobs wait in its queue, one of them waiting inside
// its monitor for the port: the jobs go with it, and both the command and the
// service's log say how many.
TEST_F(SpoolerServiceTest, DeletingAPrinterWithJobsSaysHowManyWentWithIt) {
  PutMonitorFile("pass-through.port-held");
  ASSERT_NO_FATAL_FAILURE(StartService());
  for (uint32_t i = 0; i < 3; ++i) ASSERT_NE(Submit(kPrinter, RandomBytes(2000, 17 + i)), 0u);
  ASSERT_TRUE(Eventually([this] { return MonitorNotes().find("waiting start ") != std::string::npos; }));

  const std::filesystem::path spool = std::filesystem::path(TWL_SPOOLSV_PROGRAM).parent_path() / "twl-spool";
  const ProgramRun run = RunShell(spool.string() + " printer delete \"M37 Lobby\"", root_.path() / "out.txt");
  EXPECT_EQ(run.status, 0) << run.said;
  EXPECT_EQ(run.said, "printer \"M37 Lobby\": deleted with 3 queued job(s)\n");
  EXPECT_TRUE(Eventually([this] {
    return LogFind("printer \"M37 Lobby\": deleted with 3 queued job(s)") != std::string::npos;
  })) << ServiceLog();
  // The job that waited for the port leaves too, once its wait ends.
  EXPECT_TRUE(Eventually([] {
    return std::filesystem::is_empty(MachineFolderPath(MachineFolder::kSpool)) &&
           spooler::detail::LoadJobRows().empty();
  })) << ServiceLog();
  EXPECT_TRUE(printer_->Connections().empty());

  // Told once; a printer deleted without jobs says nothing more.
  AddPrinter(kPlainPrinter, "SIM2", kPlainDriver);
  const ProgramRun empty = RunShell(spool.string() + " printer delete \"Plain Kiosk\"", root_.path() / "out.txt");
  EXPECT_EQ(empty.status, 0) << empty.said;
  EXPECT_EQ(empty.said, "");
  ASSERT_TRUE(spooler::StopSpoolerService(spooler::kServiceStopWaitMs));
  const std::string log = ServiceLog();
  const size_t told = log.find("deleted with");
  EXPECT_EQ(log.find("deleted with", told + 1), std::string::npos) << log;
}

TEST_F(SpoolerServiceTest, AJobInterruptedByAStopIsWrittenWholeAfterTheRestart) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  const std::vector<uint8_t> data = RandomBytes(2 * 1024 * 1024, 4);
  printer_->PauseAfter(64 * 1024);
  const uint32_t id = Submit(kPrinter, data);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(printer_->WaitFor([](const auto& c) { return !c.empty() && c[0].bytes.size() >= 64 * 1024; }));
  ASSERT_TRUE(spooler::StopSpoolerService(20000)) << GetLastError();
  ASSERT_EQ(Jobs(kPrinter).size(), 1u) << "the job stays queued";
  EXPECT_EQ(Jobs(kPrinter)[0].status, 0u);
  printer_->Resume();
  ASSERT_TRUE(WaitForEndedConnections(1)) << "the stopped service closed the port";
  EXPECT_LT(printer_->Connections()[0].bytes.size(), data.size());

  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_TRUE(WaitForEndedConnections(2));
  EXPECT_TRUE(printer_->Connections()[1].bytes == data);
  EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
  // The printer held part of it: the job was written after a reset.
  EXPECT_EQ(printer_->Resets(), 1u);
  EXPECT_NE(LogFind("job " + std::to_string(id) + ": printer on port SIM1 reset before the job is written again"),
            std::string::npos)
      << ServiceLog();
}

// The service is killed with a job cut in its middle, or after its last byte
// went out and before its printer's word; at the next start the job's first
// try to start its document fails (another owner holds the port). What the
// killed service knew holds until the document really starts: the job cut in
// its middle is written whole once, after a reset that comes with the start
// that went through; the job whose every byte went out is only asked of the
// printer, never written again.
TEST_F(SpoolerServiceTest, AKilledServicesJobPrintsOnceWhenItsFirstStartFails) {
  const struct {
    const char* name;
    bool after_the_last_byte;
  } cases[] = {{"in the middle", false}, {"after the last byte", true}};
  size_t ended = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::vector<uint8_t> data = RandomBytes(c.after_the_last_byte ? 20000 : 2 * 1024 * 1024, 14);
    if (c.after_the_last_byte) {
      PutMonitorFile("pass-through.hold-end");
    } else {
      printer_->PauseAfter(64 * 1024);
    }
    const uint32_t id = Submit(kPrinter, data);
    ASSERT_NE(id, 0u);
    if (c.after_the_last_byte) {
      ASSERT_TRUE(printer_->WaitFor([&](const auto& connections) {
        return connections.size() > ended && connections[ended].bytes == data;
      }));
      ASSERT_TRUE(Eventually([this] { return MonitorNotes().find("holding end") != std::string::npos; }));
    } else {
      ASSERT_TRUE(printer_->WaitFor([ended](const auto& connections) {
        return connections.size() > ended && connections[ended].bytes.size() >= 64 * 1024;
      }));
    }
    ASSERT_NO_FATAL_FAILURE(KillService());
    TakeMonitorFile("pass-through.hold-end");
    printer_->Resume();
    ASSERT_TRUE(WaitForEndedConnections(++ended)) << "the killed service's port closed";
    const size_t resets = printer_->Resets();
    const size_t log_before = ServiceLog().size();

    PutMonitorFile("pass-through.refuse-start");
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); })) << ServiceLog();
    ASSERT_TRUE(WaitForEndedConnections(++ended)) << "the job's one start after the restart";
    const std::vector<FakePrinter::Connection> connections = printer_->Connections();
    ASSERT_EQ(connections.size(), ended) << "one start went through";
    const std::string job = "job " + std::to_string(id);
    const size_t refused = LogFind(job + ": the document could not be started on port SIM1 (error 170)", log_before);
    ASSERT_NE(refused, std::string::npos) << ServiceLog();
    if (c.after_the_last_byte) {
      EXPECT_TRUE(connections.back().bytes.empty()) << "written again: " << connections.back().bytes.size();
      EXPECT_EQ(printer_->Resets(), resets) << "a reset would take the ticket from the printer";
      const size_t asked = LogFind(job + ": all of it had gone to port SIM1 when the service ended", refused);
      EXPECT_NE(asked, std::string::npos) << ServiceLog();
      EXPECT_NE(LogFind(job + " on SIM1: the printer reports its ticket printed; not printed again", asked),
                std::string::npos)
          << ServiceLog();
    } else {
      EXPECT_TRUE(connections.back().bytes == data) << "written whole: " << connections.back().bytes.size();
      EXPECT_EQ(printer_->Resets(), resets + 1);
      EXPECT_NE(LogFind(job + ": printer on port SIM1 reset before the job is written again", refused),
                std::string::npos)
          << "the reset comes with the start that went through\n"
          << ServiceLog();
    }
    ASSERT_TRUE(spooler::StopSpoolerService(spooler::kServiceStopWaitMs));
  }
}

// A job waits for its port, which another owner holds, inside its monitor's
// StartDocPort: a stop of the service ends the wait at once. The job stays
// queued as it was, `twl-spool service stop` answers 0, and the job prints
// whole once the port is free and the service runs again.
TEST_F(SpoolerServiceTest, AStopEndsAJobsWaitForItsPortAndTheJobStaysQueued) {
  PutMonitorFile("pass-through.port-held");
  ASSERT_NO_FATAL_FAILURE(StartService());
  const std::vector<uint8_t> data = RandomBytes(5000, 15);
  const uint32_t id = Submit(kPrinter, data);
  ASSERT_NE(id, 0u);
  const std::string job = std::to_string(id);
  ASSERT_TRUE(Eventually([&] { return MonitorNotes().find("waiting start " + job) != std::string::npos; }));

  const std::filesystem::path spool = std::filesystem::path(TWL_SPOOLSV_PROGRAM).parent_path() / "twl-spool";
  const ProgramRun stop = RunShell(spool.string() + " service stop", root_.path() / "out.txt");
  EXPECT_EQ(stop.status, 0) << stop.said;
  EXPECT_EQ(stop.said, "");
  EXPECT_EQ(spooler::QuerySpoolerService(), ServiceState::kStopped);
  const std::string log = ServiceLog();
  EXPECT_NE(log.find("job " + job + ": not started on port SIM1, as the service stops; it stays queued"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("left behind"), std::string::npos) << log;
  EXPECT_NE(MonitorNotes().find("gave up start " + job + " (error "), std::string::npos) << MonitorNotes();
  const std::vector<Job> jobs = Jobs(kPrinter);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, 0u) << "neither printing nor failing";
  EXPECT_TRUE(printer_->Connections().empty());

  TakeMonitorFile("pass-through.port-held");
  ASSERT_NO_FATAL_FAILURE(StartService());
  EXPECT_TRUE(WaitForJobBytes(data)) << ServiceLog();
  EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
  EXPECT_EQ(printer_->Resets(), 0u) << "nothing of it had reached the printer";
}

// A job deleted or restarted while it is being written stops being written
// at once. The printer holds part of it, so what the port writes next (the
// next job, or the restarted job from its start) comes after a reset.
TEST_F(SpoolerServiceTest, AJobDeletedOrRestartedMidWriteStopsAndTheNextWriteFollowsAReset) {
  const struct {
    const char* what;
    uint32_t control;
  } cases[] = {{"deleted", spooler::kJobControlDelete}, {"restarted", spooler::kJobControlRestart}};
  ASSERT_NO_FATAL_FAILURE(StartService());
  size_t ended = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> data = RandomBytes(16 * 1024 * 1024, 5);
    printer_->PauseAfter(64 * 1024);
    const uint32_t id = Submit(kPrinter, data);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(printer_->WaitFor([ended](const auto& connections) {
      return connections.size() > ended && connections[ended].bytes.size() >= 64 * 1024;
    }));
    ASSERT_TRUE(Eventually([] {
      const std::vector<Job> jobs = Jobs(kPrinter);
      return jobs.size() == 1 && (jobs[0].status & spooler::kJobStatusPrinting);
    }));
    {
      ScopedPrinter printer(kPrinter, PrinterAccess::kUse);
      ASSERT_TRUE(spooler::SetJob(printer.get(), id, 0, nullptr, c.control));
    }
    printer_->Resume();
    ASSERT_TRUE(WaitForEndedConnections(++ended)) << "the port closes after the job stopped";
    EXPECT_LT(printer_->Connections()[ended - 1].bytes.size(), data.size() / 2);

    // What the port writes next comes whole, after a reset of the printer
    // that holds part of the job.
    uint32_t next_id = id;
    std::vector<uint8_t> next = data;
    if (c.control == spooler::kJobControlDelete) {
      EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
      next = RandomBytes(10000, 6);
      next_id = Submit(kPrinter, next);
      ASSERT_NE(next_id, 0u);
    }
    EXPECT_TRUE(WaitForJobBytes(next));
    ++ended;
    EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
    EXPECT_TRUE(Eventually([this, next_id] {
      return ServiceLog().find("job " + std::to_string(next_id) + ": printer on port SIM1 ") != std::string::npos;
    })) << ServiceLog();
  }
}

TEST_F(SpoolerServiceTest, APrinterThatVanishesFailsTheWriteAndTheJobIsKeptNotLost) {
  AddPrinter(kPlainPrinter, "SIM2", kPlainDriver);
  ASSERT_NO_FATAL_FAILURE(StartService());
  for (const char* printer : {kPrinter, kPlainPrinter}) {
    printer_->HangUpAfter(32 * 1024);
    const size_t before = printer_->Connections().size();
    const uint32_t id = Submit(printer, RandomBytes(4 * 1024 * 1024, 7));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitForEndedConnections(before + 1)) << printer;
    ASSERT_TRUE(Eventually([printer] {
      const std::vector<Job> jobs = Jobs(printer);
      return jobs.size() == 1 && (jobs[0].status & spooler::kJobStatusError);
    })) << printer
        << ": the failing write shows in the job";
    // It stays in the queue, failing, until somebody deletes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Jobs(printer).size(), 1u) << printer;
    ASSERT_TRUE(DeleteJob(printer, id));
    EXPECT_TRUE(Eventually([printer] { return Jobs(printer).empty(); })) << printer;

    // The printer is back: the next job prints whole.
    const std::vector<uint8_t> next = RandomBytes(5000, 8);
    ASSERT_NE(Submit(printer, next), 0u);
    EXPECT_TRUE(WaitForJobBytes(next)) << printer;
  }
}

// A job that nobody announced (its process could not reach the service's
// events) is found at the service's regular look, and prints.
TEST_F(SpoolerServiceTest, AJobNobodyAnnouncedIsFoundAtTheRegularLook) {
  ASSERT_NO_FATAL_FAILURE(StartService());
  const std::vector<uint8_t> data = RandomBytes(20000, 13);
  spooler::detail::JobRow row;
  row.printer = kPrinter;
  row.document = "unannounced";
  row.datatype = "RAW";
  row.owner = static_cast<uint32_t>(::geteuid());
  row.writer = static_cast<uint32_t>(::getpid());
  row.size = data.size();
  row.spooling = true;
  const uint32_t id = spooler::detail::CreateJobRow(row);
  ASSERT_NE(id, 0u) << GetLastError();
  std::ofstream(spooler::SpoolFilePath(id), std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  ASSERT_TRUE(spooler::detail::SetJobState(id, spooler::detail::kJobSpooling, false));

  EXPECT_TRUE(WaitForJobBytes(data)) << ServiceLog();
  EXPECT_TRUE(Eventually([] { return Jobs(kPrinter).empty(); }));
}

// Jobs of two printers on two ports, each announced to its own port's job
// thread, and of a printer added while the service runs, which it learns of
// from the printer table.
TEST_F(SpoolerServiceTest, EachPrintersJobsReachItsPortAndAPrinterAddedLaterIsServedToo) {
  AddPrinter(kPlainPrinter, "SIM2", kPlainDriver);
  ASSERT_NO_FATAL_FAILURE(StartService());
  std::vector<std::vector<uint8_t>> sent;
  for (uint32_t i = 0; i < 4; ++i) {
    sent.push_back(RandomBytes(3000 + i, 20 + i));
    ASSERT_NE(Submit(i % 2 ? kPlainPrinter : kPrinter, sent.back()), 0u);
  }
  ASSERT_TRUE(portmon::SetPortTransport("SIM3", "sim:" + (root_.path() / "printer.sock").string()));
  AddPrinter("Late Kiosk", "SIM3", kPlainDriver);
  sent.push_back(RandomBytes(5000, 30));
  ASSERT_NE(Submit("Late Kiosk", sent.back()), 0u);
  for (const auto& bytes : sent) EXPECT_TRUE(WaitForJobBytes(bytes)) << ServiceLog();
  for (const char* printer : {kPrinter, kPlainPrinter, "Late Kiosk"}) {
    EXPECT_TRUE(Eventually([printer] { return Jobs(printer).empty(); })) << printer;
  }
}

TEST_F(SpoolerServiceTest, DeletionsPutOffToTheNextStartAreDoneWhenTheServiceStarts) {
  const std::filesystem::path folder = MachineFolderPath(MachineFolder::kPrinterDrivers);
  const std::filesystem::path free_file = folder / "Del0001.tmp";
  const std::filesystem::path busy_file = folder / "Del0002.tmp";
  for (const auto& file : {free_file, busy_file}) {
    std::ofstream(file) << "an old module";
    ASSERT_TRUE(install::DeleteFileAtNextStart(file)) << GetLastError();
  }
  // Some process still has the second one loaded.
  const int fd = ::open(busy_file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* mapped = ::mmap(nullptr, 4, PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);

  ASSERT_NO_FATAL_FAILURE(StartService());
  EXPECT_FALSE(std::filesystem::exists(free_file));
  EXPECT_TRUE(std::filesystem::exists(busy_file));
  EXPECT_EQ(install::PendingDeletes(), std::vector<std::filesystem::path>{busy_file});
  std::string log = ServiceLog();
  EXPECT_NE(log.find("deleted C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Del0001.tmp, which waited for this start"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("cannot delete C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Del0002.tmp yet (still in use)"),
            std::string::npos)
      << log;

  // Once it is free, the next start takes it too.
  ::munmap(mapped, 4);
  ::close(fd);
  ASSERT_TRUE(spooler::StopSpoolerService(20000));
  ASSERT_NO_FATAL_FAILURE(StartService());
  EXPECT_FALSE(std::filesystem::exists(busy_file));
  EXPECT_TRUE(install::PendingDeletes().empty());
}

TEST_F(SpoolerServiceTest, ServiceControlReportsItsStatesAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(spooler::QuerySpoolerService(), ServiceState::kStopped);
  EXPECT_FALSE(spooler::SpoolerServiceProcessId());
  EXPECT_FALSE(spooler::StopSpoolerService(1000));
  EXPECT_EQ(GetLastError(), kErrorServiceNotActive);

  ASSERT_NO_FATAL_FAILURE(StartService());
  const auto pid = spooler::SpoolerServiceProcessId();
  ASSERT_TRUE(pid);
  EXPECT_NE(*pid, ::getpid());
  EXPECT_FALSE(spooler::StartSpoolerService());
  EXPECT_EQ(GetLastError(), kErrorServiceAlreadyRunning);
  EXPECT_EQ(spooler::SpoolerServiceProcessId(), pid) << "the second start left the first alone";

  ASSERT_TRUE(spooler::StopSpoolerService(20000));
  EXPECT_EQ(spooler::QuerySpoolerService(), ServiceState::kStopped);
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(*pid); })) << "the process has ended";

  // A service that was killed is simply stopped, and starts again.
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_EQ(::kill(*spooler::SpoolerServiceProcessId(), SIGKILL), 0);
  EXPECT_TRUE(Eventually([] { return spooler::QuerySpoolerService() == ServiceState::kStopped; }));
  ASSERT_NO_FATAL_FAILURE(StartService());

  setenv("TWL_SPOOLSV", "/nonexistent/spoolsv", 1);
  ASSERT_TRUE(spooler::StopSpoolerService(20000));
  EXPECT_FALSE(spooler::StartSpoolerService());
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(SpoolerServiceTest, AnotherUserSeesTheStateButCanNeitherStopNorBlockTheService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::filesystem::permissions(root_.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  ASSERT_NO_FATAL_FAILURE(StartService());
  const pid_t service = *spooler::SpoolerServiceProcessId();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    int failures = 0;
    if (spooler::QuerySpoolerService() != ServiceState::kRunning) failures |= 1;
    if (spooler::SpoolerServiceProcessId() != service) failures |= 2;
    if (spooler::StopSpoolerService(0) || GetLastError() != kErrorAccessDenied) failures |= 4;
    // The lock cannot be reached, so nobody can hold it against the service.
    if (::open((MachineRoot() / "spoolsv.lock").c_str(), O_RDONLY) >= 0) failures |= 8;
    ::_exit(failures);
  }
  int status = -1;
  ASSERT_TRUE(Eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(spooler::QuerySpoolerService(), ServiceState::kRunning);
}

}  // namespace
}  // namespace platform::spoolsv
