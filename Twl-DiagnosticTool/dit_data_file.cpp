/*
 * Turns the printer answers held by the tool into an ordered list of section, key and value, and
 * writes that list to an INI file. Each section function decodes the answer it needs and adds its
 * full set of keys even when the answer is not valid, so the file has the same keys in the same
 * order for every printer. Texts from the printer pass through a replacement step before they
 * reach a value or the proposed file name. Building the list touches no file; only the last
 * function writes.
 */
#include "Twl-DiagnosticTool/dit_data_file.h"

#include <cctype>

#include "Twl-DiagnosticTool/dit_first_pages.h"
#include "toolkit/answers/answer_texts.h"
#include "toolkit/answers/record_decoders.h"
#include "toolkit/diagnostic_tool/dit_settings.h"
#include "platform/core/format.h"
#include "platform/core/windows_path.h"
#include "platform/profile/profile.h"

namespace twl::dit::first {
namespace {

using namespace twl::answers;

// Stands for an answer that is absent or did not decode, while the text below marks a value that
// does not apply to this printer.
constexpr std::string_view kNotValid = "<INVALID>";
constexpr std::string_view kNotFitted = "<N/A>";

// Keeps the current section, so Section must be called before the keys that belong to it. It
// appends to the caller's vector, which must outlive it.
class Writer {
 public:
  explicit Writer(std::vector<DataFileEntry>& entries) : entries_(entries) {}
  void Section(std::string_view name) { section_ = name; }
  void Key(std::string_view key, std::string value) { entries_.push_back({section_, std::string(key), std::move(value)}); }

