// Secure connections natively, with OpenSSL on both ends: the client against
// the reference server's TLS mode with each test certificate and each
// handshake fault, the road of the desktop controller over TLS, and the
// proxy's CONNECT (tinyproxy, and a scripted proxy for its refusals).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Codecs.h"
#include "core/Constants.h"
#include "core/Texts.h"
#include "network/Ravo.h"
#include <openssl/x509_vfy.h>

#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "platform/posix/TlsTrust.h"
#include "support/Fixtures.h"
#include "support/LoopbackServer.h"
#include "support/RecordingView.h"
#include "support/RefServerProcess.h"
#include "testcerts/TestCerts.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The TLS servers, the proxies and the scripted servers of these tests.
constexpr char kServerAddress[] = "127.0.1.1";
// The proxies and the answering scripted server listen on this second loopback address; on Linux
// every 127.x.x.x address reaches the loopback with no set-up.
constexpr char kProxyAddress[] = "127.0.1.2";
// The idle deadline is the short one: a stalled handshake must end by it.
constexpr auto kIdle = 700ms;
// The connect and total deadline of every Get; it lies far above kIdle, so a stalled handshake can
// only end inside the timing check by the idle deadline.
constexpr auto kTotal = 8s;
// The margin on a deadline: Get pumps for at most 8 s + 3 s = 11 s, and each handshake row must
// end under 700 ms + 3 s = 3.7 s.
constexpr auto kSlack = 3s;

// The certificates are made once for the program and the test CA trusted.
class SecureTest : public test::EngineTest {
 public:
  // Runs once before the suite's first test: it writes every test certificate into one scratch
  // folder and trusts the CA that issued them, for all the suite's tests.
  static void SetUpTestSuite() {
    certs_ = std::make_unique<test::ScratchFolder>("tls-certs");
    std::string error;
    // The names passed are those the certificates are made for: the address that Url puts in every
    // https URL, and tls.test, which Handshake checks by name.
    ASSERT_TRUE(testcerts::WriteTestCertificates(certs_->Path().string(), {kServerAddress, "tls.test"}, error)) << error;
    ASSERT_TRUE(tls::TrustCaFileForTests((certs_->Path() / "ca.pem").string()));
  }
  // Drops the shared certificate folder after the suite's last test.
  static void TearDownTestSuite() { certs_.reset(); }

 protected:
  // For example, Cert("expired") is expired.pem in the certificate folder.
  static std::string Cert(const std::string& kind) { return (certs_->Path() / (kind + ".pem")).string(); }

  // A TLS reference server of its own folder for the life of the test.
  test::RefServerProcess& Serve(const std::string& kind, const std::string& mode = "normal",
                                std::vector<std::string> more = {}) {
    // The folder is named after the running test plus a count, such as "X-server0" and then
    // "X-server1", so two servers in one test never share a folder.
    serverFolders_.push_back(std::make_unique<test::ScratchFolder>(
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-server" +
        std::to_string(serverFolders_.size())));
    // Every server lives at most 60 s, and the extra arguments go after the fixed ones.
    std::vector<std::string> args = {"--tls-cert", Cert(kind), "--tls-mode", mode, "--lifetime", "60"};
    args.insert(args.end(), more.begin(), more.end());
    // Both vectors hold unique_ptr, so the reference returned stays valid while later calls add
    // more servers, until TearDown.
    servers_.push_back(std::make_unique<test::RefServerProcess>(serverFolders_.back()->Path(), kServerAddress, args));
    return *servers_.back();
  }

  // The servers are stopped before their folders go, so no server outlives the folder it runs in,
  // and then the engine's own teardown runs.
  void TearDown() override {
    servers_.clear();
    serverFolders_.clear();
    EngineTest::TearDown();
  }

  static std::string Url(int port, const std::string& pathQuery = "/ip.php") {
    return "https://" + std::string(kServerAddress) + ":" + std::to_string(port) + pathQuery;
  }

