#include "platform/portmon/descriptor_transport.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/core/last_error.h"

namespace platform::portmon {
namespace {

// Longer waits than this are as good as endless, and would overflow the clock.
constexpr Milliseconds kLongestWait = std::chrono::hours(24 * 365);

bool IsTryAgain(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

constexpr short kTrouble = POLLERR | POLLHUP | POLLNVAL;

}  // namespace

Deadline DeadlineAfter(Clock::time_point start, std::optional<Milliseconds> wait) {
  if (!wait || *wait > kLongestWait) return std::nullopt;
  return start + *wait;
}

int PollTimeout(const Deadline& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<Milliseconds>(*deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<decltype(left)>(left, INT_MAX));
}

uint32_t ErrorFromOpenErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EBUSY:
      return kErrorBusy;
    case ETIMEDOUT:
      return kErrorSemTimeout;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    case ENAMETOOLONG:
      return kErrorInvalidName;
    default:
      return kErrorOpenFailed;
  }
}

uint32_t ErrorFromTransferErrno(int error) {
  switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ESHUTDOWN:
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
      return kErrorBrokenPipe;
    case ENOTTY:
    case EOPNOTSUPP:
    case ENOSYS:
      return kErrorNotSupported;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    default:
      return kErrorGenFailure;
  }
}

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool ConnectBy(int fd, const sockaddr* address, socklen_t length, const Deadline& deadline) {
  while (connect(fd, address, length) != 0) {
    if (errno == EINTR) continue;
    // A listener whose queue is full answers EAGAIN at once; it may make room.
    if (errno == EAGAIN) {
      if (PollTimeout(deadline) == 0) return Fail(kErrorSemTimeout);
      usleep(10000);
      continue;
    }
    if (errno != EINPROGRESS) return Fail(ErrorFromOpenErrno(errno));
    for (;;) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, PollTimeout(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Fail(ErrorFromOpenErrno(errno));
      if (ready == 0) return Fail(kErrorSemTimeout);
      int result = 0;
      socklen_t size = sizeof(result);
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0) return Fail(ErrorFromOpenErrno(errno));
      return result == 0 ? true : Fail(ErrorFromOpenErrno(result));
    }
  }
  return true;
}

ssize_t DescriptorTransport::WriteSome(const uint8_t* bytes, size_t count) const {
  if (kind_ == DescriptorKind::kSocket) return send(fd_.get(), bytes, count, MSG_NOSIGNAL);
  return write(fd_.get(), bytes, count);
}

ssize_t DescriptorTransport::ReadSome(uint8_t* buffer, size_t count) const {
  if (kind_ == DescriptorKind::kSocket) return recv(fd_.get(), buffer, count, 0);
  return read(fd_.get(), buffer, count);
}

bool DescriptorTransport::PeerHungUp() const {
  if (kind_ != DescriptorKind::kSocket) return false;
  pollfd p{fd_.get(), POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | kTrouble)) != 0;
}

bool DescriptorTransport::Write(std::span<const uint8_t> bytes, const WriteWait& wait, size_t* written) {
  *written = 0;
  if (bytes.empty()) return true;
  // A connection whose peer hung up still takes a first write, which then
  // vanishes with it: only the write after it would fail.
  if (PeerHungUp()) return Fail(kErrorBrokenPipe);
  const Deadline deadline = DeadlineAfter(Clock::now(), wait.total);
  bool trouble = false;
  for (;;) {
    const ssize_t count = WriteSome(bytes.data() + *written, bytes.size() - *written);
    if (count > 0) {
      *written += static_cast<size_t>(count);
      if (*written == bytes.size()) return true;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && !IsTryAgain(errno)) return Fail(ErrorFromTransferErrno(errno));
    // Refused for now. After poll() saw trouble and no room, the descriptor
    // will not take bytes again: a device that went away without an error.
    if (trouble) return Fail(kErrorGenFailure);
    pollfd p{fd_.get(), POLLOUT, 0};
    const int ready = poll(&p, 1, PollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Fail(ErrorFromTransferErrno(errno));
    if (ready == 0) return true;  // the time-out: what went out so far
    trouble = (p.revents & kTrouble) && !(p.revents & POLLOUT);
  }
}

bool DescriptorTransport::Read(std::span<uint8_t> buffer, const ReadWait& wait, size_t* read) {
  *read = 0;
  if (buffer.empty()) return true;
  const Deadline total_deadline = DeadlineAfter(Clock::now(), wait.total);
  Clock::time_point last_byte;
  for (;;) {
    Deadline deadline = total_deadline;
    if (*read > 0) {
      if (wait.return_when_any || kind_ != DescriptorKind::kTerminal) return true;
      if (wait.interval) {
        const Deadline interval_deadline = DeadlineAfter(last_byte, wait.interval);
        if (interval_deadline && (!deadline || *interval_deadline < *deadline)) deadline = interval_deadline;
      }
    }
    pollfd p{fd_.get(), POLLIN, 0};
    const int ready = poll(&p, 1, PollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Fail(ErrorFromTransferErrno(errno));
    if (ready == 0) return true;  // the time-out: what arrived so far

    const ssize_t count = ReadSome(buffer.data() + *read, buffer.size() - *read);
    if (count > 0) {
      *read += static_cast<size_t>(count);
      last_byte = Clock::now();
      if (*read == buffer.size()) return true;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // Bytes that arrived before an end or an error are handed out; the next
    // read meets the end or the error again and reports it.
    if (count == 0) {
      if (kind_ == DescriptorKind::kDevice || *read > 0) return true;
      return Fail(kErrorBrokenPipe);
    }
    if (IsTryAgain(errno)) {
      if (p.revents & kTrouble) return *read > 0 ? true : Fail(kErrorGenFailure);
      continue;
    }
    if (*read > 0) return true;
    return Fail(ErrorFromTransferErrno(errno));
  }
}

bool DescriptorTransport::HasBytesWaiting() const {
  if (kind_ == DescriptorKind::kSocket) {
    uint8_t probe = 0;
    return recv(fd_.get(), &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
  }
  if (kind_ == DescriptorKind::kTerminal) {
    int waiting = 0;
    return ioctl(fd_.get(), FIONREAD, &waiting) == 0 && waiting > 0;
  }
  // A printer-class device tells readable only once a read has completed.
  return true;
}

bool DescriptorTransport::WaitReadable(Milliseconds wait) {
  const Deadline deadline = DeadlineAfter(Clock::now(), wait);
  for (;;) {
    pollfd p{fd_.get(), POLLIN, 0};
    const int ready = poll(&p, 1, PollTimeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && (p.revents & POLLIN) && HasBytesWaiting()) return true;
    break;
  }
  // An end or an error is no answer; the rest of the wait is slept, so that
  // a caller that waits and reads in turns does not spin on a dead port.
  if (const int left = PollTimeout(deadline); left != 0) poll(nullptr, 0, left);
  return false;
}

}  // namespace platform::portmon
