// The whole road of a print job: the spooler service `spoolsv` loads the
// print monitor installed in a temporary machine root, the monitor loads its
// plug-in from beside itself, and a two-page job reaches the simulated
// printer through a port of the machine's port monitor. The tickets are
// counted by the printer; the state record, the plug-in's records and the
// port log show what happened. Every wait is bounded; the service and the
// printer are stopped when the test ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "Twl-PrintMon/tests/job_stream.h"
#include "Twl-PrintMon/tests/pipe_test_client.h"
#include "Twl-PrintMon/tests/sim_printer.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "common/data_response.h"
#include "common/driver_settings.h"
#include "common/printer_command_language.h"
#include "common/pmp_records.h"
#include "common/printer_answer_records.h"
#include "common/print_mon_info.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/imaging/bmp_writer.h"
#include "platform/portmon/port_table.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/service_control.h"
#include "platform/spooler/tests/service_end.h"
#include "platform/testing/scoped_machine_root.h"

extern char** environ;

namespace twl::pm {
namespace {

namespace fs = std::filesystem;
namespace spl = platform::spooler;
using testing::Ask;
using testing::PipeCommand;
using testing::Request;
using testing::SimPrinter;
using testing::StatusOf;
using testing::TicketPage;
using testing::WaitFor;

constexpr const char* kMonitorName = "Trevalo Print Monitor";
constexpr const char* kDriver = "Quarnholt Trevalo M37";
constexpr const char* kPrinter = "Trevalo M37 Lobby";
constexpr auto kPatience = std::chrono::seconds(30);

// True once the process is gone or only waits to be reaped.
bool ProcessEnded(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
  const size_t close = text.rfind(')');
  return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A printer-data value of the printer under TREVALO-DRIVER, empty when missing.
std::vector<uint8_t> PrinterData(const char* value) {
  spl::ScopedPrinter printer(kPrinter, spl::PrinterAccess::kUse);
  std::vector<uint8_t> data(4096);
  uint32_t type = 0;
  uint32_t needed = 0;
  if (spl::GetPrinterDataEx(printer.get(), std::string(kDriverDataKey).c_str(), value, &type, data.data(),
                            static_cast<uint32_t>(data.size()), &needed) != 0) {
    return {};
  }
  data.resize(needed);
  return data;
}

template <typename Record>
std::optional<Record> StoredRecord(std::string_view value) {
  const std::vector<uint8_t> data = PrinterData(std::string(value).c_str());
  if (data.size() != sizeof(Record)) return std::nullopt;
  Record record;
  std::memcpy(&record, data.data(), sizeof(Record));
  return record;
}

size_t QueuedJobs() {
  spl::ScopedPrinter printer(kPrinter, spl::PrinterAccess::kUse);
  uint32_t needed = 0;
  uint32_t returned = 0;
  std::vector<uint8_t> block(64 * 1024);
  if (!spl::EnumJobs(printer.get(), 0, 100, 1, block.data(), static_cast<uint32_t>(block.size()), &needed,
                     &returned)) {
    return 999;
  }
  return returned;
}

// Moves the printer to another port, as an administrator's change of its
// port does; false with the last error when it cannot.
bool MovePrinter(const char* printer_name, const char* port_name) {
  spl::ScopedPrinter printer(printer_name, spl::PrinterAccess::kFull);
  uint32_t needed = 0;
  if (!printer || spl::GetPrinter(printer.get(), 2, nullptr, 0, &needed)) return false;
  std::vector<uint8_t> block(needed);
  if (!spl::GetPrinter(printer.get(), 2, block.data(), needed, &needed)) return false;
  spl::PrinterInfo2 info = *reinterpret_cast<const spl::PrinterInfo2*>(block.data());
  info.port_name = port_name;
  return spl::SetPrinter(printer.get(), 2, &info, 0);
}

// A picture of noise, `height` rows of 640 pixels: no two rows alike, so
// none is sent as a repeat of the one before.
bool WriteNoisePicture(const fs::path& path, uint32_t height) {
  constexpr uint32_t kWidth = 640;
  std::vector<uint8_t> pixels(size_t{kWidth} * 3 * height);
  uint32_t noise = 12345;
  for (size_t i = 0; i < pixels.size(); i += 3) {
    noise = noise * 1103515245u + 12345u;
    pixels[i] = pixels[i + 1] = pixels[i + 2] = (noise >> 16) & 0x80 ? 255 : 0;
  }
  return platform::imaging::WriteBmp(path, {kWidth, height, 24, kWidth * 3, pixels, {}});
}

// `twl-sample-client print-image PRINTER PICTURE` in a process of its own,
// its output (both streams) in a file; killed when the object goes, so no
// client outlives a failed test.
class ImageClient {
 public:
  ImageClient(const fs::path& picture, const fs::path& output) : output_(output) {
    std::vector<std::string> args = {TWL_SAMPLE_CLIENT, "print-image", kPrinter, picture.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, TWL_SAMPLE_CLIENT, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ImageClient() { Kill(); }
  ImageClient(const ImageClient&) = delete;
  ImageClient& operator=(const ImageClient&) = delete;

  bool started() const { return pid_ > 0; }

  // Its exit status once it ended within `patience`; nothing when it did
  // not (it is killed then) or died of a signal.
  std::optional<int> Exit(std::chrono::milliseconds patience) {
    std::optional<int> code;
    const bool ended = WaitFor(
        [&] {
          int status = 0;
          if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return pid_ <= 0;
          pid_ = -1;
          if (WIFEXITED(status)) code = WEXITSTATUS(status);
          return true;
        },
        patience);
    if (!ended) Kill();
    return code;
  }

  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string Output() const { return ReadFile(output_); }

 private:
  fs::path output_;
  pid_t pid_ = -1;
};

// A channel client in this process: it connects to the monitor's pipe of
// `port` and writes `data` in write requests, on a thread of its own, until
// all of it went out, a request fails (the service is gone) or the object
// goes; then it disconnects when it could write everything.
class ChannelWriter {
 public:
  ChannelWriter(const std::string& port, std::vector<uint8_t> data)
      : data_(std::move(data)), thread_([this, name = pipe::PipeNameForPort(port)] { Run(name); }) {}
  ~ChannelWriter() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  ChannelWriter(const ChannelWriter&) = delete;
  ChannelWriter& operator=(const ChannelWriter&) = delete;

  // Once the thread has ended: the bytes the monitor reported written.
  uint64_t Written() {
    if (thread_.joinable()) thread_.join();
    return written_;
  }
  size_t size() const { return data_.size(); }

 private:
  void Run(const std::string& pipe_name) {
    const std::unique_ptr<platform::ipc::PipeClient> client = testing::OpenClient(pipe_name);
    if (client == nullptr) return;
    uint32_t sequence = 0;
    const auto connected = [&] {
      return stop_ || StatusOf(Ask(*client, Request(PipeCommand::kConnect, ++sequence))) == pipe::kStatusDone;
    };
    if (!WaitFor(connected, kPatience) || stop_) return;
    // Pieces the slowed printer takes well within the wait for an answer.
    constexpr size_t kPiece = 16 * 1024;
    for (size_t at = 0; at < data_.size(); at += kPiece) {
      if (stop_) return;
      const size_t n = std::min(kPiece, data_.size() - at);
      const testing::Bytes piece(data_.begin() + static_cast<ptrdiff_t>(at),
                                 data_.begin() + static_cast<ptrdiff_t>(at + n));
      const auto answer = Ask(*client, Request(PipeCommand::kWrite, ++sequence, piece, 0, pipe::kMaxWriteTimeoutMs));
      if (!answer || answer->status != pipe::kStatusDone) return;
      written_ += answer->count;
      if (answer->count != n) return;
    }
    Ask(*client, Request(PipeCommand::kDisconnect, ++sequence));
  }

  const std::vector<uint8_t> data_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> written_{0};
  std::thread thread_;  // last: it runs on the members above
};

uint32_t Submit(const std::vector<uint8_t>& data) {
  spl::ScopedPrinter printer(kPrinter, spl::PrinterAccess::kUse);
  const spl::DocInfo1 info{"two tickets", nullptr, "RAW"};
  const uint32_t id = spl::StartDocPrinter(printer.get(), 1, &info);
  if (id == 0) return 0;
  if (!spl::WritePrinter(printer.get(), data.data(), static_cast<uint32_t>(data.size()), nullptr)) return 0;
  return spl::EndDocPrinter(printer.get()) ? id : 0;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TWL_SPOOLSV", TWL_SPOOLSV_PROGRAM, 1);
    ASSERT_TRUE(sim.Start(PRINTER_SIM_PATH, root.path() / "sim", "M37", "qz", road));
    ASSERT_TRUE(platform::portmon::SetPortTransport(port_name, sim.port_transport()));

    // The package's files under the names the system's tables use.
    const fs::path system = platform::MachineFolderPath(platform::MachineFolder::kSystem32);
    fs::copy_file(TWL_PRINT_MON_MODULE, system / "Twl_PrintMon_x64.dll");
    fs::copy_file(TWL_PRINT_MON_PLUGIN_MODULE, system / "Twl_PrintMonPlugin_x64.dll");
    ASSERT_TRUE(spl::AddMonitor(nullptr, nullptr, kMonitorName, "Twl_PrintMon_x64.dll"))
        << platform::GetLastError();
    for (const char* file : {"Twl_M37_x64.dll", "Twl_M37_x64.gpd"}) {
      std::ofstream(platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / file) << "model-data 1\n";
    }
    spl::DriverInfo3 driver{};
    driver.name = kDriver;
    driver.driver_path = "Twl_M37_x64.dll";
    driver.data_file = "Twl_M37_x64.gpd";
    driver.monitor_name = kMonitorName;
    ASSERT_TRUE(spl::AddPrinterDriver(nullptr, 3, &driver)) << platform::GetLastError();
    spl::ScopedPrinter added = AddPrinterOnThePort(kPrinter);
    ASSERT_TRUE(added) << platform::GetLastError();

    // The settings ask for a port log in a folder of the root.
    logs = root.path() / "logs";
    fs::create_directories(logs);
    DriverSettings settings{};
    settings.Size = kDriverSettingsSize;
    settings.Version = kDriverSettingsVersion;
    settings.PrintSpeed = 130;
    settings.DataLogging = 1;
    settings.MaxDataSize = 4;
    settings.MaxLoggingTime = 7;
    std::strcpy(settings.DataLoggingDirectory, "C:\\logs");
    ASSERT_EQ(spl::SetPrinterDataEx(added.get(), std::string(kDriverDataKey).c_str(),
                                    std::string(kSettingsValueName).c_str(), platform::registry::kRegBinary,
                                    reinterpret_cast<const uint8_t*>(&settings), sizeof(settings)),
              0u);
  }

  void TearDown() override {
    if (!spl::testing::EndSpoolerService()) ADD_FAILURE() << "the service did not stop when asked";
    const std::string log = ReadFile(root.path() / "spoolsv.log");
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  }

  // A printer of the package's driver on the test's port.
  spl::ScopedPrinter AddPrinterOnThePort(const char* name) const {
    spl::PrinterInfo2 info{};
    info.printer_name = name;
    info.port_name = port_name.c_str();
    info.driver_name = kDriver;
    return spl::ScopedPrinter(spl::AddPrinter(nullptr, 2, &info));
  }

  std::optional<fs::path> PortLog() {
    for (const auto& entry : fs::directory_iterator(logs)) {
      if (entry.path().filename().string().starts_with("Twl_Pm_SIM1_")) return entry.path();
    }
    return std::nullopt;
  }

  platform::testing::ScopedMachineRoot root;
  SimPrinter sim;
  fs::path logs;
  std::string port_name = "SIM1";
  testing::SimRoad road = testing::SimRoad::kSocket;
};

TEST_F(EndToEndTest, TwoPageJobThroughTheSpoolerPrintsTwoTickets) {
  ASSERT_TRUE(spl::StartSpoolerService()) << platform::GetLastError();
  ASSERT_TRUE(WaitFor([] { return spl::QuerySpoolerService() == spl::ServiceState::kRunning; }, kPatience));

  // The port record is built: its state record shows the port open.
  ASSERT_TRUE(WaitFor(
      [] {
        const auto info = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
        return info && (info->PrintFlags & kPrintFlagPortOpen) != 0;
      },
      kPatience));
  // The plug-in's first service call came at once and stored the printer's answers.
  ASSERT_TRUE(WaitFor(
      [] {
        const auto status = StoredRecord<PmpPrinterStatus>(kPmpPrinterStatusValueName);
        return status && (status->Head.Flags & kPmpAnswerValid) != 0;
      },
      kPatience));

  std::vector<uint8_t> job = TicketPage(48);
  const std::vector<uint8_t> second = TicketPage(32, pcl::kCutPartial);
  job.insert(job.end(), second.begin(), second.end());
  const uint32_t id = Submit(job);
  ASSERT_NE(id, 0u) << platform::GetLastError();

  ASSERT_TRUE(WaitFor([&] { return sim.Counter("tickets") == 2; }, kPatience));
  ASSERT_TRUE(WaitFor([] { return QueuedJobs() == 0; }, kPatience));
  ASSERT_TRUE(WaitFor(
      [] {
        const auto info = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
        return info && info->DocumentsPrinted == 1 && info->LockOwner == kLockOwnerNone;
      },
      kPatience));
  const auto info = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
  EXPECT_EQ(+info->WriteFailures, 0u);
  EXPECT_EQ(+info->DocumentsCancelled, 0u);
  EXPECT_EQ(+info->PrintFlags & kPrintFlagDocumentOpen, 0u);

  // The plug-in counted the two pages of the job.
  const auto job_record = StoredRecord<PmpJobInfo>(kPmpJobInfoValueName);
  ASSERT_TRUE(job_record.has_value());
  EXPECT_EQ(+job_record->JobId, static_cast<int32_t>(id));
  EXPECT_EQ(+job_record->Status, kPmpJobEnded);
  EXPECT_EQ(+job_record->Pages, 2u);

  // The port log holds the job's traffic with its dump.
  const std::optional<fs::path> log = PortLog();
  ASSERT_TRUE(log.has_value());
  const std::string text = ReadFile(*log);
  EXPECT_NE(text.find("LOG-MAN    LOG-FILE C:\\logs\\Twl_Pm_SIM1_"), std::string::npos);
  EXPECT_NE(text.find("PRINT-MAN  EVENT [00000003] => STARTING DOCUMENT"), std::string::npos);
  EXPECT_NE(text.find("IO-MAN     LOCK  [00000001] => PRINT MANAGER"), std::string::npos);
  EXPECT_NE(text.find("> 0x00000000 [1B F0 05 01 00 1B F0 01 01 82 00 1B F0 02 50"), std::string::npos);
  EXPECT_NE(text.find("PMP-MAN    CALL  [00000008] => END PAGE"), std::string::npos);
  EXPECT_NE(text.find("PRINT-MAN  DOCUMENT PRINTED (#TOTAL 00000001)"), std::string::npos);
  if (const char* keep = std::getenv("TWL_KEEP_PORT_LOG")) fs::copy_file(*log, keep, fs::copy_options::overwrite_existing);

  const std::optional<pid_t> service = spl::SpoolerServiceProcessId();
  ASSERT_TRUE(service.has_value());
  ASSERT_TRUE(spl::StopSpoolerService(20000));
  // A service that reports itself stopped has let its monitor go, with the
  // ports it held: a tool sees an idle monitor at once, and a service
  // started now finds the ports free.
  const auto idle = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
  EXPECT_TRUE(idle && idle->PrintFlags == 0 && idle->DocumentsPrinted == 0);
  EXPECT_TRUE(WaitFor([&] { return ProcessEnded(*service); }, kPatience));
}

// Paper runs out for 10 s while a job is under way. The printer takes no
// data meanwhile, so the job stays queued (no job is reported printed that
// did not print); once paper is loaded it prints whole and leaves the queue.
TEST_F(EndToEndTest, AJobAcrossAPaperOutWaitsAndPrintsWholeOncePaperIsLoaded) {
  ASSERT_TRUE(spl::StartSpoolerService()) << platform::GetLastError();
  ASSERT_TRUE(WaitFor([] { return spl::QuerySpoolerService() == spl::ServiceState::kRunning; }, kPatience));
  ASSERT_EQ(sim.Control("paper-out on"), "OK");
  constexpr int kRows = 6000;  // more than the socket and the printer's buffer hold
  ASSERT_NE(Submit(TicketPage(kRows)), 0u) << platform::GetLastError();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  EXPECT_EQ(QueuedJobs(), 1u) << "not reported printed while nothing prints";
  EXPECT_EQ(sim.Counter("tickets"), 0);
  ASSERT_EQ(sim.Control("paper-out off"), "OK");
  ASSERT_TRUE(WaitFor([&] { return sim.Counter("tickets") == 1; }, kPatience));
  ASSERT_TRUE(WaitFor([] { return QueuedJobs() == 0; }, kPatience));
  EXPECT_EQ(sim.Counter("printed-dot-rows"), kRows);
  EXPECT_EQ(sim.Counter("lost-tickets"), 0);
}

// A tool asks the monitor in the spooler for the printer's status through the
// tool box's reader and finds the answer the monitor's status inquiry stored.
TEST_F(EndToEndTest, ToolReadingTheStatusIsServedByTheMonitorsStatusInquiry) {
  ASSERT_EQ(sim.Control("paper-low on"), "OK");
  ASSERT_TRUE(spl::StartSpoolerService()) << platform::GetLastError();
  ASSERT_TRUE(WaitFor(
      [] {
        const auto info = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
        return info && (info->DatFlags & kDatFlagServiceRunning) != 0;
      },
      kPatience));

  PrinterStatusResponse status{};
  uint32_t stamp = kNoDataResponse;
  ASSERT_TRUE(WaitFor(
      [&] {
        stamp = Twl_Tb_Dat_GetPrinterStatus(kPrinter, &status, sizeof status);
        if (stamp != kNoDataResponse) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
      },
      kPatience));
  EXPECT_NE(status.status_bits.value() & kStatusPaperLow, 0u);
  ASSERT_TRUE(spl::StopSpoolerService(20000));
}

// An application in another process borrows the port through the monitor's
// pipe: it wakes the printer, clears its input and reads the answer to an
// inquiry; a job that comes meanwhile waits for the port and prints once the
// client lets go.
TEST_F(EndToEndTest, PipeClientTalksToThePrinterWhileAJobWaits) {
  ASSERT_TRUE(spl::StartSpoolerService()) << platform::GetLastError();
  ASSERT_TRUE(WaitFor(
      [] {
        const auto info = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
        return info && info->ApiFlags == (kApiFlagServiceRunning | kApiFlagPipeOpen | kApiFlagPipeConnected);
      },
      kPatience));

  auto client = testing::OpenClient("\\\\.\\pipe\\TREVALO-PRINTMON-PORT-SIM1");
  ASSERT_NE(client, nullptr) << platform::GetLastError();
  uint32_t sequence = 0;
  // The plug-in's service may hold the port for a moment: the client retries.
  ASSERT_TRUE(WaitFor([&] { return StatusOf(Ask(*client, Request(PipeCommand::kConnect, ++sequence))) == pipe::kStatusDone; },
                      kPatience));
  EXPECT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kWrite, ++sequence, testing::Bytes(5, 0), 0, 100))),
            pipe::kStatusDone);
  EXPECT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kClearInput, ++sequence))), pipe::kStatusDone);
  const testing::Bytes inquiry{pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
  EXPECT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kWrite, ++sequence, inquiry, 0, 1000))), pipe::kStatusDone);
  const auto answer = Ask(*client, Request(PipeCommand::kRead, ++sequence, {}, 4 + pcl::kLengthStatus, 2000));
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->data.size(), 4u + pcl::kLengthStatus);
  EXPECT_EQ(answer->data[0], pcl::kEsc);
  EXPECT_EQ(answer->data[1], pcl::kFamilyExchange);
  EXPECT_EQ(answer->data[2], pcl::kAnswerStatus);
  EXPECT_EQ(answer->data[3], pcl::kLengthStatus);

  const uint32_t id = Submit(TicketPage(16));
  ASSERT_NE(id, 0u) << platform::GetLastError();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(sim.Counter("tickets"), 0) << "the job waits for the port";
  const auto info = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(+info->LockOwner, kLockOwnerPipeClient);
  EXPECT_EQ(+info->ApiFlags, 0xFu);

  EXPECT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kDisconnect, ++sequence))), pipe::kStatusDone);
  ASSERT_TRUE(WaitFor([&] { return sim.Counter("tickets") == 1; }, kPatience));
  ASSERT_TRUE(WaitFor([] { return QueuedJobs() == 0; }, kPatience));
}