  struct Outcome {
    // -1 is left here only when the completion callback never ran before the pump gave up.
    int error = -1;
    std::string body;
    tls::Failure failure = tls::Failure::None;
    std::int64_t code = 0;
    Clock::duration took{};
  };

  // Sets the deadlines, starts the request and pumps the loop until OnRequestDone runs. The TLS
  // failure and code are read from the client afterwards, so they describe this request.
  static Outcome Get(HttpClient& client, const std::string& url) {
    Outcome outcome;
    client.URL = url;
    client.ConnectTimeout = kTotal;
    client.IdleTimeout = kIdle;
    client.TotalTimeout = kTotal;
    // Each call gets a fresh stream, and the callback drops it after copying the body, so a client
    // used twice never carries an old body.
    client.RcvdStream = std::make_unique<std::string>();
    bool done = false;
    client.OnRequestDone = [&](HttpClient& sender, HttpRequest, int error) {
      done = true;
      outcome.error = error;
      outcome.body = *sender.RcvdStream;
      sender.RcvdStream.reset();
    };
    const auto start = Clock::now();
    client.GetASync();
    // EXPECT and not ASSERT, so a timeout still returns an outcome, with error -1, for the row's
    // own checks to report.
    EXPECT_TRUE(test::PumpUntil([&] { return done; }, kTotal + kSlack));
    outcome.took = Clock::now() - start;
    outcome.failure = client.TlsFailure();
    outcome.code = client.TlsCode();
    return outcome;
  }

 private:
  static std::unique_ptr<test::ScratchFolder> certs_;
  std::vector<std::unique_ptr<test::ScratchFolder>> serverFolders_;
  std::vector<std::unique_ptr<test::RefServerProcess>> servers_;
};

std::unique_ptr<test::ScratchFolder> SecureTest::certs_;

// Each certificate and each way a server breaks the handshake: one outcome,
// within the deadlines, and never an answer from a refused server.
TEST_F(SecureTest, EachCertificateAndHandshakeFaultHasItsOutcome) {
  // A 3000-byte answer, so in drip mode the body arrives as 3000 one-byte records, and the body
  // check shows they were all joined in order.
  const std::string longAnswer(3000, 'a');
  const struct {
    const char* kind;
    const char* mode;
    int error;
    tls::Failure failure;
    std::int64_t code;  // -1: any
  } rows[] = {
      {"valid", "normal", 0, tls::Failure::None, 0},
      {"selfsigned", "normal", kHttpErrorTls, tls::Failure::Untrusted, -1},
      {"unknownissuer", "normal", kHttpErrorTls, tls::Failure::Untrusted, -1},
      {"expired", "normal", kHttpErrorTls, tls::Failure::Expired, -1},
      {"wrongname", "normal", kHttpErrorTls, tls::Failure::WrongName, -1},
      {"wrongusage", "normal", kHttpErrorTls, tls::Failure::Untrusted, X509_V_ERR_INVALID_PURPOSE},
      {"leafissued", "normal", kHttpErrorTls, tls::Failure::Untrusted, X509_V_ERR_INVALID_CA},
      {"aiaissuer", "normal", kHttpErrorTls, tls::Failure::Untrusted, -1},
      {"intermediate", "normal", 0, tls::Failure::None, 0},
      {"valid", "stall", kHttpErrorTls, tls::Failure::Handshake, ETIMEDOUT},
      {"valid", "reset", kHttpErrorTls, tls::Failure::Handshake, ECONNRESET},
      // Every record carries one byte, every byte comes in a send of its own.
      {"valid", "drip", 0, tls::Failure::None, 0},
  };
  // Each row starts a new server, which stays until TearDown, and uses a new client.
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.kind) + " " + row.mode);
    // Cached sessions are forgotten, so no row resumes a session made with an earlier row's server
    // and skips its own certificate.
    tls::ForgetSessionsForTests();
    auto& server = Serve(row.kind, row.mode, {"--ip", longAnswer});
    ASSERT_GT(server.Port(), 0);
    HttpClient client;
    const Outcome outcome = Get(client, Url(server.Port()));
    EXPECT_EQ(outcome.error, row.error);
    EXPECT_EQ(outcome.failure, row.failure);
    // The code is checked only where the row gives one. For example, wrongusage must report
    // X509_V_ERR_INVALID_PURPOSE, and stall must report ETIMEDOUT.
    if (row.code >= 0) {
      EXPECT_EQ(outcome.code, row.code);
    }
    // A failed row must leave the body empty: nothing from a refused server may reach the stream.
    EXPECT_EQ(outcome.body, row.error == 0 ? longAnswer : "");
    // The stall row can meet this 3.7 s bound only through the 700 ms idle deadline, since the
    // total is 8 s.
    EXPECT_LT(outcome.took, kIdle + kSlack);
  }
}

