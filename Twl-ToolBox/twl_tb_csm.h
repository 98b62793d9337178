// Tool-box checksums (`Csm`): the CRC-16/X-25 and the CRC-32 that protect what
// the package exchanges with the printer and stores in upload files
// (algorithms in common/checksum.h).
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>

#include "common/export.h"

extern "C" {

// CRC-16/X-25 of `count` bytes, each call from the initial value. A count of
// 0 or below, or null bytes, gives the value of the empty input, 0x0000.
TWL_EXPORT uint16_t Twl_Tb_Csm_CalcCrc16(const uint8_t* bytes, int32_t count);

// CRC-32 of `count` bytes, each call from the initial value. A count of 0 or
// below, or null bytes, gives the value of the empty input, 0x00000000.
TWL_EXPORT uint32_t Twl_Tb_Csm_CalcCrc32(const uint8_t* bytes, int32_t count);

}  // extern "C"