// A port of the COM kind, as the run script sets up: the monitor opens it
// once and keeps it while the service runs, so a printer that went away must
// be reached again through the same open port.
class ComPortEndToEndTest : public EndToEndTest {
 protected:
  ComPortEndToEndTest() { port_name = "COM7:"; }

  void StartServiceWithPortOpen() {
    ASSERT_TRUE(spl::StartSpoolerService()) << platform::GetLastError();
    ASSERT_TRUE(WaitFor(
        [] {
          const auto info = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
          return info && (info->PrintFlags & kPrintFlagPortOpen) != 0 &&
                 (info->ApiFlags & kApiFlagPipeOpen) != 0;
        },
        kPatience));
  }

  // The dot rows the printer printed since `rows_before`, once the next
  // ticket after `tickets_before` is out and the queue is empty; -1 when
  // that did not happen in time.
  long RowsOfNextTicket(long tickets_before, long rows_before) {
    if (!WaitFor([&] { return sim.Counter("tickets") > tickets_before; }, kPatience)) return -1;
    if (!WaitFor([] { return QueuedJobs() == 0; }, kPatience)) return -1;
    return sim.Counter("printed-dot-rows") - rows_before;
  }

  struct ShownJob {
    uint32_t status;
    std::string text;
  };
  // The jobs of the printer as its queue shows them.
  static std::vector<ShownJob> ShownJobs(spl::PrinterHandle printer) {
    std::vector<uint8_t> block(64 * 1024);
    uint32_t needed = 0;
    uint32_t returned = 0;
    std::vector<ShownJob> jobs;
    if (!spl::EnumJobs(printer, 0, 10, 1, block.data(), static_cast<uint32_t>(block.size()), &needed, &returned)) {
      return jobs;
    }
    for (uint32_t i = 0; i < returned; ++i) {
      const auto& job = reinterpret_cast<const spl::JobInfo1*>(block.data())[i];
      jobs.push_back({job.status, job.status_text != nullptr ? job.status_text : ""});
    }
    return jobs;
  }

