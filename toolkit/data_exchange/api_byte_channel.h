// The byte channel of the data exchange and the firmware patch command over a
// channel of the printer access library (libTwl_Api.so), the road every tool
// takes to a printer: through the print monitor's pipe to the port the
// monitor lends it. The upload, firmware patch and service tools link this
// one adapter.
//
// The channel borrows an open Twl_Api_Pio_ handle and never closes it: the
// caller opens it with its own flags and time-out, and closes it after the
// channel is done. Like the handle, the channel belongs to one thread at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/data_exchange/byte_channel.h"

namespace twl::dx {

// The most the monitor hands back for one read request.
inline constexpr uint32_t kApiMostBytesPerRead = 4096;

class ApiByteChannel final : public ByteChannel {
 public:
  // `handle` is a channel from Twl_Api_Pio_PrinterOpen that stays open for the
  // life of this object.
  explicit ApiByteChannel(void* handle) : handle_(handle) {}

  // Hands the bytes to the monitor, which waits up to `timeout_ms` for the
  // printer to take each piece. Returns the count the monitor reports
  // written; 0 when it did not confirm the write, or the handle is bad.
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override;

  // Asks the monitor again and again, for no more than the bytes still
  // missing (at most kApiMostBytesPerRead a time), until all have come or
  // `timeout_ms` (on the platform's tick counter) has passed since the call.
  // Returns the count that came; stops early when a request cannot be sent
  // or the handle is bad.
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override;

  // True when the monitor confirmed that it dropped the printer's unread
  // bytes.
  bool ClearInput() override;

 private:
  void* handle_;
};

}  // namespace twl::dx
