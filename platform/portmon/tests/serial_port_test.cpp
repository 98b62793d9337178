// Ports of a serial printer: the port opens the slave side of a
// pseudo-terminal, the test holds the master side and stands for the printer.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/last_error.h"
#include "platform/portmon/port_table.h"
#include "platform/portmon/tests/test_support.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::portmon::testing {
namespace {

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenTerminal(master_, slave_path_)); }

  // A new pseudo-terminal: the test keeps its master side, `path` names its slave.
  static void OpenTerminal(TestFd& master, std::string& path) {
    master = TestFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(master.get(), 0);
    ASSERT_EQ(grantpt(master.get()), 0);
    ASSERT_EQ(unlockpt(master.get()), 0);
    char name[128];
    ASSERT_EQ(ptsname_r(master.get(), name, sizeof(name)), 0);
    path = name;
  }

  // The line settings as the port left them (the master reads the slave's).
  termios LineSettings() const {
    termios settings{};
    EXPECT_EQ(tcgetattr(master_.get(), &settings), 0);
    return settings;
  }

  platform::testing::ScopedMachineRoot root_;
  TestFd master_;
  std::string slave_path_;
};

TEST_F(SerialPortTest, TheLineIsRaw8N1AtTheBaudRateOfItsSpec) {
  struct Case {
    std::string options;
    speed_t speed;
    bool hardware_flow;
    bool software_flow;
  };
  const Case cases[] = {
      {"", B115200, false, false},
      {",baud=9600", B9600, false, false},
      {",baud=19200,flow=rtscts", B19200, true, false},
      {",flow=xonxoff", B115200, false, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetPortTransport("COM3:", "serial:" + slave_path_ + c.options));
    OpenedPort port;
    ASSERT_TRUE(port.Open("COM3:")) << c.options << ": " << GetLastError();
    const termios settings = LineSettings();
    EXPECT_EQ(cfgetospeed(&settings), c.speed) << c.options;
    EXPECT_EQ(cfgetispeed(&settings), c.speed) << c.options;
    EXPECT_EQ(settings.c_cflag & CSIZE, tcflag_t{CS8}) << c.options;
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u) << c.options;
    EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, c.hardware_flow) << c.options;
    EXPECT_EQ((settings.c_iflag & IXON) != 0, c.software_flow) << c.options;
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.options;
    EXPECT_EQ(settings.c_oflag & OPOST, 0u) << c.options;
  }
}

TEST_F(SerialPortTest, EveryByteValuePassesBothWaysAndAHangUpFailsTheNextCall) {
  ASSERT_TRUE(SetPortTransport("COM3:", "serial:" + slave_path_ + ",baud=9600"));
  OpenedPort port;
  ASSERT_TRUE(port.Open("COM3:")) << GetLastError();
  ASSERT_TRUE(port.SetTimeouts({0, 0, kPatienceMs, 0, kPatienceMs}));

  // Line ends, interrupt and flow control characters are data on a raw line.
  const std::vector<uint8_t> data = Bytes(std::string("\x1B\x40\r\n\x03\x11\x13\x1A\x7F\xFF\0\x0A", 12));
  uint32_t written = 0;
  ASSERT_TRUE(port.Write(data, &written));
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(ReadUpTo(master_.get(), data.size()), data);

  ASSERT_TRUE(WriteAll(master_.get(), data));
  std::vector<uint8_t> answer;
  ASSERT_TRUE(port.Read(static_cast<uint32_t>(data.size()), &answer));
  EXPECT_EQ(answer, data);

  EXPECT_FALSE(port.Reset());
  EXPECT_EQ(GetLastError(), kErrorNotSupported);

  // The printer side goes away: the call fails instead of waiting its time-out.
  master_.Close();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.Read(4, &answer));
  EXPECT_NE(GetLastError(), kErrorSuccess);
  EXPECT_FALSE(port.Write(data, &written));
  EXPECT_NE(GetLastError(), kErrorSuccess);
  EXPECT_LT(ElapsedMs(start), kPatienceMs / 2);
}

