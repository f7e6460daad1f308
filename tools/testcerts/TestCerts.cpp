/*
 * Builds and writes the TLS tests' certificate set with OpenSSL. WriteTestCertificates makes two
 * self-signed CAs and an intermediate CA under the test CA, then walks a table of kinds, giving
 * each kind a fresh P-256 key and a certificate from Make. Make assembles the subject, validity,
 * extensions and a signature of the chosen issuer. The small File guard and the Write helpers put
 * each certificate, chain and key into its own file. The "valid" certificate and key are kept
 * after their turn so that a later kind can be signed by them.
 */
#include "TestCerts.h"

#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace ravo::testcerts {

namespace {

// Deleters so that Key and Cert free their OpenSSL objects on every early return.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

constexpr long kDay = 24 * 60 * 60;

Key NewKey() { return Key(EVP_EC_gen("P-256")); }

// The context names both issuer and subject so that "hash" and "keyid:always" can read the
// subject's public key and the issuer's key identifier; the subject key must therefore be set
// before this is called.
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) return false;
  // X509_add_ext adds a copy, so the extension made here is freed whether or not adding succeeded.
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

bool IsIpv4(const std::string& name) {
  in_addr address{};
  return inet_pton(AF_INET, name.c_str(), &address) == 1;
}

struct Issuer {
  X509* cert;     // nullptr: self-signed
  EVP_PKEY* key;  // the issuer's key (the subject's own when self-signed)
};

// One certificate: a CA when `names` is empty, a server otherwise.  Valid
// from an hour ago for `days` (negative `endsAgo` days: already ended).
// True when both integers of the certificate's ECDSA signature take all 32 bytes.
bool FullLengthSignature(const X509* cert) {
  // The signature bit string holds the DER ECDSA-Sig-Value; BN_num_bytes drops leading zero bytes,
  // so an r or s below 2^248 counts fewer than 32 bytes and fails the check.
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  if (!signature) return false;
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
  if (!parsed) return false;
  const bool full = BN_num_bytes(ECDSA_SIG_get0_r(parsed)) == 32 && BN_num_bytes(ECDSA_SIG_get0_s(parsed)) == 32;
  ECDSA_SIG_free(parsed);
  return full;
}

// `endsAgoDays` above zero gives a certificate that ended that many days ago; `fetchNid` adds an
// AIA or CRL point only when it is NID_info_access or NID_crl_distribution_points.
Cert Make(const std::string& commonName, const std::vector<std::string>& names, EVP_PKEY* subjectKey,
          Issuer issuer, long serial, long endsAgoDays, const char* usage = "serverAuth", int fetchNid = NID_undef) {
  Cert cert(X509_new());
  const bool isCa = names.empty();
  // Version value 2 is X.509 v3, which the extensions below need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // With 2 days, as for "expired", it runs from 32 days ago until 2 days ago; with 0 it runs from
  // an hour ago for 30 days.
  if (endsAgoDays > 0) {
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -(endsAgoDays + 30) * kDay);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), -endsAgoDays * kDay);
  } else {
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30 * kDay);
  }
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ravo tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its issuer name equals its subject name and
  // its authority key identifier is its own key.
  X509* issuerCert = issuer.cert ? issuer.cert : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuerCert));
  X509_set_pubkey(cert.get(), subjectKey);

  bool ok = AddExtension(cert.get(), issuerCert, NID_subject_key_identifier, "hash") &&
            AddExtension(cert.get(), issuerCert, NID_authority_key_identifier, "keyid:always");
  if (isCa) {
    ok = ok && AddExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    std::string alternatives;
    for (const std::string& name : names) {
      if (!alternatives.empty()) alternatives += ',';
      alternatives += (IsIpv4(name) ? "IP:" + name + ",DNS:" : "DNS:") + name;
    }
    ok = ok && AddExtension(cert.get(), issuerCert, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), issuerCert, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert.get(), issuerCert, NID_ext_key_usage, usage) &&
         AddExtension(cert.get(), issuerCert, NID_subject_alt_name, alternatives) &&
         (fetchNid != NID_info_access ||
          AddExtension(cert.get(), issuerCert, fetchNid, std::string("caIssuers;URI:") + kAiaUrl)) &&
         (fetchNid != NID_crl_distribution_points ||
          AddExtension(cert.get(), issuerCert, fetchNid, std::string("URI:") + kCrlUrl));
  }
  if (!ok) return nullptr;
  // Wine 8's crypt32 refuses an ECDSA signature whose r or s is shorter than
  // the curve's 32 bytes (about one signature in 128): signed again until
  // both are full, so that a Wine test never meets that by chance.
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Each X509_sign replaces the previous signature; after 64 short signatures in a row the
    // certificate is given up on.
    if (X509_sign(cert.get(), issuer.key, EVP_sha256()) == 0) return nullptr;
    if (FullLengthSignature(cert.get())) return cert;
  }
  return nullptr;
}

struct File {
  explicit File(const std::filesystem::path& path) : handle(std::fopen(path.c_str(), "wb")) {}
  ~File() {
    if (handle) std::fclose(handle);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Close reports whether fclose, and so the final flush, succeeded, and clears the handle so the
  // destructor does not close it a second time.
  bool Close() {
    const bool ok = handle && std::fclose(handle) == 0;
    handle = nullptr;
    return ok;
  }
  std::FILE* handle;
};

// The certificate, then the issuer that the server sends with it (if any).
bool WriteCert(const std::filesystem::path& path, X509* cert, X509* chain = nullptr) {
  File file(path);
  // The && chain stops at the first failure; the destructor then closes the file, and the false
  // result is returned.
  return file.handle && PEM_write_X509(file.handle, cert) == 1 && (!chain || PEM_write_X509(file.handle, chain) == 1) &&
         file.Close();
}

bool WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
  File file(path);
  return file.handle && PEM_write_PrivateKey(file.handle, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
         file.Close();
}

bool WriteDer(const std::filesystem::path& path, X509* cert) {
  File file(path);
  return file.handle && i2d_X509_fp(file.handle, cert) == 1 && file.Close();
}

}  // namespace

