// Any bytes as an encoded certificate: decoded without a crash, and what is
// accepted decodes again to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/install/certificate_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace pi = platform::install;
  const auto certificate = pi::DecodeCertificate(std::span<const uint8_t>(data, size));
  if (!certificate) return 0;
  const auto again = pi::DecodeCertificate(certificate->der);
  if (!again || again->der != certificate->der || again->thumbprint != certificate->thumbprint) std::abort();
  if (certificate->thumbprint.size() != 40) std::abort();
  return 0;
}
