/*
 * Keeps the tool's settings as one raw byte block in the profile and loads the upload file they
 * point to. StartState gives a complete block, which LoadState overwrites only when the stored
 * length fits. The block is stored as it lies in memory, so a change to the struct's size makes
 * LoadState refuse states stored before.
 */
#include "Twl-UploadTool/upload_tool_state.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

#include "common/text_fields/text_fields.h"
#include "common/upload_file/upload_file_records.h"
#include "platform/core/regular_file.h"

namespace twl::upload_tool {

UploadToolState StartState() {
  UploadToolState state;
  // Clearing the whole struct also covers the reserved bytes and the unused ends of the texts,
  // which StoreState writes out too.
  std::memset(&state, 0, sizeof state);
  state.firmware_code.set(kFirmwareCodeBeforeLoad);
  state.handshake_free = 0;
  state.reset_after_upload = 1;
  return state;
}

std::string PrinterName(const UploadToolState& state) { return FieldText(state.printer_name); }
std::string UploadPath(const UploadToolState& state) { return FieldText(state.upload_path); }
void SetPrinterName(UploadToolState& state, const std::string& name) { SetFieldText(state.printer_name, name); }
void SetUploadPath(UploadToolState& state, const std::string& path) { SetFieldText(state.upload_path, path); }

bool LoadState(const platform::ui::Application& application, UploadToolState& state) {
  const std::optional<std::vector<uint8_t>> stored = application.GetProfileBinary(kStateSection, kStateKey);
  // The length is tested before the copy, so a refusal leaves the caller's values as they were.
  if (!stored || stored->size() != sizeof(UploadToolState)) return false;
  std::memcpy(&state, stored->data(), sizeof state);
  // A stored text that fills its field keeps its terminator inside it.
  state.printer_name[kPrinterNameBytes - 1] = '\0';
  state.upload_path[kUploadPathBytes - 1] = '\0';
  std::error_code error;
  const std::string path = UploadPath(state);
  // With the error_code overload a failed lookup gives false instead of an exception, so such a
  // path is cleared too; the other settings stay and the result is still true.
  if (!path.empty() && !std::filesystem::is_regular_file(path, error)) SetUploadPath(state, "");
  return true;
}

bool StoreState(platform::ui::Application& application, const UploadToolState& state) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&state);
  return application.WriteProfileBinary(kStateSection, kStateKey, std::span(bytes, sizeof state));
}

std::optional<std::vector<uint8_t>> LoadUploadFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::optional<std::vector<uint8_t>> bytes = platform::ReadRegularFile(path, upload::kMaximumFileSize);
  if (!bytes || bytes->size() < upload::kMinimumFileSize) return std::nullopt;
  return bytes;
}

}  // namespace twl::upload_tool
