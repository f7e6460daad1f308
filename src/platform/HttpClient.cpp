// The HTTP/1.0 client: URL and request, the answer's header and body, the
// deadlines and the body cap.  The same protocol code runs on both platforms
// over the socket interface of SocketIo.h.
//
// A request goes Ready -> (Resolving ->) Connecting -> Sending -> Receiving ->
// Finishing -> Ready; an "https://" request passes Tunneling (a proxy's
// CONNECT) and Handshaking between Connecting and Sending, and every byte of
// it in and out goes through the TLS session.  Every way out of a request
// passes Finish(), which closes the socket and posts the completion; the
// client is ready again when the posted completion runs, just before its
// handler.  Posted tasks and the resolver thread hold only a weak token and
// the request's number, so nothing reaches a destroyed client or an earlier
// request.
#include "platform/HttpClient.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Loop.h"
#include "platform/SocketIo.h"
#include "platform/Timer.h"

namespace ravo {

namespace {

using Clock = std::chrono::steady_clock;

// A header longer than this is not an HTTP answer we want: memory stays bounded.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
// Reads per readiness event, so that one fast sender does not starve the loop.
constexpr int kReadsPerEvent = 16;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool ParseNumber(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value <= limit;
}

bool ParsePort(std::string_view text, std::uint16_t& port) {
  std::uint64_t value = 0;
  if (!ParseNumber(text, 65535, value) || value == 0) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// Dotted decimal, four parts (host byte order).
bool ParseIpv4(std::string_view text, std::uint32_t& address) {
  address = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    std::uint64_t value = 0;
    if (dot > 3 || !ParseNumber(text.substr(0, dot), 255, value)) return false;
    address = (address << 8) | static_cast<std::uint32_t>(value);
    text.remove_prefix(std::min(dot + 1, text.size()));
    if (part < 3 && text.empty()) return false;
  }
  return true;
}

bool ValidHost(std::string_view host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
  });
}

struct Url {
  bool secure = false;    // https
  std::string authority;  // host[:port] as written
  std::string host;
  std::uint16_t port = 80;
  std::string pathQuery;  // "/" at least
};

// http[s]://host[:port][/path][?query]; a fragment is dropped.  Anything else
// (another scheme, user information, blanks or control bytes) is refused.
bool ParseUrl(std::string_view text, Url& url) {
  constexpr std::string_view kScheme = "http://";
  constexpr std::string_view kSecureScheme = "https://";
  url.secure = StartsWithNoCase(text, kSecureScheme);
  url.port = url.secure ? 443 : 80;
  if (!url.secure && !StartsWithNoCase(text, kScheme)) return false;
  text.remove_prefix(url.secure ? kSecureScheme.size() : kScheme.size());
  const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
  const std::string_view authority = text.substr(0, end);
  std::string_view rest = text.substr(end);
  rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
  const std::size_t colon = authority.rfind(':');
  const std::string_view host = authority.substr(0, std::min(colon, authority.size()));
  if (!ValidHost(host)) return false;
  if (colon != std::string_view::npos && !ParsePort(authority.substr(colon + 1), url.port)) return false;
  for (char c : rest) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  url.authority = std::string(authority);
  url.host = std::string(host);
  url.pathQuery.clear();
  if (rest.empty() || rest.front() != '/') url.pathQuery = '/';
  url.pathQuery.append(rest);
  return true;
}

// RFC 4648 Base64 for the proxy's basic authorization.
std::string Base64(std::string_view data) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, data.size() - i);
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      bits = (bits << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kDigits[(bits >> (18 - 6 * k)) & 0x3f] : '=';
    }
  }
  return out;
}

// "HTTP/1.x 2xx ..." (a proxy's answer to CONNECT).
bool IsSuccessStatus(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (!StartsWithNoCase(line, "HTTP/") || blank == std::string_view::npos || line.size() < blank + 4) return false;
  const std::string_view code = line.substr(blank + 1, 3);
  return code[0] == '2' && code[1] >= '0' && code[1] <= '9' && code[2] >= '0' && code[2] <= '9';
}

// A status line as the log may show it: printable ASCII, bounded.
std::string Printable(std::string_view line) {
  std::string text(line.substr(0, 160));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  return text;
}

}  // namespace

