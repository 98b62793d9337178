// The QZ diagnostic tool's eight settings and the XML file beside the program
// that keeps them (`CTzl_DitXmlSettings`: the settings file of the second
// tool box, with values stored as they are, without escaping of its own).
//
// Texts read from the file are cut to their fields (200 characters for the
// printer name, 259 for the paths), and numbers keep the widths of their
// fields; the ranges of the trackbars are applied where the values are
// shown and used (ClampedForPrinter), so a hand-edited file can never send
// the printer a speed or density outside its limits.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CTwl_Tb2XmlSettings;

namespace twl::dit {

inline constexpr size_t kPrinterNameChars = 200;
inline constexpr size_t kPathChars = 259;
inline constexpr char kApplicationName[] = "Tzl-DiagnosticTool";

struct DitSettings {
  std::string printer_name;
  uint8_t printout_delay_s = 10;
  uint16_t print_speed_mms = 130;
  int32_t print_density_percent = 0;
  uint8_t form_count = 0;  // forms - 1
  uint8_t presentation_timeout_s = 5;
  std::string print_file;
  std::string report_file;
};

// The ranges of the trackbars.
inline constexpr int kSpeedMin = 50, kSpeedMax = 350;
inline constexpr int kDensityMin = -100, kDensityMax = 100;
inline constexpr int kTimeoutMin = 1, kTimeoutMax = 60;
inline constexpr int kDelayMin = 5, kDelayMax = 60;
inline constexpr int kFormCountMax = 9;

// The settings as they may reach the printer: each value inside its range.
DitSettings ClampedForPrinter(const DitSettings& settings);

// The tool's own settings file object: opening, finding, writing and closing
// as the second tool box's; strings, signed numbers ("%ld") and bytes
// ("%lu", cut to 8 bits); numbers read with base 0.
class CTzl_DitXmlSettings {
 public:
  CTzl_DitXmlSettings(std::string_view application_name, const std::filesystem::path& path);
  // Indents and saves.
  ~CTzl_DitXmlSettings();
  CTzl_DitXmlSettings(const CTzl_DitXmlSettings&) = delete;
  CTzl_DitXmlSettings& operator=(const CTzl_DitXmlSettings&) = delete;

  // The text, cut to `max_chars`, or the default when absent.
  std::string ReadString(std::string_view key, std::string_view default_text, size_t max_chars) const;
  int32_t ReadNumber(std::string_view key, int32_t default_value) const;
  uint8_t ReadByte(std::string_view key, uint8_t default_value) const;
  void WriteString(std::string_view key, std::string_view text);
  void WriteNumber(std::string_view key, int32_t value);
  void WriteByte(std::string_view key, uint8_t value);
  void Clear();

 private:
  std::unique_ptr<CTwl_Tb2XmlSettings> file_;
};

// The settings file of a program at `program_path`: its path with the
// extension replaced by "xml"; "Tzl-DiagnosticTool.xml" in the current
// directory when the program's path is not known.
std::filesystem::path SettingsFilePath(std::string_view program_path);

// Reads the eight keys over `settings` (each value's current one is its
// default).
void LoadSettings(const std::filesystem::path& path, DitSettings& settings);
// Writes the eight keys into a cleared document and saves it.
void SaveSettings(const std::filesystem::path& path, const DitSettings& settings);

}  // namespace twl::dit
