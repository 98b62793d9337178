/*
 * Resolves a program name or file path once, when the object is made, and passes that path to the
 * profile functions on each read, write and delete. Entries are fetched as text: numbers are
 * parsed and printed here, and binary blocks are decoded here, while raw bytes go to
 * WriteProfileStruct for writing.
 */
#include "platform/profile/program_profile.h"

#include <utility>

#include "platform/core/last_error.h"
#include "platform/profile/profile.h"
#include "platform/profile/structure_encoding.h"

namespace platform::profile {

ProgramProfile ProgramProfile::ForProgram(std::string_view program_name) {
  std::string file_name(program_name);
  // Added whatever the name holds: "Tool.exe" gives "Tool.exe.INI".
  file_name += ".INI";
  return ProgramProfile(ResolveProfilePath(file_name));
}

// ForProgram hands in a path that is already resolved, so resolving a resolved path must leave it
// unchanged.
ProgramProfile::ProgramProfile(std::filesystem::path file) : path_(ResolveProfilePath(file)) {}

std::string ProgramProfile::GetString(std::string_view section, std::string_view key,
                                      std::string_view default_value) const {
  std::optional<std::string> value = ReadProfileString(path_, section, key);
  return value ? std::move(*value) : std::string(default_value);
}

int32_t ProgramProfile::GetInt(std::string_view section, std::string_view key, int32_t default_value) const {
  const std::optional<std::string> value = ReadProfileString(path_, section, key);
  // The default goes to the parser as well, for text that is present but yields no number.
  return value ? ParseProfileInt(*value, default_value) : default_value;
}

std::optional<std::vector<uint8_t>> ProgramProfile::GetBinary(std::string_view section, std::string_view key) const {
  const std::optional<std::string> text = ReadProfileString(path_, section, key);
  if (!text) return std::nullopt;
  std::optional<std::vector<uint8_t>> data = DecodeStructure(*text);
  // Marks a damaged entry, such as "0102FF03": 01+02+FF leaves 02, not 03. An absent entry has
  // already returned above, with the error state left by the read.
  if (!data) SetLastError(kErrorInvalidData);
  return data;
}

bool ProgramProfile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return WriteProfileString(path_, section, key, value);
}

bool ProgramProfile::WriteInt(std::string_view section, std::string_view key, int32_t value) {
  return WriteProfileString(path_, section, key, std::to_string(value));
}

bool ProgramProfile::WriteBinary(std::string_view section, std::string_view key, std::span<const uint8_t> data) {
  return WriteProfileStruct(path_, section, key, data);
}

bool ProgramProfile::DeleteKey(std::string_view section, std::string_view key) {
  return DeleteProfileKey(path_, section, key);
}

bool ProgramProfile::DeleteSection(std::string_view section) { return DeleteProfileSection(path_, section); }

}  // namespace platform::profile
