// A picture file written whole or not at all: the bytes go to a temporary
// file beside the target, which is renamed over the target only once every
// byte is on disk. Shared by the picture writers of this facility.
// One object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace platform::imaging {

class FileReplacement {
 public:
  // Creates the temporary file; check file() before writing.
  explicit FileReplacement(const std::filesystem::path& target);
  // Removes the temporary file unless Commit succeeded.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The open temporary file, or null when it could not be created (error()
  // says why).
  std::FILE* file() const { return file_; }

  // Closes the file and, when `content_written` and every byte reached the
  // disk, renames it into place with the permissions of a newly created file
  // (0666 less the umask). False otherwise, with error() set; the temporary
  // is removed then.
  bool Commit(bool content_written);

  // A Windows error number for the failure: kErrorPathNotFound,
  // kErrorAccessDenied or kErrorCantWrite.
  uint32_t error() const { return error_; }

 private:
  std::filesystem::path target_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  uint32_t error_ = 0;
};

}  // namespace platform::imaging
