// Fuzz target of the access settings files, fed as file text. The reader is
// checked against a second reading of the rules, done line by line the plain
// way: '#' starts a comment, white space around an entry does not count, an
// entry of digits only is that id (never 4294967295), any other entry is the
// name of exactly that user or group, or nothing. The pipe group is the first
// entry or none at all.
#include <grp.h>
#include <pwd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/access/access.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> Entries(std::string_view text) {
  std::vector<std::string> entries;
  std::string line;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n') {
      line += text[i];
      continue;
    }
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const size_t first = line.find_first_not_of(" \t\r\n\v\f");
    if (first != std::string::npos) {
      const size_t last = line.find_last_not_of(" \t\r\n\v\f");
      entries.push_back(line.substr(first, last - first + 1));
    }
    line.clear();
  }
  return entries;
}

std::optional<uint32_t> Number(const std::string& entry) {
  uint64_t value = 0;
  for (const char c : entry) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value >= UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

bool AllDigits(const std::string& entry) { return entry.find_first_not_of("0123456789") == std::string::npos; }

// The id of exactly this name; a name with a NUL in it is no name at all.
std::optional<uint32_t> NamedId(const std::string& name, bool group) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  if (group) {
    const ::group* found = getgrnam(name.c_str());
    return found ? std::optional<uint32_t>(found->gr_gid) : std::nullopt;
  }
  const ::passwd* found = getpwnam(name.c_str());
  return found ? std::optional<uint32_t>(found->pw_uid) : std::nullopt;
}

std::optional<uint32_t> Expected(const std::string& entry, bool group) {
  return AllDigits(entry) ? Number(entry) : NamedId(entry, group);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> entries = Entries(text);

  std::vector<uint32_t> administrators;
  for (const std::string& entry : entries) {
    if (const auto id = Expected(entry, false)) administrators.push_back(*id);
  }
  Check(platform::access::ParseAdministrators(text) == administrators);

  const std::optional<uint32_t> group = entries.empty() ? std::nullopt : Expected(entries.front(), true);
  Check(platform::access::ParsePipeGroup(text) == group);
  return 0;
}
