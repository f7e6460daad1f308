/*
 * Runs a loopback TCP server for tests. The constructor binds a listener and starts an accepting
 * thread that polls it every 20 ms; each accepted connection is served either on a thread of its
 * own or inline on the accepting thread. Serving reads the request until the blank line, a size
 * cap, a time bound or the stop flag, then records it and the peer under the mutex. It wakes
 * waiters on the condition variable and hands a LoopbackConnection to a copy of the current
 * handler. The stop flag, set by the destructor, ends sends, pauses and read loops. Ready-made
 * handlers, a free port, a full-backlog listener and loop pumps follow.
 */
#include "support/LoopbackServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <utility>

#include "platform/Loop.h"

namespace ravo::test {

namespace {

// The few calls that differ between Winsock and BSD sockets.
#ifdef _WIN32
using NativeSocket = SOCKET;
// MSG_NOSIGNAL on Linux keeps a send to a closed peer from raising SIGPIPE and killing the test
// process; Winsock raises no such signal, so no flag is needed there.
constexpr int kSendFlags = 0;

// Winsock must be started before any socket call and counts its starts, so each WSAStartup here is
// paired with WSACleanup in the destructor; elsewhere the struct is empty.
struct WinsockUser {
  WinsockUser() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockUser() { WSACleanup(); }
};

void CloseSocket(NativeSocket s) { closesocket(s); }
void ShutdownSend(NativeSocket s) { shutdown(s, SD_SEND); }
void SetTimeouts(NativeSocket s, int receiveMs, int sendMs) {
  DWORD receive = static_cast<DWORD>(receiveMs), send = static_cast<DWORD>(sendMs);
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive), sizeof receive);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&send), sizeof send);
}
bool SetNonBlocking(NativeSocket s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}
#else
using NativeSocket = int;
constexpr int kSendFlags = MSG_NOSIGNAL;

struct WinsockUser {};

void CloseSocket(NativeSocket s) { ::close(s); }
void ShutdownSend(NativeSocket s) { shutdown(s, SHUT_WR); }
void SetTimeouts(NativeSocket s, int receiveMs, int sendMs) {
  // Splits milliseconds into seconds and microseconds, e.g. 2000 gives {2, 0} and 20 gives {0,
  // 20000}.
  timeval receive{receiveMs / 1000, (receiveMs % 1000) * 1000};
  timeval send{sendMs / 1000, (sendMs % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
}
// Adds O_NONBLOCK to the descriptor's existing flags rather than replacing them.
bool SetNonBlocking(NativeSocket s) { return fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK) == 0; }
#endif

// Marks the absence of a socket on both systems: BSD socket() fails with -1, and Winsock's
// all-ones INVALID_SOCKET converts to -1 as intptr_t.
constexpr std::intptr_t kNoSocket = -1;
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
constexpr auto kRequestBound = 5s;
constexpr int kPollMs = 20;

NativeSocket Native(std::intptr_t s) { return static_cast<NativeSocket>(s); }

sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr);
  return endpoint;
}

// A listening socket on address:port (0: ephemeral); kNoSocket on failure.
std::intptr_t Listen(const std::string& address, std::uint16_t& port, int backlog) {
  NativeSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (static_cast<std::intptr_t>(s) == kNoSocket) return kNoSocket;
  sockaddr_in endpoint = Endpoint(address, port);
  socklen_t length = sizeof endpoint;
  if (bind(s, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) != 0 || listen(s, backlog) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&endpoint), &length) != 0) {
    CloseSocket(s);
    return kNoSocket;
  }
  port = ntohs(endpoint.sin_port);
  return static_cast<std::intptr_t>(s);
}

// True when the socket becomes readable (or writable) within the time.
bool WaitReady(NativeSocket s, int milliseconds, bool forWrite = false) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval timeout{milliseconds / 1000, (milliseconds % 1000) * 1000};
  return select(static_cast<int>(s) + 1, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &timeout) > 0;
}

}  // namespace

// ---- connection ----

LoopbackConnection::~LoopbackConnection() { Close(); }

bool LoopbackConnection::Stopping() const { return server_.stopping_; }

// Sends in chunks of at most 64 KiB so the length fits an int, looping because send may take fewer
// bytes; the stop flag is checked before each chunk, and the 2 s send timeout bounds a blocked
// chunk.
bool LoopbackConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (socket_ == kNoSocket || Stopping()) return false;
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 64 * 1024));
    const auto sent = send(Native(socket_), bytes.data(), chunk, kSendFlags);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Waits under the server's mutex on its condition variable, which the destructor notifies; true
// when the whole duration passed, false as soon as the stop flag is seen.
bool LoopbackConnection::Pause(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  std::unique_lock lock(server_.mutex_);
  return !server_.changed_.wait_until(lock, end, [this] { return server_.stopping_.load(); });
}

