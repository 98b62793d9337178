// What the transports share: every one of them is a file descriptor (a
// terminal, a printer-class device, a socket) driven without blocking and
// waited on with poll(), so every wait has its time-out and a vanished device
// or peer ends the call with an error. Internal to the port monitor; the same
// thread rules as Transport.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/portmon/transport.h"

namespace platform::portmon {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;  // no value: never

// The deadline `wait` after `start`; waits too long to be told apart from
// "never" are taken as never.
Deadline DeadlineAfter(Clock::time_point start, std::optional<Milliseconds> wait);

// A poll() time-out that ends at the deadline: -1 for never, else at least 0.
int PollTimeout(const Deadline& deadline);

// System error numbers for an errno of opening or connecting, and of a
// transfer or device request.
uint32_t ErrorFromOpenErrno(int error);
uint32_t ErrorFromTransferErrno(int error);

// False after setting the thread last error (for `return Fail(...)`).
bool Fail(uint32_t error);

// An owned file descriptor; closes on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

// Connects the non-blocking socket to `address` by the deadline. False with
// the thread last error set (kErrorSemTimeout when the deadline passed).
bool ConnectBy(int fd, const sockaddr* address, socklen_t length, const Deadline& deadline);

// How a descriptor is read and written.
enum class DescriptorKind {
  kSocket,    // send/recv, never raising SIGPIPE; a read of 0 is the peer's end
  kTerminal,  // read/write; a read of 0 is a hang-up
  kDevice,    // read/write; a read of 0 is only an empty answer
};

// Write and Read over a non-blocking descriptor, for the transports to build on.
//
// A read on a socket or a printer-class device ends as soon as bytes have
// arrived, whatever the port's time-outs would still allow: the answer of a
// printer comes in one piece, as a printer-class read completes on a short
// packet. A serial line keeps the semantics of its read time-outs. A write on
// a socket whose peer has hung up fails before it sends anything.
class DescriptorTransport : public Transport {
 public:
  DescriptorTransport(UniqueFd fd, DescriptorKind kind) : fd_(std::move(fd)), kind_(kind) {}
  DescriptorTransport(const DescriptorTransport&) = delete;
  DescriptorTransport& operator=(const DescriptorTransport&) = delete;

  bool Write(std::span<const uint8_t> bytes, const WriteWait& wait, size_t* written) override;
  bool Read(std::span<uint8_t> buffer, const ReadWait& wait, size_t* read) override;
  bool WaitReadable(Milliseconds wait) override;

 protected:
  int fd() const { return fd_.get(); }

 private:
  ssize_t WriteSome(const uint8_t* bytes, size_t count) const;
  ssize_t ReadSome(uint8_t* buffer, size_t count) const;
  // Whether a read now would return bytes (not just an end or an error).
  bool HasBytesWaiting() const;
  // Whether the peer of a socket has ended the connection (its end may still
  // wait behind bytes not read yet).
  bool PeerHungUp() const;

  UniqueFd fd_;
  DescriptorKind kind_;
};

}  // namespace platform::portmon
