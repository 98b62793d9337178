/*
 * Checks type and size before it opens the file and allocates only once the file is open, so most
 * refusals cost no memory. The finished block belongs to the caller.
 */
#include "Twl-ToolBox/file_loading.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <system_error>

#include "Twl-ToolBox/memory_block.h"
#include "platform/core/last_error.h"

namespace twl::tb {
namespace {

void* Fail(uint32_t error) {
  platform::SetLastError(error);
  return nullptr;
}

}  // namespace

void* LoadFileIntoBlock(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // Tested ahead of the error code, which may be set for a missing file too and would turn the
  // answer into access denied.
  if (status.type() == std::filesystem::file_type::not_found) return Fail(platform::kErrorFileNotFound);
  // A pipe or a device would be read for as long as someone writes to it.
  if (error || status.type() != std::filesystem::file_type::regular) return Fail(platform::kErrorAccessDenied);
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return Fail(platform::kErrorCantRead);
  if (size == 0 || size > std::numeric_limits<uint32_t>::max()) return Fail(platform::kErrorInvalidData);

  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail(platform::kErrorAccessDenied);
  auto* block = static_cast<char*>(AllocateBlock(static_cast<size_t>(size)));
  // AllocateBlock has already set the last error.
  if (block == nullptr) return nullptr;
  file.read(block, static_cast<std::streamsize>(size));
  // A file that shrank since the size query ends here; one that grew is cut at the size first
  // seen.
  if (static_cast<uintmax_t>(file.gcount()) != size) {
    FreeBlock(block);
    return Fail(platform::kErrorCantRead);
  }
  return block;
}

}  // namespace twl::tb
