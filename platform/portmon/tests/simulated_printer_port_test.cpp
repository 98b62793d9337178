// Ports of a simulated printer: the test stands for the printer at the far end
// of the Unix socket (and of its control socket).
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/portmon/port_monitor.h"
#include "platform/portmon/port_table.h"
#include "platform/portmon/tests/test_support.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::portmon::testing {
namespace {

constexpr uint32_t kMax = 0xFFFFFFFF;

class SimulatedPrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    socket_path_ = (root_.path() / "printer.sock").string();
    listener_ = ListenUnix(socket_path_);
    ASSERT_GE(listener_.get(), 0);
    ASSERT_TRUE(SetPortTransport("SIM1", "sim:" + socket_path_));
  }

  // Opens the port and takes the printer's end of the connection.
  void Connect() {
    ASSERT_TRUE(port_.Open("SIM1")) << GetLastError();
    printer_ = AcceptWithin(listener_.get());
    ASSERT_GE(printer_.get(), 0);
  }

  platform::testing::ScopedMachineRoot root_;
  std::string socket_path_;
  TestFd listener_;
  OpenedPort port_;
  TestFd printer_;
};

TEST_F(SimulatedPrinterPortTest, BytesTravelBothWaysUnchangedWithOrWithoutADocument) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  std::vector<uint8_t> every_byte(256);
  std::iota(every_byte.begin(), every_byte.end(), 0);

  uint32_t written = 0;
  ASSERT_TRUE(port_.Write(every_byte, &written));  // no document started
  EXPECT_EQ(written, 256u);
  EXPECT_EQ(ReadUpTo(printer_.get(), 256), every_byte);

  ASSERT_EQ(Monitor().StartDocPort(port_.handle(), "Trevalo M37", 4, 1, nullptr), 1);
  ASSERT_TRUE(port_.Write(Bytes("\x1B@ticket"), &written));
  ASSERT_EQ(Monitor().EndDocPort(port_.handle()), 1);
  ASSERT_TRUE(port_.Write(Bytes("after"), &written));
  EXPECT_EQ(ReadUpTo(printer_.get(), 13), Bytes("\x1B@ticketafter"));

  // A port never given time-outs hands out what has arrived and returns.
  std::vector<uint8_t> answer;
  ASSERT_TRUE(port_.Read(64, &answer));
  EXPECT_TRUE(answer.empty());
  ASSERT_TRUE(WriteAll(printer_.get(), every_byte));
  ASSERT_TRUE(port_.SetTimeouts({0, 0, kPatienceMs, 0, 0}));
  ASSERT_TRUE(port_.Read(256, &answer));
  EXPECT_EQ(answer, every_byte);
}

struct ReadCase {
  const char* label;
  CommTimeouts timeouts;
  std::string printer_sends;
  uint32_t count;
  std::string expected;
  int64_t at_least_ms;  // the read must have waited this long
  bool ends_early;      // and must not have waited out its long total time-out
};

TEST_F(SimulatedPrinterPortTest, ReadsReturnWhatArrivedWithinTheirTimeOut) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const uint32_t kLong = kPatienceMs;
  const std::vector<ReadCase> cases = {
      {"nothing arrives: 0 bytes after the constant", {0, 0, 150, 0, 0}, "", 10, "", 150, false},
      {"nothing arrives: 0 bytes after count times multiplier", {0, 20, 0, 0, 0}, "", 5, "", 100, false},
      // As a printer-class read completes on a short packet: no waiting out
      // the time-out once the answer is there (a serial port does wait).
      {"some arrive: those at once", {0, 0, kLong, 0, 0}, "abc", 10, "abc", 0, true},
      {"the full count ends the read", {0, 0, kLong, 0, 0}, "abcd", 4, "abcd", 0, true},
      {"more than the count: the rest stays", {0, 0, kLong, 0, 0}, "efgh", 2, "ef", 0, true},
      {"what stayed is read next", {0, 0, kLong, 0, 0}, "", 2, "gh", 0, true},
      {"at once, with what is there", {kMax, 0, 0, 0, 0}, "xyz", 10, "xyz", 0, true},
      {"at once, with nothing", {kMax, 0, 0, 0, 0}, "", 10, "", 0, true},
      {"return at the first bytes", {kMax, kMax, kLong, 0, 0}, "12", 10, "12", 0, true},
      {"an interval changes nothing: the first bytes end it", {50, 0, kLong, 0, 0}, "34", 10, "34", 0, true},
  };
  for (const ReadCase& c : cases) {
    ASSERT_TRUE(port_.SetTimeouts(c.timeouts)) << c.label;
    ASSERT_TRUE(WriteAll(printer_.get(), Bytes(c.printer_sends))) << c.label;
    std::vector<uint8_t> answer;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(port_.Read(c.count, &answer)) << c.label << ": " << GetLastError();
    const int64_t elapsed = ElapsedMs(start);
    EXPECT_EQ(answer, Bytes(c.expected)) << c.label;
    EXPECT_GE(elapsed, c.at_least_ms) << c.label;
    if (c.ends_early) {
      EXPECT_LT(elapsed, kLong / 2) << c.label;
    }
  }
}

