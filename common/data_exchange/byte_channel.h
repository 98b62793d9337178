// The byte channel to one printer that the data exchange and the firmware
// patch command travel on: what they need of a connection, and no more. The
// printer access library's channel is one such channel; the tests and the
// benchmark use channels straight to a simulated printer.
//
// A channel is used by one thread at a time; implementations say what else
// they allow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace twl::dx {

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;

  // Writes `bytes`, waiting at most `timeout_ms` for the printer to take
  // them. Returns how many were written: all of them, or fewer on time-out
  // or failure (a short write).
  virtual size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) = 0;

  // Reads exactly `bytes.size()` bytes, waiting at most `timeout_ms` for all
  // of them. Returns how many arrived: all of them, or fewer on time-out or
  // failure (a short read).
  virtual size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) = 0;

  // Discards what the printer has sent and nobody has read. Returns false
  // when the channel could not do it.
  virtual bool ClearInput() = 0;

 protected:
  ByteChannel() = default;
  ByteChannel(const ByteChannel&) = delete;
  ByteChannel& operator=(const ByteChannel&) = delete;
};

}  // namespace twl::dx
