/*
 * Reads and stores bit fields: with mask 0xF0, reading 0xAB gives 0xA and storing 5 gives 0x5B.
 */
#include "Twl-ToolBox/twl_tb_lbm.h"

#include <bit>

extern "C" {

uint32_t Twl_Tb_Lbm_GetValueFromBitArea(uint32_t word, uint32_t mask) {
  // For mask 0 the shift would be 32, which is undefined for a 32-bit word.
  if (mask == 0) return 0;
  return (word & mask) >> std::countr_zero(mask);
}

uint32_t Twl_Tb_Lbm_SetValueInBitArea(uint32_t word, uint32_t value, uint32_t mask) {
  if (mask == 0) return word;
  return (word & ~mask) | ((value << std::countr_zero(mask)) & mask);
}

}  // extern "C"
