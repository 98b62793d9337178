// The setup program as people and scripts run it: the packaged program in
// its folder (Driver/, Data/) as a child process, in a fresh machine root,
// its console output and exit status, and what it leaves on the machine.
// Every child runs for a bounded time; every spooler service and simulated
// printer a test starts is stopped when it ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Twl-SetupWindow/console_texts.h"
#include "Twl-SetupWindow/driver_files.h"
#include "Twl-SetupWindow/event_log.h"
#include "Twl-SetupWindow/package_certificate.h"
#include "Twl-SetupWindow/setup_application.h"
#include "common/driver_settings.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"
#include "platform/install/certificate_store.h"
#include "platform/install/driver_store.h"
#include "platform/install/file_operations.h"
#include "platform/portmon/port_table.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/service_control.h"
#include "platform/spooler/tests/service_end.h"
#include "platform/testing/program_copy.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::setup {
namespace {
namespace fs = std::filesystem;
namespace pi = platform::install;
namespace spl = platform::spooler;

// A limit of 60 seconds, not a fixed wait: the helpers return as soon as the child has ended or
// the condition holds.
constexpr uint32_t kPatienceMs = 60000;
const fs::path kSetupFolder = TWL_SETUP_FOLDER;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
  // Keeps -1 when the pipes cannot be made and no child is started.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with the arguments, capturing its two output streams, as
// `uid` when it is not negative; kills it after the patience runs out.
ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& arguments, int uid = -1,
                      uint32_t patience_ms = kPatienceMs) {
  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {};
  // The program path comes first, as argv[0]. The list must be complete before argv takes pointers
  // into its strings, because a later insertion could move them.
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // The argument array is built before the fork, so the child has little to do before execv. On
  // failure it leaves through _exit, which skips the exit handlers and stream buffers copied from
  // the test program.
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // Status 120 means the user could not be changed, 127 below that the program could not be
    // started. Ending here keeps a test from running the program with more rights than it asked
    // for.
    if (uid >= 0 && ::setuid(static_cast<uid_t>(uid)) != 0) ::_exit(120);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent's write ends are closed by now. While one stayed open, read would never report the
  // end of the stream, even after the child had gone.
  ProgramRun run;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  // Goes down by one at the end of each stream. The loop waits for the streams and not for the
  // process, so another process that inherited them would keep it waiting as well.
  int open_streams = 2;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  while (open_streams > 0 && std::chrono::steady_clock::now() < end) {
    // Waits 100 ms at most, so the time limit is looked at again even when the child is silent.
    // Serving both streams in one loop keeps the child from blocking on a full pipe that nobody
    // reads.
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed stream may report POLLHUP without POLLIN; it must still be read, since the read
      // that returns 0 is what counts it as ended.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(count));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, and the clean-up after the loop does not close this one
        // a second time.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  // A stream still open here means the time ran out. SIGKILL cannot be caught, so the waitpid
  // below is sure to return.
  if (open_streams > 0) ::kill(child, SIGKILL);
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // An exit status is kept as it is, and death by a signal becomes 128 plus its number. SIGKILL is
  // 9, so a child killed for running too long gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Ends the child `pid` with SIGTERM, or SIGKILL when it has not ended within
// the patience, and reaps it.
void EndChild(pid_t pid) {
  ::kill(pid, SIGTERM);
  // waitpid with WNOHANG returns 0 while the child runs, so any other result ends the loop. `pid`
  // has to be a child of this process that has not been reaped yet.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (::waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Written out here and not taken from the program's code, so the tests also check the release and
// the date it shows.
std::string Banner() { return "\n# Twl-Setup - R8-V2.04 - 2018JUL02\n# Twl-DriverPackage\n\n"; }

// Takes the text from the program's own WriteUsage, written into a memory stream, so rewording the
// usage needs no change here.
std::string Usage() {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  WriteUsage(stream);
  std::fclose(stream);
  // open_memstream makes buffer and size final at fclose, so the text is copied after that and
  // before the buffer is freed.
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Puts the error last so that it can be left out; FormatConsoleLine takes it in the middle.
std::string Line(std::string_view event, std::string_view description, std::string_view error = "") {
  return FormatConsoleLine(event, error, description);
}

// Looks for the driver's registry key and does not ask the spooler, so it needs no running
// service.
bool DriverInstalled(const std::string& name) {
  return static_cast<bool>(platform::registry::Key::Open(
      platform::registry::Hive::kLocalMachine,
      "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\" + name));
}

// The first call has no buffer and normally fails, leaving the size in `needed`. If it succeeds
// there was nothing to return, so the list is empty. The names are copied into strings because the
// originals are gone with the buffer.
std::vector<std::string> PrinterNames() {
  uint32_t needed = 0, returned = 0;
  if (spl::EnumPrinters(spl::kPrinterEnumLocal, nullptr, 2, nullptr, 0, &needed, &returned)) return {};
  std::vector<uint8_t> buffer(needed);
  std::vector<std::string> names;
  if (spl::EnumPrinters(spl::kPrinterEnumLocal, nullptr, 2, buffer.data(), needed, &needed, &returned)) {
    for (uint32_t i = 0; i < returned; ++i) {
      names.push_back(reinterpret_cast<const spl::PrinterInfo2*>(buffer.data())[i].printer_name);
    }
  }
  return names;
}

std::vector<std::string> FormNames() {
  // A null name opens the print server itself, so the forms can be listed even when no printer is
  // left.
  spl::ScopedPrinter server(nullptr, spl::PrinterAccess::kUse);
  uint32_t needed = 0, returned = 0;
  if (spl::EnumForms(server.get(), 1, nullptr, 0, &needed, &returned)) return {};
  std::vector<uint8_t> buffer(needed);
  std::vector<std::string> names;
  if (spl::EnumForms(server.get(), 1, buffer.data(), needed, &needed, &returned)) {
    for (uint32_t i = 0; i < returned; ++i) {
      names.push_back(reinterpret_cast<const spl::FormInfo1*>(buffer.data())[i].name);
    }
  }
  return names;
}

// Every installed file of the driver file table, as Windows-form paths.
std::vector<std::string> InstalledTableFiles() {
  std::vector<std::string> files;
  for (const DriverFileRow& row : kDriverFileTable) {
    // A directory keyword may stand for several folders, so one row can give several paths. The
    // order follows the table, which lets two results be compared directly.
    for (const std::string& folder : KeywordFolders(row.directory)) {
      const std::string path = folder + "\\" + row.file_name;
      if (InstalledFileExists(path)) files.push_back(path);
    }
  }
  return files;
}

// Repeats `check` until it holds, for at most the patience.
template <typename Check>
bool Eventually(Check check) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  // The check comes before the look at the clock, so it runs at least once, and once more after
  // every sleep.
  while (!check()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Dereferences the translation unchecked, so it is for paths known to lie on the machine, such as
// those from InstalledTableFiles.
fs::path MachinePath(const std::string& windows_path) { return *platform::WindowsPathToMachinePath(windows_path); }

// The destructor's body ends the spooler service before root_ is destroyed, so the service never
// outlives the folder it works in.
class SetupProgramTest : public ::testing::Test {
 protected:
  // (the setup program starts the machine's service itself)
  ~SetupProgramTest() override { spl::testing::EndSpoolerService(kPatienceMs); }

  // Runs the program where the package is laid out, with Driver and Data beside it. Tests that
  // need some of those files missing use ProgramFolder instead.
  ProgramRun RunSetup(const std::vector<std::string>& arguments) {
    return RunProgram(kSetupFolder / "Twl-SetupWindow", arguments);
  }

  // A folder of its own for the program, with only the files given.
  fs::path ProgramFolder(const std::vector<std::pair<fs::path, fs::path>>& files) {
    // May be called once per test: copy_file throws when its target already exists.
    const fs::path folder = root_.path() / "program";
    fs::create_directories(folder);
    fs::copy_file(kSetupFolder / "Twl-SetupWindow", folder / "Twl-SetupWindow");
    for (const auto& [source, target] : files) {
      // The second path of a pair is relative to the new folder. Its parent is made first, because
      // copy_file creates no folders.
      fs::create_directories((folder / target).parent_path());
      fs::copy_file(source, folder / target);
    }
    return folder;
  }

  void DescribeMachine(const std::string& text) {
    // Replaces the whole file, so a test has to pass every setting it needs in one call, before it
    // starts the program.
    std::ofstream(platform::MachineFolderPath(platform::MachineFolder::kConfig) / "system") << text;
  }

  platform::testing::ScopedMachineRoot root_;
};

TEST_F(SetupProgramTest, HelpPrintsBannerAndUsageAndRunsNothing) {
  // With -s given as well, help is still printed in full, banner included.
  const ProgramRun run = RunSetup({"-h", "-s"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Banner() + Usage());
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(pi::ListDriverStore().empty());
  // No procedure, no certificate.
  EXPECT_TRUE(pi::ListStoreCertificates(pi::kTrustedPublisherStore).empty());
}

TEST_F(SetupProgramTest, AnInvalidOptionPrintsItsLineAndTheUsageAndEndsWithStatusTwo) {
  // The bad option comes first and the valid -installM37 after it must have no effect: the command
  // line is refused as a whole.
  ProgramRun run = RunSetup({"-x", "-v", "-installM37"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, Banner() + "! Twl-Setup.exe: Invalid argument (\"-x\")\n" + Usage());
  EXPECT_FALSE(DriverInstalled("Quarnholt Trevalo M37"));
  // Silent drops the banner but never this line.
  run = RunSetup({"-s", "-installM24x"});
  // An option has to match whole: -installM24x is not taken as -installM24 with something behind
  // it.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "! Twl-Setup.exe: Invalid argument (\"-installM24x\")\n" + Usage());
}

TEST_F(SetupProgramTest, SilentPrintsNothingAtAll) {
  const ProgramRun run = RunSetup({"-s", "-installM24"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  // With nothing printed, the exit status and the driver's registry key are what show that the
  // install was done.
  EXPECT_TRUE(DriverInstalled("Quarnholt Trevalo M24"));
}

// Silent or not, a failed install says why on standard error (whole, naming
// the damaged registry), and each try leaves no published INF behind.
TEST_F(SetupProgramTest, AFailedInstallSaysWhyAndLeavesNoPublishedInf) {
  const fs::path registry_file = root_.path() / "registry.db";
  // Replaces the whole database with text that is none, so the child fails when it opens the
  // registry.
  std::ofstream(registry_file, std::ios::trunc) << "not a registry";
  // The second try shows that a failure leaves nothing that changes the next one: status and
  // message have to be the same.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const ProgramRun run = RunSetup({"-s", "-installM37"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "TREVALO DRIVER SETUP FAILED: The driver package cannot be installed: the registry database " +
                           registry_file.string() + " is damaged or is not a registry database.\n");
  }
  // Given an error code, the iterator over a missing folder is simply empty instead of throwing,
  // and a missing folder passes the test too.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root_.path() / "Windows" / "inf", ignored))
    EXPECT_FALSE(entry.path().filename().string().starts_with("oem")) << entry.path();
}

TEST_F(SetupProgramTest, AnEmptyCommandLineShowsTheMainDialogUntilSomeoneEndsIt) {
  // Headless, nobody answers the dialog: the program waits in it and is
  // ended by the test.
  ::setenv("TWL_UI", "headless", 1);
  // Two seconds instead of the full patience: the program is expected to be still waiting when the
  // time is up, so the test always spends all of it.
  const ProgramRun run = RunProgram(kSetupFolder / "Twl-SetupWindow", {}, -1, 2000);
  ::unsetenv("TWL_UI");
  EXPECT_EQ(run.status, 128 + SIGKILL);
  // Read before the program was killed, so the banner must have been written out before the dialog
  // and not left in a stream buffer.
  EXPECT_EQ(run.out, Banner());
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(pi::ListDriverStore().empty());
}

TEST_F(SetupProgramTest, WithoutAdministratorRightsOnlyTheFailureLineIsPrinted) {
  // Without root the setuid in the child would fail, and the test would see status 120 instead of
  // the program's own.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  // The build may lie where user 65534 cannot go; a copy it can start runs.
  const platform::testing::ProgramCopy copy(kSetupFolder / "Twl-SetupWindow", kSetupFolder.parent_path());
  ASSERT_TRUE(copy.ok());
  // The children inherit this process's environment, so the library path is changed here and put
  // back after the two runs. The old value is copied, because setenv may invalidate the pointer
  // getenv returned.
  const char* library_path = std::getenv("LD_LIBRARY_PATH");
  const std::string previous = library_path ? library_path : "";
  ::setenv("LD_LIBRARY_PATH", copy.libraries().c_str(), 1);
  // Even with -h, neither banner nor usage may appear: the check of the rights comes before the
  // options take effect.
  ProgramRun run = RunProgram(copy.program(), {"-h", "-installM37"}, 65534);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "TREVALO DRIVER SETUP FAILED: THIS TREVALO PRINTER DRIVER SETUP UTILITY REQUIRES ADMINISTRATOR "
            "RIGHTS\n\n");
  run = RunProgram(copy.program(), {"-s", "-installM37"}, 65534);
  // A variable that was not set before is removed again and not left behind empty.
  if (library_path) {
    ::setenv("LD_LIBRARY_PATH", previous.c_str(), 1);
  } else {
    ::unsetenv("LD_LIBRARY_PATH");
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "") << run.err;
  EXPECT_FALSE(DriverInstalled("Quarnholt Trevalo M37"));
}

TEST_F(SetupProgramTest, AFrameworkThatIsMissingOrIncompleteEndsTheStartUp) {
  // Holds the program alone, without a Data folder, so the framework library cannot be found.
  fs::path folder = ProgramFolder({});
  ProgramRun run = RunProgram(folder / "Twl-SetupWindow", {"-installM37"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            Banner() + "TREVALO DRIVER SETUP FAILED: ERROR WHILE LOADING DIFXAPI LIBRARY 'difxapi.x64.dll'!!!\n");
  // Silent drops the failure line from standard output too, which leaves status 1 as the sign of
  // the failure.
  run = RunProgram(folder / "Twl-SetupWindow", {"-s", "-installM37"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // A library of that name without the framework's functions.
  fs::create_directories(folder / "Data");
  // A genuine library under the framework's name: loading it works and the search for its
  // functions fails, which has to give a message of its own.
  fs::copy_file(kSetupFolder / "Data" / "Twl_M24_x64.dll", folder / "Data" / "difxapi.x64.dll");
  run = RunProgram(folder / "Twl-SetupWindow", {"-installM37"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Banner() +
                         "TREVALO DRIVER SETUP FAILED: ERROR WHILE DETERMINING DIFXAPI LIBRARY "
                         "'difxapi.x64.dll' INTERFACE!!!\n");
}

TEST_F(SetupProgramTest, OnAnotherProcessorTheThirtyTwoBitBuildDoesTheWork) {
  // Must be written before the program starts, since the child learns from this file which
  // processor the machine has.
  DescribeMachine("processor-architecture = x86\n");
  const ProgramRun run = RunSetup({"-s", "-installM37"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(DriverInstalled("Quarnholt Trevalo M37"));
  // Its status is the program's: an invalid option comes back as 2.
  EXPECT_EQ(RunSetup({"-bogus"}).status, 2);
  // Without the 32-bit build beside it the program says so.
  const fs::path folder = ProgramFolder({{kSetupFolder / "Data" / "difxapi.x64.dll", "Data/difxapi.x64.dll"}});
  const ProgramRun alone = RunProgram(folder / "Twl-SetupWindow", {"-update"});
  EXPECT_EQ(alone.status, 1);
  // The banner is missing although -s was not given, so the hand-over to the 32-bit build is tried
  // before anything is printed.
  EXPECT_EQ(alone.out,
            "TREVALO DRIVER SETUP FAILED: COULD NOT LAUNCH 'Twl-Setup.x32.exe', WHICH IS THE 32 BIT "
            "VERSION OF THIS TOOL!!!\n");
}

TEST_F(SetupProgramTest, APackageTheFrameworkRefusesEndsWithItsLinesAndAFailureStatus) {
  const fs::path broken = root_.path() / "broken.inf";
  std::ofstream(broken) << "[Version]\nSignature = something else\n";
  // The refused INF gets the name of the real package, so that the install picks it up like any
  // other.
  const fs::path folder = ProgramFolder({{kSetupFolder / "Data" / "difxapi.x64.dll", "Data/difxapi.x64.dll"},
                                         {broken, "Driver/Quarnholt-Trevalo-M37.x64.inf"}});
  const ProgramRun run = RunProgram(folder / "Twl-SetupWindow", {"-installM37"});
  EXPECT_EQ(run.status, 1);
  // The package as the program's folder holds it, whole within the column,
  // wherever that folder lies.
  const std::string package = ".\\Driver\\Quarnholt-Trevalo-M37.x64.inf";
  // Checks the padding with numbers instead of through Line: the description has 47 characters,
  // and 14 blanks fill it up to 61.
  EXPECT_NE(run.out.find("# INSTALLING - DRIVER \".\\Driver\\Quarnholt-Trevalo-M37.x64.inf\"" + std::string(14, ' ') +
                         "\n"),
            std::string::npos)
      << run.out;
  // The refusal is counted as one error and the procedure still runs to its DONE line; the exit
  // status 1 above carries the failure.
  EXPECT_EQ(run.out, Banner() + Line("START", "TREVALO DRIVER PACKAGE INSTALLATION") +
                         Line("INSTALLING", "DRIVER \"" + package + "\"") +
                         Line("FAILED", "DRIVER \"" + package + "\"", "0xe0000003") +
                         Line("ERROR", "1 ERRORS DURING TREVALO DRIVER PACKAGE INSTALLATION") +
                         Line("DONE", "TREVALO DRIVER PACKAGE INSTALLATION"));
}

TEST_F(SetupProgramTest, InstalledM37PrintsThroughTheSpoolerService) {
  // A simulated M37 behind a socket.
  const fs::path socket = root_.path() / "printer.sock";
  const fs::path tickets = root_.path() / "tickets";
  const fs::path received = root_.path() / "received.log";
  // Carries the simulator's standard output, so the test can wait until it reports that it is
  // ready.
  int ready_pipe[2];
  ASSERT_EQ(::pipe(ready_pipe), 0);
  const pid_t printer = ::fork();
  if (printer == 0) {
    ::dup2(ready_pipe[1], 1);
    ::close(ready_pipe[0]);
    ::execl(TWL_PRINTER_SIM, TWL_PRINTER_SIM, "--model", "M37", "--socket", socket.c_str(), "--state",
            (root_.path() / "printer.state").c_str(), "--output", tickets.c_str(), "--log", received.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(ready_pipe[1]);
  // Ends the simulator even when an assertion leaves the test early. The pipe is closed after the
  // simulator has ended, so it never writes into a pipe without a reader.
  struct PrinterEnd {
    pid_t pid;
    int fd;
    ~PrinterEnd() {
      EndChild(pid);
      ::close(fd);
    }
  } printer_end{printer, ready_pipe[0]};
  std::string greeting;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  // The greeting may arrive in pieces, so it is collected until the whole word and its line end
  // are there.
  while (greeting.find("ready\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd fd{ready_pipe[0], POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t count = ::read(ready_pipe[0], buffer, sizeof buffer);
    // End of the stream or an error: the simulator is gone, and the assertion below shows what it
    // had printed.
    if (count <= 0) break;
    greeting.append(buffer, static_cast<size_t>(count));
  }
  ASSERT_NE(greeting.find("ready\n"), std::string::npos) << greeting;

  const ProgramRun install = RunSetup({"-installM37"});
  ASSERT_EQ(install.status, 0) << install.out;

  ASSERT_TRUE(platform::portmon::SetPortTransport("COM1:", "sim:" + socket.string()));
  spl::PrinterInfo2 info{};
  info.printer_name = "Trevalo M37";
  info.driver_name = "Quarnholt Trevalo M37";
  info.port_name = "COM1:";
  ASSERT_TRUE(spl::ScopedPrinter(spl::AddPrinter(nullptr, 2, &info)));

  // The model's own test page, as the package installed it.
  const std::string page =
      ReadText(platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / "Twl_M37.prn");
  // ReadText gives an empty string for a missing file, and an empty page would be found anywhere
  // in the printer's log. This check keeps the searches below meaningful.
  ASSERT_GT(page.size(), 1000u);
  // Opens a handle for one page and closes it on return. It is true only when the start, the write
  // and the end of the job all succeeded.
  const auto spool_page = [&page] {
    spl::ScopedPrinter printer_handle("Trevalo M37", spl::PrinterAccess::kUse);
    const spl::DocInfo1 document{"test page", nullptr, "RAW"};
    return spl::StartDocPrinter(printer_handle.get(), 1, &document) != 0 &&
           spl::WritePrinter(printer_handle.get(), page.data(), static_cast<uint32_t>(page.size()), nullptr) &&
           spl::EndDocPrinter(printer_handle.get());
  };
  // One page waits in the queue before the service runs, the other comes
  // the moment it is started: neither waits for the print monitor to have
  // the port, as a client of the print road never does.
  ASSERT_TRUE(spool_page());
  ASSERT_TRUE(spl::StartSpoolerService());
  ASSERT_TRUE(spool_page());

  // The second ticket's file is the sign that both jobs went through; on a timeout the service's
  // log is shown.
  ASSERT_TRUE(Eventually([&] { return fs::exists(tickets / "ticket-000002.png"); }))
      << ReadText(platform::MachineRoot() / "spoolsv.log");
  const std::string stream = ReadText(received);
  const size_t first = stream.find(page);
  ASSERT_NE(first, std::string::npos);
  // The search goes on behind the whole first match, so the same bytes cannot count as both pages.
  EXPECT_NE(stream.find(page, first + page.size()), std::string::npos);
}

TEST_F(SetupProgramTest, UpdateReplacesEveryInstalledFileAndKeepsPrintersAndTheirSettings) {
  ASSERT_EQ(RunSetup({"-s", "-installM37"}).status, 0);
  ASSERT_EQ(RunSetup({"-s", "-installM24"}).status, 0);
  ASSERT_TRUE(platform::portmon::SetPortTransport("COM1:", "sim:" + (root_.path() / "p.sock").string()));
  spl::PrinterInfo2 info{};
  info.printer_name = "Lobby";
  info.driver_name = "Quarnholt Trevalo M37";
  info.port_name = "COM1:";
  spl::ScopedPrinter printer(spl::AddPrinter(nullptr, 2, &info));
  ASSERT_TRUE(printer);
  // Starts from zeros and sets a few fields, so the comparison after the update has values that
  // could be lost.
  twl::DriverSettings settings{};
  settings.Size = twl::kDriverSettingsSize;
  settings.Version = twl::kDriverSettingsVersion;
  settings.PrintSpeed = 210;
  settings.PresentationTimeout = 45;
  ASSERT_EQ(spl::SetPrinterDataEx(printer.get(), std::string(twl::kDriverDataKey).c_str(),
                                  std::string(twl::kSettingsValueName).c_str(), platform::registry::kRegBinary,
                                  reinterpret_cast<const uint8_t*>(&settings), sizeof settings),
            0u);

  const std::vector<std::string> installed = InstalledTableFiles();
  // Guards the loops below, which would pass without checking anything if the list were empty.
  ASSERT_GE(installed.size(), 8u);
  // Spoils each installed file. One that the update leaves out still reads "an old release" and
  // fails the comparison with Data.
  for (const std::string& path : installed) std::ofstream(MachinePath(path), std::ios::trunc) << "an old release";

  const ProgramRun update = RunSetup({"-update"});
  EXPECT_EQ(update.status, 0) << update.out;
  EXPECT_EQ(update.out.find("FAILED"), std::string::npos) << update.out;

  // The same paths in the same order: the update has neither lost a file nor added one.
  EXPECT_EQ(InstalledTableFiles(), installed);
  for (const std::string& path : installed) {
    // What follows the last backslash; each installed file has its counterpart under that name in
    // the Data folder.
    const std::string name = path.substr(path.rfind('\\') + 1);
    EXPECT_EQ(ReadText(MachinePath(path)), ReadText(kSetupFolder / "Data" / name)) << path;
  }
  EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Lobby"});
  // Zeroed first, so settings that were not read back cannot pass for the saved ones.
  twl::DriverSettings stored{};
  uint32_t type = 0, needed = 0;
  spl::ScopedPrinter reopened("Lobby", spl::PrinterAccess::kUse);
  ASSERT_EQ(spl::GetPrinterDataEx(reopened.get(), std::string(twl::kDriverDataKey).c_str(),
                                  std::string(twl::kSettingsValueName).c_str(), &type,
                                  reinterpret_cast<uint8_t*>(&stored), sizeof stored, &needed),
            0u);
  EXPECT_EQ(std::memcmp(&stored, &settings, sizeof settings), 0);
  EXPECT_TRUE(DriverInstalled("Quarnholt Trevalo M37"));
  EXPECT_TRUE(DriverInstalled("Quarnholt Trevalo M24"));
  // Both packages were installed again, each once.
  EXPECT_EQ(pi::ListDriverStore().size(), 2u);
  EXPECT_EQ(pi::FindFiles(platform::MachineFolderPath(platform::MachineFolder::kInf), "oem*.inf").size(), 2u);
  EXPECT_NE(
      update.out.find(Line("REINSTALLED", "DRIVER \".\\Driver\\Quarnholt-Trevalo-M24.x64.inf\"")),
      std::string::npos);
  // The test itself starts no service, so the update has to leave it running.
  EXPECT_EQ(spl::QuerySpoolerService(), spl::ServiceState::kRunning);
}

TEST_F(SetupProgramTest, UninstallLeavesNothingOfThePackageBehind) {
  ASSERT_EQ(RunSetup({"-s", "-installM37"}).status, 0);
  ASSERT_EQ(RunSetup({"-s", "-installM24"}).status, 0);
  ASSERT_TRUE(platform::portmon::SetPortTransport("COM1:", "sim:" + (root_.path() / "p.sock").string()));
  // Two printers share the M37 driver and one uses M24, so the uninstall meets a driver that is
  // still in use after its first printer has gone.
  for (const auto& [name, driver] :
       {std::pair{"Lobby", "Quarnholt Trevalo M37"}, std::pair{"Kiosk", "Quarnholt Trevalo M37"},
        std::pair{"Desk", "Quarnholt Trevalo M24"}}) {
    spl::PrinterInfo2 info{};
    info.printer_name = name;
    info.driver_name = driver;
    info.port_name = "COM1:";
    spl::ScopedPrinter printer(spl::AddPrinter(nullptr, 2, &info));
    ASSERT_TRUE(printer) << name;
  }
  {
    // A job that waits in the queue: nothing listens on the port.
    spl::ScopedPrinter lobby("Lobby", spl::PrinterAccess::kUse);
    const spl::DocInfo1 document{"waiting", nullptr, "RAW"};
    ASSERT_NE(spl::StartDocPrinter(lobby.get(), 1, &document), 0u);
    ASSERT_TRUE(spl::EndDocPrinter(lobby.get()));
  }
  // The driver's INI file, changed as the tool box saves a printer's settings.
  ASSERT_TRUE(platform::profile::WriteProfileString(
      platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / "Twl_M37.dat", "Action", "UseDefaultSettings",
      "0"));
  // This and the next two checks show that there is something to remove; otherwise the empty lists
  // after the uninstall would prove nothing.
  ASSERT_FALSE(InstalledTableFiles().empty());
  ASSERT_FALSE(FormNames().empty());
  ASSERT_EQ(pi::ListStoreCertificates(pi::kTrustedPublisherStore).size(), 1u);

  const ProgramRun uninstall = RunSetup({"-uninstall"});
  EXPECT_EQ(uninstall.status, 0) << uninstall.out;
  const std::string last_line = Line("DONE", "TREVALO DRIVER PACKAGE UNINSTALLATION");
  // With shorter output the subtraction below would wrap around and substr would throw, so the
  // test stops here first.
  ASSERT_GE(uninstall.out.size(), last_line.size());
  EXPECT_EQ(uninstall.out.substr(uninstall.out.size() - last_line.size()), last_line);

  EXPECT_TRUE(PrinterNames().empty());
  EXPECT_TRUE(FormNames().empty());
  for (const char* name : kModelDriverNames) EXPECT_FALSE(DriverInstalled(name)) << name;
  EXPECT_TRUE(InstalledTableFiles().empty());
  // Looks for any file and not just oem*.inf, so files that go with a published INF must have gone
  // too.
  EXPECT_TRUE(pi::FindFiles(platform::MachineFolderPath(platform::MachineFolder::kInf), "*").empty());
  EXPECT_TRUE(pi::ListDriverStore().empty());
  EXPECT_TRUE(pi::ListStoreCertificates(pi::kTrustedPublisherStore).empty());
  // No module was in use, so no deletion may have been put off until the next start.
  EXPECT_TRUE(pi::PendingDeletes().empty());
  namespace reg = platform::registry;
  EXPECT_FALSE(reg::Key::Open(reg::Hive::kLocalMachine,
                              "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Quarnholt Trevalo Print Monitor"));
  // Only the machine's own state is left: registry, spooler service, locks,
  // events, pipes and configuration.
  const fs::path root = platform::MachineRoot();
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Empty folders may stay; the test looks at files.
    if (entry.is_directory()) continue;
    const fs::path relative = entry.path().lexically_relative(root);
    // The first part of the path decides: a file under Windows gives "Windows", which is not in
    // the list below and fails the test.
    const std::string top = relative.begin()->string();
    // The first four are folders and have to match exactly. The last two are prefixes, so that
    // names such as spoolsv.log are covered.
    const bool machine_state = top == "locks" || top == "events" || top == "pipes" || top == "config" ||
                               top.starts_with("registry.db") || top.starts_with("spoolsv.");
    EXPECT_TRUE(machine_state) << relative << " is left behind";
  }
  EXPECT_EQ(spl::QuerySpoolerService(), spl::ServiceState::kRunning);
}

TEST_F(SetupProgramTest, AModuleInUseDuringTheUninstallIsDeletedAtTheNextStart) {
  ASSERT_EQ(RunSetup({"-s", "-installM37"}).status, 0);
  // A printer keeps the driver and its files past the driver store's step.
  ASSERT_TRUE(platform::portmon::SetPortTransport("COM1:", "sim:" + (root_.path() / "p.sock").string()));
  spl::PrinterInfo2 info{};
  info.printer_name = "Lobby";
  info.driver_name = "Quarnholt Trevalo M37";
  info.port_name = "COM1:";
  ASSERT_TRUE(spl::ScopedPrinter(spl::AddPrinter(nullptr, 2, &info)));
  const fs::path module = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / "Twl_M37_x64.dll";
  ASSERT_TRUE(fs::exists(module));
  // Another process has the model library loaded while the package goes.
  int release[2], loaded[2];
  ASSERT_EQ(::pipe(release), 0);
  ASSERT_EQ(::pipe(loaded), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(release[1]);
    // Loading maps the library into this process, so its file is in use for as long as the child
    // lives.
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char state = library ? 'y' : 'n';
    // Tells the parent how the load went. The parent waits for this byte, so the uninstall cannot
    // begin before the library is in use.
    if (::write(loaded[1], &state, 1) != 1) ::_exit(1);
    // Holds the library until the parent writes, closes its end or the patience runs out. The
    // child closed its own copy of the write end above, since the hang-up could not arrive while
    // that stayed open.
    pollfd fd{release[0], POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(kPatienceMs));
    ::_exit(0);
  }
  // Released (its pipe closed) and reaped also when the test stops early.
  struct HolderEnd {
    pid_t pid;
    int fds[4];
    // Closes the pipes first, which wakes the child from its poll, and then ends and reaps it.
    ~HolderEnd() {
      for (int fd : fds) ::close(fd);
      if (pid > 0) EndChild(pid);
    }
  } holder_end{holder, {release[0], release[1], loaded[0], loaded[1]}};
  char state = 0;
  pollfd fd{loaded[0], POLLIN, 0};
  ASSERT_EQ(::poll(&fd, 1, static_cast<int>(kPatienceMs)), 1);
  // One byte, 'y' or 'n'; no byte at all means the child ended before it could report.
  ASSERT_EQ(::read(loaded[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');

  const ProgramRun uninstall = RunSetup({"-uninstall"});
  const char done = 'x';
  ASSERT_EQ(::write(release[1], &done, 1), 1);
  ::waitpid(holder, nullptr, 0);
  // The child has been reaped, so its number may be given to another process; -1 keeps HolderEnd
  // from signalling it.
  holder_end.pid = -1;

  EXPECT_EQ(uninstall.status, 0) << uninstall.out;
  // The library is moved aside under this name. Its own name is free at once, while the renamed
  // file waits for the next start.
  const fs::path moved = module.string() + ".delete";
  EXPECT_NE(uninstall.out.find(Line("INFO",
                                    "FILE \"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64.dll."
                                    "delete\" WILL BE DELETED AT NEXT SYSTEM START")),
            std::string::npos)
      << uninstall.out;
  EXPECT_FALSE(fs::exists(module));
  EXPECT_EQ(pi::PendingDeletes(), std::vector<fs::path>{moved});

  // The next start of the machine's spooler completes it.
  if (spl::QuerySpoolerService() != spl::ServiceState::kStopped) {
    // The deletion is done when the service starts, so a service that is still running has to be
    // stopped first.
    ASSERT_TRUE(spl::StopSpoolerService(kPatienceMs));
  }
  ASSERT_TRUE(spl::StartSpoolerService());
  // Checked straight after the start, without Eventually: the deletion has to be complete when
  // StartSpoolerService returns.
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_TRUE(pi::PendingDeletes().empty());
  EXPECT_NE(ReadText(platform::MachineRoot() / "spoolsv.log")
                .find("deleted C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Twl_M37_x64.dll.delete, which "
                      "waited for this start"),
            std::string::npos)
      << ReadText(platform::MachineRoot() / "spoolsv.log");
}

}  // namespace
}  // namespace twl::setup
