/*
 * Keeps the operator's settings in an XML file and limits them to the ranges meant for the
 * printer. LoadSettings and SaveSettings go through CTzl_DitXmlSettings, which turns numbers into
 * text and back over the underlying file object. Loading does not apply the ranges;
 * ClampedForPrinter does so on a copy, leaving the caller's settings as they were.
 */
#include "toolkit/diagnostic_tool/dit_settings.h"

#include <algorithm>

#include "Twl-ToolBox2/settings_text.h"
#include "Twl-ToolBox2/xml_settings.h"

namespace twl::dit {

// The int versions of clamp and min let narrow fields be compared with the limits in one type; the
// casts back rely on the limits fitting the fields. The form count has an upper limit only, so
// zero stays zero.
DitSettings ClampedForPrinter(const DitSettings& settings) {
  DitSettings clamped = settings;
  clamped.print_speed_mms = static_cast<uint16_t>(std::clamp<int>(settings.print_speed_mms, kSpeedMin, kSpeedMax));
  clamped.print_density_percent = std::clamp(settings.print_density_percent, kDensityMin, kDensityMax);
  clamped.presentation_timeout_s =
      static_cast<uint8_t>(std::clamp<int>(settings.presentation_timeout_s, kTimeoutMin, kTimeoutMax));
  clamped.printout_delay_s = static_cast<uint8_t>(std::clamp<int>(settings.printout_delay_s, kDelayMin, kDelayMax));
  clamped.form_count = static_cast<uint8_t>(std::min<int>(settings.form_count, kFormCountMax));
  return clamped;
}

CTzl_DitXmlSettings::CTzl_DitXmlSettings(std::string_view application_name, const std::filesystem::path& path)
    : file_(std::make_unique<CTwl_Tb2XmlSettings>(application_name, path)) {}

// Defined here, where CTwl_Tb2XmlSettings is complete, as the unique_ptr needs to delete it.
CTzl_DitXmlSettings::~CTzl_DitXmlSettings() = default;

// The length limit applies to the default text too, not just to text from the file.
std::string CTzl_DitXmlSettings::ReadString(std::string_view key, std::string_view default_text,
                                            size_t max_chars) const {
  std::string text = file_->ReadText(key).value_or(std::string(default_text));
  // The file may hold any length; the field holds no more than its size.
  if (text.size() > max_chars) text.resize(max_chars);
  return text;
}

// The default stands in only for a missing key; text that is present goes to the parser whatever
// it holds.
int32_t CTzl_DitXmlSettings::ReadNumber(std::string_view key, int32_t default_value) const {
  const std::optional<std::string> text = file_->ReadText(key);
  return text ? tb2::ReadSigned32(*text) : default_value;
}

uint8_t CTzl_DitXmlSettings::ReadByte(std::string_view key, uint8_t default_value) const {
  const std::optional<std::string> text = file_->ReadText(key);
  // Keeps the low eight bits, so a stored 300 reads as 44.
  return text ? static_cast<uint8_t>(tb2::ReadUnsigned32(*text)) : default_value;
}

void CTzl_DitXmlSettings::WriteString(std::string_view key, std::string_view text) { file_->WriteText(key, text); }

void CTzl_DitXmlSettings::WriteNumber(std::string_view key, int32_t value) {
  file_->WriteText(key, std::to_string(value));
}

void CTzl_DitXmlSettings::WriteByte(std::string_view key, uint8_t value) {
  file_->WriteText(key, std::to_string(unsigned{value}));
}

void CTzl_DitXmlSettings::Clear() { file_->Clear(); }

// Swaps the program's extension, so tool.exe gives tool.xml in the same folder. Without a program
// path the result is a bare file name, relative to the current directory.
std::filesystem::path SettingsFilePath(std::string_view program_path) {
  if (program_path.empty()) return std::filesystem::path(std::string(kApplicationName) + ".xml");
  std::filesystem::path path(program_path);
  path.replace_extension("xml");
  return path;
}

// Passes each field's present value as its default, so a missing key leaves that field unchanged.
// Fill s with defaults before the call.
void LoadSettings(const std::filesystem::path& path, DitSettings& s) {
  const CTzl_DitXmlSettings file(kApplicationName, path);
  s.printer_name = file.ReadString("Printer", s.printer_name, kPrinterNameChars);
  s.printout_delay_s = file.ReadByte("PrintoutDelayS", s.printout_delay_s);
  s.print_speed_mms = static_cast<uint16_t>(file.ReadNumber("PrintSpeedMms", s.print_speed_mms));
  s.print_density_percent = file.ReadNumber("PrintDensityPrcnt", s.print_density_percent);
  s.form_count = file.ReadByte("FormCount", s.form_count);
  s.presentation_timeout_s = file.ReadByte("PresentationTimeoutS", s.presentation_timeout_s);
  s.print_file = file.ReadString("PrintFile", s.print_file, kPathChars);
  s.report_file = file.ReadString("ReportFile", s.report_file, kPathChars);
}

void SaveSettings(const std::filesystem::path& path, const DitSettings& s) {
  CTzl_DitXmlSettings file(kApplicationName, path);
  // Must come before the writes, or it would drop them. The keys below have to match those in
  // LoadSettings letter for letter.
  file.Clear();
  file.WriteString("Printer", s.printer_name);
  file.WriteByte("PrintoutDelayS", s.printout_delay_s);
  file.WriteNumber("PrintSpeedMms", s.print_speed_mms);
  file.WriteNumber("PrintDensityPrcnt", s.print_density_percent);
  file.WriteByte("FormCount", s.form_count);
  file.WriteByte("PresentationTimeoutS", s.presentation_timeout_s);
  file.WriteString("PrintFile", s.print_file);
  file.WriteString("ReportFile", s.report_file);
}

}  // namespace twl::dit
