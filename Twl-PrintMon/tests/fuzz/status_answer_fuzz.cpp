// Whatever the printer sends after a job: the status answer found is the 14
// bytes behind the first whole status head, and reading it never fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Twl-PrintMon/ticket_fate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<twl::PrinterStatusResponse> found = twl::pm::FindStatusAnswer(bytes);
  const uint8_t head[4] = {0x1B, 0xFF, 0x02, 0x0E};
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(head), std::end(head));
  const bool whole = at != bytes.end() && static_cast<size_t>(bytes.end() - at) >= sizeof head + 14;
  if (found.has_value() != whole) std::abort();
  if (found) {
    if (std::memcmp(&*found, &*(at + sizeof head), sizeof *found) != 0) std::abort();
    const twl::pm::TicketStatus status = twl::pm::ReadTicketStatus(*found);
    if (status.fault.size() > 16) std::abort();
  }
  return 0;
}
