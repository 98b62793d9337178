// The page ends a scanner finds in a job's data fed in pieces, as offsets
// into the whole data. Shared by the scanner's test and its fuzz target.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Twl-PrintMon/page_end_scanner.h"

namespace twl::pm::testing {

// `cuts` are the lengths of the pieces, in order; what they leave over is
// one last piece.
inline std::vector<size_t> PageEndsInPieces(std::span<const uint8_t> data, const std::vector<size_t>& cuts) {
  PageEndScanner scanner;
  std::vector<size_t> ends;
  size_t at = 0;
  auto feed = [&](size_t length) {
    const std::span<const uint8_t> piece = data.subspan(at, length);
    size_t first = 0;
    while (const std::optional<size_t> end = scanner.Next(piece.subspan(first))) {
      ends.push_back(at + first + *end);
      first += *end + 1;
    }
    at += length;
  };
  for (size_t cut : cuts) {
    if (cut > data.size() - at) break;
    feed(cut);
  }
  feed(data.size() - at);
  return ends;
}

}  // namespace twl::pm::testing
