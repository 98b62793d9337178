// The printer-sim program as the package's port monitors and tests meet it: a
// real process on a temporary socket or pseudo-terminal, with every wait bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scoped_machine_root.h"
#include "sim/printer.h"
#include "sim/record_layouts.h"
#include "sim/tests/sim_test_support.h"

extern char** environ;

namespace twl::sim {
namespace {
namespace fs = std::filesystem;
using namespace test_support;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(10);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Waits, a few milliseconds at a time, until `done` holds or the patience runs out.
template <typename Predicate>
bool WaitUntil(Predicate done) {
  const auto deadline = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// One printer-sim process. Its standard output is read for the start lines;
// its standard error goes to a file for the test's messages.
class SimProcess {
 public:
  SimProcess() = default;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_fd_ >= 0) close(stdout_fd_);
  }

  // Starts the program; true once it printed "ready" (lines before it are kept).
  bool Start(const std::vector<std::string>& arguments, const fs::path& stderr_path) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    std::vector<std::string> all = {PRINTER_SIM_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, PRINTER_SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_fd_ = out[0];
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    return ReadLinesUntil("ready");
  }

  // Sends SIGTERM and waits for the exit; the exit status, or nothing when it
  // had to be killed.
  std::optional<int> Stop() {
    kill(pid_, SIGTERM);
    return Wait();
  }

  // Waits for the process to end by itself.
  std::optional<int> Wait() {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return std::nullopt;
    pid_ = -1;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
  }

  // The value of the start line "<key> <value>".
  std::string Announced(const std::string& key) const {
    for (const std::string& line : lines_) {
      if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
  }

 private:
  bool ReadLinesUntil(const std::string& last) {
    const auto deadline = Clock::now() + kPatience;
    std::string pending;
    for (;;) {
      pollfd fd{stdout_fd_, POLLIN, 0};
      if (poll(&fd, 1, MillisecondsLeft(deadline)) <= 0) return false;
      char buffer[256];
      const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        lines_.push_back(pending.substr(0, end));
        pending.erase(0, end + 1);
        if (lines_.back() == last) return true;
      }
    }
  }

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::vector<std::string> lines_;
};

// A byte connection (Unix socket or terminal) with bounded reads.
class Connection {
 public:
  explicit Connection(int fd = -1, bool socket = false) : fd_(fd), socket_(socket) {}
  Connection(Connection&& other) noexcept : fd_(std::exchange(other.fd_, -1)), socket_(other.socket_) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (fd_ >= 0) close(fd_);
  }