  // A second queue on the port, with a job of `rows` dot rows: its job
  // shows why it waits for the port, which the first queue holds.
  void AddASecondQueueWithAJob(spl::ScopedPrinter& shadow, int rows) {
    shadow = AddPrinterOnThePort("Shadow");
    ASSERT_TRUE(shadow) << platform::GetLastError();
    const spl::DocInfo1 document{"shadow's ticket", nullptr, "RAW"};
    const std::vector<uint8_t> data = TicketPage(rows);
    const uint32_t shadow_job = spl::StartDocPrinter(shadow.get(), 1, &document);
    ASSERT_NE(shadow_job, 0u);
    ASSERT_TRUE(spl::WritePrinter(shadow.get(), data.data(), static_cast<uint32_t>(data.size()), nullptr));
    ASSERT_TRUE(spl::EndDocPrinter(shadow.get()));
    std::vector<ShownJob> shown;
    ASSERT_TRUE(WaitFor(
        [&] {
          shown = ShownJobs(shadow.get());
          return shown.size() == 1 && (shown[0].status & spl::kJobStatusError) != 0 && !shown[0].text.empty();
        },
        kPatience));
    EXPECT_EQ(shown[0].text, "port " + port_name + " is held by the queue of printer \"" + kPrinter +
                                 "\"; a port serves one printer's queue at a time");
  }

