// The driver configuration file: the driver's registry entries of one printer
// (its device mode, the per-user device modes, the driver and plug-in
// settings and the spooler's default device mode) as text in the registry
// editor's export form, saved by -getdrvcfg and restored by -setdrvcfg.
//
// A restore writes only into the named printer's own values, and only values
// that exist, under their present type and size: a file whose key lines name
// any other key (another printer's file, or keys added by hand) is refused
// whole, and a printer name that would reach other keys through a backslash
// is refused before anything is read or written.
//
// The text functions are pure and safe from any thread; Save and Restore use
// the registry and the spooler of the current machine root and belong to one
// thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Twl-ServiceTool/service_console.h"
#include "platform/registry/registry.h"

namespace twl::svc {

// Larger files are not read: six values of a printer take a few kilobytes.
inline constexpr uint64_t kMaxDriverConfigurationFileBytes = 16ull << 20;
// Longest printer name whose device mode is read.
inline constexpr size_t kMaxDeviceModePrinterName = 255;
// Lines of a value text end before they grow past this (the backslash not counted).
inline constexpr size_t kValueLineWidth = 78;

struct DriverConfigurationEntry {
  platform::registry::Hive hive;
  std::string key_path;
  std::string value_name;
  bool device_mode = false;  // the printer's current device mode, never read from or written to a value

  // "[HKEY_...\<key path>]".
  std::string KeyLine() const;
};

// The six entries of a printer, in file order.
std::vector<DriverConfigurationEntry> DriverConfigurationEntries(std::string_view printer);

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
std::string_view HiveName(platform::registry::Hive hive);

// One entry's text: its key line, then its value text with line continuations
// (the device mode after its 15th and every further 25th byte, the others
// before a byte that would pass kValueLineWidth), and an empty line after all
// but the device mode.
std::string FormatEntry(const DriverConfigurationEntry& entry, std::span<const uint8_t> bytes);

// The lines of a file's text, without their line ends.
std::vector<std::string> SplitLines(std::string_view text);

// Whether a key line of the file (a line that begins with '[') is the entry's:
// the hive name compared without regard to case, the key path exactly.
bool IsEntryKeyLine(std::string_view line, const DriverConfigurationEntry& entry);

enum class EntryFinding {
  kFound,      // the bytes were read
  kMissing,    // no key line of the entry is followed by its value
  kMalformed,  // the value text is broken or holds another count of bytes
};

struct EntryBytes {
  EntryFinding finding = EntryFinding::kMissing;
  std::vector<uint8_t> bytes;
};

// Finds the entry in the file's lines and reads exactly `expected_count`
// bytes of its value text (hex digits of either case).
EntryBytes FindEntryBytes(std::span<const std::string> lines, const DriverConfigurationEntry& entry,
                          size_t expected_count);

// True when the file holds an entry of the printer: one of its key lines
// followed by its value (whatever the value text holds).
bool HoldsEntryOf(std::span<const std::string> lines, std::string_view printer);

// The lines of the file when it is a regular file of at most
// kMaxDriverConfigurationFileBytes; nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadDriverConfigurationLines(const std::filesystem::path& file);

// True when every key line of the file is one of the printer's entries.
bool NamesOnlyOwnKeys(std::span<const std::string> lines, std::string_view printer);

// A printer name that can be put into a registry path without reaching
// other keys and into a key line without breaking the file.
bool IsUsablePrinterName(std::string_view printer);

// Writes the file (the console reports progress and failures). True when the
// file was written whole; entries whose bytes cannot be read are left out.
bool SaveDriverConfiguration(const std::string& printer, const std::filesystem::path& file,
                             const ServiceConsole& console);

// Restores the printer's values from the file. True when the file was read,
// names only this printer's keys, restored at least one value, and every
// entry it holds was restored; an entry the file does not hold leaves its
// value as it is, and a value the registry does not hold is reported as
// failed (it is never created), failing the run when the file holds it.
bool RestoreDriverConfiguration(const std::string& printer, const std::filesystem::path& file,
                                const ServiceConsole& console);

}  // namespace twl::svc
