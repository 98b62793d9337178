/*
 * Turns the text of an INF file into a DriverPackageInf, or into a message that mostly names the
 * offending line. A Parser walks the lines once: file lists and forms go straight into the result,
 * while the keys of [Version] and [Driver] are gathered in maps with their line numbers. Finish
 * then checks those keys, fills in defaults and compares file names with the lists; this waits for
 * the end because sections may come in any order. The result's own methods derive dependent files,
 * date and version number from the checked fields.
 */
#include "platform/install/driver_package.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"

namespace platform::install {
namespace {

constexpr size_t kMaxNameLength = 255;
// The message in ParseForm spells this number out, so the two must change together.
constexpr size_t kMaxFormNameLength = 63;

enum class Section { kNone, kVersion, kDriver, kDriverFiles, kSystemFiles, kForms, kOther };

// Returns a view into the caller's text, which must outlive it; text of blanks alone gives an
// empty view.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// The size test keeps a lone quote from counting as both ends. Callers trim first, so blanks
// inside the quotes survive.
std::string_view Unquote(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// The cast matters where char is signed: bytes from 0x80 up, letters in code page 1252, would
// otherwise be negative and count as below 0x20.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The backslash is refused because a driver name becomes one part of a registry path, where it
// would lead to a deeper key.
bool IsObjectName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameLength && name.find('\\') == std::string_view::npos &&
         !HasControlCharacter(name);
}

Section SectionOf(std::string_view name) {
  if (EqualsIgnoreCase(name, "Version")) return Section::kVersion;
  if (EqualsIgnoreCase(name, "Driver")) return Section::kDriver;
  if (EqualsIgnoreCase(name, "DriverFiles")) return Section::kDriverFiles;
  if (EqualsIgnoreCase(name, "SystemFiles")) return Section::kSystemFiles;
  if (EqualsIgnoreCase(name, "Forms")) return Section::kForms;
  return Section::kOther;
}

// The whole trimmed text must be the number: "12a", "+5" and the empty text give nothing, and so
// does a value the type cannot hold, such as 65536 for uint16_t.
template <typename Number>
std::optional<Number> ParseDecimal(std::string_view text) {
  text = Trim(text);
  Number number{};
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

bool ContainsIgnoreCase(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return EqualsIgnoreCase(n, name); });
}

// Good for one text: the maps and the current section carry over from line to line, and Parse
// moves the result out at the end.
class Parser {
 public:
  std::optional<DriverPackageInf> Parse(std::string_view text) {
    if (text.size() > kMaxInfSize) return Fail(0, "the file is larger than " + std::to_string(kMaxInfSize) + " bytes");
    size_t line_number = 0;
    while (!text.empty()) {
      ++line_number;
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      // Without a line feed the rest of the text is the last line; clearing it ends the loop.
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      // Cuts the CR of a CR LF ending before trimming, as Trim does not treat it as a blank.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!ParseLine(line_number, Trim(line))) return std::nullopt;
    }
    if (!Finish()) return std::nullopt;
    return std::move(inf_);
  }

  std::string message;

 private:
  std::nullopt_t Fail(size_t line, const std::string& what) {
    message = line ? "line " + std::to_string(line) + ": " + what : what;
    return std::nullopt;
  }
  bool FailLine(size_t line, const std::string& what) {
    Fail(line, what);
    return false;
  }

  bool ParseLine(size_t number, std::string_view line) {
    if (line.empty() || line.front() == ';' || line.front() == '#') return true;
    if (line.front() == '[') {
      // Three characters are the least that leave something between the brackets, so "[]" is an
      // error.
      if (line.back() != ']' || line.size() < 3) return FailLine(number, "a section name must stand in [ ]");
      section_ = SectionOf(Trim(line.substr(1, line.size() - 2)));
      return true;
    }
    // Comes after the comment test, so comments may hold such characters. The line is trimmed by
    // now, so a tab counts here only when it stands inside the entry.
    if (HasControlCharacter(line)) return FailLine(number, "control character");
    switch (section_) {
      case Section::kNone:
        return FailLine(number, "an entry before the first section");
      case Section::kOther:
        return true;
      case Section::kVersion:
      case Section::kDriver:
        return ParseKey(number, line);
      case Section::kDriverFiles:
        return ParseFile(number, line, inf_.driver_files);
      case Section::kSystemFiles:
        return ParseFile(number, line, inf_.system_files);
      case Section::kForms:
        return ParseForm(number, line);
    }
    return true;
  }

