/*
 * Describes the machine from a small key file, with the running host as the fallback. Both public
 * functions ask ReadSystemKey first; the architecture then falls back to uname, the version to the
 * defaults of SystemVersion. Nothing is kept between calls.
 */
#include "platform/install/system_info.h"

#include <sys/utsname.h>

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/ascii_case.h"
#include "platform/core/machine_root.h"

namespace platform::install {
namespace {

// The result points into `text` and lives no longer than it does. Blank text gives an empty view;
// a carriage return left by getline goes as well.
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// The value of a key of config/system (keys compared exactly), or nothing.
std::optional<std::string> ReadSystemKey(std::string_view wanted) {
  // A file that cannot be opened makes the first getline fail, so the result is nothing, as for a
  // missing key.
  std::ifstream in(MachineFolderPath(MachineFolder::kConfig) / "system");
  std::string line;
  std::optional<std::string> value;
  while (std::getline(in, line)) {
    std::string_view text = line;
    if (const size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // The scan goes on after a match, so the last of several equal keys wins.
    if (Trim(text.substr(0, equals)) == wanted) value = std::string(Trim(text.substr(equals + 1)));
  }
  return value;
}

ProcessorArchitecture HostArchitecture() {
  utsname name{};
  if (::uname(&name) != 0) return ProcessorArchitecture::kUnknown;
  const std::string_view machine = name.machine;
  if (machine == "x86_64") return ProcessorArchitecture::kAmd64;
  if (machine == "aarch64") return ProcessorArchitecture::kArm64;
  if (machine == "ia64") return ProcessorArchitecture::kIa64;
  // Matches i386 to i686.
  if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return ProcessorArchitecture::kIntel;
  return ProcessorArchitecture::kUnknown;
}

// The whole text must be digits: "5x", "-1" and a number above 32 bits all give nothing.
std::optional<uint32_t> ParseNumber(std::string_view text) {
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

}  // namespace

ProcessorArchitecture NativeProcessorArchitecture() {
  if (const auto value = ReadSystemKey("processor-architecture")) {
    if (EqualsIgnoreCase(*value, "AMD64") || EqualsIgnoreCase(*value, "x64")) return ProcessorArchitecture::kAmd64;
    if (EqualsIgnoreCase(*value, "x86")) return ProcessorArchitecture::kIntel;
    if (EqualsIgnoreCase(*value, "ARM64")) return ProcessorArchitecture::kArm64;
    if (EqualsIgnoreCase(*value, "IA64")) return ProcessorArchitecture::kIa64;
  }
  return HostArchitecture();
}

SystemVersion GetSystemVersion() {
  SystemVersion version;
  if (const auto value = ReadSystemKey("version")) {
    const std::string_view text = *value;
    const size_t dot = text.find('.');
    const auto major = ParseNumber(text.substr(0, dot));
    // "6" means 6.0. In "5.1.2600" the minor part is "1.2600", which does not parse, so the
    // default version stays whole.
    const auto minor = dot == std::string_view::npos ? std::optional<uint32_t>(0) : ParseNumber(text.substr(dot + 1));
    if (major && minor) version = SystemVersion{*major, *minor};
  }
  return version;
}

}  // namespace platform::install