  // Kills the spooler service (-9) and starts it again at once.
  void KillAndRestartTheService() {
    const std::optional<pid_t> service = spl::SpoolerServiceProcessId();
    ASSERT_TRUE(service.has_value());
    ::kill(*service, SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return ProcessEnded(*service); }, kPatience));
    // The killed service's lock may still be on its way out on a busy machine.
    ASSERT_TRUE(WaitFor([] { return spl::StartSpoolerService(); }, kPatience)) << platform::GetLastError();
  }

  // The stamp of the status answer once a tool's read finds one other than
  // `old_stamp`; kNoDataResponse when none came in time.
  static uint32_t FreshStatusStamp(uint32_t old_stamp) {
    PrinterStatusResponse status{};
    uint32_t stamp = kNoDataResponse;
    WaitFor(
        [&] {
          stamp = Twl_Tb_Dat_GetPrinterStatus(kPrinter, &status, sizeof status);
          if (stamp != kNoDataResponse && stamp != old_stamp) return true;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          return false;
        },
        kPatience);
    return stamp != old_stamp ? stamp : kNoDataResponse;
  }
};

// The printer is switched off and on (its process killed and started again),
// later it drops the host: each time the next job prints within seconds on the
// port the monitor opened at the start, whole and alone, and a tool's status
// read is served again.
TEST_F(ComPortEndToEndTest, APrinterThatRestartedOrDroppedTheHostPrintsTheNextJobWithinSeconds) {
  ASSERT_NO_FATAL_FAILURE(StartServiceWithPortOpen());
  ASSERT_NE(Submit(TicketPage(16)), 0u) << platform::GetLastError();
  ASSERT_EQ(RowsOfNextTicket(0, 0), 16);
  const uint32_t stamp_before = FreshStatusStamp(kNoDataResponse);
  ASSERT_NE(stamp_before, kNoDataResponse);

  sim.Kill();
  ASSERT_TRUE(sim.Start(PRINTER_SIM_PATH, root.path() / "sim"));
  long tickets = sim.Counter("tickets");
  long rows = sim.Counter("printed-dot-rows");
  auto start = std::chrono::steady_clock::now();
  ASSERT_NE(Submit(TicketPage(24)), 0u) << platform::GetLastError();
  EXPECT_EQ(RowsOfNextTicket(tickets, rows), 24) << ReadFile(root.path() / "spoolsv.log");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(FreshStatusStamp(stamp_before), kNoDataResponse) << "status reads are served again";

  ASSERT_EQ(sim.Control("disconnect"), "OK");
  tickets = sim.Counter("tickets");
  rows = sim.Counter("printed-dot-rows");
  start = std::chrono::steady_clock::now();
  ASSERT_NE(Submit(TicketPage(32)), 0u) << platform::GetLastError();
  EXPECT_EQ(RowsOfNextTicket(tickets, rows), 32);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(sim.Counter("lost-tickets"), 0);
}

// One job, and something goes wrong at the moment it is most costly: the link
// is lost or the spooler service is killed (-9, started again at once), in
// the middle of the job's data, after its ticket came out but before the
// printer's answer, or after the answer. On the simulated printer's own
// socket and on a network printer the link drops (the printer drops the
// host); on a serial line the cable is pulled for three seconds, which
// nothing on the host notices: its writes go on succeeding. Each ends with
// exactly one whole ticket of the job, or none with the job named in the
// service's log, and never with the job's ticket glued to the next one's.
struct Mishap {
  const char* name;
  testing::SimRoad road;
  enum What { kLinkLost, kServiceKilled } what;
  enum When { kMidData, kBeforeTheAnswer, kAfterTheAnswer } when;
  const char* logged;  // what the service's log says of the job ("" for nothing)
};