bool WriteTestCertificates(const std::string& folder, const std::vector<std::string>& names, std::string& error) {
  if (names.empty()) {
    error = "no server name given";
    return false;
  }
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  const std::filesystem::path dir(folder);

  const Key caKey = NewKey(), unknownKey = NewKey();
  if (!caKey || !unknownKey) {
    error = "cannot make a P-256 key";
    return false;
  }
  // Each run's CAs have names of their own: a store that keeps the CAs of
  // earlier runs (a Wine prefix's roots) would otherwise hold several CAs of
  // one name, and Wine's chain engine, which finds issuers by name, may take
  // an earlier one (whose signature then fails).
  unsigned char random[4] = {};
  RAND_bytes(random, sizeof random);
  char tag[16];
  // A space and eight hex digits, nine characters plus the terminator, fit the 16 bytes.
  std::snprintf(tag, sizeof tag, " %02x%02x%02x%02x", random[0], random[1], random[2], random[3]);
  // Serials 1 to 3 go to the CAs and leaf certificates start at 10, so no two certificates of one
  // run share a serial.
  const Cert ca = Make(std::string("Ravo Test CA") + tag, {}, caKey.get(), {nullptr, caKey.get()}, 1, 0);
  const Cert unknownCa =
      Make(std::string("Ravo Unknown CA") + tag, {}, unknownKey.get(), {nullptr, unknownKey.get()}, 2, 0);
  if (!ca || !unknownCa || !WriteCert(dir / "ca.pem", ca.get()) || !WriteDer(dir / "ca.der", ca.get()) ||
      !WriteCert(dir / "unknownca.pem", unknownCa.get())) {
    error = "cannot make or write the CAs in " + folder;
    return false;
  }

  // Fields after endedDaysAgo have defaults, so the shorter rows leave them at those values.
  const struct {
    const char* kind;
    bool wrongName;
    bool selfSigned;
    bool unknownIssuer;
    long endedDaysAgo;
    const char* usage = "serverAuth";
    bool leafIssued = false;  // signed by the valid server certificate (no CA), sent with it
    int fetchNid = NID_undef;  // names where its issuer (NID_info_access) or its CRL may be fetched
    bool viaIntermediate = false;  // signed by an intermediate CA of the CA, sent with it
  } kinds[] = {
      {"valid", false, false, false, 0},         {"selfsigned", false, true, false, 0},
      {"unknownissuer", false, false, true, 0},  {"expired", false, false, false, 2},
      {"wrongname", true, false, false, 0},      {"wrongusage", false, false, false, 0, "clientAuth"},
      {"leafissued", false, false, false, 0, "serverAuth", true},
      {"aiaissuer", false, false, true, 0, "serverAuth", false, NID_info_access},
      {"crlpoint", false, false, false, 0, "serverAuth", false, NID_crl_distribution_points},
      {"intermediate", false, false, false, 0, "serverAuth", false, NID_undef, true},
  };
  const Key intermediateKey = NewKey();
  const Cert intermediate = intermediateKey ? Make(std::string("Ravo Test Intermediate CA") + tag, {},
                                                   intermediateKey.get(), {ca.get(), caKey.get()}, 3, 0)
                                            : nullptr;
  if (!intermediate) {
    error = "cannot make the intermediate CA";
    return false;
  }
  long serial = 10;
  Cert validCert;
  Key validKey;
  // Each row sets at most one of the issuer flags; a row with none is signed by the test CA.
  for (const auto& kind : kinds) {
    const Key key = NewKey();
    if (!key) {
      error = "cannot make a P-256 key";
      return false;
    }
    // Make uses the first name as the common name, so a wrong-name certificate has "other.invalid"
    // in both places.
    const std::vector<std::string> subjectNames = kind.wrongName ? std::vector<std::string>{"other.invalid"} : names;
    Issuer issuer{ca.get(), caKey.get()};
    if (kind.selfSigned) issuer = {nullptr, key.get()};
    if (kind.unknownIssuer) issuer = {unknownCa.get(), unknownKey.get()};
    // "leafissued" relies on "valid" coming earlier in the table, since validCert and validKey are
    // empty until that row has run.
    if (kind.leafIssued) issuer = {validCert.get(), validKey.get()};
    if (kind.viaIntermediate) issuer = {intermediate.get(), intermediateKey.get()};
    Cert cert = Make(subjectNames.front(), subjectNames, key.get(), issuer, serial++, kind.endedDaysAgo, kind.usage,
                     kind.fetchNid);
    const std::string base = kind.kind;
    // Only leaf-issued and intermediate certificates carry their issuer in the PEM; unknown-issuer
    // and AIA certificates are written alone.
    if (!cert || !WriteCert(dir / (base + ".pem"), cert.get(),
                   kind.leafIssued ? validCert.get() : kind.viaIntermediate ? intermediate.get() : nullptr) ||
        !WriteKey(dir / (base + ".key"), key.get())) {
      error = "cannot make or write " + base + " in " + folder;
      return false;
    }
    if (base == "valid") {
      validCert = std::move(cert);
      // The extra reference lets validKey own the key while the loop's own Key frees its reference
      // at the end of the iteration.
      EVP_PKEY_up_ref(key.get());
      validKey = Key(key.get());
    }
  }
  return true;
}

}  // namespace ravo::testcerts