struct HttpClient::Transfer {
  enum class State { Ready, Resolving, Connecting, Tunneling, Handshaking, Sending, Receiving, Finishing };

  explicit Transfer(HttpClient& owner) : client(owner), token(std::make_shared<Transfer*>(this)) {
    deadline.OnTimer = [this] { CheckDeadline(); };
  }

  bool InFlight() const { return state != State::Ready && state != State::Finishing; }
  bool Connected() const {
    return state == State::Tunneling || state == State::Handshaking || state == State::Sending ||
           state == State::Receiving;
  }

  void Start() {
    if (state != State::Ready) return;
    ++sequence;
    state = State::Connecting;
    socket.reset();
    header.clear();
    headerScanned = 0;
    headerDone = false;
    contentLength = -1;
    bodyBytes = 0;
    sent = 0;
    outbox.clear();
    tls.reset();
    tlsFailure = tls::Failure::None;
    tlsCode = 0;
    tlsResumed = false;
    proxyStatus.clear();
    maxBody = client.MaxBodyBytes;
    idleTimeout = client.IdleTimeout;
    const Clock::time_point now = Clock::now();
    connectBy = now + client.ConnectTimeout;
    totalBy = now + client.TotalTimeout;

    Url url;
    const bool viaProxy = !client.Proxy.empty();
    std::string host;
    if (!ParseUrl(client.URL, url)) return Finish(kHttpErrorBadUrl);
    host = url.host;
    port = url.port;
    secure = url.secure;
    tlsHost = url.host;
    if (viaProxy && (!ValidHost(client.Proxy) || !ParsePort(Trim(client.ProxyPort), port))) {
      return Finish(kHttpErrorBadUrl);
    }
    if (viaProxy) host = client.Proxy;
    localAddress = 0;
    if (!client.LocalAddr.empty() && client.LocalAddr != "0.0.0.0" && !ParseIpv4(client.LocalAddr, localAddress)) {
      return Finish(kHttpErrorBadUrl);
    }
    // A secure request reaches the proxy only as CONNECT: the request inside
    // the tunnel is the server's, without the proxy's authorization.
    request = BuildRequest(url, viaProxy && !secure);
    tunnelRequest = secure && viaProxy ? BuildConnect(url) : std::string();
    ArmDeadline();

    std::uint32_t address = 0;
    if (ParseIpv4(host, address)) return Connect(address);
    Resolve(host);
  }

  std::string BuildRequest(const Url& url, bool viaProxy) const {
    // Through a proxy the request line carries the absolute URI.
    std::string text = "GET " + (viaProxy ? "http://" + url.authority + url.pathQuery : url.pathQuery) +
                       " HTTP/1.0\r\nHost: " + url.authority + "\r\n";
    if (!client.Agent.empty()) text += "User-Agent: " + client.Agent + "\r\n";
    if (!client.Accept.empty()) text += "Accept: " + client.Accept + "\r\n";
    if (client.NoCache) text += "Pragma: no-cache\r\n";
    if (viaProxy && !client.ProxyUsername.empty()) {
      text += "Proxy-Authorization: Basic " + Base64(client.ProxyUsername + ":" + client.ProxyPassword) + "\r\n";
    }
    return text + "\r\n";
  }

  std::string BuildConnect(const Url& url) const {
    const std::string target = url.host + ":" + std::to_string(url.port);
    std::string text = "CONNECT " + target + " HTTP/1.0\r\nHost: " + target + "\r\n";
    if (!client.Agent.empty()) text += "User-Agent: " + client.Agent + "\r\n";
    if (!client.ProxyUsername.empty()) {
      text += "Proxy-Authorization: Basic " + Base64(client.ProxyUsername + ":" + client.ProxyPassword) + "\r\n";
    }
    return text + "\r\n";
  }

  // Names are resolved on a short-lived thread that posts the answer back; the
  // connect deadline runs meanwhile, and a late answer finds a newer request
  // number (or no client) and is dropped.
  void Resolve(const std::string& host) {
    state = State::Resolving;
    std::weak_ptr<Transfer*> weak = token;
    const unsigned long number = sequence;
    try {
      std::thread([weak, number, host] {
        std::uint32_t address = 0;
        const int error = socketio::LookupIpv4(host, address);
        Loop::Post([weak, number, error, address] {
          if (auto alive = weak.lock()) (*alive)->Resolved(number, error, address);
        });
      }).detach();
    } catch (const std::system_error& failure) {
      Finish(failure.code().value() != 0 ? failure.code().value() : kHttpErrorBadUrl);
    }
  }

