// Certificates for the TLS tests, made at test time and never kept in the
// repository: a test CA and server certificates signed by it or not, all
// ECDSA P-256.  Files written into one folder (PEM, and DER for the CA):
//   ca.pem ca.der                  the test CA (the one a test trusts)
//   valid.pem valid.key            for the names given, signed by the CA
//   selfsigned.pem .key            for the names, signed by itself
//   unknownissuer.pem .key         for the names, signed by a CA no store holds
//                                  (that issuer is not sent: unknownca.pem
//                                  lies beside it only for inspection)
//   expired.pem .key               for the names, by the CA, ended yesterday
//   wrongname.pem .key             by the CA, for "other.invalid" only
//   wrongusage.pem .key            for the names, by the CA, for client authentication only
//   leafissued.pem .key            for the names, signed by valid.pem (no CA), sent with it
//   aiaissuer.pem .key             as unknownissuer, naming kAiaUrl as where its issuer lies
//   crlpoint.pem .key              as valid, naming kCrlUrl as where its revocations lie
//   intermediate.pem .key          for the names, by an intermediate CA of the CA, sent with it
#pragma once

#include <string>
#include <vector>

namespace ravo::testcerts {

// Writes every file above into `folder` (created when missing).  Each name is
// put into the subject alternative names (an IPv4 address as an address and
// also as a DNS name, which some verifiers compare instead) and the first one
// into the common name.  Returns false with a reason.
// Where aiaissuer.pem says its issuer, and crlpoint.pem its revocation
// list, may be fetched: a loopback address of the tests', so that a client
// that fetches them can be seen doing so.
inline constexpr char kAiaUrl[] = "http://127.0.6.3:8245/issuer.cer";
inline constexpr char kCrlUrl[] = "http://127.0.6.3:8245/ca.crl";

bool WriteTestCertificates(const std::string& folder, const std::vector<std::string>& names, std::string& error);

}  // namespace ravo::testcerts
