#include "toolkit/data_exchange/api_byte_channel.h"

#include <algorithm>
#include <limits>

#include "Twl-Api/twl_api.h"
#include "platform/core/tick.h"

namespace twl::dx {
namespace {

// The access library counts in int; a larger span goes in pieces it can count.
constexpr size_t kMostBytesPerCall = std::numeric_limits<int>::max();

// When the monitor answers at once with nothing (it did not hold the port a
// moment, or the port read failed), the next request waits this long, so
// that a long time-out is not spent hammering the pipe.
constexpr uint32_t kPauseAfterEmptyReadMs = 5;

}  // namespace

size_t ApiByteChannel::Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) {
  size_t written = 0;
  while (written < bytes.size()) {
    const size_t piece = std::min(bytes.size() - written, kMostBytesPerCall);
    const int result =
        Twl_Api_Pio_PrinterWrite(handle_, bytes.data() + written, static_cast<uint32_t>(piece), timeout_ms);
    if (result <= 0) break;
    // The monitor's count never stands for more than it was given.
    written += std::min(static_cast<size_t>(result), piece);
    if (static_cast<size_t>(result) < piece) break;
  }
  return written;
}

size_t ApiByteChannel::Read(std::span<uint8_t> bytes, uint32_t timeout_ms) {
  const uint32_t start = platform::TickCount();
  size_t got = 0;
  while (got < bytes.size()) {
    const uint32_t elapsed = platform::TickCount() - start;  // wraps with the counter
    const uint32_t left = elapsed < timeout_ms ? timeout_ms - elapsed : 0;
    // Asking for more than is missing could take bytes of a later answer
    // from the port, and they would be lost with this request's surplus.
    const auto wanted = static_cast<uint32_t>(std::min<size_t>(bytes.size() - got, kApiMostBytesPerRead));
    const int result = Twl_Api_Pio_PrinterRead(handle_, bytes.data() + got, wanted, left);
    if (result < 0) break;  // a bad handle, or the request never reached the monitor
    got += std::min(static_cast<size_t>(result), static_cast<size_t>(wanted));
    if (got == bytes.size() || left == 0) break;
    if (result == 0) {
      const uint32_t now_elapsed = platform::TickCount() - start;
      if (now_elapsed >= timeout_ms) break;
      platform::Sleep(std::min(kPauseAfterEmptyReadMs, timeout_ms - now_elapsed));
    }
  }
  return got;
}

bool ApiByteChannel::ClearInput() { return Twl_Api_Pio_PrinterReadClear(handle_) == 1; }

}  // namespace twl::dx