  void Resolved(unsigned long number, int error, std::uint32_t address) {
    if (number != sequence || state != State::Resolving) return;
    if (error != 0) return Finish(error);
    Connect(address);
  }

  void Connect(std::uint32_t address) {
    state = State::Connecting;
    socket = std::make_unique<socketio::Socket>(
        [this](socketio::SocketEvent event, int error) { OnSocket(event, error); });
    const int error = socket->Connect(localAddress, address, port);
    if (error != 0) Finish(error);
  }

  void OnSocket(socketio::SocketEvent event, int error) {
    using socketio::SocketEvent;
    switch (event) {
      case SocketEvent::Connected:
        if (state != State::Connecting) return;
        if (error != 0) return Finish(error);
        // The state first: the deadline that applies from now on is the idle one.
        state = !tunnelRequest.empty() ? State::Tunneling : secure ? State::Handshaking : State::Sending;
        idleSince = Clock::now();
        ArmDeadline();
        if (state == State::Tunneling) return Send(tunnelRequest);
        if (secure) return StartTls();
        return Send(request);
      case SocketEvent::Writable:
        if (Connected()) SendMore();
        return;
      case SocketEvent::Readable:
        Read(false, 0);
        return;
      case SocketEvent::Closed:
        // Whatever arrived before the close is read first; after a reset the
        // end of the stream is the reset's error, not a complete answer.
        Read(true, error);
        if (!InFlight()) return;
        if (error != 0) return Finish(error);
        EndOfStream();
        return;
    }
  }

  void Send(std::string_view bytes) {
    outbox.append(bytes);
    SendMore();
  }

  void SendMore() {
    while (sent < outbox.size()) {
      int error = 0;
      const long n = socket->Send(outbox.data() + sent, outbox.size() - sent, error);
      if (n < 0) return Finish(error);
      if (n == 0) return;  // Writable follows
      sent += static_cast<std::size_t>(n);
    }
    outbox.clear();
    sent = 0;
    if (state == State::Sending) state = State::Receiving;
  }

  void StartTls() {
    state = State::Handshaking;
    tls = std::make_unique<tls::Session>(tlsHost);
    std::string out;
    const tls::State started = tls->Start(out);
    Send(out);
    if (InFlight() && started == tls::State::Failed) FailTls();
  }

  void FailTls() {
    tlsFailure = tls->GetFailure();
    tlsCode = tls->Code();
    Finish(kHttpErrorTls);
  }

  // Bytes from the socket: the proxy's answer to CONNECT, records for the
  // TLS session, or the plain answer.
  void Received(std::string_view data) {
    idleSince = Clock::now();
    if (state == State::Tunneling) return OnTunnelAnswer(data);
    if (!tls) return OnData(data);
    std::string out, plain;
    const tls::State now = tls->Feed(data, out, plain);
    if (!out.empty()) Send(out);
    if (!InFlight()) return;
    // A session that ends before the request could go failed its handshake,
    // whatever it may have handed over already.
    if (state == State::Handshaking && now == tls::State::Failed) return FailTls();
    if (state == State::Handshaking && now == tls::State::Closed) return Finish(kHttpErrorNoResponse);
    if (state == State::Handshaking && now == tls::State::Established) {
      tlsResumed = tls->Resumed();
      state = State::Sending;
      std::string records;
      if (!tls->Encrypt(request, records)) return FailTls();
      Send(records);
      if (!InFlight()) return;
    }
    // What came before an alert in the same read counts: the answer may be
    // complete already.
    if (!plain.empty()) OnData(plain);
    if (!InFlight()) return;
    if (now == tls::State::Failed) return FailTls();
    // close_notify: the answer ends here, as at the end of a plain stream.
    if (now == tls::State::Closed) EndOfStream();
  }

