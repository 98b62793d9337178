// The vendor setup against the machine's spooler: the printer name of its
// command line, the defaults a new printer gets for each mix of default bins
// its driver offers, the windows told of them, and the printer installation
// that runs the module.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Twl-VendorSetup/vendor_setup.h"
#include "platform/core/machine_root.h"
#include "platform/install/printer_setup.h"
#include "platform/install/service_manager.h"
#include "platform/spooler/device_mode.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/service_control.h"
#include "platform/spooler/tests/service_end.h"
#include "platform/core/tick.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/window.h"

namespace twl::vendor_setup {
namespace {

namespace fs = std::filesystem;
namespace spl = platform::spooler;

TEST(VendorSetupCommandLine, TakesTheQuotedNameAfterTheLastBackslash) {
  const struct {
    const char* line;
    const char* name;  // null: none
  } cases[] = {
      {"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\\"M24 Lobby\"", "M24 Lobby"},
      {"\\\"M24 Lobby\"", "M24 Lobby"},
      {"\"M24 Lobby\"", "M24 Lobby"},
      {"C:\\x\\\\\"\"Bar\"", "Bar"},
      {"C:\\x\\\"Bar", "Ba"},  // never the line's last character
      {"\"\"", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto name = PrinterNameOfCommandLine(c.line);
    if (c.name) {
      ASSERT_TRUE(name) << (c.line ? c.line : "null");
      EXPECT_EQ(*name, c.name);
    } else {
      EXPECT_FALSE(name) << (c.line ? c.line : "null");
    }
  }
  // A name longer than any printer's is refused rather than cut.
  const std::string long_line = "C:\\d\\\"" + std::string(kMaxPrinterName + 1, 'x') + "\"";
  EXPECT_FALSE(PrinterNameOfCommandLine(long_line.c_str()));
  const std::string longest = "C:\\d\\\"" + std::string(kMaxPrinterName, 'x') + "\"";
  EXPECT_TRUE(PrinterNameOfCommandLine(longest.c_str()));
  const std::string huge(kMaxCommandLine * 4, '\\');
  EXPECT_FALSE(PrinterNameOfCommandLine(huge.c_str()));
}

namespace ui = platform::ui;

// A top-level window of a program's user-interface thread that keeps the
// printer names of the device-mode changes it is told of.
class DevModeWindow final : public ui::Window {
 public:
  DevModeWindow() : Window(ui::ControlKind::kDialog, 0, 0) {}
  std::vector<std::string> printers;

 protected:
  int64_t HandleMessage(const ui::Message& m) override {
    if (m.code != ui::msg::kDevModeChange) return Window::HandleMessage(m);
    printers.push_back(*reinterpret_cast<const std::string*>(m.lparam));
    return 0;
  }
};

class ProgramWindow {
 public:
  ProgramWindow() {
    ui_.Run([this] { window_.CreateWindow(nullptr, ui::Rect::FromSize(0, 0, 50, 50), "program"); });
  }
  ~ProgramWindow() {
    ui_.Run([this] { window_.DestroyWindow(); });
  }
  std::vector<std::string> Printers() {
    return ui_.Run([this] { return window_.printers; });
  }

 private:
  ui::testing::UiThread ui_;
  DevModeWindow window_;
};

class VendorSetupTest : public spl::testing::SpoolerTest {
 protected:
  // Installs a driver whose model data offers `bins` (in that order) and the
  // 3000 mm papers of both models, and adds a printer of it.
  void AddPrinterWithBins(const std::string& bins) {
    const std::string data = "model-data 1\n" + bins +
                             "paper 256 \"M37: 80mm x 3000mm\" 800 30000\n"
                             "paper 257 \"M24: 56mm x 3000mm\" 560 30000\n"
                             "paper 258 \"M37: 80mm x 200mm\" 800 2000\n"
                             "default-paper 258\n";
    PutDriverFile("Twl_M37_x64.dll");
    PutDriverFile(spl::testing::kDataFile, data);
    spl::DriverInfo3 info{};
    info.version = spl::kDriverVersion3;
    info.name = spl::testing::kDriverName;
    info.environment = spl::kEnvironmentX64;
    info.driver_path = "Twl_M37_x64.dll";
    info.data_file = spl::testing::kDataFile;
    info.config_file = "Twl_M37_x64.dll";
    ASSERT_TRUE(spl::AddPrinterDriver(nullptr, 3, &info));
    AddTestPrinter();
  }

  // Starts the spooler service, which the test's end stops again.
  void StartSpooler() {
    spooler_started_ = true;
    ASSERT_TRUE(platform::install::StartServiceAndWait(platform::install::kSpoolerServiceName,
                                                       [](uint32_t) { platform::Sleep(20); }));
  }

  void TearDown() override {
    if (spooler_started_) spl::testing::EndSpoolerService(10000);
  }

  // Spools a one-byte raw job to the test printer; its id, or 0.
  static uint32_t SpoolJob() {
    spl::ScopedPrinter printer(spl::testing::kPrinterName, spl::PrinterAccess::kUse);
    spl::DocInfo1 doc{"job", nullptr, "RAW"};
    const uint32_t id = spl::StartDocPrinter(printer.get(), 1, &doc);
    uint32_t written = 0;
    if (id == 0 || !spl::WritePrinter(printer.get(), "x", 1, &written) || !spl::EndDocPrinter(printer.get())) return 0;
    return id;
  }

  static std::vector<uint8_t> PrinterMode() {
    spl::ScopedPrinter printer(spl::testing::kPrinterName, spl::PrinterAccess::kUse);
    const int32_t size = spl::DocumentProperties(printer.get(), nullptr, nullptr, nullptr, 0);
    std::vector<uint8_t> mode(static_cast<size_t>(size > 0 ? size : 0));
    EXPECT_EQ(spl::DocumentProperties(printer.get(), nullptr, reinterpret_cast<spl::DeviceMode*>(mode.data()),
                                      nullptr, spl::kDmOutBuffer),
              spl::kIdOk);
    return mode;
  }

  bool spooler_started_ = false;
};

TEST_F(VendorSetupTest, BinAndFormForEachMixOfDefaultBins) {
  const struct {
    const char* what;
    const char* bins;
    int16_t source;
    const char* form;
    int16_t paper;
  } cases[] = {
      {"M24 only", "bin 1 \"UPPER\"\nbin 7 \"M24 DEFAULT\"\n", 7, "M24: 56mm x 3000mm", 257},
      {"M37 only", "bin 15 \"M37 DEFAULT\"\nbin 1 \"UPPER\"\n", 15, "M37: 80mm x 3000mm", 256},
      {"both, M37 last", "bin 7 \"M24 DEFAULT\"\nbin 15 \"M37 DEFAULT\"\n", 15, "M37: 80mm x 3000mm", 256},
      {"both, M24 last", "bin 15 \"M37 DEFAULT\"\nbin 7 \"M24 DEFAULT\"\n", 7, "M24: 56mm x 3000mm", 257},
      // Neither: the driver's defaults stay.
      {"neither", "bin 1 \"UPPER\"\nbin 2 \"LOWER\"\ndefault-bin 2\n", 2, "M37: 80mm x 200mm", 258},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      spl::ScopedPrinter printer(spl::testing::kPrinterName, spl::PrinterAccess::kFull);
      if (printer) spl::DeletePrinter(printer.get());
    }
    spl::DeletePrinterDriver(nullptr, nullptr, spl::testing::kDriverName);
    AddPrinterWithBins(c.bins);
    ASSERT_TRUE(SetPrinterDefaults(spl::testing::kPrinterName));
    const std::vector<uint8_t> bytes = PrinterMode();
    ASSERT_GE(bytes.size(), sizeof(spl::DeviceMode));
    const auto* mode = reinterpret_cast<const spl::DeviceMode*>(bytes.data());
    EXPECT_EQ(mode->default_source, c.source);
    EXPECT_EQ(std::string(mode->form_name), c.form);
    EXPECT_EQ(mode->paper_size, c.paper);
    if (c.source != 2) {
      EXPECT_EQ(mode->color, spl::kColorMonochrome);
    }
  }
}

// A job in a queue (the test ports lead to no device, so it stays there)
// that is not gone within the bound keeps the spooler from the restart, and
// the setup says so; a stopped spooler is not started.
TEST_F(VendorSetupTest, AQueuedJobKeepsTheSpoolerFromTheRestart) {
  AddPrinterWithBins("bin 15 \"M37 DEFAULT\"\n");
  std::vector<uint32_t> waits;
  std::vector<std::string> said;
  const RestartPacing pacing{[&](uint32_t ms) { waits.push_back(ms); }, 2000,
                             [&](const std::string& line) { said.push_back(line); }};
  EXPECT_FALSE(RestartIdleSpooler(pacing));  // not running: left alone, not started
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(spl::QuerySpoolerService(), spl::ServiceState::kStopped);

  ASSERT_NO_FATAL_FAILURE(StartSpooler());
  const std::optional<pid_t> before = spl::SpoolerServiceProcessId();
  const uint32_t job = SpoolJob();
  ASSERT_NE(job, 0u);
  EXPECT_FALSE(RestartIdleSpooler(pacing));
  // It looked until the bound, then gave up without stopping anything.
  EXPECT_EQ(waits, std::vector<uint32_t>(2000 / kPortsInUsePollMs, kPortsInUsePollMs));
  EXPECT_EQ(spl::QuerySpoolerService(), spl::ServiceState::kRunning);
  EXPECT_EQ(spl::SpoolerServiceProcessId(), before);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("\"" + std::string(spl::testing::kPrinterName) + "\""), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("a job is queued"), std::string::npos) << said[0];
  EXPECT_NE(said[1].find("not restarted"), std::string::npos) << said[1];
  EXPECT_NE(said[1].find("1 queued job(s) after 2 s"), std::string::npos) << said[1];
}

// A queue that empties during the wait lets the restart go ahead at once.
TEST_F(VendorSetupTest, TheRestartFollowsAJobThatLeavesWithinTheBound) {
  AddPrinterWithBins("bin 15 \"M37 DEFAULT\"\n");
  ASSERT_NO_FATAL_FAILURE(StartSpooler());
  const std::optional<pid_t> before = spl::SpoolerServiceProcessId();
  ASSERT_TRUE(before);
  const uint32_t job = SpoolJob();
  ASSERT_NE(job, 0u);
  uint32_t polls = 0;
  std::vector<std::string> said;
  const RestartPacing pacing{[&](uint32_t ms) {
                               if (ms == kPortsInUsePollMs && ++polls == 3) {
                                 // The job leaves the queue, as a printed job does.
                                 spl::ScopedPrinter printer(spl::testing::kPrinterName, spl::PrinterAccess::kFull);
                                 EXPECT_TRUE(spl::SetJob(printer.get(), job, 0, nullptr, spl::kJobControlDelete));
                               }
                               platform::Sleep(20);
                             },
                             kPortsInUseWaitMs, [&](const std::string& line) { said.push_back(line); }};
  EXPECT_TRUE(RestartIdleSpooler(pacing));
  EXPECT_EQ(polls, 3u);
  const std::optional<pid_t> after = spl::SpoolerServiceProcessId();
  ASSERT_TRUE(after);
  EXPECT_NE(*after, *before) << "the service was not restarted";
  EXPECT_EQ(said.size(), 1u);  // why it waited, and nothing about a bound
}

// A running spooler with no job anywhere is stopped and started again: a new
// service process runs afterwards.
TEST_F(VendorSetupTest, AnIdleRunningSpoolerIsRestarted) {
  AddPrinterWithBins("bin 15 \"M37 DEFAULT\"\n");
  ASSERT_NO_FATAL_FAILURE(StartSpooler());
  const std::optional<pid_t> before = spl::SpoolerServiceProcessId();
  ASSERT_TRUE(before);

  std::vector<uint32_t> waits;
  std::vector<pid_t> service_at_wait;
  std::vector<std::string> said;
  const RestartPacing pacing{[&](uint32_t ms) {
                               waits.push_back(ms);
                               service_at_wait.push_back(spl::SpoolerServiceProcessId().value_or(0));
                               platform::Sleep(20);  // the service's own time to stop and start
                             },
                             kPortsInUseWaitMs, [&](const std::string& line) { said.push_back(line); }};
  EXPECT_TRUE(RestartIdleSpooler(pacing));
  EXPECT_TRUE(said.empty());  // nothing to wait for, nothing to say
  EXPECT_EQ(spl::QuerySpoolerService(), spl::ServiceState::kRunning);
  const std::optional<pid_t> after = spl::SpoolerServiceProcessId();
  ASSERT_TRUE(after);
  EXPECT_NE(*after, *before) << "the service was not restarted";
  // A second passes with the service stopped, and another at the end.
  bool paused_while_stopped = false;
  for (size_t i = 0; i < waits.size(); ++i) paused_while_stopped |= waits[i] == 1000 && service_at_wait[i] == 0;
  EXPECT_TRUE(paused_while_stopped);
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.back(), 1000u);
}

