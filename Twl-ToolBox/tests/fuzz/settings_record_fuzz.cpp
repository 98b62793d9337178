// Fuzzes what a settings record is made of from outside: the bytes stored as
// printer data (any writer may have put them there) and the text of the
// driver's INI file. Checks the ranges every module relies on after a read,
// for both normalisations, and that no text runs past its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Twl-ToolBox/driver_ini_file.h"
#include "Twl-ToolBox/settings_normalization.h"
#include "common/driver_settings.h"
#include "platform/profile/ini_document.h"

namespace {

using twl::DriverSettings;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// What both normalisations guarantee.
void CheckCommonRanges(const DriverSettings& s) {
  Check(Within(s.PrintDensity, -100, 100));
  Check(Within(s.PrintSpeed, 50, 350));
  Check(Within(s.Rgb2GscRedAdjustment, -100, 100));
  Check(Within(s.Rgb2GscGreenAdjustment, -100, 100));
  Check(Within(s.Rgb2GscBlueAdjustment, -100, 100));
  Check(s.Gsc2MonRenderEngine <= 2);
  for (int engine = 0; engine < 3; ++engine) {
    Check(s.Gsc2MonBlackLevel[engine] <= 100);
    Check(s.Gsc2MonWhiteLevel[engine] <= 100);
    Check(Within(s.Gsc2MonBrightness[engine], -100, 100));
    Check(Within(s.Gsc2MonContrast[engine], -100, 100));
  }
  Check(s.RemoveTrailingBlanks == 0 || s.RemoveTrailingBlanks == 1);
  Check(s.MaxPaperLengthEnabled == 0 || s.MaxPaperLengthEnabled == 1);
  Check(s.InitiateFormFeed <= 1);
  Check(s.CutterControlEndOfPage <= 2 && s.CutterControlEndOfDocument <= 2);
  Check(Within(s.PresentationTimeout, 1, 150));
  Check(strnlen(s.PrePrintEscapeCmd, sizeof s.PrePrintEscapeCmd) < sizeof s.PrePrintEscapeCmd);
  Check(strnlen(s.PostPrintEscapeCmd, sizeof s.PostPrintEscapeCmd) < sizeof s.PostPrintEscapeCmd);
  Check(strnlen(s.DataLoggingDirectory, sizeof s.DataLoggingDirectory) < sizeof s.DataLoggingDirectory);
  for (uint8_t b : s.Zero) Check(b == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as a stored record (cut or padded with zeros to the record).
  DriverSettings stored{};
  std::memcpy(&stored, data, size < sizeof stored ? size : sizeof stored);
  twl::tb::NormalizeStoredSettings(stored);
  CheckCommonRanges(stored);
  Check(stored.BundleCapacity == 0);
  Check(stored.MaxLoggingTime <= 7);

  // The input as the driver's INI file.
  DriverSettings defaults;
  std::memset(&defaults, 0xA5, sizeof defaults);
  twl::tb::ReadDefaultSettings(
      platform::profile::IniDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size)), defaults);
  twl::tb::NormalizeIniSettings(defaults);
  CheckCommonRanges(defaults);
  Check(defaults.Size == twl::kDriverSettingsSize && defaults.Version == twl::kDriverSettingsVersion);
  Check(defaults.BundleCapacity <= 99);
  Check(defaults.ReducedFormLengthEnabled <= 1);
  Check(defaults.DataLogging == static_cast<int32_t>(0xA5A5A5A5));  // no key touches the logging fields
  return 0;
}
