/*
 * Folds errno values into the system error numbers that callers of the install facility see,
 * several errno values to one number in places, so that a failed file call can become a last error
 * and a false result in one step.
 */
#include "platform/install/detail/system_error.h"

#include <cerrno>

namespace platform::install::detail {

uint32_t ErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case EEXIST:
    case ENOTEMPTY:
      return kErrorAlreadyExists;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case ENOSPC:
      return 112;  // ERROR_DISK_FULL
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case ENAMETOOLONG:
      return 206;  // ERROR_FILENAME_EXCED_RANGE
    case EBUSY:
    case ETXTBSY:
      return 32;  // ERROR_SHARING_VIOLATION
    case EINVAL:
      return kErrorInvalidParameter;
    // An errno value without a case of its own still yields a failure, never success.
    default:
      return kErrorGenFailure;
  }
}

// Reads errno at once, so call it directly after the failing call, before anything that may
// overwrite errno.
bool FailWithErrno() { return Fail(ErrorFromErrno(errno)); }

}  // namespace platform::install::detail