  // The proxy's answer to CONNECT: a 2xx opens the tunnel, anything else
  // fails the request with the proxy's status line.
  void OnTunnelAnswer(std::string_view data) {
    header.append(data);
    const std::size_t end = HeaderEnd();
    if (end == std::string::npos) {
      if (header.size() > kMaxHeaderBytes) Finish(kHttpErrorProtocol);
      return;
    }
    const std::string_view status = Trim(std::string_view(header).substr(0, header.find('\n')));
    if (!StartsWithNoCase(status, "HTTP/")) return Finish(kHttpErrorProtocol);
    if (!IsSuccessStatus(status)) {
      proxyStatus = Printable(status);
      return Finish(kHttpErrorProxy);
    }
    const std::string rest = header.substr(end);
    header.clear();
    headerScanned = 0;
    StartTls();
    if (InFlight() && !rest.empty()) Received(rest);
  }

  void Read(bool untilEmpty, int closeError) {
    char buffer[kReadChunk];
    for (int reads = 0; untilEmpty || reads < kReadsPerEvent; ++reads) {
      if (!Connected()) return;
      int error = 0;
      const long n = socket->Receive(buffer, sizeof buffer, error);
      if (n > 0) {
        Received(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0) {
        return closeError != 0 ? Finish(closeError) : EndOfStream();
      } else {
        if (error != 0) Finish(error);
        return;
      }
    }
  }

  void OnData(std::string_view data) {
    idleSince = Clock::now();
    if (headerDone) return AppendBody(data);
    header.append(data);
    constexpr std::string_view kStatus = "HTTP/";
    const std::size_t compared = std::min(header.size(), kStatus.size());
    if (header.compare(0, compared, kStatus, 0, compared) != 0) return Finish(kHttpErrorProtocol);
    const std::size_t end = HeaderEnd();
    if (end == std::string::npos) {
      if (header.size() > kMaxHeaderBytes) Finish(kHttpErrorProtocol);
      return;
    }
    if (end > kMaxHeaderBytes) return Finish(kHttpErrorProtocol);
    std::string body = header.substr(end);
    header.resize(end);
    headerDone = true;
    ParseHeader();
    if (contentLength >= 0 && static_cast<std::uint64_t>(contentLength) > maxBody) {
      return Finish(kHttpErrorBodyTooLarge);
    }
    if (contentLength == 0) return Finish(0);
    if (!body.empty()) AppendBody(body);
  }

  // The header ends at the first empty line (bare line feeds are tolerated).
  // The search goes on from where the last one stopped, so a header that
  // arrives a byte at a time costs no more than one that arrives at once.
  std::size_t HeaderEnd() {
    for (; headerScanned < header.size(); ++headerScanned) {
      if (header[headerScanned] != '\n') continue;
      const std::size_t next = headerScanned + 1;
      if (next == header.size()) break;
      if (header[next] == '\n') return next + 1;
      if (header[next] != '\r') continue;
      if (next + 1 == header.size()) break;
      if (header[next + 1] == '\n') return next + 2;
    }
    return std::string::npos;
  }

  // Only the body's length matters here: the status is the caller's business.
  void ParseHeader() {
    std::string_view rest = header;
    bool statusLine = true;
    while (!rest.empty()) {
      const std::size_t eol = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, eol);
      rest.remove_prefix(std::min(eol + 1, rest.size()));
      if (statusLine) {
        statusLine = false;
        continue;
      }
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::uint64_t length = 0;
      if (EqualsNoCase(Trim(line.substr(0, colon)), "Content-Length") &&
          ParseNumber(Trim(line.substr(colon + 1)), 0x7fffffffffffffffULL, length)) {
        contentLength = static_cast<long long>(length);
      }
    }
  }

  void AppendBody(std::string_view data) {
    if (contentLength >= 0) {
      data = data.substr(0, static_cast<std::size_t>(static_cast<std::uint64_t>(contentLength) - bodyBytes));
    }
    if (data.size() > maxBody - bodyBytes) return Finish(kHttpErrorBodyTooLarge);
    if (client.RcvdStream) client.RcvdStream->append(data);
    bodyBytes += data.size();
    if (contentLength >= 0 && bodyBytes == static_cast<std::uint64_t>(contentLength)) Finish(0);
  }