TEST_F(SimulatedPrinterPortTest, WaitingForBytesEndsWhenTheyArriveAndSleepsOutADeadPrinter) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const auto wait = [&](uint32_t ms) { return Monitor().WaitPortReadable(port_.handle(), ms) == 1; };

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait(100)) << "nothing was sent";
  EXPECT_EQ(GetLastError(), kErrorTimeout);
  EXPECT_GE(ElapsedMs(start), 100);

  std::thread printer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WriteAll(printer_.get(), Bytes("ok"));
  });
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(wait(kPatienceMs));
  EXPECT_LT(ElapsedMs(start), kPatienceMs / 2);
  printer.join();
  EXPECT_TRUE(wait(kPatienceMs)) << "the bytes are still there";
  std::vector<uint8_t> answer;
  ASSERT_TRUE(port_.SetTimeouts({0, 1, 1, 0, 0}));
  ASSERT_TRUE(port_.Read(64, &answer));
  EXPECT_EQ(answer, Bytes("ok"));

  // A printer that is gone is no answer: the wait is slept out, never spun.
  printer_.Close();
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait(100));
  EXPECT_GE(ElapsedMs(start), 100);
  EXPECT_FALSE(port_.Read(4, &answer));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
}

TEST_F(SimulatedPrinterPortTest, AWriteThatTheTimeOutEndsReportsExactlyWhatWentOut) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(port_.SetTimeouts({0, 0, 0, 0, 100}));
  // The printer reads nothing, so the socket buffers fill and the write stops.
  std::vector<uint8_t> data(16 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  uint32_t written = 0;
  ASSERT_TRUE(port_.Write(data, &written));
  ASSERT_GT(written, 0u);
  ASSERT_LT(written, data.size());

  // Once the buffers are full, nothing goes out and the write still succeeds.
  uint32_t more = 99;
  ASSERT_TRUE(port_.Write(Bytes("z"), &more));
  EXPECT_EQ(more, 0u);

  const std::vector<uint8_t> received = ReadUpTo(printer_.get(), written);
  ASSERT_EQ(received.size(), written);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), data.begin()));
  pollfd p{printer_.get(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "more bytes arrived than the write reported";
}

TEST_F(SimulatedPrinterPortTest, APrinterThatVanishedFailsWritesAndReadsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(port_.SetTimeouts({0, 0, 60000, 0, 60000}));
  ASSERT_TRUE(WriteAll(printer_.get(), Bytes("AB")));
  printer_.Close();
  listener_.Close();  // the socket file stays, nobody listens

  const auto start = std::chrono::steady_clock::now();
  // What the printer sent before it went is still handed out, then the end.
  std::vector<uint8_t> answer;
  ASSERT_TRUE(port_.Read(10, &answer));
  EXPECT_EQ(answer, Bytes("AB"));
  EXPECT_FALSE(port_.Read(10, &answer));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
  EXPECT_TRUE(answer.empty());

  // The next call tries to connect again, and the printer refuses.
  uint32_t written = 0;
  EXPECT_FALSE(port_.Write(std::vector<uint8_t>(100000, 0x55), &written));
  EXPECT_EQ(GetLastError(), kErrorOpenFailed);
  EXPECT_EQ(written, 0u);
  EXPECT_LT(ElapsedMs(start), 30000);
}

// The printer restarts: the connection it dropped fails the next call (a
// write must fail, not raise SIGPIPE), and the call after it connects again.
// While the printer is away every call fails at once; once it is back, the
// port reaches it without being opened again.
TEST_F(SimulatedPrinterPortTest, APortReachesAPrinterAgainAfterItWasAway) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(port_.SetTimeouts({0, 0, 1000, 0, 1000}));
  printer_.Close();
  uint32_t written = 0;
  EXPECT_FALSE(port_.Write(Bytes("lost"), &written));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);

  ASSERT_TRUE(port_.Write(Bytes("\x1B@again"), &written)) << GetLastError();
  EXPECT_EQ(written, 7u);
  printer_ = AcceptWithin(listener_.get());
  ASSERT_GE(printer_.get(), 0) << "a new connection";
  EXPECT_EQ(ReadUpTo(printer_.get(), 7), Bytes("\x1B@again"));
  ASSERT_TRUE(WriteAll(printer_.get(), Bytes("ok")));
  std::vector<uint8_t> answer;
  ASSERT_TRUE(port_.Read(2, &answer));
  EXPECT_EQ(answer, Bytes("ok"));

  // Away: the process ended and took its socket file along.
  printer_.Close();
  listener_.Close();
  ASSERT_EQ(unlink(socket_path_.c_str()), 0);
  EXPECT_FALSE(port_.Write(Bytes("x"), &written));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(port_.Write(Bytes("x"), &written));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    EXPECT_FALSE(port_.Read(2, &answer));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  }
  EXPECT_LT(ElapsedMs(start), 1000);

  // Back: within the pause between attempts, the next calls reach it.
  listener_ = ListenUnix(socket_path_);
  ASSERT_GE(listener_.get(), 0);
  bool reached = false;
  for (int i = 0; i < 100 && !reached; ++i) {
    reached = port_.Write(Bytes("back"), &written);
    if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(reached) << GetLastError();
  printer_ = AcceptWithin(listener_.get());
  ASSERT_GE(printer_.get(), 0);
  EXPECT_EQ(ReadUpTo(printer_.get(), 4), Bytes("back"));
}

