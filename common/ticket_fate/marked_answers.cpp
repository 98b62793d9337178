/*
 * Finds an answer by the marker answer directly ahead of it, and counts the bytes a reader still
 * lacks for that pair. Both functions scan from the front and place the second head by the
 * marker's length, ignoring the data between. The search demands both heads in full; the count
 * also accepts a pair cut off by the end of the bytes.
 */
#include "common/ticket_fate/marked_answers.h"

#include <algorithm>
#include <array>

namespace twl {
namespace {

using HeadBytes = std::array<uint8_t, sizeof(pcl::AnswerHeader)>;

HeadBytes BytesOf(pcl::AnswerHeader head) { return {head.esc, head.family, head.id, head.length}; }

// From the marker's first byte to the first byte behind the head of the answer behind it.
size_t HeadsSize(pcl::AnswerHeader marker) { return 2 * sizeof(pcl::AnswerHeader) + marker.length; }

// Whether what `bytes` holds of `head` from `at` on matches it.
bool MatchesAsFarAsThere(std::span<const uint8_t> bytes, size_t at, const HeadBytes& head) {
  for (size_t i = 0; i < head.size() && at + i < bytes.size(); ++i) {
    if (bytes[at + i] != head[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<size_t> FindAnswerBehindMarker(std::span<const uint8_t> bytes, pcl::AnswerHeader marker,
                                             pcl::AnswerHeader first) {
  const HeadBytes marker_bytes = BytesOf(marker);
  const HeadBytes first_bytes = BytesOf(first);
  const size_t first_at = sizeof(pcl::AnswerHeader) + marker.length;
  for (auto from = bytes.begin();;) {
    const auto found = std::search(from, bytes.end(), marker_bytes.begin(), marker_bytes.end());
    // Without a match `found` is the end and the distance 0, so this also ends a failed search;
    // otherwise it keeps the comparison below inside `bytes`.
    if (static_cast<size_t>(bytes.end() - found) < HeadsSize(marker)) return std::nullopt;
    if (std::equal(first_bytes.begin(), first_bytes.end(), found + static_cast<std::ptrdiff_t>(first_at))) {
      return static_cast<size_t>(found - bytes.begin()) + first_at;
    }
    // One byte on, not past the whole answer: the right marker may begin within the bytes just
    // rejected.
    from = found + 1;
  }
}

size_t BytesBeforeMarkedAnswer(std::span<const uint8_t> bytes, pcl::AnswerHeader marker, pcl::AnswerHeader first,
                               size_t behind) {
  const HeadBytes marker_bytes = BytesOf(marker);
  const HeadBytes first_bytes = BytesOf(first);
  const size_t first_at = sizeof(pcl::AnswerHeader) + marker.length;
  const size_t whole = HeadsSize(marker) + behind;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (MatchesAsFarAsThere(bytes, at, marker_bytes) && MatchesAsFarAsThere(bytes, at + first_at, first_bytes)) {
      // Taking the larger first keeps the unsigned difference from wrapping: with `whole` 48 and
      // `at` 2, 40 bytes give 10 and 60 give 0.
      return std::max(at + whole, bytes.size()) - bytes.size();
    }
  }
  return whole;
}

}  // namespace twl
