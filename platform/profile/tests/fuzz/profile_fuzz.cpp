// Fuzz target for what the profile functions read from outside: any bytes as
// an INI file, and any value text as a structure entry. Besides not crashing,
// the parse must be stable (writing a document and reading it back gives the
// same sections, keys and values) and an edit must change only its own entry.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/profile/ini_document.h"
#include "platform/profile/structure_encoding.h"

namespace {
using platform::profile::IniDocument;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

// Every readable (section, key) with its value; names as listed.
Snapshot Read(const IniDocument& document) {
  Snapshot values;
  for (const std::string& section : document.SectionNames()) {
    for (const std::string& key : document.KeyNames(section)) {
      const std::optional<std::string> value = document.Value(section, key);
      Check(value.has_value());
      values[{section, key}] = *value;
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  IniDocument document = IniDocument::Parse(bytes);
  const Snapshot before = Read(document);
  const std::string rendered = document.Render();
  const IniDocument again = IniDocument::Parse(rendered);
  Check(Read(again) == before);
  Check(again.Render() == rendered);

  document.Set("Fuzz", "Key", "value");
  Check(document.Value("fuzz", "key") == "value");
  Snapshot after = Read(document);
  for (const auto& [name, value] : before) {
    const bool edited = platform::profile::EqualsIgnoringCase(name.first, "Fuzz") &&
                        platform::profile::EqualsIgnoringCase(name.second, "Key");
    if (!edited) Check(after.count(name) == 1 && after[name] == value);
  }
  document.DeleteSection("Fuzz");
  Check(!document.Value("Fuzz", "Key"));

  if (const auto block = platform::profile::DecodeStructure(bytes)) {
    std::string upper(bytes);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    Check(platform::profile::EncodeStructure(*block) == upper);
  }
  return 0;
}
