/*
 * Counts NULs byte by byte and carries the count across calls, so a run cut between two pieces
 * still marks its form feed.
 */
#include "Twl-PrintMon/page_end_scanner.h"

#include "common/printer_command_language.h"

namespace twl::pm {

std::optional<size_t> PageEndScanner::Next(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = bytes[i];
    if (b == pcl::kNul) {
      // Stopping at the threshold keeps a long fill from wrapping the counter.
      if (nul_run_ < kPageEndNulRun) ++nul_run_;
      continue;
    }
    const bool page_end = b == pcl::kFormFeed && nul_run_ >= kPageEndNulRun;
    nul_run_ = 0;
    if (page_end) return i;
  }
  return std::nullopt;
}

}  // namespace twl::pm