// A server that speaks plain HTTP where TLS is expected: the handshake fails,
// whether it waits for a request head or answers the hello at once.
TEST_F(SecureTest, APlainHttpServerOnTheTlsPortFailsTheHandshake) {
  test::ScratchFolder plainFolder("tls-plain-server");
  // The reference server with no --tls-cert: it speaks plain HTTP on the port the client treats as
  // TLS.
  test::RefServerProcess plain(plainFolder.Path(), kServerAddress, {"--lifetime", "30"});
  test::LoopbackServer answering(test::Reply(test::HttpAnswer("hello", 400)), kProxyAddress);
  ASSERT_GT(plain.Port(), 0);
  ASSERT_TRUE(answering.Listening());
  // The second URL is built by hand because Url always names kServerAddress.
  for (const std::string& url : {Url(plain.Port()), "https://" + std::string(kProxyAddress) + ":" +
                                                       std::to_string(answering.Port()) + "/ip.php"}) {
    SCOPED_TRACE(url);
    HttpClient client;
    const Outcome outcome = Get(client, url);
    EXPECT_EQ(outcome.error, kHttpErrorTls);
    EXPECT_EQ(outcome.failure, tls::Failure::Handshake);
    EXPECT_EQ(outcome.body, "");
  }
}

TEST_F(SecureTest, TheSecondConnectionResumesTheSession) {
  // With no cached session, the first Get must make a full handshake. The second Get on the same
  // client must then resume.
  tls::ForgetSessionsForTests();
  auto& server = Serve("valid");
  HttpClient client;
  EXPECT_EQ(Get(client, Url(server.Port())).error, 0);
  EXPECT_FALSE(client.TlsResumed());
  EXPECT_EQ(Get(client, Url(server.Port())).error, 0);
  EXPECT_TRUE(client.TlsResumed());
}

// The session alone over a blocking socket, for a server name that is no
// address (the client itself resolves names only through the system): the
// handshake's end state and failure.
std::pair<tls::State, tls::Failure> Handshake(int port, const std::string& name) {
  // Opens a blocking socket with a 5 s receive timeout, so a silent server cannot hold recv
  // forever.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // The socket always reaches kServerAddress, while the session checks the certificate against
  // `name`. This tests names that a URL to this address cannot carry.
  inet_pton(AF_INET, kServerAddress, &address.sin_addr);
  tls::Session session(name);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string out, plain;
    session.Start(out);
    char buffer[16384];
    // Each turn first sends any queued output, then stops once the state leaves Handshaking.
    // Otherwise it feeds what arrives. A send error, a close, an error or the receive timeout also
    // end the loop.
    for (;;) {
      // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE and ending the test
      // process.
      if (!out.empty() && send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
      out.clear();
      // Output is flushed before this check, so the client's last handshake message is still sent
      // on the turn the state changes.
      if (session.GetState() != tls::State::Handshaking) break;
      const auto n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      session.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), out, plain);
    }
  }
  close(fd);
  return {session.GetState(), session.GetFailure()};
}

