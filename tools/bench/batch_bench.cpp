// Benchmark: build and send the update batches for many checked hosts through
// the real engine and HTTP client against a loopback server that answers every
// host, and report the time and the number of requests.
//   batch_bench [hosts] (default 10000)
#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <string>

#include "core/Codecs.h"
#include "core/Constants.h"
#include "engine/RavoGlobals.h"
#include "network/Ravo.h"
#include "platform/Loop.h"
#include "support/LoopbackServer.h"

using namespace ravo;

namespace {


// One "name:1" line per host of the update request.
std::string AnswerEveryHost(const std::string& request) {
  const auto start = request.find("request=") + 8;
  const auto end = request.find(' ', start);
  const std::string query = UnprotectQuery(request.substr(start, end - start), kQueryKey);
  std::string body;
  for (std::size_t at = query.find("h[]="); at != std::string::npos; at = query.find("h[]=", at + 1)) {
    const auto stop = query.find('&', at);
    body += query.substr(at + 4, stop == std::string::npos ? std::string::npos : stop - at - 4) + ":1\r\n";
  }
  return test::HttpAnswer(body);
}

// The processor time of the whole process (every thread), in seconds.
double ProcessorSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ticks = [](const FILETIME& t) { return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
#else
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const int hosts = argc > 1 ? std::atoi(argv[1]) : 10000;
  // One request at a time: the server needs no thread per connection, whose
  // start would be counted against the client.
  test::LoopbackServer server(test::Respond(AnswerEveryHost), "127.0.0.1", 0,
                              test::LoopbackServer::Serving::OneAtATime);
  if (!server.Listening()) {
    std::fprintf(stderr, "batch_bench: no loopback listener\n");
    return 1;
  }
  TGlobals globals(RegistryRoot::CurrentUser);
  globals.Registry.WriteString("UpdateServer", "127.0.0.1");
  globals.SetUsername("benchuser");
  globals.SetPassword("bench password");
  EngineSetup setup;
  setup.logFolder = std::filesystem::temp_directory_path().string() + "/";
  setup.fallbackLogFolder = setup.logFolder;
  setup.startGet = [&](HttpClient& client) {
    // The update port of the URL becomes the server's ephemeral port.
    const auto at = client.URL.find(":8245/");
    if (at != std::string::npos) client.URL.replace(at + 1, 4, std::to_string(server.Port()));
    client.GetASync();
  };
  TRavoGlobals engine(globals, std::move(setup));
  TRavoView view;
  TRavo ravo(engine, view);
  TUpdateList items;
  for (int i = 0; i < hosts; ++i) {
    auto item = std::make_unique<TUpdateItem>();
    item->Name = "host" + std::to_string(i) + ".example-ddns.net";
    THostRow& row = ravo.AddItemRow(std::move(item));
    // Checked without the check-mark rule, which stores the whole list again
    // for every row (under Wine half a minute of setting up, not measured).
    row.Checked = true;
    items.push_back(row.Item.get());
  }

  const auto started = std::chrono::steady_clock::now();
  const double cpuStarted = ProcessorSeconds();
  engine.RunUpdate(items, false);
  const auto deadline = started + std::chrono::seconds(120);
  while (engine.UpdateClient.Busy() && std::chrono::steady_clock::now() < deadline) {
    Loop::ProcessMessages();
    Loop::Sleep(1);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The wall time beyond the processor time is waiting for the loopback
  // server; the processor time is what building, sending and reading costs.
  const double cpuSeconds = ProcessorSeconds() - cpuStarted;
  int updated = 0;
  for (auto& row : ravo.Rows()) updated += row.Item && row.StateImage == 3;
  std::printf("hosts %d  requests %d  updated %d  wall %.3f s  processor %.3f s (both threads)\n", hosts,
              static_cast<int>(server.RequestCount()), updated, seconds, cpuSeconds);
  return updated == hosts ? 0 : 1;
}
