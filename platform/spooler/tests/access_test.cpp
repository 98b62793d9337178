// Who may do what: a process of another user, made with fork() and dropped to
// user nobody, against the spooler of a machine root that root set up.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/service_control.h"
#include "platform/spooler/tests/service_end.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace platform::spooler {
namespace {

using testing::kPrinterName;

constexpr uint32_t kNobody = 65534;

// Runs `body` as user nobody in a child process; its exit status, or -1 when
// it did not end within the bound (it is killed then).
int RunAsNobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const gid_t groups[] = {kNobody};
    // Groups and group id go first: once setuid has given up root, the process may no longer
    // change them.
    if (::setgroups(1, groups) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With WNOHANG, waitpid returns 0 while the child still runs.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpoolerAccessTest : public testing::SpoolerTest {
 protected:
  void SetUp() override {
    // Without root the child could not change its user. The skip keeps the test body from running.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    InstallDriver();
    AddTestPrinter();
    ScopedPrinter printer(kPrinterName, PrinterAccess::kUse);
    const DocInfo1 info{"root's ticket", nullptr, nullptr};
    root_job_ = StartDocPrinter(printer.get(), 1, &info);
    ASSERT_NE(root_job_, 0u);
    ASSERT_TRUE(EndDocPrinter(printer.get()));
    // The other user may reach the installation's files, as a user of a
    // shared machine would; what it may do is the spooler's own decision.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      // The iterator does not yield the root folder itself, which is why it gets its permissions
      // separately below.
      std::filesystem::permissions(entry.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    }
    std::filesystem::permissions(root_.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
  }

  // A start the other user should have been refused may have gone through.
  void TearDown() override { testing::EndSpoolerService(); }

  uint32_t root_job_ = 0;
};

// Bits of the child's exit status: which expectation failed.
enum Check : int {
  // One bit each, so several failures fit in one exit status: 5 means kUseRefused and
  // kChangesNotRefused. All bits together give 63, which cannot be mistaken for the 100 of
  // RunAsNobody.
  kUseRefused = 1,
  kFullNotRefused = 2,
  kChangesNotRefused = 4,
  kOthersJobNotRefused = 8,
  kOwnJobRefused = 16,
  kAdministrationNotRefused = 32,
};

TEST_F(SpoolerAccessTest, FullAccessIsRefusedToAUserWhoIsNoAdministrator) {
  // A lambda cannot capture a member by itself, so the id is copied into a local first.
  const uint32_t root_job = root_job_;
  const int failed = RunAsNobody([root_job] {
    int failures = 0;
    ScopedPrinter use(kPrinterName, PrinterAccess::kUse);
    if (!use) failures |= kUseRefused;
    if (OpenPrinter(kPrinterName, PrinterAccess::kFull) != nullptr || GetLastError() != kErrorAccessDenied) {
      failures |= kFullNotRefused;
    }
    const uint8_t byte = 1;
    const PrinterInfo6 status{0x2};
    // SetPrinterDataEx returns its error code directly, while the others return false on refusal.
    // The chain stops at the first call that goes through, so the bit does not tell which one it
    // was.
    if (SetPrinterDataEx(use.get(), "TREVALO-DRIVER", "X", 3, &byte, 1) != kErrorAccessDenied ||
        SetPrinter(use.get(), 6, &status, 0) || SetPrinter(use.get(), 0, nullptr, kPrinterControlPurge) ||
        DeletePrinter(use.get())) {
      failures |= kChangesNotRefused;
    }
    if (SetJob(use.get(), root_job, 0, nullptr, kJobControlDelete) || GetLastError() != kErrorAccessDenied) {
      failures |= kOthersJobNotRefused;
    }
    const DocInfo1 info{"nobody's ticket", nullptr, nullptr};
    // A use handle is enough to print and to delete one's own job. That deletion also matters to
    // the parent, which later expects a single job in the queue.
    const uint32_t own = StartDocPrinter(use.get(), 1, &info);
    if (own == 0 || !EndDocPrinter(use.get()) || !SetJob(use.get(), own, 0, nullptr, kJobControlDelete)) {
      failures |= kOwnJobRefused;
    }
    const FormInfo1 form{kFormUser, "F", {1, 1}, {0, 0, 1, 1}};
    PrinterInfo2 printer{};
    printer.printer_name = "Nobody's";
    printer.port_name = "COM9:";
    printer.driver_name = testing::kDriverName;
    // The last error is checked only for StartSpoolerService, the final call of the chain. It
    // tests for an administrator before it looks at the lock or the program, so the result does
    // not depend on either.
    if (AddForm(use.get(), 1, &form) || AddPrinter(nullptr, 2, &printer) ||
        DeletePrinterDriver(nullptr, nullptr, testing::kDriverName) || StartSpoolerService(100) ||
        GetLastError() != kErrorAccessDenied) {
      failures |= kAdministrationNotRefused;
    }
    return failures;
  });
  EXPECT_EQ(failed, 0);

  // The parent looks at the queue itself, so a deletion that reported failure but still took
  // effect would show here.
  ScopedPrinter printer(kPrinterName, PrinterAccess::kUse);
  uint32_t needed = 0;
  uint32_t returned = 0;
  std::vector<uint8_t> block(4096);
  ASSERT_TRUE(EnumJobs(printer.get(), 0, 10, 1, block.data(), 4096, &needed, &returned));
  ASSERT_EQ(returned, 1u) << "root's job stays, nobody's own is gone";
  EXPECT_EQ(reinterpret_cast<const JobInfo1*>(block.data())->job_id, root_job_);
}

TEST_F(SpoolerAccessTest, AListedAdministratorAndTheOwnerOfTheInstallationGetFullAccess) {
  // Gives 0 when both steps succeed, 1 when full access is refused, and 2 when the handle opens
  // but the status change fails.
  const auto administers = [] {
    return RunAsNobody([] {
      ScopedPrinter full(kPrinterName, PrinterAccess::kFull);
      if (!full) return 1;
      const PrinterInfo6 status{0x2};
      return SetPrinter(full.get(), 6, &status, 0) ? 0 : 2;
    });
  };
  // The temporary stream is closed at the end of this statement, so the name is in the file before
  // the child starts.
  std::ofstream(MachineFolderPath(MachineFolder::kConfig) / "administrators") << "nobody\n";
  EXPECT_EQ(administers(), 0);

  std::filesystem::remove(MachineFolderPath(MachineFolder::kConfig) / "administrators");
  // Access must be gone again first; otherwise the success after chown could still come from the
  // list.
  ASSERT_EQ(administers(), 1);
  ASSERT_EQ(::chown(root_.path().c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(administers(), 0);
}

}  // namespace
}  // namespace platform::spooler
