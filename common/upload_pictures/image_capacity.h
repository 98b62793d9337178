// The capacity rules of the printer's image area, by the kind of printer
// firmware the images are built for. Capacity is judged twice: the image
// tool offers "Create" only while the pictures' rows take between 1 and
// 524287 bytes (a fixed bound, whatever the firmware), and its writer refuses
// block data (entry heads included) beyond the area's size less 30 bytes.
//
// Pure functions and constants; safe from any thread.
#pragma once

#include <cstdint>

namespace twl::pictures {

// The kind of printer firmware; any other stored value counts as kTrevalo.
enum PrinterFirmwareKind : uint32_t {
  kFirmwareTrevalo = 0,   // 512 KB image area
  kFirmwareQz2Mb = 1,     // QZ firmware with 2 MB flash memory: 1024 KB
  kFirmwareQz4Mb = 2,     // QZ firmware with 4 MB flash memory: 3072 KB
};

// The image area in KB of a stored kind (512, 1024 or 3072).
uint32_t ImageAreaKilobytes(uint32_t firmware_kind);

// The most bytes of rows with which "Create" is offered.
inline constexpr uint64_t kMaxUsedBytesToCreate = 524287;

// Whether "Create" is offered for pictures whose rows take `used_bytes`
// (the firmware kind plays no part).
constexpr bool UsedBytesAllowCreate(uint64_t used_bytes) {
  return used_bytes >= 1 && used_bytes <= kMaxUsedBytesToCreate;
}

// The most block data bytes the writer stores for a kind: the area less 30.
uint64_t MaxImageDataBytes(uint32_t firmware_kind);

// The occupation bar's position (0 to 1000, the bar's range) for rows of
// `used_bytes`; above the area the bar stays full.
int OccupationPerMille(uint64_t used_bytes, uint32_t firmware_kind);

}  // namespace twl::pictures
