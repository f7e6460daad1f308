// The TLS session over OpenSSL with memory BIOs: the HTTP client writes what
// the socket received into one BIO and sends what the other one holds.
//
// One client context for the process (the system's roots, TLS 1.2 at least)
// keeps the last session of every server name, so that the next connection
// to that server resumes instead of making a full handshake.
#include "platform/TlsSession.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <map>
#include <mutex>

#include "platform/posix/TlsTrust.h"

namespace ravo::tls {

namespace {

class ClientContext {
 public:
  static ClientContext& Get() {
    static ClientContext context;
    return context;
  }

  SSL_CTX* Ctx() const { return ctx_; }

  bool Trust(const std::string& pemPath) {
    std::lock_guard lock(mutex_);
    return X509_STORE_load_file(SSL_CTX_get_cert_store(ctx_), pemPath.c_str()) == 1;
  }

  // A new reference to the kept session of this server, or nullptr.
  SSL_SESSION* Take(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(name);
    if (it == sessions_.end()) return nullptr;
    SSL_SESSION_up_ref(it->second);
    return it->second;
  }

  void Keep(const std::string& name, SSL_SESSION* session) {
    std::lock_guard lock(mutex_);
    SSL_SESSION*& slot = sessions_[name];
    if (slot) SSL_SESSION_free(slot);
    slot = session;
  }

  void Forget() {
    std::lock_guard lock(mutex_);
    for (auto& entry : sessions_) SSL_SESSION_free(entry.second);
    sessions_.clear();
  }

 private:
  ClientContext() : ctx_(SSL_CTX_new(TLS_client_method())) {
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(ctx_);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    // Sessions are kept here by server name, not in OpenSSL's own cache: a
    // client's cache does not look sessions up by itself.
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx_, &ClientContext::OnNewSession);
  }

  // Runs before OpenSSL's own clean-up at exit (registered after it).
  ~ClientContext() {
    Forget();
    SSL_CTX_free(ctx_);
  }

  static int OnNewSession(SSL* ssl, SSL_SESSION* session);

  SSL_CTX* ctx_;
  std::mutex mutex_;
  std::map<std::string, SSL_SESSION*> sessions_;
};

bool IsIpv4(const std::string& name) {
  in_addr address{};
  return inet_pton(AF_INET, name.c_str(), &address) == 1;
}

// The verifier's reason in the log's words; the Win32 side maps its chain
// errors the same way (a partial chain is untrusted).
Failure FromVerifyResult(long result) {
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return Failure::Expired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return Failure::WrongName;
    default:
      return Failure::Untrusted;
  }
}

}  // namespace

struct Session::Impl {
  std::string name;
  SSL* ssl = nullptr;
  State state = State::Handshaking;
  Failure failure = Failure::None;
  std::int64_t code = 0;
  bool resumed = false;

