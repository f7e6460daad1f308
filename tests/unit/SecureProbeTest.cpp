// Probes of the HTTP client's secure road in the conditions where faults hid:
// a proxy that stalls, refuses or closes around CONNECT, a handshake that
// ends in its middle, Abort() and destruction while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "platform/Timer.h"
#include "platform/SocketIo.h"
#include "support/LoopbackServer.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Loopback address the test proxy binds to and the client uses as its proxy.
constexpr char kProxy[] = "127.0.6.1";
// The idle bound lies above the 300 ms drip pauses but below every stall, so only a stall ends a
// request by idleness.
constexpr auto kIdle = 700ms;
// One bound for connecting and for the whole request; each probe must end before it.
constexpr auto kTotal = 6s;

struct Outcome {
  // -1 until OnRequestDone stores the real code.
  int error = -1;
  std::string body;
  tls::Failure failure = tls::Failure::None;
  std::string proxyStatus;
  Clock::duration took{};
};

void Arm(HttpClient& client, const test::LoopbackServer& proxy) {
  // The .invalid host cannot resolve, so every byte the client gets comes from the loopback proxy,
  // reached through a CONNECT for the https target.
  client.URL = "https://server.invalid:443/ip.php";
  client.Proxy = kProxy;
  client.ProxyPort = std::to_string(proxy.Port());
  client.ConnectTimeout = kTotal;
  client.IdleTimeout = kIdle;
  client.TotalTimeout = kTotal;
  // A fresh receive stream per request; Get's handler copies and drops it.
  client.RcvdStream = std::make_unique<std::string>();
}

Outcome Get(const test::LoopbackServer& proxy) {
  HttpClient client;
  Arm(client, proxy);
  Outcome outcome;
  bool done = false;
  client.OnRequestDone = [&](HttpClient& sender, HttpRequest, int error) {
    done = true;
    outcome.error = error;
    // The body is taken inside the handler, before the stream is reset.
    outcome.body = sender.RcvdStream ? *sender.RcvdStream : "";
    sender.RcvdStream.reset();
  };
  const auto start = Clock::now();
  client.GetASync();
  // Pumps up to 3 s past the total bound so that a client that overruns still yields an outcome
  // for the timing check.
  EXPECT_TRUE(test::PumpUntil([&] { return done; }, kTotal + 3s));
  outcome.took = Clock::now() - start;
  // The TLS failure kind and proxy status are read from the client after completion.
  outcome.failure = client.TlsFailure();
  outcome.proxyStatus = client.ProxyStatus();
  return outcome;
}

// A TLS 1.2 ServerHello record header and the start of its body: a server
// that closes after this closed in the middle of the handshake.
const std::string kHalfServerHello("\x16\x03\x03\x00\x4a\x02\x00\x00\x46\x03\x03", 11);

TEST(SecureProbeTest, ProxyAndHandshakeFaults) {
  const std::string ok = "HTTP/1.0 200 Connection established\r\n\r\n";
  const struct {
    const char* name;
    test::LoopbackServer::Handler handler;
    int error;
    tls::Failure failure;
    const char* status;
  } rows[] = {
      {"never answers", test::StallForever(), socketio::TimedOutError(), tls::Failure::None, ""},
      {"407 held open",
       [](test::LoopbackConnection& c) {
         // The 407 promises 1000 body bytes but sends 3 and holds the line open; the client must
         // end on the status line with kHttpErrorProxy rather than wait for the rest.
         c.Send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                "Content-Length: 1000\r\n\r\nabc");
         c.Stall();
       },
       kHttpErrorProxy, tls::Failure::None, "HTTP/1.1 407 Proxy Authentication Required"},
      {"502 closed", test::Reply("HTTP/1.0 502 Bad Gateway\r\n\r\n"), kHttpErrorProxy, tls::Failure::None,
       "HTTP/1.0 502 Bad Gateway"},
      {"200 then close", test::Reply(ok), kHttpErrorTls, tls::Failure::Handshake, ""},
      {"200 then plain HTTP", test::Reply(ok + test::HttpAnswer("hello")), kHttpErrorTls, tls::Failure::Handshake, ""},
      {"200 then half a hello, close", test::Reply(ok + kHalfServerHello), kHttpErrorTls, tls::Failure::Handshake, ""},
      {"200 then half a hello, stall",
       [&](test::LoopbackConnection& c) {
         c.Send(ok + kHalfServerHello);
         c.Stall();
       },
       kHttpErrorTls, tls::Failure::Handshake, ""},
      {"200 then a drip of half a hello",
       [&](test::LoopbackConnection& c) {
         c.Send(ok);
         for (char byte : kHalfServerHello) {
           // One byte every 300 ms, each pause under the idle bound; the loop stops early if a
           // Send or Pause returns false.
           if (!c.Send(std::string(1, byte)) || !c.Pause(300ms)) return;
         }
         c.Stall();
       },
       kHttpErrorTls, tls::Failure::Handshake, ""},
      {"answer header only, no blank line", test::Reply("HTTP/1.0 200 OK\r\n"), kHttpErrorNoResponse,
       tls::Failure::None, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A new proxy per row, so each probe sees a fresh first request.
    test::LoopbackServer proxy(row.handler, kProxy);
    ASSERT_TRUE(proxy.Listening());
    const Outcome outcome = Get(proxy);
    EXPECT_EQ(outcome.error, row.error);
    EXPECT_EQ(outcome.failure, row.failure);
    EXPECT_EQ(outcome.proxyStatus, row.status);
    EXPECT_EQ(outcome.body, "");
    // Every fault must end the request before the total bound.
    EXPECT_LT(outcome.took, kTotal);
    // The first request the proxy saw must begin with the CONNECT line for the target host and
    // port.
    EXPECT_EQ(proxy.Request(0).rfind("CONNECT server.invalid:443 HTTP/1.0\r\n", 0), 0u) << proxy.Request(0);
  }
}

