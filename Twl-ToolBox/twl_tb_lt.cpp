#include "Twl-ToolBox/twl_tb_lt.h"

#include "platform/core/tick.h"

extern "C" {

uint32_t Twl_Tb_Lt_GetStampMs(void) { return platform::TickCount(); }

uint32_t Twl_Tb_Lt_GetAgeMs(uint32_t stamp) {
  const uint32_t now = platform::TickCount();
  // Across the wrap every reader of stored stamps ages them one millisecond
  // short; the print monitor's own copy does the same, so ages agree.
  if (now < stamp) return now - stamp - 1;
  return now - stamp;
}

int Twl_Tb_Lt_IsTimeOutMs(uint32_t stamp, uint32_t ms) { return Twl_Tb_Lt_GetAgeMs(stamp) >= ms ? 1 : 0; }

}  // extern "C"
