#include "platform/portmon/line_hold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/ipc/object_name.h"

namespace platform::portmon {

std::optional<std::string> LineLockName(const TransportSpec& spec) {
  std::string address;
  switch (spec.kind) {
    case TransportKind::kSerial: return std::nullopt;
    case TransportKind::kUsb: address = "usb:" + spec.path; break;
    case TransportKind::kSimulatedPrinter: address = "sim:" + spec.path; break;
    case TransportKind::kTcp: address = "tcp:" + spec.host + ":" + std::to_string(spec.tcp_port); break;
  }
  return ipc::GlobalObjectFileName("TwlPrinterLine " + address);
}

std::optional<LineHold> HoldLine(const TransportSpec& spec) {
  const std::optional<std::string> name = LineLockName(spec);
  if (!name) {
    if (spec.kind == TransportKind::kSerial) return LineHold();
    Fail(kErrorInvalidName);
    return std::nullopt;
  }
  const std::filesystem::path folder = MachineFolderPath(MachineFolder::kLocks);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  UniqueFd fd(::open((folder / *name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660));
  if (!fd) {
    Fail(ErrorFromOpenErrno(errno));
    return std::nullopt;
  }
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    Fail(errno == EWOULDBLOCK ? kErrorAccessDenied : ErrorFromOpenErrno(errno));
    return std::nullopt;
  }
  return LineHold(std::move(fd));
}

}  // namespace platform::portmon