class OneTicketOneOutcomeTest : public ComPortEndToEndTest, public ::testing::WithParamInterface<Mishap> {
 protected:
  OneTicketOneOutcomeTest() { road = GetParam().road; }

  // A serial cable is pulled, a connection dropped by the printer.
  void LoseTheLink() {
    if (road == testing::SimRoad::kPty) {
      ASSERT_EQ(sim.Control("unplug 3000"), "OK");
    } else {
      ASSERT_EQ(sim.Control("disconnect"), "OK");
    }
  }

  // The cable is back (a user prints the next job once it is).
  void AwaitTheLink() {
    ASSERT_TRUE(WaitFor([&] { return sim.Status()["line"] != "unplugged"; }, kPatience));
  }

};

TEST_P(OneTicketOneOutcomeTest, TheJobEndsWithOneWholeTicketOrANamedLoss) {
  const Mishap& mishap = GetParam();
  // Mid-data the job is long and the link slow, so the mishap lands inside
  // the ticket; otherwise it is short. A killed service must leave more of
  // the job than the sockets on the way hold (about 20 KB/s, 500 KB); a drop
  // lands after 20 KB of a 134 KB ticket at about 25 KB/s.
  const bool killed = mishap.what == Mishap::kServiceKilled;
  const int rows = mishap.when != Mishap::kMidData ? 200 : killed ? 6000 : 1600;
  const long under_way = killed ? 40000 : 20000;
  constexpr int kNextRows = 101;
  ASSERT_NO_FATAL_FAILURE(StartServiceWithPortOpen());
  const size_t tickets_before = sim.TicketRows().size();

  const long received = sim.Counter("received");
  const long silenced = sim.Counter("silenced-answers");
  if (mishap.when == Mishap::kMidData) {
    ASSERT_EQ(sim.Control(killed ? "slow 4096 200" : "slow 512 20"), "OK");
  }
  // Before the answer: the printer prints but does not answer, so the
  // monitor is still waiting for its word when the mishap comes.
  if (mishap.when == Mishap::kBeforeTheAnswer) {
    ASSERT_EQ(sim.Control("silence 60000"), "OK");
  }
  const uint32_t job = Submit(TicketPage(rows));
  ASSERT_NE(job, 0u) << platform::GetLastError();
  switch (mishap.when) {
    case Mishap::kMidData:
      ASSERT_TRUE(WaitFor([&] { return sim.Counter("received") >= received + under_way; }, kPatience));
      break;
    case Mishap::kBeforeTheAnswer:
      ASSERT_TRUE(WaitFor([&] { return sim.TicketRows().size() == tickets_before + 1; }, kPatience));
      // The presenter and status answers of the end-of-job inquiry went unsaid.
      ASSERT_TRUE(WaitFor([&] { return sim.Counter("silenced-answers") >= silenced + 2; }, kPatience));
      // The printer answers again, but nobody asks it until the mishap is over.
      ASSERT_EQ(sim.Control("silence 0"), "OK");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ASSERT_EQ(QueuedJobs(), 1u) << "the monitor waits for the printer's word";
      break;
    case Mishap::kAfterTheAnswer:
      ASSERT_TRUE(WaitFor([] { return QueuedJobs() == 0; }, kPatience));
      break;
  }
  if (mishap.what == Mishap::kLinkLost) {
    ASSERT_NO_FATAL_FAILURE(LoseTheLink());
  } else {
    ASSERT_NO_FATAL_FAILURE(KillAndRestartTheService());
  }
  ASSERT_EQ(sim.Control("slow off"), "OK");
  // A printer that never answers is waited for as long as the end of a job
  // allows (the wait, then a while after its reset) before its word decides.
  const auto patience = road == testing::SimRoad::kPty ? 2 * kPatience : kPatience;
  ASSERT_TRUE(WaitFor([] { return QueuedJobs() == 0; }, patience)) << ReadFile(root.path() / "spoolsv.log");
  ASSERT_NO_FATAL_FAILURE(AwaitTheLink());

  // The road goes on: the next job prints whole, alone.
  ASSERT_NE(Submit(TicketPage(kNextRows)), 0u) << platform::GetLastError();
  ASSERT_TRUE(WaitFor([&] { return QueuedJobs() == 0 && !sim.TicketRows().empty() &&
                                   sim.TicketRows().back() == static_cast<uint32_t>(kNextRows); },
                      kPatience))
      << ReadFile(root.path() / "spoolsv.log");
  const std::vector<uint32_t> all = sim.TicketRows();
  const std::vector<uint32_t> printed(all.begin() + static_cast<ptrdiff_t>(tickets_before), all.end());
  const std::vector<uint32_t> whole{static_cast<uint32_t>(rows), kNextRows};
  const std::string log = ReadFile(root.path() / "spoolsv.log");
  EXPECT_EQ(printed, whole) << "exactly one whole ticket of the job, then the next one's\n" << log;

  // "job N on COM7: ..." or "job N: printer on port COM7: ...".
  const std::string job_name = "job " + std::to_string(job);
  const bool named = log.find(job_name + " on ") != std::string::npos || log.find(job_name + ":") != std::string::npos;
  EXPECT_EQ(named, *mishap.logged != '\0') << log;
  EXPECT_NE(log.find(mishap.logged), std::string::npos) << log;

  // The printers that take no reset request were reset in-band, and so was
  // every printer at the start after a kill, behind what the killed service
  // had left on the link; a pulled cable after the answer went unnoticed and
  // needed none.
  std::string port_log;
  for (const auto& entry : fs::directory_iterator(logs)) port_log += ReadFile(entry.path());
  const bool in_band = killed || (road != testing::SimRoad::kSocket &&
                                  !(road == testing::SimRoad::kPty && mishap.when == Mishap::kAfterTheAnswer));
  EXPECT_EQ(port_log.find("PRINTER RESET    => IN-BAND") != std::string::npos, in_band);
}

constexpr const char* kLostAndPrintedAgain = "ticket lost; printing it again (1 of 3)";
constexpr const char* kLostAfterTheLastByte =
    "the link to the printer was lost after the job's last byte went out and before the printer answered, so what "
    "became of its ticket is unknown; not printed again";
constexpr const char* kResetBeforeTheRewrite = "reset before the job is written again";

