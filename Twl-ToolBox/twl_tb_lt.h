// Tool-box time stamps (`Lt`): values of the machine's 32-bit millisecond tick
// counter, which every process shares, and their age across the wrap.
//
// Safe from any thread.
#pragma once

#include <cstdint>

#include "common/export.h"

extern "C" {

// The current tick (milliseconds, wrapping after about 49.7 days).
TWL_EXPORT uint32_t Twl_Tb_Lt_GetStampMs(void);

// now - stamp; when the counter has wrapped since the stamp (now below the
// stamp) one less than the modular difference, as the stored stamps of the
// package have always been aged.
TWL_EXPORT uint32_t Twl_Tb_Lt_GetAgeMs(uint32_t stamp);

// 1 when the stamp's age is at least `ms`, else 0.
TWL_EXPORT int Twl_Tb_Lt_IsTimeOutMs(uint32_t stamp, uint32_t ms);

}  // extern "C"
