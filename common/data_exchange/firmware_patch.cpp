/*
 * Builds the firmware patch command as one array, then writes it as head and payload and pauses.
 * Success means both writes were complete; no answer is read.
 */
#include "common/data_exchange/firmware_patch.h"

#include <span>

#include "platform/core/tick.h"

namespace twl::dx {

std::array<uint8_t, kFirmwarePatchCommandBytes> FirmwarePatchCommand(uint32_t mask) {
  // Drops unknown bits: a mask of 0xFFFFFFFF ends the command with 00 00 00 3F.
  const uint32_t sent = mask & kFirmwarePatchBits;
  return {pcl::kEsc,
          pcl::kFamilyFirmwarePatch,
          kFirmwarePatchCode,
          kFirmwarePatchLength,
          0x00,
          static_cast<uint8_t>(sent >> 24),
          static_cast<uint8_t>(sent >> 16),
          static_cast<uint8_t>(sent >> 8),
          static_cast<uint8_t>(sent)};
}

bool SendFirmwarePatch(ByteChannel& channel, uint32_t mask, const std::function<void(uint32_t)>& pause) {
  const std::array<uint8_t, kFirmwarePatchCommandBytes> command = FirmwarePatchCommand(mask);
  const std::span<const uint8_t> head = std::span(command).first(4);
  const std::span<const uint8_t> payload = std::span(command).subspan(4);
  // A short write returns at once, without the payload or the pause.
  if (channel.Write(head, kFirmwarePatchWriteTimeoutMs) != head.size()) return false;
  if (channel.Write(payload, kFirmwarePatchWriteTimeoutMs) != payload.size()) return false;
  if (pause) {
    pause(kFirmwarePatchSettleMs);
  } else {
    platform::Sleep(kFirmwarePatchSettleMs);
  }
  return true;
}

}  // namespace twl::dx