  bool ParseKey(size_t number, std::string_view line) {
    // Splits at the first '=', so the value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return FailLine(number, "expected key = value");
    std::string key(Trim(line.substr(0, equals)));
    // The key tables and maps are in lower case, which is what makes keys compare without regard
    // to case.
    for (char& c : key) c = AsciiToLower(c);
    const std::string_view value = Unquote(Trim(line.substr(equals + 1)));
    static constexpr std::string_view kVersionKeys[] = {"signature", "class", "provider", "driverver", "architecture"};
    static constexpr std::string_view kDriverKeys[] = {"name",         "datafile",   "driverfile",
                                                       "configfile",   "helpfile",   "monitor",
                                                       "manufacturer", "hardwareid", "previousnames",
                                                       "vendorsetup"};
    const auto known = [&](const auto& keys) {
      return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
    };
    if (section_ == Section::kVersion ? !known(kVersionKeys) : !known(kDriverKeys)) {
      return FailLine(number, "unknown key '" + key + "'");
    }
    auto& values = section_ == Section::kVersion ? version_ : driver_;
    // emplace leaves an existing entry alone and says so, which reveals a repeated key even when
    // its section is opened a second time.
    if (!values.emplace(key, std::pair<size_t, std::string>(number, value)).second) {
      return FailLine(number, "the key '" + key + "' is given twice");
    }
    return true;
  }

  bool ParseFile(size_t number, std::string_view line, std::vector<std::string>& files) {
    const std::string_view name = Unquote(line);
    if (!IsPlainFileName(name)) return FailLine(number, "'" + std::string(name) + "' is not a plain file name");
    if (ContainsIgnoreCase(files, name))
      return FailLine(number, "the file '" + std::string(name) + "' is listed twice");
    files.emplace_back(name);
    return true;
  }

  bool ParseForm(size_t number, std::string_view line) {
    // Splits at the last '=', so a form name may contain one. "M37: 80mm x 3000mm = 80000,
    // 3000000" gives the name "M37: 80mm x 3000mm", width 80000 and height 3000000.
    const size_t equals = line.rfind('=');
    if (equals == std::string_view::npos) return FailLine(number, "expected name = width, height");
    const std::string_view name = Unquote(Trim(line.substr(0, equals)));
    const std::string_view size = Trim(line.substr(equals + 1));
    const size_t comma = size.find(',');
    if (name.empty() || name.size() > kMaxFormNameLength) return FailLine(number, "a form name of 1 to 63 bytes");
    // A missing comma, an unreadable number and one too large for 32 bits all leave 0 here, so the
    // single test below catches them.
    int32_t width = 0;
    int32_t height = 0;
    if (comma != std::string_view::npos) {
      width = ParseDecimal<int32_t>(size.substr(0, comma)).value_or(0);
      height = ParseDecimal<int32_t>(size.substr(comma + 1)).value_or(0);
    }
    if (width <= 0 || height <= 0) return FailLine(number, "a form size is two numbers above 0");
    if (std::any_of(inf_.forms.begin(), inf_.forms.end(),
                    [&](const InfForm& f) { return EqualsIgnoreCase(f.name, name); })) {
      return FailLine(number, "the form '" + std::string(name) + "' is listed twice");
    }
    inf_.forms.push_back(InfForm{std::string(name), width, height});
    return true;
  }

  // The value of a key, and the line it stood on (0 when absent).
  std::pair<size_t, std::string> Value(const std::map<std::string, std::pair<size_t, std::string>>& values,
                                       std::string_view key) const {
    // Callers pass keys as their messages spell them, such as "DriverVer", while the maps hold
    // "driverver".
    std::string lower(key);
    for (char& c : lower) c = AsciiToLower(c);
    const auto it = values.find(lower);
    return it == values.end() ? std::pair<size_t, std::string>{0, {}} : it->second;
  }

  bool Require(const std::map<std::string, std::pair<size_t, std::string>>& values, std::string_view section,
               std::string_view key, std::string& out, size_t& line) {
    auto [number, value] = Value(values, key);
    // A key with an empty value counts as missing. The section and key are named instead of a
    // line, since an absent key has none.
    if (number == 0 || value.empty()) {
      Fail(0, "[" + std::string(section) + "] needs a value for " + std::string(key));
      return false;
    }
    out = std::move(value);
    line = number;
    return true;
  }

