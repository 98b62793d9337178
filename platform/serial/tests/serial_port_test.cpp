// Serial ports by device name: which ports the machine lists, how a port is
// found and held, and what each line setting does to the terminal device. A
// pseudo-terminal stands for the line.
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/last_error.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/portmon/port_monitor.h"
#include "platform/portmon/port_table.h"
#include "platform/serial/termios_settings.h"
#include "platform/serial/tests/pseudo_terminal.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::serial {
namespace {

using testing::PseudoTerminal;

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.ok());
    ASSERT_TRUE(portmon::SetPortTransport("COM3:", "serial:" + line_.slave_path() + ",baud=9600"));
  }

  platform::testing::ScopedMachineRoot root_;
  PseudoTerminal line_;
};

TEST_F(SerialPortTest, ListsTheBoundSerialLinesWhoseDeviceExists) {
  ASSERT_TRUE(portmon::SetPortTransport("COM4:", "serial:/nonexistent/ttyS4"));
  ASSERT_TRUE(portmon::SetPortTransport("COM5:", "tcp:127.0.0.1"));
  ASSERT_TRUE(portmon::SetPortTransport("COM16", "serial:" + line_.slave_path()));
  ASSERT_TRUE(portmon::SetPortTransport("USB001", "usb:/dev/null"));
  EXPECT_EQ(ListSerialDevices(), (std::vector<std::string>{"COM3", "COM16"}));
}

TEST_F(SerialPortTest, OpensByDeviceNameForOneHandleAtATime) {
  for (const char* name : {"COM3", "//./COM3", "\\\\.\\com3"}) {
    std::unique_ptr<SerialPort> port = SerialPort::Open(name);
    ASSERT_NE(port, nullptr) << name << ": " << GetLastError();
    // The line starts raw with the settings of its entry.
    const termios settings = line_.LineSettings();
    EXPECT_EQ(cfgetospeed(&settings), speed_t{B9600});
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t{CS8});
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);

    EXPECT_EQ(SerialPort::Open("COM3"), nullptr) << name;
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  }
  EXPECT_EQ(SerialPort::Open("COM9"), nullptr);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  ASSERT_TRUE(portmon::SetPortTransport("COM4:", "serial:/dev/null"));
  EXPECT_EQ(SerialPort::Open("COM4"), nullptr);
  EXPECT_EQ(GetLastError(), kErrorOpenFailed);
}

// Who opens a line: a program through its serial port, or the spooler
// through the port monitor's port of the same entry.
enum class Opener { kProgram, kSpooler };

const char* NameOf(Opener opener) { return opener == Opener::kProgram ? "program" : "spooler"; }

// The line held as one opener holds it, given back on destruction. Check
// held() (the thread last error tells why not).
class HeldLine {
 public:
  explicit HeldLine(Opener opener) {
    if (opener == Opener::kProgram) {
      port_ = SerialPort::Open("COM3");
    } else if (!portmon::LocalPortMonitor()->OpenPort("COM3:", &handle_)) {
      handle_ = nullptr;
    }
  }
  ~HeldLine() {
    if (handle_ != nullptr) portmon::LocalPortMonitor()->ClosePort(handle_);
  }
  HeldLine(const HeldLine&) = delete;
  HeldLine& operator=(const HeldLine&) = delete;
  bool held() const { return port_ != nullptr || handle_ != nullptr; }

 private:
  std::unique_ptr<SerialPort> port_;
  spooler::PortHandle handle_ = nullptr;
};

// A program and the spooler never write into one line at once: whoever comes
// second, in another process, is refused until the first has let go. The
// line is also marked exclusive for programs that open the device without
// asking, and the mark goes with its holder.
TEST_F(SerialPortTest, OneProcessHoldsALineWhetherProgramOrSpooler) {
  // Opened before anyone holds the line, to look at the terminal's mark.
  const int observer = ::open(line_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(observer, 0);
  const auto exclusive = [observer] {
    int mark = -1;
    return ::ioctl(observer, TIOCGEXCL, &mark) == 0 ? mark : -1;
  };
  const struct {
    Opener first, second;
  } cases[] = {
      {Opener::kProgram, Opener::kSpooler},
      {Opener::kSpooler, Opener::kProgram},
      {Opener::kProgram, Opener::kProgram},
      {Opener::kSpooler, Opener::kSpooler},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.first)) + " first, then " + NameOf(c.second));
    ipc::testing::CrossProcessSignal taken, let_go, gone;
    ipc::testing::ChildProcess first([&] {
      {
        HeldLine line(c.first);
        if (!line.held()) return 1;
        taken.Notify();
        if (!let_go.Await()) return 2;
      }
      gone.Notify();
      return 0;
    });
    ASSERT_TRUE(taken.Await());
    EXPECT_EQ(exclusive(), 1);
    {
      HeldLine second(c.second);
      EXPECT_FALSE(second.held());
      EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    }
    let_go.Notify();
    ASSERT_TRUE(gone.Await());
    EXPECT_EQ(exclusive(), 0);
    {
      HeldLine second(c.second);
      EXPECT_TRUE(second.held()) << GetLastError();
      EXPECT_EQ(exclusive(), 1);
    }
    EXPECT_EQ(exclusive(), 0);
    EXPECT_EQ(first.Join(), 0);
  }
  ::close(observer);
}

