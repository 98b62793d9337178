// One opener per printer line on every road, under every name of the line:
// the test stands for the printers (a simulated printer's socket, a network
// printer listening on the loopback address, a USB device node, a serial line)
// and opens each line a second time while it is held.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/portmon/port_table.h"
#include "platform/portmon/tests/test_support.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::portmon::testing {
namespace {

namespace fs = std::filesystem;

// A printer line: its transport spec, other specs that reach the same line,
// and a spec of another line of the same road.
struct Line {
  std::string road;
  std::string spec;
  std::vector<std::string> aliases;
  std::string other;
  int listener = -1;  // where an opener knocks, when the road has one
};

// Takes every connection waiting at `listener`, so the next one is seen.
void TakeWaitingConnections(int listener) {
  if (listener < 0) return;
  pollfd waiting{listener, POLLIN, 0};
  while (poll(&waiting, 1, 0) == 1) TestFd(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
}

bool SomebodyKnocked(int listener) {
  pollfd waiting{listener, POLLIN, 0};
  return listener >= 0 && poll(&waiting, 1, 50) == 1;
}

class LineHoldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names through a linked folder and a linked file, and spelled with
    // dots and doubled slashes, all lead to one file.
    const std::string root = root_.path().string();
    fs::create_directory_symlink(root_.path(), root_.path() / "linked-folder");

    const std::string socket_path = root + "/printer.sock";
    const std::string other_socket = root + "/other.sock";
    sim_listener_ = ListenUnix(socket_path);
    other_sim_listener_ = ListenUnix(other_socket);
    ASSERT_GE(sim_listener_.get(), 0);
    ASSERT_GE(other_sim_listener_.get(), 0);
    fs::create_symlink(socket_path, root_.path() / "linked.sock");
    lines_.push_back({"simulated printer", "sim:" + socket_path,
                      {"sim:" + root + "/./printer.sock", "sim:" + root + "//printer.sock",
                       "sim:" + root + "/linked.sock", "sim:" + root + "/linked-folder/printer.sock"},
                      "sim:" + other_socket, sim_listener_.get()});

    uint16_t port = 0;
    uint16_t other_port = 0;
    tcp_listener_ = ListenTcp(&port);
    other_tcp_listener_ = ListenTcp(&other_port);
    ASSERT_GE(tcp_listener_.get(), 0);
    ASSERT_GE(other_tcp_listener_.get(), 0);
    const std::string service = std::to_string(port);
    lines_.push_back({"TCP", "tcp:127.0.0.1:" + service,
                      {"tcp:localhost:" + service, "tcp:LocalHost:" + service, "tcp:127.1:" + service},
                      "tcp:127.0.0.1:" + std::to_string(other_port), tcp_listener_.get()});

    fs::create_symlink("/dev/null", root_.path() / "lp0");
    lines_.push_back({"USB",
                      "usb:/dev/null",
                      {"usb:/dev/./null", "usb://dev/null", "usb:" + root + "/lp0"},
                      "usb:/dev/zero"});

    ASSERT_NO_FATAL_FAILURE(OpenTerminal(&terminal_, &terminal_path_));
    ASSERT_NO_FATAL_FAILURE(OpenTerminal(&other_terminal_, &other_terminal_path_));
    fs::create_symlink(terminal_path_, root_.path() / "ttyPrinter");
    lines_.push_back({"serial",
                      "serial:" + terminal_path_,
                      {"serial:" + terminal_path_ + ",baud=9600", "serial:" + root + "/ttyPrinter"},
                      "serial:" + other_terminal_path_});
  }

  // A pseudo-terminal: the test keeps the master, the port opens the slave.
  static void OpenTerminal(TestFd* master, std::string* slave_path) {
    *master = TestFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(master->get(), 0);
    ASSERT_EQ(grantpt(master->get()), 0);
    ASSERT_EQ(unlockpt(master->get()), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master->get(), name, sizeof(name)), 0);
    *slave_path = name;
  }

  platform::testing::ScopedMachineRoot root_;
  TestFd sim_listener_;
  TestFd other_sim_listener_;
  TestFd tcp_listener_;
  TestFd other_tcp_listener_;
  TestFd terminal_;
  TestFd other_terminal_;
  std::string terminal_path_;
  std::string other_terminal_path_;
  std::vector<Line> lines_;
};

// While a port holds a line, every other port bound to that line under any of
// its names is refused at once, without knocking at the printer; another line
// of the road opens. Once the holder closes, each of them opens.
TEST_F(LineHoldTest, ALineHasOneOpenerUnderEveryNameOnEveryRoad) {
  for (const Line& line : lines_) {
    SCOPED_TRACE(line.road);
    ASSERT_TRUE(SetPortTransport("HOLDER", line.spec));
    std::vector<std::string> same_line = {"SECOND"};
    ASSERT_TRUE(SetPortTransport("SECOND", line.spec));
    for (size_t i = 0; i < line.aliases.size(); ++i) {
      const std::string port = "ALIAS" + std::to_string(i);
      ASSERT_TRUE(SetPortTransport(port, line.aliases[i])) << line.aliases[i];
      same_line.push_back(port);
    }
    ASSERT_TRUE(SetPortTransport("OTHER", line.other));

    auto holder = std::make_unique<OpenedPort>();
    ASSERT_TRUE(holder->Open("HOLDER")) << GetLastError();
    TakeWaitingConnections(line.listener);
    for (const std::string& port : same_line) {
      spooler::PortHandle handle = nullptr;
      EXPECT_EQ(Monitor().OpenPort(port.c_str(), &handle), 0) << port << " " << *GetPortTransport(port);
      EXPECT_EQ(GetLastError(), kErrorAccessDenied) << port << " " << *GetPortTransport(port);
      if (handle) Monitor().ClosePort(handle);
    }
    EXPECT_FALSE(SomebodyKnocked(line.listener)) << "a refused opener connected to the printer";
    {
      OpenedPort other;
      EXPECT_TRUE(other.Open("OTHER")) << GetLastError();
    }

    holder.reset();
    for (const std::string& port : same_line) {
      OpenedPort next;
      EXPECT_TRUE(next.Open(port)) << port << " " << *GetPortTransport(port) << ": " << GetLastError();
      TakeWaitingConnections(line.listener);
    }
  }
}

}  // namespace
}  // namespace platform::portmon::testing
