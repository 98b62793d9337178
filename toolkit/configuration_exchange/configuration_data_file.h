// The configuration tools' data files (*.TzlCftd for the QZ edition,
// *.TwlCftd for the first edition): an INI file whose section
// "ConfigurationToolData" holds the whole block as the structure entry
// Block-00 (hex pairs and a checksum byte, as the system's profile structure
// functions write it). Also the file name a tool proposes when it saves.
//
// Plain functions; the file itself is written atomically by the profile
// layer. Safe from any thread for different files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/configuration_blocks/configuration_form.h"

namespace twl::configuration {

inline constexpr std::string_view kDataFileSection = "ConfigurationToolData";
inline constexpr std::string_view kDataFileKey = "Block-00";
inline constexpr std::string_view kLoadDialogTitle = "SELECT TREVALO CONFIGURATION TOOL DATA FILE TO LOAD FROM ...";
inline constexpr std::string_view kSaveDialogTitle = "SELECT TREVALO CONFIGURATION TOOL DATA FILE TO SAVE INTO ...";

// "TzlCftd" or "TwlCftd", without the dot.
std::string_view DataFileExtension(Edition edition);
// The file dialogs' filter text: "Trevalo Configuration Tool Data (*.TzlCftd)".
std::string_view DataFileFilterText(Edition edition);

// Writes `block` as the file's Block-00. False when the file cannot be
// written (nothing of the old file is lost then).
bool WriteConfigurationDataFile(const std::filesystem::path& file, std::span<const uint8_t> block);

enum class DataFileVerdict {
  kLoaded,
  kUnreadable,    // no file, no section or key
  kOtherEdition,  // a block of the other edition's length
  kWrongSize,     // a block of neither length
  kDamaged,       // not hex pairs, or the structure's checksum is wrong
};

// Reads the file's block into `block` (the edition's length). `block` is
// written only when the verdict is kLoaded; the checksum inside the block is
// not tested (the tool recomputes it at its next encoding).
DataFileVerdict ReadConfigurationDataFile(const std::filesystem::path& file, Edition edition,
                                          std::span<uint8_t> block);

// The message a tool shows for a verdict other than kLoaded.
std::string DataFileMessage(DataFileVerdict verdict, Edition edition, const std::string& file);

// The name proposed in the save dialog: the drive and folder of
// `last_path`, `name_text` (the customer description or part number) reduced
// to characters every file system takes, and the extension of `last_path`,
// or the edition's when it has none; only the drive and folder when the name
// is empty.
std::string ProposedDataFileName(std::string_view last_path, std::string_view name_text, Edition edition);

// `chosen` with the edition's extension added when it has none.
std::string WithDataFileExtension(std::string_view chosen, Edition edition);

}  // namespace twl::configuration
