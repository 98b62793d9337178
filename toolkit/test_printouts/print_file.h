// The test printout of a print file: the file's bytes framed by the tool's own
// density and speed before and end of print and presenter control after. A
// one-page print file as the rendering plug-in writes it carries that framing
// itself; it is recognised by the heads of its five commands and blanked with
// zero bytes, so only the tool's settings reach the printer.
//
// Pure functions, and one send over a channel of the caller's; safe from any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/data_exchange/byte_channel.h"

namespace twl::printouts {

inline constexpr uint32_t kPrintFileWriteTimeoutMs = 10000;
// The tool's framing adds this many bytes to the file.
inline constexpr size_t kFramingBytes = 24;

// Blanks the file's own framing when it is recognised (file longer than 26
// bytes; density at 0, speed at 5, end of print at L-21, presenter controls
// at L-16 and L-8): each command's head and as many data bytes as its length
// byte says, never past the file's end. Returns whether it was recognised.
bool BlankOwnFraming(std::span<uint8_t> file);

// The stream sent for `file`: density (low byte of the setting), speed (two
// bytes, high first), the file with its framing blanked, end of print (cut 2),
// presenter control with the presentation time-out.
std::vector<uint8_t> PrintFileStream(std::span<const uint8_t> file, uint16_t speed, int32_t density,
                                     uint8_t presentation_timeout_s);

// Reads the file at `path` whole and sends its stream in one write. False
// when the file cannot be opened, is empty or cannot be read whole, or not
// every byte was written.
bool PrintFileWithSettings(dx::ByteChannel& channel, const std::string& path, uint16_t speed, int32_t density,
                           uint8_t presentation_timeout_s);

}  // namespace twl::printouts
