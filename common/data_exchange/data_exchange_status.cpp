/*
 * Turns a status byte into display text by using it as the index into a fixed table, with one
 * fallback text beyond its end.
 */
#include "common/data_exchange/data_exchange_status.h"

#include <array>

namespace twl::dx {

std::string_view DataExchangeStatusText(uint8_t status) {
  // Order matters: an entry's position is its status value, so 0x05 finds DATA SIZE MISMATCH.
  static constexpr std::array<std::string_view, 16> kTexts = {
      "",
      "PROTOCOL NOT SUPPORTED",
      "MODE NOT SUPPORTED",
      "PACKET SIZE MISMATCH",
      "DATA TYPE MISMATCH",
      "DATA SIZE MISMATCH",
      "DATA CHECKSUM MISMATCH",
      "DATA MISSING",
      "EXCHANGE ID MISMATCH",
      "NO EXCHANGE ACTIVE",
      "FLASH FAILURE",
      "DATA CONTENTS MISMATCH",
      "FIRMWARE INVALID",
      "FIRMWARE TOO OLD",
      "OUT OF MEMORY",
      "HARDWARE MISMATCH",
  };
  return status < kTexts.size() ? kTexts[status] : "UNDEFINED";
}

}  // namespace twl::dx