 private:
  std::vector<DataFileEntry>& entries_;
  std::string section_;
};

// A printer text shown on the pages: placeholders bracketed, made safe.
std::string PrinterText(const std::string& text) { return SafeValueText(Bracketed(text)); }

// Keys, value pointers and the printer_text flags are matched by index; a new key needs its place
// in all three arrays. Index 3, the configuration code, has the flag false and is written as
// decoded, while index 0, the part number, goes through PrinterText.
void InfoSection(Writer& w, const PageData& held) {
  static constexpr std::string_view kKeys[] = {
      "Part-Number",   "Serial-Number",        "Date-Of-Manufacturing", "Configuration-Code",
      "SensorCode-Code", "Feature-Code",       "Firmware-Part-Number",  "Firmware-Version",
      "Firmware-Build-Date", "Firmware-Patch-Code"};
  w.Section("Printer-Info");
  const DecodedInformation r = DecodeInformation(held.information);
  const std::string* values[] = {&r.part_number,          &r.serial_number,    &r.manufacturing_date,
                                 &r.configuration_code,   &r.sensor_code,      &r.feature_code,
                                 &r.firmware_part_number, &r.firmware_version, &r.firmware_build_date,
                                 &r.firmware_patch_code};
  // The codes are our own formatting; the other values are the printer's texts.
  const bool printer_text[] = {true, true, true, false, false, false, true, true, true, false};
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (!r.valid()) {
      w.Key(kKeys[i], std::string(kNotValid));
    } else {
      w.Key(kKeys[i], printer_text[i] ? PrinterText(*values[i]) : *values[i]);
    }
  }
}

void StatusSection(Writer& w, const PageData& held) {
  w.Section("Printer-Status");
  const DecodedStatus r = DecodeStatus(held.status);
  w.Key("Printer-Status", r.valid() ? r.status_bits : std::string(kNotValid));
  w.Key("Printer-State", r.valid() ? r.state_number : std::string(kNotValid));
  w.Key("Printer-Error", r.valid() ? r.error : std::string(kNotValid));
}

std::string Reading(uint8_t adc) { return AnalogReadingText(adc) + " - " + AnalogVoltageText(adc); }

// Uses two answers: the sensors answer decides whether the section is valid, and the status answer
// supplies only the board voltage. When just the status fails to decode, that voltage reads
// "<INVALID>" and the rest is written normally.
void SensorsSection(Writer& w, const PageData& held) {
  static constexpr std::string_view kSensorKeys[] = {"Paper-Pre-End-Sensor", "Paper-Entry-1-Sensor",
                                                     "Paper-Entry-2-Sensor", "Head-Up-Sensor",
                                                     "Cutter-1-Sensor",      "Cutter-2-Sensor",
                                                     "Paper-Exit-Sensor",    "Auxiliary-Sensor"};
  w.Section("Printer-Sensors");
  const DecodedSensors r = DecodeSensors(held.sensors);
  if (!r.valid()) {
    for (std::string_view key : {"ADC-00-07", "Print-Head-Temperature", "Board-Voltage"}) w.Key(key, std::string(kNotValid));
    for (std::string_view key : kSensorKeys) w.Key(key, std::string(kNotValid));
    return;
  }
  // The record may be read only after the valid() check above.
  const PrinterSensorsResponse& s = *r.record;
  const DecodedStatus status = DecodeStatus(held.status);
  w.Key("ADC-00-07", r.analog_inputs);
  w.Key("Print-Head-Temperature", HeadTemperatureText(s.head_temperature.value()) + " - <N/A> - " +
                                      Reading(s.analog_inputs[2]));
  w.Key("Board-Voltage",
        (status.valid() ? TenthsOfVoltText(status.record->board_voltage.value()) : std::string(kNotValid)) +
            " - <N/A> - " + Reading(s.analog_inputs[1]));
  // The presenter sensors (the last two descriptors) are not written.
  for (size_t i = 0; i < std::size(kSensorKeys); ++i) {
    // The key list, kSensorSlots and the descriptors share one index, so their orders must agree.
    const SensorSlot& slot = kSensorSlots[i];
    const uint8_t d = s.sensor_descriptors[i];
    // A sensor counts as fitted when one of the upper four bits is set: 0x0F is not fitted, 0x10
    // is.
    const bool fitted = d > 15;
    const std::string state = fitted ? Bracketed(SensorStateText(slot, d)) : std::string(kNotFitted);
    const std::string kind = fitted ? Bracketed(SensorKindText(d)) : std::string(kNotFitted);
    std::string reading;
    // An analog reading is written whether or not the sensor is fitted; a switch level only when
    // it is.
    if (slot.source == ReadingSource::kAnalogInput) {
      reading = Reading(s.analog_inputs[slot.index]);
    } else {
      // The slot's index is a bit number: with index 3, inputs of 0x08 give 1 and so "HIGH".
      const bool high = (s.switch_inputs >> slot.index) & 1;
      reading = std::string(fitted ? (high ? "HIGH" : "LOW") : kNotFitted) + " - <N/A>";
    }
    // A switch sensor that is not fitted gives "<N/A> - <N/A> - <N/A> - <N/A>".
    w.Key(kSensorKeys[i], state + " - " + kind + " - " + reading);
  }
}

// The position of a key is also the index of its area's text, checksums and status, so keys cannot
// be reordered alone.
void FlashSection(Writer& w, const PageData& held) {
  static constexpr std::string_view kKeys[] = {"Firmware", "Font-1", "Logo", "Font-2", "Wide-Font", "Images"};
  w.Section("Flash-Memory");
  const DecodedFlash r = DecodeFlash(held.flash);
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (!r.valid()) {
      w.Key(kKeys[i], std::string(kNotValid));
      continue;
    }
    const FlashChecksums& sums = r.record->area_checksums[i];
    // Checksums are padded to four hex digits, so 0x1A appears as "[001A]". Square brackets inside
    // the area's own text have already been replaced and cannot be confused with these.
    w.Key(kKeys[i], PrinterText(r.areas[i].information) +
                        platform::Format(" - [%4.4X] - [%4.4X] - ", unsigned{sums.first.value()}, unsigned{sums.second.value()}) +
                        FlashStatusText(r.record->area_status[i]));
  }
}

// Has three outcomes: not valid, no presenter, or the decoded values. Without a status answer the
// section is not valid even if a presenter answer is held, because the availability flag means
// nothing then.
void PresenterSection(Writer& w, const PageData& held) {
  static constexpr std::string_view kKeys[] = {"Presenter-Type",
                                               "Presenter-Status",
                                               "Presenter-State",
                                               "Number-Of-Loaded-Pages",
                                               "Total-Number-Of-Processed-Pages",
                                               "Total-Number-Of-Ejected-Pages",
                                               "Total-Number-Of-Rejected-Pages"};
  w.Section("Presenter-Unit");
  const DecodedPresenter r = DecodePresenter(held.presenter, held.presenter_available);
  // Whether a presenter is fitted is known only from a status answer; a
  // printer without one needs no presenter answer.
  const bool absent = !held.status.empty() && !held.presenter_available;
  // Absence is ruled out first, since a printer without a presenter may well have no valid
  // presenter answer and must not be reported as "<INVALID>".
  if (!absent && (held.status.empty() || !r.valid())) {
    for (std::string_view key : kKeys) w.Key(key, std::string(kNotValid));
    return;
  }
  if (absent) {
    // Only the type key says that no presenter is there; the six others get "<N/A>".
    w.Key(kKeys[0], std::string(kNoPresenterAvailable));
    for (size_t i = 1; i < std::size(kKeys); ++i) w.Key(kKeys[i], std::string(kNotFitted));
    return;
  }
  const std::string* values[] = {&r.type,         &r.status_bits,     &r.state_number,  &r.pages_loaded,
                                 &r.pages_processed, &r.pages_ejected, &r.pages_rejected};
  for (size_t i = 0; i < std::size(kKeys); ++i) w.Key(kKeys[i], Bracketed(*values[i]));
}

