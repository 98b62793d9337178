// The print-control escape builders of the Cmd family.
#include <algorithm>
#include <initializer_list>
#include <span>

#include "Twl-ToolBox/dot_line_packing.h"
#include "Twl-ToolBox/twl_tb_cmd.h"
#include "common/printer_command_language.h"

namespace {

namespace pcl = twl::pcl;

// The shared contract: size query with no buffer, refusal of a short buffer.
uint32_t Emit(uint8_t* buffer, uint32_t size, std::initializer_list<uint8_t> bytes) {
  const auto needed = static_cast<uint32_t>(bytes.size());
  // The query is answered before the size is looked at, so a null buffer with size 0 still gets
  // the length. A result of 0 with a buffer means that nothing was written.
  if (buffer == nullptr) return needed;
  if (size < needed) return 0;
  std::copy(bytes.begin(), bytes.end(), buffer);
  return needed;
}

constexpr uint8_t LowByte(uint32_t value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

extern "C" {

uint32_t Twl_Tb_Cmd_SetEcPrintDensity(uint8_t* buffer, uint32_t size, int32_t density) {
  // Clamping while the value is still signed turns a negative density into the lower limit; cast
  // first, -1 would become 255.
  const int32_t percent = std::clamp(density, pcl::kDensityMin, pcl::kDensityMax);
  return Emit(buffer, size, {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDensity, 1, static_cast<uint8_t>(percent)});
}

uint32_t Twl_Tb_Cmd_SetEcPrintSpeed(uint8_t* buffer, uint32_t size, uint32_t speed) {
  // Only the low 16 bits count, so 65537 is sent as 1. In the two-byte form the high byte goes
  // first: 300 becomes 1 and 44.
  const auto mm_per_second = static_cast<uint16_t>(speed & 0xFFFF);
  if (mm_per_second > pcl::kSpeedOneByteMax) {
    return Emit(buffer, size,
                {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcSpeed, 2, static_cast<uint8_t>(mm_per_second >> 8),
                 LowByte(mm_per_second)});
  }
  // The closing NUL lies beyond the announced single data byte. It makes this form six bytes like
  // the other, so a size query gives the same answer for every speed.
  return Emit(buffer, size,
              {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcSpeed, 1, LowByte(mm_per_second), pcl::kNul});
}

uint32_t Twl_Tb_Cmd_SetEcGraphicDotLine(uint8_t* buffer, uint32_t size, const uint8_t* row, uint32_t row_length) {
  // The length is cut to 16 bits before it is checked, so 65536 counts as 0 and is refused. The
  // row is checked before the size query, which therefore needs a real row too.
  const size_t length = row_length & 0xFFFF;
  // The length byte of both forms cannot describe a longer row.
  if (row == nullptr || length == 0 || length > pcl::kMaxDotLineBytes) return 0;
  // This size follows from the length alone, not from the row's contents; the number of bytes to
  // send is the builder's result below.
  const size_t needed = twl::tb::DotLineBufferSize(length);
  if (buffer == nullptr) return static_cast<uint32_t>(needed);
  if (size < needed) return 0;
  return static_cast<uint32_t>(
      twl::tb::BuildDotLineCommand(std::span<const uint8_t>(row, length), std::span<uint8_t>(buffer, needed)));
}

uint32_t Twl_Tb_Cmd_SetEcRepeatDotLine(uint8_t* buffer, uint32_t size, uint32_t count) {
  constexpr uint32_t kCommandBytes = 5;
  // Dividing first and adding one for a remainder rounds up without the overflow that adding to a
  // count near the 32-bit limit would cause.
  const uint32_t commands = count / pcl::kRepeatLinesPerCommand + (count % pcl::kRepeatLinesPerCommand != 0);
  // A size query for a count of 0 still answers one command, 5 bytes, although the call with a
  // buffer then writes nothing and returns 0.
  if (buffer == nullptr) return kCommandBytes * std::max<uint32_t>(commands, 1);
  if (count == 0) return 0;
  const uint32_t needed = kCommandBytes * commands;
  if (size < needed) return 0;
  uint32_t written = 0;
  // Full commands go first and the remainder last. The space for all of them was checked above, so
  // the sequence is never left half written.
  for (uint32_t left = count; left > 0;) {
    const uint32_t lines = std::min(left, pcl::kRepeatLinesPerCommand);
    written += Emit(buffer + written, kCommandBytes,
                    {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcRepeatDotLine, 1, static_cast<uint8_t>(lines)});
    left -= lines;
  }
  return written;
}

uint32_t Twl_Tb_Cmd_SetEcEndOfPrint(uint8_t* buffer, uint32_t size, uint32_t cut) {
  return Emit(buffer, size, {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcEndOfPrint, 1, LowByte(cut)});
}

uint32_t Twl_Tb_Cmd_SetEcFormFeed(uint8_t* buffer, uint32_t size) { return Emit(buffer, size, {pcl::kFormFeed}); }

uint32_t Twl_Tb_Cmd_SetEcPresenterControl(uint8_t* buffer, uint32_t size, uint32_t a, uint32_t b, uint32_t c,
                                          uint32_t d) {
  return Emit(buffer, size,
              {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcPresenter, 4, LowByte(a), LowByte(b), LowByte(c),
               LowByte(d)});
}

}  // extern "C"