// Abort() while the handshake waits, and a next request from inside the
// aborted one's completion: the next one runs its own course.
TEST(SecureProbeTest, AbortInTheHandshakeAndANextRequestFromTheHandler) {
  const std::string ok = "HTTP/1.0 200 Connection established\r\n\r\n";
  test::LoopbackServer proxy(
      [&](test::LoopbackConnection& c) {
        c.Send(ok + kHalfServerHello);
        // The 3 s stall keeps the first connection in the handshake when Abort is called.
        c.Stall(3s);
      },
      kProxy);
  ASSERT_TRUE(proxy.Listening());
  HttpClient client;
  Arm(client, proxy);
  std::vector<int> errors;
  client.OnRequestDone = [&](HttpClient& sender, HttpRequest, int error) {
    errors.push_back(error);
    // Only the first completion starts a new request on the same client from inside its own
    // handler, with a new stream.
    if (errors.size() == 1) {
      sender.RcvdStream = std::make_unique<std::string>();
      sender.GetASync();
    }
  };
  client.GetASync();
  // Waits for the CONNECT, then 200 ms more so the client has read the half hello and waits in the
  // handshake before Abort.
  ASSERT_TRUE(test::PumpUntil([&] { return proxy.RequestCount() == 1; }, 3s));
  test::PumpUntil([] { return false; }, 200ms);
  client.Abort();
  EXPECT_TRUE(test::PumpUntil([&] { return errors.size() == 2; }, kTotal));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], kHttpErrorAborted);
  // The second request meets the same proxy and ends on the idle bound as a handshake failure,
  // which TlsFailure then reports.
  EXPECT_EQ(errors[1], kHttpErrorTls);
  EXPECT_EQ(client.TlsFailure(), tls::Failure::Handshake);
}

// The client destroyed by a timer while its handshake waits: nothing comes
// after, nothing crashes.
TEST(SecureProbeTest, DestroyedInTheHandshake) {
  const std::string ok = "HTTP/1.0 200 Connection established\r\n\r\n";
  test::LoopbackServer proxy(
      [&](test::LoopbackConnection& c) {
        c.Send(ok + kHalfServerHello);
        c.Stall(2s);
      },
      kProxy);
  ASSERT_TRUE(proxy.Listening());
  // Held by unique_ptr so the timer handler can destroy the client while its request runs.
  auto client = std::make_unique<HttpClient>();
  Arm(*client, proxy);
  int calls = 0;
  client->OnRequestDone = [&](HttpClient&, HttpRequest, int) { ++calls; };
  client->GetASync();
  Timer timer;
  timer.SetInterval(300);
  timer.OnTimer = [&] {
    // The timer stops itself before the reset, so it fires only once.
    timer.Stop();
    client.reset();
  };
  timer.Start();
  EXPECT_TRUE(test::PumpUntil([&] { return client == nullptr; }, 3s));
  // 1.5 s more of pumping gives late events of the destroyed request time to arrive; the handler
  // must still never have run.
  test::PumpUntil([] { return false; }, 1500ms);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace ravo
