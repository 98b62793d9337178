// The bytes of the data exchange, which carries the block area of a binary
// upload file into the printer's flash memory, and of the firmware patch
// command; shared by the package's sender and the simulated printer.
//
//   start request   1B FF 20 08, u16 0, u16 content mask, u32 size
//   start answer    1B FF 21 01, DataExchangeStatus
//   data packet     1B FF 22 n, n data bytes (1..255); not answered
//   end request     1B FF 24 02, u16 CRC-16/X-25 of every data byte sent
//   end answer      1B FF 25 01, DataExchangeStatus
//   firmware patch  1B F1 03 05, 00, u32 mask (most significant byte first);
//                   not answered
//
// The fields of the data exchange are little-endian. Constants only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/printer_command_language.h"

namespace twl::dx {

inline constexpr uint8_t kStartRequest = 0x20;
inline constexpr uint8_t kStartRequestLength = 8;
inline constexpr uint8_t kDataPacket = 0x22;
inline constexpr uint8_t kEndRequest = 0x24;
inline constexpr uint8_t kEndRequestLength = 2;
inline constexpr uint8_t kStartAnswer = pcl::kAnswerExchangeStart;
inline constexpr uint8_t kEndAnswer = pcl::kAnswerExchangeEnd;
inline constexpr uint8_t kStatusLength = pcl::kLengthExchangeStatus;

// Offsets in the start request's payload.
inline constexpr size_t kStartModeOffset = 0;         // u16, always 0
inline constexpr size_t kStartContentMaskOffset = 2;  // u16
inline constexpr size_t kStartSizeOffset = 4;         // u32

// A packet carries at most this many data bytes (one length byte).
inline constexpr size_t kMaxPacketData = 255;
inline constexpr size_t kPacketHeadBytes = 4;
inline constexpr size_t kAnswerHeadBytes = 4;

inline constexpr uint8_t kFirmwarePatchCode = 0x03;
inline constexpr uint8_t kFirmwarePatchLength = 5;
inline constexpr size_t kFirmwarePatchCommandBytes = 4 + kFirmwarePatchLength;
// The six patches the firmware knows; the other bits always go out as 0.
inline constexpr uint32_t kFirmwarePatchBits = 0x3F;

// The printer's verdict on a start or end request.
enum DataExchangeStatus : uint8_t {
  kStatusAccepted = 0x00,
  kStatusProtocolNotSupported = 0x01,
  kStatusModeNotSupported = 0x02,
  kStatusPacketSizeMismatch = 0x03,
  kStatusDataTypeMismatch = 0x04,
  kStatusDataSizeMismatch = 0x05,
  kStatusDataChecksumMismatch = 0x06,
  kStatusDataMissing = 0x07,
  kStatusExchangeIdMismatch = 0x08,
  kStatusNoExchangeActive = 0x09,
  kStatusFlashFailure = 0x0A,
  kStatusDataContentsMismatch = 0x0B,
  kStatusFirmwareInvalid = 0x0C,
  kStatusFirmwareTooOld = 0x0D,
  kStatusOutOfMemory = 0x0E,
  kStatusHardwareMismatch = 0x0F,
};

}  // namespace twl::dx
