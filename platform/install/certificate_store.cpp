/*
 * Turns certificate bytes of several encodings into one checked form and keeps them in the
 * registry under their SHA-1 digest. The encodings all end in FromDer, which alone fills in a
 * Certificate. Adding decodes the caller's DER bytes again and ignores the thumbprint that came
 * with them; listing puts stored blobs through the same check. Both changing calls test the store
 * name and then the administrator right before they open a key. Nothing is cached between calls,
 * so the registry is the only shared state.
 */
#include "platform/install/certificate_store.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "platform/access/access.h"
#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/registry/registry.h"

namespace platform::install {
namespace {

constexpr std::string_view kStoresPath = "SOFTWARE\\Microsoft\\SystemCertificates";
constexpr std::string_view kBlobValue = "Blob";
// Far above any certificate a package is signed with; a bound on what is decoded.
constexpr size_t kMaxEncodedSize = 1 << 20;

struct X509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Pointer = std::unique_ptr<X509, X509Deleter>;

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Returns -1 for a character that is not a hex digit, which FromHexDigits and IsThumbprint both
// test for.
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes the high half of a byte first, so 0x4F becomes "4F" and a 20-byte SHA-1 digest becomes 40
// characters.
std::string HexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

// The certificate when the bytes are exactly one DER-encoded certificate.
std::optional<Certificate> FromDer(std::span<const uint8_t> der) {
  // The size bound also keeps the cast to long below within range.
  if (der.empty() || der.size() > kMaxEncodedSize) return std::nullopt;
  const unsigned char* cursor = der.data();
  X509Pointer certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  // d2i_X509 moves the cursor past what it decoded, so a cursor short of the end means extra bytes
  // after the certificate.
  if (!certificate || cursor != der.data() + der.size()) return std::nullopt;
  // Encoded again, so that what is stored is the certificate as the decoder
  // understood it, byte for byte the same for a canonical input.
  unsigned char* encoded = nullptr;
  // Given a null pointer, i2d_X509 allocates the output itself, which is why it is released with
  // OPENSSL_free.
  const int size = i2d_X509(certificate.get(), &encoded);
  if (size <= 0) return std::nullopt;
  Certificate result;
  result.der.assign(encoded, encoded + size);
  OPENSSL_free(encoded);
  // Input that decodes but encodes differently is refused, so the thumbprint below is the digest
  // of the given bytes as well as of the stored ones.
  if (result.der.size() != der.size() || !std::equal(result.der.begin(), result.der.end(), der.begin())) {
    return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (EVP_Digest(result.der.data(), result.der.size(), digest, &digest_size, EVP_sha1(), nullptr) != 1) {
    return std::nullopt;
  }
  result.thumbprint = HexText({digest, digest_size});
  // With no buffer passed, OpenSSL allocates the text. If that fails, the subject stays empty and
  // the certificate is still returned.
  if (char* subject = X509_NAME_oneline(X509_get_subject_name(certificate.get()), nullptr, 0)) {
    result.subject = subject;
    OPENSSL_free(subject);
  }
  return result;
}

// Extracts the certificate from its PEM block and hands its DER form to FromDer for the common
// checks. The cast to int relies on the size limit that DecodeCertificate applies first.
std::optional<Certificate> FromPem(std::span<const uint8_t> text) {
  // The BIO reads the caller's bytes in place, so they must outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
  if (!bio) return std::nullopt;
  X509Pointer certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!certificate) return std::nullopt;
  // One certificate only: a second one is refused, not silently dropped.
  X509Pointer second(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (second) return std::nullopt;
  unsigned char* encoded = nullptr;
  const int size = i2d_X509(certificate.get(), &encoded);
  if (size <= 0) return std::nullopt;
  std::vector<uint8_t> der(encoded, encoded + size);
  OPENSSL_free(encoded);
  return FromDer(der);
}

std::optional<std::vector<uint8_t>> FromHexDigits(std::span<const uint8_t> text) {
  std::vector<uint8_t> bytes;
  // Holds the first digit of a pair until the second arrives; -1 means none is waiting. White
  // space may therefore even split a pair: "3 0" gives 0x30.
  int high = -1;
  for (const uint8_t c : text) {
    if (IsSpace(c)) continue;
    const int value = HexValue(c);
    if (value < 0) return std::nullopt;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  // A digit left waiting means an odd count, as in "308", and the whole text is refused rather
  // than its last digit dropped.
  if (high >= 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::vector<uint8_t>> FromBase64(std::span<const uint8_t> text) {
  std::string compact;
  for (const uint8_t c : text) {
    if (!IsSpace(c)) compact.push_back(static_cast<char>(c));
  }
  // White space is removed first, because the length must be a multiple of 4 for the block decoder
  // and line breaks would upset that count.
  if (compact.empty() || compact.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(compact.size() / 4 * 3);
  const int size = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                   static_cast<int>(compact.size()));
  if (size < 0) return std::nullopt;
  // The block decoder counts the padding as zero bytes.
  size_t padding = 0;
  if (compact.back() == '=') ++padding;
  if (compact.size() >= 2 && compact[compact.size() - 2] == '=') ++padding;
  // "MA==" decodes to 3 bytes, of which 2 are padding, leaving the single byte 0x30. Without the
  // cut, FromDer would refuse the certificate for its trailing zeros.
  bytes.resize(static_cast<size_t>(size) - padding);
  return bytes;
}

// A backslash would let the name reach a different key than a direct child of the stores path. The
// cast to unsigned char keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and
// so as control characters.
bool IsValidStoreName(std::string_view store) {
  return !store.empty() && store.size() <= registry::kMaxKeyNameLength && store.find('\\') == std::string_view::npos &&
         std::none_of(store.begin(), store.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string CertificatesPath(std::string_view store) {
  return std::string(kStoresPath) + "\\" + std::string(store) + "\\Certificates";
}

std::string UpperThumbprint(std::string_view thumbprint) {
  std::string text(thumbprint);
  for (char& c : text) c = AsciiToUpper(c);
  return text;
}

// Requiring exactly 40 hex digits keeps an empty string or a path with backslashes from reaching
// DeleteTree.
bool IsThumbprint(std::string_view text) {
  return text.size() == 40 &&
         std::all_of(text.begin(), text.end(), [](char c) { return HexValue(static_cast<uint8_t>(c)) >= 0; });
}

}  // namespace

// Tries DER first, then chooses by content. Text with a PEM marker is read as PEM alone; other
// text is tried as hex before Base64, because hex digits are also valid Base64 characters and
// could decode to the wrong bytes. The size limit applies to the encoded input, so hex text can
// carry at most 524288 bytes.
std::optional<Certificate> DecodeCertificate(std::span<const uint8_t> encoded) {
  std::optional<Certificate> certificate;
  if (!encoded.empty() && encoded.size() <= kMaxEncodedSize) {
    certificate = FromDer(encoded);
    if (!certificate) {
      const std::string_view text(reinterpret_cast<const char*>(encoded.data()), encoded.size());
      if (text.find("-----BEGIN") != std::string_view::npos) {
        certificate = FromPem(encoded);
      } else {
        if (const auto bytes = FromHexDigits(encoded)) certificate = FromDer(*bytes);
        if (!certificate) {
          if (const auto decoded = FromBase64(encoded)) certificate = FromDer(*decoded);
        }
      }
    }
  }
  if (!certificate) SetLastError(kErrorInvalidData);
  return certificate;
}

bool AddCertificateToStore(std::string_view store, const Certificate& certificate, bool replace_existing) {
  if (!IsValidStoreName(store)) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  if (!access::CurrentProcessIsAdministrator()) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  // Stored only as what it decodes to, under the digest of those bytes.
  const auto checked = DecodeCertificate(certificate.der);
  if (!checked) return false;
  const registry::Key certificates = registry::Key::Create(registry::Hive::kLocalMachine, CertificatesPath(store));
  if (!certificates) return false;
  // Existence is judged by the key alone, whatever value it holds.
  if (!replace_existing && certificates.OpenSubkey(checked->thumbprint)) {
    SetLastError(kErrorCertificateExists);
    return false;
  }
  const registry::Key entry = certificates.CreateSubkey(checked->thumbprint);
  return entry && entry.SetValue(kBlobValue, registry::kRegBinary, checked->der);
}

// An invalid name, a missing store and an empty store all give an empty list. Blobs go to FromDer
// rather than DecodeCertificate, so a stored blob must be plain DER and a skipped entry does not
// set kErrorInvalidData.
std::vector<Certificate> ListStoreCertificates(std::string_view store) {
  std::vector<Certificate> list;
  if (!IsValidStoreName(store)) return list;
  const registry::Key certificates = registry::Key::Open(registry::Hive::kLocalMachine, CertificatesPath(store));
  if (!certificates) return list;
  std::string name;
  for (uint32_t index = 0; certificates.EnumSubkey(index, &name); ++index) {
    const registry::Key entry = certificates.OpenSubkey(name);
    const auto blob = entry ? entry.GetValue(kBlobValue) : std::nullopt;
    if (!blob || blob->type != registry::kRegBinary) continue;
    auto certificate = FromDer(blob->data);
    // The entry must also lie under its own digest. The key name is put in upper case first, as
    // HexText writes upper case while the key may have been created in lower case.
    if (certificate && certificate->thumbprint == UpperThumbprint(name)) list.push_back(std::move(*certificate));
  }
  return list;
}

bool DeleteCertificateFromStore(std::string_view store, std::string_view thumbprint) {
  if (!IsValidStoreName(store)) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  if (!access::CurrentProcessIsAdministrator()) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (!IsThumbprint(thumbprint)) {
    SetLastError(kErrorCertificateNotFound);
    return false;
  }
  // Full access is requested because the entry is deleted through this key. A store that cannot be
  // opened is reported like a missing certificate.
  const registry::Key certificates =
      registry::Key::Open(registry::Hive::kLocalMachine, CertificatesPath(store), registry::Access::kAll);
  if (!certificates || !certificates.OpenSubkey(thumbprint)) {
    SetLastError(kErrorCertificateNotFound);
    return false;
  }
  return certificates.DeleteTree(thumbprint);
}

}  // namespace platform::install