// Every code on a termios record of its own: a pseudo-terminal would keep
// only some of the flags.
TEST(TermiosSettings, EveryCodeBecomesItsFlags) {
  struct Case {
    uint32_t baud;
    uint8_t size;
    uint8_t parity;
    uint8_t stop_bits;
    bool parity_check;
    speed_t speed;
    tcflag_t cflag;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
  };
  const Case cases[] = {
      {115200, 8, kNoParity, kOneStopBit, false, B115200, CS8},
      {19200, 7, kEvenParity, kOneStopBit, true, B19200, CS7 | PARENB},
      {4800, 7, kOddParity, kTwoStopBits, true, B4800, CS7 | PARENB | PARODD | CSTOPB},
      {9600, 8, kMarkParity, kOneStopBit, false, B9600, CS8 | PARENB | PARODD | CMSPAR},
      {9600, 6, kSpaceParity, kTwoStopBits, false, B9600, CS6 | PARENB | CMSPAR | CSTOPB},
      {300, 5, kNoParity, kOneAndHalfStopBits, false, B300, CS5 | CSTOPB},
  };
  for (const Case& c : cases) {
    LineSettings s;
    s.baud_rate = c.baud;
    s.byte_size = c.size;
    s.parity = c.parity;
    s.stop_bits = c.stop_bits;
    s.parity_check = c.parity_check;
    ASSERT_TRUE(IsValidLineSettings(s)) << c.baud;
    termios t{};
    t.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS;  // whatever was set before
    t.c_iflag = IXON | IXOFF | ICRNL | INPCK;
    t.c_lflag = ICANON | ECHO;
    ApplyLineSettings(s, &t);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
    EXPECT_EQ(cfgetispeed(&t), c.speed) << c.baud;
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), c.cflag) << c.baud;
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity_check) << c.baud;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  }
  LineSettings flow;
  flow.baud_rate = 9600;
  flow.cts_output_flow = flow.xon_xoff_output = flow.xon_xoff_input = true;
  termios t{};
  ApplyLineSettings(flow, &t);
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t{IXON | IXOFF});

  LineSettings good;
  good.baud_rate = 9600;
  const auto with = [&](auto change) {
    LineSettings s = good;
    change(s);
    return s;
  };
  const LineSettings refused[] = {
      with([](LineSettings& s) { s.baud_rate = 12345; }),
      with([](LineSettings& s) { s.byte_size = 4; }),
      with([](LineSettings& s) { s.byte_size = 9; }),
      with([](LineSettings& s) { s.parity = 5; }),
      with([](LineSettings& s) { s.stop_bits = 3; }),
      with([](LineSettings& s) { s.byte_size = 8, s.stop_bits = kOneAndHalfStopBits; }),
      with([](LineSettings& s) { s.byte_size = 5, s.stop_bits = kTwoStopBits; }),
  };
  for (const LineSettings& s : refused) EXPECT_FALSE(IsValidLineSettings(s));
}

TEST_F(SerialPortTest, LineSettingsReachTheDeviceAndBadOnesAreRefused) {
  std::unique_ptr<SerialPort> port = SerialPort::Open("COM3");
  ASSERT_NE(port, nullptr) << GetLastError();
  LineSettings settings = port->GetLineSettings();
  EXPECT_EQ(settings.baud_rate, 9600u);  // from the port's entry
  settings.baud_rate = 19200;
  settings.stop_bits = kTwoStopBits;
  settings.parity_check = true;
  ASSERT_TRUE(port->SetLineSettings(settings));
  EXPECT_EQ(port->GetLineSettings(), settings);
  termios line = line_.LineSettings();
  EXPECT_EQ(cfgetospeed(&line), speed_t{B19200});
  EXPECT_NE(line.c_cflag & CSTOPB, 0u);
  EXPECT_NE(line.c_iflag & INPCK, 0u);

  LineSettings refused = settings;
  refused.byte_size = 9;
  EXPECT_FALSE(port->SetLineSettings(refused));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_EQ(port->GetLineSettings(), settings);
  line = line_.LineSettings();
  EXPECT_EQ(cfgetospeed(&line), speed_t{B19200});
}

}  // namespace
}  // namespace platform::serial
