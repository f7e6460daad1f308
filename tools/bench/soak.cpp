// Soak: many failing update rounds of each server or network fault through the
// real engine and HTTP client on loopback, with the process's resident memory,
// open descriptors and threads printed before and after, so that a leak shows
// as a number that grows with the rounds.  Deadlines are shortened.
//   soak [rounds per fault] (default 1000)
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/RavoGlobals.h"
#include "network/Ravo.h"
#include "platform/Loop.h"
#include "support/LoopbackServer.h"

using namespace ravo;
using namespace std::chrono_literals;
using test::LoopbackConnection;
using test::LoopbackServer;

namespace {

// Each view callback does nothing, so the engine's console lines and row updates cost no output
// and no memory across the rounds.
class NullView : public TRavoView {
 public:
  void ConsoleAdd(const std::string&) override {}
  void RowsChanged() override {}
  void SetEditButtonsEnabled(bool) override {}
  void CloseWindow() override {}
  void ShowRetirementMessage(const std::string&) override {}
  void SetSmoothScrolling(bool) override {}
};

// Finds the line that starts with the field and a colon, e.g. "VmRSS:     5120 kB", and returns
// 5120: atol skips the blanks and stops at the unit; returns -1 when no line matches.
long StatusField(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// The directory iterator's own descriptor is listed too, so every count includes it; the figures
// are for comparing with each other.
long OpenDescriptors() {
  long count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Flushed at once so each figure shows before the next fault's rounds start, even when the output
// goes to a pipe or file.
void PrintUsage(const char* when) {
  std::printf("%-40s rss %6ld KiB  descriptors %3ld  threads %3ld\n", when, StatusField("VmRSS"), OpenDescriptors(),
              StatusField("Threads"));
  std::fflush(stdout);
}

// Header("Content-Length: 100\r\n") gives "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n": the
// extra lines, then the blank line that ends the header.
std::string Header(const std::string& extra = "") { return "HTTP/1.0 200 OK\r\n" + extra + "\r\n"; }

// One fault: the printed name, the loopback server's handler, and the code the client must report
// to OnRequestDone.
struct Fault {
  const char* name;
  LoopbackServer::Handler server;  // empty: refused or unresolvable
  int code;
};

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument reads as 0, and then no rounds run.
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
  // A folder of this process's own for the engine's logs, removed at the end.
  const std::string folder = (std::filesystem::temp_directory_path() / ("ravo-soak-" + std::to_string(getpid()))).string() + "/";
  std::filesystem::create_directories(folder);
  // The host and port that startGet puts into each request's URL; each round sets it before
  // RunUpdate.
  std::string target;
  {
    TGlobals globals(RegistryRoot::CurrentUser);
    globals.Registry.WriteString("UpdateServer", "127.0.0.1");
    globals.SetUsername("soak");
    globals.SetPassword("pw");
    EngineSetup setup;
    setup.logFolder = folder;
    setup.fallbackLogFolder = folder;
    setup.startGet = [&](HttpClient& client) {
      const auto at = client.URL.find("127.0.0.1:8245/");
      if (at != std::string::npos) client.URL.replace(at, 14, target);
      client.GetASync();
    };
    TRavoGlobals engine(globals, std::move(setup));
    NullView view;
    TRavo ravo(engine, view);
    HttpClient& client = engine.UpdateClient;
    // Shortened deadlines let a stalling fault end in tens of milliseconds; the body cap makes the
    // 100 MB faults fail early.
    client.ConnectTimeout = 20ms;
    client.IdleTimeout = 20ms;
    client.TotalTimeout = 60ms;
    client.MaxBodyBytes = 64 * 1024;
    int lastCode = 0;
    // The engine's own handler is kept and still called, so it still arms the retry and sets the
    // row's state; the wrapper only records the code.
    auto done = client.OnRequestDone;
    client.OnRequestDone = [&](HttpClient& sender, HttpRequest kind, int error) {
      lastCode = error;
      done(sender, kind, error);
    };

    // "104857600", a length above MaxBodyBytes.
    const std::string huge = std::to_string(100 * 1024 * 1024);
    const std::vector<Fault> faults = {
        {"refused", nullptr, ECONNREFUSED},
        {"accept and stall", test::StallForever(), ETIMEDOUT},
        {"a few bytes, then stall", [](LoopbackConnection& c) { if (c.Send("HTTP/1.0 20")) c.Stall(); }, ETIMEDOUT},
        {"slow drip",
         [](LoopbackConnection& c) {
           // Send and Pause fail once the client has gone, which ends the drip; 100 pauses of 10
           // ms outlast the 60 ms total deadline.
           if (!c.Send(Header())) return;
           for (int i = 0; i < 100 && c.Pause(10ms) && c.Send("a"); ++i) {
           }
         },
         ETIMEDOUT},
        {"100 MB announced", test::Reply(Header("Content-Length: " + huge + "\r\n")), 4},
        {"100 MB to the close", test::HugeBody(100 * 1024 * 1024), 4},
        {"garbage", test::Reply("\x16\x03\x01 no HTTP\r\n\r\n"), 6},
        // Reset at once: the deadlines here are shorter than the scripted
        // server's usual pause before its reset.
        {"reset inside the body",
         [](LoopbackConnection& c) {
           // The header and 2 of the announced 100 body bytes, then a reset.
           if (c.Send(Header("Content-Length: 100\r\n") + "a:")) c.Reset();
         },
         ECONNRESET},
        {"short body, then close", test::Reply(Header("Content-Length: 100\r\n") + "a:1\r\n"), 2},
        {"short body, then stall",
         [](LoopbackConnection& c) { if (c.Send(Header("Content-Length: 100\r\n") + "a:1\r\n")) c.Stall(); }, ETIMEDOUT},
        // The line is made once: the server's own memory stays out of the figures.
        {"1 MB header line",
         [line = std::make_shared<const std::string>(1024 * 1024, 'p')](LoopbackConnection& c) {
           // A header line of 1 MiB that never ends; the client is expected to report the same
           // code as for the garbage reply.
           if (c.Send("HTTP/1.0 200 OK\r\nX-Pad: ")) c.Send(*line);
         },
         6},
        {"unresolvable name", nullptr, EHOSTUNREACH},
    };
    PrintUsage("start");
    int failures = 0;
    // Two passes: growth that is only the first use of memory shows in the
    // first, a leak in both.
    for (int pass = 1; pass <= 2; ++pass) {
    for (const Fault& fault : faults) {
      int unexpected = 0;
      int firstUnexpected = 0;
      const auto started = std::chrono::steady_clock::now();
      // Kept across rounds and replaced every 100 rounds.
      std::unique_ptr<LoopbackServer> server;
      for (int round = 0; round < rounds; ++round) {
        // A fresh server now and then: its finished connection threads are
        // joined only when it ends.
        if (fault.server && round % 100 == 0) {
          // The old server ends first, joining its finished connection threads, before the new one
          // starts.
          server.reset();
          server = std::make_unique<LoopbackServer>(fault.server);
          target = "127.0.0.1:" + std::to_string(server->Port());
        } else if (!fault.server) {
          // Refused: a port with nothing listening. Unresolvable: a name under ".invalid", which
          // never resolves.
          target = fault.code == ECONNREFUSED ? "127.0.0.1:" + std::to_string(test::UnusedPort())
                                              : std::string(64, 'n') + ".invalid:8245";
        }
        // A fresh checked row each round; the row owns the item, so the raw pointer is valid until
        // ResetHostList.
        TUpdateItem* item = nullptr;
        {
          auto owned = std::make_unique<TUpdateItem>();
          owned->Name = "host";
          THostRow& row = ravo.AddItemRow(std::move(owned));
          ravo.SetRowChecked(row, true);
          item = row.Item.get();
        }
        // Retry delay and timer start from the same state every round, so an armed timer in the
        // check can only come from this round's failure.
        engine.ResetRetryDelay();
        ravo.RetryUpdateTimer().Stop();
        lastCode = -1;
        engine.RunUpdate({item}, false);
        test::PumpUntil([&] { return !client.Busy(); }, 10s);
        // A round is as expected only if the client is idle, the code matches, the retry timer is
        // armed and the row shows state image 2.
        if (client.Busy() || lastCode != fault.code || !ravo.RetryUpdateTimer().Enabled() || item->Row->StateImage != 2) {
          // lastCode is still -1 here if the handler never ran.
          if (unexpected++ == 0) firstUnexpected = lastCode;
          ++failures;
        }
        ravo.ResetHostList();
      }
      // Ends the last server, joining its threads, before the usage is printed.
      server.reset();
      test::PumpFor(50ms);  // late resolver answers and closes
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      char label[96];
      std::snprintf(label, sizeof label, "%d: %-24s %5.1f s", pass, fault.name, seconds);
      PrintUsage(label);
      if (unexpected > 0) std::printf("   %d rounds ended otherwise, the first with code %d\n", unexpected, firstUnexpected);
    }
    }
    // The last round left the retry timer armed.
    ravo.RetryUpdateTimer().Stop();
    PrintUsage("end");
    std::printf("%d rounds per fault and pass, %d not as expected\n", rounds, failures);
    std::filesystem::remove_all(folder);
    // Exit code 1 when any round of either pass ended otherwise.
    return failures == 0 ? 0 : 1;
  }
}
