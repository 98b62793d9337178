// The machine's certificate stores, as far as a setup program uses them: the
// certificate that a driver package's files are signed with is added to the
// local machine's "TrustedPublisher" store when the package is installed, and
// removed with the package.
//
// Certificates are kept where the system keeps a local machine store,
// HKLM\SOFTWARE\Microsoft\SystemCertificates\<store>\Certificates\<thumbprint>,
// value "Blob" (binary): the certificate's DER bytes. The thumbprint is the
// SHA-1 digest of those bytes as 40 upper-case hex digits.
//
// Every certificate is decoded and checked before it is stored: bytes that are
// not exactly one X.509 certificate are refused. Changing a store is for
// administrators (platform/access). Failures return false or nothing and set
// the thread last error. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::install {

// The store of the publishers whose signed packages the machine trusts.
inline constexpr std::string_view kTrustedPublisherStore = "TrustedPublisher";

// The certificate functions' own error numbers.
inline constexpr uint32_t kErrorCertificateExists = 0x80092005;    // the store holds it already
inline constexpr uint32_t kErrorCertificateNotFound = 0x80092004;  // the store does not hold it

struct Certificate {
  std::vector<uint8_t> der;  // the certificate as stored
  std::string thumbprint;    // SHA-1 of `der`, 40 upper-case hex digits
  std::string subject;       // the subject's name, for people ("/O=.../CN=...")
};

// Decodes a certificate given as DER bytes, as PEM text, as Base64 text of
// the DER bytes, or as hex digits of them (white space between the digits is
// allowed). Nothing with kErrorInvalidData for anything else, including more
// than one certificate or bytes after it.
std::optional<Certificate> DecodeCertificate(std::span<const uint8_t> encoded);

// Adds the certificate to the local machine's store of that name, creating
// the store when the machine has none yet. A copy already in the store is
// replaced when `replace_existing`, else the call fails with
// kErrorCertificateExists. False with kErrorAccessDenied for a process that is
// not an administrator, kErrorInvalidName for a store name that is empty or
// holds a '\', or the registry's error.
bool AddCertificateToStore(std::string_view store, const Certificate& certificate, bool replace_existing);

// The certificates of the store, by thumbprint; an empty list for a store the
// machine does not have. Entries whose blob is not a certificate are left
// out.
std::vector<Certificate> ListStoreCertificates(std::string_view store);

// Removes the certificate of that thumbprint (either case). False with
// kErrorCertificateNotFound when the store does not hold it,
// kErrorAccessDenied, kErrorInvalidName, or the registry's error.
bool DeleteCertificateFromStore(std::string_view store, std::string_view thumbprint);

}  // namespace platform::install
