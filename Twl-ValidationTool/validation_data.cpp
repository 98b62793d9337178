/*
 * Turns edit texts into the record's scaled integers and back, and lays a record out as upload
 * bytes. The three range-bound readers go through TenthsFromText, so parsing, clamping and
 * rounding follow one rule. The upload bytes are a plain copy of the packed structure that
 * BuildValidationUploadData fills.
 */
#include "Twl-ValidationTool/validation_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace twl::validation_tool {
namespace {

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Copies at most 64 characters because strtod needs a terminating NUL, which a string_view does
// not promise. Infinity and NaN become 0, so the clamp in TenthsFromText never meets a NaN.
double NumberOf(std::string_view text) {
  const std::string bounded(text.substr(0, 64));
  const double value = std::strtod(bounded.c_str(), nullptr);
  return std::isfinite(value) ? value : 0.0;
}

}  // namespace

std::string MillimetreText(int tenths) { return Format("%.1lf mm", tenths / 10.0); }
std::string VoltText(int tenths) { return Format("%.1lf V", tenths / 10.0); }
std::string NumberText(int value) { return std::to_string(value); }

int TenthsFromText(std::string_view text, double low, double high) {
  const double value = std::clamp(NumberOf(text), low, high) * 10.0;
  // A tenth typed is a tenth kept, whatever binary rounding made of it.
  constexpr double kSlack = 1e-6;
  // Clamping came first, so the cast cannot overflow. "12.34" becomes 123.4 and gives 123; "-0.37"
  // becomes -3.7 and gives -3.
  return static_cast<int>(value < 0 ? std::ceil(value - kSlack) : std::floor(value + kSlack));
}

int8_t CorrectionFromText(std::string_view text) { return static_cast<int8_t>(TenthsFromText(text, -3.0, 3.0)); }
uint16_t OffsetFromText(std::string_view text) { return static_cast<uint16_t>(TenthsFromText(text, 0.0, 500.0)); }
uint8_t VoltageFromText(std::string_view text) { return static_cast<uint8_t>(TenthsFromText(text, 0.0, 5.0)); }

uint8_t ImageNumberFromText(std::string_view text) {
  const std::string bounded(text.substr(0, 64));
  return static_cast<uint8_t>(std::strtoul(bounded.c_str(), nullptr, 10));
}

ValidationUploadData BuildValidationUploadData(const ValidationRecord& record) {
  ValidationUploadData data{};
  data.header_length.set(offsetof(ValidationUploadData, entries));
  data.entry_area_length.set(sizeof data.entries);
  data.format_tag.set(kValidationFormatTag);
  data.top_of_ticket_correction = record.top_of_ticket_correction;
  data.number_of_entries = kUploadEntries;
  for (size_t j = 0; j < kUploadEntries; ++j) {
    ValidationUploadEntry& entry = data.entries[j];
    entry.entry_length.set(sizeof entry);
    // The index test must come first: the record has 16 entries, so j = 16 would read past its
    // array. Skipped entries keep the zeros of the initialisation behind their length of 48.
    if (j >= kValidationEntries || record.entries[j].availability == 0) continue;
    const ValidationEntry& source = record.entries[j];
    entry.available = 1;
    entry.image_number = source.image_number;
    entry.x_offset.set(source.x_offset.value());
    entry.y_offset.set(source.y_offset.value());
    entry.flags = source.flags;
    entry.sensor_voltage = source.sensor_voltage;
  }
  return data;
}

std::vector<uint8_t> ValidationUploadBytes(const ValidationRecord& record) {
  const ValidationUploadData data = BuildValidationUploadData(record);
  std::vector<uint8_t> bytes(sizeof data);
  std::memcpy(bytes.data(), &data, sizeof data);
  return bytes;
}

}  // namespace twl::validation_tool
