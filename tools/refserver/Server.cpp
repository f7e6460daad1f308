/*
 * Runs the reference server as one thread around poll(): it accepts loopback connections, reads
 * one request head from each, answers through RefService or misbehaves as the active fault or TLS
 * mode says, and then closes, resets or stalls. Each Connection moves through Phases: Reading,
 * then Writing, with an optional Waiting before it for a delay fault, and then Stalled or
 * Resetting. Run's timer pass advances the timed phases and drops connections past their deadline.
 * Close only marks a connection with fd -1, and the list entry is removed later, so the poll array
 * built each turn stays lined up with connections_. With TLS, the handshake and encrypted records
 * pass through a per-connection wire buffer that FlushWire sends before any new records are made.
 */
#include "Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/Constants.h"

namespace ravo::refserver {

namespace {

// A client gets this long to send its request head and take its answer (plus
// any delay fault); a stalled connection is kept until the lifetime ends.
constexpr std::chrono::seconds kConnectionBound{30};
// A head still incomplete after this many buffered bytes gets the connection closed.
constexpr std::size_t kMaxHead = 64 * 1024;
// Connections accepted beyond this number are closed at once, without being read.
constexpr std::size_t kMaxConnections = 128;
// Long enough for the client to read what came before the reset.
constexpr std::chrono::milliseconds kResetPause{50};
// A reset body announces more than it sends, so the reset falls mid-body.
constexpr std::uint64_t kResetShortfall = 64 * 1024;
constexpr std::string_view kGarbage = "\x01\x02 garbage: this is no HTTP answer\r\n\r\n";

// Errors from fcntl are ignored here.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// Handles IPv4 peers only. It returns an empty string when the peer name cannot be read or
// formatted.
std::string PeerAddress(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  char text[INET_ADDRSTRLEN] = {};
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      !inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
    return {};
  return text;
}

}  // namespace

// options_ is held by reference, so the Options must outlive the Server. fault_ is a copy that
// control requests change without touching options.
Server::Server(const Options& options, RefService& service)
    : options_(options), service_(service), fault_(options.fault) {
  service_.SetAddressAnswer(options.addressAnswer);
}

Server::~Server() {
  for (auto& connection : connections_) ::close(connection.fd);
  if (listener_ >= 0) ::close(listener_);
}

bool Server::Open(std::string& error) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.port);
  if (inet_pton(AF_INET, options_.listenAddress.c_str(), &address.sin_addr) != 1 ||
      (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
    error = "not a loopback address: " + options_.listenAddress;
    return false;
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int on = 1;
  // SO_REUSEADDR lets a restarted server bind a port that still has connections in TIME_WAIT.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0) {
    error = "cannot listen on " + options_.listenAddress + ":" + std::to_string(options_.port) + ": " +
            std::strerror(errno);
    return false;
  }
  SetNonBlocking(listener_);
  if (!options_.tlsCert.empty()) {
    tls_ = std::make_unique<TlsContext>();
    if (!tls_->Load(options_.tlsCert, options_.tlsKey, error)) return false;
  }
  socklen_t length = sizeof address;
  // The port is read back so that Port() reports the kernel's choice when port 0 was asked for.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (!options_.recordPath.empty()) {
    // The record file is truncated, so each run starts a new record.
    record_.open(options_.recordPath, std::ios::binary | std::ios::trunc);
    if (!record_) {
      error = "cannot write " + options_.recordPath;
      return false;
    }
  }
  return true;
}

