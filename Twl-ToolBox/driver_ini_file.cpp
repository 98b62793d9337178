/*
 * Moves settings between two records in memory and the sections of an INI file. A read parses the
 * whole file into one document and fills the record from it, for the default settings by way of a
 * table of key names, kinds and byte offsets. The record is normalised after the read and before
 * the write, so the file receives values that are already in range. No state is kept between
 * calls: each read loads the file again, and the caller passes the path, which DriverIniFileOf can
 * derive from a printer.
 */
#include "Twl-ToolBox/driver_ini_file.h"

#include <cstring>
#include <string>

#include "Twl-ToolBox/driver_ini_path.h"
#include "Twl-ToolBox/settings_normalization.h"
#include "Twl-ToolBox/spooler_information.h"
#include "platform/core/windows_path.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_file.h"

namespace twl::tb {
namespace {

namespace fs = std::filesystem;
using platform::profile::IniDocument;
using Kind = SettingsIniKey::Kind;

// The file as it stands; an absent or unreadable file is an empty one, so
// every key reads as its default.
IniDocument LoadIni(const fs::path& ini) {
  const std::optional<std::string> bytes = platform::profile::ReadProfileFile(ini);
  return bytes ? IniDocument::Parse(*bytes) : IniDocument{};
}

int32_t IntValue(const IniDocument& document, std::string_view section, std::string_view key, int32_t default_value) {
  const std::optional<std::string> value = document.Value(section, key);
  return value ? platform::profile::ParseProfileInt(*value, default_value) : default_value;
}

// One key into its field. Numbers are cut to the field's width as the
// system's integer profile read is assigned to it; the normalisation that
// follows brings them into range.
void ReadKey(const IniDocument& document, const SettingsIniKey& key, uint8_t* record) {
  // The offset counts bytes from the start of the record. The numbers wider than a byte are moved
  // with memcpy, because a packed record may leave them unaligned.
  uint8_t* field = record + key.offset;
  if (key.kind == Kind::kText) {
    std::string text = document.Value(kIniSectionDefaultSettings, key.name).value_or("");
    // The cut has to come before the copy, since text.size() is also the number of bytes copied
    // into the field: a text of 250 characters is stored as its first 200.
    if (text.size() > kIniTextMaxCharacters) text.resize(kIniTextMaxCharacters);
    // Clears the field to its full capacity, so a short text leaves nothing behind of a longer one
    // that stood there. Every text key is taken to have a field of this capacity; one of another
    // size would need its own length here and in KeyText.
    std::memset(field, 0, kEscapeCmdCapacity);
    std::memcpy(field, text.data(), text.size());
    return;
  }
  const int32_t value = IntValue(document, kIniSectionDefaultSettings, key.name, key.default_value);
  switch (key.kind) {
    case Kind::kInt32:
    // Both kinds store the same 32 bits, so -1 lands in an unsigned field as 4294967295.
    case Kind::kUInt32: std::memcpy(field, &value, 4); break;
    case Kind::kUInt16: {
      // Keeps the low 16 bits: 65586 becomes 50 and -1 becomes 65535.
      const auto narrow = static_cast<uint16_t>(value);
      std::memcpy(field, &narrow, 2);
      break;
    }
    // Keeps the low 8 bits: 256 becomes 0 and 300 becomes 44.
    case Kind::kUInt8: *field = static_cast<uint8_t>(value); break;
    case Kind::kText: break;
  }
}

// The text a field is written back with: "%d", or "%u" for the two unsigned
// byte fields; a text as it stands.
std::string KeyText(const SettingsIniKey& key, const uint8_t* record) {
  const uint8_t* field = record + key.offset;
  switch (key.kind) {
    case Kind::kInt32: {
      int32_t value = 0;
      std::memcpy(&value, field, 4);
      return std::to_string(value);
    }
    case Kind::kUInt32: {
      uint32_t value = 0;
      std::memcpy(&value, field, 4);
      // The detour through int32_t gives the signed text, so 4294967295 is written as -1, the form
      // that the signed parse in ReadKey works with.
      return std::to_string(static_cast<int32_t>(value));
    }
    case Kind::kUInt16: {
      uint16_t value = 0;
      std::memcpy(&value, field, 2);
      return std::to_string(value);
    }
    case Kind::kUInt8: return std::to_string(unsigned{*field});
    case Kind::kText:
      // The length search stops at the field's capacity, so a text that fills its field without a
      // NUL does not run on into the next one.
      return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), kEscapeCmdCapacity));
  }
  return {};
}

}  // namespace

