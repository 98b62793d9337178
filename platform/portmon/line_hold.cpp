#include "platform/portmon/line_hold.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/ipc/object_name.h"

namespace platform::portmon {
namespace {

// The file `path` leads to: its links followed, its dots and doubled slashes
// gone. A path that cannot be followed now keeps its plain form (its line
// does not open then anyway).
std::string FileOfPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path followed = std::filesystem::weakly_canonical(path, ec);
  return (ec ? std::filesystem::path(path).lexically_normal() : followed).string();
}

// The numeric form of an address of a host; an IPv4 address met as IPv6 is
// written as IPv4.
std::optional<std::string> AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return text;
  } else if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      if (inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text)) return text;
    } else if (inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) {
      return std::string("[") + text + "]";
    }
  }
  return std::nullopt;
}

// Every address `host` has now, or its name in one case when it has none (its
// line does not open then anyway).
std::vector<std::string> AddressesOf(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::string> addresses;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
    for (const addrinfo* a = found; a; a = a->ai_next) {
      if (std::optional<std::string> text = AddressText(a->ai_addr)) addresses.push_back(std::move(*text));
    }
    freeaddrinfo(found);
  }
  if (addresses.empty()) {
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    addresses.push_back(std::move(name));
  }
  std::sort(addresses.begin(), addresses.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  return addresses;
}

std::string LockFileName(const std::string& address) {
  // (the name is never empty, so the call cannot fail)
  return *ipc::GlobalObjectFileName("TwlPrinterLine " + address);
}

}  // namespace

std::vector<std::string> LineLockNames(const TransportSpec& spec) {
  std::vector<std::string> names;
  switch (spec.kind) {
    case TransportKind::kSerial: break;
    case TransportKind::kUsb: names.push_back(LockFileName("usb:" + FileOfPath(spec.path))); break;
    case TransportKind::kSimulatedPrinter: names.push_back(LockFileName("sim:" + FileOfPath(spec.path))); break;
    case TransportKind::kTcp:
      for (const std::string& address : AddressesOf(spec.host)) {
        names.push_back(LockFileName("tcp:" + address + ":" + std::to_string(spec.tcp_port)));
      }
      break;
  }
  return names;
}

std::optional<LineHold> HoldLine(const TransportSpec& spec) {
  if (spec.kind == TransportKind::kSerial) return LineHold();
  const std::filesystem::path folder = MachineFolderPath(MachineFolder::kLocks);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::vector<UniqueFd> locks;
  for (const std::string& name : LineLockNames(spec)) {
    UniqueFd fd(::open((folder / name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660));
    if (!fd) {
      Fail(ErrorFromOpenErrno(errno));
      return std::nullopt;
    }
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      Fail(errno == EWOULDBLOCK ? kErrorAccessDenied : ErrorFromOpenErrno(errno));
      return std::nullopt;
    }
    locks.push_back(std::move(fd));
  }
  return LineHold(std::move(locks));
}

}  // namespace platform::portmon
