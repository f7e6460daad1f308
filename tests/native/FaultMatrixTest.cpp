// The update cycle against every fault of a server or network, as one table:
// each fault ends the batch request with its code within the request's overall
// deadline, marks the row for the retry and schedules the retry with the
// shared delay.  Deadlines are shortened so the table runs in seconds.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "core/Texts.h"
#include "platform/Loop.h"
#include "support/Fixtures.h"
#include "support/LoopbackServer.h"
#include "support/RecordingView.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using test::LoopbackConnection;
using test::LoopbackServer;
using Clock = std::chrono::steady_clock;

constexpr auto kIdle = 500ms;
constexpr auto kTotal = 1500ms;
// Room for the loop to notice a deadline on a loaded machine.
constexpr auto kSlack = 3s;

// A name that the resolver refuses by itself (a label of more than 63
// characters), so no name server is asked.
const std::string kUnresolvable = std::string(64, 'n') + ".invalid";

std::string Header(const std::string& extra = "") { return "HTTP/1.0 200 OK\r\n" + extra + "\r\n"; }

class FaultMatrixTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    globals->Registry.WriteString("UpdateServer", "127.0.0.1");
    globals->SetUsername("user");
    globals->SetPassword("pw");
    engine.reset();
    EngineSetup setup;
    setup.logFolder = folder->Folder();
    setup.fallbackLogFolder = folder->Folder();
    // The built-in update address becomes the row's target.
    setup.startGet = [this](HttpClient& client) {
      const auto at = client.URL.find("127.0.0.1:8245/");
      if (at != std::string::npos) client.URL.replace(at, 14, target);
      client.GetASync();
    };
    engine = std::make_unique<TRavoGlobals>(*globals, std::move(setup));
    ravo = std::make_unique<TRavo>(*engine, view);
    HttpClient& client = engine->UpdateClient;
    client.ConnectTimeout = kIdle;
    client.IdleTimeout = kIdle;
    client.TotalTimeout = kTotal;
    auto done = client.OnRequestDone;
    client.OnRequestDone = [this, done](HttpClient& sender, HttpRequest kind, int error) {
      codes.push_back(error);
      done(sender, kind, error);
    };
  }
  void TearDown() override {
    ravo.reset();
    Loop::ResetTerminating();
    EngineTest::TearDown();
  }

  test::RecordingView view;
  std::unique_ptr<TRavo> ravo;
  std::string target;
  std::vector<int> codes;
};

TEST_F(FaultMatrixTest, EveryFaultEndsInTimeAndSchedulesTheRetry) {
  const std::string huge = std::to_string(100 * 1024 * 1024);
  const struct {
    const char* name;
    LoopbackServer::Handler server;  // empty: no server (the target says where)
    int code;
  } rows[] = {
      {"refused", nullptr, ECONNREFUSED},
      {"accept and stall", test::StallForever(), ETIMEDOUT},
      {"a few bytes, then stall",
       [](LoopbackConnection& c) {
         c.Send("HTTP/1.0 20");
         c.Stall();
       },
       ETIMEDOUT},
      {"slow drip past the overall deadline",
       [](LoopbackConnection& c) {
         if (!c.Send(Header())) return;
         for (int i = 0; i < 1000 && c.Pause(50ms) && c.Send("a"); ++i) {
         }
       },
       ETIMEDOUT},
      {"100 MB body announced", test::Reply(Header("Content-Length: " + huge + "\r\n")), kHttpErrorBodyTooLarge},
      {"100 MB body to the close", test::HugeBody(100 * 1024 * 1024), kHttpErrorBodyTooLarge},
      {"garbage", test::Reply("\x16\x03\x01 no HTTP here\r\n\r\n"), kHttpErrorProtocol},
      {"reset inside the body", test::ResetAfter(Header("Content-Length: 100\r\n") + "a:"), ECONNRESET},
      {"length longer than the body, then close", test::Reply(Header("Content-Length: 100\r\n") + "a:1\r\n"),
       kHttpErrorNoResponse},
      {"length longer than the body, then stall",
       [](LoopbackConnection& c) {
         c.Send(Header("Content-Length: 100\r\n") + "a:1\r\n");
         c.Stall();
       },
       ETIMEDOUT},
      {"1 MB header line",
       [](LoopbackConnection& c) {
         if (c.Send("HTTP/1.0 200 OK\r\nX-Pad: ")) c.Send(std::string(1024 * 1024, 'p') + "\r\n\r\na:1\r\n");
       },
       kHttpErrorProtocol},
      {"unresolvable name", nullptr, EHOSTUNREACH},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<LoopbackServer> server;
    if (row.server) {
      server = std::make_unique<LoopbackServer>(row.server);
      ASSERT_TRUE(server->Listening()) << "cannot listen on " << server->Address();
      target = "127.0.0.1:" + std::to_string(server->Port());
    } else if (row.code == ECONNREFUSED) {
      target = "127.0.0.1:" + std::to_string(test::UnusedPort());
    } else {
      target = kUnresolvable + ":8245";
    }
    codes.clear();
    engine->ResetRetryDelay();
    ravo->RetryUpdateTimer().Stop();
    TUpdateItem& item = test::AddItem(*ravo, "a", false, true);
    const auto start = Clock::now();
    engine->RunUpdate({&item}, false);
    EXPECT_TRUE(test::PumpUntil([&] { return !engine->UpdateClient.Busy(); }, kTotal + kSlack));
    EXPECT_LT(Clock::now() - start, kTotal + kSlack) << "not ended within its bound";
    EXPECT_EQ(codes, std::vector<int>{row.code});
    EXPECT_EQ(item.Row->StateImage, 2);
    EXPECT_TRUE(ravo->RetryUpdateTimer().Enabled());
    EXPECT_EQ(ravo->RetryUpdateTimer().Interval(), 60000u);
    EXPECT_NE(LogText().find(text::kBatchFailed + "60" + text::kSeconds), std::string::npos);
    ravo->ResetHostList();
    server.reset();
  }
}

}  // namespace
}  // namespace ravo
