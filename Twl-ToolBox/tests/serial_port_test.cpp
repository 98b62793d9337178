// The tool box's serial ports against a pseudo-terminal that stands for the
// line (the test holds the far end): listing, opening for one handle,
// configuring, and reads and writes within the port's time-outs.
#include "Twl-ToolBox/twl_tb_serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/portmon/port_table.h"
#include "platform/serial/tests/pseudo_terminal.h"
#include "platform/testing/scoped_machine_root.h"

namespace {

using platform::serial::testing::PseudoTerminal;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMaxDword = 0xFFFFFFFF;

std::vector<uint8_t> Counting(size_t count) {
  std::vector<uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

class TbSerialPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.ok());
    ASSERT_TRUE(platform::portmon::SetPortTransport("COM3:", "serial:" + line_.slave_path() + ",flow=rtscts"));
  }
  void TearDown() override { Twl_Tb_SerialPortClose(port_); }

  void Open() {
    port_ = Twl_Tb_SerialPortOpen("COM3");
    ASSERT_NE(port_, TWL_TB_INVALID_HANDLE_VALUE) << platform::GetLastError();
  }

  platform::testing::ScopedMachineRoot root_;
  PseudoTerminal line_;
  void* port_ = nullptr;
};

TEST_F(TbSerialPort, AvailableAreTheBoundPortsWhoseDeviceExists) {
  ASSERT_TRUE(platform::portmon::SetPortTransport("com12", "serial:" + line_.slave_path()));
  ASSERT_TRUE(platform::portmon::SetPortTransport("COM4:", "serial:/nonexistent/ttyS4"));
  ASSERT_TRUE(platform::portmon::SetPortTransport("COM0:", "serial:" + line_.slave_path()));
  EXPECT_EQ(Twl_Tb_IsSerialPortAvail(3), 1);
  EXPECT_EQ(Twl_Tb_IsSerialPortAvail(12), 1);
  EXPECT_EQ(Twl_Tb_IsSerialPortAvail(4), 0);  // its device is missing
  EXPECT_EQ(Twl_Tb_IsSerialPortAvail(5), 0);
  EXPECT_EQ(Twl_Tb_IsSerialPortAvail(0), 0);  // even though COM0 is there
}

