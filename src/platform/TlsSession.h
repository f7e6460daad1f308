// One TLS client connection as a byte filter, with no socket of its own: the
// HTTP client feeds it what the socket received and sends what it hands back.
// One implementation per platform (Schannel on Win32, OpenSSL on Linux); the
// fuzz target links a fake that splits and joins records.
//
// Nothing here blocks and nothing is sent by itself: every call returns at
// once with the bytes to send appended to `out`.  The server's certificate is
// checked by the session itself when the handshake completes (chain to a root
// of the system's store, dates, name, server-authentication usage, revocation
// from the cache only): a session never reaches Established with a
// certificate it did not accept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ravo::tls {

enum class State {
  Handshaking,  // more bytes from the server are needed
  Established,  // handshake done and the certificate accepted: Encrypt may be used
  Closed,       // the server sent close_notify (or an alert that ends the stream cleanly)
  Failed,       // handshake or record error, or the certificate was refused: see Failure()
};

// Why a session failed, as the log tells it.
enum class Failure {
  None,
  Untrusted,  // the chain does not end at a trusted root (also a partial chain)
  Expired,    // a certificate of the chain is outside its dates
  WrongName,  // the certificate names another server
  Handshake,  // anything else: protocol error, alert, unreadable record (Code() tells)
};

class Session {
 public:
  // `serverName` is sent as SNI and is the name the certificate must carry.
  explicit Session(std::string serverName);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Begins the handshake: appends the first flight (ClientHello) to `out`.
  // Returns the state (Handshaking, or Failed when no handshake can start).
  State Start(std::string& out);

  // Feeds bytes received from the socket, in any split: a record may arrive
  // a byte at a time, several records may arrive at once, and application
  // data may follow the handshake's last message in the same read.  Appends
  // bytes to send to `out` and decrypted application data to `plain`.
  State Feed(std::string_view received, std::string& out, std::string& plain);

  // Encrypts application data into records appended to `out` (Established only).
  // Returns false when it cannot (the session then is Failed).
  bool Encrypt(std::string_view plain, std::string& out);

  // Appends close_notify to `out` (best effort; nothing when not established).
  void Shutdown(std::string& out);

  State GetState() const;
  Failure GetFailure() const;
  // The failing call's code (SECURITY_STATUS, the chain policy's error, or
  // OpenSSL's error) for the log; 0 when none.
  std::int64_t Code() const;
  // True when the handshake resumed a cached session (no full handshake).
  bool Resumed() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ravo::tls
