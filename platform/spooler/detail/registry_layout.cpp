/*
 * Turns registry values into the texts, numbers and lists the spooler works with, and back into
 * bytes. A value can be read from an open key or from a KeyValues snapshot; both ways end in the
 * same converters, so a missing or unreadable value gives the same result in either. Printer names
 * are checked before they are joined into a path, where a backslash would split one name into
 * several keys. Failures travel through the last error, so it has to be looked at right after the
 * failing call, before another call can replace it.
 */
#include "platform/spooler/detail/registry_layout.h"

#include "platform/registry/key_names.h"

#include <unistd.h>

#include <cstring>

#include "platform/access/access.h"
#include "platform/core/ascii_case.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/errors.h"
#include "platform/spooler/printers.h"

namespace platform::spooler::detail {

using registry::Access;
using registry::Hive;
using registry::Key;

std::string JoinKey(std::string_view parent, std::string_view child) {
  std::string path(parent);
  path += '\\';
  path += child;
  return path;
}

namespace {

bool HasControlCharacter(std::string_view name) {
  for (const char c : name) {
    // Where plain char is signed, a UTF-8 byte such as 0xC3 is -61 and would count as a control
    // character without the cast.
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

}  // namespace

bool IsValidPrinterName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxPrinterName && name.find_first_of("\\,") == std::string_view::npos &&
         !HasControlCharacter(name);
}

bool IsValidObjectName(std::string_view name) {
  return !name.empty() && name.size() <= registry::kMaxKeyNameLength && name.find('\\') == std::string_view::npos &&
         !HasControlCharacter(name);
}

std::optional<std::vector<std::string>> SubkeyNames(std::string_view path) {
  std::vector<std::string> names;
  const Key key = Key::Open(Hive::kLocalMachine, path);
  if (!key) {
    if (GetLastError() == kErrorFileNotFound) return names;
    return std::nullopt;
  }
  std::string name;
  for (uint32_t index = 0; key.EnumSubkey(index, &name); ++index) names.push_back(name);
  // EnumSubkey returns false at the end of the list and on a failure alike. Only kErrorNoMoreItems
  // proves the list complete, so a list cut short by an error is dropped instead of returned.
  if (GetLastError() != kErrorNoMoreItems) return std::nullopt;
  return names;
}

Key OpenPrinterKey(std::string_view printer, Access access) {
  if (!IsValidPrinterName(printer)) {
    SetLastError(kErrorInvalidPrinterName);
    return Key();
  }
  Key key = Key::Open(Hive::kLocalMachine, JoinKey(kPrintersPath, printer), access);
  if (!key) {
    // Only the missing key is translated into a missing printer; any other error of the registry
    // reaches the caller unchanged.
    if (GetLastError() == kErrorFileNotFound) SetLastError(kErrorInvalidPrinterName);
    return key;
  }
  // A key without a driver is left-over printer data, not a printer.
  if (!key.GetString(kPrinterDriver)) {
    SetLastError(kErrorInvalidPrinterName);
    return Key();
  }
  return key;
}

namespace {

// What the Read... functions make of a value that may be missing.
std::string StringFrom(const registry::Value* value) {
  if (!value) return {};
  return registry::StringOf(*value).value_or(std::string());
}

uint32_t DwordFrom(const registry::Value* value, uint32_t fallback) {
  if (!value) return fallback;
  return registry::DwordOf(*value).value_or(fallback);
}

// Goes by the length alone, not the type: anything but 8 bytes gives 0. The lowest byte comes
// first, so the loop runs from the last byte down: 01 02 followed by six zeros gives 0x0201, which
// is 513.
uint64_t QwordFrom(const registry::Value* value) {
  if (!value || value->data.size() != 8) return 0;
  uint64_t number = 0;
  for (int i = 7; i >= 0; --i) number = number << 8 | value->data[static_cast<size_t>(i)];
  return number;
}

// Splits at the NULs: "a", NUL, "b", NUL, NUL gives two texts. A last text that lacks its NUL is
// still kept.
std::vector<std::string> MultiStringFrom(const registry::Value* value) {
  std::vector<std::string> texts;
  if (!value || value->type != registry::kRegMultiSz) return texts;
  std::string current;
  for (const uint8_t byte : value->data) {
    if (byte != 0) {
      current.push_back(static_cast<char>(byte));
      continue;
    }
    if (current.empty()) break;  // the closing empty text
    texts.push_back(std::move(current));
    // A moved-from string has no promised content, so it is emptied before the next text is
    // gathered.
    current.clear();
  }
  if (!current.empty()) texts.push_back(std::move(current));
  return texts;
}

// A value read on its own, kept for the Read... functions to look at.
struct OneValue {
  // Owns the value that get() points into. As a temporary it lives until the end of the full
  // expression, long enough for the converter called around it.
  OneValue(const Key& key, std::string_view name) : value(key.GetValue(name)) {}
  const registry::Value* get() const { return value ? &*value : nullptr; }
  std::optional<registry::Value> value;
};

}  // namespace

// After a failed read the list stays empty, and the readers then fall back as for missing values.
KeyValues::KeyValues(const Key& key) {
  if (auto values = key.GetValues()) values_ = std::move(*values);
}

// The pointer leads into this object's own list and must not outlive it.
const registry::Value* KeyValues::Find(std::string_view name) const {
  const std::string folded = registry::FoldCase(name);
  for (const registry::NamedValue& named : values_) {
    if (registry::FoldCase(named.name) == folded) return &named.value;
  }
  return nullptr;
}

std::string ReadString(const Key& key, std::string_view name) { return StringFrom(OneValue(key, name).get()); }

uint32_t ReadDword(const Key& key, std::string_view name, uint32_t fallback) {
  return DwordFrom(OneValue(key, name).get(), fallback);
}

uint64_t ReadQword(const Key& key, std::string_view name) { return QwordFrom(OneValue(key, name).get()); }

std::string ReadString(const KeyValues& values, std::string_view name) { return StringFrom(values.Find(name)); }

uint32_t ReadDword(const KeyValues& values, std::string_view name, uint32_t fallback) {
  return DwordFrom(values.Find(name), fallback);
}

uint64_t ReadQword(const KeyValues& values, std::string_view name) { return QwordFrom(values.Find(name)); }

std::vector<std::string> ReadMultiString(const KeyValues& values, std::string_view name) {
  return MultiStringFrom(values.Find(name));
}

// Writes the lowest byte first whatever the machine's byte order, the form QwordFrom reads back.
bool WriteQword(const Key& key, std::string_view name, uint64_t number) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(number >> (8 * i));
  constexpr uint32_t kRegQword = 11;
  return key.SetValue(name, kRegQword, bytes);
}

std::vector<std::string> ReadMultiString(const Key& key, std::string_view name) {
  return MultiStringFrom(OneValue(key, name).get());
}

// {"ab", "c"} becomes 61 62 00 63 00 00, and an empty list a single 00. An empty text inside the
// list would read back as its end.
std::vector<uint8_t> MultiStringBytes(const std::vector<std::string>& texts) {
  std::vector<uint8_t> bytes;
  for (const std::string& text : texts) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
  }
  bytes.push_back(0);
  return bytes;
}

bool CallerIsAdministrator() { return access::CurrentProcessIsAdministrator(); }

bool IsLocalServer(const char* server) {
  if (server == nullptr || *server == '\0') return true;
  return Fail(kErrorInvalidName);
}

bool IsOwnEnvironment(const char* environment) {
  if (environment == nullptr || *environment == '\0' || EqualsIgnoreCase(environment, kEnvironmentX64)) return true;
  return Fail(kErrorInvalidEnvironment);
}

}  // namespace platform::spooler::detail
