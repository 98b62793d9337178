/*
 * Builds the texts of a port log, from the file name down to the single line of a hex dump. State
 * words come from tables whose order carries the meaning: Flags gives each entry one bit, counted
 * from the lowest, and Coded uses the code itself as the index. FormatLogLine puts time, writer
 * and CR LF around a finished text, while dump lines bring their own line ends and carry no time.
 * Nothing is kept between calls, so a result depends on the arguments alone.
 */
#include "Twl-PrintMon/log_format.h"

#include <algorithm>

#include "common/print_mon_info.h"
#include "platform/core/format.h"

namespace twl::pm {
namespace {

constexpr std::string_view kLogFilePrefix = "Twl_Pm_";
constexpr std::string_view kLogFileExtension = ".log";
constexpr std::string_view kLineEnd = "\r\n";

// A port name is the spooler's, but it ends up inside a file name: a
// separator in it must not lead the log into another folder.
std::string FileNamePart(std::string_view port_name) {
  // Without a colon, find gives npos and substr keeps the whole name; "LPT1:" becomes "LPT1".
  const size_t colon = port_name.find(':');
  std::string part(port_name.substr(0, colon));
  for (char& c : part) {
    // Where char is signed, a code page 1252 byte such as 0xE4 is negative; without the cast it
    // would count as below 0x20 and be replaced.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
  }
  if (part == "." || part == "..") part.assign(part.size(), '_');
  return part;
}

// The first pair belongs to bit 0, the next to bit 1 and so on, so a pair inserted in the middle
// shifts the words of the later bits. Bits beyond the table show in the hex number alone. With the
// table of IoFlagsText, 5 gives "FLAGS [00000005] => PORT OPEN / PORT UNLOCKED / DOCUMENT OPEN".
std::string Flags(uint32_t flags, std::initializer_list<std::pair<std::string_view, std::string_view>> bits) {
  std::string text = platform::Format("FLAGS [%8.8x] => ", flags);
  uint32_t bit = 1;
  bool first = true;
  for (const auto& [set, clear] : bits) {
    if (!first) text += " / ";
    first = false;
    text += (flags & bit) != 0 ? set : clear;
    bit <<= 1;
  }
  return text;
}

std::string Coded(std::string_view label, uint32_t code, std::initializer_list<std::string_view> names) {
  // A string_view need not end in a zero byte, so the label's length goes along as the precision.
  std::string text = platform::Format("%.*s [%8.8x] => ", static_cast<int>(label.size()), label.data(), code);
  // A code past the table and an empty name, which marks a gap, both read <UNDEFINED>; the hex
  // number still tells which code it was.
  if (code < names.size() && !names.begin()[code].empty()) {
    text += names.begin()[code];
  } else {
    text += "<UNDEFINED>";
  }
  return text;
}

}  // namespace

// Port "LPT1:" begun on 5 March 2024 at 14:07:09 gives "Twl_Pm_LPT1_20240305_140709.log".
std::string LogFileName(std::string_view port_name, const LocalTime& begun) {
  return std::string(kLogFilePrefix) + FileNamePart(port_name) +
         platform::Format("_%4.4d%2.2d%2.2d_%2.2d%2.2d%2.2d", begun.year, begun.month, begun.day, begun.hour,
                          begun.minute, begun.second) +
         std::string(kLogFileExtension);
}

bool IsLogFileName(std::string_view file_name) {
  // Prefix and extension take 7 + 4 characters, so a name needs at least 12 and "Twl_Pm_.log" is
  // refused. The middle is not checked, so names with an added number before the extension pass
  // too.
  return file_name.size() > kLogFilePrefix.size() + kLogFileExtension.size() &&
         file_name.starts_with(kLogFilePrefix) && file_name.ends_with(kLogFileExtension);
}

std::string FormatLogLine(const LocalTime& time, std::string_view writer, std::string_view text) {
  std::string line = platform::Format("%4.4d.%2.2d.%2.2d %2.2d:%2.2d:%2.2d.%3.3d %-10.10s ", time.year, time.month,
                                      time.day, time.hour, time.minute, time.second, time.millisecond,
                                      std::string(writer).c_str());
  // The text is appended after formatting, so a percent sign in it stays as it is.
  line += text;
  line += kLineEnd;
  return line;
}

namespace {

// Offsets are counted from the start of the block, not from `from`. A line is filled up to the end
// of `bytes`, not up to `to`, so `to` must be the block's end or lie a multiple of 32 after
// `from`; otherwise the last line shows bytes beyond it.
void AppendDumpLines(std::string& out, std::span<const uint8_t> bytes, size_t from, size_t to, char mark) {
  for (size_t offset = from; offset < to; offset += kDumpBytesPerLine) {
    const size_t end = std::min(offset + kDumpBytesPerLine, bytes.size());
    out += platform::Format("%c 0x%8.8x [", mark, static_cast<unsigned>(offset));
    for (size_t i = 0; i < kDumpBytesPerLine; ++i) {
      if (i != 0) out += ' ';
      const size_t at = offset + i;
      // "--" is as wide as a byte, so the quoted text starts in the same column on a short last
      // line.
      out += at < end ? platform::Format("%2.2X", bytes[at]) : std::string("--");
    }
    out += "] \"";
    for (size_t at = offset; at < end; ++at) {
      const uint8_t b = bytes[at];
      out += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : kUnprintable;
    }
    out += '"';
    out += kLineEnd;
  }
}

}  // namespace

std::string FormatHexDump(std::span<const uint8_t> bytes, char mark, uint32_t max_data_size_kb) {
  std::string out;
  if (bytes.empty()) return out;
  if (mark == 0) mark = '-';
  const size_t count = bytes.size();
  // Widened before multiplying: in 32 bits, 4194304 KB would wrap to 0 and read as "no limit".
  const size_t limit = static_cast<size_t>(max_data_size_kb) * 1024;
  if (limit == 0 || count <= limit) {
    AppendDumpLines(out, bytes, 0, count, mark);
    return out;
  }
  // The limit is whole KB, so half is a multiple of 512 and the first part ends on a full line.
  const size_t half = limit / 2;
  AppendDumpLines(out, bytes, 0, half, mark);
  out += "> ";
  out.append(10, kUnprintable);
  out += platform::Format(" DATA TRUNCATED TO %d KB => ONLY FIRST AND LAST PART DISPLAYED",
                          static_cast<int>(max_data_size_kb));
  out += kLineEnd;
  // The start of the last part is rounded up to a line boundary, so its offsets continue the
  // 32-byte grid and it never exceeds half the limit. For 2000 bytes and a 1 KB limit, half is
  // 512, 2000 - 512 = 1488 rounds up to 1504, and bytes 1504 to 1999 are shown.
  const size_t tail = (count - half + kDumpBytesPerLine - 1) / kDumpBytesPerLine * kDumpBytesPerLine;
  AppendDumpLines(out, bytes, tail, count, mark);
  return out;
}

// The empty name at index 7 keeps code 8 on its own words; 7 itself reads "EVENT [00000007] =>
// <UNDEFINED>".
std::string IoEventText(uint32_t event) {
  // The reset has a code of its own in the state record but no word here.
  return Coded("EVENT", event,
               {"<NONE>", "OPENING PORT", "STARTING DOCUMENT", "WRITING PORT", "READING PORT", "ENDING DOCUMENT",
                "CLOSING PORT", "", "GETTING DATA FROM PORT"});
}

std::string IoFlagsText(uint32_t flags) {
  return Flags(flags,
               {{"PORT OPEN", "PORT CLOSED"}, {"PORT LOCKED", "PORT UNLOCKED"}, {"DOCUMENT OPEN", "DOCUMENT CLOSED"}});
}

std::string LockOwnerText(uint32_t owner) {
  // The blank in "LOCK " brings the label to the five letters of EVENT and FLAGS, so the brackets
  // line up.
  return Coded("LOCK ", owner, {"<NONE>", "PRINT MANAGER", "API MANAGER", "PMP MANAGER", "DAT MANAGER"});
}

std::string ApiFlagsText(uint32_t flags) {
  return Flags(flags, {{"SERVICE RUNNING", "SERVICE IDLE"},
                       {"PIPE OPEN", "PIPE CLOSED"},
                       {"PIPE CONNECTED", "PIPE DISCONNECTED"},
                       {"PRINTER OPEN", "PRINTER CLOSED"}});
}

std::string PmpCallText(uint32_t call) {
  return Coded("CALL ", call,
               {"<NONE>", "START MONITOR", "END MONITOR", "START DOCUMENT", "START DOCUMENT 2", "CANCEL DOCUMENT",
                "END DOCUMENT", "START PAGE", "END PAGE", "SERVICE"});
}

std::string PmpFlagsText(uint32_t flags) {
  return Flags(flags, {{"SERVICE RUNNING", "SERVICE IDLE"},
                       {"SERVICE ENABLED", "SERVICE DISABLED"},
                       {"SERVICE CALLED", "SERVICE NOT CALLED"}});
}

std::string PrintEventText(uint32_t event) {
  // These codes are numbered differently from those of IoEventText: 2 is CLOSING PORT here but
  // STARTING DOCUMENT there, so the tables cannot be shared.
  return Coded("EVENT", event,
               {"<NONE>", "OPENING PORT", "CLOSING PORT", "STARTING DOCUMENT", "ENDING DOCUMENT", "WRITING TO PORT",
                "READING FROM PORT", "GETTING DATA FROM PORT"});
}

std::string PrintFlagsText(uint32_t flags) {
  return Flags(flags, {{"PORT OPEN", "PORT CLOSED"},
                       {"DOCUMENT OPEN", "DOCUMENT CLOSED"},
                       {"DOCUMENT CANCELLED", "DOCUMENT NOT CANCELLED"},
                       {"WRITING TO PORT", "NOT WRITING TO PORT"},
                       {"READING FROM PORT", "NOT READING FROM PORT"}});
}

std::string DatFlagsText(uint32_t flags) {
  return Flags(flags, {{"SERVICE RUNNING", "SERVICE IDLE"}, {"DATA INQUIRY STARTED", "DATA INQUIRY ENDED"}});
}

std::string PrintedTotalText(uint32_t total) {
  return platform::Format("DOCUMENT PRINTED (#TOTAL %8.8d)", static_cast<int>(total));
}
std::string WriteFailureTotalText(uint32_t total) {
  return platform::Format("WRITE FAILURE (#TOTAL %8.8d)", static_cast<int>(total));
}
std::string CancelledTotalText(uint32_t total) {
  return platform::Format("DOCUMENT CANCELED (#TOTAL %8.8d)", static_cast<int>(total));
}

std::string WriteStartText(uint32_t count, uint32_t timeout_ms) {
  // The blanks before the arrow keep the four traffic texts in the same columns. The cast to
  // unsigned long matches %lu, whatever type uint32_t is.
  return platform::Format("WRITE START      => %8.8d BYTES / %8.8lu MS", static_cast<int>(count),
                          static_cast<unsigned long>(timeout_ms));
}
std::string WriteEndText(uint32_t written, uint32_t elapsed_ms) {
  return platform::Format("WRITE END        => %8.8d BYTES / %8.8lu MS", static_cast<int>(written),
                          static_cast<unsigned long>(elapsed_ms));
}
std::string ReadStartText(uint32_t count, uint32_t timeout_ms) {
  return platform::Format("READ  START      => %8.8d BYTES / %8.8lu MS", static_cast<int>(count),
                          static_cast<unsigned long>(timeout_ms));
}
std::string ReadEndText(uint32_t read, uint32_t elapsed_ms) {
  return platform::Format("READ  END        => %8.8d BYTES / %8.8lu MS", static_cast<int>(read),
                          static_cast<unsigned long>(elapsed_ms));
}

}  // namespace twl::pm
