// Reading a whole file that callers name from outside: only a regular file is
// read, and only up to a size the caller can bear. A FIFO or a device never
// ends (or never begins, for a FIFO without a writer), so it is refused before
// a byte is read; the open itself never blocks.
//
// Plain functions; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct FileReadFailure {
  // kErrorFileNotFound, kErrorPathNotFound, kErrorAccessDenied (also for
  // anything that is not a regular file), kErrorFileTooLarge, kErrorCantRead
  // or kErrorNotEnoughMemory.
  uint32_t error = 0;
  // What went wrong, in words, without the path: "not a regular file", "the
  // file is larger than 512 bytes", "No such file or directory".
  std::string reason;
};

// The whole content of the regular file at `path` when it is at most
// `max_bytes` long; nothing otherwise, with `failure` filled when given. A
// file that shrinks while it is read is taken as it then is.
std::optional<std::vector<uint8_t>> ReadRegularFile(const std::filesystem::path& path, uint64_t max_bytes,
                                                    FileReadFailure* failure = nullptr);

}  // namespace platform