// The rows show that the name match ignores case (TLS.Test) and that "test", a label of the
// certified name, is not enough.
TEST_F(SecureTest, TheServerIsCheckedByItsName) {
  auto& server = Serve("valid");
  ASSERT_GT(server.Port(), 0);
  const struct {
    const char* name;
    tls::State state;
    tls::Failure failure;
  } rows[] = {
      {"tls.test", tls::State::Established, tls::Failure::None},
      {"TLS.Test", tls::State::Established, tls::Failure::None},
      {"other.test", tls::State::Failed, tls::Failure::WrongName},
      {"test", tls::State::Failed, tls::Failure::WrongName},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    tls::ForgetSessionsForTests();
    const auto [state, failure] = Handshake(server.Port(), row.name);
    EXPECT_EQ(state, row.state);
    EXPECT_EQ(failure, row.failure);
  }
}

// --- the desktop controller's road over TLS -----------------------------------

class SecureRoadTest : public SecureTest {
 protected:
  void SetUp() override {
    SecureTest::SetUp();
    // Builds "account user p@ss" and a hosts line of host0|host1|…|host37|. The same 38 names go
    // to `checked`.
    std::string accounts = "account user p@ss\nhosts user ";
    for (int i = 0; i < 38; ++i) {
      const std::string name = "host" + std::to_string(i);
      accounts += name + "|";
      checked += name + "|";
    }
    test::WriteFile(folder->Path() / "accounts", accounts + "\n");
    // The controller's update server is the TLS server's address, and secure connection is
    // switched on.
    globals->Registry.WriteString("UpdateServer", kServerAddress);
    globals->SetUsername("user");
    globals->SetPassword("p@ss");
    globals->SetSecureConnection(true);
  }
  void TearDown() override {
    // The controller was built from *engine and view, so it is destroyed before the base class
    // tears the engine down.
    ravo.reset();
    Loop::ResetTerminating();
    SecureTest::TearDown();
  }
  // The controller against a TLS server with this certificate, its clients
  // with the tests' short deadlines.
  void Start(test::RefServerProcess& server) {
    // The TLS server's port is written under kSecurePortValue before the controller is made. Each
    // call makes a new controller.
    globals->Registry.WriteString(std::string(kSecurePortValue), std::to_string(server.Port()));
    ravo = std::make_unique<TRavo>(*engine, view);
    // The connect timeout is the short idle deadline here, unlike in Get, and the deadlines are
    // set on the two controller clients and the engine's update client.
    for (HttpClient* client : {&ravo->IPGrabber, &ravo->HostLookup, &engine->UpdateClient}) {
      client->ConnectTimeout = kIdle;
      client->IdleTimeout = kIdle;
      client->TotalTimeout = kTotal;
    }
  }
  std::size_t LogCount(const std::string& text) const {
    const std::string log = LogText();
    std::size_t count = 0;
    // The search restarts one past each hit, so overlapping hits count: "aa" in "aaa" gives 2.
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  std::string Accounts() const { return (folder->Path() / "accounts").string(); }

  test::RecordingView view;
  std::unique_ptr<TRavo> ravo;
  std::string checked;
};

TEST_F(SecureRoadTest, AddressCheckHostListAndA38HostBatchGoOverTls) {
  auto& server = Serve("valid", "normal", {"--accounts", Accounts(), "--ip", "203.0.113.7"});
  globals->Registry.WriteString("Checked", checked);
  // The alternative port is switched on, yet the server is reached only on its TLS port.
  globals->SetAltPort(true);  // no effect on a secure connection
  Start(server);
  ravo->CheckPublicAddress();
  // Done once the update result line appears 38 times, once for each host in `checked`.
  EXPECT_TRUE(test::PumpUntil([&] { return LogCount(text::kResultUpdated) == 38; }, 10s)) << LogText();
  EXPECT_EQ(engine->CurrentAddress, "203.0.113.7");
  // A run that succeeds logs no line with this text.
  EXPECT_EQ(LogCount("加密連線"), 0u);
}

// Each refused certificate: the address check fails with the reason's line,
// the program's own failure line and its retry; the host list is never asked.
TEST_F(SecureRoadTest, ARefusedCertificateFailsTheCheckWithItsLineAndARetry) {
  const struct {
    const char* kind;
    const std::string* line;
  } rows[] = {
      {"selfsigned", &text::kSecureUntrusted},
      {"unknownissuer", &text::kSecureUntrusted},
      {"expired", &text::kSecureExpired},
      {"wrongname", &text::kSecureWrongName},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    auto& server = Serve(row.kind, "normal", {"--accounts", Accounts()});
    Start(server);
    // The log grows across rows within this test, so each row expects exactly one new line over
    // its own starting count.
    const std::size_t before = LogCount(*row.line);
    ravo->CheckPublicAddress();
    // Waits until the address grabber has finished its request.
    EXPECT_TRUE(test::PumpUntil([&] { return ravo->IPGrabber.Ready() && !ravo->IPGrabber.Busy(); }, kTotal + kSlack));
    EXPECT_EQ(LogCount(*row.line), before + 1);
    EXPECT_TRUE(ravo->RetryGrabberTimer.Enabled());
    // The host-list start line must never appear, in any row, since the address check failed
    // first.
    EXPECT_EQ(LogCount(text::kHostListStart), 0u);
    // The retry is stopped and the controller dropped, so the next row starts with no retry armed.
    ravo->RetryGrabberTimer.Stop();
    ravo.reset();
  }
  // One failure line for each of the four rows.
  EXPECT_EQ(LogCount(text::kAddressCheckFailed), 4u);
}

// --- through a proxy ---------------------------------------------------------

// tinyproxy on kProxyAddress, with basic authorization, for the life of the object.
class Tinyproxy {
 public:
  // Takes a free port and writes the config. It then spawns the proxy with its output in proxy.log
  // and polls by connecting, up to 100 × 50 ms = 5 s, until it accepts.
  Tinyproxy(const test::ScratchFolder& folder, const std::string& user, const std::string& password)
      : port_(test::UnusedPort(kProxyAddress)) {
    const auto config = folder.Path() / "tinyproxy.conf";
    // The proxy listens on kProxyAddress, allows the loopback range, asks for basic authorization
    // with this user and password, and adds no Via header.
    test::WriteFile(config, "Port " + std::to_string(port_) + "\nListen " + kProxyAddress +
                                "\nTimeout 10\nMaxClients 10\nAllow 127.0.0.0/8\nBasicAuth " + user + " " +
                                password + "\nLogLevel Error\nDisableViaHeader Yes\n");
    std::vector<std::string> args = {"/usr/bin/tinyproxy", "-d", "-c", config.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (folder.Path() / "proxy.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stderr goes to the same log as stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // When the spawn fails, pid_ is -1, so the polling loop and the destructor do nothing and
    // Listening() stays false.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; pid_ > 0 && i < 100 && !listening_; ++i) {
      listening_ = Accepts();
      if (!listening_) std::this_thread::sleep_for(50ms);
    }
  }
  // The proxy is stopped with SIGTERM and reaped, so it never outlives the object.
  ~Tinyproxy() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Copying is deleted, so only one object stops and reaps the process.
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;
  bool Listening() const { return listening_; }
  std::uint16_t Port() const { return port_; }

 private:
  // A single connection attempt: true once the proxy accepts connections.
  bool Accepts() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    inet_pton(AF_INET, kProxyAddress, &address.sin_addr);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
  }

