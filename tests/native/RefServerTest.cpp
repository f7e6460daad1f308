// The reference update server: its answers through the pure functions, and a
// few round trips with the built binary on loopback addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/Codecs.h"
#include "core/Constants.h"
#include "refserver/Accounts.h"
#include "refserver/Faults.h"
#include "refserver/Http.h"
#include "refserver/Options.h"
#include "refserver/Protocol.h"
#include "support/Fixtures.h"
#include "support/RefServerProcess.h"

extern char** environ;

namespace ravo::refserver {
namespace {

// "p%20w" is the password "p w", so the login needs the client's escaping undone.
constexpr std::string_view kAccountsText =
    "# accounts of the tests\r\n"
    "account u p%20w\r\n"
    "hosts u team,alpha|team,beta|#,gamma|\n"
    "hosts u delta|my-.host|\n"
    "  # indented comment\n"
    "account gone pw banned\n"
    "account empty pw\n"
    "force retired 99\n"
    "force busy 5\n"
    "force web 9\n"
    "force broken 8\n"
    "address delta 10.0.0.9\n"
    "limit 3\n";

// Parses the shared accounts text. A parse failure is recorded against the calling test, but
// whatever was parsed is still returned, so the caller's own checks also run.
Accounts TestAccounts() {
  Accounts accounts;
  std::string error;
  EXPECT_TRUE(ParseAccounts(kAccountsText, accounts, error)) << error;
  return accounts;
}

// The user goes in raw and only the password is escaped. The default "p w" matches the account's
// stored password once the server undoes one level of escaping, while Login("u", "p%20w") ends up
// compared as "p%20w" and is refused.
std::string Login(std::string_view user = "u", std::string_view password = "p w") {
  return "username=" + std::string(user) + "&pass=" + EscapeUrlText(password);
}

TEST(RefServerAccounts, ReadsDirectivesAndRejectsBadLines) {
  const Accounts accounts = TestAccounts();
  // Only the three "account" lines (u, gone, empty) make accounts; force, address and limit lines
  // fill other fields.
  ASSERT_EQ(accounts.accounts.size(), 3u);
  EXPECT_EQ(accounts.accounts[0].password, "p w");
  // Host lines append verbatim, "#" and all; CR LF line ends are accepted.
  EXPECT_EQ(accounts.accounts[0].hosts, "team,alpha|team,beta|#,gamma|delta|my-.host|");
  // Index 1 is "gone", the only account declared with the banned flag.
  EXPECT_TRUE(accounts.accounts[1].banned);
  EXPECT_EQ(accounts.forcedCodes.at("retired"), 99);
  EXPECT_EQ(accounts.updateLimit, 3);

  const struct {
    std::string_view text;
    std::string_view error;
  } bad[] = {
      {"bogus x", "line 1: unknown directive \"bogus\""},
      {"hosts nobody a|", "line 1: hosts for an undeclared account"},
      {"account a b\naccount a c", "line 2: account declared twice"},
      {"account a", "line 1: account needs USER PASSWORD [banned]"},
      {"account a b locked", "line 1: unknown account flag"},
      {"# x\nforce a 100", "line 2: force needs NAME CODE (0 to 99)"},
      {"limit many", "line 1: limit needs a number of updates"},
  };
  for (const auto& c : bad) {
    // A fresh Accounts per case, so a declaration from one bad text cannot affect the next.
    Accounts parsed;
    std::string error;
    EXPECT_FALSE(ParseAccounts(c.text, parsed, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

// The cases run in order against one service: the addresses it keeps and the
// update limit carry from one case to the next.
TEST(RefServerProtocol, UpdateAnswersOneCodePerHostAndGroup) {
  // Not const: AnswerUpdate keeps addresses and update counts in the service between calls.
  RefService service(TestAccounts());
  const struct {
    std::string query;
    std::string_view answer;
  } cases[] = {
      {Login() + "&h[]=gamma", "gamma:1"},  // the caller's address
      {Login() + "&h[]=gamma", "gamma:0"},
      {Login() + "&h[]=gamma&ip=10.1.1.1", "gamma:1"},
      {Login() + "&g[]=team&h[]=alpha", "team:11\r\nalpha:1"},  // a group member is a host too
      {Login() + "&g[]=team", "team:12"},
      {Login() + "&h[]=nosuch&g[]=nogroup&g[]=gamma&h[]=Gamma", "nosuch:2\r\nnogroup:10\r\ngamma:10\r\nGamma:2"},
      {Login() + "&h[]=my-.host&h[]=myhost", "my-.host:1\r\nmyhost:2"},
      {Login() + "&h[]=alpha&ip=10.1.1", "alpha:7"},
      {Login() + "&h[]=alpha&ip=256.1.1.1", "alpha:7"},
      {Login() + "&h[]=alpha&ip=", "alpha:7"},
      {Login() + "&h[]=delta&ip=10.0.0.9", "delta:0"},  // its initial address
      {Login() + "&h[]=retired&h[]=busy&g[]=web&h[]=broken", "retired:99\r\nbusy:5\r\nweb:9\r\nbroken:8"},
      {Login() + "&h[]=gamma", "gamma:5"},  // three updates counted, invalid addresses not
      {Login() + "&h[]=alpha", "alpha:0"},
      {Login("x") + "&h[]=alpha&g[]=team", "alpha:3\r\nteam:3"},
      {Login("u", "pw") + "&h[]=alpha", "alpha:4"},
      {Login("u", "p%20w") + "&h[]=alpha", "alpha:4"},  // escaped once only
      {Login("gone", "pw") + "&h[]=alpha&h[]=retired", "alpha:6\r\nretired:6"},
      {"pass=p%20w&h[]=alpha", "alpha:3"},
      {Login(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(service.AnswerUpdate(c.query, "127.0.0.1"), c.answer) << c.query;
  EXPECT_EQ(service.AddressOf("gamma", false), "10.1.1.1");
  // The group keeps the caller's address from the "team" updates, which carried no ip parameter.
  EXPECT_EQ(service.AddressOf("team", true), "127.0.0.1");
}

// The host list reads the login from "email", not "username". Without it the answer is badauth:3,
// the same as an unknown user; a wrong password gives badauth:4.
TEST(RefServerProtocol, HostListAnswerAndItsRefusals) {
  const RefService service(TestAccounts());
  const struct {
    std::string query;
    std::string_view answer;
  } cases[] = {
      {"email=u&pass=p%20w", "team,alpha|team,beta|#,gamma|delta|my-.host|"},
      {"email=x&pass=p%20w", "badauth:3"},
      {"username=u&pass=p%20w", "badauth:3"},  // the list asks for "email"
      {"email=u&pass=p", "badauth:4"},
      {"email=gone&pass=pw", "banned:6"},
      {"email=empty&pass=pw", "nohost:13"},
  };
  // const service: a host list request answers from the accounts alone.
  for (const auto& c : cases) EXPECT_EQ(service.AnswerHostList(c.query), c.answer) << c.query;
}

TEST(RefServerProtocol, DecodesTheProtectedQuery) {
  // The round trip covers a full update query, a query with no pairs at all ("a"), and a host list
  // query.
  for (const std::string query : {"username=u&pass=p%20w&h[]=x", "a", "email=u&pass=p"}) {
    // Only the part after '?' is passed to the decoder, just as the server sees it.
    const std::string url = ProtectQuery(std::string(kUpdatePath) + "?" + query, kQueryKey);
    EXPECT_EQ(DecodeProtectedQuery(url.substr(url.find('?') + 1)), query);
  }
  // A plain, unprotected query decodes to nothing, which is why the end-to-end test gets an empty
  // body for one.
  EXPECT_EQ(DecodeProtectedQuery("username=u&pass=p"), "");
}

// Faults parse from "name" or "name:amount". Delay and oversize have default amounts, while close
// refuses an amount. An empty or negative amount fails, as does a capitalised name.
TEST(RefServerFaults, ParsedAndSwitchedByControlQueries) {
  const struct {
    std::string_view text;
    bool ok;
    FaultKind kind;
    std::uint64_t amount;
  } faults[] = {
      {"delay", true, FaultKind::Delay, 1000},         {"delay:250", true, FaultKind::Delay, 250},
      {"oversize", true, FaultKind::Oversize, 5242880}, {"reset:10", true, FaultKind::Reset, 10},
      {"stall", true, FaultKind::Stall, 0},            {"none", true, FaultKind::None, 0},
      {"close:3", false, FaultKind::None, 0},          {"delay:", false, FaultKind::None, 0},
      {"delay:-1", false, FaultKind::None, 0},         {"Garbage", false, FaultKind::None, 0},
  };
  for (const auto& s : faults) {
    Fault fault;
    EXPECT_EQ(ParseFault(s.text, fault), s.ok) << s.text;
    // After a refused text the fault's fields are not checked.
    if (!s.ok) continue;
    EXPECT_EQ(fault.kind, s.kind) << s.text;
    EXPECT_EQ(fault.amount, s.amount) << s.text;
  }

  Fault active;
  bool ipChanged = false;
  std::string ip = "1.2.3.4", error;
  // count and path limit the fault to two uses on that one path. Without an ip parameter the
  // address stays as it is.
  ASSERT_TRUE(ApplyControl("fault=close&count=2&path=/ip.php", active, ipChanged, ip, error)) << error;
  EXPECT_FALSE(ipChanged);
  // A request on another path gets no fault and does not use up the count.
  EXPECT_EQ(TakeFault(active, kUpdatePath).kind, FaultKind::None);  // another path
  EXPECT_EQ(TakeFault(active, kAddressCheckPath).kind, FaultKind::Close);
  EXPECT_EQ(TakeFault(active, kAddressCheckPath).kind, FaultKind::Close);
  EXPECT_EQ(TakeFault(active, kAddressCheckPath).kind, FaultKind::None);  // used up

  // The ip value is percent-decoded and stored as given, newline included. With no count, the
  // fault stays active.
  ASSERT_TRUE(ApplyControl("fault=garbage&ip=1.1.1.%0A", active, ipChanged, ip, error));
  EXPECT_TRUE(ipChanged);
  EXPECT_EQ(ip, "1.1.1.\n");
  EXPECT_EQ(TakeFault(active, kHostListPath).kind, FaultKind::Garbage);
  EXPECT_EQ(TakeFault(active, kHostListPath).kind, FaultKind::Garbage);  // until switched off
  // The refusals cover an unknown fault, a count without a fault, a zero count and an unknown key.
  // Each leaves the active fault as it was.
  for (std::string_view refused : {"fault=melt", "count=2", "fault=close&count=0", "colour=red"}) {
    EXPECT_FALSE(ApplyControl(refused, active, ipChanged, ip, error)) << refused;
    EXPECT_EQ(active.kind, FaultKind::Garbage) << refused;  // a refused query changes nothing
  }
  ASSERT_TRUE(ApplyControl("fault=none", active, ipChanged, ip, error));
  EXPECT_EQ(TakeFault(active, kHostListPath).kind, FaultKind::None);
}

// --listen must be a numeric 127.x.x.x address with a port, where port 0 is accepted. The lifetime
// must lie between 1 and 86400 seconds, --fault-count needs --fault, and --record needs a file.
TEST(RefServerOptions, ListensOnLoopbackOnlyAndAlwaysStops) {
  const struct {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--listen", "127.0.0.5:0", "--lifetime", "1"}, true},
      {{"--listen", "127.255.255.254:8245"}, true},
      {{"--listen", "0.0.0.0:8245"}, false},
      {{"--listen", "10.0.0.1:8245"}, false},
      {{"--listen", "128.0.0.1:8245"}, false},
      {{"--listen", "localhost:8245"}, false},
      {{"--listen", "127.0.0.1"}, false},
      {{"--listen", "127.0.0.1:65536"}, false},
      {{"--lifetime", "0"}, false},
      {{"--lifetime", "86401"}, false},
      {{"--fault-count", "2"}, false},
      {{"--fault", "delay:5", "--fault-count", "2", "--fault-path", "/ip.php"}, true},
      {{"--record"}, false},
  };
  for (const auto& c : cases) {
    Options options;
    std::string error;
    // Every case has at least one argument, so args[0] is always there for the message.
    EXPECT_EQ(ParseOptions(c.args, options, error), c.ok) << c.args[0] << " " << error;
  }
  Options defaults;
  std::string error;
  ASSERT_TRUE(ParseOptions({}, defaults, error));
  // Without --lifetime the server still stops, after 600 seconds.
  EXPECT_EQ(defaults.lifetimeSeconds, 600);
}

// --- The binary, end to end ------------------------------------------------

constexpr const char* kServerAddress = "127.0.0.61";
// A separate client address lets the tests tell the caller's address apart from the server's own
// in the address check.
constexpr const char* kClientAddress = "127.0.0.62";

// The built server as a child process on kServerAddress.
class ServerProcess : public test::RefServerProcess {
 public:
  ServerProcess(const test::ScratchFolder& folder, std::vector<std::string> args)
      : RefServerProcess(folder.Path(), kServerAddress, std::move(args)) {}
};

struct Received {
  std::string data;
  // ReadAll fills in ECONNRESET for a reset, or EAGAIN when the receive timeout runs out.
  int error = 0;  // errno of the read that ended it; 0 for a clean close
};

// A blocking socket from kClientAddress with the request sent; every later
// wait on it is bounded by the socket timeouts.  -1 (errno set) on failure.
int SendRequest(int port, const std::string& target, const std::string& headers,
                std::chrono::milliseconds timeout) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The timeout is split into whole seconds and microseconds: 500 ms gives tv_sec 0 and tv_usec
  // 500000, and 5 s gives 5 and 0.
  timeval tv{};
  tv.tv_sec = static_cast<long>(timeout.count() / 1000);
  tv.tv_usec = static_cast<long>(timeout.count() % 1000 * 1000);
  // With these timeouts a blocked recv or send fails with EAGAIN instead of hanging the test.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in local{}, remote{};
  local.sin_family = remote.sin_family = AF_INET;
  inet_pton(AF_INET, kClientAddress, &local.sin_addr);
  inet_pton(AF_INET, kServerAddress, &remote.sin_addr);
  remote.sin_port = htons(static_cast<std::uint16_t>(port));
  // Each header must end in CRLF itself; the final CRLF closes the head.
  const std::string request = "GET " + target + " HTTP/1.0\r\n" + headers + "\r\n";
  // Any step failing ends the attempt. MSG_NOSIGNAL makes a send to a closed peer return an error
  // rather than raise SIGPIPE in the test process.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    // errno is saved across close, which may change it, because Exchange reads it after a -1.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Reads until the server closes, resets or the timeout passes; closes fd.
Received ReadAll(int fd) {
  Received received;
  char buffer[65536];
  while (true) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    // 0 means the peer closed cleanly and error stays 0. Below 0 keeps errno, and the data
    // received so far is kept either way.
    if (got <= 0) {
      if (got < 0) received.error = errno;
      break;
    }
    received.data.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return received;
}

// Every exchange gets 5-second socket timeouts. A failed connect or send returns no data and the
// errno of that step.
Received Exchange(int port, const std::string& target, const std::string& headers = "") {
  const int fd = SendRequest(port, target, headers, std::chrono::seconds(5));
  if (fd < 0) return Received{"", errno};
  return ReadAll(fd);
}

std::string Body(const Received& received) {
  const auto end = received.data.find("\r\n\r\n");
  // "<no head>" keeps a reply without a blank line apart from one with an empty body.
  return end == std::string::npos ? "<no head>" : received.data.substr(end + 4);
}

std::string ProtectedTarget(std::string_view path, const std::string& query) {
  return ProtectQuery(std::string(path) + "?" + query, kQueryKey);
}

class RefServerEndToEnd : public ::testing::Test {
 protected:
  // The folder is named after the running test, so each test has its own accounts, log, port and
  // record files.
  RefServerEndToEnd() : folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    test::WriteFile(folder.Path() / "accounts", std::string(kAccountsText));
  }
  std::string Accounts() const { return (folder.Path() / "accounts").string(); }
  std::string RecordFile() const { return (folder.Path() / "record").string(); }

  test::ScratchFolder folder;
};

TEST_F(RefServerEndToEnd, AnswersAddressCheckHostListAndProtectedUpdates) {
  // A 30-second lifetime makes the child end by itself if the test never stops it.
  ServerProcess server(folder, {"--accounts", Accounts(), "--lifetime", "30"});
  // A port of 0 or less means the server did not come up; its log is printed.
  ASSERT_GT(server.Port(), 0) << test::ReadFile(folder.Path() / "server.log");

  const Received address = Exchange(server.Port(), std::string(kAddressCheckPath));
  EXPECT_EQ(address.data,
            "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"
            "127.0.0.62");
  // The control query replaces the address that the address check reports.
  EXPECT_EQ(Body(Exchange(server.Port(), "/__control?ip=1.2.3.4")), "OK");
  EXPECT_EQ(Body(Exchange(server.Port(), std::string(kAddressCheckPath))), "1.2.3.4");

  EXPECT_EQ(Body(Exchange(server.Port(), ProtectedTarget(kHostListPath, "email=u&pass=p%20w"))),
            "team,alpha|team,beta|#,gamma|delta|my-.host|");
  const std::string update = ProtectedTarget(kUpdatePath, Login() + "&h[]=gamma&g[]=team");
  // The same protected update twice: gamma goes from 1 to 0 and team from 11 to 12, as with the
  // pure functions.
  EXPECT_EQ(Body(Exchange(server.Port(), update)), "gamma:1\r\nteam:11");
  EXPECT_EQ(Body(Exchange(server.Port(), update)), "gamma:0\r\nteam:12");
  // An unprotected query is not read: no login.
  EXPECT_EQ(Body(Exchange(server.Port(), std::string(kUpdatePath) + "?" + Login() + "&h[]=gamma")), "");
  // Stop sends SIGTERM and returns the exit status.
  EXPECT_EQ(server.Stop(), 0);  // SIGTERM stops it cleanly
}

TEST_F(RefServerEndToEnd, FaultsSetAtStartAndSwitchedWhileRunning) {
  // close with count 1: the first request gets no bytes and a clean close, and the second is
  // answered normally.
  ServerProcess server(folder, {"--fault", "close", "--fault-count", "1", "--lifetime", "30"});
  ASSERT_GT(server.Port(), 0) << test::ReadFile(folder.Path() / "server.log");
  const std::string ip(kAddressCheckPath);
  const Received closed = Exchange(server.Port(), ip);
  EXPECT_EQ(closed.data, "");
  EXPECT_EQ(closed.error, 0);
  EXPECT_EQ(Body(Exchange(server.Port(), ip)), "127.0.0.62");

  // garbage on /ip.php with no count stays on for that path. The reply no longer starts with
  // "HTTP/", while the host list path still answers.
  EXPECT_EQ(Body(Exchange(server.Port(), "/__control?fault=garbage&path=/ip.php")), "OK");
  EXPECT_NE(Exchange(server.Port(), ip).data.rfind("HTTP/", 0), 0u);
  EXPECT_EQ(Body(Exchange(server.Port(), ProtectedTarget(kHostListPath, "email=x"))), "badauth:3");

  // oversize sends the announced Content-Length and a body of exactly that size before closing.
  EXPECT_EQ(Body(Exchange(server.Port(), "/__control?fault=oversize:300000")), "OK");
  const Received oversize = Exchange(server.Port(), ip);
  EXPECT_NE(oversize.data.find("Content-Length: 300000\r\n"), std::string::npos);
  EXPECT_EQ(Body(oversize).size(), 300000u);

  EXPECT_EQ(Body(Exchange(server.Port(), "/__control?fault=reset:2000")), "OK");
  const Received reset = Exchange(server.Port(), ip);
  // The server resets the connection after about the given 2000 bytes. The size check leaves room
  // for data that was in flight.
  EXPECT_EQ(reset.error, ECONNRESET);
  EXPECT_LT(Body(reset).size(), 2000u + 64 * 1024);

  // count=1 applies the delay once, so the timed exchange is at least 300 ms.
  EXPECT_EQ(Body(Exchange(server.Port(), "/__control?fault=delay:300&count=1")), "OK");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Body(Exchange(server.Port(), ip)), "127.0.0.62");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

  // A stalled client does not hold up the others: one thread, several clients.
  EXPECT_EQ(Body(Exchange(server.Port(), "/__control?fault=stall&path=/list-hosts.php")), "OK");
  // The stalled socket has a 500 ms timeout, so its ReadAll below ends with EAGAIN and no data.
  const int stalled = SendRequest(server.Port(), std::string(kHostListPath), "", std::chrono::milliseconds(500));
  ASSERT_GE(stalled, 0);
  // This exchange is answered while the other client's request is still held.
  EXPECT_EQ(Body(Exchange(server.Port(), ip)), "127.0.0.62");
  const Received nothing = ReadAll(stalled);
  EXPECT_EQ(nothing.data, "");
  EXPECT_EQ(nothing.error, EAGAIN);
  // An unknown fault name in a control query gets a 400 reply.
  EXPECT_EQ(Exchange(server.Port(), "/__control?fault=melt").data.rfind("HTTP/1.0 400 ", 0), 0u);
}

TEST_F(RefServerEndToEnd, RecordsEachRequestWithItsQueryDecoded) {
  ServerProcess server(folder, {"--accounts", Accounts(), "--record", RecordFile(), "--lifetime", "30"});
  ASSERT_GT(server.Port(), 0) << test::ReadFile(folder.Path() / "server.log");
  // Only the Authorization value is replaced, with "(hidden)", in the record.
  const std::string headers = "User-Agent: Ravo v2.1.5\r\nPragma: no-cache\r\nAccept: " + std::string(kAccept) +
                              "\r\nAuthorization: Basic dTpzZWNyZXQ=\r\n";
  Exchange(server.Port(), ProtectedTarget(kUpdatePath, Login() + "&h[]=gamma"), headers);
  Exchange(server.Port(), std::string(kAddressCheckPath), "User-Agent: Ravo Service v2.1.5\r\n");
  // Each request is recorded as its method, path and decoded query, followed by its headers
  // indented by two spaces. A request without a query records only the path.
  EXPECT_EQ(test::ReadFile(RecordFile()),
            "GET /ravoupdate.php username=u&pass=p%20w&h[]=gamma\n"
            "  User-Agent: Ravo v2.1.5\n"
            "  Pragma: no-cache\n"
            "  Accept: " + std::string(kAccept) + "\n"
            "  Authorization: (hidden)\n"
            "GET /ip.php\n"
            "  User-Agent: Ravo Service v2.1.5\n");
}

TEST_F(RefServerEndToEnd, StopsByItselfWhenItsLifetimeEnds) {
  // With a lifetime of 1 second the server exits by itself, without any signal from the test.
  ServerProcess server(folder, {"--lifetime", "1"});
  ASSERT_GT(server.Port(), 0) << test::ReadFile(folder.Path() / "server.log");
  EXPECT_EQ(server.WaitExit(std::chrono::seconds(5)), 0);
  // At its own exit the server removes its port file.
  EXPECT_FALSE(std::filesystem::exists(server.PortFile()));
}

}  // namespace
}  // namespace ravo::refserver
