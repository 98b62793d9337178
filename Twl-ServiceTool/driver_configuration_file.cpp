/*
 * Carries a printer's registry values and current device mode out to registry-export text and
 * back. The fixed list from DriverConfigurationEntries drives both directions: saving formats the
 * bytes of each entry it can read, while restoring splits the file into lines, looks up each entry
 * by key line and value name, and parses its bytes against the size the registry holds now.
 * Restoring checks the printer name and every key line of the file before it writes a value. The
 * device mode is written to the file but on restore only compared with the printer's current one.
 */
#include "Twl-ServiceTool/driver_configuration_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "platform/core/regular_file.h"
#include "platform/spooler/device_mode.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"

namespace twl::svc {
namespace {

namespace reg = platform::registry;
namespace spl = platform::spooler;

// The two counts keep device mode lines under the width of the other values: the prefix
// "TREVALO-DEVMODE"=hex: takes 22 characters and 15 bytes take 45, giving 67; a continuation line
// takes 2 blanks and 25 bytes, giving 77. The backslash comes on top.
constexpr size_t kDeviceModeFirstLineBytes = 15;
constexpr size_t kDeviceModeLineBytes = 25;

// The sizes are compared first because std::equal is given no end for `b` and would run past it.
// The casts keep characters above 0x7F from reaching tolower as negative values, which it does not
// allow.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// FormatEntry writes this prefix and FindEntryValueLine searches for it, so a change here makes
// files saved earlier unreadable.
std::string ValuePrefix(const DriverConfigurationEntry& entry) { return "\"" + entry.value_name + "\"=hex:"; }

std::string EntryLabel(const DriverConfigurationEntry& entry) {
  return std::string(HiveName(entry.hive)) + "\\" + entry.key_path + "\\" + entry.value_name;
}

// A character that is no hex digit gives -1; test for that before combining digits, or the -1 goes
// into the byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The printer's current device mode with its private part, as the spooler
// gives it; nothing when it cannot be had.
std::optional<std::vector<uint8_t>> ReadDeviceMode(const std::string& printer) {
  if (printer.size() > kMaxDeviceModePrinterName) return std::nullopt;
  spl::ScopedPrinter handle(printer.c_str(), spl::PrinterAccess::kFull);
  if (!handle) return std::nullopt;
  uint32_t needed = 0;
  // This call has no buffer and serves only to learn the size, so its result is not looked at.
  // When it fails for another reason `needed` stays too small, and the next line gives up.
  spl::GetPrinter(handle.get(), 2, nullptr, 0, &needed);
  if (needed < sizeof(spl::PrinterInfo2)) return std::nullopt;
  std::vector<uint8_t> information(needed);
  if (!spl::GetPrinter(handle.get(), 2, information.data(), needed, &needed)) return std::nullopt;
  // Without an output buffer the call returns the size of the whole device mode. The size is
  // compared as a signed number so that a negative error result counts as too small instead of as
  // a huge size.
  const int32_t size = spl::DocumentProperties(handle.get(), printer.c_str(), nullptr, nullptr, 0);
  if (size < static_cast<int32_t>(sizeof(spl::DeviceMode))) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // The structure is copied out because a byte vector holds no PrinterInfo2 object to refer to.
  // Its device_mode pointer may lead back into `information`, so that buffer has to live until the
  // bytes are copied.
  spl::PrinterInfo2 info2;
  std::memcpy(&info2, information.data(), sizeof info2);
  // The printer's own device mode is taken only when it is as large as the
  // spooler says; a shorter one would be read past its end.
  if (info2.device_mode != nullptr && spl::DeviceModeTotalSize(*info2.device_mode) == bytes.size()) {
    std::memcpy(bytes.data(), info2.device_mode, bytes.size());
    return bytes;
  }
  // Fallback when the printer has no device mode of its own or one of another size: the spooler
  // fills the buffer, which already has the size it asked for above.
  if (spl::DocumentProperties(handle.get(), printer.c_str(), reinterpret_cast<spl::DeviceMode*>(bytes.data()),
                              nullptr, spl::kDmOutBuffer) != spl::kIdOk)
    return std::nullopt;
  return bytes;
}

std::optional<reg::Value> ReadRegistryValue(const DriverConfigurationEntry& entry) {
  const reg::Key key = reg::Key::Open(entry.hive, entry.key_path, reg::Access::kAll);
  if (!key) return std::nullopt;
  return key.GetValue(entry.value_name);
}

}  // namespace

std::string_view HiveName(platform::registry::Hive hive) {
  return hive == reg::Hive::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string DriverConfigurationEntry::KeyLine() const {
  return "[" + std::string(HiveName(hive)) + "\\" + key_path + "]";
}

// The two per-user entries use the printer's name as the value name under a key shared by all
// printers, so their key lines alone do not tell whose file it is. Three entries share driver_key,
// so that key line appears up to three times in a file. The order is the file's order, and
// RestoreDriverConfiguration also picks its progress wording by index.
std::vector<DriverConfigurationEntry> DriverConfigurationEntries(std::string_view printer) {
  const std::string printer_key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + std::string(printer);
  const std::string driver_key = printer_key + "\\TREVALO-DRIVER";
  return {
      {reg::Hive::kLocalMachine, driver_key, "TREVALO-DEVMODE", true},
      {reg::Hive::kCurrentUser, "Printers\\DevModePerUser", std::string(printer), false},
      {reg::Hive::kCurrentUser, "Printers\\DevModes2", std::string(printer), false},
      {reg::Hive::kLocalMachine, driver_key, "TREVALO-SETTINGS", false},
      {reg::Hive::kLocalMachine, driver_key, "TREVALO-PMP-SETTINGS", false},
      {reg::Hive::kLocalMachine, printer_key, "Default DevMode", false},
  };
}

// Empty `bytes` still give a key line and a bare prefix. For TREVALO-SETTINGS the prefix is 23
// characters, so 18 bytes with commas bring the first line to 77; a 19th would make it 79 or 80
// and moves to the next line. Continuation lines start at 2 characters and hold 25 bytes.
std::string FormatEntry(const DriverConfigurationEntry& entry, std::span<const uint8_t> bytes) {
  std::string text = entry.KeyLine() + "\n";
  std::string line = ValuePrefix(entry);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool last = i + 1 == bytes.size();
    // Room for two hex digits, a comma and the terminating zero.
    char byte_text[4];
    std::snprintf(byte_text, sizeof byte_text, last ? "%2.2x" : "%2.2x,", bytes[i]);
    if (!entry.device_mode && line.size() + std::strlen(byte_text) > kValueLineWidth) {
      text += line + "\\\n";
      line = "  ";
    }
    line += byte_text;
    // Breaks fall after bytes 15, 40, 65 and so on. The last byte is excluded since a backslash
    // after it would announce a line that does not come.
    if (entry.device_mode && !last &&
        (i + 1 == kDeviceModeFirstLineBytes ||
         (i + 1 > kDeviceModeFirstLineBytes && (i + 1 - kDeviceModeFirstLineBytes) % kDeviceModeLineBytes == 0))) {
      text += line + "\\\n";
      line = "  ";
    }
  }
  text += line + "\n";
  if (!entry.device_mode) text += "\n";
  return text;
}

// A line break at the very end adds no empty line, and a last line without one is kept: "a\r\nb"
// and "a\nb\n" both give "a" and "b". Empty text gives no lines. Just one '\r' is dropped per
// line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::vector<std::string>> ReadDriverConfigurationLines(const std::filesystem::path& file) {
  std::optional<std::vector<uint8_t>> bytes = platform::ReadRegularFile(file, kMaxDriverConfigurationFileBytes);
  if (!bytes) return std::nullopt;
  return SplitLines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// The length test comes first so that line[0] and the substrings stay in range; it also rejects
// anything after the closing bracket, even a blank.
bool IsEntryKeyLine(std::string_view line, const DriverConfigurationEntry& entry) {
  const std::string_view hive = HiveName(entry.hive);
  const std::string rest = "\\" + entry.key_path + "]";
  return line.size() == 1 + hive.size() + rest.size() && line[0] == '[' &&
         EqualsIgnoringCase(line.substr(1, hive.size()), hive) && line.substr(1 + hive.size()) == rest;
}

namespace {

// The index of the value line of the entry's first key line that is followed
// by the entry's value; nothing when there is none.
std::optional<size_t> FindEntryValueLine(std::span<const std::string> lines, const DriverConfigurationEntry& entry) {
  const std::string prefix = ValuePrefix(entry);
  // Writing the bound as k + 1 keeps an empty file from wrapping size() - 1 around, and leaves out
  // a last line that has no successor. The search goes on past a matching key line with another
  // value below it, as entries sharing a key need. Only the line directly below a key line is
  // looked at, so a second value under the same key line is not found.
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    if (IsEntryKeyLine(lines[k], entry) && lines[k + 1].starts_with(prefix)) return k + 1;
  }
  return std::nullopt;
}

}  // namespace

