#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/testing/scoped_machine_root.h"

extern char** environ;

namespace platform::profile {
namespace {
namespace fs = std::filesystem;

constexpr int kKeysPerWriter = 150;

// The helper program built beside this test.
fs::path WriterProgram() { return fs::read_symlink("/proc/self/exe").parent_path() / "profile_key_writer"; }

pid_t StartWriter(const fs::path& file, const std::string& section, const std::string& prefix) {
  const std::string program = WriterProgram().string();
  const std::string count = std::to_string(kKeysPerWriter);
  const std::string path = file.string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()),
                             const_cast<char*>(section.c_str()), const_cast<char*>(prefix.c_str()),
                             const_cast<char*>(count.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The child's exit status, or nullopt when it did not end within `limit`
// (it is then killed, so the test never hangs on it).
std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ExpectEveryKey(const fs::path& file, const std::string& section, const std::string& prefix) {
  for (int n = 0; n < kKeysPerWriter; ++n) {
    const std::string key = prefix + std::to_string(n);
    EXPECT_EQ(ReadProfileString(file, section, key), prefix + "-value-" + std::to_string(n)) << key;
  }
}

TEST(ConcurrentWriters, ProcessesWritingDifferentKeysOfOneFileLoseNothing) {
  testing::ScopedMachineRoot root;
  const fs::path file = root.path() / "shared.ini";
  ASSERT_TRUE(WriteProfileString(file, "Kept", "Before", "untouched"));
  // The writers name the file by different paths: each must take the same lock.
  fs::create_directory_symlink(root.path(), root.path() / "link");
  fs::create_directory(root.path() / "sub");

  // Two writers share one section, a third has its own: every rewrite races
  // with the others' rewrites of the same file.
  const pid_t first = StartWriter(file, "Shared", "a");
  const pid_t second = StartWriter(root.path() / "link" / "shared.ini", "Shared", "b");
  const pid_t third = StartWriter(root.path() / "sub" / ".." / "shared.ini", "Other", "c");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  ASSERT_GT(third, 0);
  EXPECT_EQ(WaitForExit(first, std::chrono::seconds(60)), 0);
  EXPECT_EQ(WaitForExit(second, std::chrono::seconds(60)), 0);
  EXPECT_EQ(WaitForExit(third, std::chrono::seconds(60)), 0);

  ExpectEveryKey(file, "Shared", "a");
  ExpectEveryKey(file, "Shared", "b");
  ExpectEveryKey(file, "Other", "c");
  EXPECT_EQ(ReadProfileString(file, "Kept", "Before"), "untouched");
  EXPECT_EQ(ReadProfileKeyNames(file, "Shared").size(), 2u * kKeysPerWriter);
  // Which writer comes first is up to the scheduler, so is the section order.
  EXPECT_THAT(ReadProfileSectionNames(file), ::testing::UnorderedElementsAre("Kept", "Shared", "Other"));
}

TEST(ConcurrentWriters, ThreadsOfOneProcessExcludeEachOtherToo) {
  testing::ScopedMachineRoot root;
  const fs::path file = root.path() / "threads.ini";
  std::vector<std::thread> writers;
  for (const char* prefix : {"t", "u", "v"}) {
    writers.emplace_back([&file, prefix] {
      for (int n = 0; n < kKeysPerWriter; ++n) {
        const std::string key = prefix + std::to_string(n);
        EXPECT_TRUE(WriteProfileString(file, "Shared", key, std::string(prefix) + "-value-" + std::to_string(n)));
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  for (const char* prefix : {"t", "u", "v"}) ExpectEveryKey(file, "Shared", prefix);
}

}  // namespace
}  // namespace platform::profile
