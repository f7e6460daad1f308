// The Win32 TLS session: Schannel (secur32) as a byte filter.  Schannel makes
// and reads the records; the certificate is checked here after the handshake
// (SCH_CRED_MANUAL_CRED_VALIDATION), so that the program decides the same way
// on every Windows and under Wine instead of relying on each Schannel's own
// checks.
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
// SCH_CREDENTIALS comes with this, and needs UNICODE_STRING (subauth.h).
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/TlsSession.h"
#include "platform/win32/TlsVerify.h"
#include "platform/win32/Wide.h"

namespace ravo::tls {

namespace {

constexpr ULONG kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                           ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                           ISC_REQ_MANUAL_CRED_VALIDATION;

// One credentials handle for the whole process: Schannel keeps its session
// cache per credentials handle, so every session made with this one can
// resume an earlier session with the same server.
class Credentials {
 public:
  static Credentials& Get() {
    static Credentials credentials;
    return credentials;
  }
  // The handle, acquired on first use (and again after a failed attempt);
  // nullptr with the failing status otherwise.
  CredHandle* Handle(SECURITY_STATUS& status) {
    std::lock_guard lock(mutex_);
    status = SEC_E_OK;
    if (!acquired_) {
      status = Acquire();
      acquired_ = status == SEC_E_OK;
    }
    return acquired_ ? &handle_ : nullptr;
  }

 private:
  Credentials() = default;
  ~Credentials() {
    if (acquired_) FreeCredentialsHandle(&handle_);
  }

  // No client certificate, no default one either, and no check by Schannel
  // itself.  The protocol versions are left to the system (none named), so
  // what the system enables is offered: TLS 1.3 and 1.2 on current Windows.
  // SCH_CREDENTIALS first; Windows before 10 1809 knows only SCHANNEL_CRED.
  SECURITY_STATUS Acquire() {
    constexpr DWORD kFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry{};
    SCH_CREDENTIALS current{};
    current.dwVersion = SCH_CREDENTIALS_VERSION;
    current.dwFlags = kFlags;
    SECURITY_STATUS status = AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                                       SECPKG_CRED_OUTBOUND, nullptr, &current, nullptr, nullptr,
                                                       &handle_, &expiry);
    if (status == SEC_E_OK) return status;
    SCHANNEL_CRED older{};
    older.dwVersion = SCHANNEL_CRED_VERSION;
    older.dwFlags = kFlags;
    return AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                     &older, nullptr, nullptr, &handle_, &expiry);
  }

  std::mutex mutex_;
  CredHandle handle_{};
  bool acquired_ = false;
};

// What Schannel itself may refuse, although it was told not to check.
Failure SchannelFailure(SECURITY_STATUS status) {
  switch (status) {
    case SEC_E_UNTRUSTED_ROOT: return Failure::Untrusted;
    case SEC_E_CERT_EXPIRED: return Failure::Expired;
    case SEC_E_WRONG_PRINCIPAL: return Failure::WrongName;
    default: return Failure::Handshake;
  }
}

// TLS record headers as they stand in the received bytes: type, version
// (major 3), length.
constexpr unsigned char kAlertRecord = 21;
bool BadRecordStart(std::string_view bytes) {
  const auto type = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  return (!bytes.empty() && (type < 20 || type > 24)) || (bytes.size() > 1 && bytes[1] != 3);
}
// Where the first alert record starts (hopping from header to header), or npos.
std::size_t FirstAlert(std::string_view bytes) {
  for (std::size_t at = 0; at + 5 <= bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) == kAlertRecord) return at;
    at += 5 + (static_cast<unsigned char>(bytes[at + 3]) << 8 | static_cast<unsigned char>(bytes[at + 4]));
  }
  return std::string_view::npos;
}

// Appends a token Schannel allocated (ISC_REQ_ALLOCATE_MEMORY) and frees it.
void TakeToken(SecBuffer& buffer, std::string& out) {
  if (!buffer.pvBuffer) return;
  out.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
  FreeContextBuffer(buffer.pvBuffer);
  buffer.pvBuffer = nullptr;
}

}  // namespace

struct Session::Impl {
  explicit Impl(std::string name) : serverName(std::move(name)), target(Utf8ToWide(serverName)) {}
  ~Impl() {
    if (verified) CertFreeCertificateContext(verified);
    if (haveContext) DeleteSecurityContext(&context);
  }

  // Codes are kept as the unsigned 32-bit values the system documents.
  void Fail(Failure why, DWORD status) {
    state = State::Failed;
    failure = why;
    code = status;
  }

