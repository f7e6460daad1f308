// The server's certificate: the chain to a root of the system's store, its
// dates, the server-authentication usage and the name, with revocation taken
// from the cache only (an unreachable revocation server must not stop the
// updates; a revocation the cache knows still refuses).
#include "platform/win32/TlsVerify.h"

namespace ravo::tls {

namespace {

// SECURITY_FLAG_IGNORE_REVOCATION of wininet.h, for the SSL policy: a
// revocation state that is unknown because nothing was fetched is no error.
// A certificate known to be revoked is still refused by the chain's status.
constexpr DWORD kIgnoreRevocation = 0x00000080;

// What the chain's own status may hold without refusal: revocation unknown
// or offline (the cache only is asked).
constexpr DWORD kRevocationUnknown = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

struct ChainOwner {
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  ~ChainOwner() {
    if (chain) CertFreeCertificateChain(chain);
  }
};

Failure PolicyFailure(DWORD error) {
  switch (static_cast<HRESULT>(error)) {
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING:
    case CERT_E_UNTRUSTEDTESTROOT: return Failure::Untrusted;
    case CERT_E_EXPIRED: return Failure::Expired;
    case CERT_E_CN_NO_MATCH: return Failure::WrongName;
    default: return Failure::Handshake;
  }
}

// The chain's remaining errors as the system's error codes, for the log.
DWORD ChainErrorCode(DWORD status) {
  if (status & CERT_TRUST_IS_REVOKED) return static_cast<DWORD>(CRYPT_E_REVOKED);
  if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return static_cast<DWORD>(TRUST_E_CERT_SIGNATURE);
  if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return static_cast<DWORD>(CERT_E_WRONG_USAGE);
  if (status & CERT_TRUST_INVALID_BASIC_CONSTRAINTS) return static_cast<DWORD>(TRUST_E_BASIC_CONSTRAINTS);
  return static_cast<DWORD>(CERT_E_CHAINING);
}

}  // namespace

Verdict VerifyServerCertificate(PCCERT_CONTEXT certificate, const std::wstring& serverName) {
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  ChainOwner owner;
  // No issuer is fetched from the address a certificate names (AIA): the
  // check runs inside the loop's turn, where a fetch from a server of the
  // certificate's choice would block the program past every deadline.  The
  // chain is built from what the server sent and the system's stores.  Wine
  // fetches despite CERT_CHAIN_DISABLE_AIA; only the cache-only retrieval
  // flag keeps it from the network there.
  constexpr DWORD kChainFlags =
      CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY | CERT_CHAIN_DISABLE_AIA |
      CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;
  if (!CertGetCertificateChain(nullptr, certificate, nullptr, certificate->hCertStore, &para, kChainFlags, nullptr,
                               &owner.chain)) {
    const DWORD error = GetLastError();
    return {Failure::Handshake, static_cast<DWORD>(HRESULT_FROM_WIN32(error))};
  }
  const DWORD status = owner.chain->TrustStatus.dwErrorStatus & ~kRevocationUnknown;
  // A chain that does not end at a root of the store, first: some systems'
  // SSL policy (Wine 8's) passes a chain whose issuer no store holds.
  if (status & CERT_TRUST_IS_PARTIAL_CHAIN) return {Failure::Untrusted, static_cast<DWORD>(CERT_E_CHAINING)};
  if (status & CERT_TRUST_IS_UNTRUSTED_ROOT) {
    return {Failure::Untrusted, static_cast<DWORD>(CERT_E_UNTRUSTEDROOT)};
  }

  std::wstring name = serverName;
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = kIgnoreRevocation;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS result{};
  result.cbSize = sizeof result;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, owner.chain, &policy, &result)) {
    const DWORD error = GetLastError();
    return {Failure::Handshake, static_cast<DWORD>(HRESULT_FROM_WIN32(error))};
  }
  if (result.dwError != 0 && result.dwError != static_cast<DWORD>(CRYPT_E_NO_REVOCATION_CHECK) &&
      result.dwError != static_cast<DWORD>(CRYPT_E_REVOCATION_OFFLINE)) {
    return {PolicyFailure(result.dwError), result.dwError};
  }
  // Whatever else the chain itself holds (a date, a revocation the cache
  // knows, a bad signature, a wrong usage) refuses it too.
  if (status & CERT_TRUST_IS_NOT_TIME_VALID) return {Failure::Expired, static_cast<DWORD>(CERT_E_EXPIRED)};
  if (status != 0) return {Failure::Handshake, ChainErrorCode(status)};
  return {};
}

}  // namespace ravo::tls
