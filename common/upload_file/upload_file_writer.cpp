/*
 * Assembles a one-block upload file completely in memory, then puts it on disk by way of a
 * temporary file and a rename. The build step sizes the buffer once, fills in the block, its data
 * and CRC-16, then the header, and computes the CRC-32 last because it covers everything before
 * it. One build time value feeds both the numeric header fields and the information text, so the
 * two agree. Failures travel back as an error code, which a separate function turns into display
 * text.
 */
#include "common/upload_file/upload_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>

#include "common/checksum.h"
#include "common/upload_file/upload_file_records.h"

namespace twl::upload {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOutOfMemoryText = "ERROR\nCOULD NOT ALLOCATE MEMORY FOR UPLOAD DATA";

// The largest data that still leaves the file's length (size field + 311)
// and the size field (n + 34) within 32 bits.
constexpr uint64_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - kBlockOverhead - kFileOverhead;

// The record structs are packed and little-endian, so their memory is already the file's byte
// layout. The buffer must have room for the record at offset.
template <typename Record>
void Put(std::vector<uint8_t>& file, size_t offset, const Record& record) {
  std::memcpy(file.data() + offset, &record, sizeof record);
}

void PutU16(std::vector<uint8_t>& file, size_t offset, uint16_t value) {
  file[offset] = static_cast<uint8_t>(value);
  file[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A closed-on-scope C stream.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Creates a new, empty file beside `path` that no one else has opened: the
// exclusive mode fails rather than reuse a name that exists.
FileHandle CreateTemporaryBeside(const fs::path& path, fs::path& temporary) {
  std::random_device entropy;
  for (int attempt = 0; attempt < 32; ++attempt) {
    char suffix[32];
    // The suffix takes 13 characters, such as ".tmp-0000002a", well within the buffer.
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(entropy()));
    temporary = path;
    temporary += suffix;
    FileHandle file(std::fopen(temporary.c_str(), "wbx"));
    if (file) return file;
    // Only a name collision is worth another random suffix; other errors, such as a missing
    // folder, end the attempts at once.
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return nullptr;
}

UploadFileError ReplaceFile(const fs::path& path, std::span<const uint8_t> bytes) {
  fs::path temporary;
  FileHandle file = CreateTemporaryBeside(path, temporary);
  if (!file) return UploadFileError::kCannotCreate;
  // Buffered bytes may reach the disk only at the flush, so a full disk can show up there although
  // fwrite reported every byte.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                       std::fflush(file.get()) == 0;
  // Releasing the handle first keeps FileCloser from closing the stream a second time. The close
  // runs even after a failed write, and its own result counts because it can report a late write
  // error.
  const bool closed = std::fclose(file.release()) == 0;
  std::error_code ec;
  if (!written || !closed) {
    fs::remove(temporary, ec);
    return UploadFileError::kCannotWrite;
  }
  // A file that is replaced keeps its permissions, as it would have had it
  // been truncated and rewritten in place.
  const fs::file_status previous = fs::status(path, ec);
  // Without a regular file at the path the temporary keeps its own permissions. A failure to copy
  // them does not stop the replacement, as the rename below overwrites ec.
  if (!ec && fs::is_regular_file(previous)) fs::permissions(temporary, previous.permissions(), ec);
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return UploadFileError::kCannotCreate;
  }
  return UploadFileError::kNone;
}

}  // namespace

UploadBuildTime CurrentUtcBuildTime() {
  using namespace std::chrono;
  // Date and time of day come from this single reading, so they cannot straddle midnight. 90061
  // seconds after the epoch split into one whole day and 3661 seconds, giving 2 January 1970,
  // 01:01:01.
  const auto now = floor<seconds>(system_clock::now());
  const auto today = floor<days>(now);
  const year_month_day date{today};
  const hh_mm_ss clock{now - today};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count())};
}

std::string UploadInformationText(std::string_view contents_word, std::string_view application,
                                  const UploadBuildTime& t) {
  // Longer words are cut by the bound of the text anyway.
  const std::string contents(contents_word.substr(0, kInformationTextBytes));
  // The string copies supply the terminating NUL that %s needs and a string_view does not promise.
  const std::string name(application.substr(0, kInformationTextBytes));
  char text[kInformationTextBytes];
  const int length = std::snprintf(
      text, sizeof text,
      "PRINTER    \tQUARNHOLT TREVALO\nPURPOSE    \tBINARY UPLOAD FILE\nCONTENTS   \t%s\nREVISION   \t%s\n"
      "BUILD      \t%4.4d.%2.2d.%2.2d-%2.2d:%2.2d:%2.2d UTC\nAPPLICATION\t%s\n",
      contents.c_str(), "1", t.year, t.month, t.day, t.hour, t.minute, t.second, name.c_str());
  if (length < 0) return {};
  // snprintf returns the length the full text would have had, so a result of 300 is limited here
  // to the 256 characters actually stored.
  return std::string(text, std::min<size_t>(static_cast<size_t>(length), sizeof text - 1));
}

