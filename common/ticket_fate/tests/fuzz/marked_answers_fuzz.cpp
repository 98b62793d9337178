// Whatever the printer sends ahead of an inquiry's own answers: the answer
// found behind a marker is the first such pair in the bytes, and a reader
// that asks for the bytes still wanted never asks for more than the fewest
// that could complete a pair (two input bytes choose the marker and the
// answer wanted among the record answers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "common/ticket_fate/marked_answers.h"
#include "common/printer_command_language.h"

namespace {

twl::pcl::AnswerHeader HeadOf(uint8_t choice) {
  const twl::pcl::RecordAnswer& answer = twl::pcl::kRecordAnswers[choice % std::size(twl::pcl::kRecordAnswers)];
  return twl::pcl::MakeAnswerHeader(answer.id, answer.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const twl::pcl::AnswerHeader marker = HeadOf(data[0]);
  const twl::pcl::AnswerHeader first = HeadOf(data[1]);
  const std::vector<uint8_t> bytes(data + 2, data + size);
  const uint8_t marker_bytes[4] = {marker.esc, marker.family, marker.id, marker.length};
  const uint8_t first_bytes[4] = {first.esc, first.family, first.id, first.length};
  const size_t first_at = 4 + marker.length;
  const size_t heads = first_at + 4;

  std::optional<size_t> expected;
  for (size_t i = 0; i + heads <= bytes.size() && !expected; ++i) {
    if (std::memcmp(bytes.data() + i, marker_bytes, 4) == 0 &&
        std::memcmp(bytes.data() + i + first_at, first_bytes, 4) == 0) {
      expected = i + first_at;
    }
  }
  const std::optional<size_t> found = twl::FindAnswerBehindMarker(bytes, marker, first);
  if (found != expected) std::abort();

  const size_t wanted = twl::BytesBeforeMarkedAnswer(bytes, marker, first, 0);
  if ((wanted == 0) != found.has_value()) std::abort();
  if (found) return 0;
  if (wanted > heads) std::abort();
  // The printer's own marker answer and the head behind it, sent next: fewer
  // bytes than wanted never complete a pair, the wanted ones may, all do.
  std::vector<uint8_t> own(marker_bytes, marker_bytes + 4);
  own.resize(first_at, 0xA5);
  own.insert(own.end(), first_bytes, first_bytes + 4);
  std::vector<uint8_t> more = bytes;
  more.insert(more.end(), own.begin(), own.begin() + static_cast<std::ptrdiff_t>(wanted - 1));
  if (twl::FindAnswerBehindMarker(more, marker, first)) std::abort();
  more.insert(more.end(), own.begin() + static_cast<std::ptrdiff_t>(wanted - 1), own.end());
  if (!twl::FindAnswerBehindMarker(more, marker, first)) std::abort();
  return 0;
}
