/*
 * Moves the tool's state between one packed block in memory and INI entries of at most 1000 bytes,
 * and turns slot text into printer bytes. The profile stores the whole block, a data file only the
 * slot array; both use the same helpers, which view the memory as bytes and cut it by entry index.
 * Loading ends by terminating the texts and limiting the slot number, so code that runs afterwards
 * can rely on both.
 */
#include "Twl-CommandTool/tool_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "platform/core/format.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/profile_file.h"
#include "platform/profile/structure_encoding.h"

namespace twl::cot {
namespace {

using platform::profile::IniDocument;

// The stored form is the memory form, so changing the size or order of a field changes what
// existing profiles mean.
std::span<uint8_t> BlockBytes(CommandToolState& state) {
  return {reinterpret_cast<uint8_t*>(&state), sizeof state};
}
std::span<const uint8_t> BlockBytes(const CommandToolState& state) {
  return {reinterpret_cast<const uint8_t*>(&state), sizeof state};
}
std::span<uint8_t> SlotBytes(CommandToolState& state) {
  return {reinterpret_cast<uint8_t*>(state.slots), sizeof state.slots};
}
std::span<const uint8_t> SlotBytes(const CommandToolState& state) {
  return {reinterpret_cast<const uint8_t*>(state.slots), sizeof state.slots};
}

// The last entry is shorter: index 205 of the 205522-byte block starts at 205000 and gets 522
// bytes. The index must start within the bytes, or the subtraction wraps.
std::span<const uint8_t> Entry(std::span<const uint8_t> bytes, size_t index) {
  const size_t start = index * kEntryBytes;
  return bytes.subspan(start, std::min(kEntryBytes, bytes.size() - start));
}
std::span<uint8_t> Entry(std::span<uint8_t> bytes, size_t index) {
  const size_t start = index * kEntryBytes;
  return bytes.subspan(start, std::min(kEntryBytes, bytes.size() - start));
}

// A file that cannot be read becomes an empty document, in which each lookup finds nothing.
IniDocument ReadDocument(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = platform::profile::ReadProfileFile(file);
  return IniDocument::Parse(bytes ? *bytes : std::string());
}

bool WriteEntries(const std::filesystem::path& file, std::string_view section, std::span<const uint8_t> bytes,
                  size_t entries) {
  return platform::profile::UpdateProfileFile(file, [&](IniDocument& document) {
    for (size_t k = 0; k < entries; ++k) {
      document.Set(section, EntryName(k), platform::profile::EncodeStructure(Entry(bytes, k)));
    }
    return true;
  });
}

bool ReadEntry(const IniDocument& document, std::string_view section, size_t index, std::span<uint8_t> out) {
  const std::optional<std::string> text = document.Value(section, EntryName(index));
  return text && platform::profile::DecodeStructureInto(*text, out) == platform::profile::StructureError::kNone;
}

void Terminate(std::span<char> field) { field.back() = '\0'; }

void TerminateAll(CommandToolState& state) {
  Terminate(state.printer);
  Terminate(state.data_file_path);
  Terminate(state.print_file_path);
  for (auto& slot : state.slots) Terminate(slot);
  // The byte can hold up to 255 but there are ten slots: a loaded 200 becomes 9.
  if (state.current_slot > kSlotCount - 1) state.current_slot = kSlotCount - 1;
}

}  // namespace

// At least two digits: 5 gives "Block-05", 205 gives "Block-205".
std::string EntryName(size_t index) { return platform::Format("Block-%2.2d", static_cast<int>(index)); }

void SetField(std::span<char> field, std::string_view text) {
  // One place is kept for the NUL, so the 201-byte printer field takes at most 200 characters. The
  // field must not be empty.
  const size_t n = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), n);
  // Clearing the rest keeps the tail of a longer earlier text out of the saved block.
  std::fill(field.begin() + static_cast<long>(n), field.end(), '\0');
}

std::string FieldText(std::span<const char> field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return std::string(field.begin(), end);
}

void LoadFromProfile(const std::filesystem::path& profile, CommandToolState& state) {
  const IniDocument document = ReadDocument(profile);
  const std::span<uint8_t> block = BlockBytes(state);
  // A missing entry leaves its part of the block as the caller had it, so values set beforehand
  // act as defaults.
  for (size_t k = 0; k < kProfileEntries; ++k) ReadEntry(document, kProfileSection, k, Entry(block, k));
  TerminateAll(state);
}

bool SaveToProfile(const std::filesystem::path& profile, const CommandToolState& state) {
  return WriteEntries(profile, kProfileSection, BlockBytes(state), kProfileEntries);
}

bool LoadDataFile(const std::filesystem::path& file, CommandToolState& state) {
  const std::optional<std::string> bytes = platform::profile::ReadProfileFile(file);
  return bytes && LoadDataFileBytes(*bytes, state);
}

bool LoadDataFileBytes(std::string_view bytes, CommandToolState& state) {
  const IniDocument document = IniDocument::Parse(bytes);
  // Entries are decoded into a scratch buffer, because a failure at the last one would otherwise
  // leave the earlier ones already replaced.
  std::vector<uint8_t> slots(sizeof state.slots);
  for (size_t k = 0; k < kDataFileEntries; ++k) {
    if (!ReadEntry(document, kDataFileSection, k, Entry(std::span<uint8_t>(slots), k))) return false;
  }
  std::copy(slots.begin(), slots.end(), SlotBytes(state).begin());
  TerminateAll(state);
  return true;
}

bool SaveDataFile(const std::filesystem::path& file, const CommandToolState& state) {
  return WriteEntries(file, kDataFileSection, SlotBytes(state), kDataFileEntries);
}

std::optional<std::vector<uint8_t>> CompileSlot(std::string_view text) {
  twl::CommandSession* session = Twl_Tb_Cmd_InitCoded(text.data(), static_cast<uint32_t>(text.size()));
  const uint8_t* raw = nullptr;
  uint32_t count = 0;
  std::optional<std::vector<uint8_t>> bytes;
  // The bytes are copied before the session ends, so the result does not depend on the session's
  // memory.
  if (session != nullptr && Twl_Tb_Cmd_GetRaw(session, &raw, &count) != 0) bytes.emplace(raw, raw + count);
  Twl_Tb_Cmd_Exit(session);
  return bytes;
}

bool WritePrintFile(const std::filesystem::path& file, std::string_view slot_text) {
  // Compiling comes before opening, since "w+b" empties an existing file.
  const std::optional<std::vector<uint8_t>> bytes = CompileSlot(slot_text);
  if (!bytes) return false;
  std::FILE* out = std::fopen(file.c_str(), "w+b");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes->data(), 1, bytes->size(), out) == bytes->size();
  // fclose stands first so that the file is closed even after a short write; its own failure
  // counts too, as buffered bytes may be written only then.
  return std::fclose(out) == 0 && written;
}

}  // namespace twl::cot
