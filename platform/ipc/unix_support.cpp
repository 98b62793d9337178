/*
 * Wraps the POSIX calls that shared objects are built on and turns their failures into the
 * thread's last error. A server opens its folder, binds a socket under a passing name, and
 * PlaceSocket gives that file its access and renames it; the returned device and inode later let
 * RemovePlacedSocket recognise it. PeerIsAllowed judges a connected peer by what the kernel
 * reports about it. The functions share no state except errno and the last error, so a failure has
 * to be recorded before another call changes them.
 */
#include "platform/ipc/unix_support.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/access/access.h"
#include "platform/core/last_error.h"
#include "platform/ipc/wait.h"

#ifndef SO_PEERGROUPS
// For headers that do not define the option; 59 is its number in Linux's generic socket header.
#define SO_PEERGROUPS 59
#endif

namespace platform::ipc::detail {

void UniqueFd::reset(int fd) {
  // The old descriptor is closed before the new one is stored, so `fd` must not be the one already
  // held.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

uint32_t ErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0: return kErrorSuccess;
    case ENOENT:
    case ENOTDIR:
    // A refused connection means a socket file with nobody listening, so a dead server looks the
    // same as a missing one.
    case ECONNREFUSED: return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrorAccessDenied;
    case EEXIST: return kErrorAlreadyExists;
    case ENOMEM:
    case ENOBUFS: return kErrorNotEnoughMemory;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN: return kErrorBrokenPipe;
    case ENAMETOOLONG:
    case ELOOP: return kErrorInvalidName;
    case EINVAL: return kErrorInvalidParameter;
    case EBADF: return kErrorInvalidHandle;
    case ETIMEDOUT: return kErrorTimeout;
    default: return kErrorGenFailure;
  }
}

bool FailWithErrno() {
  // Reads errno as it stands, so call this directly after the call that failed.
  SetLastError(ErrorFromErrno(errno));
  return false;
}

std::nullptr_t NullWithErrno() {
  SetLastError(ErrorFromErrno(errno));
  return nullptr;
}

std::nullptr_t NullWith(uint32_t error) {
  SetLastError(error);
  return nullptr;
}

UniqueFd OpenMachineFolder(MachineFolder folder, bool create) {
  const std::filesystem::path path = MachineFolderPath(folder);
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
      SetLastError(ErrorFromErrno(ec.value()));
      return UniqueFd();
    }
  }
  // O_PATH gives a descriptor that serves as a base for the *at calls but cannot be used to read
  // the folder.
  UniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) FailWithErrno();
  return fd;
}

namespace {
// The mode a shared object gets once its group is settled.
mode_t ModeAfterGroup(int chown_result) {
  return chown_result == 0 ? 0660 : 0600;
}
}  // namespace

bool ApplyObjectAccess(int fd) { return access::ShareWithInstallation(fd) || FailWithErrno(); }

bool ApplyObjectAccessAt(int folder_fd, const std::string& name) {
  // Stays at -1 when no group is configured, which ModeAfterGroup turns into 0600, just like a
  // failed change of group.
  int grouped = -1;
  if (const auto group = access::PipeGroup()) {
    grouped = ::fchownat(folder_fd, name.c_str(), static_cast<uid_t>(-1), *group, AT_SYMLINK_NOFOLLOW);
  }
  // The mode comes after the group: with 0660 set first, the file's former group would have access
  // for a moment.
  if (::fchmodat(folder_fd, name.c_str(), ModeAfterGroup(grouped), 0) != 0) return FailWithErrno();
  return true;
}

std::optional<sockaddr_un> SocketAddress(MachineFolder folder, int folder_fd, const std::string& file) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (MachineFolderPath(folder) / file).string();
  // A path must be shorter than sun_path to leave room for its final zero: with 108 bytes, 107
  // characters fit and 108 go through the descriptor. That address holds only while `folder_fd` is
  // open in this process.
  if (path.size() >= sizeof(address.sun_path)) path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + file;
  if (path.size() >= sizeof(address.sun_path)) {
    SetLastError(kErrorInvalidName);
    return std::nullopt;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::optional<ucred> PeerCredentials(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
  return credentials;
}

namespace {
// The supplementary groups the peer had when it connected.
std::vector<uint32_t> PeerGroups(int fd) {
  std::vector<gid_t> groups(32);
  for (int attempt = 0; attempt < 4; ++attempt) {
    socklen_t length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
      groups.resize(length / sizeof(gid_t));
      return std::vector<uint32_t>(groups.begin(), groups.end());
    }
    if (errno != ERANGE) break;
    // On ERANGE the kernel has stored the size it needs in `length`. For 40 groups that is 160
    // bytes, so the next attempt has 41 entries and is then cut to 40.
    groups.resize(length / sizeof(gid_t) + 1);
  }
  // Without a list the peer is judged by its user and primary group alone.
  return {};
}
}  // namespace

bool PeerIsAllowed(int fd) {
  const auto credentials = PeerCredentials(fd);
  if (!credentials) return false;
  return access::IsAllowedPeer(credentials->uid, credentials->gid, PeerGroups(fd));
}

std::optional<PlacedSocket> PlaceSocket(int folder_fd, const std::string& unplaced, const std::string& name) {
  struct stat info {};
  bool placed = ApplyObjectAccessAt(folder_fd, unplaced);
  // The file's identity is noted before the rename, while the passing name still refers to it;
  // renaming keeps device and inode and replaces a file already at `name` in one step.
  if (placed && (::fstatat(folder_fd, unplaced.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                 ::renameat(folder_fd, unplaced.c_str(), folder_fd, name.c_str()) != 0)) {
    placed = FailWithErrno();
  }
  if (!placed) {
    // Kept across the clean-up, so that the caller sees why placing failed.
    const uint32_t error = GetLastError();
    ::unlinkat(folder_fd, unplaced.c_str(), 0);
    SetLastError(error);
    return std::nullopt;
  }
  return PlacedSocket{name, info.st_dev, info.st_ino};
}

void RemovePlacedSocket(int folder_fd, const PlacedSocket& placed) {
  struct stat info {};
  if (::fstatat(folder_fd, placed.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == placed.device &&
      info.st_ino == placed.inode) {
    ::unlinkat(folder_fd, placed.name.c_str(), 0);
  }
}

bool IsLinkedAs(int fd, int folder_fd, const std::string& name) {
  struct stat opened {};
  struct stat named {};
  // A link count of 0 means that the open file has no name left in the file system.
  if (::fstat(fd, &opened) != 0 || opened.st_nlink == 0) return false;
  if (::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

Deadline::Deadline(uint32_t timeout_ms)
    : infinite_(timeout_ms == kInfinite),
      end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms)) {}

bool Deadline::Passed() const { return !infinite_ && std::chrono::steady_clock::now() >= end_; }

uint32_t Deadline::RemainingMs(uint32_t cap) const {
  if (infinite_) return cap;
  // Rounded up, so that 0.2 ms left gives 1 and a caller does not see 0 before the time has
  // passed. With 1500 ms left and a cap of 200 the result is 200.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left < static_cast<long long>(cap) ? static_cast<uint32_t>(left) : cap;
}

}  // namespace platform::ipc::detail
