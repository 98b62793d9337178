// The registry shared by several processes: real child processes made with
// fork() in a temporary machine root, every wait bounded.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/registry/registry.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::registry {
namespace {

constexpr int kChildTimeoutMs = 120000;  // a generous bound; the work takes a fraction

// Runs `body` in a child process whose exit status is body's result.
pid_t Spawn(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    _exit(code);
  }
  return pid;
}

// The child's exit status, or -1 when it did not end normally within the
// bound (it is killed then).
int WaitForChild(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildTimeoutMs);
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Whether a byte arrived on `fd` within the bound.
bool ReadByte(int fd, int timeout_ms = 30000) {
  pollfd p{fd, POLLIN, 0};
  char byte = 0;
  return poll(&p, 1, timeout_ms) == 1 && read(fd, &byte, 1) == 1;
}

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void CloseWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

constexpr const char* kSharedKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Quarnholt Trevalo M37\\TREVALO-DRIVER";

std::string ValueName(int child, int index) { return "child" + std::to_string(child) + "-" + std::to_string(index); }

TEST(RegistryProcesses, TwoProcessesWriteAndReadTheSameKeyAtOnce) {
  testing::ScopedMachineRoot root;  // the registry file does not exist yet: both children meet a new one
  constexpr int kValues = 200;
  Pipe go;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = Spawn([&go, c] {
      go.CloseWrite();
      ReadByte(go.fds[0]);  // returns at end of file, when the parent lets both go
      for (int i = 0; i < kValues; ++i) {
        const std::string name = ValueName(c, i);
        Key key = Key::Create(Hive::kLocalMachine, kSharedKey);
        if (!key || !key.SetString(name, name)) {
          std::fprintf(stderr, "child %d: writing %s failed with %u\n", c, name.c_str(), GetLastError());
          return 1;
        }
        const std::optional<std::string> back = Key::Open(Hive::kLocalMachine, kSharedKey).GetString(name);
        if (back != name) {
          std::fprintf(stderr, "child %d: reading %s failed with %u\n", c, name.c_str(), GetLastError());
          return 2;
        }
      }
      return 0;
    });
    ASSERT_GT(children[c], 0);
  }
  go.CloseWrite();
  EXPECT_EQ(WaitForChild(children[0]), 0);
  EXPECT_EQ(WaitForChild(children[1]), 0);

  Key key = Key::Open(Hive::kLocalMachine, kSharedKey);
  ASSERT_TRUE(key) << GetLastError();
  EXPECT_EQ(key.QueryInfo()->value_count, 2u * kValues);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kValues; ++i) EXPECT_EQ(key.GetString(ValueName(c, i)), ValueName(c, i));
  }
}

TEST(RegistryProcesses, AWriterKilledMidTransactionLosesNothingCommittedAndLeavesNoLock) {
  testing::ScopedMachineRoot root;
  // The parent's connection exists before the fork; the child must not use it.
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, kSharedKey).SetDword("Before", 1));
  Pipe ready, hold;
  const pid_t child = Spawn([&] {
    ready.CloseRead();
    hold.CloseWrite();
    if (!Key::Open(Hive::kLocalMachine, kSharedKey, Access::kAll).SetString("Committed", "yes")) return 1;
    // Start a change the child never finishes: it dies holding the write lock.
    sqlite3* db = nullptr;
    const std::string path = (MachineRoot() / "registry.db").string();
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 2;
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM vals;", nullptr, nullptr, nullptr) != SQLITE_OK) return 3;
    if (write(ready.fds[1], "r", 1) != 1) return 4;
    ReadByte(hold.fds[0], -1);  // until killed (or the parent is gone)
    return 5;
  });
  ASSERT_GT(child, 0);
  ready.CloseWrite();
  hold.CloseRead();
  ASSERT_TRUE(ReadByte(ready.fds[0])) << "the child did not reach its unfinished change";
  kill(child, SIGKILL);
  EXPECT_EQ(WaitForChild(child), -1);

  Key key = Key::Open(Hive::kLocalMachine, kSharedKey, Access::kAll);
  ASSERT_TRUE(key) << GetLastError();
  EXPECT_EQ(key.GetString("Committed"), "yes");
  EXPECT_EQ(key.GetDword("Before"), 1u);
  EXPECT_TRUE(key.SetDword("After", 2)) << GetLastError();
  EXPECT_EQ(key.QueryInfo()->value_count, 3u);
}

