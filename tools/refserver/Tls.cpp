/*
 * Wraps OpenSSL for the server side with memory BIOs, so the library never touches a socket and
 * all network I/O stays in Server's poll loop. A TlsContext loads the certificate and key once;
 * each TlsLink made from it takes received bytes through Feed, which drives the handshake and
 * returns any plaintext. Every TLS record the link produces, from Feed, Encrypt or Shutdown, is
 * appended to a caller-owned wire string that the caller then sends.
 */
#include "Tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>

namespace ravo::refserver {

// mode is left unchanged when the text matches no mode.
bool ParseTlsMode(std::string_view text, TlsMode& mode) {
  if (text == "normal") mode = TlsMode::Normal;
  else if (text == "stall") mode = TlsMode::Stall;
  else if (text == "reset") mode = TlsMode::Reset;
  else if (text == "drip") mode = TlsMode::Drip;
  else return false;
  return true;
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

// Only the first queued OpenSSL error goes into the message. TLS versions below 1.2 are refused
// once loading succeeds.
bool TlsContext::Load(const std::string& certPath, const std::string& keyPath, std::string& error) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, certPath.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_, keyPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx_) != 1) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    error = "cannot load " + certPath + " and " + keyPath + ": " + text;
    return false;
  }
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  // Clients resume by ticket; the server keeps no state of its own for it.
  SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_SERVER);
  return true;
}

TlsLink::TlsLink(const TlsContext& context) : ssl_(SSL_new(context.Get())) {
  // SSL_set_bio hands both memory BIOs to the SSL object, so SSL_free in the destructor frees
  // them.
  SSL_set_bio(ssl_, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
  SSL_set_accept_state(ssl_);
}

TlsLink::~TlsLink() { SSL_free(ssl_); }

bool TlsLink::Established() const { return SSL_is_init_finished(ssl_) == 1; }

// Reads until the write BIO is empty, moving every pending record into wire.
void TlsLink::Drain(std::string& wire) {
  char buffer[16 * 1024];
  int n;
  while ((n = BIO_read(SSL_get_wbio(ssl_), buffer, sizeof buffer)) > 0) wire.append(buffer, static_cast<std::size_t>(n));
}

// An empty received string skips the write and only advances the connection.
bool TlsLink::Feed(std::string_view received, std::string& plain, std::string& wire) {
  if (!received.empty() && BIO_write(SSL_get_rbio(ssl_), received.data(), static_cast<int>(received.size())) <= 0) {
    return false;
  }
  bool ok = true;
  if (!Established()) {
    const int result = SSL_do_handshake(ssl_);
    // SSL_ERROR_WANT_READ during the handshake only means more client bytes are needed, so it is
    // not a failure.
    if (result != 1) ok = SSL_get_error(ssl_, result) == SSL_ERROR_WANT_READ;
  }
  // Once the handshake is done, plaintext is read until OpenSSL wants more input. A close_notify
  // from the peer (SSL_ERROR_ZERO_RETURN) also ends reading without an error.
  while (ok && Established()) {
    char buffer[16 * 1024];
    const int n = SSL_read(ssl_, buffer, sizeof buffer);
    if (n > 0) {
      plain.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const int reason = SSL_get_error(ssl_, n);
    ok = reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_ZERO_RETURN;
    break;
  }
  // The OpenSSL error queue is per thread and shared by every link, so it is cleared to keep this
  // link's errors from reaching a later SSL_get_error call.
  ERR_clear_error();
  Drain(wire);
  return ok;
}

// Writes in chunks of recordSize bytes, so each chunk goes in its own record: 40000 bytes at 16384
// become 16384, 16384 and 7232. Writes into a memory BIO never wait for the socket.
bool TlsLink::Encrypt(std::string_view plain, std::size_t recordSize, std::string& wire) {
  while (!plain.empty()) {
    const std::size_t n = std::min(plain.size(), recordSize);
    if (SSL_write(ssl_, plain.data(), static_cast<int>(n)) <= 0) {
      ERR_clear_error();
      return false;
    }
    plain.remove_prefix(n);
  }
  Drain(wire);
  return true;
}

// Queues close_notify without waiting for the peer's reply.
void TlsLink::Shutdown(std::string& wire) {
  SSL_shutdown(ssl_);
  ERR_clear_error();
  Drain(wire);
}

}  // namespace ravo::refserver
