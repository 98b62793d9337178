// The command tool's state: ten slots of coded command text, the printer,
// the current slot and the last paths, as one packed block that the
// program's profile keeps in 206 binary entries of 1000 bytes, and the data
// files "*.TwlCotd" that carry the ten slot texts alone in 205 structure
// entries.
//
// Every text loaded into the block is cut to its field and terminated, and a
// data file that cannot be read whole changes no slot.
//
// Plain functions over a block the caller owns; safe from any thread for
// different blocks and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twl::cot {

inline constexpr size_t kSlotCount = 10;
inline constexpr size_t kSlotBytes = 20480;
inline constexpr size_t kPrinterNameBytes = 201;
inline constexpr size_t kPathBytes = 260;

#pragma pack(push, 1)
struct CommandToolState {
  char printer[kPrinterNameBytes];
  char data_file_path[kPathBytes];
  uint8_t current_slot;
  char slots[kSlotCount][kSlotBytes];
  char print_file_path[kPathBytes];
};
#pragma pack(pop)

static_assert(sizeof(CommandToolState) == 205522);
static_assert(offsetof(CommandToolState, data_file_path) == 201);
static_assert(offsetof(CommandToolState, current_slot) == 461);
static_assert(offsetof(CommandToolState, slots) == 462);
static_assert(offsetof(CommandToolState, print_file_path) == 205262);

// Profile form: section and entries "Block-00".."Block-205" of 1000 bytes
// (the last 522).
inline constexpr std::string_view kProfileSection = "Twl-CommandTool-Data";
// Data file form: "Block-00".."Block-204" of the slot texts (the last 800).
inline constexpr std::string_view kDataFileSection = "CommandToolData";
inline constexpr size_t kEntryBytes = 1000;
inline constexpr size_t kProfileEntries = (sizeof(CommandToolState) + kEntryBytes - 1) / kEntryBytes;
inline constexpr size_t kDataFileEntries = (kSlotCount * kSlotBytes + kEntryBytes - 1) / kEntryBytes;
static_assert(kProfileEntries == 206 && kDataFileEntries == 205);

std::string EntryName(size_t index);

// Sets the text of a field, cut to the field and terminated.
void SetField(std::span<char> field, std::string_view text);
// The text of a field up to its first NUL (the whole field at most).
std::string FieldText(std::span<const char> field);

// Loads the block from the profile: an entry counts only when its stored
// length is the expected one; then the current slot is clamped to 9 and
// every text terminated within its field.
void LoadFromProfile(const std::filesystem::path& profile, CommandToolState& state);
bool SaveToProfile(const std::filesystem::path& profile, const CommandToolState& state);

// Replaces the ten slot texts with a data file's, only when every entry is
// there with its length; false (and nothing changed) otherwise.
bool LoadDataFile(const std::filesystem::path& file, CommandToolState& state);
// The same for the file's bytes.
bool LoadDataFileBytes(std::string_view bytes, CommandToolState& state);
bool SaveDataFile(const std::filesystem::path& file, const CommandToolState& state);

// The printer bytes of a coded command text, or nullopt when it does not
// compile (an empty text does not).
std::optional<std::vector<uint8_t>> CompileSlot(std::string_view text);

// Writes the compiled slot into a new file; false when the text does not
// compile (no file is made) or the file cannot be written.
bool WritePrintFile(const std::filesystem::path& file, std::string_view slot_text);

}  // namespace twl::cot
