#include "Twl-ToolBox/twl_tb_csm.h"

#include <cstddef>
#include <span>

#include "common/checksum.h"

namespace {

// A negative count is a caller's mistake; reading nothing is the only answer
// that cannot reach outside the caller's buffer.
std::span<const uint8_t> InputOf(const uint8_t* bytes, int32_t count) {
  if (bytes == nullptr || count <= 0) return {};
  return {bytes, static_cast<size_t>(count)};
}

}  // namespace

extern "C" {

uint16_t Twl_Tb_Csm_CalcCrc16(const uint8_t* bytes, int32_t count) { return twl::Crc16X25(InputOf(bytes, count)); }

uint32_t Twl_Tb_Csm_CalcCrc32(const uint8_t* bytes, int32_t count) { return twl::Crc32(InputOf(bytes, count)); }

}  // extern "C"
