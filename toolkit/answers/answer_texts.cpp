/*
 * Turns raw answer values into display text, one stateless function per kind of value, with
 * scaling done in floating point so that fractions survive.
 */
#include "toolkit/answers/answer_texts.h"

#include <cstring>

#include "platform/core/format.h"

namespace twl::answers {

std::string Hex32Text(uint32_t value) { return platform::Format("[%8.8x]", value); }

std::string CountText(uint32_t value) { return platform::Format("%u", value); }

std::string HeadTemperatureText(int32_t celsius) {
  return platform::Format("%+2.2d %cC", celsius, kDegreeSign);
}

std::string TenthsOfVoltText(uint32_t tenths) { return platform::Format("%2.1lf V", tenths / 10.0); }

std::string AnalogReadingText(uint8_t value) { return platform::Format("[%2.2x]", value); }

// Full scale 255 gives "5.0 V" and 128 gives "2.5 V".
std::string AnalogVoltageText(uint8_t value) { return platform::Format("%2.1lf V", value * 5 / 255.0); }

// Each remainder feeds the next smaller unit, and leftover seconds are dropped: 31626061 s gives
// 01 years, 01 days, 01 hours, 01 minutes.
std::string TimePoweredText(uint32_t s) {
  constexpr uint32_t kYear = 31536000;
  constexpr uint32_t kDay = 86400;
  constexpr uint32_t kHour = 3600;
  return platform::Format("%2.2u years, %2.2u days, %2.2u hours, %2.2u minutes", s / kYear, (s % kYear) / kDay,
                          (s % kDay) / kHour, (s % kHour) / 60);
}

std::string DistanceText(uint32_t millimetres) { return platform::Format("%0.3lf m", millimetres / 1000.0); }

}  // namespace twl::answers
