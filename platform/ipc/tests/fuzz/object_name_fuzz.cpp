// Fuzz target of the object-name mapping. Any name a program may pass must map
// to one harmless file name: not empty, at most kMaxObjectFileName bytes, only
// letters, digits, '-', '_', '%' and '~' (so no '/', no "." or ".."). A name
// short enough to be spelled out must spell out to exactly the name it stands
// for; a longer one keeps a spelled-out head and ends in '~' and 16 hex
// digits. Two names that the system tells apart must get two files, and two
// it does not (pipe names in another case, a "Global\" prefix) the same.
//
// Input: one mode byte, then a name. The mode says how a second name is made
// from the first (a near miss: case flipped, a byte changed, added or dropped,
// a prefix added), or, with its top bit set, that the rest holds two names
// split at the first 0xFF byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/last_error.h"
#include "platform/ipc/object_name.h"

namespace {
using platform::ipc::kMaxObjectFileName;

constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";
constexpr size_t kHashDigits = 16;

void Check(bool condition) {
  if (!condition) std::abort();
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char FlipCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  }
  return true;
}

bool IsKept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// What a pipe name stands for: the name after the prefix, in one case;
// nothing for a name the mapping must refuse.
std::optional<std::string> PipeIdentity(std::string_view pipe_name) {
  if (!StartsWithNoCase(pipe_name, kPipePrefix)) return std::nullopt;
  std::string rest(pipe_name.substr(kPipePrefix.size()));
  if (rest.empty()) return std::nullopt;
  for (char& c : rest) c = Upper(c);
  return rest;
}

// What an event or mutex name stands for: the name without one "Global\" or
// "Local\" prefix, case kept.
std::optional<std::string> GlobalIdentity(std::string_view name) {
  if (StartsWithNoCase(name, "Global\\")) {
    name.remove_prefix(7);
  } else if (StartsWithNoCase(name, "Local\\")) {
    name.remove_prefix(6);
  }
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

size_t SpelledLength(std::string_view identity) {
  size_t length = 0;
  for (const char c : identity) length += IsKept(c) ? 1 : 3;
  return length;
}

// The bytes a spelled-out file name stands for; nothing when it is not the
// one well-formed spelling of them.
std::optional<std::string> Unspell(std::string_view file) {
  std::string bytes;
  for (size_t i = 0; i < file.size(); ++i) {
    if (IsKept(file[i])) {
      bytes += file[i];
      continue;
    }
    if (file[i] != '%' || i + 2 >= file.size() || !IsUpperHex(file[i + 1]) || !IsUpperHex(file[i + 2])) {
      return std::nullopt;
    }
    const char byte = static_cast<char>(HexValue(file[i + 1]) << 4 | HexValue(file[i + 2]));
    if (IsKept(byte)) return std::nullopt;  // one spelling per name
    bytes += byte;
    i += 2;
  }
  return bytes;
}

void CheckFile(const std::string& file, const std::string& identity) {
  Check(!file.empty() && file.size() <= kMaxObjectFileName && file != "." && file != "..");
  for (const char c : file) Check(IsKept(c) || c == '%' || c == '~');
  const size_t tilde = file.find('~');
  if (tilde == std::string::npos) {
    Check(SpelledLength(identity) <= kMaxObjectFileName);
    const std::optional<std::string> bytes = Unspell(file);
    Check(bytes.has_value() && *bytes == identity);
    return;
  }
  Check(SpelledLength(identity) > kMaxObjectFileName);
  Check(tilde + 1 + kHashDigits == file.size());
  for (size_t i = tilde + 1; i < file.size(); ++i) Check(IsUpperHex(file[i]));
  const std::optional<std::string> head = Unspell(std::string_view(file).substr(0, tilde));
  Check(head.has_value() && identity.starts_with(*head));
}

// Maps `name` both ways, checks each result against what the name stands for,
// and returns the files for the comparison of two names.
struct Mapped {
  std::optional<std::string> pipe_identity, pipe_file;
  std::optional<std::string> global_identity, global_file;
};

std::optional<std::string> Mapping(std::optional<std::string> (*map)(std::string_view), std::string_view name,
                                   const std::optional<std::string>& identity) {
  platform::SetLastError(0);
  std::optional<std::string> file = map(name);
  Check(file.has_value() == identity.has_value());
  if (file) {
    CheckFile(*file, *identity);
    Check(map(name) == file);  // the same name always gets the same file
  } else {
    Check(platform::GetLastError() == platform::kErrorInvalidName);
  }
  return file;
}

Mapped Map(const std::string& name) {
  Mapped mapped;
  // The name as a raw pipe name (mostly refused) and behind a pipe prefix.
  Mapping(platform::ipc::PipeFileName, name, PipeIdentity(name));
  const std::string pipe_name = std::string(kPipePrefix) + name;
  mapped.pipe_identity = PipeIdentity(pipe_name);
  mapped.pipe_file = Mapping(platform::ipc::PipeFileName, pipe_name, mapped.pipe_identity);
  mapped.global_identity = GlobalIdentity(name);
  mapped.global_file = Mapping(platform::ipc::GlobalObjectFileName, name, mapped.global_identity);
  return mapped;
}

void Compare(const std::optional<std::string>& identity_a, const std::optional<std::string>& file_a,
             const std::optional<std::string>& identity_b, const std::optional<std::string>& file_b) {
  if (!file_a || !file_b) return;
  Check((*identity_a == *identity_b) == (*file_a == *file_b));
}

std::string Derive(const std::string& a, uint8_t mode) {
  std::string b = a;
  const size_t at = b.empty() ? 0 : (mode >> 3) % b.size();
  switch (mode & 7) {
    case 0: for (char& c : b) c = FlipCase(c); break;
    case 1: if (!b.empty()) b[at] = static_cast<char>(b[at] + 1); break;
    case 2: b.insert(at, 1, static_cast<char>(mode)); break;
    case 3: if (!b.empty()) b.erase(at, 1); break;
    case 4: b = "Global\\" + b; break;
    case 5: b = "lOCAL\\" + b; break;
    case 6: if (!b.empty()) b[at] = FlipCase(b[at]); break;
    default: b += b; break;
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string a = rest;
  std::string b;
  if (const size_t split = rest.find('\xFF'); (mode & 0x80) && split != std::string::npos) {
    a = rest.substr(0, split);
    b = rest.substr(split + 1);
  } else {
    b = Derive(a, mode & 0x7F);
  }
  const Mapped first = Map(a);
  const Mapped second = Map(b);
  Compare(first.pipe_identity, first.pipe_file, second.pipe_identity, second.pipe_file);
  Compare(first.global_identity, first.global_file, second.global_identity, second.global_file);
  return 0;
}
