/*
 * Builds GUIDs from the kernel's random bytes and prints them in registry form.
 */
#include "platform/core/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/last_error.h"

namespace platform {

std::optional<Guid> CreateGuid() {
  uint8_t bytes[sizeof(Guid)];
  size_t have = 0;
  while (have < sizeof(bytes)) {
    // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop resumes
    // after the bytes it already has.
    const ssize_t got = getrandom(bytes + have, sizeof(bytes) - have, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      SetLastError(kErrorGenFailure);
      return std::nullopt;
    }
    have += static_cast<size_t>(got);
  }
  Guid guid;
  std::memcpy(&guid, bytes, sizeof(guid));
  // Only the top four bits change: 0xABCD becomes 0x4BCD.
  guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);  // version 4: random
  // The top two bits become binary 10, so 0xFF turns into 0xBF.
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return guid;
}

std::string GuidToString(const Guid& guid) {
  // One byte more than the text, for the NUL that snprintf writes.
  char text[kGuidTextLength + 1];
  std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return std::string(text, kGuidTextLength);
}

}  // namespace platform
