// The package certificate: the certificate with which the package's files are
// signed, carried inside the program (DER bytes of an X.509 certificate, the
// program's resource "CERTIFICATE" 139). Installing and updating the package
// add it to the local machine's "TrustedPublisher" store; uninstalling removes
// it. Failures are not reported to the user: the packages install without it.
// Safe from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace twl::setup {

// The certificate's bytes as the program carries them.
std::span<const uint8_t> PackageCertificateResource();

// Decodes the resource, checks that it is one certificate, and adds it to the
// store, replacing an existing copy. True when it is in the store.
bool AddPackageCertificate();

// Removes the package certificate from the store. True when it is no longer
// there (also when it never was).
bool RemovePackageCertificate();

}  // namespace twl::setup
