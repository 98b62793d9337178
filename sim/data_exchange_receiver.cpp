/*
 * Takes an exchange from Start through its Packet calls to End, holding the data in memory until
 * the end request decides on all of it. Finish makes the checks without changing the receiver; End
 * then clears the exchange whatever the result, and hands out blocks only with the accepted
 * status. The count of stray packets is the one member that outlives an exchange.
 */
#include "sim/data_exchange_receiver.h"

#include <algorithm>

#include "common/checksum.h"
#include "common/data_exchange/data_exchange_commands.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"

namespace twl::sim {

uint8_t DataExchangeReceiver::Start(std::span<const uint8_t> p) {
  // Comes before the checks, so even a refused start closes the exchange under way.
  Abandon();
  if (p.size() != dx::kStartRequestLength) return dx::kStatusPacketSizeMismatch;
  const uint16_t mode = static_cast<uint16_t>(p[dx::kStartModeOffset] | p[dx::kStartModeOffset + 1] << 8);
  const uint16_t mask =
      static_cast<uint16_t>(p[dx::kStartContentMaskOffset] | p[dx::kStartContentMaskOffset + 1] << 8);
  uint32_t size = 0;
  // The size is little-endian and read from its highest byte down: 00 10 00 00 gives 0x1000, or
  // 4096.
  for (size_t i = 4; i-- > 0;) size = size << 8 | p[dx::kStartSizeOffset + i];
  if (mode != 0) return dx::kStatusModeNotSupported;
  if (mask >> upload::kNamedContentTypes != 0) return dx::kStatusDataTypeMismatch;
  if (size > kUploadCapacity) return dx::kStatusOutOfMemory;
  active_ = true;
  content_mask_ = mask;
  size_ = size;
  data_.reserve(size);
  return dx::kStatusAccepted;
}

void DataExchangeReceiver::Packet(std::span<const uint8_t> data) {
  if (!active_) {
    ++stray_packets_;
    return;
  }
  if (data.empty()) empty_packet_ = true;
  received_ += data.size();
  // Bytes beyond the announced size are counted, not kept.
  const size_t room = size_ - data_.size();
  // With 10 bytes announced and 8 held, a packet of 5 stores 2 and brings received_ to 13, which
  // Finish reports as a size mismatch.
  data_.insert(data_.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(std::min(room, data.size())));
}

uint8_t DataExchangeReceiver::End(std::span<const uint8_t> parameters, std::vector<ReceivedBlock>& blocks) {
  blocks.clear();
  if (!active_) return dx::kStatusNoExchangeActive;
  const uint8_t status = Finish(parameters, blocks);
  if (status != dx::kStatusAccepted) blocks.clear();
  Abandon();
  return status;
}

uint8_t DataExchangeReceiver::Finish(std::span<const uint8_t> p, std::vector<ReceivedBlock>& blocks) const {
  if (p.size() != dx::kEndRequestLength || empty_packet_) return dx::kStatusPacketSizeMismatch;
  if (received_ > size_) return dx::kStatusDataSizeMismatch;
  if (received_ < size_) return dx::kStatusDataMissing;
  // Past both size tests received_ equals size_, so data_ holds every byte that was sent.
  if (Crc16X25(data_) != static_cast<uint16_t>(p[0] | p[1] << 8)) return dx::kStatusDataChecksumMismatch;
  const upload::BlockWalk walk = upload::WalkUploadBlocks(data_);
  if (!walk.complete()) return dx::kStatusDataContentsMismatch;
  // A separate loop, so a bad checksum in a later block is reported before an unknown type in an
  // earlier one.
  for (const upload::UploadBlock& block : walk.blocks) {
    if (!block.checksum_matches()) return dx::kStatusDataChecksumMismatch;
  }
  for (const upload::UploadBlock& block : walk.blocks) {
    if (block.type >= upload::kNamedContentTypes) return dx::kStatusDataTypeMismatch;
  }
  if (walk.content_mask != content_mask_) return dx::kStatusDataTypeMismatch;
  for (const upload::UploadBlock& block : walk.blocks) {
    blocks.push_back({block.type, {block.name, std::vector<uint8_t>(block.data.begin(), block.data.end())}});
  }
  return dx::kStatusAccepted;
}

void DataExchangeReceiver::Abandon() {
  active_ = false;
  content_mask_ = 0;
  size_ = 0;
  data_.clear();
  // clear() alone would keep the capacity, up to 4 MiB after a large upload.
  data_.shrink_to_fit();
  received_ = 0;
  empty_packet_ = false;
}

}  // namespace twl::sim
