/*
 * Turns block type numbers into display names through one table indexed by type, which both
 * functions read.
 */
#include "common/upload_file/upload_content.h"

#include <array>

namespace twl::upload {
namespace {

constexpr std::array<std::string_view, kNamedContentTypes> kNames = {
    "FIRMWARE", "FONT-#1",      "LOGO",          "FONT-#2",      "DATA",       "WIDE-FONT",
    "IMAGES",   "STANDARD-FONT", "CUSTOMER-FONT", "FACTORY-FONT", "CODE-PAGES", "TICKET-VALIDATION",
};

}  // namespace

std::string_view ContentTypeName(uint32_t type) { return type < kNames.size() ? kNames[type] : std::string_view(); }

std::string ContentNames(uint16_t mask) {
  std::string names;
  for (uint16_t type = 0; type < kNamedContentTypes; ++type) {
    // Mask 0x0005 gives "FIRMWARE, LOGO"; bits 12 to 15 are not tested, so 0x1000 alone gives
    // "UNDEFINED".
    if ((mask >> type & 1) == 0) continue;
    if (!names.empty()) names += ", ";
    names += kNames[type];
  }
  return names.empty() ? "UNDEFINED" : names;
}

}  // namespace twl::upload
