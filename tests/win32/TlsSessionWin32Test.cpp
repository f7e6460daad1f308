// The Schannel session over a real loopback socket against the reference
// server's TLS mode, with certificates made at test time and their CA trusted
// in the prefix: the handshake, records in any split, resumption, the
// certificate checks, a server that answers plain HTTP, and the HTTP client
// over it when the server stalls or resets in the handshake.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/HttpClient.h"
#include "platform/TlsSession.h"
#include "support/LoopbackServer.h"
#include "support/WineTls.h"

namespace ravo {
namespace {

using tls::Failure;
using tls::State;

const std::string kFolder = std::string(RAVO_BINARY_DIR) + "/e2e/tls-session";
const char kAccounts[] = "account road pw\nhosts road alpha|\n";
const int kPort = 8245;

// A blocking socket with a bound on every wait: the session itself never
// blocks, the test may.
class Connection {
 public:
  Connection(const std::string& address, int port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    DWORD timeout = 10000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = inet_addr(address.c_str());
    connected_ = connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Connection() { closesocket(socket_); }
  bool Connected() const { return connected_; }
  void Send(std::string& bytes) {
    if (!bytes.empty()) send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
    bytes.clear();
  }
  // What arrived next; empty at the end of the stream, on an error or after 10 s.
  std::string Receive() {
    char buffer[16384];
    const int n = recv(socket_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, n) : std::string();
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  bool connected_ = false;
};

struct Outcome {
  bool established = false;
  bool resumed = false;
  State state = State::Handshaking;
  Failure failure = Failure::None;
  std::int64_t code = 0;
  std::string plain;
};

// How the received bytes are handed to the session.
enum class Split {
  AsReceived,  // each read in one Feed
  ByteByByte,  // one byte per Feed
  AllAtOnce,   // after the handshake, every record in one Feed once the server has closed
};

// One "GET /ip.php" over a new session with the server at address:port; a
// header of `padding` bytes makes the request span several records.
Outcome Get(const std::string& address, Split split = Split::AsReceived, std::size_t padding = 0,
            const std::string& name = "") {
  Outcome outcome;
  Connection connection(address, kPort);
  if (!connection.Connected()) return outcome;
  tls::Session session(name.empty() ? address : name);
  std::string out;
  std::string plain;
  auto feed = [&](const std::string& bytes) {
    if (split == Split::ByteByByte) {
      for (char c : bytes) session.Feed(std::string_view(&c, 1), out, plain);
    } else {
      session.Feed(bytes, out, plain);
    }
    connection.Send(out);
  };
  session.Start(out);
  connection.Send(out);
  while (session.GetState() == State::Handshaking) {
    const std::string bytes = connection.Receive();
    if (bytes.empty()) break;
    feed(bytes);
  }
  outcome.established = session.GetState() == State::Established;
  outcome.resumed = session.Resumed();
  const std::string request = "GET /ip.php HTTP/1.0\r\nHost: " + address + "\r\n" +
                              (padding ? "X-Padding: " + std::string(padding, 'p') + "\r\n" : "") + "\r\n";
  if (outcome.established && session.Encrypt(request, out)) {
    connection.Send(out);
    std::string answer;
    for (std::string bytes; session.GetState() == State::Established && !(bytes = connection.Receive()).empty();) {
      if (split == Split::AllAtOnce) {
        answer += bytes;
      } else {
        feed(bytes);
      }
    }
    if (split == Split::AllAtOnce) feed(answer);
  }
  outcome.state = session.GetState();
  outcome.failure = session.GetFailure();
  outcome.code = session.Code();
  outcome.plain = plain;
  return outcome;
}

class TlsSessionWin32Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    certificatesMade =
        test::MakeTrustedCertificates(kFolder, "127.0.5.1 127.0.5.2 127.0.5.3 127.0.5.4 127.0.5.5 127.0.5.6 127.0.5.8 127.0.6.1 127.0.6.2 127.0.6.4 127.0.6.5 127.0.6.7 tls.test");
  }
  static inline bool certificatesMade = false;
};

TEST_F(TlsSessionWin32Test, HandshakeAndAnswerInEverySplit) {
  ASSERT_TRUE(certificatesMade);
  test::RefServer server("tls-session-valid", "127.0.5.1", kAccounts,
                         test::TlsOptions(kFolder, "valid") + " --ip 198.51.100.7");
  ASSERT_TRUE(server.Ready());
  // The server dripping every byte in a send of its own, each byte of the
  // answer in a record of its own.
  test::RefServer drip("tls-session-drip", "127.0.5.2", kAccounts,
                       test::TlsOptions(kFolder, "valid") + " --tls-mode drip --ip 198.51.100.8");
  ASSERT_TRUE(drip.Ready());
  const struct {
    const char* address;
    Split split;
    std::size_t padding;
    const char* answer;
  } cases[] = {
      {"127.0.5.1", Split::AsReceived, 0, "198.51.100.7"},
      {"127.0.5.1", Split::ByteByByte, 0, "198.51.100.7"},
      {"127.0.5.1", Split::AllAtOnce, 0, "198.51.100.7"},
      {"127.0.5.1", Split::AsReceived, 40000, "198.51.100.7"},  // the request in three records
      {"127.0.5.2", Split::AsReceived, 0, "198.51.100.8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " split " + std::to_string(static_cast<int>(c.split)) + " padding " +
                 std::to_string(c.padding));
    const Outcome outcome = Get(c.address, c.split, c.padding);
    EXPECT_TRUE(outcome.established);
    EXPECT_EQ(outcome.failure, Failure::None) << std::hex << outcome.code;
    // The whole answer, then the server's close_notify.
    EXPECT_EQ(outcome.plain.rfind("HTTP/1.0 200", 0), 0u) << outcome.plain;
    const std::string body = outcome.plain.substr(outcome.plain.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, c.answer) << outcome.plain;
    EXPECT_EQ(outcome.state, State::Closed);
  }
  // Every session shares the process's credentials, whose cache may resume.
  const Outcome again = Get("127.0.5.1");
  EXPECT_TRUE(again.established);
  std::printf("[ measured ] a second session with the same server resumed: %s\n", again.resumed ? "yes" : "no");
}

TEST_F(TlsSessionWin32Test, RefusesEveryBadCertificate) {
  ASSERT_TRUE(certificatesMade);
  const struct {
    const char* kind;
    const char* address;
    Failure failure;
    HRESULT code;
  } cases[] = {
      {"selfsigned", "127.0.5.3", Failure::Untrusted, CERT_E_UNTRUSTEDROOT},  // a root that no store trusts
      {"unknownissuer", "127.0.5.4", Failure::Untrusted, CERT_E_CHAINING},    // its issuer is in no store
      {"expired", "127.0.5.5", Failure::Expired, CERT_E_EXPIRED},
      {"wrongname", "127.0.5.6", Failure::WrongName, CERT_E_CN_NO_MATCH},
      // The chain's own errors, logged by their codes.
      {"wrongusage", "127.0.6.1", Failure::Handshake, CERT_E_WRONG_USAGE},         // for client authentication only
      {"leafissued", "127.0.6.2", Failure::Handshake, TRUST_E_BASIC_CONSTRAINTS},  // its issuer is no CA
  };
  for (const auto& c : cases) {
    test::RefServer server(std::string("tls-session-") + c.kind, c.address, kAccounts, test::TlsOptions(kFolder, c.kind));
    ASSERT_TRUE(server.Ready()) << c.kind;
    const Outcome outcome = Get(c.address);
    EXPECT_FALSE(outcome.established) << c.kind;
    EXPECT_EQ(outcome.state, State::Failed) << c.kind;
    EXPECT_EQ(outcome.failure, c.failure) << c.kind << " " << std::hex << outcome.code;
    EXPECT_EQ(outcome.code, static_cast<std::int64_t>(static_cast<DWORD>(c.code))) << c.kind;
    EXPECT_EQ(outcome.plain, "") << c.kind;
    // Nothing reached the server's HTTP side.
    EXPECT_EQ(server.RequestLines(), std::vector<std::string>{}) << c.kind;
  }
}

// Certificates that name where their issuer or their revocation list lies:
// the check runs inside the loop's turn, so it asks no server (a stalled one
// would freeze the program and outlast every deadline of the request).  An
// issuer no store holds refuses the chain as partial at once; a revocation
// list that is not in the cache leaves a sound certificate accepted.
TEST_F(TlsSessionWin32Test, TheCheckFetchesNothing) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(certificatesMade);
  test::LoopbackServer stalledSite(test::StallForever(), "127.0.6.3", 8245);
  ASSERT_TRUE(stalledSite.Listening());
  const struct {
    const char* kind;
    const char* address;
    State state;
    Failure failure;
  } cases[] = {
      {"aiaissuer", "127.0.6.4", State::Failed, Failure::Untrusted},
      {"crlpoint", "127.0.6.5", State::Closed, Failure::None},
      // Its issuer is sent with it: the chain needs nothing fetched.
      {"intermediate", "127.0.6.7", State::Closed, Failure::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    test::RefServer server(std::string("tls-session-") + c.kind, c.address, kAccounts,
                           test::TlsOptions(kFolder, c.kind));
    ASSERT_TRUE(server.Ready());
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = Get(c.address);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(outcome.state, c.state);
    EXPECT_EQ(outcome.failure, c.failure) << std::hex << outcome.code;
    EXPECT_EQ(stalledSite.RequestCount(), 0u);
    EXPECT_LT(took, 3s);
  }
}

// The update server is known by its name: the certificate must carry that
// name (in any case), and a name it does not carry is refused as such.
TEST_F(TlsSessionWin32Test, TheServerIsCheckedByItsName) {
  ASSERT_TRUE(certificatesMade);
  test::RefServer server("tls-session-name", "127.0.6.6", kAccounts, test::TlsOptions(kFolder, "valid"));
  ASSERT_TRUE(server.Ready());
  const struct {
    const char* name;
    State state;
    Failure failure;
  } cases[] = {
      {"tls.test", State::Closed, Failure::None},
      {"TLS.Test", State::Closed, Failure::None},
      {"other.test", State::Failed, Failure::WrongName},
      {"test", State::Failed, Failure::WrongName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Get("127.0.6.6", Split::AsReceived, 0, c.name);
    EXPECT_EQ(outcome.state, c.state);
    EXPECT_EQ(outcome.failure, c.failure) << std::hex << outcome.code;
  }
}

// A server that answers plain HTTP on the TLS port: the session fails at
// once (instead of waiting for a record of the length "HTTP/" spells), and
// nothing of it comes out as plaintext.
TEST_F(TlsSessionWin32Test, PlainHttpIsNoHandshake) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kPort);
  at.sin_addr.s_addr = inet_addr("127.0.5.7");
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  std::thread server([listener] {
    SOCKET peer = accept(listener, nullptr, nullptr);
    if (peer == INVALID_SOCKET) return;
    const char answer[] = "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    send(peer, answer, sizeof answer - 1, 0);
    shutdown(peer, SD_SEND);
    Sleep(200);
    closesocket(peer);
  });
  const Outcome outcome = Get("127.0.5.7");
  server.join();
  closesocket(listener);
  EXPECT_EQ(outcome.state, State::Failed);
  EXPECT_EQ(outcome.failure, Failure::Handshake);
  EXPECT_EQ(outcome.code, static_cast<std::int64_t>(static_cast<DWORD>(SEC_E_ILLEGAL_MESSAGE)));
  EXPECT_EQ(outcome.plain, "");
}

// The HTTP client over Schannel, driven by Winsock's events: a server that
// stalls in the middle of its first flight ends by the idle deadline, one
// that resets there ends by the reset, long before its deadline; both as
// failed handshakes.
TEST_F(TlsSessionWin32Test, HandshakeFaultsEndTheClientsRequest) {
  using namespace std::chrono_literals;
  ASSERT_TRUE(certificatesMade);
  const struct {
    const char* mode;
    std::chrono::milliseconds idle, atLeast, below;
  } cases[] = {
      {"stall", 1s, 900ms, 15s},
      {"reset", 60s, 0ms, 30s},
  };
  for (const auto& c : cases) {
    test::RefServer server(std::string("tls-session-") + c.mode, "127.0.5.8", kAccounts,
                           test::TlsOptions(kFolder, "valid") + " --tls-mode " + c.mode);
    ASSERT_TRUE(server.Ready()) << c.mode;
    HttpClient client;
    client.IdleTimeout = c.idle;
    client.URL = "https://127.0.5.8:" + std::to_string(kPort) + "/ip.php";
    client.RcvdStream = std::make_unique<std::string>();
    int calls = 0;
    int error = 0;
    client.OnRequestDone = [&](HttpClient&, HttpRequest, int e) {
      ++calls;
      error = e;
    };
    const auto start = std::chrono::steady_clock::now();
    client.GetASync();
    EXPECT_TRUE(test::PumpUntil([&] { return calls > 0; }, 40s)) << c.mode;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, kHttpErrorTls) << c.mode;
    EXPECT_EQ(client.TlsFailure(), Failure::Handshake) << c.mode;
    EXPECT_GE(elapsed, c.atLeast) << c.mode;
    EXPECT_LT(elapsed, c.below) << c.mode;
    EXPECT_EQ(server.RequestLines(), std::vector<std::string>{}) << c.mode;
  }
}

}  // namespace
}  // namespace ravo
