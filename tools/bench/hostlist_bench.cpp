// Loads a long host list into the desktop controller and restores its check
// marks, as a host list answer does: 10,000 hosts in 500 groups, 5,000 stored
// check marks.  Prints the time of LoadHostList + ApplyCheckedItems per run.
// Usage: hostlist_bench [runs]   (natively: the in-memory registry; built for
// Windows and run under Wine: the real registry)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "engine/RavoGlobals.h"
#include "network/Ravo.h"
#include "platform/Identity.h"

using namespace ravo;

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  constexpr int kHosts = 10000;
  constexpr int kGroups = 500;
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
  TRavoView view;
  TRavo ravo(engine, view);

  std::vector<double> times;
  std::size_t rows = 0;
  for (int run = 0; run < runs; ++run) {
    globals.Registry.WriteString("Checked", checked);
    const auto start = std::chrono::steady_clock::now();
    ravo.LoadHostList(hosts);
    ravo.ApplyCheckedItems();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    rows = ravo.Rows().size();
  }
  std::size_t checkedRows = 0;
  for (const auto& row : ravo.Rows()) checkedRows += row.Checked;
  std::sort(times.begin(), times.end());
  std::printf("rows %zu (2 headers), checked %zu, \"Checked\" %zu bytes\n", rows, checkedRows,
              globals.Registry.ReadString("Checked").value_or("").size());
  std::printf("LoadHostList + ApplyCheckedItems over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", runs,
              times[times.size() / 2], times.front(), times.back());
  globals.Registry.DeleteValue("Checked");
  globals.Registry.DeleteValue("Hosts");
  return 0;
}
