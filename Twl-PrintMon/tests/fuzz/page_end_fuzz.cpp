// Job data in random pieces: the page ends found never depend on where the
// data was cut, and each is a form feed after at least ten NULs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Twl-PrintMon/tests/page_ends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first bytes choose the cuts, the rest is the job's data.
  const size_t cut_count = data[0] % 8;
  if (size < 1 + cut_count) return 0;
  std::vector<size_t> cuts(data + 1, data + 1 + cut_count);
  const std::span<const uint8_t> job(data + 1 + cut_count, size - 1 - cut_count);
  const std::vector<size_t> whole = twl::pm::testing::PageEndsInPieces(job, {});
  if (twl::pm::testing::PageEndsInPieces(job, cuts) != whole) std::abort();
  for (size_t end : whole) {
    if (job[end] != 0x0C || end < 10) std::abort();
    for (size_t i = end - 10; i < end; ++i) {
      if (job[i] != 0) std::abort();
    }
  }
  return 0;
}
