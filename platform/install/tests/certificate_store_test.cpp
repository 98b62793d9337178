// The certificate stores: only certificates get in, in any of the encodings
// a package may carry, under their thumbprint; and they come out again.
#include "platform/install/certificate_store.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/registry/registry.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::install {
namespace {

// A fresh self-signed certificate of the given name, as DER bytes.
std::vector<uint8_t> MakeCertificate(const char* common_name) {
  // Each call makes a new key, so two certificates of the same name still differ in their bytes.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                          &EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
  if (!key || !certificate) return {};
  // The version field counts from zero: 2 stands for X.509 version 3.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Both times are offsets in seconds from now, so the certificate is valid for one hour.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
  // The name belongs to the certificate: entries added to it change the subject directly, and it
  // must not be freed here.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quarnholt"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // Issuer equal to subject is what makes it self-signed. The call copies the name, so both
  // entries must be in place before it.
  X509_set_issuer_name(certificate.get(), name);
  X509_set_pubkey(certificate.get(), key.get());
  // Signing comes last because the signature covers every field set above; a later change would
  // make it invalid.
  X509_sign(certificate.get(), key.get(), EVP_sha256());
  // Given a null pointer, i2d_X509 allocates the buffer itself, which is why OPENSSL_free has to
  // release it after the copy.
  unsigned char* der = nullptr;
  const int size = i2d_X509(certificate.get(), &der);
  std::vector<uint8_t> bytes(der, der + size);
  OPENSSL_free(der);
  return bytes;
}

// Parses the DER and writes it again, because the PEM writer takes a certificate object. d2i_X509
// moves the pointer it is given, hence the separate `cursor`.
std::string Pem(const std::vector<uint8_t>& der) {
  const unsigned char* cursor = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())),
                                                          &X509_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  PEM_write_bio_X509(bio.get(), certificate.get());
  char* data = nullptr;
  // `data` points into the BIO's own memory, so the text is copied into the string before `bio` is
  // released.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string Base64(const std::vector<uint8_t>& der) {
  // Four characters for every three bytes begun, and one for the NUL that EVP_EncodeBlock adds but
  // does not count. Ten bytes need 4 * 4 + 1 = 17, and the resize then leaves 16.
  std::string text(4 * ((der.size() + 2) / 3) + 1, '\0');
  const int size =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), der.data(), static_cast<int>(der.size()));
  text.resize(static_cast<size_t>(size));
  return text;
}

// Writes two lower-case digits a byte and a line break after every sixteenth byte, so the decoder
// also has to cope with line ends inside the digits.
std::string Hex(const std::vector<uint8_t>& der) {
  std::string text;
  char pair[4];
  for (size_t i = 0; i < der.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02x", der[i]);
    text += pair;
    if (i % 16 == 15) text += "\r\n";
  }
  return text;
}

// A view without a copy: `text` must outlive the use of the result, so do not pass a temporary
// that ends earlier.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// googletest builds a new fixture for each test, so every test starts with an empty machine root
// and a certificate of its own.
class CertificateStoreTest : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot root_;
  std::vector<uint8_t> der_ = MakeCertificate("Package Publisher");
};

TEST_F(CertificateStoreTest, DecodesEveryEncodingToTheSameCertificate) {
  ASSERT_FALSE(der_.empty());
  const auto from_der = DecodeCertificate(der_);
  ASSERT_TRUE(from_der);
  EXPECT_EQ(from_der->der, der_);
  EXPECT_EQ(from_der->thumbprint.size(), 40u);
  EXPECT_NE(from_der->subject.find("CN=Package Publisher"), std::string::npos);
  for (const std::string& text : {Pem(der_), Base64(der_), Hex(der_)}) {
    const auto decoded = DecodeCertificate(Bytes(text));
    ASSERT_TRUE(decoded) << text.substr(0, 40);
    EXPECT_EQ(decoded->der, der_);
    EXPECT_EQ(decoded->thumbprint, from_der->thumbprint);
  }
}

