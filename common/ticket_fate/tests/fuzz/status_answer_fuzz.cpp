// Whatever the printer sends after a ticket: the status answer found is the 14
// bytes behind the first whole status answer that directly follows a whole
// presenter answer, and reading it never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/ticket_fate/ticket_fate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::optional<twl::PrinterStatusResponse> found = twl::FindOwnStatusAnswer(bytes);
  const uint8_t mark[4] = {0x1B, 0xFF, 0x06, 0x1A};
  const uint8_t head[4] = {0x1B, 0xFF, 0x02, 0x0E};
  constexpr size_t kStatusAt = sizeof mark + 26 + sizeof head;
  std::optional<size_t> first;
  for (size_t i = 0; i + kStatusAt + 14 <= size && !first; ++i) {
    if (std::memcmp(data + i, mark, sizeof mark) == 0 &&
        std::memcmp(data + i + kStatusAt - sizeof head, head, sizeof head) == 0) {
      first = i;
    }
  }
  if (found.has_value() != first.has_value()) std::abort();
  if (found) {
    if (std::memcmp(&*found, data + *first + kStatusAt, sizeof *found) != 0) std::abort();
    const twl::TicketStatus status = twl::ReadTicketStatus(*found);
    if (status.fault.size() > 16) std::abort();
  }
  return 0;
}
