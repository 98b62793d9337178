/*
 * Keeps the patch mask in two stores with different rules. The tool state is a fixed block copied
 * to and from the profile as raw bytes, and LoadState repairs the values it finds there; a data
 * file holds just the mask, and ReadMaskFile refuses unknown bits instead of trimming them.
 * BoxesOfMask and MaskOfBoxes translate between the mask and the check boxes, with bit 0 standing
 * for patch 1.
 */
#include "Twl-FwPatchTool/fw_patch_state.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/text_fields/text_fields.h"
#include "platform/profile/profile.h"

namespace twl::fw_patch {

FwPatchToolState StartState() {
  FwPatchToolState state;
  // Clears the reserved bytes as well, because StoreState writes them out with the rest of the
  // block.
  std::memset(&state, 0, sizeof state);
  state.firmware_code.set(kFirmwareCode);
  return state;
}

std::string PrinterName(const FwPatchToolState& state) { return FieldText(state.printer_name); }
std::string DataFilePath(const FwPatchToolState& state) { return FieldText(state.data_file_path); }
void SetPrinterName(FwPatchToolState& state, const std::string& name) { SetFieldText(state.printer_name, name); }
void SetDataFilePath(FwPatchToolState& state, const std::string& path) { SetFieldText(state.data_file_path, path); }

bool LoadState(const platform::ui::Application& application, FwPatchToolState& state) {
  const std::optional<std::vector<uint8_t>> stored = application.GetProfileBinary(kStateSection, kBlockKey);
  if (!stored || stored->size() != sizeof(FwPatchToolState)) return false;
  std::memcpy(&state, stored->data(), sizeof state);
  // The stored bytes may lack a terminator, so the last byte of both texts is forced to zero
  // before they are read as strings.
  state.printer_name[sizeof state.printer_name - 1] = '\0';
  state.data_file_path[sizeof state.data_file_path - 1] = '\0';
  // A stored code of 7 becomes 1000, while 1200 would stay.
  if (state.firmware_code.value() < kFirmwareCode) state.firmware_code.set(kFirmwareCode);
  // A stored 0x61 becomes 0x21: bit 6 belongs to no patch.
  state.firmware_patch_mask.set(state.firmware_patch_mask.value() & kKnownPatches);
  return true;
}

bool StoreState(platform::ui::Application& application, const FwPatchToolState& state) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&state);
  return application.WriteProfileBinary(kStateSection, kBlockKey, std::span(bytes, sizeof state));
}

std::array<bool, kPatchCount> BoxesOfMask(uint32_t mask) {
  std::array<bool, kPatchCount> boxes{};
  for (size_t i = 0; i < kPatchCount; ++i) boxes[i] = (mask >> i) & 1u;
  return boxes;
}

uint32_t MaskOfBoxes(const std::array<bool, kPatchCount>& boxes) {
  uint32_t mask = 0;
  for (size_t i = 0; i < kPatchCount; ++i) {
    if (boxes[i]) mask |= 1u << i;
  }
  return mask;
}

std::optional<uint32_t> ReadMaskFile(const std::filesystem::path& path) {
  std::array<uint8_t, 4> bytes{};
  if (!platform::profile::ReadProfileStruct(path, kDataFileSection, kBlockKey, bytes)) return std::nullopt;
  // The mask is kept as the tool keeps it in memory: least significant byte first.
  const uint32_t mask = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                        uint32_t{bytes[3]} << 24;
  // 0x40 is the lowest value refused; 0x3F, with all six patches set, still passes.
  if (mask & ~kKnownPatches) return std::nullopt;
  return mask;
}

bool WriteMaskFile(const std::filesystem::path& path, uint32_t mask) {
  const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
                                        static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 24)};
  return platform::profile::WriteProfileStruct(path, kDataFileSection, kBlockKey, bytes);
}

std::string WithDataFileExtension(const std::string& path) {
  const std::filesystem::path p(path);
  // The last path component decides: /a.b/masks gets the extension, while masks.v2 keeps .v2 and
  // gets none.
  if (p.has_extension()) return path;
  return path + "." + kDataFileExtension;
}

}  // namespace twl::fw_patch
