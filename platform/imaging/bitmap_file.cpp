/*
 * Writes the block in one piece and turns a failing step into a thread last error, with errno read
 * before the clean-up can change it.
 */
#include "platform/imaging/bitmap_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/core/last_error.h"

namespace platform::imaging {
namespace {

uint32_t ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;
    default: return kErrorCantWrite;
  }
}

}  // namespace

bool WriteBitmapFile(const std::filesystem::path& path, std::span<const uint8_t> block) {
  // The size test comes first because the other two read bytes 0 and 1; 0x4D42 is stored low byte
  // first, as 0x42, 0x4D.
  if (block.size() < kBitmapHeadersSize || block[0] != (kBitmapFileType & 0xFF) || block[1] != (kBitmapFileType >> 8)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    SetLastError(ErrorOfErrno(errno));
    return false;
  }
  bool written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
  int error = errno;
  // Buffered bytes may leave the process only here, so a full disk can surface at the close; an
  // earlier write error is kept.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) return true;
  // Only what this call made is taken away: the path names a regular file.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
  SetLastError(ErrorOfErrno(error));
  return false;
}

}  // namespace platform::imaging
