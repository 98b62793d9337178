// Ports of a network printer: the test listens on the loopback address and
// stands for the printer.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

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

// A printer that closed the connection while the port was idle (as network
// printers do after a while): the next write fails before it sends anything,
// so no byte vanishes into the dead connection, and the one after connects
// anew and arrives whole.
TEST_F(TcpPortTest, AWriteAfterThePeerHungUpFailsWithoutSendingAnything) {
  OpenedPort port;
  ASSERT_TRUE(port.Open("TCP1")) << GetLastError();
  TestFd printer = AcceptWithin(listener_.get());
  ASSERT_GE(printer.get(), 0);
  printer.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its end reaches the port

  uint32_t written = 9;
  EXPECT_FALSE(port.Write(Bytes("lost?"), &written));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(port.Write(Bytes("whole"), &written)) << GetLastError();
  const TestFd back = AcceptWithin(listener_.get());
  ASSERT_GE(back.get(), 0);
  EXPECT_EQ(ReadUpTo(back.get(), 5), Bytes("whole"));
}

// A TCP printer has no reset request, whether it can be reached or not: its
// holder tells the two apart and resets it in the printer's own language. A
// reset asked beside the port is passed to it: its next transfer fails once,
// sending nothing, and the one after goes on. Without an open port on the
// printer's line there is nobody to pass it to.
TEST_F(TcpPortTest, AResetAskedBesideTheOpenPortIsPassedToIt) {
  ASSERT_TRUE(SetPortTransport("COM4:", "tcp:127.0.0.1:" + std::to_string(tcp_port_)));
  EXPECT_FALSE(ResetPrinterAtPort("TCP1"));
  EXPECT_EQ(GetLastError(), kErrorNotSupported);

  OpenedPort port;
  ASSERT_TRUE(port.Open("TCP1")) << GetLastError();
  TestFd printer = AcceptWithin(listener_.get());
  ASSERT_GE(printer.get(), 0);
  for (const char* asked_at : {"TCP1", "COM4:"}) {
    SCOPED_TRACE(asked_at);
    ASSERT_TRUE(ResetPrinterAtPort(asked_at)) << GetLastError();
    uint32_t written = 9;
    EXPECT_FALSE(port.Write(Bytes("held"), &written));
    EXPECT_EQ(GetLastError(), kErrorBusReset);
    EXPECT_EQ(written, 0u);
    ASSERT_TRUE(port.Write(Bytes("next"), &written)) << GetLastError();
    EXPECT_EQ(ReadUpTo(printer.get(), 4), Bytes("next")) << "the same connection goes on";
  }
  ASSERT_TRUE(ResetPrinterAtPort("TCP1"));
  std::vector<uint8_t> answer;
  EXPECT_FALSE(port.Read(1, &answer)) << "a read reports it as well";
  EXPECT_EQ(GetLastError(), kErrorBusReset);

  listener_.Close();
  printer.Close();
  EXPECT_FALSE(port.Reset());
  EXPECT_EQ(GetLastError(), kErrorNotSupported) << "not taken for a printer out of reach";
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
