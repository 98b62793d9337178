/*
 * Moves a settings record between memory and its numbered entries, and keeps texts inside fixed
 * fields. The four load and store functions refuse a record shorter than the blocks' total, then
 * walk the sizes with a running offset, so an entry's place depends on all sizes before it.
 * Reading therefore needs the same section and sizes as writing.
 */
#include "toolkit/upload_builder/tool_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>

#include "platform/profile/profile.h"
#include "platform/profile/program_profile.h"

namespace twl::builder {

void PutTextField(std::span<char> field, std::string_view text) {
  if (field.empty()) return;
  const size_t length = std::min(text.size(), field.size() - 1);
  // Clearing the whole field first removes what a longer earlier text left and supplies the final
  // NUL. `text` must therefore not point into `field`.
  std::fill(field.begin(), field.end(), '\0');
  std::memcpy(field.data(), text.data(), length);
}

std::string TextField(std::span<const char> field) {
  if (field.empty()) return {};
  const size_t limit = field.size() - 1;
  // The search leaves out the last character, so a 260-character field without a NUL gives 259.
  const auto end = std::find(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(limit), '\0');
  return std::string(field.begin(), end);
}

std::string BoundedPath(std::string_view text) { return std::string(text.substr(0, kPathField - 1)); }

std::string BlockKey(size_t index) {
  char key[32];
  // Pads to at least two digits and cuts nothing: 4 gives "Block-04", 100 gives "Block-100".
  std::snprintf(key, sizeof key, "Block-%2.2zu", index);
  return key;
}

// The size_t start value matters, because accumulate sums in the type of that value.
size_t RecordBlocks::TotalSize() const { return std::accumulate(sizes.begin(), sizes.end(), size_t{0}); }

size_t LoadProfileRecord(std::string_view program, const RecordBlocks& blocks, std::span<uint8_t> record) {
  if (record.size() < blocks.TotalSize()) return 0;
  const platform::profile::ProgramProfile profile = platform::profile::ProgramProfile::ForProgram(program);
  size_t offset = 0;
  size_t taken = 0;
  for (size_t i = 0; i < blocks.sizes.size(); ++i) {
    const size_t size = blocks.sizes[i];
    const std::optional<std::vector<uint8_t>> entry = profile.GetBinary(blocks.section, BlockKey(i));
    // A missing or wrongly sized entry leaves its bytes alone, so defaults the caller put there
    // survive.
    if (entry && entry->size() == size) {
      std::copy(entry->begin(), entry->end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
      ++taken;
    }
    // Advances past skipped entries too: with sizes 4 and 3, entry 1 goes to byte 4 whether or not
    // entry 0 was taken.
    offset += size;
  }
  return taken;
}

bool StoreProfileRecord(std::string_view program, const RecordBlocks& blocks, std::span<const uint8_t> record) {
  if (record.size() < blocks.TotalSize()) return false;
  platform::profile::ProgramProfile profile = platform::profile::ProgramProfile::ForProgram(program);
  size_t offset = 0;
  bool all = true;
  for (size_t i = 0; i < blocks.sizes.size(); ++i) {
    // The write stands left of &&, so later entries are still written after one has failed.
    all = profile.WriteBinary(blocks.section, BlockKey(i), record.subspan(offset, blocks.sizes[i])) && all;
    offset += blocks.sizes[i];
  }
  return all;
}

bool WriteToolDataFile(const std::filesystem::path& file, const RecordBlocks& blocks,
                       std::span<const uint8_t> record) {
  if (record.size() < blocks.TotalSize()) return false;
  size_t offset = 0;
  bool all = true;
  for (size_t i = 0; i < blocks.sizes.size(); ++i) {
    // As with the profile, a failure does not stop the loop, so a false result can leave a file
    // holding some of the entries.
    all = platform::profile::WriteProfileStruct(file, blocks.section, BlockKey(i),
                                                record.subspan(offset, blocks.sizes[i])) && all;
    offset += blocks.sizes[i];
  }
  return all;
}

bool ReadToolDataFile(const std::filesystem::path& file, const RecordBlocks& blocks, std::span<uint8_t> record) {
  if (record.size() < blocks.TotalSize()) return false;
  // Reading into a copy keeps a failure at a later entry from leaving `record` half replaced.
  // Bytes beyond the blocks' total come from `record` itself and so stay as they were.
  std::vector<uint8_t> buffer(record.begin(), record.end());
  size_t offset = 0;
  for (size_t i = 0; i < blocks.sizes.size(); ++i) {
    if (!platform::profile::ReadProfileStruct(file, blocks.section, BlockKey(i),
                                              std::span(buffer).subspan(offset, blocks.sizes[i]))) {
      return false;
    }
    offset += blocks.sizes[i];
  }
  std::copy(buffer.begin(), buffer.end(), record.begin());
  return true;
}

std::string WithDefaultExtension(std::string_view path, std::string_view extension) {
  std::string result(path);
  if (result.empty() || extension.empty()) return result;
  // Only the file name counts, and a leading dot alone starts no extension: ".cfg" with "TwlItd"
  // becomes ".cfg.TwlItd".
  if (!std::filesystem::path(result).has_extension()) {
    result += '.';
    result += extension;
  }
  return result;
}

}  // namespace twl::builder
