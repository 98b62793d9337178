/*
 * Formats blocks of bytes as lines of offsets, hex pairs and text, and appends such lines to a log
 * text whose oldest lines are dropped at a limit; both functions return new strings and keep no
 * state.
 */
#include "Twl-PrintTerminal/traffic_log.h"

#include <algorithm>

#include "platform/core/format.h"

namespace twl::pt {

std::string FormatTrafficLines(std::span<const uint8_t> bytes, char mark, size_t total) {
  std::string out;
  // The total already includes this block; if it is smaller than the block, offsets start at 0
  // instead of wrapping round.
  const size_t first_offset = total >= bytes.size() ? total - bytes.size() : 0;
  for (size_t line_start = 0; line_start < bytes.size(); line_start += kTrafficBytesPerLine) {
    const size_t n = std::min(kTrafficBytesPerLine, bytes.size() - line_start);
    const size_t first = first_offset + line_start;
    out += platform::Format("%c %3.3d-%3.3d [", mark, static_cast<int>(first), static_cast<int>(first + n - 1));
    for (size_t i = 0; i < kTrafficBytesPerLine; ++i) {
      if (i != 0) out += ' ';
      out += i < n ? platform::Format("%2.2X", bytes[line_start + i]) : std::string("--");
    }
    out += "] \"";
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = bytes[line_start + i];
      out += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '\xB7';
    }
    out += "\"\r\n";
  }
  return out;
}

std::string AppendTrafficLines(std::string_view log, std::string_view lines) {
  std::string text;
  text.reserve(log.size() + lines.size());
  text.append(log);
  text.append(lines);
  size_t breaks = 0;
  // Counted from the end, the break that reaches the limit is cut off too, so one break fewer than
  // the limit remains.
  for (size_t i = text.size(); i > 0; --i) {
    if (text[i - 1] == '\n' && ++breaks == kTrafficLogLineBreaks) return text.substr(i);
  }
  return text;
}

}  // namespace twl::pt
