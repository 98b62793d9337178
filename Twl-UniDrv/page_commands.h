// The printer's command stream of one page and the end of a document: the
// density and speed, the pre-print commands, the dot lines of the page's dot
// bitmap (equal neighbouring rows as one dot line and repeat commands), the
// page end that the print monitor looks for (ten NUL bytes and, when the
// settings ask, a form feed), the cut, the presenter and the post-print
// commands. The bytes come from the tool box's command builders; each group
// is one spool write.
//
// Plain functions of their arguments; safe from any thread on distinct writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Twl-UniDrv/page_bitmap.h"
#include "Twl-UniDrv/spool_writer.h"
#include "common/driver_settings.h"

namespace twl::unidrv {

// NUL bytes that begin the page end; with the form feed after them they are
// the page end marker of the print monitor.
inline constexpr size_t kPageEndNulBytes = 10;
// Longest pre- or post-print command sequence that is written.
inline constexpr size_t kMaxEscapeCommandBytes = 2000;
// Buffer of the repeat commands, which holds twenty of them: longer runs of
// equal rows are written in several writes of this many lines.
inline constexpr size_t kRepeatCommandBuffer = 100;
inline constexpr uint32_t kRepeatLinesPerWrite = 20 * 255;

// Presenter modes of the presenter command.
inline constexpr uint32_t kPresenterPageEnd = 4;
inline constexpr uint32_t kPresenterDocumentEnd = 1;

// The raw bytes of a coded command text field of the settings record (the
// text ends at its NUL or at the field's end), at most kMaxEscapeCommandBytes.
// Empty for an empty text or one that gives no bytes.
std::vector<uint8_t> CompileEscapeCommands(const char (&field)[kEscapeCmdCapacity]);

// Writes the whole stream of the page held in `dots` (as trimmed: the rows
// its header counts), cut as the end of the document when `document_end` is
// set. Returns false when a spool write failed or the rows cannot be encoded
// as dot lines (longer than a dot line may be, 255 bytes): such rows are left
// out with their repeats, and the remaining groups are still written.
bool EmitPageCommands(const PageBitmap& dots, const DriverSettings& settings, bool document_end,
                      SpoolWriter& spool);

// Writes the closing presenter command of a document. Returns the write's result.
bool EmitDocumentEnd(const DriverSettings& settings, SpoolWriter& spool);

}  // namespace twl::unidrv
