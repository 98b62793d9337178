// The simulated printer: its host socket carries the printer's bytes, its
// control socket (the same path plus ".ctl") takes text lines answered by a
// line that begins with "OK" or "ERROR".
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/last_error.h"
#include "platform/portmon/descriptor_transport.h"

namespace platform::portmon {
namespace {

constexpr Milliseconds kControlAnswerTimeout{5000};
constexpr size_t kLongestControlAnswer = 4096;

// A stream connection to the Unix socket at `path`, or an empty fd with the
// thread last error set.
UniqueFd ConnectUnixSocket(const std::string& path, Milliseconds connect_wait) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    Fail(kErrorInvalidName);
    return UniqueFd();
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    Fail(ErrorFromOpenErrno(errno));
    return UniqueFd();
  }
  if (!ConnectBy(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address),
                 DeadlineAfter(Clock::now(), connect_wait))) {
    return UniqueFd();
  }
  return fd;
}

// One exchange on the control socket.
class ControlConnection final : public DescriptorTransport {
 public:
  explicit ControlConnection(UniqueFd fd) : DescriptorTransport(std::move(fd), DescriptorKind::kSocket) {}

  bool Reset() override { return Fail(kErrorNotSupported); }

  // Sends the line and gets the answer line (without its end), or false with
  // the thread last error set.
  bool Ask(std::string_view line, std::string* answer) {
    const std::string request = std::string(line) + "\n";
    const Clock::time_point start = Clock::now();
    size_t written = 0;
    if (!Write({reinterpret_cast<const uint8_t*>(request.data()), request.size()}, WriteWait{kControlAnswerTimeout},
               &written)) {
      return false;
    }
    if (written != request.size()) return Fail(kErrorSemTimeout);
    answer->clear();
    for (;;) {
      const auto left = std::chrono::duration_cast<Milliseconds>(start + kControlAnswerTimeout - Clock::now());
      if (left.count() <= 0) return Fail(kErrorSemTimeout);
      uint8_t buffer[256];
      size_t got = 0;
      if (!Read(buffer, ReadWait{left, std::nullopt, true}, &got)) return false;
      if (got == 0) return Fail(kErrorSemTimeout);
      answer->append(reinterpret_cast<const char*>(buffer), got);
      const size_t end = answer->find('\n');
      if (end != std::string::npos) {
        answer->resize(end);
        if (!answer->empty() && answer->back() == '\r') answer->pop_back();
        return true;
      }
      if (answer->size() > kLongestControlAnswer) return Fail(kErrorInvalidData);
    }
  }
};

bool ResetThroughControl(const std::string& control_path) {
  UniqueFd fd = ConnectUnixSocket(control_path, kConnectWait);
  if (!fd) return false;
  ControlConnection control(std::move(fd));
  std::string answer;
  if (!control.Ask("reset", &answer)) return false;
  if (answer == "OK" || answer.starts_with("OK ")) return true;
  return Fail(kErrorGenFailure);
}

std::string ControlPath(const TransportSpec& spec) { return spec.path + std::string(kSimulatorControlSuffix); }

class SimulatedPrinterTransport final : public DescriptorTransport {
 public:
  SimulatedPrinterTransport(UniqueFd fd, std::string control_path)
      : DescriptorTransport(std::move(fd), DescriptorKind::kSocket), control_path_(std::move(control_path)) {}

  bool Reset() override { return ResetThroughControl(control_path_); }

 private:
  std::string control_path_;
};

}  // namespace

std::unique_ptr<Transport> OpenSimulatedPrinterTransport(const TransportSpec& spec, Milliseconds connect_wait) {
  UniqueFd fd = ConnectUnixSocket(spec.path, connect_wait);
  if (!fd) return nullptr;
  return std::make_unique<SimulatedPrinterTransport>(std::move(fd), ControlPath(spec));
}

bool ResetSimulatedPrinter(const TransportSpec& spec) { return ResetThroughControl(ControlPath(spec)); }

}  // namespace platform::portmon