EntryBytes FindEntryBytes(std::span<const std::string> lines, const DriverConfigurationEntry& entry,
                          size_t expected_count) {
  const std::optional<size_t> value_line = FindEntryValueLine(lines, entry);
  if (!value_line) return {};
  EntryBytes result;
  // Set before parsing, so each early return below reports a malformed value. `bytes` then holds
  // whatever was read up to that point and must not be used unless the finding is kFound.
  result.finding = EntryFinding::kMalformed;
  size_t line = *value_line;
  std::string_view rest = std::string_view(lines[line]).substr(ValuePrefix(entry).size());
  // With three bytes expected, "01,02,\" followed by "  03" reads 01, takes the comma and 02,
  // takes the next comma, sees the lone backslash, moves to the next line past its two blanks and
  // reads 03. The comma is taken before the continuation test because it stands in front of the
  // backslash.
  for (size_t i = 0; i < expected_count; ++i) {
    if (i > 0) {
      if (rest.empty() || rest[0] != ',') return result;
      rest.remove_prefix(1);
      // A backslash or the line end continues the value on the next line,
      // which begins with two blanks.
      if (rest.empty() || rest == "\\") {
        if (++line >= lines.size() || !lines[line].starts_with("  ")) return result;
        rest = std::string_view(lines[line]).substr(2);
      }
    }
    if (rest.size() < 2 || HexDigit(rest[0]) < 0 || HexDigit(rest[1]) < 0) return result;
    result.bytes.push_back(static_cast<uint8_t>(HexDigit(rest[0]) * 16 + HexDigit(rest[1])));
    rest.remove_prefix(2);
  }
  // Text left over, such as ",04" after the expected count or a trailing blank, makes the value
  // malformed, so a longer value is never cut down to fit.
  if (!rest.empty()) return result;
  result.finding = EntryFinding::kFound;
  return result;
}

