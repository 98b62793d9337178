// What the upload-file builders keep between runs and in their data files:
// paths in fixed character fields, and a settings record cut into numbered
// binary entries "Block-00", "Block-01", ... of fixed sizes, in the program's
// profile (each entry taken over only when its stored size is the expected
// one) or in a tool-data file (taken over only when every entry reads).
//
// Beside them, the pattern lists and default extensions of the builders'
// file dialogs.
//
// Fields are bounded: a path is cut to its field less one character and
// always terminated, and a field read back ends at its first NUL or at the
// field's end less one, so no stored record can make a path run past its
// field.
//
// Pure functions apart from the profile files they name; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twl::builder {

// The paths of the records: 260 characters with the NUL.
inline constexpr size_t kPathField = 260;

// Stores `text`, cut to field.size() - 1 characters, then zeros to the end.
void PutTextField(std::span<char> field, std::string_view text);
// The text of a field: up to its first NUL, at most field.size() - 1 characters.
std::string TextField(std::span<const char> field);
// A path typed into an edit, as a record keeps it: cut to 259 characters.
std::string BoundedPath(std::string_view text);

// "Block-00", "Block-01", ...
std::string BlockKey(size_t index);

// A record's cut into entries: the entries' sizes in order (they add up to
// the record's size) and the section they are kept in.
struct RecordBlocks {
  std::string_view section;
  std::vector<size_t> sizes;
  size_t TotalSize() const;
};

// Fills `record` from the program profile of `program` (e.g.
// "Twl-ImageTool"): each entry whose stored size is its expected size is
// copied to its place; the other places keep their bytes. Returns how many
// entries were taken over.
size_t LoadProfileRecord(std::string_view program, const RecordBlocks& blocks, std::span<uint8_t> record);
// Writes every entry of `record` to the program profile; true when all were written.
bool StoreProfileRecord(std::string_view program, const RecordBlocks& blocks, std::span<const uint8_t> record);

// Writes the record into tool-data file `file` as profile structures.
bool WriteToolDataFile(const std::filesystem::path& file, const RecordBlocks& blocks,
                       std::span<const uint8_t> record);
// Reads every entry of tool-data file `file`; only when all of them read
// with their sizes does `record` receive them (true). Otherwise `record` is
// unchanged (false).
bool ReadToolDataFile(const std::filesystem::path& file, const RecordBlocks& blocks, std::span<uint8_t> record);

// The file pattern list of the upload file's SELECT, in the system's form.
inline constexpr char kUploadFileFilter[] = "Trevalo Binary Upload File (*.TwlBin)\0*.TwlBin\0";

// A system filter list from literal pieces that hold NULs.
template <size_t N>
std::string FilterList(const char (&list)[N]) {
  return std::string(list, N - 1);
}

// `path` with ".<extension>" appended when its file name has no extension.
std::string WithDefaultExtension(std::string_view path, std::string_view extension);

}  // namespace twl::builder