void Server::Run(int stopFd) {
  end_ = Clock::now() + std::chrono::seconds(options_.lifetimeSeconds);
  std::vector<pollfd> fds;
  while (true) {
    const auto now = Clock::now();
    if (now >= end_) return;

    // Timers first: delays that ran out, resets whose pause is over, bounds.
    auto next = end_;
    // Closed connections are erased here. The loop also finds the earliest deadline or wake time,
    // so the poll timeout below can end in time for it.
    for (auto it = connections_.begin(); it != connections_.end();) {
      Connection& connection = *it;
      if (now >= connection.deadline) {
        Close(connection, false);
      } else if (connection.phase == Phase::Waiting && now >= connection.wakeAt) {
        connection.phase = Phase::Writing;
      } else if (connection.phase == Phase::Resetting && now >= connection.wakeAt) {
        Close(connection, true);
      }
      if (connection.fd < 0) {
        it = connections_.erase(it);
        continue;
      }
      next = std::min(next, connection.deadline);
      if (connection.phase == Phase::Waiting || connection.phase == Phase::Resetting)
        next = std::min(next, connection.wakeAt);
      ++it;
    }

    fds.clear();
    // Slot 0 is the stop descriptor and slot 1 the listener, and connections follow in list order.
    // The walk at index 2 depends on that order.
    fds.push_back({stopFd, POLLIN, 0});
    fds.push_back({listener_, POLLIN, 0});
    for (const auto& connection : connections_) {
      short events = 0;
      // Waiting and Resetting connections with nothing left to flush poll with no events; errors
      // and hang-ups are still reported for them.
      if (connection.phase == Phase::Reading || connection.phase == Phase::Stalled) events = POLLIN;
      if (connection.phase == Phase::Writing || connection.wireSent < connection.wire.size()) events |= POLLOUT;
      fds.push_back({connection.fd, events, 0});
    }
    // The extra millisecond keeps the loop from waking just before a timer is due and spinning. A
    // timer 250.4 ms away gives 250 + 1 = 251, and the result is capped at one second.
    const long long wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
    // EINTR only restarts the loop. Any other poll failure ends Run.
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    if (fds[0].revents) return;

    std::size_t index = 2;
    for (auto& connection : connections_) {
      const short revents = fds[index++].revents;
      if (!revents) continue;
      // An error or hang-up while Writing also goes to WriteTo, where the failing send closes the
      // connection.
      if (connection.phase == Phase::Writing && (revents & (POLLOUT | POLLERR | POLLHUP))) {
        WriteTo(connection);
        continue;
      }
      // TLS: handshake records may be waiting while the request is read.
      if ((revents & POLLOUT) && connection.wireSent < connection.wire.size()) FlushWire(connection);
      if (connection.fd >= 0 && (revents & (POLLIN | POLLERR | POLLHUP))) ReadFrom(connection);
    }
    // Removal waits until after the walk so the fds indices stay valid throughout it. Accept runs
    // last so new connections are not matched against this turn's poll array.
    connections_.remove_if([](const Connection& connection) { return connection.fd < 0; });
    if (fds[1].revents & POLLIN) Accept();
  }
}

