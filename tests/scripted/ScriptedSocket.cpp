// Events reach the client through the loop, never from inside a member call,
// like the real socket.  Readiness is level-triggered: while unread data (or a
// pause, or the end) remains after an event, another readiness event is
// posted, so a client that stops reading after a few reads is told again.
#include "scripted/ScriptedSocket.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "platform/Loop.h"
#include "platform/SocketIo.h"

namespace ravo {

namespace scripted {
namespace {

struct State {
  Script script;
  std::string sent;
};

State& Shared() {
  static State* state = new State;
  return *state;
}

}  // namespace

void SetScript(Script script) {
  Shared().script = std::move(script);
  Shared().sent.clear();
}

const std::string& Sent() { return Shared().sent; }

}  // namespace scripted

namespace socketio {

int TimedOutError() { return ETIMEDOUT; }

int LookupIpv4(const std::string&, std::uint32_t& address) {
  address = 0x7F000001;
  return 0;
}

struct Socket::Impl {
  explicit Impl(SocketHandler h) : handler(std::move(h)), token(std::make_shared<Impl*>(this)) {}

  void PostEvent(SocketEvent event, int error) {
    std::weak_ptr<Impl*> weak = token;
    Loop::Post([weak, event, error] {
      // The token points at nothing once the socket is gone, also when the
      // handler destroys it.
      auto alive = weak.lock();
      if (!alive || !*alive || !(*alive)->open) return;
      SocketHandler notify = (*alive)->handler;
      notify(event, error);
      if (*alive && (*alive)->open && event != SocketEvent::Closed) (*alive)->MoreToRead();
    });
  }

  // Level-triggered readiness: data (or the end) is still there.
  // A pause counts: the read after it finds nothing, and readiness comes again.
  void MoreToRead() {
    if (!reads.empty() || (!endReported && end != scripted::End::Stall)) PostEvent(SocketEvent::Readable, 0);
  }

  SocketHandler handler;
  std::shared_ptr<Impl*> token;
  bool open = false;
  std::deque<std::string> reads;
  scripted::End end = scripted::End::Close;
  bool endReported = false;
};

Socket::Socket(SocketHandler handler) : impl_(std::make_unique<Impl>(std::move(handler))) {}

Socket::~Socket() { *impl_->token = nullptr; }

int Socket::Connect(std::uint32_t, std::uint32_t, std::uint16_t) {
  const scripted::Script& script = scripted::Shared().script;
  if (script.connectError != 0) return script.connectError;
  impl_->open = true;
  impl_->reads.assign(script.reads.begin(), script.reads.end());
  impl_->end = script.end;
  impl_->endReported = false;
  impl_->PostEvent(SocketEvent::Connected, script.connectedError);
  return 0;
}

long Socket::Send(const char* data, std::size_t size, int& error) {
  error = 0;
  if (!impl_->open) {
    error = ENOTCONN;
    return -1;
  }
  scripted::Shared().sent.append(data, size);
  return static_cast<long>(size);
}

long Socket::Receive(char* buffer, std::size_t size, int& error) {
  error = 0;
  Impl& impl = *impl_;
  if (!impl.open) {
    error = ENOTCONN;
    return -1;
  }
  if (!impl.reads.empty()) {
    std::string& next = impl.reads.front();
    if (next.empty()) {  // a pause: nothing now, readiness again after this event
      impl.reads.pop_front();
      return -1;
    }
    const std::size_t n = next.size() < size ? next.size() : size;
    std::memcpy(buffer, next.data(), n);
    next.erase(0, n);
    if (next.empty()) impl.reads.pop_front();
    return static_cast<long>(n);
  }
  switch (impl.end) {
    case scripted::End::Close:
      impl.endReported = true;
      return 0;
    case scripted::End::ResetOnRead:
      impl.endReported = true;
      error = scripted::kResetError;
      return -1;
    case scripted::End::ResetEvent:
      if (!impl.endReported) impl.PostEvent(SocketEvent::Closed, scripted::kResetError);
      impl.endReported = true;
      return -1;
    case scripted::End::Stall:
      return -1;
  }
  return -1;
}

void Socket::Close() { impl_->open = false; }

}  // namespace socketio
}  // namespace ravo
