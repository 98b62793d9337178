// The data exchange and the firmware patch against a printer-sim program on
// its Unix socket, the way a port carries them: a 512 KB upload file checked
// by the CRC-32 the simulator reports, kept across a restart of the printer;
// a refusal switched on through its control socket; the patch mask in its
// state. Every wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/checksum.h"
#include "common/data_exchange/data_exchange.h"
#include "common/data_exchange/data_exchange_status.h"
#include "common/data_exchange/firmware_patch.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_writer.h"
#include "platform/testing/scoped_machine_root.h"

extern char** environ;

namespace twl::dx {
namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(10);

// Stops at 0 because poll takes a negative time-out as waiting without end. Fractions are cut off:
// with 0.9 ms left the result is 0 and poll only looks.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Returns a connected descriptor that the caller must close, or -1.
int ConnectTo(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and the last byte is left out of the copy, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// The byte channel of a port to the simulated printer's socket, with real
// time-outs.
class SocketChannel final : public ByteChannel {
 public:
  // A failed connection does not throw; tests have to ask connected() before they use the channel.
  explicit SocketChannel(const fs::path& path) : fd_(ConnectTo(path)) {}
  ~SocketChannel() override {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return fd_ >= 0; }

  // One deadline covers the whole call, however many sends it takes. A time-out, an error or a
  // closed peer ends the loop, and the caller sees it as a count below bytes.size().
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t done = 0;
    while (done < bytes.size()) {
      pollfd fd{fd_, POLLOUT, 0};
      if (poll(&fd, 1, MillisecondsLeft(deadline)) <= 0) break;
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
      // end the test program. MSG_DONTWAIT makes send take what fits now, so that only poll waits
      // and the deadline holds.
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // Gathers bytes until the span is full, under one deadline as in Write. A recv of 0 means the
  // peer closed the connection, and what came before it is still counted.
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t done = 0;
    while (done < bytes.size()) {
      pollfd fd{fd_, POLLIN, 0};
      if (poll(&fd, 1, MillisecondsLeft(deadline)) <= 0) break;
      const ssize_t n = recv(fd_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  bool ClearInput() override {
    uint8_t buffer[4096];
    while (recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }

 private:
  int fd_;
};

// One printer-sim process on a socket in the test's machine root.
class SimProcess {
 public:
  // Not copyable: two objects with the same process id would both kill it and wait for it.
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  explicit SimProcess(const fs::path& folder) : folder_(folder) {}
  ~SimProcess() {
    if (pid_ > 0) {
      // SIGKILL cannot be ignored, so the waitpid that follows ends; it also collects the child,
      // which would otherwise stay as a zombie.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the program; true once it has printed "ready".
  bool Start() {
    int out[2];
    // O_CLOEXEC keeps the pipe's own two descriptors out of the child; the copy that dup2 makes as
    // standard output stays open there.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string errors = (folder_ / "stderr.txt").string();
    // Appends, so that after a restart the messages of the first run are still there for
    // Diagnostics.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> arguments = {PRINTER_SIM_PATH, "--socket", socket().string(), "--state",
                                          (folder_ / "printer.state").string(), "--output",
                                          (folder_ / "tickets").string()};
    // The pointers lead into `arguments`, which must not change or go away before posix_spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, PRINTER_SIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its writing end, or a child that dies before "ready" would not
    // show as end of file and the wait would run to its deadline.
    close(out[1]);
    if (spawned != 0) {
      // The process id is not specified after a failed spawn; -1 keeps Stop and the destructor
      // from signalling it.
      pid_ = -1;
      close(out[0]);
      return false;
    }
    const bool ready = ReadUntilReady(out[0]);
    close(out[0]);
    return ready;
  }

  // SIGTERM and the exit status, or nothing when it did not end in time.
  std::optional<int> Stop() {
    if (pid_ <= 0) return std::nullopt;  // (kill and waitpid would take -1 as every process)
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + kPatience;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      // `pid_` is kept here, so the destructor still kills and collects a process that ignored
      // SIGTERM.
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The process has been collected and its id may be used again by the system, so it is
    // forgotten. Start can then be called anew.
    pid_ = -1;
    // A process ended by a signal has no exit status and also gives nothing, which fails a test
    // that expects 0.
    return WIFEXITED(status) ? std::optional(WEXITSTATUS(status)) : std::nullopt;
  }

  fs::path socket() const { return folder_ / "printer.sock"; }

  // One line to the control socket and its answer.
  std::string Control(const std::string& line) const {
    // Opens a connection of its own for each call, apart from the one that carries printer data.
    const int fd = ConnectTo(folder_ / "printer.sock.ctl");
    if (fd < 0) return "no control connection";
    std::string answer;
    const std::string request = line + "\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      const auto deadline = Clock::now() + kPatience;
      char c = 0;
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Reads one byte at a time up to the newline, which is left out of the answer. On a
        // time-out or a closed connection the part read so far is returned.
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0 || read(fd, &c, 1) != 1 || c == '\n') break;
        answer += c;
      }
    }
    close(fd);
    return answer;
  }

  // The value of one key=value word of the status line.
  std::string Status(const std::string& key) const {
    // The added spaces let the first and last words match like the others, and the space before
    // the key keeps it from matching the end of a longer key. For key "k" in " k=7 " `at` is 0,
    // `start` is 3 and the next space is at 4, which gives "7". An unknown key gives an empty
    // string.
    const std::string status = " " + Control("status") + " ";
    const size_t at = status.find(" " + key + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + 2;
    return status.substr(start, status.find(' ', start) - start);
  }

 private:
  static bool ReadUntilReady(int fd) {
    const auto deadline = Clock::now() + kPatience;
    std::string seen;
    // Searches all the output gathered so far, because "ready" and its newline may arrive in
    // separate reads.
    while (seen.find("ready\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      char buffer[256];
      if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) return false;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  fs::path folder_;
  // -1 while there is no child to signal or collect.
  pid_t pid_ = -1;
};

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

class PrinterSimExchange : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim_.Start()) << Diagnostics(); }

  std::string Diagnostics() const {
    std::ifstream in(root_.path() / "stderr.txt");
    return "printer-sim said: " + std::string(std::istreambuf_iterator<char>(in), {});
  }

  // An upload file as a builder writes it, and the data of its one block.
  static Bytes UploadFile(size_t file_size, uint16_t type, Bytes& data) {
    // Leaves 345 bytes of the wanted size for what the builder puts around the data: 524288 gives
    // 523943 data bytes. `file_size` must not be below 345, since the subtraction is unsigned and
    // would wrap.
    data.resize(file_size - 345);
    // Seeded with the size, so a given size yields the same bytes in each run. The byte is taken
    // from bits 16 to 23, because the low bits of such a generator repeat after a short period.
    uint32_t seed = static_cast<uint32_t>(file_size);
    for (uint8_t& byte : data) {
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<uint8_t>(seed >> 16);
    }
    Bytes file;
    EXPECT_EQ(upload::BuildUploadFile({type, upload::kContentsRegisteredFonts, "Twl-FontTool-V1.00", data}, "Fonts",
                                      upload::CurrentUtcBuildTime(), file),
              upload::UploadFileError::kNone);
    return file;
  }

  static DataExchangeResult Upload(ByteChannel& channel, const Bytes& file, const DataExchangeSettings& settings) {
    const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
    // An invalid file is reported as kCancelled without a byte on the channel, so the callers'
    // checks on the result fail.
    if (!check.valid()) return {DataExchangeFailure::kCancelled};
    return UploadDataExchange(channel, check.info->content_mask, check.info->block_area, settings);
  }

  // Must stay before `sim_`, which is built from its path. Members are destroyed in reverse order,
  // so the process is gone before its folder is given up.
  platform::testing::ScopedMachineRoot root_;
  SimProcess sim_{root_.path()};
};

TEST_F(PrinterSimExchange, A512KFileArrivesAndIsKeptAcrossARestart) {
  Bytes data;
  const Bytes file = UploadFile(512 * 1024, upload::kContentFont1, data);
  {
    // The block closes the connection before the state is queried and the printer restarted.
    SocketChannel channel(sim_.socket());
    ASSERT_TRUE(channel.connected());
    const DataExchangeResult result = Upload(channel, file, ServiceToolExchangeSettings(false));
    ASSERT_TRUE(result.ok()) << static_cast<int>(result.failure) << " status " << int{result.status} << " "
                             << Diagnostics();
  }
  const std::string expected = std::to_string(data.size()) + "/" + Hex32(Crc32(data));
  EXPECT_EQ(sim_.Status("upload-1"), expected);
  EXPECT_EQ(sim_.Status("exchanges-accepted"), "1");
  EXPECT_EQ(sim_.Status("exchange-received"), "0");

  ASSERT_EQ(sim_.Stop(), 0) << Diagnostics();
  // The new process gets the same state file, from which the upload has to come back.
  ASSERT_TRUE(sim_.Start()) << Diagnostics();
  EXPECT_EQ(sim_.Status("upload-1"), expected);
}

TEST_F(PrinterSimExchange, OnePacketPerWriteWithItsPauses) {
  Bytes data;
  const Bytes file = UploadFile(20000, upload::kContentWideFont, data);
  SocketChannel channel(sim_.socket());
  ASSERT_TRUE(channel.connected());
  // True selects one packet per write with a 5 ms pause after each. The 19655 data bytes make 78
  // packets, so about 390 ms are spent in pauses.
  ASSERT_TRUE(Upload(channel, file, UploadToolExchangeSettings(true)).ok()) << Diagnostics();
  EXPECT_EQ(sim_.Status("upload-5"), std::to_string(data.size()) + "/" + Hex32(Crc32(data)));
}

TEST_F(PrinterSimExchange, RefusalsAndSilenceReachThePackage) {
  Bytes data;
  const Bytes file = UploadFile(3000, upload::kContentImages, data);
  // One connection serves all the uploads of this test, so an answer left over from a failed
  // exchange would upset the next one.
  SocketChannel channel(sim_.socket());
  ASSERT_TRUE(channel.connected());

  ASSERT_EQ(sim_.Control("exchange-refuse start 0x0C"), "OK");
  DataExchangeResult result = Upload(channel, file, UploadToolExchangeSettings(false));
  EXPECT_EQ(result.failure, DataExchangeFailure::kStartRefused);
  EXPECT_EQ(DataExchangeStatusText(result.status), "FIRMWARE INVALID");
  ASSERT_EQ(sim_.Control("exchange-refuse off"), "OK");
  ASSERT_EQ(sim_.Control("exchange-refuse end 0x0A"), "OK");
  result = Upload(channel, file, UploadToolExchangeSettings(false));
  EXPECT_EQ(result.failure, DataExchangeFailure::kEndRefused);
  EXPECT_EQ(DataExchangeStatusText(result.status), "FLASH FAILURE");
  ASSERT_EQ(sim_.Control("exchange-refuse off"), "OK");

  // A printer that does not answer: the exchange gives up after its time-out.
  ASSERT_EQ(sim_.Control("silence 60000"), "OK");
  DataExchangeSettings impatient = UploadToolExchangeSettings(false);
  // Shortened from 5000 ms so that the test does not sit through the usual wait.
  impatient.start_answer_ms = 200;
  EXPECT_EQ(Upload(channel, file, impatient).failure, DataExchangeFailure::kNoStartAnswer);
  ASSERT_EQ(sim_.Control("silence 0"), "OK");

  // An ordinary upload must work again on the same connection. The count of two covers the refused
  // start and the refused end; the unanswered exchange is not among them.
  EXPECT_TRUE(Upload(channel, file, UploadToolExchangeSettings(false)).ok());
  EXPECT_EQ(sim_.Status("upload-6"), std::to_string(data.size()) + "/" + Hex32(Crc32(data)));
  EXPECT_EQ(sim_.Status("exchanges-refused"), "2");
}

TEST_F(PrinterSimExchange, FirmwarePatchMaskIsKept) {
  {
    SocketChannel channel(sim_.socket());
    ASSERT_TRUE(channel.connected());
    // A pause function that does nothing replaces the 250 ms sleep; an empty one would select the
    // platform's Sleep.
    ASSERT_TRUE(SendFirmwarePatch(channel, 0x21, [](uint32_t) {}));
    // The information answer that follows carries the new patch code.
    const uint8_t inquiry[] = {0x1D, 0x61, 0x02};
    ASSERT_EQ(channel.Write(inquiry, 1000), sizeof inquiry);
    Bytes answer(4 + 109);
    ASSERT_EQ(channel.Read(answer, 5000), answer.size()) << Diagnostics();
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), (Bytes{0x1B, 0xFF, 0x03, 109}));
    // The patch code is the last four of the 109 payload bytes, least significant byte first,
    // while the command sends its mask most significant byte first.
    EXPECT_EQ(Bytes(answer.begin() + 4 + 105, answer.end()), (Bytes{0x21, 0x00, 0x00, 0x00}));
  }
  EXPECT_EQ(sim_.Status("firmware-patch-mask"), "0x00000021");
  // The program has to end cleanly before its state file is read, so that the file is in its final
  // form.
  ASSERT_EQ(sim_.Stop(), 0) << Diagnostics();
  std::ifstream state(root_.path() / "printer.state");
  const std::string text{std::istreambuf_iterator<char>(state), {}};
  EXPECT_NE(text.find("firmware-patch-mask=0x00000021"), std::string::npos) << text;
}

}  // namespace
}  // namespace twl::dx
