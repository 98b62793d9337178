// The printer's side of the data exchange: takes the start request, the data
// packets and the end request, and decides the status of each answer. What it
// accepts it hands back as the blocks of an upload file's block area, each
// checked against its CRC-16.
//
// Checks, in order, at the start: a payload of 8 bytes (else PACKET SIZE
// MISMATCH), mode 0 (MODE NOT SUPPORTED), a content mask of named types only
// (DATA TYPE MISMATCH), a size the flash can take (OUT OF MEMORY). At the end:
// an exchange under way (NO EXCHANGE ACTIVE), a 2-byte CRC and no empty packet
// meanwhile (PACKET SIZE MISMATCH), no more data than announced (DATA SIZE
// MISMATCH), no less (DATA MISSING), the CRC-16 of all data (DATA CHECKSUM
// MISMATCH), a block chain that fills the data (DATA CONTENTS MISMATCH), each
// block's CRC-16 (DATA CHECKSUM MISMATCH), and named block types that match
// the announced mask (DATA TYPE MISMATCH). Every end closes the exchange; a new
// start abandons one under way. Packets outside an exchange are counted and
// dropped. Not thread-safe; the printer owns it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/printer_state.h"

namespace twl::sim {

// The most one exchange may announce: what the flash keeps free for uploads.
inline constexpr uint32_t kUploadCapacity = 4u << 20;

struct ReceivedBlock {
  uint16_t type = 0;
  UploadedBlock block;
};

class DataExchangeReceiver {
 public:
  DataExchangeReceiver() = default;
  DataExchangeReceiver(const DataExchangeReceiver&) = delete;
  DataExchangeReceiver& operator=(const DataExchangeReceiver&) = delete;

  // The start request's payload; returns the status to answer. Only an
  // accepted start opens an exchange.
  uint8_t Start(std::span<const uint8_t> parameters);
  // One packet's data bytes.
  void Packet(std::span<const uint8_t> data);
  // The end request's payload; returns the status to answer and, when it is
  // 0, the blocks received in `blocks`.
  uint8_t End(std::span<const uint8_t> parameters, std::vector<ReceivedBlock>& blocks);
  // Drops an exchange under way (the printer restarts).
  void Abandon();

  bool active() const { return active_; }
  uint32_t announced_size() const { return size_; }
  uint64_t received() const { return received_; }
  uint64_t stray_packets() const { return stray_packets_; }

 private:
  uint8_t Finish(std::span<const uint8_t> parameters, std::vector<ReceivedBlock>& blocks) const;

  bool active_ = false;
  uint16_t content_mask_ = 0;
  uint32_t size_ = 0;
  std::vector<uint8_t> data_;  // never more than size_
  uint64_t received_ = 0;      // may run past size_
  bool empty_packet_ = false;
  uint64_t stray_packets_ = 0;
};

}  // namespace twl::sim
