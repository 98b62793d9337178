/*
 * Puts two layers of calls over one read path and one write path. The functions taking raw
 * pointers sort out nulls and buffer sizes, then hand over to those taking paths and views. Reads
 * load and parse the whole file through LoadDocument; writes check their names, then pass an edit
 * through Update to UpdateProfileFile. No document is kept between calls. Nulls have to be dealt
 * with in the outer layer, before a pointer is turned into a path or a string_view.
 */
#include "platform/profile/profile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/profile_file.h"
#include "platform/profile/structure_encoding.h"

namespace platform::profile {
namespace {
namespace fs = std::filesystem;

// Nullopt means the file could not be read; an empty file gives a document without lines. The
// document copies its lines, so `bytes` may go away on return.
std::optional<IniDocument> LoadDocument(const fs::path& file) {
  const std::optional<std::string> bytes = ReadProfileFile(ResolveProfilePath(file));
  if (!bytes) return std::nullopt;
  return IniDocument::Parse(*bytes);
}

// Runs `edit` on the file's document. The Windows folder is made when the
// file belongs there, since the system's programs count on that folder as
// they count on the system itself; any other missing folder is an error.
bool Update(const fs::path& file, const std::function<bool(IniDocument&)>& edit) {
  // Resolving comes first, so that a bare file name already has the Windows folder as its parent
  // when the two are compared.
  const fs::path resolved = ResolveProfilePath(file);
  if (resolved.parent_path() == MachineFolderPath(MachineFolder::kWindows)) {
    std::error_code ec;
    // The error_code form does not throw, and `ec` is not looked at: the outcome of the write is
    // left to UpdateProfileFile.
    fs::create_directories(resolved.parent_path(), ec);
  }
  return UpdateProfileFile(resolved, edit);
}

// Returns false so that a caller can end with "return Refuse()" before any file is touched.
bool Refuse() {
  SetLastError(kErrorInvalidParameter);
  return false;
}

// Copies one value under the truncation rule of GetPrivateProfileString.
uint32_t CopyValue(std::string_view value, char* buffer, uint32_t size) {
  // Needs size to be at least 1, which GetPrivateProfileString checks; 0 - 1 would wrap to a huge
  // count. "hello" with size 4 is stored as "hel" and gives 3.
  const size_t count = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), count);
  buffer[count] = '\0';
  return static_cast<uint32_t>(count);
}

// Copies a list of names under the truncation rule for lists.
uint32_t CopyList(const std::vector<std::string>& names, char* buffer, uint32_t size) {
  std::string list;
  for (const std::string& name : names) list.append(name).push_back('\0');
  // The list already holds a NUL after each name, so only the closing one is added. "a" and "b"
  // make 4 bytes and need a size of 5; with size 4 the code below copies "a" and its NUL, adds two
  // NULs and returns 2.
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    // An empty list has no name whose NUL could be the first of the two, so the second is written
    // here when there is room.
    if (list.empty() && size >= 2) buffer[1] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// Leading blanks stay, unlike with TrimBlanks; it serves the caller's default, not text from the
// file.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Gives -1 for other characters, which ends the digit loop in ParseProfileInt.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

fs::path ResolveProfilePath(const fs::path& file) {
  // An empty path is handed back as it is; joined to the Windows folder it would name the folder
  // itself. "./a.ini" has a parent path and so is not moved there either.
  if (file.has_parent_path() || file.empty()) return file;
  return MachineFolderPath(MachineFolder::kWindows) / file;
}

std::optional<std::string> ReadProfileString(const fs::path& file, std::string_view section, std::string_view key) {
  const std::optional<IniDocument> document = LoadDocument(file);
  if (!document) return std::nullopt;
  std::optional<std::string> value = document->Value(section, key);
  // Set only when the file was read but lacks the section or key; a failed load returns earlier
  // and leaves the last error alone.
  if (!value) SetLastError(kErrorFileNotFound);
  return value;
}

std::vector<std::string> ReadProfileSectionNames(const fs::path& file) {
  const std::optional<IniDocument> document = LoadDocument(file);
  return document ? document->SectionNames() : std::vector<std::string>{};
}

std::vector<std::string> ReadProfileKeyNames(const fs::path& file, std::string_view section) {
  const std::optional<IniDocument> document = LoadDocument(file);
  return document ? document->KeyNames(section) : std::vector<std::string>{};
}

int32_t ParseProfileInt(std::string_view text, int32_t default_value) {
  // Needed even for values from a document: blanks inside quotes are still there after the quotes
  // are removed.
  text = TrimBlanks(text);
  if (text.empty()) return default_value;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Demands a hex digit after the prefix. A bare "0x" falls through to the decimal loop, which
  // reads the 0, stops at the x and gives 0.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) {
    uint64_t magnitude = 0;
    for (size_t i = 2; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
      magnitude = std::min<uint64_t>(magnitude * 16 + static_cast<uint64_t>(HexDigit(text[i])), 0xFFFFFFFFu);
    }
    const auto bits = static_cast<uint32_t>(magnitude);
    // Negation is done on unsigned bits, where wrapping is defined: "-0x1" becomes 0xFFFFFFFF and
    // so -1.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  // Enough headroom to tell every overflow, small enough never to wrap.
  constexpr uint64_t kCap = uint64_t{1} << 32;
  // The cap lies beyond both ends of the 32-bit range, so a capped number still clamps correctly:
  // "4294967297" stops at 4294967296 and gives 2147483647. "-2147483648" stays exact, because its
  // magnitude is held in 64 bits until the sign is applied.
  uint64_t magnitude = 0;
  for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min<uint64_t>(magnitude * 10 + static_cast<uint64_t>(text[i] - '0'), kCap);
  }
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return static_cast<int32_t>(std::clamp(value, kMin, kMax));
}

