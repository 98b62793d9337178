// The print terminal's traffic log: every byte sent to and received from the
// printer as lines of a hex dump, and the log text that keeps only the newest
// lines. The lines look like the print monitor's port log dump but number
// the bytes in decimal, "000-031", so a person can count along.
//
// Pure functions; safe from any thread. Texts are code page 1252 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace twl::pt {

inline constexpr char kSentMark = '>';
inline constexpr char kReceivedMark = '<';
inline constexpr size_t kTrafficBytesPerLine = 32;
// The log keeps the text after the 500th line break from its end.
inline constexpr size_t kTrafficLogLineBreaks = 500;

// The dump lines of `bytes`, each ending in CR LF. `total` is the running
// count of bytes that this block ends: for a write the block's own size,
// for a read the bytes received so far in the poll, so the first line of a
// block starts at offset total - bytes.size(). Empty for an empty block.
std::string FormatTrafficLines(std::span<const uint8_t> bytes, char mark, size_t total);

// `log` with `lines` appended, cut to the text after its 500th line break
// counted from the end when it has that many.
std::string AppendTrafficLines(std::string_view log, std::string_view lines);

}  // namespace twl::pt