  static Connection ToSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return Connection();
    }
    return Connection(fd, true);
  }

  // To "HOST:PORT" of an IPv4 address.
  static Connection ToTcp(const std::string& address) {
    const size_t colon = address.rfind(':');
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::stoul("0" + address.substr(colon + 1))));
    if (colon == std::string::npos || inet_pton(AF_INET, address.substr(0, colon).c_str(), &to.sin_addr) != 1) {
      return Connection();
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      close(fd);
      return Connection();
    }
    return Connection(fd, true);
  }

  static Connection ToTerminal(const std::string& path) {
    return Connection(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }

  bool valid() const { return fd_ >= 0; }

  // Sends from `bytes` at `offset` on until the connection would block;
  // returns the new offset.
  size_t SendWhatFits(const Bytes& bytes, size_t offset) {
    const int flags = fcntl(fd_, F_GETFL);
    if (!socket_) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    while (offset < bytes.size()) {
      const ssize_t n = socket_ ? send(fd_, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT)
                                : write(fd_, bytes.data() + offset, bytes.size() - offset);
      if (n <= 0) break;
      offset += static_cast<size_t>(n);
    }
    if (!socket_) fcntl(fd_, F_SETFL, flags);
    return offset;
  }

  // True when all of `bytes` is taken in time without this side ever
  // blocking: what a host sees of a line that is read, whatever becomes of
  // the bytes.
  bool SendWithoutBlocking(const Bytes& bytes) {
    const auto deadline = Clock::now() + kPatience;
    for (size_t sent = 0; (sent = SendWhatFits(bytes, sent)) < bytes.size();) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  bool Send(const Bytes& bytes) { return Send(bytes.data(), bytes.size()); }
  bool Send(const std::string& text) { return Send(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

  // Exactly `count` bytes, or nothing when they do not come in time.
  std::optional<Bytes> Read(size_t count) {
    Bytes bytes;
    const auto deadline = Clock::now() + kPatience;
    while (bytes.size() < count) {
      pollfd fd{fd_, POLLIN, 0};
      if (poll(&fd, 1, MillisecondsLeft(deadline)) <= 0) return std::nullopt;
      uint8_t buffer[4096];
      const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) return std::nullopt;
      bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
  }

  // One text line without its end, or nothing when none comes in time.
  std::optional<std::string> ReadLine() {
    std::string line;
    for (;;) {
      const std::optional<Bytes> byte = Read(1);
      if (!byte) return std::nullopt;
      if ((*byte)[0] == '\n') return line;
      line += static_cast<char>((*byte)[0]);
    }
  }

  // True when the peer closes the connection in time (data before the end is skipped).
  bool ClosedByPeer() {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
      pollfd fd{fd_, POLLIN, 0};
      if (poll(&fd, 1, MillisecondsLeft(deadline)) <= 0) return false;
      uint8_t buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
      if (n < 0) return false;
    }
  }

 private:
  bool Send(const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = socket_ ? send(fd_, data, size, MSG_NOSIGNAL) : write(fd_, data, size);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  int fd_;
  bool socket_;
};

class PrinterSimProcess : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return root_.path() / name; }

  std::vector<std::string> Arguments(const std::vector<std::string>& extra) const {
    std::vector<std::string> arguments = {"--state", Path("printer.state").string(), "--output",
                                          Path("tickets").string(), "--log", Path("bytes.log").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  bool StartOnSocket(SimProcess& sim, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = extra;
    arguments.insert(arguments.end(), {"--socket", Path("printer.sock").string()});
    return sim.Start(Arguments(arguments), Path("stderr.txt"));
  }

  // The host's road: "socket", "tcp" (a free port of 127.0.0.1) or "pty"; the
  // control socket is printer.sock.ctl on every road.
  bool StartOn(const std::string& road, SimProcess& sim, const std::vector<std::string>& extra = {}) {
    if (road == "socket") return StartOnSocket(sim, extra);
    std::vector<std::string> arguments = extra;
    if (road == "tcp") arguments.insert(arguments.end(), {"--tcp", "127.0.0.1:0"});
    if (road == "pty") arguments.push_back("--pty");
    arguments.insert(arguments.end(), {"--control", Path("printer.sock.ctl").string()});
    return sim.Start(Arguments(arguments), Path("stderr.txt"));
  }

  // A host on the road the printer was started on.
  Connection Host(const std::string& road, const SimProcess& sim) {
    if (road == "tcp") return Connection::ToTcp(sim.Announced("tcp"));
    if (road == "pty") return Connection::ToTerminal(sim.Announced("pty"));
    return Connection::ToSocket(Path("printer.sock"));
  }

  // One control exchange on a fresh control connection.
  std::string Control(const std::string& line) {
    Connection control = Connection::ToSocket(Path("printer.sock.ctl"));
    if (!control.valid() || !control.Send(line + "\n")) return "no control connection";
    return control.ReadLine().value_or("no answer");
  }

  // The value of one word of the status line.
  std::string Status(const std::string& key) { return Word(Control("status"), key); }

  static std::string Word(const std::string& status_line, const std::string& key) {
    const std::string status = " " + status_line + " ";
    const size_t at = status.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + 2;
    return status.substr(start, status.find(' ', start) - start);
  }

  std::string Diagnostics() const { return "printer-sim said: " + ReadFile(Path("stderr.txt")); }

  platform::testing::ScopedMachineRoot root_;
};

const Bytes kSmallTicket = Nuls(5) + Density(10) + SpeedOneByte(130) + DotLine(Bytes(56, 0xF0)) + Repeat(39) +
                           PackedDotLine({0x81, 0xFF, 0x86, 0x00, 0x01, 0x18}) + Nuls(10) + Bytes{pcl::kFormFeed} +
                           EndOfPrint(pcl::kCutFull);

// The width and height a PNG file's header gives.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  auto be32 = [&png](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 | static_cast<uint8_t>(png[at + 3]);
  };
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  return {be32(16), be32(20)};
}

TEST_F(PrinterSimProcess, PrintsATicketLogsEveryByteAndKeepsItsStateAcrossRuns) {
  {
    SimProcess sim;
    ASSERT_TRUE(StartOnSocket(sim, {"--model", "M24", "--edition", "first"})) << Diagnostics();
    EXPECT_EQ(sim.Announced("socket"), Path("printer.sock").string());
    EXPECT_EQ(sim.Announced("control"), Path("printer.sock.ctl").string());
    Connection host = Connection::ToSocket(Path("printer.sock"));
    ASSERT_TRUE(host.valid());
    const Bytes sent = kSmallTicket + RecordInquiry(pcl::kRecordStatus | pcl::kRecordLifeCycle);
    ASSERT_TRUE(host.Send(sent));
    // The answer comes after everything before it has been taken in.
    const std::optional<Bytes> answers = host.Read(4 + 14 + 4 + 39);
    ASSERT_TRUE(answers.has_value()) << Diagnostics();
    const auto split = SplitAnswers(*answers);
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(split->size(), 2u);
    EXPECT_EQ((*split)[0].id, pcl::kAnswerStatus);
    EXPECT_EQ((*split)[1].id, pcl::kAnswerLifeCycle);
    EXPECT_EQ(U32((*split)[1].data, layout::life_cycle::kPaperCuts), 1u) << "one paper cut in the life-cycle counters";

    const fs::path ticket = Path("tickets") / "ticket-000001.png";
    ASSERT_TRUE(fs::exists(ticket)) << Diagnostics();
    EXPECT_EQ(PngSize(ReadFile(ticket)), std::make_pair(448u, 41u)) << "one pixel per dot of the M24 head";
    const std::string log = ReadFile(Path("bytes.log"));
    EXPECT_EQ(Bytes(log.begin(), log.end()), sent);
    EXPECT_EQ(Status("tickets"), "1");

    EXPECT_EQ(sim.Stop(), std::optional<int>(0)) << Diagnostics();
    EXPECT_FALSE(fs::exists(Path("printer.sock"))) << "sockets are removed at a clean end";
    EXPECT_FALSE(fs::exists(Path("printer.sock.ctl")));
  }
  const std::string state = ReadFile(Path("printer.state"));
  EXPECT_NE(state.find("\ntickets=1\n"), std::string::npos) << state;
  EXPECT_NE(state.find("\ncuts=1\n"), std::string::npos) << state;

  // The next run goes on counting, and on numbering tickets.
  SimProcess again;
  ASSERT_TRUE(StartOnSocket(again, {"--model", "M24", "--edition", "first"})) << Diagnostics();
  Connection host = Connection::ToSocket(Path("printer.sock"));
  ASSERT_TRUE(host.Send(kSmallTicket + RecordInquiry(pcl::kRecordStatus)));
  ASSERT_TRUE(host.Read(4 + 14).has_value());
  EXPECT_TRUE(fs::exists(Path("tickets") / "ticket-000002.png"));
  EXPECT_EQ(Status("tickets"), "2");
  const std::string log = ReadFile(Path("bytes.log"));
  EXPECT_EQ(log.size(), 2 * kSmallTicket.size() + 3 + 3) << "the byte log is appended to";
}

// The socket and the TCP listener serve hosts alike: one at a time, the next
// waiting in the listen queue until the first is dropped.
TEST_F(PrinterSimProcess, DisconnectDropsTheHostAndTheNextOneIsServed) {
  for (const std::string road : {"socket", "tcp"}) {
    SCOPED_TRACE(road);
    SimProcess sim;
    ASSERT_TRUE(StartOn(road, sim)) << Diagnostics();
    Connection first = Host(road, sim);
    ASSERT_TRUE(first.Send(RecordInquiry(pcl::kRecordStatus)));
    ASSERT_TRUE(first.Read(4 + 14).has_value());

    // A second host waits while the first holds the printer: its bytes are not taken.
    Connection second = Host(road, sim);
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(second.Send(RecordInquiry(pcl::kRecordStatus)));
    EXPECT_EQ(Status("received"), "3");
    EXPECT_EQ(Status("host"), "connected");

    EXPECT_EQ(Control("disconnect"), "OK");
    EXPECT_TRUE(first.ClosedByPeer());
    const std::optional<Bytes> answer = second.Read(4 + 14);
    ASSERT_TRUE(answer.has_value()) << Diagnostics();
    EXPECT_EQ((*answer)[2], pcl::kAnswerStatus);
    EXPECT_EQ(Status("connections"), "2");
    EXPECT_EQ(Status("disconnects"), "1");
    EXPECT_EQ(sim.Stop(), std::optional<int>(0)) << Diagnostics();
  }
}

// Bytes a host has sent are on their way, as on a line: when the host hangs
// up they still go into the printer at the link's pace and print, and a host
// that connects meanwhile finds the printer busy with them.
TEST_F(PrinterSimProcess, WhatAHostSentBeforeHangingUpIsTakenAtTheLinksPaceAndPrinted) {
  SimProcess sim;
  ASSERT_TRUE(StartOnSocket(sim, {"--model", "M24"})) << Diagnostics();
  constexpr uint32_t kBytesPerRead = 32;
  constexpr uint32_t kDelayMs = 10;
  ASSERT_EQ(Control("slow " + std::to_string(kBytesPerRead) + " " + std::to_string(kDelayMs)), "OK");
  constexpr size_t kRows = 50;
  Bytes ticket = Density(10);
  for (size_t i = 0; i < kRows; ++i) {
    ticket += DotLine(Bytes(56, static_cast<uint8_t>(i)));
    // An inquiry met after the hang-up: its answer has nowhere to go, and
    // must not cost the rest of the ticket.
    if (i == kRows / 2) ticket += RecordInquiry(pcl::kRecordLifeCycle);
  }
  ticket += EndOfPrint(pcl::kCutFull);

  const auto start = Clock::now();
  {
    Connection host = Connection::ToSocket(Path("printer.sock"));
    ASSERT_TRUE(host.Send(ticket));
  }
  // A host that comes meanwhile finds the printer busy, as behind a line.
  Connection next = Connection::ToSocket(Path("printer.sock"));
  ASSERT_TRUE(next.valid());
  ASSERT_TRUE(next.Send(RecordInquiry(pcl::kRecordStatus)));

  // Watched until the printer has taken it all; bounded from above only, so a
  // slow machine (which takes less) never fails it.
  bool watched_a_hung_up_host = false;
  for (size_t taken = 0; taken < ticket.size();) {
    ASSERT_LT(Clock::now(), start + kPatience) << "taken " << taken << " of " << ticket.size() << "; " << Diagnostics();
    const std::string status = Control("status");
    const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    taken = std::stoul("0" + Word(status, "received"));
    ASSERT_LE(taken, kBytesPerRead * (static_cast<size_t>(elapsed_ms) / kDelayMs + 2))
        << "taken after " << elapsed_ms << " ms, at most " << kBytesPerRead << " bytes every " << kDelayMs << " ms";
    if (taken < ticket.size()) {
      EXPECT_EQ(Word(status, "host"), "hung-up");
      EXPECT_EQ(Word(status, "connections"), "1") << "the next host waits";
      watched_a_hung_up_host = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(watched_a_hung_up_host);

  const std::optional<Bytes> answer = next.Read(4 + 14);
  ASSERT_TRUE(answer.has_value()) << Diagnostics();
  EXPECT_EQ((*answer)[2], pcl::kAnswerStatus) << "the answer meant for the host that left is not handed on";
  EXPECT_EQ(Status("received"), std::to_string(ticket.size() + 3));
  EXPECT_EQ(Status("tickets"), "1");
  EXPECT_EQ(PngSize(ReadFile(Path("tickets") / "ticket-000001.png")), std::make_pair(448u, uint32_t{kRows}))
      << "the ticket prints whole";
  EXPECT_EQ(Status("host"), "connected");
  EXPECT_EQ(Status("disconnects"), "1");
}

TEST_F(PrinterSimProcess, FaultsAndSlowReadingThroughTheControlSocket) {
  SimProcess sim;
  ASSERT_TRUE(StartOnSocket(sim)) << Diagnostics();
  Connection host = Connection::ToSocket(Path("printer.sock"));
  EXPECT_EQ(Control("paper-out on"), "OK");
  EXPECT_EQ(Control("slow 2 1"), "OK");
  ASSERT_TRUE(host.Send(RecordInquiry(pcl::kRecordStatus)));
  const std::optional<Bytes> status = host.Read(4 + 14);
  ASSERT_TRUE(status.has_value()) << Diagnostics();
  const uint32_t bits = U32(Bytes(status->begin() + 4, status->end()), layout::status::kStatusBits);
  EXPECT_EQ(bits & layout::status::kBitPaperOut, layout::status::kBitPaperOut) << "paper out shows";
  EXPECT_EQ(Status("slow"), "2/1");

  EXPECT_EQ(Control("slow off"), "OK");
  EXPECT_EQ(Control("wrong-id on"), "OK");
  ASSERT_TRUE(host.Send(RecordInquiry(pcl::kRecordStatus)));
  const std::optional<Bytes> wrong = host.Read(4 + 14);
  ASSERT_TRUE(wrong.has_value());
  EXPECT_NE((*wrong)[2], pcl::kAnswerStatus);
  EXPECT_EQ(Control("no-such-fault on").rfind("ERROR ", 0), 0u);
}

TEST_F(PrinterSimProcess, APrinterWithoutPaperStopsTakingDataAndPrintsItAllOnceLoaded) {
  SimProcess sim;
  ASSERT_TRUE(StartOnSocket(sim, {"--model", "M24"})) << Diagnostics();
  Connection host = Connection::ToSocket(Path("printer.sock"));
  EXPECT_EQ(Control("paper-out on"), "OK");
  Bytes ticket = Density(10);
  constexpr size_t kRows = 12000;  // far more than the socket and the receive buffer hold
  for (size_t i = 0; i < kRows; ++i) ticket += DotLine(Bytes(56, static_cast<uint8_t>(i)));
  ticket += EndOfPrint(pcl::kCutFull);
  size_t sent = host.SendWhatFits(ticket, 0);
  // Once the sim has stopped reading, nothing more fits however long the host waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sent = host.SendWhatFits(ticket, sent);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(host.SendWhatFits(ticket, sent), sent) << "the printer reads no more";
  EXPECT_LT(sent, ticket.size());
  EXPECT_LE(std::stoul(Status("received")), kReceiveBufferBytes + 64 + 2 * 4) << "one row, then the buffer";
  EXPECT_EQ(Status("tickets"), "0");

  EXPECT_EQ(Control("paper-out off"), "OK");
  ASSERT_TRUE(host.Send(Bytes(ticket.begin() + static_cast<std::ptrdiff_t>(sent), ticket.end())));
  EXPECT_TRUE(WaitUntil([&] { return Status("tickets") == "1"; })) << Diagnostics();
  EXPECT_EQ(Status("received"), std::to_string(ticket.size()));
  EXPECT_EQ(Status("lost-tickets"), "0");
  EXPECT_EQ(PngSize(ReadFile(Path("tickets") / "ticket-000001.png")), std::make_pair(448u, uint32_t{kRows}))
      << "the ticket that waited prints whole";
}

// The port's reset empties the whole receive path: what waited in the
// printer's buffer and what the host had sent into the socket behind it. A
// ticket sent after the reset prints alone.
TEST_F(PrinterSimProcess, AResetDropsWhatTheHostSentBeforeIt) {
  SimProcess sim;
  ASSERT_TRUE(StartOnSocket(sim, {"--model", "M24"})) << Diagnostics();
  Connection host = Connection::ToSocket(Path("printer.sock"));
  EXPECT_EQ(Control("paper-out on"), "OK");
  Bytes stale = Density(10);
  for (size_t i = 0; i < 12000; ++i) stale += DotLine(Bytes(56, static_cast<uint8_t>(i)));
  const size_t sent = host.SendWhatFits(stale, 0);
  ASSERT_GT(sent, kReceiveBufferBytes * 2) << "bytes wait in the socket too";

  EXPECT_EQ(Control("reset"), "OK");
  EXPECT_EQ(Control("paper-out off"), "OK");
  Bytes fresh = Density(10);
  for (size_t i = 0; i < 10; ++i) fresh += DotLine(Bytes(56, 0xFF));
  ASSERT_TRUE(host.Send(fresh + EndOfPrint(pcl::kCutFull)));
  EXPECT_TRUE(WaitUntil([&] { return Status("tickets") == "1"; })) << Diagnostics();
  EXPECT_EQ(PngSize(ReadFile(Path("tickets") / "ticket-000001.png")), std::make_pair(448u, 10u))
      << "nothing sent before the reset printed";
}

TEST_F(PrinterSimProcess, HostThatNeverReadsIsDroppedNotWaitedFor) {
  SimProcess sim;
  ASSERT_TRUE(StartOnSocket(sim)) << Diagnostics();
  Connection host = Connection::ToSocket(Path("printer.sock"));
  // About 4 MB of answers asked for, none read.
  Bytes inquiries;
  for (int i = 0; i < 9000; ++i) inquiries += RecordInquiry(0x7F);
  host.Send(inquiries);  // may fail part way once the printer has hung up
  EXPECT_TRUE(WaitUntil([&] { return Status("disconnects") == "1"; })) << Diagnostics();
  EXPECT_EQ(Status("host"), "none");
}

TEST_F(PrinterSimProcess, PseudoTerminalCarriesTheSameLanguage) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start(Arguments({"--pty", "--control", Path("printer.sock.ctl").string()}), Path("stderr.txt")))
      << Diagnostics();
  const std::string terminal = sim.Announced("pty");
  ASSERT_FALSE(terminal.empty());
  Connection line(open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(line.valid()) << terminal;
  const Bytes sent = kSmallTicket + RecordInquiry(pcl::kRecordStatus | pcl::kRecordInformation);
  ASSERT_TRUE(line.Send(sent));
  const std::optional<Bytes> answers = line.Read(4 + 14 + 4 + 109);
  ASSERT_TRUE(answers.has_value()) << Diagnostics();
  const auto split = SplitAnswers(*answers);
  ASSERT_TRUE(split.has_value()) << "bytes pass the terminal untranslated";
  EXPECT_EQ(split->size(), 2u);
  EXPECT_TRUE(fs::exists(Path("tickets") / "ticket-000001.png"));
  const std::string log = ReadFile(Path("bytes.log"));
  EXPECT_EQ(Bytes(log.begin(), log.end()), sent);
  EXPECT_EQ(Control("disconnect").rfind("ERROR ", 0), 0u);
  EXPECT_EQ(sim.Stop(), std::optional<int>(0));
}

TEST_F(PrinterSimProcess, TcpListenerAnnouncesItsPortAndPrints) {
  SimProcess sim;
  ASSERT_TRUE(StartOn("tcp", sim, {"--model", "M24"})) << Diagnostics();
  const std::string address = sim.Announced("tcp");
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  EXPECT_NE(address, "127.0.0.1:0") << "the port really listened on is announced";
  Connection host = Connection::ToTcp(address);
  ASSERT_TRUE(host.valid()) << address;
  ASSERT_TRUE(host.Send(kSmallTicket + RecordInquiry(pcl::kRecordStatus)));
  ASSERT_TRUE(host.Read(4 + 14).has_value()) << Diagnostics();
  EXPECT_EQ(PngSize(ReadFile(Path("tickets") / "ticket-000001.png")), std::make_pair(448u, 41u));
  EXPECT_EQ(Status("transport"), "tcp");
  EXPECT_EQ(ReadFile(Path("bytes.log")).size(), kSmallTicket.size() + 3);
}

// A host whose connection drops in the middle of a ticket has still sent what
// reached the printer: half a ticket and half a dot line wait there for
// whatever comes next. The next host's bytes complete them, unless it first
// sends NULs for the rest of the longest command and the reset.
TEST_F(PrinterSimProcess, ATcpHostDroppedMidTicketLeavesHalfATicketAndHalfACommand) {
  SimProcess sim;
  ASSERT_TRUE(StartOn("tcp", sim, {"--model", "M24"})) << Diagnostics();
  const Bytes line = DotLine(Bytes(56, 0x81));
  const Bytes cut_ticket = Density(10) + DotLine(Bytes(56, 0xFF)) + Repeat(9) + Bytes(line.begin(), line.begin() + 20);
  const Bytes rest_of_ticket = Bytes(line.begin() + 20, line.end()) + EndOfPrint(pcl::kCutFull);
  const Bytes fill_and_reset = Nuls(pcl::kPrintControlHeadBytes + 255) + ResetCommand();
  const Bytes next_ticket = DotLine(Bytes(56, 0x0F)) + Repeat(2) + EndOfPrint(pcl::kCutFull);
  struct Case {
    const char* what;
    Bytes next_host_sends;
    uint32_t rows;  // of the ticket printed next
    const char* lost_tickets;
  };
  const Case cases[] = {
      {"the next host's bytes go on with the cut ticket", rest_of_ticket, 11, "0"},
      {"the fill and the reset lose the cut ticket", fill_and_reset + next_ticket, 3, "1"},
  };
  size_t received = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    {
      Connection host = Connection::ToTcp(sim.Announced("tcp"));
      ASSERT_TRUE(host.Send(cut_ticket)) << c.what;
    }
    received += cut_ticket.size();
    ASSERT_TRUE(WaitUntil([&] { return Status("host") == "none"; })) << c.what << "; " << Diagnostics();
    EXPECT_EQ(Status("received"), std::to_string(received)) << c.what << ": all it sent reached the printer";
    EXPECT_EQ(Status("printing"), "on") << c.what << ": the ticket is under way";
    Connection next = Connection::ToTcp(sim.Announced("tcp"));
    ASSERT_TRUE(next.Send(c.next_host_sends + RecordInquiry(pcl::kRecordStatus))) << c.what;
    received += c.next_host_sends.size() + 3;
    ASSERT_TRUE(next.Read(4 + 14).has_value()) << c.what << "; " << Diagnostics();
    EXPECT_EQ(Status("lost-tickets"), c.lost_tickets) << c.what;
    const fs::path ticket = Path("tickets") / ("ticket-00000" + std::to_string(i + 1) + ".png");
    EXPECT_EQ(PngSize(ReadFile(ticket)), std::make_pair(448u, c.rows)) << c.what;
  }
}

// A pulled cable on every road: what the host sends meanwhile never reaches
// the printer and its writes go on succeeding; a connection stays up. Once
// plugged back, the NUL fill and the reset lose the ticket the pull cut, and
// the next one prints alone.
TEST_F(PrinterSimProcess, UnplugLosesTheHostsBytesWhileItsWritesGoOnSucceeding) {
  for (const std::string road : {"pty", "socket", "tcp"}) {
    SCOPED_TRACE(road);
    fs::remove_all(Path("tickets"));
    fs::remove(Path("printer.state"));
    fs::remove(Path("bytes.log"));
    SimProcess sim;
    ASSERT_TRUE(StartOn(road, sim, {"--model", "M24"})) << Diagnostics();
    Connection host = Host(road, sim);
    ASSERT_TRUE(host.valid());
    const Bytes line = DotLine(Bytes(56, 0x81));
    const Bytes before = Density(10) + DotLine(Bytes(56, 0xFF)) + Repeat(4) + Bytes(line.begin(), line.begin() + 30);
    ASSERT_TRUE(host.Send(before));
    ASSERT_TRUE(WaitUntil([&] { return Status("received") == std::to_string(before.size()); })) << Diagnostics();

    ASSERT_EQ(Control("unplug 60000"), "OK");
    EXPECT_EQ(Status("line"), "unplugged");
    Bytes meanwhile = Bytes(line.begin() + 30, line.end());
    for (int i = 0; i < 3000; ++i) meanwhile += DotLine(Bytes(56, static_cast<uint8_t>(i)));
    meanwhile += EndOfPrint(pcl::kCutFull) + RecordInquiry(pcl::kRecordStatus);
    ASSERT_GT(meanwhile.size(), size_t{150'000}) << "more than a terminal or a socket holds unread";
    EXPECT_TRUE(host.SendWithoutBlocking(meanwhile)) << Diagnostics();
    EXPECT_TRUE(WaitUntil([&] { return Status("line-lost-bytes") == std::to_string(meanwhile.size()); }))
        << Control("status");
    EXPECT_EQ(Status("received"), std::to_string(before.size()));
    EXPECT_EQ(Status("tickets"), "0");
    if (road != "pty") {
      EXPECT_EQ(Status("host"), "connected");
      EXPECT_EQ(Status("disconnects"), "0");
    }

    ASSERT_EQ(Control("unplug 0"), "OK");
    EXPECT_EQ(Status("line"), "plugged");
    const Bytes after = Nuls(pcl::kPrintControlHeadBytes + 255) + ResetCommand() + DotLine(Bytes(56, 0x0F)) +
                        EndOfPrint(pcl::kCutFull) + RecordInquiry(pcl::kRecordStatus);
    ASSERT_TRUE(host.Send(after));
    const std::optional<Bytes> answer = host.Read(4 + 14);
    ASSERT_TRUE(answer.has_value()) << Diagnostics();
    EXPECT_EQ((*answer)[2], pcl::kAnswerStatus);
    EXPECT_EQ(Status("lost-tickets"), "1");
    EXPECT_EQ(Status("tickets"), "1");
    EXPECT_EQ(PngSize(ReadFile(Path("tickets") / "ticket-000001.png")), std::make_pair(448u, 1u))
        << "the ticket after the reset prints alone";
    EXPECT_EQ(ReadFile(Path("bytes.log")).size(), before.size() + after.size()) << "lost bytes are not logged";
    EXPECT_EQ(sim.Stop(), std::optional<int>(0)) << Diagnostics();
  }
}

// The printer sends nothing while unplugged: an answer due meanwhile is lost,
// not handed over late. The line comes back by itself when the time is up.
TEST_F(PrinterSimProcess, UnplugLosesTheAnswersDueMeanwhileAndEndsByItself) {
  SimProcess sim;
  ASSERT_TRUE(StartOn("pty", sim)) << Diagnostics();
  Connection line = Host("pty", sim);
  ASSERT_TRUE(line.valid());
  // Held behind a row while the paper is out, the inquiry is answered when
  // the paper comes back: with the line unplugged.
  EXPECT_EQ(Control("paper-out on"), "OK");
  const Bytes held = DotLine(Bytes(80, 0xFF)) + RecordInquiry(pcl::kRecordStatus);
  ASSERT_TRUE(line.Send(held));
  ASSERT_TRUE(WaitUntil([&] { return Status("received") == std::to_string(held.size()); })) << Diagnostics();
  ASSERT_EQ(Control("unplug 60000"), "OK");
  EXPECT_EQ(Control("paper-out off"), "OK");
  EXPECT_TRUE(WaitUntil([&] { return Status("line-lost-answer-bytes") == "18"; })) << Control("status");
  ASSERT_EQ(Control("unplug 0"), "OK");
  ASSERT_TRUE(line.Send(RecordInquiry(pcl::kRecordInformation)));
  const std::optional<Bytes> answer = line.Read(4 + 109);
  ASSERT_TRUE(answer.has_value()) << Diagnostics();
  EXPECT_EQ((*answer)[2], pcl::kAnswerInformation) << "the lost answer does not come late";

  ASSERT_EQ(Control("unplug 300"), "OK");
  EXPECT_EQ(Status("line"), "unplugged");
  EXPECT_TRUE(WaitUntil([&] { return Status("line") == "plugged"; }));
  ASSERT_TRUE(line.Send(RecordInquiry(pcl::kRecordStatus)));
  EXPECT_TRUE(line.Read(4 + 14).has_value()) << "the line is back";
}

TEST_F(PrinterSimProcess, RefusesToStartWhereItWouldLoseSomething) {
  {
    std::ofstream(Path("printer.state")) << "model=M24\nedition=qz\ntickets=9\n";
  }
  SimProcess wrong_state;
  EXPECT_FALSE(StartOnSocket(wrong_state, {"--model", "M37"}));
  EXPECT_EQ(wrong_state.Wait(), std::optional<int>(1));
  EXPECT_NE(ReadFile(Path("stderr.txt")).find("belongs to an M24 printer"), std::string::npos) << Diagnostics();
  EXPECT_EQ(ReadFile(Path("printer.state")), "model=M24\nedition=qz\ntickets=9\n") << "the state stays as it was";

  SimProcess first;
  ASSERT_TRUE(StartOnSocket(first, {"--model", "M24"})) << Diagnostics();
  SimProcess second;
  EXPECT_FALSE(StartOnSocket(second, {"--model", "M24"}));
  EXPECT_EQ(second.Wait(), std::optional<int>(1));
  EXPECT_NE(ReadFile(Path("stderr.txt")).find("another program is listening"), std::string::npos) << Diagnostics();
  Connection host = Connection::ToSocket(Path("printer.sock"));
  ASSERT_TRUE(host.Send(RecordInquiry(pcl::kRecordStatus)));
  EXPECT_TRUE(host.Read(4 + 14).has_value()) << "the first printer still serves";

  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--pty"}, Arguments({"--tcp", "127.0.0.1:0"}),
        Arguments({"--tcp", "127.0.0.1", "--control", Path("c.ctl").string()}),
        Arguments({"--tcp", "::1:9100", "--control", Path("c.ctl").string()}),
        Arguments({"--tcp", "127.0.0.1:65536", "--control", Path("c.ctl").string()}),
        Arguments({"--tcp", "127.0.0.1:0", "--pty", "--control", Path("c.ctl").string()})}) {
    SimProcess bad_arguments;
    EXPECT_FALSE(bad_arguments.Start(line, Path("stderr.txt")));
    EXPECT_EQ(bad_arguments.Wait(), std::optional<int>(2)) << line.back();
  }

  // A TCP port another program listens on is refused as a socket is.
  SimProcess on_tcp;
  ASSERT_TRUE(on_tcp.Start(Arguments({"--model", "M24", "--tcp", "127.0.0.1:0", "--control", Path("tcp.ctl").string()}),
                           Path("stderr.txt")))
      << Diagnostics();
  SimProcess same_port;
  EXPECT_FALSE(same_port.Start(Arguments({"--model", "M24", "--tcp", on_tcp.Announced("tcp"), "--control",
                                          Path("other.ctl").string()}),
                               Path("stderr.txt")));
  EXPECT_EQ(same_port.Wait(), std::optional<int>(1));
  EXPECT_NE(ReadFile(Path("stderr.txt")).find("cannot listen on " + on_tcp.Announced("tcp")), std::string::npos)
      << Diagnostics();
}

}  // namespace
}  // namespace twl::sim
