// Benchmark: the update batches of many checked hosts over HTTPS and over
// plain HTTP in the same run, natively, against the reference server (TLS
// with the tests' certificates, OpenSSL on both ends).  The rounds alternate;
// each reports wall time, this process's processor time, requests and full
// handshakes (a handshake that did not resume a kept session).  The client
// keeps its TLS context for the process, so only a round's first connection
// should need a full handshake.
//   tls_bench [hosts] [rounds]   (defaults 10000 and 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Constants.h"
#include "engine/RavoGlobals.h"
#include "network/Ravo.h"
#include "platform/Loop.h"
#include "platform/posix/TlsTrust.h"
#include "support/RefServerProcess.h"
#include "testcerts/TestCerts.h"

using namespace ravo;

namespace {

// Both reference servers listen on this address, and the certificates are written for it.
constexpr char kAddress[] = "127.0.1.20";

// One round's figures; startGet and the completion handler add to `current`, which is cleared
// before each round.
struct Round {
  double wall = 0;
  double processor = 0;
  int requests = 0;
  int fullHandshakes = 0;
  int updated = 0;
};

// Takes a copy to sort; for an even count it picks the upper middle, e.g. {1, 2, 3, 4} gives 3,
// and an empty list gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int hosts = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const auto folder = std::filesystem::temp_directory_path() / ("ravo-tls-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "https");
  std::filesystem::create_directories(folder / "http");
  std::string error;
  if (!testcerts::WriteTestCertificates(folder.string(), {kAddress}, error) ||
      !tls::TrustCaFileForTests((folder / "ca.pem").string())) {
    std::fprintf(stderr, "tls_bench: no certificates: %s\n", error.c_str());
    return 1;
  }
  {
    std::ofstream accounts(folder / "accounts");
    // One account whose host list names every benchmarked host, separated by "|".
    accounts << "account benchuser benchpassword\nhosts benchuser ";
    for (int i = 0; i < hosts; ++i) accounts << "host" << i << ".example-ddns.net|";
    accounts << "\n";
  }
  // Both servers share the accounts and lifetime; the secure one also gets the certificate, and
  // each runs in its own folder.
  const std::vector<std::string> common = {"--accounts", (folder / "accounts").string(), "--lifetime", "3600"};
  std::vector<std::string> secureArgs = {"--tls-cert", (folder / "valid.pem").string()};
  secureArgs.insert(secureArgs.end(), common.begin(), common.end());
  test::RefServerProcess secureServer(folder / "https", kAddress, secureArgs);
  test::RefServerProcess plainServer(folder / "http", kAddress, common);
  // A port of 0 means that server did not start.
  if (secureServer.Port() == 0 || plainServer.Port() == 0) {
    std::fprintf(stderr, "tls_bench: the reference server did not start\n");
    return 1;
  }

  TGlobals globals(RegistryRoot::CurrentUser);
  globals.Registry.WriteString("UpdateServer", kAddress);
  // The secure port is set directly; the plain port is rewritten per request in startGet.
  globals.Registry.WriteString(std::string(kSecurePortValue), std::to_string(secureServer.Port()));
  globals.SetUsername("benchuser");
  globals.SetPassword("benchpassword");
  Round current;
  EngineSetup setup;
  setup.logFolder = (folder / "").string();
  setup.fallbackLogFolder = setup.logFolder;
  setup.startGet = [&](HttpClient& client) {
    // The plain update port becomes the plain server's ephemeral port.
    const auto at = client.URL.find(":8245/");
    if (at != std::string::npos) client.URL.replace(at + 1, 4, std::to_string(plainServer.Port()));
    ++current.requests;
    client.GetASync();
  };
  TRavoGlobals engine(globals, std::move(setup));
  auto done = engine.UpdateClient.OnRequestDone;
  engine.UpdateClient.OnRequestDone = [&](HttpClient& sender, HttpRequest kind, int code) {
    // A full handshake is counted only for a successful https request whose TLS session was not
    // resumed.
    if (code == 0 && sender.URL.rfind("https://", 0) == 0 && !sender.TlsResumed()) ++current.fullHandshakes;
    done(sender, kind, code);
  };
  TRavoView view;
  TRavo ravo(engine, view);
  // Every host gets a checked row; the list holds raw pointers to items owned by the rows.
  TUpdateList items;
  for (int i = 0; i < hosts; ++i) {
    auto item = std::make_unique<TUpdateItem>();
    item->Name = "host" + std::to_string(i) + ".example-ddns.net";
    THostRow& row = ravo.AddItemRow(std::move(item));
    row.Checked = true;
    items.push_back(row.Item.get());
  }
  engine.CurrentAddress = "203.0.113.9";

  std::vector<double> wall[2], processor[2];
  // Rounds alternate, plain on even and secure on odd, 2 × rounds in all.
  for (int round = 0; round < 2 * rounds; ++round) {
    const bool secure = round % 2 == 1;
    globals.SetSecureConnection(secure);
    // Forgetting the kept sessions makes each round pay its first full handshake again.
    tls::ForgetSessionsForTests();
    // Clearing the state images makes the updated count below reflect this round only.
    for (auto& row : ravo.Rows()) row.StateImage = 0;
    current = Round{};
    const auto started = std::chrono::steady_clock::now();
    const std::clock_t cpuStarted = std::clock();
    engine.RunUpdate(items, false);
    const auto deadline = started + std::chrono::seconds(300);
    // Pumps until the client is idle or 300 s pass; a round cut off by the deadline then fails the
    // updated check.
    while (engine.UpdateClient.Busy() && std::chrono::steady_clock::now() < deadline) {
      Loop::ProcessMessages();
      Loop::Sleep(1);
    }
    current.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    current.processor = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
    // Counts rows with an item whose image is updated or current.
    for (auto& row : ravo.Rows()) current.updated += row.Item && (row.StateImage == kImageUpdated || row.StateImage == kImageCurrent);
    std::printf("%-5s hosts %d  updated %d  requests %d  full handshakes %d  wall %.3f s  processor %.3f s\n",
                secure ? "https" : "http", hosts, current.updated, current.requests, current.fullHandshakes,
                current.wall, current.processor);
    // One missing host fails the whole benchmark.
    if (current.updated != hosts) {
      std::fprintf(stderr, "tls_bench: not every host was updated\n");
      return 1;
    }
    // Indexed by the bool: 0 holds plain rounds, 1 secure ones.
    wall[secure].push_back(current.wall);
    processor[secure].push_back(current.processor);
  }
  // Above 1 means the https rounds took longer.
  const double ratio = Median(wall[1]) / Median(wall[0]);
  std::printf("median of %d: http wall %.3f s processor %.3f s; https wall %.3f s processor %.3f s; "
              "https/http wall %.2f\n",
              rounds, Median(wall[0]), Median(processor[0]), Median(wall[1]), Median(processor[1]), ratio);
  // This overload reports a failed removal in the error code rather than throwing.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