// The registry does not sync the disk per value, yet a kill loses nothing a
// call reported as written: the commit is in the system's file cache when
// the call returns. The child reports each value after its call returned and
// is killed while it keeps writing.
TEST(RegistryProcesses, AWriterKilledWhileWritingLosesNoValueItsCallsReportedWritten) {
  testing::ScopedMachineRoot root;
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, kSharedKey));
  Pipe written;
  const pid_t child = Spawn([&] {
    written.CloseRead();
    const Key key = Key::Open(Hive::kLocalMachine, kSharedKey, Access::kAll);
    for (uint32_t i = 0;; ++i) {
      if (!key.SetDword(ValueName(0, static_cast<int>(i)), i)) return 1;
      if (write(written.fds[1], &i, sizeof i) != sizeof i) return 2;
    }
  });
  ASSERT_GT(child, 0);
  written.CloseWrite();
  constexpr uint32_t kReportedBeforeKill = 300;
  uint32_t reported = 0;
  for (uint32_t i = 0; i < kReportedBeforeKill; ++i) {
    pollfd p{written.fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 30000), 1) << "the child stopped writing";
    ASSERT_EQ(read(written.fds[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
    ASSERT_EQ(reported, i);
  }
  kill(child, SIGKILL);
  EXPECT_EQ(WaitForChild(child), -1);
  // Reports already in the pipe when the child died count as well.
  for (uint32_t next = 0; read(written.fds[0], &next, sizeof next) == static_cast<ssize_t>(sizeof next);) {
    reported = next;
  }

  const Key key = Key::Open(Hive::kLocalMachine, kSharedKey, Access::kAll);
  ASSERT_TRUE(key) << GetLastError();
  for (uint32_t i = 0; i <= reported; ++i) {
    ASSERT_EQ(key.GetDword(ValueName(0, static_cast<int>(i))), i) << "value " << i << " of " << reported;
  }
  EXPECT_TRUE(key.SetDword("After", 1)) << "the killed writer left no lock behind";
  EXPECT_TRUE(key.Flush()) << GetLastError();
}

// A flush must leave the process's own locks on the files as they were: a
// process that lost them would go on reading an old state of the registry
// once another process had moved the log on.
TEST(RegistryProcesses, AfterAFlushTheFlusherStillSeesWhatOthersChangeLater) {
  testing::ScopedMachineRoot root;
  const Key key = Key::Create(Hive::kLocalMachine, kSharedKey);
  ASSERT_TRUE(key.SetDword("Gone", 1));
  ASSERT_TRUE(key.Flush()) << GetLastError();
  const pid_t child = Spawn([] {
    const Key mine = Key::Open(Hive::kLocalMachine, kSharedKey, Access::kAll);
    if (!mine.DeleteValue("Gone")) return 1;
    // Enough commits for the log to be checkpointed and begun anew.
    for (int i = 0; i < 2500; ++i) {
      if (!mine.SetDword(ValueName(1, i % 50), static_cast<uint32_t>(i))) return 2;
    }
    return 0;
  });
  ASSERT_GT(child, 0);
  ASSERT_EQ(WaitForChild(child), 0);
  EXPECT_EQ(key.GetDword("Gone"), std::nullopt);
  EXPECT_EQ(key.GetDword(ValueName(1, 49)), 2499u);
}

// A watcher that skips its look while the stamp stands still must never miss
// a change, whoever made it.
TEST(RegistryProcesses, TheChangeStampMovesWithEveryCommitOfAnyProcessAndOnlyThen) {
  testing::ScopedMachineRoot root;
  const Key key = Key::Create(Hive::kLocalMachine, kSharedKey);
  ASSERT_TRUE(key.SetDword("Port", 1));
  const std::optional<uint64_t> first = MachineChangeStamp();
  ASSERT_TRUE(first);
  EXPECT_EQ(key.GetDword("Port"), 1u);
  EXPECT_EQ(MachineChangeStamp(), first) << "reading changes nothing";

  ASSERT_TRUE(key.SetDword("Port", 2));
  const std::optional<uint64_t> own = MachineChangeStamp();
  ASSERT_TRUE(own);
  EXPECT_NE(own, first) << "this process's own commit";

  const pid_t child =
      Spawn([] { return Key::Open(Hive::kLocalMachine, kSharedKey, Access::kAll).SetDword("Port", 3) ? 0 : 1; });
  ASSERT_GT(child, 0);
  ASSERT_EQ(WaitForChild(child), 0);
  const std::optional<uint64_t> other = MachineChangeStamp();
  ASSERT_TRUE(other);
  EXPECT_NE(other, own) << "another process's commit";
  EXPECT_NE(other, first);
  EXPECT_EQ(MachineChangeStamp(), other);
}

TEST(RegistryProcesses, AUserWhoCannotWriteTheFileReadsButMayNotChange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testing::ScopedMachineRoot root;
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, kSharedKey).SetDword("Settings", 7));
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
    if (entry.is_regular_file()) {
      ASSERT_EQ(chmod(entry.path().c_str(), 0644), 0);
    }
  }
  const pid_t child = Spawn([] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
    Key reader = Key::Open(Hive::kLocalMachine, kSharedKey, Access::kRead);
    if (!reader) return std::fprintf(stderr, "open for reading: %u\n", GetLastError()), 11;
    if (reader.GetDword("Settings") != 7u) return std::fprintf(stderr, "read: %u\n", GetLastError()), 12;
    if (Key::Open(Hive::kLocalMachine, kSharedKey, Access::kAll)) return 13;
    if (GetLastError() != kErrorAccessDenied) return 14;
    if (Key::Create(Hive::kLocalMachine, "Software\\New")) return 15;
    if (GetLastError() != kErrorAccessDenied) return 16;
    return 0;
  });
  ASSERT_GT(child, 0);
  EXPECT_EQ(WaitForChild(child), 0);
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, kSharedKey).GetDword("Settings"), 7u);
}

}  // namespace
}  // namespace platform::registry