INSTANTIATE_TEST_SUITE_P(
    Mishaps, OneTicketOneOutcomeTest,
    ::testing::Values(
        // The printer keeps the rows it had; the reset drops them, and it says the ticket is lost.
        Mishap{"LinkDropsMidData", testing::SimRoad::kSocket, Mishap::kLinkLost, Mishap::kMidData,
               kLostAndPrintedAgain},
        // Nobody can say whether the ticket printed: it is not printed again, and the log says why.
        Mishap{"LinkDropsBeforeTheAnswer", testing::SimRoad::kSocket, Mishap::kLinkLost, Mishap::kBeforeTheAnswer,
               kLostAfterTheLastByte},
        Mishap{"LinkDropsAfterTheAnswer", testing::SimRoad::kSocket, Mishap::kLinkLost, Mishap::kAfterTheAnswer, ""},
        Mishap{"ServiceKilledMidData", testing::SimRoad::kSocket, Mishap::kServiceKilled, Mishap::kMidData,
               kResetBeforeTheRewrite},
        Mishap{"ServiceKilledAfterTheLastByte", testing::SimRoad::kSocket, Mishap::kServiceKilled,
               Mishap::kBeforeTheAnswer, "the printer reports its ticket printed; not printed again"},
        // A network printer has no reset request: the monitor resets it in-band, with the same outcomes.
        Mishap{"TcpLinkDropsMidData", testing::SimRoad::kTcp, Mishap::kLinkLost, Mishap::kMidData,
               kLostAndPrintedAgain},
        Mishap{"TcpLinkDropsBeforeTheAnswer", testing::SimRoad::kTcp, Mishap::kLinkLost, Mishap::kBeforeTheAnswer,
               kLostAfterTheLastByte},
        Mishap{"TcpLinkDropsAfterTheAnswer", testing::SimRoad::kTcp, Mishap::kLinkLost, Mishap::kAfterTheAnswer, ""},
        // A pulled serial cable fails nothing: the rest of the job and the end-of-job inquiry are lost
        // unnoticed. The silent printer is reset in-band once the wait is over; it then reports the cut
        // ticket lost.
        Mishap{"SerialCablePulledMidData", testing::SimRoad::kPty, Mishap::kLinkLost, Mishap::kMidData,
               kLostAndPrintedAgain},
        // The ticket came out, but its answer never did: reset, the printer has nothing under way.
        Mishap{"SerialCablePulledBeforeTheAnswer", testing::SimRoad::kPty, Mishap::kLinkLost,
               Mishap::kBeforeTheAnswer,
               "no answer from the printer after the job; reset, it reports no ticket lost, so what became of its "
               "ticket is unknown; not printed again"},
        Mishap{"SerialCablePulledAfterTheAnswer", testing::SimRoad::kPty, Mishap::kLinkLost, Mishap::kAfterTheAnswer,
               ""},
        // The service's reset before the rewrite is passed to the monitor, which makes it in-band.
        Mishap{"SerialServiceKilledMidData", testing::SimRoad::kPty, Mishap::kServiceKilled, Mishap::kMidData,
               kResetBeforeTheRewrite}),
    [](const ::testing::TestParamInfo<Mishap>& param) { return std::string(param.param.name); });

// Two printer queues on one port, the way the setup's lobby variants are
// used: the port has one opener at a time, so the queue added second cannot
// open it and its jobs say so at once, while the first queue prints and
// answers status all along, and after the second is deleted.
TEST_F(ComPortEndToEndTest, ASecondQueueOnThePortNeverSilencesTheFirst) {
  ASSERT_NO_FATAL_FAILURE(StartServiceWithPortOpen());
  ASSERT_NE(Submit(TicketPage(16)), 0u) << platform::GetLastError();
  ASSERT_EQ(RowsOfNextTicket(0, 0), 16);
  uint32_t stamp = FreshStatusStamp(kNoDataResponse);
  ASSERT_NE(stamp, kNoDataResponse);

  // The second queue's job shows why it waits; the service's log names it.
  spl::ScopedPrinter shadow;
  ASSERT_NO_FATAL_FAILURE(AddASecondQueueWithAJob(shadow, 8));
  EXPECT_NE(ReadFile(root.path() / "spoolsv.log").find("printer \"Shadow\": port " + port_name + " is held by"),
            std::string::npos);

  // The first queue goes on printing and answering status, also after the
  // service starts again (as it does when a printer is added by the setup):
  // the older queue opens the port first.
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after a restart of the service" : "while the service runs on");
    if (restarted) {
      ASSERT_TRUE(spl::StopSpoolerService(20000)) << platform::GetLastError();
      ASSERT_NO_FATAL_FAILURE(StartServiceWithPortOpen());
    }
    const long tickets = sim.Counter("tickets");
    const long rows = sim.Counter("printed-dot-rows");
    ASSERT_NE(Submit(TicketPage(24)), 0u) << platform::GetLastError();
    EXPECT_EQ(RowsOfNextTicket(tickets, rows), 24);
    stamp = FreshStatusStamp(stamp);
    EXPECT_NE(stamp, kNoDataResponse) << "status reads are served while the second queue exists";
  }

  // Deleted, the second queue leaves nothing behind; the first goes on.
  ASSERT_TRUE(spl::DeletePrinter(shadow.get())) << platform::GetLastError();
  shadow.reset();
  const long rows_after = sim.Counter("printed-dot-rows");
  ASSERT_NE(Submit(TicketPage(32)), 0u) << platform::GetLastError();
  EXPECT_EQ(RowsOfNextTicket(3, rows_after), 32);
  EXPECT_NE(FreshStatusStamp(stamp), kNoDataResponse) << "status reads are served after it is deleted";
  EXPECT_EQ(sim.Counter("tickets"), 4) << "nothing of the second queue's job reached the printer";
}

// The queue that holds the port goes: its printer is deleted, or moved to a
// port of another line. Its port record lets go of the port, the printer's
// line and the link to it, so the queue that waited for the port prints
// within seconds.
enum class HolderLeaves { kDeleted, kMoved };

class PortHandOverEndToEndTest : public ComPortEndToEndTest, public ::testing::WithParamInterface<HolderLeaves> {};

