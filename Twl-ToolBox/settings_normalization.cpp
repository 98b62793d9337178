/*
 * Brings the fields of a settings record into range in place. The two variants for the full record
 * share the common rules and then treat differently the few fields where stored records and INI
 * defaults part ways. Numbers go to the nearest bound, while unknown enumeration values fall back
 * to a fixed choice. A second run changes nothing more.
 */
#include "Twl-ToolBox/settings_normalization.h"

#include <cstring>

namespace twl::tb {
namespace {

// The record is packed: its fields are passed by value, never bound to references.
template <typename T>
T ClampValue(T value, T low, T high) {
  return value < low ? low : (value > high ? high : value);
}
template <typename T>
T AtMost(T value, T high) {
  return value > high ? high : value;
}
int32_t Clamp100(int32_t value) { return ClampValue<int32_t>(value, -100, 100); }
int32_t OneWhenPositive(int32_t value) { return value > 0 ? 1 : 0; }

// Text fields are meant to end inside their field; a stored record that does
// not (foreign writer, damaged value) must not lead a reader past it.
void TerminateTextFields(DriverSettings& s) {
  s.PrePrintEscapeCmd[kEscapeCmdCapacity - 1] = '\0';
  s.PostPrintEscapeCmd[kEscapeCmdCapacity - 1] = '\0';
  s.DataLoggingDirectory[kLoggingDirectoryCapacity - 1] = '\0';
}

// What both variants share.
void NormalizeCommon(DriverSettings& s) {
  s.PrintDensity = Clamp100(s.PrintDensity);
  s.Rgb2GscRedAdjustment = Clamp100(s.Rgb2GscRedAdjustment);
  s.Rgb2GscGreenAdjustment = Clamp100(s.Rgb2GscGreenAdjustment);
  s.Rgb2GscBlueAdjustment = Clamp100(s.Rgb2GscBlueAdjustment);
  for (int engine = 0; engine < 3; ++engine) {
    s.Gsc2MonBrightness[engine] = Clamp100(s.Gsc2MonBrightness[engine]);
    s.Gsc2MonContrast[engine] = Clamp100(s.Gsc2MonContrast[engine]);
    // The levels are unsigned, so an upper bound is enough: 65535 becomes 100.
    s.Gsc2MonBlackLevel[engine] = AtMost<uint16_t>(s.Gsc2MonBlackLevel[engine], 100);
    s.Gsc2MonWhiteLevel[engine] = AtMost<uint16_t>(s.Gsc2MonWhiteLevel[engine], 100);
  }
  // A speed of 0 becomes 50, and 400 becomes 350.
  s.PrintSpeed = ClampValue<uint16_t>(s.PrintSpeed, 50, 350);
  // An unknown engine goes to a fixed one, where a clamp would pick the highest known.
  if (s.Gsc2MonRenderEngine > kRenderFormRendering) s.Gsc2MonRenderEngine = kRenderRandomized;
  // A value that is negative as a signed number switches off here, whereas InitiateFormFeed below
  // becomes 1 for anything but 0.
  s.RemoveTrailingBlanks = OneWhenPositive(s.RemoveTrailingBlanks);
  s.MaxPaperLengthEnabled = OneWhenPositive(s.MaxPaperLengthEnabled);
  s.InitiateFormFeed = s.InitiateFormFeed != 0 ? 1 : 0;
  if (s.CutterControlEndOfPage > kCutterFull) s.CutterControlEndOfPage = kCutterNone;
  if (s.CutterControlEndOfDocument > kCutterFull) s.CutterControlEndOfDocument = kCutterAsAtPageEnd;
  std::memset(s.Zero, 0, sizeof s.Zero);
  TerminateTextFields(s);
}

}  // namespace

void NormalizeStoredSettings(DriverSettings& s) {
  NormalizeCommon(s);
  s.BundleCapacity = 0;
  // Must stand before the clamp, which would turn 0 into 1 and leave nothing for this test to
  // find.
  if (s.PresentationTimeout == 0) s.PresentationTimeout = 30;
  s.PresentationTimeout = ClampValue<uint8_t>(s.PresentationTimeout, 1, 150);
  s.MaxLoggingTime = AtMost<uint16_t>(s.MaxLoggingTime, 7);
}

void NormalizeIniSettings(DriverSettings& s) {
  NormalizeCommon(s);
  // Only this variant keeps a bundle capacity; the stored one resets it to 0.
  s.BundleCapacity = AtMost<uint8_t>(s.BundleCapacity, 99);
  // With no step for 0, a timeout of 0 becomes 1 here, and 200 becomes 150.
  s.PresentationTimeout = ClampValue<uint8_t>(s.PresentationTimeout, 1, 150);
  s.ReducedFormLengthEnabled = s.ReducedFormLengthEnabled != 0 ? 1 : 0;
}

void NormalizeDebugSettings(DebugSettings& s) {
  s.DumpRgbImage = OneWhenPositive(s.DumpRgbImage);
  s.DumpGscImage = OneWhenPositive(s.DumpGscImage);
  s.DumpMonImage = OneWhenPositive(s.DumpMonImage);
  std::memset(s.Zero, 0, sizeof s.Zero);
}

}  // namespace twl::tb
