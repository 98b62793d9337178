/*
 * Derives both the writer's byte limit and the bar position from one area size per firmware kind,
 * so the two cannot disagree about the area.
 */
#include "common/upload_pictures/image_capacity.h"

#include <algorithm>

namespace twl::pictures {

uint32_t ImageAreaKilobytes(uint32_t firmware_kind) {
  switch (firmware_kind) {
    case kFirmwareQz2Mb: return 1024;
    case kFirmwareQz4Mb: return 3072;
    default: return 512;
  }
}

uint64_t MaxImageDataBytes(uint32_t firmware_kind) { return uint64_t{ImageAreaKilobytes(firmware_kind)} * 1024 - 30; }

int OccupationPerMille(uint64_t used_bytes, uint32_t firmware_kind) {
  const uint64_t area = uint64_t{ImageAreaKilobytes(firmware_kind)} * 1024;
  // Division rounds down, and the cap applies before the narrowing to int.
  return static_cast<int>(std::min<uint64_t>(used_bytes * 1000 / area, 1000));
}

}  // namespace twl::pictures
