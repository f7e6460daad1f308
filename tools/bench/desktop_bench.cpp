// The desktop window under load, on the real controls (Windows build, run
// under Wine): a host list answer of 10,000 hosts in 500 groups until its rows
// are painted, a page of scrolling, a check mark changed at that size, and a
// console entry added to an empty console and to one holding 500 entries,
// and a drag of the splitter bar over a console of 500 entries.
// Prints the median of each over the runs.
// Usage: desktop_bench [runs]
// The settings point the update server at a closed loopback port, so the
// window's own start-up requests fail at once and stay out of the figures.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "engine/RavoGlobals.h"
#include "platform/Identity.h"
#include "platform/Loop.h"
#include "ui/MainWindow.h"

using namespace ravo;

namespace {

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string hosts;
  for (int i = 0; i < 10000; ++i) {
    hosts += "host" + std::to_string(i) + ".example.net|";
    hosts += "group" + std::to_string(i % 500) + ",member" + std::to_string(i) + ".example.net|";
  }

  TGlobals globals;
  auto& registry = globals.Registry;
  registry.WriteString("UpdateServer", "127.0.0.250");
  registry.WriteString("Username", "bench");
  globals.SetPassword("bench");
  registry.WriteString("TrayPassword", "AA==");
  registry.WriteBool("DisplaySplash", false);
  registry.WriteBool("Hidden", false);
  registry.WriteString("Checked", "group0|host1.example.net|");
  EngineSetup setup;
  setup.logFolder = ProgramFolder();
  TRavoGlobals engine(globals, setup);
  MainWindow window(globals, engine);
  if (!window.Create()) return 1;
  for (int i = 0; i < 50; ++i) {  // the start-up requests fail and settle
    Loop::ProcessMessages();
    Sleep(20);
  }
  TRavo& ravo = window.Controller();
  window.SetSmoothScrolling(false);  // the entry's cost, not the animation's
  HWND list = window.ListHandle();

  std::vector<double> shown, scrolled, checked, consoleFirst, consoleScreen, consoleFull, dragStep, dragEmpty,
      consoleResize;
  int stillSteps = 0;  // steps after which the bar had not moved
  for (int run = 0; run < runs; ++run) {
    shown.push_back(Milliseconds([&] {
      ravo.LoadHostList(hosts);
      ravo.ApplyCheckedItems();
      Loop::ProcessMessages();
      UpdateWindow(list);
      GdiFlush();
    }));
    scrolled.push_back(Milliseconds([&] {
      for (int page = 0; page < 10; ++page) {
        SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
        UpdateWindow(list);
      }
      GdiFlush();
    }) / 10);
    THostRow* row = nullptr;
    for (auto& candidate : ravo.Rows()) {
      if (candidate.Item && candidate.Caption == "host5000.example.net") row = &candidate;
    }
    ravo.CheckTriggersUpdate = false;  // the mark alone, not the update it would start
    checked.push_back(Milliseconds([&] {
      ravo.SetRowChecked(*row, !row->Checked);
      Loop::ProcessMessages();
      UpdateWindow(list);
    }));

    window.Console().Clear();
    consoleFirst.push_back(Milliseconds([&] {
      window.ConsoleAdd("<img index=3> team: the first entry of an empty console");
      RedrawWindow(window.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }));
    auto fill = [&](std::size_t held) {
      while (window.Console().Model().Entries().size() < held) {
        window.ConsoleAdd("entry " + std::to_string(window.Console().Model().Entries().size()) +
                          " with a <a name=options>link</a>");
      }
      Loop::ProcessMessages();
      RedrawWindow(window.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    };
    fill(20);  // more than a screen: every later entry repaints a full console
    consoleScreen.push_back(Milliseconds([&] {
      window.ConsoleAdd("<img index=3> team: an entry added to 20 held");
      RedrawWindow(window.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }));
    fill(500);
    consoleFull.push_back(Milliseconds([&] {
      window.ConsoleAdd("<img index=3> team: an entry added to 500 held");
      RedrawWindow(window.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }));
    // The bar dragged up and down by 4 pixels a step, as the mouse moves it:
    // each step changes the console's height only; over 500 entries, then
    // over an empty console (the floor: the list and the painting).  Each
    // step grabs the bar at its top edge (left of its labels' text and
    // buttons), moves it and lets it go: a capture that something else takes
    // between steps cannot cancel the next one.
    auto drag = [&](std::vector<double>& steps) {
      const int x = 200;
      for (int step = 1; step <= 20; ++step) {
        RECT before{};
        GetWindowRect(list, &before);
        MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&before), 2);
        const int grab = before.bottom + 1;
        const int y = grab + (step % 2 == 1 ? -4 : 4);
        SendMessageW(window.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, grab));
        steps.push_back(Milliseconds([&] {
          SendMessageW(window.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
          RedrawWindow(window.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }));
        SendMessageW(window.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        RECT now{};
        GetWindowRect(list, &now);
        MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&now), 2);
        if (now.bottom == before.bottom) ++stillSteps;
      }
    };
    drag(dragStep);
    // The console alone made 4 pixels lower and higher again, over 500
    // entries: the height-only resize that a drag sends it, without painting.
    {
      HWND console = window.Console().Handle();
      RECT place{};
      GetWindowRect(console, &place);
      MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&place), 2);
      for (int step = 1; step <= 20; ++step) {
        const int height = place.bottom - place.top - (step % 2 == 1 ? 4 : 0);
        consoleResize.push_back(Milliseconds([&] {
          SetWindowPos(console, nullptr, 0, 0, place.right - place.left, height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }));
      }
      ValidateRect(console, nullptr);
    }
    window.Console().Clear();
    drag(dragEmpty);
  }
  std::printf("rows %zu (2 headers)\n", ravo.Rows().size());
  std::printf("host list answer to rows painted (10,000 hosts, 500 groups): median %.1f ms over %d runs\n",
              Median(shown), runs);
  std::printf("one page of scrolling, painted: median %.2f ms\n", Median(scrolled));
  std::printf("a check mark changed at that size (\"Checked\" written, row repainted): median %.2f ms\n",
              Median(checked));
  std::printf("console entry added and painted: to an empty console %.2f ms, to 20 held (a full screen) %.2f ms,"
              " to 500 held %.2f ms (medians)\n",
              Median(consoleFirst), Median(consoleScreen), Median(consoleFull));
  std::printf("splitter bar dragged: median %.2f ms a step over 500 console entries, %.2f ms over none (%zu steps)\n",
              Median(dragStep), Median(dragEmpty), dragStep.size());
  std::printf("drag steps that did not move the bar: %d (0: the figures are a drag's)\n", stillSteps);
  std::printf("console alone made 4 pixels lower or higher over 500 entries, not painted: median %.3f ms\n",
              Median(consoleResize));
  registry.DeleteValue("Checked");
  registry.DeleteValue("Hosts");
  return 0;
}
