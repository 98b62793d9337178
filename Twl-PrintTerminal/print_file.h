// What the print terminal sends for a print file: the file as it is, or, for
// a port log of the print monitor or a text that begins like one of its write
// dumps, exactly the bytes that the log's write lines show went to the port,
// or, for a coded command file ("<TREVALO COMMAND FILE>" CR LF and a coded
// command text), the printer bytes of its text.
//
// Pure functions over the file's bytes; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace twl::pt {

// The head of a coded command file: the 22 characters, CR and LF.
inline constexpr std::string_view kCodedCommandFileHead = "<TREVALO COMMAND FILE>\r\n";
static_assert(kCodedCommandFileHead.size() == 24);

enum class PrintFileKind { kPlain, kPortLog, kHexDump, kCodedCommandFile };

// Port log or dump: at least 114 bytes and the first line's shape. Coded
// command file: at least its whole 24-byte head, of which the first 23 bytes
// are checked (so the line end may be CR alone before the text).
PrintFileKind RecognisePrintFile(std::span<const uint8_t> file);

// The bytes to send. A log or dump gives the bytes of its write lines (read
// lines and text lines give none); a coded command file gives its compiled
// text, or the file unchanged when the text cannot be compiled.
std::vector<uint8_t> PrintFileBytes(std::span<const uint8_t> file);

}  // namespace twl::pt
