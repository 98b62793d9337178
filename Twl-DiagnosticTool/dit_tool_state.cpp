/*
 * Converts the settings to and from a fixed 764-byte record and moves that record through the
 * program's profile. Saving encodes the values as they are; the checks happen on loading, where
 * each field is judged alone and a bad one falls back to its default. Encoder and decoder share
 * the offsets in the header, so a layout change must reach both.
 */
#include "Twl-DiagnosticTool/dit_tool_state.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace twl::dit::first {
namespace {

// The ranges of the controls that set each value.
constexpr int kStoredDelayMin = 1, kStoredDelayMax = 60;

// Copies no terminator: the caller's array must already be zeroed. Stopping at width - 1 keeps the
// last byte 0, so a 250-character printer name is stored as its first 200.
void PutText(ToolStateBytes& bytes, size_t offset, size_t width, std::string_view text) {
  const size_t n = std::min(text.size(), width - 1);
  std::memcpy(bytes.data() + offset, text.data(), n);
}

// The text of a field that ends within it; nullopt for one that runs over.
std::optional<std::string> GetText(std::span<const uint8_t> bytes, size_t offset, size_t width) {
  // The field must lie within the bytes; DecodeToolState ensures this by checking the record
  // length first.
  const auto field = bytes.subspan(offset, width);
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  if (end == field.end()) return std::nullopt;
  return std::string(field.begin(), end);
}

uint16_t GetU16(std::span<const uint8_t> b, size_t o) { return static_cast<uint16_t>(b[o] | b[o + 1] << 8); }

int32_t GetI32(std::span<const uint8_t> b, size_t o) {
  // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more never shifts
  // into the sign bit of an int.
  return static_cast<int32_t>(static_cast<uint32_t>(b[o]) | static_cast<uint32_t>(b[o + 1]) << 8 |
                              static_cast<uint32_t>(b[o + 2]) << 16 | static_cast<uint32_t>(b[o + 3]) << 24);
}

template <typename T>
T InRangeOr(int64_t value, int64_t min, int64_t max, T fallback) {
  // The comparison is made in 64 bits before the value is narrowed, so an out-of-range number
  // cannot wrap into an acceptable one.
  return value >= min && value <= max ? static_cast<T>(value) : fallback;
}

}  // namespace

ToolStateBytes EncodeToolState(const DitSettings& s) {
  // Zeroing supplies the text terminators and padding as well as the 34 bytes from offset 730,
  // which nothing below writes.
  ToolStateBytes bytes{};
  PutText(bytes, kPrinterNameOffset, kPrinterNameWidth, s.printer_name);
  bytes[kDelayOffset] = s.printout_delay_s;
  bytes[kSpeedOffset] = static_cast<uint8_t>(s.print_speed_mms);
  bytes[kSpeedOffset + 1] = static_cast<uint8_t>(s.print_speed_mms >> 8);
  const auto density = static_cast<uint32_t>(s.print_density_percent);
  for (size_t i = 0; i < 4; ++i) bytes[kDensityOffset + i] = static_cast<uint8_t>(density >> (8 * i));
  bytes[kFormCountOffset] = s.form_count;
  bytes[kTimeoutOffset] = s.presentation_timeout_s;
  PutText(bytes, kPrintFileOffset, kPathWidth, s.print_file);
  PutText(bytes, kDataFileOffset, kPathWidth, s.report_file);
  return bytes;
}

bool DecodeToolState(std::span<const uint8_t> b, DitSettings& settings) {
  if (b.size() != kToolStateBytes) return false;
  const DitSettings defaults;
  // Decoding fills a fresh record and replaces the caller's only at the end, so no mixture of old
  // and new values can result.
  DitSettings s;
  s.printer_name = GetText(b, kPrinterNameOffset, kPrinterNameWidth).value_or(defaults.printer_name);
  s.printout_delay_s = InRangeOr<uint8_t>(b[kDelayOffset], kStoredDelayMin, kStoredDelayMax, defaults.printout_delay_s);
  s.print_speed_mms = InRangeOr<uint16_t>(GetU16(b, kSpeedOffset), kSpeedMin, kSpeedMax, defaults.print_speed_mms);
  s.print_density_percent =
      InRangeOr<int32_t>(GetI32(b, kDensityOffset), kDensityMin, kDensityMax, defaults.print_density_percent);
  s.form_count = InRangeOr<uint8_t>(b[kFormCountOffset], 0, kFormCountMax, defaults.form_count);
  s.presentation_timeout_s =
      InRangeOr<uint8_t>(b[kTimeoutOffset], kTimeoutMin, kTimeoutMax, defaults.presentation_timeout_s);
  s.print_file = GetText(b, kPrintFileOffset, kPathWidth).value_or(defaults.print_file);
  s.report_file = GetText(b, kDataFileOffset, kPathWidth).value_or(defaults.report_file);
  settings = std::move(s);
  return true;
}

void LoadToolState(const platform::profile::ProgramProfile& profile, DitSettings& settings) {
  const std::optional<std::vector<uint8_t>> stored = profile.GetBinary(kProfileSection, kToolStateEntry);
  // The result can be ignored because a record of the wrong length leaves the settings untouched,
  // just as an absent entry does.
  if (stored) DecodeToolState(*stored, settings);
}

bool SaveToolState(platform::profile::ProgramProfile& profile, const DitSettings& settings) {
  const ToolStateBytes bytes = EncodeToolState(settings);
  return profile.WriteBinary(kProfileSection, kToolStateEntry, bytes);
}

}  // namespace twl::dit::first