  std::uint16_t port_;
  pid_t pid_ = -1;
  bool listening_ = false;
};

TEST_F(SecureTest, ThroughTinyproxyByConnectAndItsRefusalOfABadPassword) {
  if (!std::filesystem::exists("/usr/bin/tinyproxy")) GTEST_SKIP() << "tinyproxy is not installed";
  auto& server = Serve("valid");
  test::ScratchFolder proxyFolder("tls-tinyproxy");
  Tinyproxy proxy(proxyFolder, "ravo", "s3cret");
  ASSERT_TRUE(proxy.Listening());
  const struct {
    const char* password;
    int error;
    const char* status;
  } rows[] = {
      {"s3cret", 0, ""},
      // tinyproxy refuses a CONNECT it may not authorize as "401 Unauthorized".
      {"wrong", kHttpErrorProxy, "HTTP/1.0 401 Unauthorized"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.password);
    HttpClient client;
    // With a proxy set, the client reaches the TLS server through a CONNECT tunnel.
    client.Proxy = kProxyAddress;
    client.ProxyPort = std::to_string(proxy.Port());
    client.ProxyUsername = "ravo";
    client.ProxyPassword = row.password;
    const Outcome outcome = Get(client, Url(server.Port()));
    EXPECT_EQ(outcome.error, row.error);
    // On success the proxy status is empty. On refusal it is the proxy's status line.
    EXPECT_EQ(client.ProxyStatus(), row.status);
    if (row.error == 0) {
      // The reference server's answer, read through the tunnel.
      EXPECT_EQ(outcome.body, "127.0.0.1");
    }
  }
}

// What the proxy is sent, and a refusal told in the log by its status line.
TEST_F(SecureRoadTest, TheProxyIsAskedToConnectAndItsRefusalIsLogged) {
  // A scripted proxy that refuses every request with 502.
  test::LoopbackServer proxy(test::Reply("HTTP/1.0 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n"), kProxyAddress);
  ASSERT_TRUE(proxy.Listening());
  globals->SetUseProxy(true);
  globals->SetProxyAddress(kProxyAddress);
  globals->SetProxyPort(std::to_string(proxy.Port()));
  globals->SetProxyAuth(true);
  globals->SetProxyUsername("ravo");
  globals->SetProxyPassword("s3cret");
  // No server runs on 8443. The port is only the one the CONNECT line must name, and the refusal
  // comes before any TLS.
  globals->Registry.WriteString(std::string(kSecurePortValue), "8443");
  ravo = std::make_unique<TRavo>(*engine, view);
  ravo->CheckPublicAddress();
  // The scripted proxy answers at once, so kSlack is enough.
  ASSERT_TRUE(test::PumpUntil([&] { return ravo->IPGrabber.Ready() && !ravo->IPGrabber.Busy(); }, kSlack));
  // The User-Agent line is expected only when the grabber has an agent.
  const std::string agent = ravo->IPGrabber.Agent.empty() ? "" : "User-Agent: " + ravo->IPGrabber.Agent + "\r\n";
  // The exact request: a CONNECT in HTTP/1.0 with Host, the optional agent, and Basic
  // authorization of "ravo:s3cret" in Base64.
  EXPECT_EQ(proxy.Request(0), std::string("CONNECT ") + kServerAddress + ":8443 HTTP/1.0\r\nHost: " + kServerAddress +
                                  ":8443\r\n" + agent + "Proxy-Authorization: Basic " + Base64Encode("ravo:s3cret") +
                                  "\r\n\r\n");
  // The refusal is logged once with the proxy's own status line.
  EXPECT_EQ(LogCount(text::kProxyRefused + "HTTP/1.0 502 Bad Gateway"), 1u);
  // The proxy password never appears in the log.
  EXPECT_EQ(LogCount("s3cret"), 0u);
  EXPECT_TRUE(ravo->RetryGrabberTimer.Enabled());
  ravo->RetryGrabberTimer.Stop();
}

}  // namespace
}  // namespace ravo
