/*
 * Runs a printer simulator as a child process and talks to it in lines of text. Start spawns it
 * with its standard output on a pipe, waits for the line "ready" and builds the transport string
 * from the lines that came before. Control opens a new connection for each request, and Status and
 * Counter parse what it brings back, while TicketRows bypasses the process and reads picture files
 * from the output folder. Start sets the paths the others use, so it comes first; a positive pid_
 * marks a child that still has to be ended and reaped.
 */
#include "Twl-PrintMon/tests/sim_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace twl::pm::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

// Clamped at 0 because poll takes a negative time-out as "wait for ever"; at 0 it only looks at
// what has already arrived.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads lines from `fd` until one equals `last`, keeping the others in
// *lines; false on time-out or end.
bool ReadUntilLine(int fd, const std::string& last, std::vector<std::string>* lines) {
  // Fixed once for the whole wait, so a child that keeps printing other lines cannot stretch it.
  const auto deadline = Clock::now() + kPatience;
  std::string pending;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) return false;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      if (line == last) return true;
      lines->push_back(line);
      pending.erase(0, end + 1);
    }
  }
}

// The rest of the line of `lines` that begins with `word` and a space.
std::string ValueOf(const std::vector<std::string>& lines, const std::string& word) {
  for (const std::string& line : lines) {
    if (line.starts_with(word + " ")) return line.substr(word.size() + 1);
  }
  return {};
}

}  // namespace

SimPrinter::~SimPrinter() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + kPatience;
  // With WNOHANG the result is 0 while the child runs and its pid once it is reaped. SIGKILL
  // cannot be caught, so the wait after it may block.
  while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void SimPrinter::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // Once reaped, the number may go to another process; clearing it keeps the destructor from
  // signalling that one.
  pid_ = -1;
}

bool SimPrinter::Start(const std::string& program, const std::filesystem::path& folder, const std::string& model,
                       const std::string& edition, SimRoad road) {
  std::filesystem::create_directories(folder);
  socket_path_ = folder / "printer.sock";
  control_path_ = folder / "printer.sock.ctl";
  output_ = folder / "tickets";
  std::filesystem::create_directories(output_);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string stderr_path = (folder / "printer-sim.stderr").string();
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::vector<std::string> all = {program,
                                  "--model",
                                  model,
                                  "--edition",
                                  edition,
                                  "--control",
                                  control_path_.string(),
                                  "--state",
                                  (folder / "printer.state").string(),
                                  "--output",
                                  output_.string(),
                                  "--log",
                                  (folder / "received.log").string()};
  switch (road) {
    case SimRoad::kSocket: all.insert(all.end(), {"--socket", socket_path_.string()}); break;
    // The port is "0" at first, which lets the system pick a free one; the port reported back is
    // kept for the next Start.
    case SimRoad::kTcp: all.insert(all.end(), {"--tcp", "127.0.0.1:" + tcp_port_}); break;
    case SimRoad::kPty: all.push_back("--pty"); break;
  }
  // These pointers lead into the strings of `all`, which must not change from here until the
  // spawn.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, a child that died early would never show as end of file,
  // and the wait would run to its deadline.
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(out[0]);
    return false;
  }
  std::vector<std::string> lines;
  const bool ready = ReadUntilLine(out[0], "ready", &lines);
  close(out[0]);
  switch (road) {
    case SimRoad::kSocket: port_transport_ = "sim:" + socket_path_.string(); break;
    case SimRoad::kTcp: {
      const std::string address = ValueOf(lines, "tcp");
      tcp_port_ = address.substr(address.rfind(':') + 1);
      port_transport_ = "tcp:" + address;
      break;
    }
    case SimRoad::kPty: port_transport_ = "serial:" + ValueOf(lines, "pty"); break;
  }
  // When false, the child may still be running; pid_ stays set so that Kill or the destructor ends
  // it.
  return ready;
}

std::optional<std::string> SimPrinter::Control(const std::string& line) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, control_path_.c_str(), sizeof address.sun_path - 1);
  std::optional<std::string> answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string sent = line + "\n";
    // Without MSG_NOSIGNAL, a printer that has gone away could end the test process with SIGPIPE.
    if (send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(sent.size())) {
      const auto deadline = Clock::now() + kPatience;
      std::string received;
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, MillisecondsLeft(deadline)) <= 0) break;
        char c;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') {
          // Set only at the newline, so an answer cut off by time-out or end of stream gives
          // nullopt.
          answer = received;
          break;
        }
        received += c;
      }
    }
  }
  close(fd);
  return answer;
}

std::map<std::string, std::string> SimPrinter::Status() {
  std::map<std::string, std::string> words;
  const std::optional<std::string> answer = Control("status");
  if (!answer || !answer->starts_with("OK")) return words;
  std::istringstream in(answer->substr(2));
  std::string word;
  while (in >> word) {
    const size_t equals = word.find('=');
    // Splits at the first '=', and a repeated key keeps its last value.
    if (equals != std::string::npos) words[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return words;
}

long SimPrinter::Counter(const std::string& key) {
  const std::map<std::string, std::string> words = Status();
  const auto it = words.find(key);
  // Also -1 when the printer gave no "OK" answer, since the map is then empty.
  return it == words.end() ? -1 : std::stol(it->second);
}

std::vector<uint32_t> SimPrinter::TicketRows() const {
  std::vector<std::filesystem::path> pictures;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(output_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ticket-") && name.ends_with(".png")) pictures.push_back(entry.path());
  }
  // Directory order is unspecified; sorting goes by the text of the path.
  std::sort(pictures.begin(), pictures.end());
  std::vector<uint32_t> rows;
  for (const std::filesystem::path& picture : pictures) {
    // The height is the second word of the IHDR chunk, big-endian, at offset 20.
    std::ifstream in(picture, std::ios::binary);
    uint8_t head[24] = {};
    // A file shorter than 24 bytes adds no row, so the result can be shorter than the list of
    // pictures.
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) continue;
    // Bytes 0, 0, 2, 88 give 2 * 256 + 88 = 600 rows.
    rows.push_back(static_cast<uint32_t>(head[20]) << 24 | static_cast<uint32_t>(head[21]) << 16 |
                   static_cast<uint32_t>(head[22]) << 8 | head[23]);
  }
  return rows;
}

}  // namespace twl::pm::testing
