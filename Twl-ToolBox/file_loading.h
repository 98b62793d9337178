// Loading a whole file into one of the library's memory blocks
// (memory_block.h), which remembers the file's size.
//
// Safe from any thread.
#pragma once

#include <filesystem>

namespace twl::tb {

// The file's bytes in a new block of exactly its size, or null with the
// thread last error: kErrorFileNotFound (missing), kErrorAccessDenied (not a
// regular file, or not readable), kErrorInvalidData (empty, or 4 GiB or more,
// which the callers' 32-bit sizes cannot carry), kErrorNotEnoughMemory,
// kErrorCantRead (fewer bytes than its size could be read). Free the block
// with FreeBlock.
void* LoadFileIntoBlock(const std::filesystem::path& path);

}  // namespace twl::tb
