// The firmware patch command, which switches the printer's six optional
// firmware patches on or off. The printer does not answer it; its
// information answer carries the patch code in force. Pure builder and a
// sender on the caller's channel; safe from any thread for distinct channels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "common/data_exchange/byte_channel.h"
#include "common/data_exchange/data_exchange_commands.h"

namespace twl::dx {

inline constexpr uint32_t kFirmwarePatchWriteTimeoutMs = 5000;
// Given to the printer to take the new mask before anything else is sent.
inline constexpr uint32_t kFirmwarePatchSettleMs = 250;

// 1B F1 03 05 00 and the mask most significant byte first; bits other than
// 0x01 to 0x20 are sent as 0.
std::array<uint8_t, kFirmwarePatchCommandBytes> FirmwarePatchCommand(uint32_t mask);

// Writes the command's head and then its payload (5000 ms each) and, when
// both were written whole, pauses 250 ms (`pause`, or the platform's Sleep
// when empty). Returns true when both writes were complete; a short head is
// not followed by the payload.
bool SendFirmwarePatch(ByteChannel& channel, uint32_t mask,
                       const std::function<void(uint32_t milliseconds)>& pause = {});

}  // namespace twl::dx
