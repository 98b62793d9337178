/*
 * Saves a configuration block as one structure entry of an INI file, loads it back, and works out
 * the file names the dialogs use. Loading goes from text to bytes to a length check, and each step
 * has its own verdict, which DataFileMessage turns into text for the user. The edition decides the
 * expected length, the extension and the wording. The functions share no state, and a failed load
 * leaves the caller's block as it was.
 */
#include "toolkit/configuration_exchange/configuration_data_file.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "platform/core/windows_path.h"
#include "platform/profile/profile.h"
#include "platform/profile/structure_encoding.h"

namespace twl::configuration {
namespace {

size_t LengthOf(Edition edition) { return LayoutOf(edition).block_length; }
Edition Other(Edition edition) { return edition == Edition::kQz ? Edition::kFirst : Edition::kQz; }

// Printer texts end up as file names: anything but letters, digits, blanks,
// '-' and '_' (separators, dots, wildcards, control bytes) becomes '_', so the
// proposal can neither leave the folder nor hide the extension.
std::string SafeFileName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    // Text after a zero byte is dropped, so a zero-padded field gives just its visible part.
    if (c == '\0') break;
    const auto u = static_cast<unsigned char>(c);
    // isalnum needs the unsigned value, since a negative char would be undefined behaviour. The
    // 0x80 limit keeps out letters that a locale may add. "A/B.1" becomes "A_B_1".
    name += (std::isalnum(u) && u < 0x80) || c == ' ' || c == '-' || c == '_' ? c : '_';
  }
  return name;
}

}  // namespace

std::string_view DataFileExtension(Edition edition) { return edition == Edition::kQz ? "TzlCftd" : "TwlCftd"; }

std::string_view DataFileFilterText(Edition edition) {
  return edition == Edition::kQz ? "Trevalo Configuration Tool Data (*.TzlCftd)"
                                 : "Trevalo Configuration Tool Data (*.TwlCftd)";
}

bool WriteConfigurationDataFile(const std::filesystem::path& file, std::span<const uint8_t> block) {
  return platform::profile::WriteProfileStruct(file, kDataFileSection, kDataFileKey, block);
}

DataFileVerdict ReadConfigurationDataFile(const std::filesystem::path& file, Edition edition,
                                          std::span<uint8_t> block) {
  // Tests the caller's buffer before the file is touched; together with the size test further down
  // it makes the copy fit exactly.
  if (block.size() != LengthOf(edition)) return DataFileVerdict::kWrongSize;
  const std::optional<std::string> text = platform::profile::ReadProfileString(file, kDataFileSection, kDataFileKey);
  if (!text) return DataFileVerdict::kUnreadable;
  const std::optional<std::vector<uint8_t>> stored = platform::profile::DecodeStructure(*text);
  if (!stored) return DataFileVerdict::kDamaged;
  // Comes before the general size test, which would otherwise report a file of the other edition
  // as merely the wrong size.
  if (stored->size() == LengthOf(Other(edition))) return DataFileVerdict::kOtherEdition;
  if (stored->size() != block.size()) return DataFileVerdict::kWrongSize;
  std::ranges::copy(*stored, block.begin());
  return DataFileVerdict::kLoaded;
}

std::string DataFileMessage(DataFileVerdict verdict, Edition edition, const std::string& file) {
  const std::string own = edition == Edition::kQz ? "QZ edition" : "first edition";
  const std::string other = edition == Edition::kQz ? "first edition" : "QZ edition";
  switch (verdict) {
    case DataFileVerdict::kLoaded: return {};
    case DataFileVerdict::kUnreadable:
      return "The file\n" + file + "\nholds no configuration data. Nothing was changed.";
    case DataFileVerdict::kOtherEdition:
      return "The file\n" + file + "\nholds the configuration data of a printer of the " + other +
             ", not of the " + own + ". Nothing was changed.";
    case DataFileVerdict::kWrongSize:
      return "The configuration data in the file\n" + file + "\nhave the wrong size. Nothing was changed.";
    case DataFileVerdict::kDamaged:
      return "The configuration data in the file\n" + file + "\nare damaged (checksum). Nothing was changed.";
  }
  // Reached just for a value outside the enumeration; the switch has no default, so a compiler can
  // warn about a new verdict without a text.
  return {};
}

std::string ProposedDataFileName(std::string_view last_path, std::string_view name_text, Edition edition) {
  const platform::WindowsPathParts last = platform::SplitWindowsPath(last_path);
  const std::string name = SafeFileName(name_text);
  // Without a name there is nothing to propose but the folder: an extension
  // alone would be taken for a name without one, and get a second.
  if (name.empty()) return platform::JoinWindowsPath(last.drive, last.folder, "", "");
  // The extension includes its dot, so a size of 1 is a bare dot and counts as none. The last
  // file's extension wins even when it is not the edition's: after "old.bak", the name "A/1" is
  // proposed as "A_1.bak".
  const std::string extension =
      last.extension.size() > 1 ? last.extension : "." + std::string(DataFileExtension(edition));
  return platform::JoinWindowsPath(last.drive, last.folder, name, extension);
}

std::string WithDataFileExtension(std::string_view chosen, Edition edition) {
  const platform::WindowsPathParts parts = platform::SplitWindowsPath(chosen);
  std::string result(chosen);
  if (parts.extension.size() <= 1) {
    // A bare dot at the end is removed first, so "shop." does not become "shop..TzlCftd". back()
    // must not be called on an empty string, hence the first test.
    if (!result.empty() && result.back() == '.') result.pop_back();
    result += "." + std::string(DataFileExtension(edition));
  }
  return result;
}

}  // namespace twl::configuration