bool HoldsEntryOf(std::span<const std::string> lines, std::string_view printer) {
  const std::vector<DriverConfigurationEntry> entries = DriverConfigurationEntries(printer);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const DriverConfigurationEntry& entry) { return FindEntryValueLine(lines, entry).has_value(); });
}

// Lines that do not begin with '[' are not judged, so an empty file passes, as does one whose
// per-user keys hold another printer's values. Neither yields a value to restore, and
// RestoreDriverConfiguration then fails on its count of restored values.
bool NamesOnlyOwnKeys(std::span<const std::string> lines, std::string_view printer) {
  const std::vector<DriverConfigurationEntry> entries = DriverConfigurationEntries(printer);
  return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return !line.starts_with("[") || std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
      return IsEntryKeyLine(line, entry);
    });
  });
}

bool IsUsablePrinterName(std::string_view printer) {
  // The cast matters where char is signed: a code page byte such as 0xE4 would otherwise be
  // negative and be refused as a control character.
  return !printer.empty() && std::none_of(printer.begin(), printer.end(), [](char c) {
    return c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
}

bool SaveDriverConfiguration(const std::string& printer, const std::filesystem::path& file,
                             const ServiceConsole& console) {
  console.Progress("# Creating driver configuration file ... ");
  auto fail = [&](const char* reason) {
    console.Progress("failed\n");
    console.Error(Format("Creating driver config file failed - %s", reason));
    return false;
  };
  // The name is checked before the file is opened, since opening truncates a file that already
  // exists.
  if (!IsUsablePrinterName(printer)) return fail("Printer name cannot address its registry keys");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return fail("Failed creating driver configuration file");
  console.Progress("done\n");

  const ProgramIdentity& identity = console.identity();
  out << Format("%s - %s - DRIVER CONFIGURATION\n\n", identity.module_name.c_str(), identity.release_text.c_str());
  for (const DriverConfigurationEntry& entry : DriverConfigurationEntries(printer)) {
    console.Progress(Format("# Inquiring and saving registry entry %s ... ", EntryLabel(entry).c_str()));
    std::optional<std::vector<uint8_t>> bytes;
    if (entry.device_mode) {
      bytes = ReadDeviceMode(printer);
    } else if (std::optional<reg::Value> value = ReadRegistryValue(entry)) {
      // Only the data is kept. The value's type is not written to the file; a restore takes it
      // from the registry.
      bytes = std::move(value->data);
    }
    if (!bytes) {
      console.Progress("failed\n");
      // An unreadable entry is left out without failing the save, and a later restore then leaves
      // that value alone.
      continue;
    }
    out << FormatEntry(entry, *bytes);
    console.Progress("done\n");
  }
  console.Progress("# Closing driver configuration file ... ");
  // Closing flushes what is still buffered, so the stream can only be judged afterwards. Earlier
  // write errors stay set and show up here too.
  out.close();
  // A file cut short by a full disk must not pass for a saved configuration.
  if (!out) {
    console.Progress("failed\n");
    console.Error("Creating driver config file failed - Failed writing driver configuration file");
    return false;
  }
  console.Progress("done\n");
  return true;
}

// Everything that refuses the file as a whole comes before the first registry write. After that
// each entry is handled on its own: a failing one does not stop the rest, and values already
// written are not rolled back.
bool RestoreDriverConfiguration(const std::string& printer, const std::filesystem::path& file,
                                const ServiceConsole& console) {
  console.Progress("# Opening driver configuration file ... ");
  auto fail = [&](const char* reason) {
    console.Progress("failed\n");
    console.Error(Format("Restoring driver config file failed - %s", reason));
    return false;
  };
  if (!IsUsablePrinterName(printer)) return fail("Printer name cannot address its registry keys");
  const std::optional<std::vector<std::string>> read = ReadDriverConfigurationLines(file);
  if (!read) return fail("Failed restoring driver configuration file");
  const std::vector<std::string>& lines = *read;
  // Another printer's file, or one that names keys of its own, is not ours
  // to apply, not even in part.
  if (!NamesOnlyOwnKeys(lines, printer))
    return fail("Driver configuration file names registry keys of another printer");
  console.Progress("done\n");

  // An entry the file holds and that could not be restored fails the run;
  // one the file does not hold is only reported (its value, when the
  // registry has none, is reported as failed, since values are never created).
  bool all_held_restored = true;
  // Counts values written to the registry. The device mode check does not add to it, so a file
  // holding nothing but a matching device mode still fails at the end.
  int restored = 0;
  const std::vector<DriverConfigurationEntry> entries = DriverConfigurationEntries(printer);
  for (size_t n = 0; n < entries.size(); ++n) {
    const DriverConfigurationEntry& entry = entries[n];
    console.Progress(Format(n < 4 ? "# Reading and restoring registry entry %s ... " : "# Reading and restoring %s ... ",
                            EntryLabel(entry).c_str()));
    const bool held = FindEntryValueLine(lines, entry).has_value();
    bool ok = false;
    if (entry.device_mode) {
      // Checked only: the device mode reaches the printer through the
      // per-user modes and the default device mode.
      const std::optional<std::vector<uint8_t>> current = ReadDeviceMode(printer);
      // A held device mode must parse and have exactly as many bytes as the current one; its
      // content is not compared.
      ok = !held || (current && FindEntryBytes(lines, entry, current->size()).finding == EntryFinding::kFound);
    } else {
      const reg::Key key = reg::Key::Open(entry.hive, entry.key_path, reg::Access::kAll);
      uint32_t type = 0;
      uint32_t size = 0;
      // Asks for type and size without fetching data. The size becomes the byte count the file
      // must supply, so a value whose length has changed since the save is refused. When the value
      // does not exist `ok` stays false.
      if (key && key.QueryValue(entry.value_name, &type, nullptr, &size)) {
        if (!held) {
          ok = true;  // the value stays as it is
        } else {
          const EntryBytes found = FindEntryBytes(lines, entry, size);
          ok = found.finding == EntryFinding::kFound && key.SetValue(entry.value_name, type, found.bytes);
          if (ok) ++restored;
        }
      }
    }
    console.Progress(ok ? "done\n" : "failed\n");
    // A value missing from both registry and file prints "failed" but does not fail the run.
    if (held && !ok) all_held_restored = false;
  }
  console.Progress("# Closing driver configuration file ... ");
  console.Progress("done\n");
  if (!all_held_restored) {
    console.Error("Restoring driver config file failed - Not every registry entry could be restored");
    return false;
  }
  // A file that gave no value of the printer (empty, of another kind, of
  // other value types) restored nothing, whatever each entry said.
  if (restored == 0) {
    console.Error(Format("Restoring driver config file failed - Driver configuration file holds no registry entry of "
                         "printer \"%s\"",
                         printer.c_str()));
    return false;
  }
  return true;
}

}  // namespace twl::svc
