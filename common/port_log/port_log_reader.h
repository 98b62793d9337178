// Reading back the print monitor's port log: telling a port log or a text
// that begins like one of its hex dumps from other files, and turning the
// dump lines into the bytes that went over the port. The coded command
// reader's dump form and the print terminal's replay both read dumps through
// this one rule, so the two never disagree about a log.
//
// A dump line is read only in its hex area, the 32 fields between the
// bracket at offset 13 and the one at offset 109; its character column (where
// a 0x5B or 0x5D byte shows as '[' or ']') and every other line of the log
// (time-stamped text lines, the truncation notice) give nothing.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace twl::port_log {

// The columns that the print monitor's writer lays out.
// Time-stamped line: the writer name begins at 24, the text at 35; the first
// line of every log is writer "LOG-MAN" with text "LOG-FILE <path>".
inline constexpr size_t kWriterOffset = 24;
inline constexpr size_t kTextOffset = 35;
inline constexpr std::string_view kFirstLineWriter = "LOG-MAN";
inline constexpr std::string_view kFirstLineText = "LOG-FILE";
// Dump line: mark, " 0x", eight hex digits of the offset, " [", 32 fields of
// two characters separated by blanks, "] \"", the characters, '"'.
inline constexpr std::string_view kFirstDumpLineStart = "> 0x00000000 [";
inline constexpr size_t kOffsetDigitsAt = 4;
inline constexpr size_t kHexAreaOpenAt = 13;
inline constexpr size_t kHexAreaAt = 14;
inline constexpr size_t kHexAreaCloseAt = 109;
inline constexpr size_t kCharactersQuoteAt = 111;
static_assert(kHexAreaAt + 32 * 3 - 1 == kHexAreaCloseAt, "32 fields of two digits and a blank between each");
// A text shorter than this is neither recognised as a log nor as a dump.
inline constexpr size_t kShortestRecognised = 114;

inline constexpr char kWriteMark = '>';
inline constexpr char kReadMark = '<';

// True when `text` begins like the first write line of a dump: at least
// kShortestRecognised bytes, kFirstDumpLineStart at the start, "] " at 109
// and a double quote at 111.
bool IsHexDumpStart(std::string_view text);

// True when `text` begins like a port log: at least kShortestRecognised
// bytes, "LOG-MAN" at 24 and "LOG-FILE" at 35.
bool IsPortLogStart(std::string_view text);

enum class DumpLines {
  kEvery,       // every dump line, whatever its direction mark
  kWritesOnly,  // only lines marked '>' (bytes written to the printer)
};

// Appends the bytes of the dump lines of `text` to `out` until `out` is full
// (its size is the capacity) and returns how many were made. Lines end at LF
// (the log's CR LF ends there as well). In a hex area each pair of hex
// digits (either case) is a byte; "--" fillers and blanks give nothing.
size_t ReadDumpBytes(std::string_view text, DumpLines which, std::span<uint8_t> out);

// The same without a capacity.
std::vector<uint8_t> ReadDumpBytes(std::string_view text, DumpLines which);

}  // namespace twl::port_log