  // Keeps what the last call left unread: the bytes of a SECBUFFER_EXTRA at
  // the end of `pending`, or nothing.
  void KeepExtra(const SecBuffer& buffer) {
    if (buffer.BufferType == SECBUFFER_EXTRA && buffer.cbBuffer > 0 && buffer.cbBuffer <= pending.size()) {
      pending.erase(0, pending.size() - buffer.cbBuffer);
    } else {
      pending.clear();
    }
  }

  // One call of the handshake over what has been received.  True when
  // another step can go on at once with what is left.
  bool HandshakeStep(std::string& out) {
    // Something else than TLS (a plain HTTP answer on the TLS port): some
    // Schannels would wait for a record of the length its bytes spell.
    if (BadRecordStart(pending)) {
      Fail(Failure::Handshake, SEC_E_ILLEGAL_MESSAGE);
      return false;
    }
    SecBuffer inBuffers[2] = {{static_cast<ULONG>(pending.size()), SECBUFFER_TOKEN, pending.data()},
                              {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in{SECBUFFER_VERSION, 2, inBuffers};
    SecBuffer outBuffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, outBuffers};
    ULONG attributes = 0;
    const SECURITY_STATUS status =
        InitializeSecurityContextW(credentials, &context, target.data(), kRequest, 0, 0, &in, 0, nullptr, &outDesc,
                                   &attributes, nullptr);
    // Also on failure: with ISC_REQ_EXTENDED_ERROR the token is the alert.
    TakeToken(outBuffers[0], out);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return false;  // the record goes on in the next read
    if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
      // The server asked for a client certificate: go on without one, once,
      // with the same input.
      return !askedForCertificate++;
    }
    if (FAILED(status)) {
      Fail(SchannelFailure(status), status);
      return false;
    }
    KeepExtra(inBuffers[1]);
    if (status == SEC_I_CONTINUE_NEEDED) return !pending.empty();
    if (status != SEC_E_OK) {
      Fail(Failure::Handshake, status);
      return false;
    }
    renegotiating = false;
    Complete();
    return state == State::Established && !pending.empty();
  }

  // The handshake has ended: the record sizes, the certificate, resumption.
  void Complete() {
    SECURITY_STATUS status = QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &sizes);
    if (status != SEC_E_OK || sizes.cbMaximumMessage == 0) {
      Fail(Failure::Handshake, status != SEC_E_OK ? status : SEC_E_INTERNAL_ERROR);
      return;
    }
    PCCERT_CONTEXT certificate = nullptr;
    status = QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &certificate);
    if (status != SEC_E_OK || !certificate) {
      Fail(Failure::Handshake, status != SEC_E_OK ? status : SEC_E_CERT_UNKNOWN);
      return;
    }
    // A renegotiation (or a TLS 1.3 message after the handshake) with the
    // certificate already accepted needs no second check.
    const bool same = verified && CertCompareCertificate(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                         verified->pCertInfo, certificate->pCertInfo);
    if (!same) {
      const Verdict verdict = VerifyServerCertificate(certificate, target);
      if (verdict.failure != Failure::None) {
        CertFreeCertificateContext(certificate);
        Fail(verdict.failure, verdict.code);
        return;
      }
      if (verified) CertFreeCertificateContext(verified);
      verified = certificate;
    } else {
      CertFreeCertificateContext(certificate);
    }
    SecPkgContext_SessionInfo session{};
    if (QueryContextAttributesW(&context, SECPKG_ATTR_SESSION_INFO, &session) == SEC_E_OK) {
      resumed = (session.dwFlags & SSL_SESSION_RECONNECT) != 0;
    }
    state = State::Established;
  }

  // Decrypts the first record of `pending`.  True when another can follow at once.
  bool DecryptStep(std::string& plain) {
    if (BadRecordStart(pending)) {
      Fail(Failure::Handshake, SEC_E_ILLEGAL_MESSAGE);
      return false;
    }
    // Schannel over GnuTLS (Wine) answers close_notify with SEC_E_OK and no
    // data instead of SEC_I_CONTEXT_EXPIRED: a consumed alert record (its
    // type shows up to TLS 1.2) that did not fail is the end of the stream.
    const std::size_t alert = FirstAlert(pending);
    const std::size_t size = pending.size();
    SecBuffer buffers[4] = {{static_cast<ULONG>(pending.size()), SECBUFFER_DATA, pending.data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = DecryptMessage(&context, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
      Fail(Failure::Handshake, status);  // a fatal alert or a broken record
      return false;
    }
    // The buffers point into `pending`, decrypted in place.
    std::string extra;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer) {
        plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      } else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.pvBuffer) {
        extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      }
    }
    pending = std::move(extra);
    if (status == SEC_I_CONTEXT_EXPIRED || (status == SEC_E_OK && alert < size - pending.size())) {
      // close_notify
      state = State::Closed;
      return false;
    }
    // A renegotiation, or under TLS 1.3 a message after the handshake (a
    // session ticket, a key update): the handshake loop takes what follows.
    if (status == SEC_I_RENEGOTIATE) renegotiating = true;
    return renegotiating || !pending.empty();
  }

  std::string serverName;
  std::wstring target;
  CredHandle* credentials = nullptr;
  CtxtHandle context{};
  bool haveContext = false;
  State state = State::Handshaking;
  Failure failure = Failure::None;
  std::int64_t code = 0;
  bool resumed = false;
  bool renegotiating = false;
  int askedForCertificate = 0;
  PCCERT_CONTEXT verified = nullptr;
  std::string pending;  // received and not yet taken by Schannel
  SecPkgContext_StreamSizes sizes{};
};

