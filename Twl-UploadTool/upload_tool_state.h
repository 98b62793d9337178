// The upload tool's state as it keeps it in its profile: section
// "UploadToolData", binary entry "Block-00", 598 bytes, taken over only when
// it has exactly that length; and the file the tool loads from its path.
//
// Threads: plain data; loading and storing run on the dialog's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "platform/ui/application.h"

namespace twl::upload_tool {

inline constexpr const char* kStateSection = "UploadToolData";
inline constexpr const char* kStateKey = "Block-00";
inline constexpr size_t kPrinterNameBytes = 302;
inline constexpr size_t kUploadPathBytes = 260;
// Read-back stores this; the value selects nothing.
inline constexpr uint16_t kFirmwareCode = 1000;
inline constexpr uint16_t kFirmwareCodeBeforeLoad = 3000;

#pragma pack(push, 1)
struct UploadToolState {
  char printer_name[kPrinterNameBytes];
  LeU16 firmware_code;
  uint8_t handshake_free;      // 0 or 1
  uint8_t reset_after_upload;  // 0 or 1
  char upload_path[kUploadPathBytes];
  uint8_t reserved[32];
};
#pragma pack(pop)
static_assert(sizeof(UploadToolState) == 598);
static_assert(offsetof(UploadToolState, firmware_code) == 302);
static_assert(offsetof(UploadToolState, handshake_free) == 304);
static_assert(offsetof(UploadToolState, reset_after_upload) == 305);
static_assert(offsetof(UploadToolState, upload_path) == 306);
static_assert(offsetof(UploadToolState, reserved) == 566);

// The start values: firmware code 3000, handshake-free off, reset on.
UploadToolState StartState();

std::string PrinterName(const UploadToolState& state);
std::string UploadPath(const UploadToolState& state);
// Cut to the field, always NUL-terminated.
void SetPrinterName(UploadToolState& state, const std::string& name);
void SetUploadPath(UploadToolState& state, const std::string& path);

// Takes over the stored state when it is 598 bytes long; an upload path whose
// file no longer exists is cleared. False (state unchanged) otherwise.
bool LoadState(const platform::ui::Application& application, UploadToolState& state);
bool StoreState(platform::ui::Application& application, const UploadToolState& state);

// The file of the stored path: the whole file as loaded, or nothing when the
// path is empty, names no file, or the file has 310 bytes or fewer.
std::optional<std::vector<uint8_t>> LoadUploadFile(const std::string& path);

}  // namespace twl::upload_tool