void LoopbackConnection::Reset() {
  if (socket_ == kNoSocket) return;
  // SO_LINGER on with a zero time makes the close send a reset instead of an orderly end,
  // discarding unsent data.
  linger hard{};
  hard.l_onoff = 1;
  hard.l_linger = 0;
  setsockopt(Native(socket_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  CloseSocket(Native(socket_));
  // Clearing the socket makes a later Close, and the destructor, do nothing.
  socket_ = kNoSocket;
}

void LoopbackConnection::Close() {
  if (socket_ == kNoSocket) return;
  // Shutting down the sending side first lets the peer read the end of the stream before the
  // socket closes.
  ShutdownSend(Native(socket_));
  CloseSocket(Native(socket_));
  socket_ = kNoSocket;
}

// ---- server ----

LoopbackServer::LoopbackServer(Handler handler, std::string address, std::uint16_t port, Serving serving)
    : address_(std::move(address)), port_(port), serving_(serving), handler_(std::move(handler)) {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);  // ended by the destructor
#endif
  // Keeps the asked-for port for the error message, since Listen overwrites port_ with the bound
  // one.
  const std::uint16_t wanted = port_;
  listener_ = Listen(address_, port_, 16);
  if (listener_ != kNoSocket) {
    acceptor_ = std::thread([this] { AcceptLoop(); });
  } else {
    // Said at once, naming the address: a test then fails with the reason
    // (usually another test's server on the same address and port).
    std::fprintf(stderr, "LoopbackServer: cannot listen on %s:%u (taken, or not a local address)\n",
                 address_.c_str(), static_cast<unsigned>(wanted));
  }
}

LoopbackServer::~LoopbackServer() {
  {
    // Set under the mutex so that a waiter in Pause, which checks the flag under the same mutex,
    // cannot miss the notification between its check and its wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (acceptor_.joinable()) acceptor_.join();
  // The acceptor has ended: nobody adds connections any more.
  for (auto& connection : connections_) connection.join();
  if (listener_ != kNoSocket) CloseSocket(Native(listener_));
#ifdef _WIN32
  WSACleanup();
#endif
}

std::string LoopbackServer::Url(std::string_view pathQuery) const {
  return "http://" + address_ + ":" + std::to_string(port_) + std::string(pathQuery);
}

void LoopbackServer::SetHandler(Handler handler) {
  // Serve copies the handler under this lock, so a connection that has already copied it keeps the
  // old one.
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

bool LoopbackServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts every request recorded since the server started, not only those after the call; woken
  // by each notify in Serve.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::size_t LoopbackServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::vector<std::string> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string LoopbackServer::Request(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < requests_.size() ? requests_[index] : std::string();
}

std::string LoopbackServer::PeerAddress(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < peers_.size() ? peers_[index] : std::string();
}

void LoopbackServer::AcceptLoop() {
  while (!stopping_) {
    // The 20 ms poll lets the stop flag be seen soon; a failed accept just tries again.
    if (!WaitReady(Native(listener_), kPollMs)) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const NativeSocket accepted = accept(Native(listener_), reinterpret_cast<sockaddr*>(&peer), &length);
    if (static_cast<std::intptr_t>(accepted) == kNoSocket) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    if (serving_ == Serving::OneAtATime) {
      // Served inline: the next connection is not accepted until this handler returns.
      Serve(static_cast<std::intptr_t>(accepted), text);
      continue;
    }
    std::lock_guard lock(mutex_);
    // Added under the mutex; the destructor joins these threads only after the acceptor has ended.
    connections_.emplace_back([this, accepted, address = std::string(text)] {
      Serve(static_cast<std::intptr_t>(accepted), address);
    });
  }
}

void LoopbackServer::Serve(std::intptr_t socket, const std::string& peer) {
  // The connection owns the socket; its destructor closes it when Serve returns, after the
  // handler.
  LoopbackConnection connection(*this, socket);
  // Short receive timeouts, so that the stop flag is seen; sends give up after
  // a while when the client stops reading.
  SetTimeouts(Native(socket), kPollMs, 2000);
  const auto giveUp = std::chrono::steady_clock::now() + kRequestBound;
  std::string& request = connection.request_;
  char buffer[4096];
  // The request is recorded even when incomplete: reading stops at the blank line, at 64 KiB,
  // after 5 s, when the client closes or when the server stops.
  while (!stopping_ && std::chrono::steady_clock::now() < giveUp && request.size() < kMaxRequestBytes &&
         request.find("\r\n\r\n") == std::string::npos) {
    // A negative result is mostly the 20 ms receive timeout, and the loop simply tries again.
    const auto received = recv(Native(socket), buffer, sizeof buffer, 0);
    if (received == 0) break;  // the client closed
    if (received > 0) request.append(buffer, static_cast<std::size_t>(received));
  }
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Requests and peers are pushed together, so the same index names the same connection.
    requests_.push_back(request);
    peers_.push_back(peer);
    handler = handler_;
  }
  changed_.notify_all();
  // The handler is not started once the server is stopping.
  if (handler && !stopping_) handler(connection);
}

// ---- behaviours ----

std::string HttpAnswer(std::string_view body, int status, bool withLength) {
  // For example, HttpAnswer("hi") gives "HTTP/1.0 200 OK\r\nContent-Type:
  // text/plain\r\nContent-Length: 2\r\n\r\nhi"; any other status gets the reason "Status", as in
  // "HTTP/1.0 404 Status".
  std::string answer = "HTTP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Status") + "\r\n";
  answer += "Content-Type: text/plain\r\n";
  if (withLength) answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return answer + "\r\n" + std::string(body);
}

