// Finds the page ends in a print job's data: a form feed (0x0C) that directly
// follows a run of at least ten NUL bytes. The data comes in pieces cut
// wherever the spooler cut it, so the run of NULs is kept from one piece to
// the next.
//
// A scanner belongs to one job at a time; not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace twl::pm {

// NULs needed before a form feed that ends a page.
inline constexpr uint32_t kPageEndNulRun = 10;

class PageEndScanner {
 public:
  // Forgets the run of NULs (a new job begins).
  void Reset() { nul_run_ = 0; }

  // The offset of the first page-ending form feed in `bytes`, having taken
  // in every byte up to and including it; nullopt after taking in all bytes
  // when none ends a page. Call again with the rest after a found form feed.
  std::optional<size_t> Next(std::span<const uint8_t> bytes);

 private:
  uint32_t nul_run_ = 0;
};

}  // namespace twl::pm