TEST_F(TbSerialPort, OneHandleAtATimeAndCloseIgnoresWhatIsNoHandle) {
  Open();
  EXPECT_EQ(Twl_Tb_SerialPortOpen("COM3"), TWL_TB_INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
  EXPECT_EQ(Twl_Tb_SerialPortOpen("COM9"), TWL_TB_INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
  EXPECT_EQ(Twl_Tb_SerialPortOpen(nullptr), TWL_TB_INVALID_HANDLE_VALUE);

  Twl_Tb_SerialPortClose(nullptr);
  Twl_Tb_SerialPortClose(TWL_TB_INVALID_HANDLE_VALUE);
  Twl_Tb_SerialPortClose(reinterpret_cast<void*>(0x1234));
  Twl_Tb_SerialPortClose(port_);
  // A closed handle is no handle any more.
  uint8_t byte = 0;
  EXPECT_EQ(Twl_Tb_SerialPortRead(port_, &byte, 1), 0u);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidHandle);
  EXPECT_EQ(Twl_Tb_SerialPortConfigure(port_, 9600, 8, 0, 0, 0), 0);
  EXPECT_EQ(Twl_Tb_SerialPortSetTimeouts(port_, 0, 0, 0, 0, 0), 0);
  Open();  // and the port is free again
}

TEST_F(TbSerialPort, ConfigureSetsTheLineAndClearsFlowControl) {
  Open();
  termios line = line_.LineSettings();
  ASSERT_NE(line.c_cflag & CRTSCTS, 0u);  // as the port's entry asks

  // (A pseudo-terminal keeps the rate, stop bits, odd parity's flag, parity
  // checking and flow control of a line; the byte format it does not.)
  ASSERT_EQ(Twl_Tb_SerialPortConfigure(port_, 19200, 7, 1, 2, 0), 1);
  line = line_.LineSettings();
  EXPECT_EQ(cfgetospeed(&line), speed_t{B19200});
  EXPECT_EQ(line.c_cflag & (PARODD | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(line.c_iflag & INPCK, 0u);
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);

  // Only bit 0 asks for parity checking.
  ASSERT_EQ(Twl_Tb_SerialPortConfigure(port_, 9600, 8, 2, 1, 2), 1);
  line = line_.LineSettings();
  EXPECT_EQ(cfgetospeed(&line), speed_t{B9600});
  EXPECT_EQ(line.c_cflag & (PARODD | CSTOPB), tcflag_t{PARODD | CSTOPB});
  EXPECT_EQ(line.c_iflag & INPCK, 0u);

  // What the line cannot take leaves it as it was.
  EXPECT_EQ(Twl_Tb_SerialPortConfigure(port_, 9600, 9, 0, 0, 0), 0);
  EXPECT_EQ(Twl_Tb_SerialPortConfigure(port_, 12345, 8, 0, 0, 0), 0);
  EXPECT_EQ(Twl_Tb_SerialPortConfigure(port_, 9600, 8, 0, 7, 0), 0);
  EXPECT_EQ(line_.LineSettings().c_cflag, line.c_cflag);
}

TEST_F(TbSerialPort, ReadsAndWritesWithinTheTimeouts) {
  Open();
  // A silent line: the read ends after its total time-out with nothing.
  ASSERT_EQ(Twl_Tb_SerialPortSetTimeouts(port_, 0, 0, 300, 0, 1000), 1);
  uint8_t buffer[64] = {};
  Clock::time_point start = Clock::now();
  EXPECT_EQ(Twl_Tb_SerialPortRead(port_, buffer, 10), 0u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290));

  // The total grows with the count: 10 bytes at 50 ms each and 100 more.
  ASSERT_EQ(Twl_Tb_SerialPortSetTimeouts(port_, 0, 50, 100, 0, 1000), 1);
  start = Clock::now();
  EXPECT_EQ(Twl_Tb_SerialPortRead(port_, buffer, 10), 0u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(590));

  // What is asked for and there returns at once; a short answer after the
  // pause between bytes.
  ASSERT_TRUE(line_.Send({0x1B, 0xFF, 0x02, 0x0E}));
  ASSERT_EQ(Twl_Tb_SerialPortSetTimeouts(port_, 100, 0, 10000, 0, 1000), 1);
  EXPECT_EQ(Twl_Tb_SerialPortRead(port_, buffer, 4), 4u);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0x1B, 0xFF, 0x02, 0x0E}));
  ASSERT_TRUE(line_.Send({1, 2, 3}));
  start = Clock::now();
  EXPECT_EQ(Twl_Tb_SerialPortRead(port_, buffer, 10), 3u);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(5000));

  // Interval "maximum" with no totals: whatever has arrived, at once.
  ASSERT_EQ(Twl_Tb_SerialPortSetTimeouts(port_, kMaxDword, 0, 0, 0, 1000), 1);
  EXPECT_EQ(Twl_Tb_SerialPortRead(port_, buffer, 10), 0u);
  ASSERT_TRUE(line_.Send({7, 8}));
  // (the bytes cross the pseudo-terminal in a moment)
  uint32_t got = 0;
  for (int i = 0; i < 100 && got == 0; ++i) {
    got = Twl_Tb_SerialPortRead(port_, buffer, 10);
    if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, 2u);

  const uint8_t command[] = {0x1D, 0x61, 0x01};
  EXPECT_EQ(Twl_Tb_SerialPortWrite(port_, command, sizeof command), 3u);
  EXPECT_EQ(line_.Receive(3), (std::vector<uint8_t>{0x1D, 0x61, 0x01}));
  EXPECT_EQ(Twl_Tb_SerialPortWrite(port_, nullptr, 3), 0u);
  EXPECT_EQ(Twl_Tb_SerialPortRead(port_, nullptr, 3), 0u);
}

// Counts travel as 16 bits: 70000 asks the port for 70000 - 65536 = 4464.
TEST_F(TbSerialPort, CountsAboveSixteenBitsKeepTheirLowBits) {
  Open();
  ASSERT_EQ(Twl_Tb_SerialPortSetTimeouts(port_, 500, 0, 10000, 0, 10000), 1);
  const std::vector<uint8_t> sent = Counting(5000);
  std::future<bool> sender = std::async(std::launch::async, [&] { return line_.Send(sent); });
  std::vector<uint8_t> buffer(70000);
  uint32_t read = 0;
  while (read < 4464) {
    const uint32_t got = Twl_Tb_SerialPortRead(port_, buffer.data() + read, 70000 - read);
    if (got == 0) break;
    read += got;
  }
  EXPECT_EQ(read, 4464u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4464, sent.begin()));
  EXPECT_EQ(Twl_Tb_SerialPortRead(port_, buffer.data(), 70000), 5000u - 4464u);  // the rest is still there
  EXPECT_TRUE(sender.get());

  std::future<std::vector<uint8_t>> received =
      std::async(std::launch::async, [&] { return line_.Receive(70000, 1000); });
  EXPECT_EQ(Twl_Tb_SerialPortWrite(port_, Counting(70000).data(), 70000), 4464u);
  EXPECT_EQ(received.get().size(), 4464u);
}

}  // namespace
