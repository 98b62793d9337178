/*
 * Converts in both directions between control values and record fields, keeping each result within
 * its field's range. Edit texts pass through NumberOfText, which limits them to 32 bits, and are
 * then clamped to the field. Stored values outside a combo's items fall back to a valid one, so
 * the pages can use the result as an index.
 */
#include "Twl-UserInterface/settings_conversions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace twl::ui_plugin {
namespace {

constexpr size_t kMaxEditText = 2000;

// Clamps in 64 bits before narrowing, so low and high must fit T. 70000 becomes 65535 in a
// uint16_t, where a bare cast would give 4464.
template <typename T>
T Clamp(int64_t value, int64_t low, int64_t high) {
  return static_cast<T>(std::clamp(value, low, high));
}

}  // namespace

int32_t NumberOfText(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kMaxEditText));
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  // Takes one sign only: "+-5" stops at the minus and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Stopping at 2^32 keeps long digit strings from overflowing, yet stays beyond both ends of
    // the 32-bit range, so the last clamp still yields the right end.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
  }
  if (negative) value = -value;
  return Clamp<int32_t>(value, INT32_MIN, INT32_MAX);
}

std::string SignedPercentText(int32_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%c%d%%", value < 0 ? '-' : '+', value < 0 ? -value : value);
  return text;
}

std::string PercentText(int32_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%d%%", value);
  return text;
}

int32_t DensityOfPosition(int position) { return std::clamp(position, 0, 200) - 100; }
// Inverse of DensityOfPosition: -20 gives 80, and 80 gives -20.
int PositionOfDensity(int32_t density) { return std::clamp(density, -100, 100) + 100; }
uint16_t SpeedOfPosition(int position) { return static_cast<uint16_t>(std::clamp(position, 50, 350)); }

std::string SpeedText(uint16_t speed) {
  char text[24];
  std::snprintf(text, sizeof text, "%d mm/sec", speed);
  return text;
}

uint16_t MaxPaperLengthOfText(std::string_view text) { return Clamp<uint16_t>(NumberOfText(text), 0, 65535); }
uint16_t ReducedFormLengthOfText(std::string_view text) { return Clamp<uint16_t>(NumberOfText(text), 0, 9999); }
// The lower limit is 1, so empty text, read as 0, becomes 1.
uint8_t PresentationTimeoutOfText(std::string_view text) { return Clamp<uint8_t>(NumberOfText(text), 1, 150); }

int CutItem(uint8_t value) { return value == 1 || value == 2 ? value : 0; }

void StoreCommandText(char (&field)[twl::kEscapeCmdCapacity], std::string_view text) {
  const size_t length = std::min(text.size(), twl::kEscapeCmdCapacity - 1);
  // Clearing the whole field removes the rest of a longer earlier text and leaves the terminator
  // in place. It also means that text must not point into field.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), length);
}

int EngineItem(int32_t engine) { return engine == 0 || engine == 1 ? engine : 2; }

int32_t LevelOf(const twl::DriverSettings& settings, int engine, EngineLevel level) {
  // Keeps the index inside the arrays, but treats negatives unlike EngineItem: -1 becomes 0 here
  // and 2 there. Callers should pass EngineItem's result, as the render page does.
  const size_t e = static_cast<size_t>(std::clamp(engine, 0, 2));
  switch (level) {
    case EngineLevel::kBlack: return settings.Gsc2MonBlackLevel[e];
    case EngineLevel::kWhite: return settings.Gsc2MonWhiteLevel[e];
    case EngineLevel::kBrightness: return settings.Gsc2MonBrightness[e];
    case EngineLevel::kContrast: return settings.Gsc2MonContrast[e];
  }
  return 0;
}

void SetLevel(twl::DriverSettings& settings, int engine, EngineLevel level, int position) {
  const size_t e = static_cast<size_t>(std::clamp(engine, 0, 2));
  switch (level) {
    // Clamped before narrowing, as a negative position would wrap in an unsigned field.
    case EngineLevel::kBlack: settings.Gsc2MonBlackLevel[e] = Clamp<uint16_t>(position, 0, 100); break;
    case EngineLevel::kWhite: settings.Gsc2MonWhiteLevel[e] = Clamp<uint16_t>(position, 0, 100); break;
    case EngineLevel::kBrightness: settings.Gsc2MonBrightness[e] = ClampAdjustment(position); break;
    case EngineLevel::kContrast: settings.Gsc2MonContrast[e] = ClampAdjustment(position); break;
  }
}

int32_t ClampAdjustment(int position) { return std::clamp(position, -100, 100); }

int LoggingItem(const twl::DriverSettings& settings) {
  // The I/O-only flag counts only while logging is on; alone it reads as disabled.
  if (settings.DataLogging && settings.DataLoggingIoOnly) return 2;
  return settings.DataLogging ? 1 : 0;
}

void SetLoggingItem(twl::DriverSettings& settings, int item) {
  // Both flags are written every time, so going from item 2 to 1 clears the I/O-only flag. Any
  // item other than 1 or 2 disables logging.
  settings.DataLogging = item == 1 || item == 2 ? 1 : 0;
  settings.DataLoggingIoOnly = item == 2 ? 1 : 0;
}

uint16_t MaxDataSizeOfText(std::string_view text) { return Clamp<uint16_t>(NumberOfText(text), 0, 65535); }

uint16_t MaxLoggingTimeOfText(std::string_view text) {
  const int32_t days = NumberOfText(text);
  return static_cast<uint16_t>(days <= 0 ? 0 : days > 6 ? 7 : days);
}

}  // namespace twl::ui_plugin