  bool ParseDriverVer(size_t line, const std::string& text) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return FailLine(line, "DriverVer is mm/dd/yyyy,a.b.c.d");
    const std::string_view date = Trim(std::string_view(text).substr(0, comma));
    std::string_view version = Trim(std::string_view(text).substr(comma + 1));
    // The fixed layout is what lets the parts be cut by position here and again in
    // DriverDateSeconds.
    if (date.size() != 10 || date[2] != '/' || date[5] != '/') return FailLine(line, "DriverVer date is mm/dd/yyyy");
    const auto month = ParseDecimal<uint32_t>(date.substr(0, 2));
    const auto day = ParseDecimal<uint32_t>(date.substr(3, 2));
    const auto year = ParseDecimal<uint32_t>(date.substr(6, 4));
    // The lower bound of 1970 keeps the seconds derived from the date from going negative.
    if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31 || *year < 1970) {
      return FailLine(line, "DriverVer holds no valid date");
    }
    for (int part = 0; part < 4; ++part) {
      const size_t dot = version.find('.');
      // The first three parts need a dot after them and the fourth must have none: "8.2.4" fails
      // at its third part, "8.2.4.0.1" at its fourth.
      if ((part < 3) == (dot == std::string_view::npos)) return FailLine(line, "DriverVer version is a.b.c.d");
      const auto number = ParseDecimal<uint16_t>(version.substr(0, dot));
      if (!number) return FailLine(line, "DriverVer version parts are 0 to 65535");
      inf_.driver_version[part] = *number;
      version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
    }
    inf_.driver_date = std::string(date);
    return true;
  }

  // An empty name fails as well, because ParseFile lets no empty name into the list.
  bool CheckDriverFile(size_t line, std::string_view key, const std::string& name) {
    if (!ContainsIgnoreCase(inf_.driver_files, name)) {
      return FailLine(line, std::string(key) + " '" + name + "' is not a file of [DriverFiles]");
    }
    return true;
  }

  bool Finish() {
    std::string text;
    size_t line = 0;
    // text and line are reused by each Require, so a check that reports the line must follow its
    // own Require directly.
    if (!Require(version_, "Version", "Signature", text, line)) return false;
    if (text != kInfSignature) return FailLine(line, "not a driver package of this platform (signature)");
    if (!Require(version_, "Version", "Class", text, line)) return false;
    if (!EqualsIgnoreCase(text, "Printer")) return FailLine(line, "the class of a printer driver package is Printer");
    if (!Require(version_, "Version", "Provider", inf_.provider, line)) return false;
    if (!Require(version_, "Version", "DriverVer", text, line) || !ParseDriverVer(line, text)) return false;
    if (!Require(version_, "Version", "Architecture", inf_.architecture, line)) return false;

    if (!Require(driver_, "Driver", "Name", inf_.driver_name, line)) return false;
    if (!IsObjectName(inf_.driver_name)) return FailLine(line, "the driver name is 1 to 255 bytes without '\\'");
    if (!Require(driver_, "Driver", "DataFile", inf_.data_file, line) ||
        !CheckDriverFile(line, "DataFile", inf_.data_file)) {
      return false;
    }
    // The defaults chain in this order: driver file from data file, then configuration file from
    // driver file. With only DataFile given, all three are the same file.
    auto [driver_line, driver_file] = Value(driver_, "driverfile");
    inf_.driver_file = driver_line ? driver_file : inf_.data_file;
    if (driver_line && !CheckDriverFile(driver_line, "DriverFile", inf_.driver_file)) return false;
    auto [config_line, config_file] = Value(driver_, "configfile");
    inf_.config_file = config_line ? config_file : inf_.driver_file;
    if (config_line && !CheckDriverFile(config_line, "ConfigFile", inf_.config_file)) return false;
    auto [help_line, help_file] = Value(driver_, "helpfile");
    inf_.help_file = help_file;
    // An empty HelpFile means none, whereas an empty DriverFile or ConfigFile fails its check.
    if (!help_file.empty() && !CheckDriverFile(help_line, "HelpFile", help_file)) return false;

    auto [monitor_line, monitor] = Value(driver_, "monitor");
    if (!monitor.empty()) {
      // Splits at the last comma, so the monitor's name may contain commas and the module may not.
      const size_t comma = monitor.rfind(',');
      if (comma == std::string::npos) return FailLine(monitor_line, "Monitor is name, module file");
      inf_.monitor_name = std::string(Trim(std::string_view(monitor).substr(0, comma)));
      inf_.monitor_file = std::string(Unquote(Trim(std::string_view(monitor).substr(comma + 1))));
      if (!IsObjectName(inf_.monitor_name)) return FailLine(monitor_line, "the monitor name is 1 to 255 bytes");
      if (!ContainsIgnoreCase(inf_.system_files, inf_.monitor_file)) {
        return FailLine(monitor_line,
                        "the monitor's module '" + inf_.monitor_file + "' is not a file of [SystemFiles]");
      }
    }
    auto [manufacturer_line, manufacturer] = Value(driver_, "manufacturer");
    // Tests for the key, not its text: an explicitly empty Manufacturer stays empty and does not
    // become the provider.
    inf_.manufacturer = manufacturer_line ? manufacturer : inf_.provider;
    inf_.hardware_id = Value(driver_, "hardwareid").second;
    auto [setup_line, setup] = Value(driver_, "vendorsetup");
    if (!setup.empty()) {
      // Splits at the first comma; whatever follows belongs to the entry name.
      const size_t comma = setup.find(',');
      if (comma == std::string::npos) return FailLine(setup_line, "VendorSetup is module file, entry");
      inf_.vendor_setup_file = std::string(Unquote(Trim(std::string_view(setup).substr(0, comma))));
      inf_.vendor_setup_entry = std::string(Trim(std::string_view(setup).substr(comma + 1)));
      if (!ContainsIgnoreCase(inf_.driver_files, inf_.vendor_setup_file)) {
        return FailLine(setup_line,
                        "the vendor setup's module '" + inf_.vendor_setup_file + "' is not a file of [DriverFiles]");
      }
      if (!IsObjectName(inf_.vendor_setup_entry)) return FailLine(setup_line, "the vendor setup's entry is 1 to 255 bytes");
    }
    auto [names_line, names] = Value(driver_, "previousnames");
    std::string_view rest = names;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view name = Trim(rest.substr(0, comma));
      // Consumes the comma too, so "A," ends after A, while "A,,B" yields an empty name that the
      // next test refuses.
      rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
      if (!IsObjectName(name)) return FailLine(names_line, "a previous name is 1 to 255 bytes without '\\'");
      inf_.previous_names.emplace_back(name);
    }
    return true;
  }

  DriverPackageInf inf_;
  Section section_ = Section::kNone;
  std::map<std::string, std::pair<size_t, std::string>> version_;
  std::map<std::string, std::pair<size_t, std::string>> driver_;
};

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Counts years from March, which puts the leap day at the end: January and February belong to
  // the year before.
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  // For 07/02/2018 the month index is 4, so this is 614 / 5 + 2 - 1 = 123. The -3 wraps in
  // unsigned arithmetic, and the sum comes out right.
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 146097 is the number of days in 400 years, and 719468 moves day 0 to 1970-01-01. 07/02/2018
  // gives 5 * 146097 + 6697 - 719468 = 17714.
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

}  // namespace