bool WriteProfileString(const fs::path& file, std::string_view section, std::string_view key,
                        std::string_view value) {
  // Checked before Update, so a refused write neither creates the folder nor opens the file.
  if (!ValidSectionName(section) || !ValidKeyName(key) || !ValidValue(value)) return Refuse();
  return Update(file, [&](IniDocument& document) { return document.Set(section, key, value); });
}

bool DeleteProfileKey(const fs::path& file, std::string_view section, std::string_view key) {
  if (!ValidSectionName(section) || !ValidKeyName(key)) return Refuse();
  // DeleteKey's result only tells whether the text changed; what the caller gets is the result of
  // UpdateProfileFile.
  return Update(file, [&](IniDocument& document) { return document.DeleteKey(section, key); });
}

bool DeleteProfileSection(const fs::path& file, std::string_view section) {
  if (!ValidSectionName(section)) return Refuse();
  return Update(file, [&](IniDocument& document) { return document.DeleteSection(section); });
}

bool ReadProfileStruct(const fs::path& file, std::string_view section, std::string_view key,
                       std::span<uint8_t> data) {
  const std::optional<std::string> text = ReadProfileString(file, section, key);
  // ReadProfileString or the load below it deals with the last error here, so this return leaves
  // it alone.
  if (!text) return false;
  if (DecodeStructureInto(*text, data) != StructureError::kNone) {
    SetLastError(kErrorInvalidData);
    return false;
  }
  return true;
}

bool WriteProfileStruct(const fs::path& file, std::string_view section, std::string_view key,
                        std::span<const uint8_t> data) {
  // Goes through WriteProfileString, so the structure form has the same checks on names and text
  // and the same update path.
  return WriteProfileString(file, section, key, EncodeStructure(data));
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* buffer,
                                 uint32_t size, const char* file) {
  // Comes before everything else because CopyValue and CopyList write at least one byte.
  if (buffer == nullptr || size == 0) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  const fs::path path = file ? fs::path(file) : fs::path();
  if (section == nullptr || key == nullptr) {
    std::vector<std::string> names;
    // A null section takes precedence, whatever the key is. Lists never use the default; a null
    // file gives an empty one.
    if (file != nullptr) names = section ? ReadProfileKeyNames(path, section) : ReadProfileSectionNames(path);
    return CopyList(names, buffer, size);
  }
  if (file != nullptr) {
    if (const std::optional<std::string> value = ReadProfileString(path, section, key)) {
      // A key that is present but empty returns "" and 0, not the default; GetPrivateProfileInt
      // differs there.
      return CopyValue(*value, buffer, size);
    }
  } else {
    SetLastError(kErrorInvalidParameter);
  }
  return CopyValue(WithoutTrailingBlanks(default_value ? default_value : ""), buffer, size);
}

uint32_t GetPrivateProfileSectionNames(char* buffer, uint32_t size, const char* file) {
  // The null section alone selects the section list; the key and the default go unused.
  return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, file);
}

int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t default_value, const char* file) {
  if (section == nullptr || key == nullptr || file == nullptr) {
    SetLastError(kErrorInvalidParameter);
    return default_value;
  }
  const std::optional<std::string> value = ReadProfileString(file, section, key);
  // An absent value gets the default here, an empty one inside ParseProfileInt.
  return value ? ParseProfileInt(*value, default_value) : default_value;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (section == nullptr || file == nullptr || *file == '\0') return Refuse();
  // Tested before the value, so a null key deletes the section even when a value is given. Null
  // and empty differ: an empty value is stored as "key=", while an empty key is refused further
  // down.
  if (key == nullptr) return DeleteProfileSection(file, section);
  if (value == nullptr) return DeleteProfileKey(file, section, key);
  return WriteProfileString(file, section, key, value);
}

bool GetPrivateProfileStruct(const char* section, const char* key, void* data, uint32_t size, const char* file) {
  // Null data is accepted with size 0, as it then makes an empty span.
  if (section == nullptr || key == nullptr || file == nullptr || (data == nullptr && size != 0)) return Refuse();
  return ReadProfileStruct(file, section, key, std::span<uint8_t>(static_cast<uint8_t*>(data), size));
}

bool WritePrivateProfileStruct(const char* section, const char* key, const void* data, uint32_t size,
                               const char* file) {
  if (section == nullptr || file == nullptr || *file == '\0') return Refuse();
  if (key == nullptr) return DeleteProfileSection(file, section);
  // Null data deletes the key whatever the size, so storing a structure of 0 bytes takes a
  // non-null pointer.
  if (data == nullptr) return DeleteProfileKey(file, section, key);
  return WriteProfileStruct(file, section, key, std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
}

}  // namespace platform::profile