// Three steps in a chain, from printer to data file, to INI path in Windows form, to path on this
// machine; the first one that yields nothing ends it.
std::optional<fs::path> DriverIniFileOf(platform::spooler::PrinterHandle printer) {
  const std::optional<std::string> data_file = DriverDataFileOf(printer);
  if (!data_file) return std::nullopt;
  const std::optional<std::string> ini = DriverIniPathOf(*data_file);
  if (!ini) return std::nullopt;
  return platform::WindowsPathToMachinePath(*ini);
}

// Fields without an entry in the key table keep what the caller's record held, so a fresh record
// must be initialised before it comes here.
void ReadDefaultSettings(const IniDocument& document, DriverSettings& settings) {
  settings.Size = kDriverSettingsSize;
  settings.Version = kDriverSettingsVersion;
  auto* record = reinterpret_cast<uint8_t*>(&settings);
  for (const SettingsIniKey& key : kDefaultSettingsKeys) ReadKey(document, key, record);
}

bool ExchangeDefaultSettings(const fs::path& ini, DriverSettings& settings, bool read, bool write) {
  if (read) ReadDefaultSettings(LoadIni(ini), settings);
  // Points at the caller's record and is no copy of it, so the values written below are the
  // normalised ones although the pointer is taken first.
  const auto* record = reinterpret_cast<const uint8_t*>(&settings);
  NormalizeIniSettings(settings);
  // After a read the version always matches; without one it is the caller's own, and a record of
  // another version is normalised, not written, and still reported as success.
  if (!write || settings.Version != kDriverSettingsVersion) return true;
  // One locked rewrite for the whole section: a reader never sees half of it.
  return platform::profile::UpdateProfileFile(ini, [record](IniDocument& document) {
    bool changed = false;
    for (const SettingsIniKey& key : kDefaultSettingsKeys) {
      const std::string text = KeyText(key, record);
      // A line break cannot stand in the file; such a text keeps the old key.
      if (!platform::profile::ValidValue(text)) continue;
      // The |= form calls Set for each key; a short-circuiting || would stop writing after the
      // first change.
      changed |= document.Set(kIniSectionDefaultSettings, key.name, text);
    }
    return changed;
  });
}

bool ExchangeDebugSettings(const fs::path& ini, DebugSettings& settings, bool read, bool write) {
  if (read) {
    // One load serves all three switches, so they come from the same state of the file.
    const IniDocument document = LoadIni(ini);
    settings.Size = kDebugSettingsSize;
    settings.Version = kDebugSettingsVersion;
    settings.DumpRgbImage = IntValue(document, kIniSectionDebug, kIniKeyDumpRgbImage, 0);
    settings.DumpGscImage = IntValue(document, kIniSectionDebug, kIniKeyDumpGscImage, 0);
    settings.DumpMonImage = IntValue(document, kIniSectionDebug, kIniKeyDumpMonImage, 0);
  }
  NormalizeDebugSettings(settings);
  if (!write || settings.Version != kDebugSettingsVersion) return true;
  // Taken after the normalisation, so the file receives only 0 or 1: a 5 read above goes back as
  // 1, a -3 as 0.
  const int32_t rgb = settings.DumpRgbImage;
  const int32_t gsc = settings.DumpGscImage;
  const int32_t mon = settings.DumpMonImage;
  return platform::profile::UpdateProfileFile(ini, [rgb, gsc, mon](IniDocument& document) {
    bool changed = document.Set(kIniSectionDebug, kIniKeyDumpRgbImage, std::to_string(rgb));
    changed |= document.Set(kIniSectionDebug, kIniKeyDumpGscImage, std::to_string(gsc));
    changed |= document.Set(kIniSectionDebug, kIniKeyDumpMonImage, std::to_string(mon));
    return changed;
  });
}

// Loads and parses the file for a single key, so two calls in a row may see different states of
// it.
int32_t ReadActionValue(const fs::path& ini, std::string_view key, int32_t default_value) {
  return IntValue(LoadIni(ini), kIniSectionAction, key, default_value);
}

// The value is written as given; no normalisation applies to the action section.
bool WriteActionValue(const fs::path& ini, std::string_view key, int32_t value) {
  return platform::profile::WriteProfileString(ini, kIniSectionAction, key, std::to_string(value));
}

}  // namespace twl::tb