TEST_F(VendorSetupTest, AnUnknownPrinterChangesNothing) {
  ProgramWindow program;
  EXPECT_FALSE(SetPrinterDefaults("No Such Printer"));
  EXPECT_TRUE(program.Printers().empty());  // nobody is told of a change that did not happen
}

TEST_F(VendorSetupTest, ThePrinterInstallationRunsTheDriversVendorSetup) {
  AddPrinterWithBins("bin 1 \"UPPER\"\nbin 15 \"M37 DEFAULT\"\n");
  fs::copy_file(TWL_VS_MODULE, platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / "Twl_Vs_x64.dll",
                fs::copy_options::overwrite_existing);
  ASSERT_TRUE(spl::SetPrinterDriverVendorSetup(spl::testing::kDriverName, "Twl_Vs_x64.dll,Twl_Vs_VendorSetup"));
  spl::PrinterInfo2 info{};
  info.printer_name = "M24 Lobby";
  info.port_name = "COM2:";
  info.driver_name = spl::testing::kDriverName;
  std::string message;
  ProgramWindow program;
  ASSERT_TRUE(platform::install::InstallPrinter(info, &message)) << message;
  // The programs' windows were told, with the printer's name.
  EXPECT_EQ(program.Printers(), std::vector<std::string>{"M24 Lobby"});
  spl::ScopedPrinter printer("M24 Lobby", spl::PrinterAccess::kUse);
  ASSERT_TRUE(printer);
  uint32_t needed = 0;
  spl::GetPrinter(printer.get(), 2, nullptr, 0, &needed);
  std::vector<uint8_t> block(needed);
  ASSERT_TRUE(spl::GetPrinter(printer.get(), 2, block.data(), needed, &needed));
  const auto* mode = reinterpret_cast<const spl::PrinterInfo2*>(block.data())->device_mode;
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->default_source, 15);
  EXPECT_EQ(std::string(mode->form_name), "M37: 80mm x 3000mm");
  // The first printer, added before the driver named its setup, kept its defaults.
  EXPECT_EQ(platform::install::VendorSetupCommandLine("M24 Lobby").substr(0, 3), "C:\\");
  // A driver that names a module outside its directory gets nothing loaded.
  ASSERT_TRUE(spl::SetPrinterDriverVendorSetup(spl::testing::kDriverName, "../../x.so,Twl_Vs_VendorSetup"));
  EXPECT_FALSE(platform::install::RunVendorSetup("M24 Lobby", &message));
}

}  // namespace
}  // namespace twl::vendor_setup
