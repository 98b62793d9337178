/*
 * Reads, writes and deletes go to the profile facility through a ProgramProfile built afresh in
 * each call from the stored program name. The name is thus the one piece of state, and no order of
 * calls is needed.
 */
#include "platform/ui/program_profile_store.h"

#include "platform/profile/profile.h"
#include "platform/profile/program_profile.h"

namespace platform::ui {
namespace {

platform::profile::ProgramProfile ProfileOf(const std::string& program_name) {
  return platform::profile::ProgramProfile::ForProgram(program_name);
}

}  // namespace

std::optional<std::string> ProgramProfileStore::GetString(std::string_view section, std::string_view key) {
  // Text is read straight from the profile's path, while the other four operations are members of
  // ProgramProfile. Both ways start from ProfileOf, so they address the same program's profile.
  return platform::profile::ReadProfileString(ProfileOf(program_name_).path(), section, key);
}

bool ProgramProfileStore::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return ProfileOf(program_name_).WriteString(section, key, value);
}

std::optional<std::vector<uint8_t>> ProgramProfileStore::GetBinary(std::string_view section, std::string_view key) {
  return ProfileOf(program_name_).GetBinary(section, key);
}

bool ProgramProfileStore::WriteBinary(std::string_view section, std::string_view key, std::span<const uint8_t> data) {
  return ProfileOf(program_name_).WriteBinary(section, key, data);
}

bool ProgramProfileStore::DeleteSection(std::string_view section) {
  return ProfileOf(program_name_).DeleteSection(section);
}

}  // namespace platform::ui
