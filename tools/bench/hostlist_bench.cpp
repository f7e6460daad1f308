// Loads a long host list as the desktop copy and the service do, and reads a
// long batch answer: 10,000 hosts in 500 groups, 5,000 stored check marks.
// Prints, as medians over the runs:
//   - desktop: LoadHostList + ApplyCheckedItems (a host list answer);
//   - service: BuildUpdateItems + ApplyCheckedItems (before every round);
//   - the service reading a 4 MiB answer to a batch of 10,000 items.
// Usage: hostlist_bench [runs]   (natively: the in-memory registry; built for
// Windows and run under Wine: the real registry)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/RavoService.h"
#include "core/Globals.h"
#include "engine/RavoGlobals.h"
#include "network/Ravo.h"
#include "platform/Identity.h"

using namespace ravo;

namespace {

constexpr int kHosts = 10000;
constexpr int kGroups = 500;
constexpr std::size_t kAnswerBytes = 4 * 1024 * 1024;

struct Figures {
  double median, min, max;
};

Figures Measure(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times.back()};
}

void Print(const char* what, int runs, const Figures& f) {
  std::printf("%s over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", what, runs, f.median, f.min, f.max);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // 10,000 hosts of their own, and 500 groups of 20 members each (members
  // interleaved, so every group collects them from all over the text).
  std::string hosts;
  std::string checked;
  for (int i = 0; i < kHosts; ++i) {
    hosts += "host" + std::to_string(i) + ".example.net|";
    hosts += "group" + std::to_string(i % kGroups) + ",member" + std::to_string(i) + ".example.net|";
  }
  for (int i = 0; i < kGroups; i += 2) checked += "group" + std::to_string(i) + "|";
  for (int i = 1, n = kGroups / 2; n < 5000; i += 2, ++n) checked += "host" + std::to_string(i) + ".example.net|";

  TGlobals globals(RegistryRoot::CurrentUser);
  EngineSetup setup;
  const auto folder = ProgramFolder();
  setup.logFolder = folder;
  setup.fallbackLogFolder = folder;
  TRavoGlobals engine(globals, setup);

  Figures desktop{};
  {
    TRavoView view;
    TRavo ravo(engine, view);
    desktop = Measure(
        runs, [&] { globals.Registry.WriteString("Checked", checked); },
        [&] {
          ravo.LoadHostList(hosts);
          ravo.ApplyCheckedItems();
        });
    std::size_t checkedRows = 0;
    for (const auto& row : ravo.Rows()) checkedRows += row.Checked;
    std::printf("desktop: rows %zu (2 headers), checked %zu, \"Checked\" %zu bytes\n", ravo.Rows().size(),
                checkedRows, globals.Registry.ReadString("Checked").value_or("").size());
  }

  TVarnelRavoService service(engine);
  service.DesktopWindowRuns = [] { return false; };
  globals.Registry.WriteString("Hosts", hosts);
  globals.Registry.WriteString("Checked", checked);
  const Figures rebuild = Measure(
      runs, [] {},
      [&] {
        service.BuildUpdateItems(service.ReadStoredHosts());
        service.ApplyCheckedItems();
      });
  std::size_t checkedItems = 0;
  for (const auto& item : service.UpdateItems) checkedItems += item->WasChecked;
  std::printf("service: items %zu, checked %zu\n", service.UpdateItems.size(), checkedItems);

  // A batch of 10,000 hosts, each answered, the body filled up to 4 MiB with
  // lines that name no item of the batch (they are read and skipped).
  TUpdateList batch;
  std::string answer;
  for (const auto& item : service.UpdateItems) {
    if (item->IsGroup || batch.size() == static_cast<std::size_t>(kHosts)) continue;
    batch.push_back(item.get());
    answer += item->Name + ":0\r\n";
  }
  for (int i = 0; answer.size() < kAnswerBytes; ++i) answer += "other" + std::to_string(i) + ".example.org:0\r\n";
  answer.resize(kAnswerBytes);
  const Figures read = Measure(
      runs,
      [&] {
        engine.Batch = batch;
        engine.BatchGeneration = engine.ItemsGeneration;
        engine.LastBatch = false;
        engine.UpdateClient.RcvdStream = std::make_unique<std::string>(answer);
      },
      [&] { engine.UpdateDone(engine.UpdateClient, HttpRequest::Get, 0); });

  Print("desktop LoadHostList + ApplyCheckedItems", runs, desktop);
  Print("service BuildUpdateItems + ApplyCheckedItems", runs, rebuild);
  std::printf("service rebuild / desktop load: %.2f\n", rebuild.median / desktop.median);
  std::printf("answer of %zu bytes, %zu lines naming the batch's %zu items\n", answer.size(), batch.size(),
              batch.size());
  Print("service UpdateDone of that answer", runs, read);
  globals.Registry.DeleteValue("Checked");
  globals.Registry.DeleteValue("Hosts");
  return 0;
}
