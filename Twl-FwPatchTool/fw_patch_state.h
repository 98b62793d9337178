// The firmware patch tool's data: the `FirmwarePatchMask` and its six check
// boxes, the tool state it keeps in its profile (section
// "Twl-FwPatchTool-Data", binary entry "Block-00", 728 bytes, taken over
// only when it has exactly that length) and the data files of masks
// (*.TwlFptd: section "FwPatchToolData", key "Block-00", the 4-byte mask as a
// profile structure).
//
// Threads: plain data and functions; the dialog calls them on its thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/little_endian.h"
#include "platform/ui/application.h"

namespace twl::fw_patch {

inline constexpr size_t kPatchCount = 6;
inline constexpr uint32_t kKnownPatches = 0x3F;
inline constexpr uint16_t kFirmwareCode = 1000;
inline constexpr const char* kStateSection = "Twl-FwPatchTool-Data";
inline constexpr const char* kDataFileSection = "FwPatchToolData";
inline constexpr const char* kBlockKey = "Block-00";
inline constexpr const char* kDataFileExtension = "TwlFptd";

#pragma pack(push, 1)
struct FwPatchToolState {
  char printer_name[202];
  LeU16 firmware_code;
  char data_file_path[260];
  uint8_t reserved[260];
  LeU32 firmware_patch_mask;
};
#pragma pack(pop)
static_assert(sizeof(FwPatchToolState) == 728);
static_assert(offsetof(FwPatchToolState, firmware_code) == 202);
static_assert(offsetof(FwPatchToolState, data_file_path) == 204);
static_assert(offsetof(FwPatchToolState, reserved) == 464);
static_assert(offsetof(FwPatchToolState, firmware_patch_mask) == 724);

// Zeroed, firmware code 1000.
FwPatchToolState StartState();
std::string PrinterName(const FwPatchToolState& state);
std::string DataFilePath(const FwPatchToolState& state);
void SetPrinterName(FwPatchToolState& state, const std::string& name);
void SetDataFilePath(FwPatchToolState& state, const std::string& path);

// Takes over a stored state of 728 bytes and raises its firmware code to
// 1000; bits of the mask beyond the six patches are dropped. False (state
// unchanged) otherwise.
bool LoadState(const platform::ui::Application& application, FwPatchToolState& state);
bool StoreState(platform::ui::Application& application, const FwPatchToolState& state);

// The six check boxes (patch 1 first) of a mask, and the mask of six boxes.
std::array<bool, kPatchCount> BoxesOfMask(uint32_t mask);
uint32_t MaskOfBoxes(const std::array<bool, kPatchCount>& boxes);

// The mask in a data file; nothing when the file, its entry or its
// checksum is missing or wrong, the entry is not 4 bytes, or it sets bits
// that no patch has (a damaged file changes nothing).
std::optional<uint32_t> ReadMaskFile(const std::filesystem::path& path);
bool WriteMaskFile(const std::filesystem::path& path, uint32_t mask);
// The save dialog's name with "TwlFptd" as extension when it has none.
std::string WithDataFileExtension(const std::string& path);

}  // namespace twl::fw_patch
