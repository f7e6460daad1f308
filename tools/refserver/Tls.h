// The reference server's TLS side (OpenSSL, memory BIOs): one context per
// server with its certificate, one link per connection that turns received
// bytes into the request and the answer into records.
#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace ravo::refserver {

// How the TLS side misbehaves on purpose.
enum class TlsMode {
  Normal,
  Stall,  // sends half of its first flight, then nothing more
  Reset,  // sends half of its first flight, then resets the connection
  Drip,   // one byte of answer per record, every byte in a send of its own
};

bool ParseTlsMode(std::string_view text, TlsMode& mode);

class TlsContext {
 public:
  TlsContext() = default;
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;
  // The certificate file may hold the chain after the certificate.
  bool Load(const std::string& certPath, const std::string& keyPath, std::string& error);
  SSL_CTX* Get() const { return ctx_; }

 private:
  SSL_CTX* ctx_ = nullptr;
};

class TlsLink {
 public:
  explicit TlsLink(const TlsContext& context);
  ~TlsLink();
  TlsLink(const TlsLink&) = delete;
  TlsLink& operator=(const TlsLink&) = delete;

  // Received bytes in; the request's plaintext is appended to `plain` and
  // the bytes to send to `wire`.  False when the connection failed.
  bool Feed(std::string_view received, std::string& plain, std::string& wire);
  // The answer's plaintext into records of at most `recordSize` bytes.
  bool Encrypt(std::string_view plain, std::size_t recordSize, std::string& wire);
  void Shutdown(std::string& wire);
  bool Established() const;

 private:
  void Drain(std::string& wire);
  SSL* ssl_ = nullptr;
};

}  // namespace ravo::refserver