// Compares without regard to case, since a key may spell a file differently from its line in
// [DriverFiles].
std::vector<std::string> DriverPackageInf::DependentFiles() const {
  std::vector<std::string> files;
  for (const std::string& file : driver_files) {
    if (EqualsIgnoreCase(file, driver_file) || EqualsIgnoreCase(file, data_file) ||
        EqualsIgnoreCase(file, config_file) || (!help_file.empty() && EqualsIgnoreCase(file, help_file))) {
      continue;
    }
    files.push_back(file);
  }
  return files;
}

uint64_t DriverPackageInf::DriverDateSeconds() const {
  // Covers a package that was not filled by the parser. For parsed ones the digits are checked
  // already, which matters because std::stoi throws on text without a number.
  if (driver_date.size() != 10) return 0;
  const unsigned month = static_cast<unsigned>(std::stoi(driver_date.substr(0, 2)));
  const unsigned day = static_cast<unsigned>(std::stoi(driver_date.substr(3, 2)));
  const int64_t year = std::stoi(driver_date.substr(6, 4));
  return static_cast<uint64_t>(DaysFromCivil(year, month, day)) * 86400;
}

uint64_t DriverPackageInf::DriverVersionNumber() const {
  return static_cast<uint64_t>(driver_version[0]) << 48 | static_cast<uint64_t>(driver_version[1]) << 32 |
         static_cast<uint64_t>(driver_version[2]) << 16 | driver_version[3];
}

// The store joins these names to folder paths, so a separator or ".." would lead out of the
// folder.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
           static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

std::optional<DriverPackageInf> ParseDriverPackageInf(std::string_view text, std::string* error) {
  Parser parser;
  auto inf = parser.Parse(text);
  if (!inf) {
    // Set for every parse failure, whether or not the caller asked for the message.
    SetLastError(kErrorInvalidData);
    if (error) *error = parser.message;
  }
  return inf;
}

}  // namespace platform::install
