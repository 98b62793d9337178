/*
 * Turns pipe and object names into file names in two stages: the public functions check and
 * normalise the name, then hand it to FileNameOf for escaping and, when needed, shortening. The
 * hash is taken from the normalised name, so spellings meant to be equal must be made identical
 * before that call.
 */
#include "platform/ipc/object_name.h"

#include <cstdint>

#include "platform/core/last_error.h"

namespace platform::ipc {
namespace {

constexpr size_t kHashDigits = 16;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) return false;
  }
  return true;
}

bool IsKept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The escaped spelling of `name`; names too long for it keep a readable head
// and end in '~' plus the hash, which escaping never produces, so a hashed
// name cannot collide with a spelled-out one.
std::string FileNameOf(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string spelled;
  for (unsigned char c : name) {
    if (IsKept(c)) {
      spelled += static_cast<char>(c);
    } else {
      spelled += '%';
      spelled += kHex[c >> 4];
      spelled += kHex[c & 0xF];
    }
    // One step past the limit, at most 51 characters, is enough to know the name must be cut and
    // to supply its head.
    if (spelled.size() > kMaxObjectFileName) break;
  }
  if (spelled.size() <= kMaxObjectFileName) return spelled;

  // 48 - 1 - 16 leaves 31 characters: ten escapes fill 30, and an eleventh is dropped whole.
  const size_t head_limit = kMaxObjectFileName - 1 - kHashDigits;
  size_t head = 0;
  while (head < spelled.size()) {
    const size_t step = spelled[head] == '%' ? 3 : 1;  // never split an escape
    if (head + step > head_limit) break;
    head += step;
  }
  std::string result = spelled.substr(0, head);
  result += '~';
  // Hashes the whole name, not the kept head, so a difference past the cut still reaches the file
  // name.
  const uint64_t hash = Fnv1a64(name);
  for (int shift = 60; shift >= 0; shift -= 4) result += kHex[(hash >> shift) & 0xF];
  return result;
}

std::optional<std::string> Invalid() {
  SetLastError(kErrorInvalidName);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PipeFileName(std::string_view pipe_name) {
  constexpr std::string_view kPrefix = "\\\\.\\pipe\\";
  if (!StartsWithNoCase(pipe_name, kPrefix)) return Invalid();
  std::string folded(pipe_name.substr(kPrefix.size()));
  if (folded.empty()) return Invalid();
  // Must precede FileNameOf, or long names differing only in case would get different hashes.
  for (char& c : folded) c = AsciiUpper(c);
  return FileNameOf(folded);
}

std::optional<std::string> GlobalObjectFileName(std::string_view object_name) {
  for (std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
    if (StartsWithNoCase(object_name, prefix)) {
      object_name.remove_prefix(prefix.size());
      // Only one prefix is dropped: "Global\Local\x" leaves "Local\x", which becomes "Local%5Cx".
      break;
    }
  }
  if (object_name.empty()) return Invalid();
  return FileNameOf(object_name);
}

}  // namespace platform::ipc
