// A USB printer-class device node (/dev/usb/lp*).
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/last_error.h"
#include "platform/portmon/descriptor_transport.h"

namespace platform::portmon {
namespace {

// The printer-class driver's soft-reset request: the class-specific
// SOFT_RESET control request sent to the printer's interface.
constexpr unsigned long kUsbPrinterSoftReset = _IOC(_IOC_NONE, 'P', 7, 0);

class UsbTransport final : public DescriptorTransport {
 public:
  // A printer without a return channel or with nothing to say reads as 0
  // bytes: an empty answer, not the end of the device.
  explicit UsbTransport(UniqueFd fd) : DescriptorTransport(std::move(fd), DescriptorKind::kDevice) {}

  bool Reset() override {
    while (ioctl(fd(), kUsbPrinterSoftReset) != 0) {
      if (errno != EINTR) return Fail(ErrorFromTransferErrno(errno));
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Transport> OpenUsbTransport(const TransportSpec& spec) {
  UniqueFd fd(open(spec.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    Fail(ErrorFromOpenErrno(errno));
    return nullptr;
  }
  // Only a device node: a pipe or socket there would raise SIGPIPE on write.
  struct stat status {};
  if (fstat(fd.get(), &status) != 0 || !S_ISCHR(status.st_mode)) {
    Fail(kErrorOpenFailed);
    return nullptr;
  }
  return std::make_unique<UsbTransport>(std::move(fd));
}

}  // namespace platform::portmon
