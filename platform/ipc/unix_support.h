// Internal to the ipc facility: the POSIX pieces its pipes, events and mutexes
// share (descriptor ownership, error numbers, the folders of the machine root,
// file access of shared objects, deadlines). Not for code outside platform/ipc.
// Safe from any thread.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/machine_root.h"

namespace platform::ipc::detail {

// Owns one file descriptor; -1 when empty.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The system error number that stands for an errno value.
uint32_t ErrorFromErrno(int error_number);

// Set the thread last error (from errno, or as given) and return false or
// null, for one-line failure paths.
bool FailWithErrno();
std::nullptr_t NullWithErrno();
std::nullptr_t NullWith(uint32_t error);

// A directory descriptor of one machine-root folder, for the *at calls.
// With `create`, a missing folder is made first. Empty, with the last error
// set (2 when missing and not created), on failure.
UniqueFd OpenMachineFolder(MachineFolder folder, bool create);

// Gives a freshly made shared-object file (by descriptor, or by name in a
// folder) its access: read and write for the owner and the configured pipe
// group (0660), or for the owner alone (0600) when no group is configured or
// it cannot be given. False with the last error when the mode cannot be set.
bool ApplyObjectAccess(int fd);
bool ApplyObjectAccessAt(int folder_fd, const std::string& name);

// The socket address of `file` in a machine-root folder (opened as
// `folder_fd`). Roots too deep for a socket address are reached through the
// folder's descriptor instead. Nothing, with last error 123, when even that
// is too long.
std::optional<sockaddr_un> SocketAddress(MachineFolder folder, int folder_fd, const std::string& file);

// The credentials of the process at the other end of a connected Unix socket
// (for a client: the server as it was when it began to listen).
std::optional<ucred> PeerCredentials(int fd);

// True when the process at the other end of a connected Unix socket may take
// part in the installation's traffic (access::IsAllowedPeer with the groups
// it had when it connected).
bool PeerIsAllowed(int fd);

// A socket file in a machine-root folder: its name and the file it stands
// for, so that it is removed only while the name still means that file (a
// new owner may have taken the name since).
struct PlacedSocket {
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
};

// Gives the socket file `unplaced`, just bound in the folder, the access of
// shared objects and moves it to `name`, so that nobody meets it there with
// the wrong mode. Nothing, with the last error, when that fails; `unplaced`
// is then removed.
std::optional<PlacedSocket> PlaceSocket(int folder_fd, const std::string& unplaced, const std::string& name);

// Removes a placed socket file while its name still refers to it.
void RemovePlacedSocket(int folder_fd, const PlacedSocket& placed);

// True while `fd` is still the file that `name` in the folder refers to (it
// has not been removed or replaced).
bool IsLinkedAs(int fd, int folder_fd, const std::string& name);

// A point in real (monotonic) time a time-out in milliseconds from now;
// kInfinite never passes. Real time on purpose: these waits are for other
// processes, which the test clock does not move.
class Deadline {
 public:
  explicit Deadline(uint32_t timeout_ms);
  bool Passed() const;
  // Milliseconds left, at most `cap`; 0 once passed.
  uint32_t RemainingMs(uint32_t cap) const;

 private:
  bool infinite_;
  std::chrono::steady_clock::time_point end_;
};

}  // namespace platform::ipc::detail
