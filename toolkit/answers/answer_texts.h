// The value texts the tools show for the fields of the printer's answers:
// placeholders, codes, temperatures, voltages, times and distances. Texts are
// single-byte code page 1252 (the degree sign is the byte 0xB0, the middle dot
// 0xB7, the micro sign 0xB5); convert them only where they are displayed.
// The page decoders build on these; the report writers use them for the
// fields they format the same way. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text_fields/text_fields.h"

namespace twl::answers {

// Placeholders and table fallbacks.
inline constexpr std::string_view kInvalid = "INVALID";
inline constexpr std::string_view kUndefined = "UNDEFINED";
inline constexpr std::string_view kNotAvailable = "N/A";
inline constexpr std::string_view kUnknown = "UNKNOWN";
inline constexpr std::string_view kUnread = "<?>";

// Code page 1252 bytes inside the texts.
inline constexpr char kDegreeSign = '\xB0';
inline constexpr char kMicroSign = '\xB5';
inline constexpr char kMiddleDot = '\xB7';

// A text field of a record: the bytes up to the first NUL, at most its width.
using twl::FieldText;

// "[%8.8x]": status bits and the codes of the information record.
std::string Hex32Text(uint32_t value);
// "%u".
std::string CountText(uint32_t value);
// "%+2.2d °C": a head temperature in degrees Celsius ("+24 °C", "-05 °C").
std::string HeadTemperatureText(int32_t celsius);
// "%2.1lf V" of tenths of a volt ("24.0 V").
std::string TenthsOfVoltText(uint32_t tenths);
// "[%2.2x]": the raw value of an analog input.
std::string AnalogReadingText(uint8_t value);
// "%2.1lf V" of value * 5 / 255: an analog input of the record's sensors.
std::string AnalogVoltageText(uint8_t value);
// "%2.2u years, %2.2u days, %2.2u hours, %2.2u minutes" of a time in seconds,
// with years of 365 days.
std::string TimePoweredText(uint32_t seconds);
// "%0.3lf m" of a distance in millimetres.
std::string DistanceText(uint32_t millimetres);

}  // namespace twl::answers
