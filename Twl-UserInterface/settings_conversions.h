// How the settings pages turn what the user does into fields of the settings
// record and the fields back into what the controls show: the number texts of
// the edits, the trackbar positions, the combo items and the labels. Plain
// functions, so that the page rules are checked without a dialog.
//
// Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/driver_settings.h"

namespace twl::ui_plugin {

// The decimal number of an edit's text, as the system's text-to-number
// conversion reads it: blanks, a sign, digits up to the first other
// character; text that is no number counts as 0. At most 2000 characters are
// read, and a number beyond the 32-bit range stops at its end.
int32_t NumberOfText(std::string_view text);

// "%c%d%%": '+' or '-' and the absolute value ("+0%" for 0).
std::string SignedPercentText(int32_t value);
// "%d%%".
std::string PercentText(int32_t value);

// Page 106.
int32_t DensityOfPosition(int position);  // position clamped to 0..200, then less 100
int PositionOfDensity(int32_t density);
uint16_t SpeedOfPosition(int position);   // clamped to 50..350
std::string SpeedText(uint16_t speed);    // "%d mm/sec"

// Page 108.
uint16_t MaxPaperLengthOfText(std::string_view text);       // 0..65535
uint16_t ReducedFormLengthOfText(std::string_view text);    // 0..9999
uint8_t PresentationTimeoutOfText(std::string_view text);   // 1..150
// The combo item of a stored cut value: 1 and 2 select their item, every
// other value the first.
int CutItem(uint8_t value);

// Page 110: the edit's text into a command field (at most 200 bytes and the
// terminator).
void StoreCommandText(char (&field)[twl::kEscapeCmdCapacity], std::string_view text);
inline constexpr size_t kCommandEditLimit = 99;

// Page 114. The engine item of a stored engine (0 and 1 select their item,
// every other value the third) and the levels of one engine.
int EngineItem(int32_t engine);
enum class EngineLevel { kBlack, kWhite, kBrightness, kContrast };
int32_t LevelOf(const twl::DriverSettings& settings, int engine, EngineLevel level);
// Stores `position` clamped to the level's range (0..100 for black and
// white, -100..100 for brightness and contrast).
void SetLevel(twl::DriverSettings& settings, int engine, EngineLevel level, int position);
int32_t ClampAdjustment(int position);  // -100..100

// Page 1125.
int LoggingItem(const twl::DriverSettings& settings);  // 0 disabled, 1 enabled, 2 traffic only
void SetLoggingItem(twl::DriverSettings& settings, int item);
uint16_t MaxDataSizeOfText(std::string_view text);     // 0..65535
uint16_t MaxLoggingTimeOfText(std::string_view text);  // 0..7
inline constexpr const char* kNoLoggingDirectoryText = "Select Path to Loggin Directory";

}  // namespace twl::ui_plugin
