/*
 * On first use, builds one certificate authority and three server identities with P-256 keys, and
 * keeps them, together with the authority's PEM text, for the life of the process.
 * ServerTlsContext turns an identity into an OpenSSL server context lazily, once per kind and
 * under a mutex, and hands out the same pointer on every later call. Any OpenSSL failure while
 * building them records a test failure and aborts the process.
 */
#include "tests/support/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <mutex>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

// A key and its certificate, kept for the life of the process.
struct Identity {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
};

// Builds the extension from its configuration text with both certificates in the context, so that
// values such as "hash" and "keyid" can read the subject's and the issuer's keys; the built
// extension is freed here whether or not it was added.
bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for `common_name` with `names` as its subject alternative
// names, signed by `issuer` (itself when null). An authority when `names`
// is null.
Identity Make(const char* common_name, const char* names, const Identity* issuer) {
  // Shared by every call, so each certificate gets its own serial: the authority 1, then 2, 3 and
  // 4 in the order Made calls Make.
  static long serial = 1;
  Identity made;
  made.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  made.certificate = X509_new();
  X509* certificate = made.certificate;
  X509* signer = issuer ? issuer->certificate : certificate;
  X509_NAME* subject = X509_get_subject_name(certificate);
  // Version value 2 means X.509 v3, which extensions require. Validity runs from an hour before
  // now to 30 days after. The && chain stops at the first failing step. A self-signed leaf gets no
  // authority key identifier, while an issued leaf points at the authority's key. Every
  // certificate is signed with SHA-256 by the issuer's key, or by its own key when there is no
  // issuer.
  const bool ok =
      made.key != nullptr && X509_set_version(certificate, 2) == 1 &&
      ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++) == 1 &&
      X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600) != nullptr &&
      X509_set_pubkey(certificate, made.key) == 1 &&
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                                 0) == 1 &&
      X509_set_issuer_name(certificate, X509_get_subject_name(signer)) == 1 &&
      AddExtension(certificate, signer, NID_subject_key_identifier, "hash") &&
      (names == nullptr
           ? AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE") &&
                 AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign")
           : AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE") &&
                 AddExtension(certificate, signer, NID_subject_alt_name, names) &&
                 AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth") &&
                 (issuer == nullptr ||
                  AddExtension(certificate, signer, NID_authority_key_identifier, "keyid"))) &&
      X509_sign(certificate, issuer ? issuer->key : made.key, EVP_sha256()) > 0;
  if (!ok) {
    // Without them no https test can mean anything.
    ADD_FAILURE() << "test certificates: OpenSSL could not make " << common_name;
    std::abort();
  }
  return made;
}

struct Certificates {
  Identity authority;
  Identity trusted;
  Identity self_signed;
  Identity other_host;
  std::string authority_pem;
};

const Certificates& Made() {
  // The initializer runs on the first call only, and the object is never deleted, so the keys and
  // certificates outlive every server that uses them.
  static const Certificates* made = [] {
    auto* certificates = new Certificates;
    certificates->authority = Make("Tamblin Test Authority", nullptr, nullptr);
    certificates->trusted =
        Make("127.0.0.1", "IP:127.0.0.1,DNS:localhost", &certificates->authority);
    certificates->self_signed = Make("127.0.0.1", "IP:127.0.0.1,DNS:localhost", nullptr);
    certificates->other_host =
        Make("elsewhere.example", "DNS:elsewhere.example", &certificates->authority);
    BIO* pem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(pem, certificates->authority.certificate);
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so the length comes from BIO_get_mem_data
    // rather than from the text.
    const long size = BIO_get_mem_data(pem, &data);
    certificates->authority_pem.assign(data, static_cast<size_t>(size));
    BIO_free(pem);
    return certificates;
  }();
  return *made;
}

SSL_CTX* NewServerContext(const Identity& identity) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate(context, identity.certificate) != 1 ||
      SSL_CTX_use_PrivateKey(context, identity.key) != 1) {
    ADD_FAILURE() << "test certificates: no server context";
    std::abort();
  }
  // Partial writes let SSL_write return after sending part of a buffer, and the moving-buffer mode
  // lets a retry pass the remaining bytes from a different address.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return context;
}

}  // namespace

const std::string& TestAuthorityPem() { return Made().authority_pem; }

SSL_CTX* ServerTlsContext(ServerCertificate certificate) {
  if (certificate == ServerCertificate::kNone) return nullptr;
  static std::mutex lock;
  // Indexed by the enum's value, from kNone at 0 to kOtherHost at 3; slot 0 is never filled
  // because kNone returns early.
  static SSL_CTX* contexts[4] = {};
  std::lock_guard<std::mutex> hold(lock);
  const Certificates& made = Made();
  const int index = static_cast<int>(certificate);
  if (contexts[index] == nullptr) {
    switch (certificate) {
      case ServerCertificate::kTrusted:
        contexts[index] = NewServerContext(made.trusted);
        break;
      case ServerCertificate::kSelfSigned:
        contexts[index] = NewServerContext(made.self_signed);
        break;
      case ServerCertificate::kOtherHost:
        contexts[index] = NewServerContext(made.other_host);
        break;
      // Never reached after the early return, but it keeps the switch covering every enumerator.
      case ServerCertificate::kNone:
        return nullptr;
    }
  }
  return contexts[index];
}

}  // namespace testing_support