// The pointers refer to members of the local decoded record and follow the order of the keys.
void LifeCycleSection(Writer& w, const PageData& held) {
  static constexpr std::string_view kKeys[] = {"Time-Powered",          "Distance-Stepped",     "Distance-Burned",
                                               "Paper-Transported",     "Number-Of-System-Starts",
                                               "Number-Of-Hard-Resets", "Number-Of-Paper-Cuts", "Number-Of-Paper-Loads"};
  w.Section("Life-Cycle");
  const DecodedRecordedData r = DecodeRecordedData(held.recorded_data);
  const std::string* values[] = {&r.time_powered,  &r.distance_stepped, &r.distance_burned, &r.paper_transported,
                                 &r.system_starts, &r.hard_resets,      &r.paper_cuts,      &r.paper_loads};
  for (size_t i = 0; i < std::size(kKeys); ++i) w.Key(kKeys[i], r.valid() ? *values[i] : std::string(kNotValid));
}

}  // namespace

// Replaces one character by one, so the length stays: "A[1]" followed by a line feed becomes
// "A_1__". A NUL is replaced as well, so it cannot cut the value short when it is later passed as
// a C string.
std::string SafeValueText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    // With a signed char, bytes from 0x80 up would be negative, fall below 0x20 and be replaced;
    // the cast keeps them.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '[' || c == ']') c = '_';
  }
  return safe;
}

std::string SafeFileNameText(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    // The range test comes first, so the locale used by isalnum cannot let bytes from 0x80 up
    // through.
    const bool kept = byte < 0x80 && (std::isalnum(byte) || c == '-' || c == '_' || c == '.');
    if (!kept) c = '_';
  }
  // Only the first character is changed: "..A 1" becomes "..A_1" in the loop and "_.A_1" here.
  if (!safe.empty() && safe.front() == '.') safe.front() = '_';
  return safe;
}

// The setting's own file name is dropped and rebuilt. Part number "12/3" and serial number "45"
// give "12_3-45"; without a valid information answer the name is "_UNDEFINED_-_UNDEFINED_", as the
// angle brackets are replaced too.
std::string ProposedDataFilePath(std::string_view setting, const PageData& held) {
  const DecodedInformation info = DecodeInformation(held.information);
  auto name_part = [&](const std::string& text) {
    return SafeFileNameText(info.valid() ? Bracketed(text) : std::string("<UNDEFINED>"));
  };
  platform::WindowsPathParts parts = platform::SplitWindowsPath(setting);
  // A lone dot counts as no extension.
  if (parts.extension.empty() || parts.extension == ".") parts.extension = kDataFileExtension;
  parts.name = name_part(info.part_number) + "-" + name_part(info.serial_number);
  std::string path = platform::JoinWindowsPath(parts);
  // The limit covers the joined path, drive and folder included.
  if (path.size() > kPathChars) path.resize(kPathChars);
  return path;
}

// The order of these calls is the order of the entries handed to WriteDataFile.
std::vector<DataFileEntry> DataFileEntries(const PageData& held) {
  std::vector<DataFileEntry> entries;
  Writer w(entries);
  InfoSection(w, held);
  StatusSection(w, held);
  SensorsSection(w, held);
  FlashSection(w, held);
  PresenterSection(w, held);
  LifeCycleSection(w, held);
  return entries;
}

// Each entry is a separate profile write, so after a false result the entries that succeeded
// remain in the file. An empty list writes nothing and returns true.
bool WriteDataFile(const std::string& path, const std::vector<DataFileEntry>& entries) {
  bool all = true;
  for (const DataFileEntry& e : entries) {
    if (!platform::profile::WritePrivateProfileString(e.section.c_str(), e.key.c_str(), e.value.c_str(),
                                                       path.c_str())) {
      all = false;
    }
  }
  return all;
}

}  // namespace twl::dit::first
