// Any bytes as a stored settings record, and as the printer's answers behind
// the data file: a decoded record keeps every value inside its range and
// survives a round trip, and no printer text can break a value's line or
// leave the safe characters of a file name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Twl-DiagnosticTool/dit_data_file.h"
#include "Twl-DiagnosticTool/dit_tool_state.h"
#include "common/printer_command_language.h"

namespace {

using namespace twl::dit;

void Check(bool condition) {
  if (!condition) std::abort();
}

void SettingsRecord(std::span<const uint8_t> bytes) {
  DitSettings settings;
  if (!first::DecodeToolState(bytes, settings)) return;
  Check(settings.print_speed_mms >= kSpeedMin && settings.print_speed_mms <= kSpeedMax);
  Check(settings.print_density_percent >= kDensityMin && settings.print_density_percent <= kDensityMax);
  Check(settings.form_count <= kFormCountMax);
  Check(settings.presentation_timeout_s >= kTimeoutMin && settings.presentation_timeout_s <= kTimeoutMax);
  Check(settings.printout_delay_s >= 1 && settings.printout_delay_s <= 60);
  Check(settings.printer_name.size() <= kPrinterNameChars && settings.print_file.size() <= kPathChars);
  DitSettings again;
  Check(first::DecodeToolState(first::EncodeToolState(settings), again));
  Check(again.printer_name == settings.printer_name && again.print_speed_mms == settings.print_speed_mms &&
        again.report_file == settings.report_file);
}

// The answers cut from the input at their lengths, each present when enough
// bytes remain.
void DataFile(std::span<const uint8_t> bytes) {
  auto take = [&](size_t length) {
    if (bytes.size() < length) return std::span<const uint8_t>();
    const auto taken = bytes.first(length);
    bytes = bytes.subspan(length);
    return taken;
  };
  PageData held;
  held.information = take(twl::pcl::kLengthInformation);
  held.status = take(twl::pcl::kLengthStatus);
  held.sensors = take(twl::pcl::kLengthSensors);
  held.flash = take(twl::pcl::kLengthFlash);
  held.presenter = take(twl::pcl::kLengthPresenter);
  held.recorded_data = take(twl::pcl::kLengthRecordedData);
  held.presenter_available = !held.status.empty() && (held.status[2] & 0x04) != 0;
  for (const first::DataFileEntry& entry : first::DataFileEntries(held)) {
    for (char c : entry.value) Check(c != '\r' && c != '\n' && c != '\0');
  }
  const std::string path = first::ProposedDataFilePath("C:\\data\\x.TwlDitd", held);
  Check(path.rfind("C:\\data\\", 0) == 0);
  for (char c : path.substr(8)) {
    Check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  SettingsRecord(bytes);
  DataFile(bytes);
  return 0;
}