  void EndOfStream() {
    // An answer cut short, in its header or before its announced length, is no
    // complete transfer.
    if (!headerDone || (contentLength >= 0 && bodyBytes < static_cast<std::uint64_t>(contentLength))) {
      return Finish(kHttpErrorNoResponse);
    }
    Finish(0);
  }

  // The deadline of the current phase, never later than the request's overall
  // one: bytes that keep trickling in keep a request alive only so long.
  Clock::time_point Due() const {
    const Clock::time_point phase =
        state == State::Resolving || state == State::Connecting ? connectBy : idleSince + idleTimeout;
    return std::min(phase, totalBy);
  }

  // One timer, always set to the time left to the deadline that applies now.
  void ArmDeadline() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(Due() - Clock::now()).count();
    deadline.SetInterval(static_cast<unsigned>(std::clamp<long long>(left, 1, 0x7fffffff)));
    deadline.Start();
  }

  void CheckDeadline() {
    if (!InFlight()) return;
    if (Clock::now() >= Due()) return Finish(socketio::TimedOutError());
    ArmDeadline();
  }

  void Finish(int error) {
    if (!InFlight()) return;
    // A handshake that ends by a close, a reset or a deadline failed as a
    // handshake (the code tells which; 0 for a close).
    if (state == State::Handshaking && error != 0 && error != kHttpErrorAborted && error != kHttpErrorTls) {
      tlsFailure = tls::Failure::Handshake;
      tlsCode = error == kHttpErrorNoResponse ? 0 : error;
      error = kHttpErrorTls;
    }
    state = State::Finishing;
    if (socket) socket->Close();  // the object stays: this may run inside its handler
    deadline.Stop();
    std::weak_ptr<Transfer*> weak = token;
    const unsigned long number = sequence;
    Loop::Post([weak, number, error] {
      if (auto alive = weak.lock()) (*alive)->Deliver(number, error);
    });
  }

  void Deliver(unsigned long number, int error) {
    if (number != sequence || state != State::Finishing) return;
    state = State::Ready;
    HttpClient& sender = client;
    // A copy: the handler may start the next request or destroy the client.
    DoneHandler handler = sender.OnRequestDone;
    if (handler) handler(sender, HttpRequest::Get, error);
  }

  HttpClient& client;
  std::shared_ptr<Transfer*> token;
  unsigned long sequence = 0;
  State state = State::Ready;
  std::unique_ptr<socketio::Socket> socket;
  Timer deadline;

  std::uint32_t localAddress = 0;
  std::uint16_t port = 80;
  bool secure = false;
  std::string tlsHost;
  std::string request;
  std::string tunnelRequest;  // CONNECT, for a secure request through a proxy
  std::string outbox;         // bytes still to send, from `sent` on
  std::size_t sent = 0;
  std::unique_ptr<tls::Session> tls;
  tls::Failure tlsFailure = tls::Failure::None;
  std::int64_t tlsCode = 0;
  bool tlsResumed = false;
  std::string proxyStatus;
  std::string header;
  std::size_t headerScanned = 0;  // where the search for the header's end goes on
  bool headerDone = false;
  long long contentLength = -1;  // -1: to the end of the stream
  std::uint64_t bodyBytes = 0;
  std::uint64_t maxBody = 0;
  Clock::time_point connectBy;
  Clock::time_point totalBy;
  Clock::time_point idleSince;
  std::chrono::milliseconds idleTimeout{0};
};

HttpClient::HttpClient() : transfer_(std::make_unique<Transfer>(*this)) {}

HttpClient::~HttpClient() = default;

bool HttpClient::Ready() const { return transfer_->state == Transfer::State::Ready; }

void HttpClient::GetASync() { transfer_->Start(); }

tls::Failure HttpClient::TlsFailure() const { return transfer_->tlsFailure; }
std::int64_t HttpClient::TlsCode() const { return transfer_->tlsCode; }
bool HttpClient::TlsResumed() const { return transfer_->tlsResumed; }
const std::string& HttpClient::ProxyStatus() const { return transfer_->proxyStatus; }

void HttpClient::Abort() {
  if (transfer_->InFlight()) transfer_->Finish(kHttpErrorAborted);
}

}  // namespace ravo
