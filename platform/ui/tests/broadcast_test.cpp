// Broadcast window messages across threads and processes: the windows of
// another process (a real one, broadcast_window) and of this one get the
// text; one that never answers, or that is gone, costs the sender no more
// than the time-out, or nothing.
#include "platform/ui/broadcast.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/backend.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/window.h"

extern char** environ;

namespace platform::ui {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLineWaitMs = 10000;

// The helper program (broadcast_window) in a process of its own, its
// standard output read line by line. Killed, if still running, at the end.
class WindowProcess {
 public:
  explicit WindowProcess(const char* mode) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "broadcast_window").string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~WindowProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  WindowProcess(const WindowProcess&) = delete;
  WindowProcess& operator=(const WindowProcess&) = delete;

  // The next line it wrote, without its line feed; nothing when none came in time.
  std::optional<std::string> ReadLine() {
    const auto until = Clock::now() + std::chrono::milliseconds(kLineWaitMs);
    for (;;) {
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      pollfd entry{out_, POLLIN, 0};
      if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char chunk[256];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Its exit status once it has ended (bounded); nothing when it did not end.
  std::optional<int> Join() {
    const auto until = Clock::now() + std::chrono::milliseconds(kLineWaitMs);
    while (Clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// A top-level window that keeps the texts of the device-mode changes it gets.
class DevModeWindow final : public Window {
 public:
  DevModeWindow() : Window(ControlKind::kDialog, 0, 0) {}
  std::vector<std::string> printers;

 protected:
  int64_t HandleMessage(const Message& m) override {
    if (m.code != msg::kDevModeChange) return Window::HandleMessage(m);
    printers.push_back(*reinterpret_cast<const std::string*>(m.lparam));
    return 0;
  }
};

// The socket files of the processes that hear broadcasts.
std::vector<std::string> Listening() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(MachineFolderPath(MachineFolder::kBroadcast), ec)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

int64_t MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class BroadcastTest : public ::testing::Test {
 protected:
  BroadcastTest() { UseHeadlessUnlessAsked(); }
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(BroadcastTest, TheWindowsOfAnotherProcessAndOfEveryThreadOfThisOneGetTheText) {
  WindowProcess other("answer");
  ASSERT_EQ(other.ReadLine(), "ready");
  testing::UiThread ui;
  DevModeWindow* on_ui_thread = ui.Run([] {
    auto* w = new DevModeWindow;
    w->CreateWindow(nullptr, Rect::FromSize(0, 0, 50, 50), "ui thread");
    return w;
  });
  DevModeWindow here;  // the sender's own thread
  ASSERT_TRUE(here.CreateWindow(nullptr, Rect::FromSize(0, 0, 50, 50), "sender"));

  EXPECT_TRUE(BroadcastTextMessage(msg::kDevModeChange, "Trevalo M37", 1000));
  EXPECT_EQ(other.ReadLine(), "devmode Trevalo M37");
  EXPECT_EQ(here.printers, std::vector<std::string>{"Trevalo M37"});
  // Each window once: this process is never reached again through its own socket.
  ui.Run([&] { EXPECT_EQ(on_ui_thread->printers, std::vector<std::string>{"Trevalo M37"}); });

  // A process that took its window down listens no more.
  EXPECT_EQ(other.Join(), 0);
  ui.Run([&] { delete on_ui_thread; });
  here.DestroyWindow();
  EXPECT_TRUE(Listening().empty());

  // Only a message whose only parameter is its text crosses.
  EXPECT_FALSE(BroadcastTextMessage(msg::kClose, "x", 1000));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_FALSE(BroadcastTextMessage(msg::kDevModeChange, std::string(kMaxBroadcastText + 1, 'x'), 1000));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(BroadcastTest, AProcessThatNeverAnswersHoldsTheSenderNoLongerThanTheTimeOut) {
  WindowProcess hung("hang");
  ASSERT_EQ(hung.ReadLine(), "ready");
  WindowProcess other("answer");
  ASSERT_EQ(other.ReadLine(), "ready");

  const auto start = Clock::now();
  EXPECT_FALSE(BroadcastTextMessage(msg::kDevModeChange, "M24 Lobby", 1000));
  EXPECT_LT(MillisecondsSince(start), 1000 + 2000);  // the time-out, and slack for a busy machine
  // The one that never answers kept nobody else from the message.
  EXPECT_EQ(other.ReadLine(), "devmode M24 Lobby");
}

TEST_F(BroadcastTest, WhatAProcessThatEndedLeftBehindCostsNothingAndIsCleared) {
  WindowProcess gone("vanish");
  ASSERT_EQ(gone.ReadLine(), "ready");
  ASSERT_EQ(gone.Join(), 0);
  ASSERT_EQ(Listening().size(), 1u);  // it ended without taking its window down

  const auto start = Clock::now();
  EXPECT_TRUE(BroadcastTextMessage(msg::kDevModeChange, "M24 Lobby", 10000));
  EXPECT_LT(MillisecondsSince(start), 5000);  // far below the time-out: nobody was waited for
  EXPECT_TRUE(Listening().empty());
}

}  // namespace
}  // namespace platform::ui