TEST_F(SimulatedPrinterPortTest, ClosingThePortEndsTheConnectionAndTheHandle) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  spooler::PortHandle handle = port_.handle();
  ASSERT_EQ(Monitor().ClosePort(handle), 1);
  pollfd p{printer_.get(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kPatienceMs), 1);
  uint8_t byte_read = 0;
  EXPECT_EQ(recv(printer_.get(), &byte_read, 1, MSG_DONTWAIT), 0);  // the end of the stream

  uint32_t written = 0;
  const uint8_t byte = 0;
  EXPECT_EQ(Monitor().WritePort(handle, &byte, 1, &written), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  EXPECT_EQ(Monitor().ClosePort(handle), 0);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);

  // Open again: a new connection with a new handle.
  OpenedPort again;
  ASSERT_TRUE(again.Open("sim1"));
  EXPECT_NE(again.handle(), handle);
  EXPECT_GE(AcceptWithin(listener_.get()).get(), 0);
}

TEST_F(SimulatedPrinterPortTest, APrinterThatIsNotThereFailsTheOpen) {
  listener_.Close();  // the socket file stays, nobody listens
  spooler::PortHandle handle = nullptr;
  EXPECT_EQ(Monitor().OpenPort("SIM1", &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorOpenFailed);

  ASSERT_EQ(unlink(socket_path_.c_str()), 0);
  EXPECT_EQ(Monitor().OpenPort("SIM1", &handle), 0);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(handle, nullptr);
}

// The simulator's control socket, answering one line with `answer`.
class ControlSocket {
 public:
  ControlSocket(const std::string& path, std::string answer) : listener_(ListenUnix(path)) {
    thread_ = std::thread([this, answer = std::move(answer)] {
      const TestFd connection = AcceptWithin(listener_.get());
      if (connection.get() < 0) return;
      std::string text;
      while (text.find('\n') == std::string::npos) {
        const std::vector<uint8_t> got = ReadUpTo(connection.get(), 1);
        if (got.empty()) return;
        text.push_back(static_cast<char>(got[0]));
      }
      line_ = text;
      WriteAll(connection.get(), Bytes(answer));
    });
  }
  ~ControlSocket() { Join(); }
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  bool listening() const { return listener_.get() >= 0; }
  // The line the port monitor sent, once the exchange is over.
  std::string Line() {
    Join();
    return line_;
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  TestFd listener_;
  std::string line_;
  std::thread thread_;
};

TEST_F(SimulatedPrinterPortTest, TheResetRequestIsTheLineResetOnTheControlSocket) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  {
    ControlSocket control(socket_path_ + ".ctl", "OK\n");
    ASSERT_TRUE(control.listening());
    EXPECT_TRUE(port_.Reset()) << GetLastError();
    EXPECT_EQ(control.Line(), "reset\n");
  }
  ASSERT_EQ(unlink((socket_path_ + ".ctl").c_str()), 0);
  {
    ControlSocket control(socket_path_ + ".ctl", "ERROR unknown command\n");
    EXPECT_FALSE(port_.Reset());
    EXPECT_EQ(GetLastError(), kErrorGenFailure);
  }
  ASSERT_EQ(unlink((socket_path_ + ".ctl").c_str()), 0);
  EXPECT_FALSE(port_.Reset());
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

// A printer's line has one opener at a time, under any port name bound to
// it: a second queue on the port is refused at once instead of writing into
// the first one's tickets or waiting unanswered behind it. The reset the
// spooler asks for between jobs still reaches the printer meanwhile.
TEST_F(SimulatedPrinterPortTest, APrintersLineHasOneOpenerAtATime) {
  ASSERT_TRUE(SetPortTransport("COM7:", "sim:" + socket_path_));
  auto first = std::make_unique<OpenedPort>();
  ASSERT_TRUE(first->Open("SIM1")) << GetLastError();
  const TestFd first_connection = AcceptWithin(listener_.get());
  ASSERT_GE(first_connection.get(), 0);
  const std::string other_path = (root_.path() / "other.sock").string();
  const TestFd other_listener = ListenUnix(other_path);
  ASSERT_TRUE(SetPortTransport("SIM2", "sim:" + other_path));

  for (const char* name : {"SIM1", "sim1", "COM7:"}) {
    spooler::PortHandle handle = nullptr;
    EXPECT_EQ(Monitor().OpenPort(name, &handle), 0) << name;
    EXPECT_EQ(GetLastError(), kErrorAccessDenied) << name;
    EXPECT_EQ(handle, nullptr) << name;
  }
  // Nobody knocked at the printer for them.
  pollfd knock{listener_.get(), POLLIN, 0};
  EXPECT_EQ(poll(&knock, 1, 50), 0);
  // Another printer is another line.
  OpenedPort other;
  EXPECT_TRUE(other.Open("SIM2")) << GetLastError();

  {
    ControlSocket control(socket_path_ + ".ctl", "OK\n");
    ASSERT_TRUE(control.listening());
    EXPECT_TRUE(ResetPrinterAtPort("COM7:")) << GetLastError();
    EXPECT_EQ(control.Line(), "reset\n");
  }

  // Closed, the line is free for the next opener.
  first.reset();
  OpenedPort next;
  EXPECT_TRUE(next.Open("COM7:")) << GetLastError();
  EXPECT_GE(AcceptWithin(listener_.get()).get(), 0);
}

// A process that dies holding a line frees it.
TEST_F(SimulatedPrinterPortTest, ADeadHoldersLineIsFree) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OpenedPort held;
    _exit(held.Open("SIM1") ? 0 : 1);  // exits without closing
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(port_.Open("SIM1")) << GetLastError();
}

TEST_F(SimulatedPrinterPortTest, OnlyThePrinterClassResetIsADeviceRequest) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    const char* label;
    uint32_t control_id;
    std::vector<uint8_t> in;
    uint32_t error;
  };
  const std::vector<Case> cases = {
      {"a value query", 0, {}, kErrorNotSupported},
      {"another control id", 0x160004, {spooler::kParallelInit}, kErrorNotSupported},
      {"another input byte", spooler::kControlSetInformation, {0x02}, kErrorNotSupported},
      {"no input", spooler::kControlSetInformation, {}, kErrorInvalidParameter},
      {"more input", spooler::kControlSetInformation, {spooler::kParallelInit, 0}, kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    uint32_t returned = 99;
    EXPECT_EQ(Monitor().GetPrinterDataFromPort(port_.handle(), c.control_id, "", c.in.empty() ? nullptr : c.in.data(),
                                               static_cast<uint32_t>(c.in.size()), nullptr, 0, &returned),
              0)
        << c.label;
    EXPECT_EQ(GetLastError(), c.error) << c.label;
    EXPECT_EQ(returned, 0u) << c.label;
  }
  // None of them reached the printer.
  pollfd p{printer_.get(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
}

}  // namespace
}  // namespace platform::portmon::testing
