// The texts of the port log: its file name, its time-stamped lines, the hex
// dump of port traffic, and the words of the state lines. Service staff read
// these logs and the print terminal replays their write dumps, so every
// column is fixed.
//
// Pure functions; safe from any thread. Texts are code page 1252 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace twl::pm {

// A moment of the machine's local time.
struct LocalTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  bool SameDate(const LocalTime& other) const {
    return year == other.year && month == other.month && day == other.day;
  }
};

// The character the dump shows for a byte that is not printable ASCII.
inline constexpr char kUnprintable = '\xB7';
// Bytes per dump line.
inline constexpr size_t kDumpBytesPerLine = 32;

// Writer names of the log lines.
inline constexpr std::string_view kWriterIo = "IO-MAN";
inline constexpr std::string_view kWriterPrint = "PRINT-MAN";
inline constexpr std::string_view kWriterApi = "API-MAN";
inline constexpr std::string_view kWriterDat = "DAT-MAN";
inline constexpr std::string_view kWriterPmp = "PMP-MAN";
inline constexpr std::string_view kWriterLog = "LOG-MAN";

// "Twl_Pm_<port up to its first colon>_YYYYMMDD_hhmmss.log".
std::string LogFileName(std::string_view port_name, const LocalTime& begun);

// True for a name that LogFileName can make (what the retention may delete).
bool IsLogFileName(std::string_view file_name);

// One text line: the local time with milliseconds, a blank, the writer
// padded or cut to ten characters, a blank, the text and CR LF.
std::string FormatLogLine(const LocalTime& time, std::string_view writer, std::string_view text);

// The dump lines of a block with direction mark `mark` ('>' written, '<'
// read, 0 shown as '-'). `max_data_size_kb` limits a dump: a larger block
// shows its first and last halves of the limit around a notice line; 0 means
// no limit. Empty for an empty block.
std::string FormatHexDump(std::span<const uint8_t> bytes, char mark, uint32_t max_data_size_kb);

// The texts of the state lines (without time stamp and writer).
std::string IoEventText(uint32_t event);
std::string IoFlagsText(uint32_t flags);
std::string LockOwnerText(uint32_t owner);
std::string ApiFlagsText(uint32_t flags);
std::string PmpCallText(uint32_t call);
std::string PmpFlagsText(uint32_t flags);
std::string PrintEventText(uint32_t event);
std::string PrintFlagsText(uint32_t flags);
std::string DatFlagsText(uint32_t flags);
std::string PrintedTotalText(uint32_t total);
std::string WriteFailureTotalText(uint32_t total);
std::string CancelledTotalText(uint32_t total);

// Traffic lines.
std::string WriteStartText(uint32_t count, uint32_t timeout_ms);
std::string WriteEndText(uint32_t written, uint32_t elapsed_ms);
std::string ReadStartText(uint32_t count, uint32_t timeout_ms);
std::string ReadEndText(uint32_t read, uint32_t elapsed_ms);

}  // namespace twl::pm
