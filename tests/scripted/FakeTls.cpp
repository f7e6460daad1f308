#include "scripted/FakeTls.h"

#include "platform/TlsSession.h"

namespace ravo {

namespace scripted::faketls {

namespace {

// XOR undoes itself, so the same Masked call both hides and reveals a payload.
constexpr char kMask = 0x5a;

std::string Masked(std::string_view payload) {
  std::string out(payload);
  for (char& c : out) c = static_cast<char>(c ^ kMask);
  return out;
}

// The next whole record at the front of `stream`, taken off it.
bool TakeRecord(std::string_view& stream, char& type, std::string& payload) {
  if (stream.size() < 3) return false;
  // The length is big-endian. For example, bytes 0x01 0x02 give 258, and the record then needs 3 +
  // 258 bytes before it is taken.
  const std::size_t length = (static_cast<unsigned char>(stream[1]) << 8) | static_cast<unsigned char>(stream[2]);
  // A cut record leaves `stream` untouched, so more bytes can complete it later.
  if (stream.size() < 3 + length) return false;
  type = stream[0];
  payload = std::string(stream.substr(3, length));
  if (type == kData) payload = Masked(payload);
  stream.remove_prefix(3 + length);
  return true;
}

}  // namespace

std::string Record(char type, std::string_view payload) {
  std::string out;
  out += type;
  out += static_cast<char>((payload.size() >> 8) & 0xff);
  out += static_cast<char>(payload.size() & 0xff);
  out += type == kData ? Masked(payload) : std::string(payload);
  return out;
}

// Hello and close records are skipped. Any other non-data type, including an alert, fails the
// parse, and so do bytes left after the last whole record.
bool Plaintext(std::string_view stream, std::string& plain) {
  char type = 0;
  std::string payload;
  while (TakeRecord(stream, type, payload)) {
    if (type == kData) plain += payload;
    else if (type != kHello && type != kClose) return false;
  }
  return stream.empty();
}

}  // namespace scripted::faketls

namespace tls {

using namespace scripted::faketls;

struct Session::Impl {
  State state = State::Handshaking;
  Failure failure = Failure::None;
  std::int64_t code = 0;
  bool started = false;
  std::string pending;  // received bytes not yet a whole record
};

// The server name is ignored: this session checks no certificate.
Session::Session(std::string) : impl_(std::make_unique<Impl>()) {}
Session::~Session() = default;

State Session::Start(std::string& out) {
  if (!impl_->started) {
    impl_->started = true;
    out += Record(kHello, "client hello");
  }
  return impl_->state;
}

// Consumes every whole record in the buffer and moves the state. A server hello while not
// Handshaking, data before the hello, an alert or an unknown type all fail the session, with the
// record's type byte as the code. Records after a failure or close stay in the buffer.
State Session::Feed(std::string_view received, std::string& out, std::string& plain) {
  Impl& s = *impl_;
  if (s.state == State::Failed || s.state == State::Closed) return s.state;
  s.pending.append(received);
  std::string_view rest = s.pending;
  char type = 0;
  std::string payload;
  while (s.state != State::Failed && s.state != State::Closed && TakeRecord(rest, type, payload)) {
    if (type == kHello && s.state == State::Handshaking) {
      s.state = State::Established;
      out += Record(kHello, "client finished");
    } else if (type == kData && s.state == State::Established) {
      plain += payload;
    } else if (type == kClose) {
      s.state = State::Closed;
    } else {
      s.state = State::Failed;
      s.failure = Failure::Handshake;
      s.code = static_cast<unsigned char>(type);
    }
  }
  // Only the consumed prefix is erased, so a partial record waits for the next Feed.
  s.pending.erase(0, s.pending.size() - rest.size());
  return s.state;
}

bool Session::Encrypt(std::string_view plain, std::string& out) {
  if (impl_->state != State::Established) return false;
  // Splits the plaintext into records of at most 65535 bytes: 70000 bytes give 65535 and 4465.
  // Empty plaintext writes no record and still returns true.
  for (std::size_t at = 0; at < plain.size(); at += kMaxPayload) out += Record(kData, plain.substr(at, kMaxPayload));
  return true;
}

void Session::Shutdown(std::string& out) {
  if (impl_->state == State::Established) out += Record(kClose, "");
}

State Session::GetState() const { return impl_->state; }
Failure Session::GetFailure() const { return impl_->failure; }
std::int64_t Session::Code() const { return impl_->code; }
// Sessions are never resumed here.
bool Session::Resumed() const { return false; }

}  // namespace tls

}  // namespace ravo