  // A connection that ends without close_notify after a sound handshake (the
  // HTTP answer was complete) leaves its session resumable: OpenSSL would
  // otherwise take it for a broken one and refuse to resume it.
  ~Impl() {
    if (ssl && (state == State::Established || state == State::Closed)) {
      SSL_set_shutdown(ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    }
    SSL_free(ssl);
  }

  void Drain(std::string& out) {
    char buffer[16 * 1024];
    int n;
    while ((n = BIO_read(SSL_get_wbio(ssl), buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  }

  State Fail(Failure why, std::int64_t errorCode) {
    state = State::Failed;
    failure = why;
    code = errorCode;
    ERR_clear_error();
    return state;
  }

  // A handshake or record error: the certificate's verdict when it was the
  // cause, the library's error otherwise.
  State FailFrom(int result) {
    const long verified = SSL_get_verify_result(ssl);
    if (verified != X509_V_OK) return Fail(FromVerifyResult(verified), verified);
    const unsigned long error = ERR_peek_last_error();
    return Fail(Failure::Handshake, error != 0 ? static_cast<std::int64_t>(error) : SSL_get_error(ssl, result));
  }

  void Handshake() {
    const int result = SSL_do_handshake(ssl);
    if (result == 1) {
      state = State::Established;
      resumed = SSL_session_reused(ssl) == 1;
      return;
    }
    if (SSL_get_error(ssl, result) != SSL_ERROR_WANT_READ) FailFrom(result);
  }

  void ReadPlain(std::string& plain) {
    char buffer[16 * 1024];
    while (state == State::Established) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n > 0) {
        plain.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      const int reason = SSL_get_error(ssl, n);
      if (reason == SSL_ERROR_ZERO_RETURN) {
        state = State::Closed;
      } else if (reason != SSL_ERROR_WANT_READ) {
        FailFrom(n);
      }
      return;
    }
  }
};

int ClientContext::OnNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* impl = static_cast<Session::Impl*>(SSL_get_app_data(ssl));
  if (!impl) return 0;
  Get().Keep(impl->name, session);
  return 1;  // the reference is ours now
}

Session::Session(std::string serverName) : impl_(std::make_unique<Impl>()) { impl_->name = std::move(serverName); }

Session::~Session() = default;

State Session::Start(std::string& out) {
  Impl& s = *impl_;
  if (s.ssl) return s.state;
  s.ssl = SSL_new(ClientContext::Get().Ctx());
  if (!s.ssl) return s.Fail(Failure::Handshake, static_cast<std::int64_t>(ERR_peek_last_error()));
  SSL_set_app_data(s.ssl, &s);
  SSL_set_bio(s.ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  SSL_set_connect_state(s.ssl);
  // An address is checked as an address and sent without SNI (names only).
  X509_VERIFY_PARAM* param = SSL_get0_param(s.ssl);
  const bool configured =
      IsIpv4(s.name) ? X509_VERIFY_PARAM_set1_ip_asc(param, s.name.c_str()) == 1
                     : SSL_set1_host(s.ssl, s.name.c_str()) == 1 && SSL_set_tlsext_host_name(s.ssl, s.name.c_str()) == 1;
  if (!configured) return s.Fail(Failure::Handshake, static_cast<std::int64_t>(ERR_peek_last_error()));
  if (SSL_SESSION* kept = ClientContext::Get().Take(s.name)) {
    SSL_set_session(s.ssl, kept);
    SSL_SESSION_free(kept);
  }
  s.Handshake();
  s.Drain(out);
  return s.state;
}

State Session::Feed(std::string_view received, std::string& out, std::string& plain) {
  Impl& s = *impl_;
  if (!s.ssl || s.state == State::Failed || s.state == State::Closed) return s.state;
  if (!received.empty() &&
      BIO_write(SSL_get_rbio(s.ssl), received.data(), static_cast<int>(received.size())) != static_cast<int>(received.size())) {
    return s.Fail(Failure::Handshake, static_cast<std::int64_t>(ERR_peek_last_error()));
  }
  if (s.state == State::Handshaking) s.Handshake();
  s.ReadPlain(plain);
  s.Drain(out);
  return s.state;
}

bool Session::Encrypt(std::string_view plain, std::string& out) {
  Impl& s = *impl_;
  if (s.state != State::Established) return false;
  while (!plain.empty()) {
    const int n = SSL_write(s.ssl, plain.data(), static_cast<int>(std::min<std::size_t>(plain.size(), 16 * 1024)));
    if (n <= 0) {
      s.FailFrom(n);
      return false;
    }
    plain.remove_prefix(static_cast<std::size_t>(n));
  }
  s.Drain(out);
  return true;
}

void Session::Shutdown(std::string& out) {
  Impl& s = *impl_;
  if (s.state != State::Established) return;
  SSL_shutdown(s.ssl);
  ERR_clear_error();
  s.Drain(out);
}

State Session::GetState() const { return impl_->state; }
Failure Session::GetFailure() const { return impl_->failure; }
std::int64_t Session::Code() const { return impl_->code; }
bool Session::Resumed() const { return impl_->resumed; }

bool TrustCaFileForTests(const std::string& pemPath) { return ClientContext::Get().Trust(pemPath); }

void ForgetSessionsForTests() { ClientContext::Get().Forget(); }

}  // namespace ravo::tls
