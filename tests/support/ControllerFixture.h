// The desktop controller on a fresh store, its requests answered by a script
// (path -> body or error code) through the loop, as the HTTP client would.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Codecs.h"
#include "platform/Loop.h"
#include "support/Fixtures.h"
#include "support/RecordingView.h"

namespace ravo::test {

struct ScriptedAnswer {
  int error = 0;
  std::string body;
};

class ControllerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    globals->Registry.WriteString("UpdateServer", "127.0.0.1");
    globals->SetUsername("user");
    globals->SetPassword("p@ss");
    MakeController({});
  }
  void TearDown() override {
    PumpLeftovers();
    ravo.reset();
    Loop::ResetTerminating();
    EngineTest::TearDown();
  }
  // Scripted completions still queued belong to this controller.  Its start
  // timer (1 ms) must not fire meanwhile: on a busy machine it would, and its
  // address check would wait for ever for a request that a test left
  // unanswered.
  void PumpLeftovers() {
    if (ravo) {
      ravo->Startup.Stop();
      ravo->UpdateAll.Stop();
    }
    Pump();
  }
  void MakeController(std::vector<std::string> args, ClockFunction clock = {}) {
    PumpLeftovers();
    ravo.reset();
    MakeEngine(std::move(args), std::move(clock), [this](HttpClient& client) { Answer(client); });
    ravo = std::make_unique<TRavo>(*engine, view);
    // The tests fire UpdateAll's handler themselves.  Its interval of 1 ms
    // would let it fire by itself inside a Pump() on a busy machine, between
    // the completion that starts it and the test's look at it.
    ravo->UpdateAll.SetInterval(kNotByItself);
  }
  static constexpr unsigned kNotByItself = 24u * 3600u * 1000u;
  // The request's path ("/ip.php", ...) or its whole URL when it is no
  // update server's.
  static std::string PathOf(const std::string& url) {
    const auto server = url.find("127.0.0.1:");
    if (server == std::string::npos) return url;
    const auto path = url.find('/', server);
    return url.substr(path, url.find('?', path) - path);
  }
  void Answer(HttpClient& client) {
    const std::string path = PathOf(client.URL);
    requests.push_back(path);
    urls.push_back(client.URL);
    if (onRequest) onRequest(path);
    const auto found = script.find(path);
    if (found == script.end()) return;  // never answered: the client stays busy
    const ScriptedAnswer answer = found->second;
    Loop::Post([&client, answer] {
      if (client.RcvdStream) *client.RcvdStream = answer.body;
      if (client.OnRequestDone) client.OnRequestDone(client, HttpRequest::Get, answer.error);
    });
  }
  // The query of a protected request, undone.
  static std::string QueryOf(const std::string& url) {
    const auto start = url.find("?request=");
    return start == std::string::npos ? std::string() : UnprotectQuery(url.substr(start + 9), kQueryKey);
  }
  void Pump() { Loop::ProcessMessages(); }
  std::size_t Count(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : requests) n += request == path;
    return n;
  }
  std::string Log() const { return LogText(); }
  // The captions of the rows, the header rows included.
  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (const auto& row : ravo->Rows()) captions.push_back(row.Caption);
    return captions;
  }

  RecordingView view;
  std::unique_ptr<TRavo> ravo;
  std::map<std::string, ScriptedAnswer> script;
  std::vector<std::string> requests;
  std::vector<std::string> urls;
  std::function<void(const std::string& path)> onRequest;  // runs inside the request's start
};

}  // namespace ravo::test