Session::Session(std::string serverName) : impl_(std::make_unique<Impl>(std::move(serverName))) {}

Session::~Session() = default;

State Session::Start(std::string& out) {
  Impl& s = *impl_;
  if (s.haveContext || s.state != State::Handshaking) return s.state;
  SECURITY_STATUS status = SEC_E_OK;
  s.credentials = Credentials::Get().Handle(status);
  if (!s.credentials) {
    s.Fail(Failure::Handshake, status);
    return s.state;
  }
  SecBuffer outBuffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
  SecBufferDesc outDesc{SECBUFFER_VERSION, 1, outBuffers};
  ULONG attributes = 0;
  // The target name is sent as SNI and keys Schannel's session cache.
  status = InitializeSecurityContextW(s.credentials, nullptr, s.target.data(), kRequest, 0, 0, nullptr, 0,
                                      &s.context, &outDesc, &attributes, nullptr);
  TakeToken(outBuffers[0], out);
  if (status != SEC_I_CONTINUE_NEEDED) {
    if (status == SEC_E_OK) DeleteSecurityContext(&s.context);
    s.Fail(Failure::Handshake, FAILED(status) ? status : SEC_E_INTERNAL_ERROR);
    return s.state;
  }
  s.haveContext = true;
  return s.state;
}

State Session::Feed(std::string_view received, std::string& out, std::string& plain) {
  Impl& s = *impl_;
  if (!s.haveContext || (s.state != State::Handshaking && s.state != State::Established)) return s.state;
  s.pending.append(received);
  for (;;) {
    bool more = false;
    if (s.state == State::Handshaking || s.renegotiating) {
      if (s.pending.empty() && !s.renegotiating) break;
      more = s.HandshakeStep(out);
    } else if (s.state == State::Established && !s.pending.empty()) {
      more = s.DecryptStep(plain);
    }
    if (!more) break;
  }
  return s.state;
}

bool Session::Encrypt(std::string_view plain, std::string& out) {
  Impl& s = *impl_;
  if (s.state != State::Established) return false;
  std::string record;
  while (!plain.empty()) {
    const std::size_t size = std::min<std::size_t>(plain.size(), s.sizes.cbMaximumMessage);
    record.assign(s.sizes.cbHeader + size + s.sizes.cbTrailer, '\0');
    std::memcpy(record.data() + s.sizes.cbHeader, plain.data(), size);
    SecBuffer buffers[4] = {
        {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
        {static_cast<ULONG>(size), SECBUFFER_DATA, record.data() + s.sizes.cbHeader},
        {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s.sizes.cbHeader + size},
        {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    const SECURITY_STATUS status = EncryptMessage(&s.context, 0, &desc, 0);
    if (status != SEC_E_OK) {
      s.Fail(Failure::Handshake, status);
      return false;
    }
    for (int i = 0; i < 3; ++i) out.append(static_cast<const char*>(buffers[i].pvBuffer), buffers[i].cbBuffer);
    plain.remove_prefix(size);
  }
  return true;
}

void Session::Shutdown(std::string& out) {
  Impl& s = *impl_;
  if (s.state != State::Established) return;
  DWORD type = SCHANNEL_SHUTDOWN;
  SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
  SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
  if (ApplyControlToken(&s.context, &controlDesc) != SEC_E_OK) return;
  SecBuffer outBuffers[1] = {{0, SECBUFFER_TOKEN, nullptr}};
  SecBufferDesc outDesc{SECBUFFER_VERSION, 1, outBuffers};
  ULONG attributes = 0;
  InitializeSecurityContextW(s.credentials, &s.context, s.target.data(), kRequest, 0, 0, nullptr, 0, nullptr,
                             &outDesc, &attributes, nullptr);
  TakeToken(outBuffers[0], out);
}

State Session::GetState() const { return impl_->state; }
Failure Session::GetFailure() const { return impl_->failure; }
std::int64_t Session::Code() const { return impl_->code; }
bool Session::Resumed() const { return impl_->resumed; }

}  // namespace ravo::tls