std::string UploadBlockName(const fs::path& path) {
  // Only the last extension is dropped: "fonts/a.b.TwlBin" gives "a.b".
  return path.stem().string().substr(0, kBlockNameMaxCharacters);
}

UploadFileError BuildUploadFile(const UploadFileContents& contents, std::string_view block_name,
                                const UploadBuildTime& time, std::vector<uint8_t>& file) {
  file.clear();
  const size_t n = contents.data.size();
  if (n > kMaxDataBytes) return UploadFileError::kTooLarge;
  try {
    // For n = 10 this is 355 bytes: header 307, block header 32, data 10, CRC-16 2 and trailer 4.
    file.assign(n + kBlockOverhead + kFileOverhead, 0);
  } catch (const std::bad_alloc&) {
    return UploadFileError::kOutOfMemory;
  }

  UploadFileHeader header{};
  header.header_size.set(kUploadHeaderSize);
  header.revision.set(kUploadRevision);
  // The mask field has 16 bits, so a type of 16 or more sets none; type 2 gives 0x0004.
  header.content_mask.set(static_cast<uint16_t>(contents.block_type < 16 ? 1u << contents.block_type : 0u));
  header.build_date.set(static_cast<uint32_t>(time.year * 10000 + time.month * 100 + time.day));
  // The digits are packed in decimal, so 09:05:03 becomes 90503 without its leading zero.
  header.build_time.set(static_cast<uint32_t>(time.hour * 10000 + time.minute * 100 + time.second));
  const std::string text = UploadInformationText(contents.contents_word, contents.application, time);
  // The text is at most 256 bytes and the header starts zeroed, so the 257-byte field keeps its
  // NUL.
  std::memcpy(header.information_text, text.data(), text.size());

  UploadBlockHeader block{};
  block.block_type.set(contents.block_type);
  block.data_length.set(static_cast<uint32_t>(n));
  const std::string_view name = block_name.substr(0, std::min(block_name.size(), kBlockNameMaxCharacters));
  if (!name.empty()) std::memcpy(block.name, name.data(), name.size());
  Put(file, kUploadHeaderSize, block);

  const size_t data_offset = kUploadHeaderSize + kBlockHeaderSize;
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(file.data() + data_offset, contents.data.data(), n);
  PutU16(file, data_offset + n, Crc16X25(contents.data));
  // The size field counts the block with its overhead but neither file header nor trailer: 44 for
  // n = 10.
  header.size.set(static_cast<uint32_t>(n + kBlockOverhead));
  Put(file, 0, header);
  const size_t trailer = file.size() - kTrailerSize;
  // Must stay the last write, since a later change to any earlier byte would invalidate the
  // trailer.
  PutU32(file, trailer, Crc32(std::span(file).first(trailer)));
  return UploadFileError::kNone;
}

UploadFileError WriteUploadFile(const fs::path& path, const UploadFileContents& contents,
                                const UploadBuildTime& time) {
  std::vector<uint8_t> file;
  // Building comes before any disk access, so a size or memory failure creates no temporary file.
  const UploadFileError built = BuildUploadFile(contents, UploadBlockName(path), time, file);
  if (built != UploadFileError::kNone) return built;
  return ReplaceFile(path, file);
}

std::string UploadFileErrorText(UploadFileError error, std::string_view path) {
  // The path appears only in the text for file failures; a data size over the limit shares the
  // out-of-memory text.
  switch (error) {
    case UploadFileError::kNone: return {};
    case UploadFileError::kOutOfMemory:
    case UploadFileError::kTooLarge: return std::string(kOutOfMemoryText);
    case UploadFileError::kCannotCreate:
    case UploadFileError::kCannotWrite: break;
  }
  return "ERROR\nCOULD NOT CREATE/OPEN FILE \"" + std::string(path) + "\"";
}

}  // namespace twl::upload
