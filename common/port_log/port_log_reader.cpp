/*
 * Recognises port logs by fixed columns and turns their dump lines back into bytes. Both
 * ReadDumpBytes forms share one walk over the lines, which passes each byte to a callback that can
 * end it; lines that fail the column checks add nothing.
 */
#include "common/port_log/port_log_reader.h"

namespace twl::port_log {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

uint8_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return static_cast<uint8_t>(c - 'A' + 10);
}

// The hex area of `line` when it is a dump line of the wanted kind, else empty.
std::string_view HexArea(std::string_view line, DumpLines which) {
  // Makes every fixed index below valid, the highest being kCharactersQuoteAt.
  if (line.size() <= kCharactersQuoteAt) return {};
  if (which == DumpLines::kWritesOnly && line[0] != kWriteMark) return {};
  if (line.substr(1, 3) != " 0x") return {};
  for (size_t i = kOffsetDigitsAt; i < kOffsetDigitsAt + 8; ++i) {
    if (!IsHexDigit(line[i])) return {};
  }
  if (line[kHexAreaOpenAt - 1] != ' ' || line[kHexAreaOpenAt] != '[' || line[kHexAreaCloseAt] != ']' ||
      line[kHexAreaCloseAt + 1] != ' ' || line[kCharactersQuoteAt] != '"') {
    return {};
  }
  return line.substr(kHexAreaAt, kHexAreaCloseAt - kHexAreaAt);
}

template <typename Put>
void ForEachDumpByte(std::string_view text, DumpLines which, Put put) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view area = HexArea(text.substr(start, end - start), which);
    // A pair moves on two characters, anything else one, so "4A -- 1F" gives 0x4A and 0x1F.
    // Writing the bound as i + 1 keeps an empty area from wrapping below zero.
    for (size_t i = 0; i + 1 < area.size(); ++i) {
      if (IsHexDigit(area[i]) && IsHexDigit(area[i + 1])) {
        if (!put(static_cast<uint8_t>(HexValue(area[i]) << 4 | HexValue(area[i + 1])))) return;
        ++i;
      }
    }
    // After a last line without LF this is one past the size, which ends the loop.
    start = end + 1;
  }
}

}  // namespace

bool IsHexDumpStart(std::string_view text) {
  return text.size() >= kShortestRecognised && text.starts_with(kFirstDumpLineStart) &&
         text[kHexAreaCloseAt] == ']' && text[kHexAreaCloseAt + 1] == ' ' && text[kCharactersQuoteAt] == '"';
}

bool IsPortLogStart(std::string_view text) {
  // The size test must come first, since substr throws when its offset lies beyond the text.
  return text.size() >= kShortestRecognised && text.substr(kWriterOffset).starts_with(kFirstLineWriter) &&
         text.substr(kTextOffset).starts_with(kFirstLineText);
}

size_t ReadDumpBytes(std::string_view text, DumpLines which, std::span<uint8_t> out) {
  size_t count = 0;
  ForEachDumpByte(text, which, [&](uint8_t byte) {
    // Only an empty `out` gets here already full; otherwise the return below stops the walk as the
    // last place is filled.
    if (count == out.size()) return false;
    out[count++] = byte;
    return count < out.size();
  });
  return count;
}

std::vector<uint8_t> ReadDumpBytes(std::string_view text, DumpLines which) {
  std::vector<uint8_t> bytes;
  ForEachDumpByte(text, which, [&](uint8_t byte) {
    bytes.push_back(byte);
    return true;
  });
  return bytes;
}

}  // namespace twl::port_log