// Each case fails for one reason: no bytes, a byte too many, a byte too few, valid DER of another
// kind, two certificates where one is expected, and text in none of the encodings.
TEST_F(CertificateStoreTest, RefusesWhatIsNotExactlyOneCertificate) {
  std::vector<uint8_t> trailing = der_;
  trailing.push_back(0);
  std::vector<uint8_t> cut(der_.begin(), der_.end() - 1);
  const std::vector<uint8_t> other = MakeCertificate("Other");
  const std::string two_pems = Pem(der_) + Pem(other);
  const std::vector<std::vector<uint8_t>> refused = {
      {},
      trailing,
      cut,
      {0x30, 0x03, 0x02, 0x01, 0x01},  // a DER sequence, not a certificate
      std::vector<uint8_t>(two_pems.begin(), two_pems.end()),
      std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', 'y', 't', 'h', 'i', 'n', 'g'},
  };
  for (const auto& bytes : refused) {
    // Cleared so that the error read below comes from this case and not from the one before.
    SetLastError(0);
    EXPECT_FALSE(DecodeCertificate(bytes)) << bytes.size();
    EXPECT_EQ(GetLastError(), kErrorInvalidData);
  }
}

TEST_F(CertificateStoreTest, AddsListsReplacesAndDeletes) {
  const auto certificate = DecodeCertificate(der_);
  ASSERT_TRUE(certificate);
  EXPECT_TRUE(ListStoreCertificates(kTrustedPublisherStore).empty());
  // The last argument says whether an entry that is there already may be replaced: with false the
  // second add fails, with true it succeeds and the list still holds one certificate.
  ASSERT_TRUE(AddCertificateToStore(kTrustedPublisherStore, *certificate, false));
  EXPECT_FALSE(AddCertificateToStore(kTrustedPublisherStore, *certificate, false));
  EXPECT_EQ(GetLastError(), kErrorCertificateExists);
  EXPECT_TRUE(AddCertificateToStore(kTrustedPublisherStore, *certificate, true));

  const auto listed = ListStoreCertificates(kTrustedPublisherStore);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].der, der_);
  // Where the system keeps a machine store.
  const auto blob = registry::Key::Open(registry::Hive::kLocalMachine,
                                        "SOFTWARE\\Microsoft\\SystemCertificates\\TrustedPublisher\\Certificates\\" +
                                            certificate->thumbprint)
                        .GetValue("Blob");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->type, registry::kRegBinary);
  EXPECT_EQ(blob->data, der_);

  // A thumbprint typed in lower case must find the same entry.
  std::string lower = certificate->thumbprint;
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_TRUE(DeleteCertificateFromStore(kTrustedPublisherStore, lower));
  EXPECT_TRUE(ListStoreCertificates(kTrustedPublisherStore).empty());
  EXPECT_FALSE(DeleteCertificateFromStore(kTrustedPublisherStore, certificate->thumbprint));
  EXPECT_EQ(GetLastError(), kErrorCertificateNotFound);
}

// The structure is filled by hand and never went through DecodeCertificate, so the add has to
// examine the bytes itself.
TEST_F(CertificateStoreTest, BytesThatAreNoCertificateNeverReachTheStore) {
  Certificate forged;
  forged.der = {1, 2, 3};
  forged.thumbprint = std::string(40, 'A');
  EXPECT_FALSE(AddCertificateToStore(kTrustedPublisherStore, forged, true));
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
  EXPECT_TRUE(ListStoreCertificates(kTrustedPublisherStore).empty());
  const auto certificate = DecodeCertificate(der_);
  // The certificate is good here; the refusal is for the name, whose backslash would split it into
  // two registry keys.
  EXPECT_FALSE(AddCertificateToStore("Trusted\\Publisher", *certificate, true));
  EXPECT_EQ(GetLastError(), kErrorInvalidName);
}

TEST_F(CertificateStoreTest, OnlyAdministratorsChangeAStore) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const auto certificate = DecodeCertificate(der_);
  ASSERT_TRUE(certificate);
  // Giving up root cannot be undone, so a child does it and the parent keeps its rights for the
  // rest of the run.
  const pid_t child = ::fork();
  if (child == 0) {
    // A user who is neither root, nor the machine root's owner, nor listed.
    if (::setuid(65534) != 0) ::_exit(10);
    // The child answers through its exit status, as a failed expectation in it would not reach the
    // parent. Leaving by _exit skips the destructors, so the fixture the parent still uses is not
    // taken down by the child.
    const bool added = AddCertificateToStore(kTrustedPublisherStore, *certificate, true);
    ::_exit(!added && GetLastError() == kErrorAccessDenied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace platform::install
