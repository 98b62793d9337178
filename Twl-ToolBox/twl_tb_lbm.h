// Tool-box bit fields (`Lbm`): a value kept under a mask inside a 32-bit word.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>

#include "common/export.h"

extern "C" {

// (word AND mask) shifted down so that the mask's lowest set bit is bit 0;
// 0 for mask 0.
TWL_EXPORT uint32_t Twl_Tb_Lbm_GetValueFromBitArea(uint32_t word, uint32_t mask);

// The word with the bits under the mask replaced by the value shifted up to
// the mask's lowest set bit (value bits outside the mask are dropped); the
// word unchanged for mask 0.
TWL_EXPORT uint32_t Twl_Tb_Lbm_SetValueInBitArea(uint32_t word, uint32_t value, uint32_t mask);

}  // extern "C"
