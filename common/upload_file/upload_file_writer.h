// Building and writing binary upload files, as the four upload-file builders
// (image, font, wide font and validation tools) do: one block of one content
// type, the header with its information text, the block's CRC-16 and the
// file's CRC-32 trailer.
//
// A file is written under a temporary name in the target's folder and renamed
// over the target only once it is complete, so a failure (no memory, a full
// disk, a folder that cannot be written) never destroys a file that was
// there before and never leaves a partial one behind.
//
// Pure functions apart from the clock read and the file written; safe from
// any thread (two threads writing the same path leave one complete file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twl::upload {

// The UTC moment a file is built, read once for the header's date and time
// fields and the information text's BUILD line alike.
struct UploadBuildTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The system clock's UTC date and time, to the second.
UploadBuildTime CurrentUtcBuildTime();

// What a builder puts into its file.
struct UploadFileContents {
  uint16_t block_type = 0;             // UploadContentType
  std::string_view contents_word;      // "REGISTERED IMAGES", "REGISTERED FONTS", ...
  std::string_view application;        // "Twl-ImageTool", "Twl-FontTool-V1.00", ...
  std::span<const uint8_t> data;       // the block's n data bytes
};

enum class UploadFileError {
  kNone,
  kOutOfMemory,    // the file image could not be allocated
  kTooLarge,       // n + 345 bytes do not fit the file's 32-bit size field
  kCannotCreate,   // the file (or its temporary beside it) could not be created or put in place
  kCannotWrite,    // writing the temporary file failed (disk full, I/O error)
};

// The six lines of the header's information text (without the NUL), cut to
// 256 characters.
std::string UploadInformationText(std::string_view contents_word, std::string_view application,
                                  const UploadBuildTime& time);

// The block name of an upload file at `path`: its file name without folder
// and extension, cut to 20 characters.
std::string UploadBlockName(const std::filesystem::path& path);

// Builds the whole file image (n + 345 bytes) into `file`. The block name is
// cut to 20 characters. Returns kNone, or kOutOfMemory / kTooLarge with
// `file` left empty.
UploadFileError BuildUploadFile(const UploadFileContents& contents, std::string_view block_name,
                                const UploadBuildTime& time, std::vector<uint8_t>& file);

// Builds the file for `path` (block name from the path) and puts it there,
// replacing a file of that name only once the new one is complete. Returns
// kNone or the first failure; on failure the previous file, if any, is
// untouched and no temporary file is left.
UploadFileError WriteUploadFile(const std::filesystem::path& path, const UploadFileContents& contents,
                                const UploadBuildTime& time = CurrentUtcBuildTime());

// The builders' progress-dialog text of a failure: "ERROR\nCOULD NOT ALLOCATE
// MEMORY FOR UPLOAD DATA" for a file image that cannot be had, "ERROR\nCOULD
// NOT CREATE/OPEN FILE \"<path>\"" for a file that cannot be made; empty for
// kNone.
std::string UploadFileErrorText(UploadFileError error, std::string_view path);

}  // namespace twl::upload