// A serial printer behind a USB adapter that was pulled out and put back, or
// switched off and on, comes back as a new device under the same name: the
// port opens it again at the next call instead of failing every call for good.
TEST_F(SerialPortTest, ALineWhoseDeviceWentAwayIsOpenedAgainByItsName) {
  const std::filesystem::path link = root_.path() / "printer-tty";
  std::filesystem::create_symlink(slave_path_, link);
  ASSERT_TRUE(SetPortTransport("COM3:", "serial:" + link.string()));
  OpenedPort port;
  ASSERT_TRUE(port.Open("COM3:")) << GetLastError();
  ASSERT_TRUE(port.SetTimeouts({0, 0, kPatienceMs, 0, kPatienceMs}));
  uint32_t written = 0;
  ASSERT_TRUE(port.Write(Bytes("one"), &written));
  EXPECT_EQ(ReadUpTo(master_.get(), 3), Bytes("one"));

  master_.Close();
  EXPECT_FALSE(port.Write(Bytes("lost"), &written)) << "a call on the gone device fails";

  TestFd master;
  std::string path;
  ASSERT_NO_FATAL_FAILURE(OpenTerminal(master, path));
  std::filesystem::remove(link);
  std::filesystem::create_symlink(path, link);
  ASSERT_TRUE(port.Write(Bytes("two"), &written)) << GetLastError();
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(ReadUpTo(master.get(), 3), Bytes("two"));
}

// A serial printer can only be reset in its own language: a reset asked
// beside the port that holds its line is passed to that port, whose next
// transfer fails once without sending anything, whatever name the line goes
// by; the one after goes on.
TEST_F(SerialPortTest, AResetAskedBesideTheOpenPortIsPassedToIt) {
  ASSERT_TRUE(SetPortTransport("COM3:", "serial:" + slave_path_ + ",baud=9600"));
  const std::string link = (root_.path() / "printer-line").string();
  ASSERT_EQ(symlink(slave_path_.c_str(), link.c_str()), 0);
  ASSERT_TRUE(SetPortTransport("COM9:", "serial:" + link));
  EXPECT_FALSE(ResetPrinterAtPort("COM3:"));
  EXPECT_EQ(GetLastError(), kErrorNotSupported) << "nobody holds the line";

  OpenedPort port;
  ASSERT_TRUE(port.Open("COM3:")) << GetLastError();
  ASSERT_TRUE(ResetPrinterAtPort("COM9:")) << GetLastError();
  uint32_t written = 9;
  EXPECT_FALSE(port.Write(Bytes("held"), &written));
  EXPECT_EQ(GetLastError(), kErrorBusReset);
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(port.Write(Bytes("next"), &written));
  EXPECT_EQ(ReadUpTo(master_.get(), 4), Bytes("next"));
}

// Unlike a printer-class or network port, a serial port's read keeps to its
// time-outs: part of the count waits out the total time-out.
TEST_F(SerialPortTest, AReadWaitsOutItsTimeOutForTheRestOfItsCount) {
  ASSERT_TRUE(SetPortTransport("COM3:", "serial:" + slave_path_ + ",baud=9600"));
  OpenedPort port;
  ASSERT_TRUE(port.Open("COM3:")) << GetLastError();
  ASSERT_TRUE(port.SetTimeouts({0, 0, 200, 0, kPatienceMs}));
  ASSERT_TRUE(WriteAll(master_.get(), Bytes("abc")));
  EXPECT_EQ(Monitor().WaitPortReadable(port.handle(), kPatienceMs), 1);
  std::vector<uint8_t> answer;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.Read(10, &answer));
  EXPECT_EQ(answer, Bytes("abc"));
  EXPECT_GE(ElapsedMs(start), 200);
}

TEST_F(SerialPortTest, ADeviceThatIsNoTerminalDoesNotOpen) {
  ASSERT_TRUE(SetPortTransport("COM4:", "serial:/dev/null"));
  spooler::PortHandle handle = nullptr;
  EXPECT_EQ(Monitor().OpenPort("COM4:", &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorOpenFailed);
}

}  // namespace
}  // namespace platform::portmon::testing
