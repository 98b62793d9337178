// The validation tool's conversions: the texts its edits show and how what a
// person typed is read back into the record (clamped to each field's range),
// and the upload data built from a record. Pure functions; safe from any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Twl-ValidationTool/validation_records.h"

namespace twl::validation_tool {

// Texts as shown: "-3.0 mm", "12.3 V", "44".
std::string MillimetreText(int tenths);
std::string VoltText(int tenths);
std::string NumberText(int value);

// A decimal number typed in mm or V (text after the number, such as " mm",
// is ignored; no number reads as 0), clamped to [low, high], in tenths,
// truncated towards zero. Typed tenths are kept exactly: "0.3" gives 3, not
// the 2 a bare truncation of 0.3 x 10 in binary floating point would give.
int TenthsFromText(std::string_view text, double low, double high);
// The correction (-3 to 3 mm), an offset (0 to 500 mm), a voltage (0 to 5 V).
int8_t CorrectionFromText(std::string_view text);
uint16_t OffsetFromText(std::string_view text);
uint8_t VoltageFromText(std::string_view text);
// An unsigned decimal image number, kept modulo 256 (300 gives 44).
uint8_t ImageNumberFromText(std::string_view text);

// The block data for `record`: entries 0 to 15 from the record (an entry
// that is not used carries only its length), entries 16 to 31 empty.
ValidationUploadData BuildValidationUploadData(const ValidationRecord& record);
std::vector<uint8_t> ValidationUploadBytes(const ValidationRecord& record);

}  // namespace twl::validation_tool
