// The Schannel session over a real loopback socket against a native OpenSSL
// server, with certificates made at test time and their CA trusted in the
// prefix: the handshake, records in any split, the certificate checks.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/TlsSession.h"
#include "support/WineTls.h"

namespace ravo {
namespace {

using tls::Failure;
using tls::State;

const std::string kAddress = "127.0.5.1";
const std::string kFolder = std::string(RAVO_BINARY_DIR) + "/e2e/tls-session";

// A blocking socket with a bound on every wait: the session itself never
// blocks, the test may.
class Connection {
 public:
  explicit Connection(int port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    DWORD timeout = 10000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = inet_addr(kAddress.c_str());
    connected_ = connect(socket_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Connection() { closesocket(socket_); }
  bool Connected() const { return connected_; }
  bool Send(std::string& bytes) {
    const bool sent = bytes.empty() || send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0) ==
                                           static_cast<int>(bytes.size());
    bytes.clear();
    return sent;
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
  State state = State::Handshaking;
  Failure failure = Failure::None;
  std::int64_t code = 0;
  bool resumed = false;
  bool established = false;
  std::string plain;
};

// How the received bytes are handed to the session.
enum class Split {
  AsReceived,  // each read in one Feed
  ByteByByte,  // one byte per Feed
  AllAtOnce,   // the answer's records all in one Feed, once the server has closed
};

// One "GET /" over a new session to the server on `port`.
Outcome Get(int port, Split split, const std::string& name = kAddress) {
  Outcome outcome;
  Connection connection(port);
  if (!connection.Connected()) return outcome;
  tls::Session session(name);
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
  if (outcome.established && session.Encrypt("GET / HTTP/1.0\r\n\r\n", out)) {
    connection.Send(out);
    std::string answer;
    for (std::string bytes; !(bytes = connection.Receive()).empty();) {
      if (split == Split::AllAtOnce) {
        answer += bytes;
      } else {
        feed(bytes);
        if (session.GetState() != State::Established) break;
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
    certificatesMade = test::MakeTrustedCertificates(kFolder, kAddress);
  }
  static inline bool certificatesMade = false;
};

TEST_F(TlsSessionWin32Test, HandshakeAndAnswerInEverySplit) {
  ASSERT_TRUE(certificatesMade);
  test::OpensslServer server(kFolder, "valid", kAddress, 4431);
  ASSERT_TRUE(server.Ready());
  for (Split split : {Split::AsReceived, Split::ByteByByte, Split::AllAtOnce}) {
    SCOPED_TRACE(static_cast<int>(split));
    const Outcome outcome = Get(4431, split);
    EXPECT_TRUE(outcome.established);
    EXPECT_EQ(outcome.failure, Failure::None) << std::hex << outcome.code;
    EXPECT_EQ(outcome.plain.rfind("HTTP/1.0 200 ok\r\n", 0), 0u) << outcome.plain;
    // The page ends with the server's last line: nothing of the answer is lost.
    EXPECT_NE(outcome.plain.find("</pre></BODY></HTML>"), std::string::npos) << outcome.plain;
    std::printf("[ measured ] split %d: %s resumed %d, %s\n", static_cast<int>(split),
                outcome.plain.substr(outcome.plain.find("Protocol"), 40).c_str(), outcome.resumed,
                outcome.plain.find("Reused") != std::string::npos ? "reused" : "new");
  }
}

TEST_F(TlsSessionWin32Test, RefusesEveryBadCertificate) {
  ASSERT_TRUE(certificatesMade);
  const struct {
    const char* certificate;
    Failure failure;
  } cases[] = {
      {"self", Failure::Untrusted},     // a root that no store trusts
      {"stray", Failure::Untrusted},    // an issuer that no store holds (a partial chain)
      {"expired", Failure::Expired},
      {"other", Failure::WrongName},
  };
  int port = 4432;
  for (const auto& c : cases) {
    test::OpensslServer server(kFolder, c.certificate, kAddress, port);
    ASSERT_TRUE(server.Ready()) << c.certificate;
    const Outcome outcome = Get(port++, Split::AsReceived);
    EXPECT_FALSE(outcome.established) << c.certificate;
    EXPECT_EQ(outcome.state, State::Failed) << c.certificate;
    EXPECT_EQ(outcome.failure, c.failure) << c.certificate << " " << std::hex << outcome.code;
    EXPECT_NE(outcome.code, 0) << c.certificate;
  }
}

}  // namespace
}  // namespace ravo