TEST_P(PortHandOverEndToEndTest, AQueueWaitingForThePortPrintsOnceTheQueueHoldingItLeaves) {
  // Time for the first queue's record to end and the second's to be built,
  // with their threads.
  constexpr auto kWithinSeconds = std::chrono::seconds(10);
  ASSERT_NO_FATAL_FAILURE(StartServiceWithPortOpen());
  spl::ScopedPrinter shadow;
  ASSERT_NO_FATAL_FAILURE(AddASecondQueueWithAJob(shadow, 8));

  if (GetParam() == HolderLeaves::kDeleted) {
    spl::ScopedPrinter first(kPrinter, spl::PrinterAccess::kFull);
    ASSERT_TRUE(spl::DeletePrinter(first.get())) << platform::GetLastError();
  } else {
    ASSERT_TRUE(platform::portmon::SetPortTransport("COM8:", "sim:" + (root.path() / "elsewhere.sock").string()));
    ASSERT_TRUE(MovePrinter(kPrinter, "COM8:")) << platform::GetLastError();
  }
  EXPECT_TRUE(WaitFor([&] { return sim.Counter("tickets") == 1 && ShownJobs(shadow.get()).empty(); }, kWithinSeconds))
      << ReadFile(root.path() / "spoolsv.log");
  EXPECT_EQ(sim.Counter("printed-dot-rows"), 8) << "the second queue's ticket";
  const std::string log = ReadFile(root.path() / "spoolsv.log");
  EXPECT_NE(log.find("port " + port_name + " opened for printer \"Shadow\""), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(HolderLeaves, PortHandOverEndToEndTest,
                         ::testing::Values(HolderLeaves::kDeleted, HolderLeaves::kMoved),
                         [](const ::testing::TestParamInfo<HolderLeaves>& param) {
                           return param.param == HolderLeaves::kDeleted ? std::string("Deleted")
                                                                        : std::string("Moved");
                         });

// An application prints a picture through the monitor's pipe and is killed in
// the middle of it, on a slow printer. The monitor stops writing its data and
// resets the printer before the port passes on, so the next job's ticket is
// exactly its own and comes at once.
TEST_F(ComPortEndToEndTest, AClientKilledMidImageLeavesNothingOfItInTheNextTicket) {
  // A picture far larger than what the sockets on the way hold.
  const fs::path picture = root.path() / "tall.bmp";
  ASSERT_TRUE(WriteNoisePicture(picture, 3000));

  ASSERT_NO_FATAL_FAILURE(StartServiceWithPortOpen());
  ASSERT_EQ(sim.Control("slow 4096 200"), "OK");
  ImageClient client(picture, root.path() / "client.out");
  ASSERT_TRUE(client.started());
  const bool under_way = WaitFor([&] { return sim.Counter("received") >= 40000; }, kPatience);
  client.Kill();
  ASSERT_TRUE(under_way) << "the picture's ticket never began";
  ASSERT_EQ(sim.Counter("tickets"), 0) << "killed in the middle of the picture";

  // Let the printer take what it holds at full speed: nothing of the picture
  // may print after the reset.
  ASSERT_EQ(sim.Control("slow off"), "OK");
  ASSERT_TRUE(WaitFor([&] { return sim.Counter("lost-tickets") == 1; }, kPatience)) << "the picture's ticket was dropped";
  const long rows = sim.Counter("printed-dot-rows");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NE(Submit(TicketPage(101)), 0u) << platform::GetLastError();
  EXPECT_EQ(RowsOfNextTicket(0, rows), 101);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(sim.Counter("tickets"), 1);
  EXPECT_EQ(sim.Counter("lost-tickets"), 1);
}

// The spooler service is killed (-9) inside a ticket far larger than what the
// link holds, on a printer slowed to about 20 KB/s, and started again; the
// next holder of the port prints at once. The ticket is a driver job's, which
// the service writes again whole after a reset, or a channel client's: an
// image, whose client is told it was not printed, or a ticket this test
// writes on a channel of its own, which sees its writes stop short. The next
// holder is a driver job or a channel client printing an image. Whatever
// order the service's restart gives them, the printer is reset before any
// byte of the next holder: each ticket that comes out is one holder's,
// whole, and the cut one is lost.
struct KilledInsideATicket {
  std::string name;
  testing::SimRoad road;
  enum Cut { kDriverTicket, kImageTicket, kChannelTicket } cut;
  enum Next { kDriverJob, kChannel } next;
  // The cut ticket's dot rows (84 bytes each): more than the link holds
  // between the service and the printer.
  uint32_t rows;
};

void PrintTo(const KilledInsideATicket& kill, std::ostream* out) { *out << kill.name; }

class ServiceKilledInsideATicketTest : public ComPortEndToEndTest,
                                       public ::testing::WithParamInterface<KilledInsideATicket> {
 protected:
  ServiceKilledInsideATicketTest() { road = GetParam().road; }
};

TEST_P(ServiceKilledInsideATicketTest, TheNextTicketIsWholeAndAloneAndTheCutOneIsPrintedAgainOrNamed) {
  const KilledInsideATicket& c = GetParam();
  constexpr uint32_t kNextRows = 120;
  const fs::path tall = root.path() / "tall.bmp";
  const fs::path small = root.path() / "small.bmp";
  if (c.cut == KilledInsideATicket::kImageTicket) {
    ASSERT_TRUE(WriteNoisePicture(tall, c.rows));
  }
  if (c.next == KilledInsideATicket::kChannel) {
    ASSERT_TRUE(WriteNoisePicture(small, kNextRows));
  }
  ASSERT_NO_FATAL_FAILURE(StartServiceWithPortOpen());
  const size_t tickets_before = sim.TicketRows().size();
  const long lost_before = sim.Counter("lost-tickets");
  const long received = sim.Counter("received");

  ASSERT_EQ(sim.Control("slow 4096 200"), "OK");
  uint32_t cut_job = 0;
  std::optional<ImageClient> cut_client;
  std::optional<ChannelWriter> cut_channel;
  switch (c.cut) {
    case KilledInsideATicket::kDriverTicket:
      cut_job = Submit(TicketPage(static_cast<int>(c.rows)));
      ASSERT_NE(cut_job, 0u) << platform::GetLastError();
      break;
    case KilledInsideATicket::kImageTicket:
      cut_client.emplace(tall, root.path() / "cut-client.out");
      ASSERT_TRUE(cut_client->started());
      break;
    case KilledInsideATicket::kChannelTicket: cut_channel.emplace(port_name, TicketPage(static_cast<int>(c.rows))); break;
  }
  ASSERT_TRUE(WaitFor([&] { return sim.Counter("received") >= received + 40000; }, kPatience))
      << "the ticket never began";
  ASSERT_NO_FATAL_FAILURE(KillAndRestartTheService());
  ASSERT_EQ(sim.Control("slow off"), "OK");

  std::optional<ImageClient> next_client;
  if (c.next == KilledInsideATicket::kDriverJob) {
    ASSERT_NE(Submit(TicketPage(kNextRows)), 0u) << platform::GetLastError();
  } else {
    next_client.emplace(small, root.path() / "next-client.out");
    ASSERT_TRUE(next_client->started());
  }

  // The cut ticket: the driver job is written again whole after a reset, the
  // image's client is told it was not printed.
  std::vector<uint32_t> whole{kNextRows};
  if (c.cut == KilledInsideATicket::kDriverTicket) whole.push_back(c.rows);
  std::sort(whole.begin(), whole.end());
  const std::optional<int> cut_exit = cut_client ? cut_client->Exit(kPatience) : std::nullopt;
  const std::optional<int> next_exit = next_client ? next_client->Exit(kPatience) : std::nullopt;
  ASSERT_TRUE(WaitFor([&] { return sim.TicketRows().size() >= tickets_before + whole.size() && QueuedJobs() == 0; },
                      kPatience))
      << ReadFile(root.path() / "spoolsv.log");
  const std::vector<uint32_t> all = sim.TicketRows();
  std::vector<uint32_t> printed(all.begin() + static_cast<ptrdiff_t>(tickets_before), all.end());
  std::sort(printed.begin(), printed.end());
  const std::string log = ReadFile(root.path() / "spoolsv.log");
  EXPECT_EQ(printed, whole) << "whole tickets of one holder each\n" << log;
  EXPECT_EQ(sim.Counter("lost-tickets"), lost_before + 1) << "the cut ticket is lost, once";

  switch (c.cut) {
    case KilledInsideATicket::kDriverTicket:
      EXPECT_NE(log.find("job " + std::to_string(cut_job) + ": printer on port COM7: " + kResetBeforeTheRewrite),
                std::string::npos)
          << log;
      break;
    case KilledInsideATicket::kImageTicket:
      EXPECT_EQ(cut_exit, 1) << cut_client->Output();
      EXPECT_NE(cut_client->Output().find(tall.string()), std::string::npos) << cut_client->Output();
      break;
    case KilledInsideATicket::kChannelTicket:
      EXPECT_LT(cut_channel->Written(), cut_channel->size()) << "the channel's writes stopped short";
      break;
  }
  if (next_client) {
    EXPECT_EQ(next_exit, 0) << next_client->Output();
    EXPECT_TRUE(next_client->Output().starts_with("printed " + small.string())) << next_client->Output();
  }
}

// Every road, each cut ticket, each next holder. A channel's cut ticket is
// an image on the socket and the serial line; on TCP, whose buffers hold more
// than a picture of reasonable size makes, it is this test's own channel.
std::vector<KilledInsideATicket> AllKills() {
  using K = KilledInsideATicket;
  const struct {
    const char* name;
    testing::SimRoad road;
    K::Cut channel_cut;
    // The cut ticket's rows: about 1 MB, far more than a Unix socket, a pipe
    // or a pseudo-terminal holds; on TCP about 5.4 MB, since its buffers grow
    // to more than 4 MB on the loopback.
    uint32_t rows;
  } roads[] = {{"Socket", testing::SimRoad::kSocket, K::kImageTicket, 12000},
               {"Tcp", testing::SimRoad::kTcp, K::kChannelTicket, 64000},
               {"Serial", testing::SimRoad::kPty, K::kImageTicket, 12000}};
  const char* const cut_names[] = {"DriverTicket", "ImageTicket", "ChannelTicket"};
  std::vector<KilledInsideATicket> kills;
  for (const auto& road : roads) {
    for (const K::Cut cut : {K::kDriverTicket, road.channel_cut}) {
      for (const K::Next next : {K::kDriverJob, K::kChannel}) {
        const std::string name = std::string(road.name) + cut_names[cut] + "Then" +
                                 (next == K::kDriverJob ? "DriverJob" : "Channel");
        kills.push_back({name, road.road, cut, next, road.rows});
      }
    }
  }
  return kills;
}

INSTANTIATE_TEST_SUITE_P(Kills, ServiceKilledInsideATicketTest, ::testing::ValuesIn(AllKills()),
                         [](const ::testing::TestParamInfo<KilledInsideATicket>& param) { return param.param.name; });

// A fault that lands inside a ticket, on a link slowed to about 25 KB/s (a
// 134 KB ticket takes five seconds), once 20 KB of it reached the printer.
struct FaultInsideATicket {
  const char* name;
  const char* on;   // the control line that makes the fault; none: the printer restarts
  const char* off;  // the control line that clears it, if any
  bool printer_reports_loss;
};

class FaultInsideATicketTest : public ComPortEndToEndTest,
                               public ::testing::WithParamInterface<FaultInsideATicket> {};

// The cut job is never reported printed and its line in the service's log
// names it; a job whose ticket the printer reports lost prints again whole;
// the next job's ticket is whole, not glued to what the printer held of the
// cut one.
TEST_P(FaultInsideATicketTest, TheCutJobIsNamedAndTheNextTicketIsWhole) {
  const FaultInsideATicket& fault = GetParam();
  constexpr int kRows = 1600;
  constexpr int kNextRows = 101;
  ASSERT_NO_FATAL_FAILURE(StartServiceWithPortOpen());
  const size_t tickets_before = sim.TicketRows().size();
  ASSERT_EQ(sim.Control("slow 512 20"), "OK");
  const long received = sim.Counter("received");
  const uint32_t cut = Submit(TicketPage(kRows));
  ASSERT_NE(cut, 0u) << platform::GetLastError();
  ASSERT_TRUE(WaitFor([&] { return sim.Counter("received") >= received + 20000; }, kPatience));
  if (fault.on != nullptr) {
    ASSERT_EQ(sim.Control(fault.on), "OK");
    ASSERT_EQ(sim.Control("slow off"), "OK");
    if (fault.off != nullptr) {
      ASSERT_EQ(sim.Control(fault.off), "OK");
    }
  } else {
    sim.Kill();
    ASSERT_TRUE(sim.Start(PRINTER_SIM_PATH, root.path() / "sim"));
  }
  ASSERT_TRUE(WaitFor([] { return QueuedJobs() == 0; }, kPatience)) << ReadFile(root.path() / "spoolsv.log");

  ASSERT_NE(Submit(TicketPage(kNextRows)), 0u) << platform::GetLastError();
  const size_t tickets = fault.printer_reports_loss ? 2 : 1;
  ASSERT_TRUE(WaitFor([&] { return sim.TicketRows().size() >= tickets_before + tickets; }, kPatience));
  ASSERT_TRUE(WaitFor([] { return QueuedJobs() == 0; }, kPatience));
  const std::vector<uint32_t> rows = sim.TicketRows();
  const std::vector<uint32_t> printed(rows.begin() + static_cast<ptrdiff_t>(tickets_before), rows.end());
  const std::vector<uint32_t> whole =
      fault.printer_reports_loss ? std::vector<uint32_t>{kRows, kNextRows} : std::vector<uint32_t>{kNextRows};
  EXPECT_EQ(printed, whole) << "whole tickets only: the cut job's, printed again, and the next job's";

  const std::string log = ReadFile(root.path() / "spoolsv.log");
  const std::string named = "job " + std::to_string(cut) + " on COM7: ";
  // A restarted printer knows nothing of the ticket: its fate is unknown
  // whether the link went in the middle of the job's data or after its last
  // byte had gone to the port.
  const size_t line = log.find(named);
  ASSERT_NE(line, std::string::npos) << log;
  const std::string said = log.substr(line, log.find('\n', line) - line);
  EXPECT_TRUE(fault.printer_reports_loss ? said.starts_with(named + "ticket lost")
                                         : said.ends_with("; not printed again") && said.find("ticket lost") == std::string::npos)
      << said;
  if (fault.printer_reports_loss) {
    EXPECT_NE(log.find("; printing it again (1 of 3)"), std::string::npos) << log;
  }
  const auto info = StoredRecord<PrintMonInfo>(kPrintMonInfoValueName);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(+info->DocumentsPrinted, fault.printer_reports_loss ? 2u : 1u) << "the cut run is not counted printed";
  EXPECT_EQ(+info->DocumentsCancelled, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultInsideATicketTest,
    ::testing::Values(
        // Switched off and on: it knows nothing of the cut ticket, so its fate is unknown.
        FaultInsideATicket{"PrinterRestart", nullptr, nullptr, false},
        FaultInsideATicket{"PaperOut", "paper-out on", "paper-out off", true},
        FaultInsideATicket{"CoverOpen", "cover open", "cover closed", true},
        FaultInsideATicket{"PaperJam", "jam paper", "jam off", true}),
    [](const ::testing::TestParamInfo<FaultInsideATicket>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace twl::pm
