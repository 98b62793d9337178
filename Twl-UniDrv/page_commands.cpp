/*
 * Turns a page's dot bitmap and the driver settings into printer commands and writes them to the
 * spool. A page goes out in a fixed order: density and speed, the pre-print commands, the dot
 * lines with runs of equal rows folded into repeats, the page-end block, then the post-print
 * commands. The document's end has a presenter command of its own. A failed write does not stop
 * the sequence; the later parts are still tried and the result turns false.
 */
#include "Twl-UniDrv/page_commands.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "common/printer_command_language.h"

namespace twl::unidrv {
namespace {

// Density and speed: 5 and 6 bytes.
constexpr size_t kPageStartBytes = 11;
// Ten NUL bytes, the form feed, end of print (5) and presenter control (8).
constexpr size_t kPageEndBytes = kPageEndNulBytes + 1 + 5 + 8;

bool WriteCompiled(const char (&field)[kEscapeCmdCapacity], SpoolWriter& spool) {
  const std::vector<uint8_t> raw = CompileEscapeCommands(field);
  // A field that is empty or yields no bytes counts as success, and the page goes on without it.
  return raw.empty() || spool.Write(raw);
}

// Rows below `first` that equal it byte for byte over the whole padded row.
int32_t EqualRowsAfter(const PageBitmap& dots, int32_t first, int32_t height, size_t pitch) {
  const uint8_t* row = dots.row(first);
  int32_t count = 0;
  // Stops at the first row that differs, as a repeat applies only to the line sent just before it.
  // Padding bytes are compared too, so they must match for rows to fold.
  for (int32_t next = first + 1; next < height && std::memcmp(dots.row(next), row, pitch) == 0; ++next) ++count;
  return count;
}

bool WriteRepeats(uint32_t count, SpoolWriter& spool) {
  bool written = true;
  std::array<uint8_t, kRepeatCommandBuffer> buffer;
  while (count > 0) {
    // A long run is split into several commands of at most kRepeatLinesPerWrite lines.
    const uint32_t lines = std::min(count, kRepeatLinesPerWrite);
    const uint32_t length = Twl_Tb_Cmd_SetEcRepeatDotLine(buffer.data(), buffer.size(), lines);
    // The write stands left of `&&` so that it still happens after an earlier failure.
    if (length > 0) written = spool.Write(std::span(buffer.data(), length)) && written;
    count -= lines;
  }
  return written;
}

bool WriteDotLines(const PageBitmap& dots, SpoolWriter& spool) {
  // The height comes from the headers, so rows trimmed by SetHeight are not sent.
  const int32_t height = dots.height();
  if (height <= 0) return true;
  const size_t pitch = dots.pitch();
  // The builders cannot describe a longer row: such a page cannot be
  // printed, and is reported so instead of leaving an empty ticket.
  if (pitch == 0 || pitch > pcl::kMaxDotLineBytes) return false;
  std::vector<uint8_t> buffer(2 * pitch + 100);
  bool written = true;
  for (int32_t y = 0; y < height;) {
    const int32_t repeats = EqualRowsAfter(dots, y, height, pitch);
    const uint32_t length = Twl_Tb_Cmd_SetEcGraphicDotLine(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                                           dots.row(y), static_cast<uint32_t>(pitch));
    if (length > 0) {
      written = spool.Write(std::span(buffer.data(), length)) && written;
      // A repeat of a line that was not sent would print whatever line came before.
      if (repeats > 0) written = WriteRepeats(static_cast<uint32_t>(repeats), spool) && written;
    } else {
      // The builder gave nothing for this line, so its repeats are skipped with it and the page is
      // reported as failed, while later lines are still sent.
      written = false;
    }
    // Steps over the line and its repeats. For rows A A A B, row 0 is sent with 2 repeats, y
    // becomes 3, and B is sent alone.
    y += 1 + repeats;
  }
  return written;
}

}  // namespace

std::vector<uint8_t> CompileEscapeCommands(const char (&field)[kEscapeCmdCapacity]) {
  // Bounded by the capacity, so a field filled to its last character needs no NUL.
  const size_t length = strnlen(field, kEscapeCmdCapacity);
  if (length == 0) return {};
  CommandSession* session = Twl_Tb_Cmd_InitCoded(field, static_cast<uint32_t>(length));
  if (session == nullptr) return {};
  std::vector<uint8_t> raw;
  const uint8_t* bytes = nullptr;
  uint32_t count = 0;
  if (Twl_Tb_Cmd_GetRaw(session, &bytes, &count) != 0 && bytes != nullptr) {
    // The bytes are obtained through the session, so they are copied before it is closed; output
    // beyond kMaxEscapeCommandBytes is cut off.
    raw.assign(bytes, bytes + std::min<size_t>(count, kMaxEscapeCommandBytes));
  }
  Twl_Tb_Cmd_Exit(session);
  return raw;
}

bool EmitPageCommands(const PageBitmap& dots, const DriverSettings& settings, bool document_end,
                      SpoolWriter& spool) {
  bool written = true;

  std::array<uint8_t, kPageStartBytes> start;
  uint32_t length = Twl_Tb_Cmd_SetEcPrintDensity(start.data(), start.size(), settings.PrintDensity);
  // Appended right behind the density command, with the room reduced by what that took; 5 + 6
  // bytes fill the array exactly.
  length += Twl_Tb_Cmd_SetEcPrintSpeed(start.data() + length, static_cast<uint32_t>(start.size() - length),
                                       settings.PrintSpeed);
  written = spool.Write(std::span(start.data(), length)) && written;

  written = WriteCompiled(settings.PrePrintEscapeCmd, spool) && written;
  written = WriteDotLines(dots, spool) && written;

  std::array<uint8_t, kPageEndBytes> end{};  // begins with the NUL bytes
  // The array is zeroed, so starting the length here is all it takes to send the NUL bytes.
  length = kPageEndNulBytes;
  if (settings.InitiateFormFeed != 0) {
    length += Twl_Tb_Cmd_SetEcFormFeed(end.data() + length, static_cast<uint32_t>(end.size() - length));
  }
  // On the last page the document's cutter setting wins unless it is 0; with 0 the page's setting
  // applies there as well.
  const uint8_t cut = document_end && settings.CutterControlEndOfDocument != 0 ? settings.CutterControlEndOfDocument
                                                                               : settings.CutterControlEndOfPage;
  length += Twl_Tb_Cmd_SetEcEndOfPrint(end.data() + length, static_cast<uint32_t>(end.size() - length), cut);
  length += Twl_Tb_Cmd_SetEcPresenterControl(end.data() + length, static_cast<uint32_t>(end.size() - length),
                                             kPresenterPageEnd, settings.PresentationTimeout,
                                             settings.BundleCapacity, 0);
  written = spool.Write(std::span(end.data(), length)) && written;

  written = WriteCompiled(settings.PostPrintEscapeCmd, spool) && written;
  return written;
}

bool EmitDocumentEnd(const DriverSettings& settings, SpoolWriter& spool) {
  // Room for exactly one presenter control command.
  std::array<uint8_t, 8> presenter;
  const uint32_t length = Twl_Tb_Cmd_SetEcPresenterControl(presenter.data(), presenter.size(), kPresenterDocumentEnd,
                                                           settings.PresentationTimeout, settings.BundleCapacity, 0);
  return spool.Write(std::span(presenter.data(), length));
}

}  // namespace twl::unidrv