// Accepts until accept4 fails, which on the non-blocking listener includes having no more pending
// connections.
void Server::Accept() {
  while (true) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (connections_.size() >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    Connection connection;
    connection.fd = fd;
    connection.peer = PeerAddress(fd);
    // The 30-second bound counts from accept and covers reading the head and writing the answer.
    connection.deadline = Clock::now() + kConnectionBound;
    if (tls_) {
      connection.tls = std::make_unique<TlsLink>(*tls_);
      // Dripped bytes leave one per segment instead of being gathered.
      const int on = 1;
      if (options_.tlsMode == TlsMode::Drip) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    connections_.push_back(std::move(connection));
  }
}

void Server::ReadFrom(Connection& connection) {
  char buffer[4096];
  const ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
  // A would-block read is simply retried on the next poll. A zero-byte read means the peer closed,
  // and any other error also ends the connection.
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (got <= 0) {
    Close(connection, false);
    return;
  }
  // Past the head, whatever else comes is read and forgotten.
  if (connection.phase != Phase::Reading) return;
  std::string_view data(buffer, static_cast<std::size_t>(got));
  std::string plain;
  if (connection.tls) {
    if (!connection.tls->Feed(data, plain, connection.wire)) {
      Close(connection, false);
      return;
    }
    // Stall and reset: half of the first flight goes, then nothing more.
    const TlsMode mode = options_.tlsMode;
    // Only the first non-empty server flight is cut. For example, a 3000-byte flight is cut to
    // 1500 bytes. With out empty, WriteTlsTo sends those 1500 bytes and then goes straight to
    // AfterAnswer, which resets or stalls.
    if ((mode == TlsMode::Stall || mode == TlsMode::Reset) && !connection.flightCut && !connection.wire.empty()) {
      connection.flightCut = true;
      connection.wire.resize(connection.wire.size() / 2);
      connection.stallAtEnd = mode == TlsMode::Stall;
      connection.resetAtEnd = mode == TlsMode::Reset;
      connection.phase = Phase::Writing;
      return;
    }
    data = plain;
  }
  connection.in.append(data);
  const std::size_t headLength = HeadLength(connection.in);
  if (headLength == 0) {
    if (connection.in.size() > kMaxHead) Close(connection, false);
    return;
  }
  RequestHead head;
  // Only the head is parsed; bytes after it stay in `in` and are ignored.
  if (!ParseRequestHead(std::string_view(connection.in).substr(0, headLength), head)) {
    connection.out = Reply(400, "bad request");
    connection.phase = Phase::Writing;
    return;
  }
  HandleHead(connection, head);
}

void Server::HandleHead(Connection& connection, const RequestHead& head) {
  const std::string path = head.Path();
  const std::string query = head.Query();
  const bool isProtected = path == kUpdatePath || path == kHostListPath;
  const std::string decoded = isProtected ? DecodeProtectedQuery(query) : std::string();
  // A protected path without "request=" shows its query as it came.
  Record(FormatRecord(head, decoded.empty() ? query : decoded));

  connection.phase = Phase::Writing;
  // Control requests never meet a fault, and a changed IP answer goes straight to the service.
  if (path == kControlPath) {
    bool ipChanged = false;
    std::string ip, error;
    if (ApplyControl(query, fault_, ipChanged, ip, error)) {
      if (ipChanged) service_.SetAddressAnswer(ip);
      connection.out = Reply(200, "OK");
    } else {
      connection.out = Reply(400, error);
    }
    return;
  }

  // TakeFault decides from fault_ and the path which fault, if any, this request gets.
  const Fault fault = TakeFault(fault_, path);
  switch (fault.kind) {
    case FaultKind::Close:
      Close(connection, false);
      return;
    case FaultKind::Stall:
      connection.phase = Phase::Stalled;
      // A stalled connection is kept until the server's lifetime ends instead of the usual
      // 30-second bound.
      connection.deadline = end_;
      return;
    case FaultKind::Garbage:
      connection.out = std::string(kGarbage);
      return;
    case FaultKind::Oversize:
      connection.out = ReplyHead(200, fault.amount);
      connection.fillerLeft = fault.amount;
      return;
    case FaultKind::Reset:
      // The head promises 64 KiB more than is sent. With reset:1000, the head announces 66536
      // bytes, only 1000 filler bytes follow, and then the connection is reset.
      connection.out = ReplyHead(200, fault.amount + kResetShortfall);
      connection.fillerLeft = fault.amount;
      connection.resetAtEnd = true;
      return;
    case FaultKind::Delay:
    case FaultKind::None:
      break;
  }

  int status = 200;
  std::string body;
  // Any method other than GET gets 405, protected paths included, but the request is still
  // recorded and a fault still applies.
  if (head.method != "GET") {
    status = 405;
    body = "GET only";
  } else if (path == kAddressCheckPath) {
    body = service_.AnswerAddress(connection.peer);
  } else if (path == kHostListPath) {
    body = service_.AnswerHostList(decoded);
  } else if (path == kUpdatePath) {
    // Protected paths get the decoded query. Without a "request=" parameter, the service sees an
    // empty query.
    body = service_.AnswerUpdate(decoded, connection.peer);
  } else {
    status = 404;
    body = "not found";
  }
  connection.out = Reply(status, body);
  // For a delay fault, the answer is built first, so an update takes effect at once and only its
  // reply waits. The deadline moves by the same delay so the 30-second bound still covers the
  // write.
  if (fault.kind == FaultKind::Delay) {
    connection.phase = Phase::Waiting;
    connection.wakeAt = Clock::now() + std::chrono::milliseconds(fault.amount);
    connection.deadline += std::chrono::milliseconds(fault.amount);
  }
}

namespace {
// A single 64 KiB block is reused for every filler piece instead of building the body.
const std::string kFiller(64 * 1024, 'x');
}  // namespace

void Server::WriteTo(Connection& connection) {
  if (connection.tls) return WriteTlsTo(connection);
  while (true) {
    // When out has been sent and filler remains, out is refilled with the next piece. For example,
    // oversize:100000 sends the head, then 65536 filler bytes, then 34464.
    if (connection.sent == connection.out.size()) {
      if (connection.fillerLeft == 0) break;
      const auto piece = std::min<std::uint64_t>(connection.fillerLeft, kFiller.size());
      connection.out.assign(kFiller, 0, static_cast<std::size_t>(piece));
      connection.sent = 0;
      connection.fillerLeft -= piece;
    }
    const ssize_t wrote = send(connection.fd, connection.out.data() + connection.sent,
                               connection.out.size() - connection.sent, MSG_NOSIGNAL);
    // On a full socket it returns, still in the Writing phase, so the next POLLOUT resumes at
    // sent.
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (wrote <= 0) {
      Close(connection, false);
      return;
    }
    connection.sent += static_cast<std::size_t>(wrote);
  }
  AfterAnswer(connection);
}

// A reset waits kResetPause in Resetting, and then Run's timer pass closes the connection with a
// reset. A stall keeps the connection open until the lifetime ends. Otherwise the connection is
// closed normally.
void Server::AfterAnswer(Connection& connection) {
  if (connection.resetAtEnd) {
    connection.phase = Phase::Resetting;
    connection.wakeAt = Clock::now() + kResetPause;
    return;
  }
  if (connection.stallAtEnd) {
    connection.phase = Phase::Stalled;
    connection.deadline = end_;
    return;
  }
  Close(connection, false);
}

// Sends the pending records (a byte per send when dripping).  True when all
// went; false when the socket is full or the connection was closed.
bool Server::FlushWire(Connection& connection) {
  // When dripping, each send carries one byte, which together with TCP_NODELAY spreads the records
  // over many segments.
  const bool drip = options_.tlsMode == TlsMode::Drip;
  while (connection.wireSent < connection.wire.size()) {
    const std::size_t left = connection.wire.size() - connection.wireSent;
    const ssize_t wrote =
        send(connection.fd, connection.wire.data() + connection.wireSent, drip ? 1 : left, MSG_NOSIGNAL);
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (wrote <= 0) {
      Close(connection, false);
      return false;
    }
    connection.wireSent += static_cast<std::size_t>(wrote);
  }
  // Clearing the buffer once all of it has gone lets later records start at offset 0.
  connection.wire.clear();
  connection.wireSent = 0;
  return true;
}

// The answer (and any filler) into records, then close_notify, unless the
// connection is to be reset or stalled.
void Server::WriteTlsTo(Connection& connection) {
  // With drip, every plaintext byte becomes its own record.
  const std::size_t recordSize = options_.tlsMode == TlsMode::Drip ? 1 : 16 * 1024;
  // Each turn first sends all pending records; only when the socket took everything is more
  // encrypted. A false return leaves the phase as Writing, so the next POLLOUT resumes.
  while (FlushWire(connection)) {
    if (connection.sent < connection.out.size()) {
      if (!connection.tls->Encrypt(std::string_view(connection.out).substr(connection.sent), recordSize,
                                   connection.wire)) {
        return Close(connection, false);
      }
      connection.sent = connection.out.size();
    } else if (connection.fillerLeft > 0) {
      const auto piece = std::min<std::uint64_t>(connection.fillerLeft, kFiller.size());
      connection.out.assign(kFiller, 0, static_cast<std::size_t>(piece));
      connection.sent = 0;
      connection.fillerLeft -= piece;
    } else if (!connection.closeNotified && !connection.resetAtEnd && !connection.stallAtEnd) {
      connection.tls->Shutdown(connection.wire);
      connection.closeNotified = true;
    } else {
      return AfterAnswer(connection);
    }
  }
}

void Server::Record(const std::string& entry) {
  if (!record_.is_open()) return;
  record_ << entry;
  // Flushing after each entry keeps the record file current while the server is still running.
  record_.flush();
}

void Server::Close(Connection& connection, bool reset) {
  // A connection that is already closed is left alone, so Close can be called more than once.
  if (connection.fd < 0) return;
  if (reset) {
    // No lingering: the kernel answers with a reset instead of a FIN.
    const linger abort{1, 0};
    // SO_LINGER with a zero timeout makes close() send a reset.
    setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else {
    // Unread bytes at close would turn the FIN into a reset; take them first.
    shutdown(connection.fd, SHUT_WR);
    char buffer[4096];
    // The socket is non-blocking, so draining stops at the first empty read or after 16 reads of 4
    // KiB.
    for (int pass = 0; pass < 16 && recv(connection.fd, buffer, sizeof buffer, 0) > 0; ++pass) {
    }
  }
  ::close(connection.fd);
  // fd -1 marks the connection for removal by Run.
  connection.fd = -1;
}

}  // namespace ravo::refserver
