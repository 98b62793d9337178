/*
 * Decodes the certificate bytes built into the program anew on each call, then adds the result to
 * the trusted-publisher store or deletes it there; no state is kept between calls.
 */
#include "Twl-SetupWindow/package_certificate.h"

#include "platform/core/last_error.h"
#include "platform/install/certificate_store.h"

namespace twl::setup {

// Generated from Twl-Setup.cer by the build.
extern const uint8_t kPackageCertificateBytes[];
extern const size_t kPackageCertificateSize;

namespace pi = platform::install;

std::span<const uint8_t> PackageCertificateResource() { return {kPackageCertificateBytes, kPackageCertificateSize}; }

bool AddPackageCertificate() {
  const auto certificate = pi::DecodeCertificate(PackageCertificateResource());
  return certificate && pi::AddCertificateToStore(pi::kTrustedPublisherStore, *certificate, true);
}

bool RemovePackageCertificate() {
  const auto certificate = pi::DecodeCertificate(PackageCertificateResource());
  if (!certificate) return false;
  // A certificate that was not found counts as removed; the error is read directly after the
  // failed delete.
  return pi::DeleteCertificateFromStore(pi::kTrustedPublisherStore, certificate->thumbprint) ||
         platform::GetLastError() == pi::kErrorCertificateNotFound;
}

}  // namespace twl::setup
