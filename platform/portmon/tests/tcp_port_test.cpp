// Ports of a network printer: the test listens on the loopback address and
// stands for the printer.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/core/last_error.h"
#include "platform/portmon/port_table.h"
#include "platform/portmon/tests/test_support.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::portmon::testing {
namespace {

class TcpPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = ListenTcp(&tcp_port_);
    ASSERT_GE(listener_.get(), 0);
    ASSERT_TRUE(SetPortTransport("TCP1", "tcp:127.0.0.1:" + std::to_string(tcp_port_)));
  }

  platform::testing::ScopedMachineRoot root_;
  TestFd listener_;
  uint16_t tcp_port_ = 0;
};

TEST_F(TcpPortTest, BytesTravelBothWaysAndAClosedPeerFailsTheNextCallAndTheOneAfterConnectsAgain) {
  OpenedPort port;
  ASSERT_TRUE(port.Open("tcp1")) << GetLastError();
  TestFd printer = AcceptWithin(listener_.get());
  ASSERT_GE(printer.get(), 0);

  uint32_t written = 0;
  ASSERT_TRUE(port.Write(Bytes("\x1D\x61\x01"), &written));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(ReadUpTo(printer.get(), 3), Bytes("\x1D\x61\x01"));

  ASSERT_TRUE(port.SetTimeouts({0, 0, kPatienceMs, 0, kPatienceMs}));
  ASSERT_TRUE(WriteAll(printer.get(), Bytes("status")));
  std::vector<uint8_t> answer;
  ASSERT_TRUE(port.Read(6, &answer));
  EXPECT_EQ(answer, Bytes("status"));

  EXPECT_FALSE(port.Reset());
  EXPECT_EQ(GetLastError(), kErrorNotSupported);

  printer.Close();
  EXPECT_FALSE(port.Read(6, &answer));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);

  // The printer is there again: the next call connects anew.
  ASSERT_TRUE(port.Write(Bytes("again"), &written)) << GetLastError();
  const TestFd back = AcceptWithin(listener_.get());
  ASSERT_GE(back.get(), 0);
  EXPECT_EQ(ReadUpTo(back.get(), 5), Bytes("again"));
}

TEST_F(TcpPortTest, ARefusedConnectionFailsTheOpen) {
  listener_.Close();  // nobody listens on the port any more
  spooler::PortHandle handle = nullptr;
  EXPECT_EQ(Monitor().OpenPort("TCP1", &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorOpenFailed);
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
}  // namespace platform::portmon::testing