LoopbackServer::Handler Reply(std::string bytes) {
  return [bytes = std::move(bytes)](LoopbackConnection& c) { c.Send(bytes); };
}

LoopbackServer::Handler ReplyAfter(std::chrono::milliseconds delay, std::string bytes) {
  return [delay, bytes = std::move(bytes)](LoopbackConnection& c) {
    // Nothing is sent when the server stops during the delay.
    if (c.Pause(delay)) c.Send(bytes);
  };
}

LoopbackServer::Handler Respond(std::function<std::string(const std::string& request)> answer) {
  return [answer = std::move(answer)](LoopbackConnection& c) { c.Send(answer(c.Request())); };
}

LoopbackServer::Handler StallForever() {
  return [](LoopbackConnection& c) { c.Stall(); };
}

LoopbackServer::Handler CloseWithoutAnswer() {
  return [](LoopbackConnection& c) { c.Close(); };
}

LoopbackServer::Handler ResetAfter(std::string bytes) {
  return [bytes = std::move(bytes)](LoopbackConnection& c) {
    c.Send(bytes);
    c.Pause(50ms);  // let the bytes leave before the reset
    c.Reset();
  };
}

LoopbackServer::Handler HugeBody(std::size_t bytes) {
  return [bytes](LoopbackConnection& c) {
    if (!c.Send("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")) return;
    const std::string chunk(64 * 1024, 'x');
    // For example, 150000 bytes go out as 65536, 65536 and 18928; the first failed send ends the
    // body.
    for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) {
      if (!c.Send(std::string_view(chunk).substr(0, std::min(chunk.size(), bytes - sent)))) return;
    }
  };
}

std::uint16_t UnusedPort(const std::string& address) {
  // Keeps Winsock started while the probe listener exists.
  [[maybe_unused]] WinsockUser winsock;
  std::uint16_t port = 0;
  // Binds an ephemeral port and closes it at once, so nothing listens there afterwards; 0 when no
  // listener could be made.
  const std::intptr_t s = Listen(address, port, 1);
  if (s != kNoSocket) CloseSocket(Native(s));
  return port;
}

FullBacklogListener::FullBacklogListener(const std::string& address) {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  // A backlog of 0 keeps the pending queue as short as the system allows.
  listener_ = Listen(address, port_, 0);
  if (listener_ == kNoSocket) return;
  // Fill the queue, then check that one more connection indeed stays pending.
  const sockaddr_in endpoint = Endpoint(address, port_);
  // Up to four non-blocking connects, each given 100 ms to complete; from the third on, one that
  // does not complete proves the queue full and sets holds_. If all four complete, or a socket
  // cannot be made, holds_ stays false.
  for (int i = 0; i < 4; ++i) {
    const NativeSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (static_cast<std::intptr_t>(s) == kNoSocket) return;
    fillers_.push_back(static_cast<std::intptr_t>(s));
    SetNonBlocking(s);
    connect(s, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint);
    const bool connected = WaitReady(s, 100, true);
    if (i >= 2) {
      holds_ = !connected;
      if (holds_) return;
    }
  }
}

FullBacklogListener::~FullBacklogListener() {
  // The fillers stay open until here, so the queue stays full for the test's lifetime.
  for (auto s : fillers_) CloseSocket(Native(s));
  if (listener_ != kNoSocket) CloseSocket(Native(listener_));
#ifdef _WIN32
  WSACleanup();
#endif
}

// ---- loop helpers ----

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // Checks the predicate before and after each pump, sleeping 1 ms between rounds; false only when
  // the timeout has passed with the predicate still false.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    Loop::ProcessMessages();
    if (done()) return true;
    Loop::Sleep(1);
  }
  return true;
}

void PumpFor(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // With a zero duration nothing is pumped.
  while (std::chrono::steady_clock::now() < end) {
    Loop::ProcessMessages();
    Loop::Sleep(1);
  }
}

}  // namespace ravo::test
