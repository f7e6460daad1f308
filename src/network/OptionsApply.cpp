// The options button: the options dialog opened on the page of the button's
// tag, and its result applied when the user presses OK.
#include <algorithm>
#include <set>
#include <string>

#include "desktop/OptionsModel.h"
#include "network/Ravo.h"
#include "platform/Identity.h"
#include "platform/Loop.h"

namespace ravo {

namespace {

constexpr int kLastPage = 3;

}  // namespace

void TRavo::Button2Click() {
  TOptions options(engine_, [this] { return GetTrayPassword(); });
  options.FormCreate();
  options.ActivePage = std::clamp(Button2Tag, 0, kLastPage);
  const bool accepted = view_.ShowOptions(options);
  // An application that is ending (a remote quit while the dialog was open)
  // saves nothing.
  if (accepted && !Loop::Terminating()) ApplyOptions(options);
  Button2Tag = 0;
}

// Every setting of the dialog, in this order; registrations and timers take
// the new values at once, and a public address check ends it.  A value is
// written only when its control holds another value than it showed at the
// opening: an unchanged control keeps exactly what was stored, also what the
// dialog cannot show (a log size of 40000, an interval off the slider's
// steps, a name outside code page 950, a value of another type, an absent value).
void TRavo::ApplyOptions(const TOptions& options) {
  auto& globals = engine_.Globals;
  const TOptionValues now = options.Values();
  const TOptionValues& was = options.Opened;
  // 1. The next schedule refusal is reported again; the next rounds obey the schedule.
  engine_.RefusalHour = -1;
  UpdateAll.Tag = 1;
  RetryUpdateTimerObject.Tag = 1;
  // 2. Also the interval of the periodic check, at once.
  if (now.ExternalUpdateSteps != was.ExternalUpdateSteps) {
    engine_.SetExternalUpdate(std::to_string(now.ExternalUpdateSteps * TOptions::kExternalUpdateStep));
  }
  // 3. Never a confirmation that differs from its password (OK is disabled
  // then; this holds whatever closed the dialog).
  if (options.Edit2.Text == options.Edit3.Text && now.TrayPassword != was.TrayPassword) {
    SetTrayPassword(now.TrayPassword);
  }
  // 4. With the boxes off the fields are empty, so no proxy is used.
  if (now.AltPort != was.AltPort) globals.SetAltPort(now.AltPort);
  if (now.SecureConnection != was.SecureConnection) globals.SetSecureConnection(now.SecureConnection);
  if (now.UseProxy != was.UseProxy) globals.SetUseProxy(now.UseProxy);
  if (now.ProxyAddress != was.ProxyAddress) globals.SetProxyAddress(now.ProxyAddress);
  if (now.ProxyPort != was.ProxyPort) globals.SetProxyPort(std::to_string(now.ProxyPort));
  if (now.ProxyAuth != was.ProxyAuth) globals.SetProxyAuth(now.ProxyAuth);
  if (now.ProxyUsername != was.ProxyUsername) globals.SetProxyUsername(now.ProxyUsername);
  if (now.ProxyPassword != was.ProxyPassword) globals.SetProxyPassword(now.ProxyPassword);
  // Requests use whatever proxy values are stored: a proxy, or credentials,
  // that the dialog shows as off must not stay in use behind its back.
  if (!now.UseProxy && !globals.GetProxyAddress().empty()) globals.SetProxyAddress("");
  if (!now.ProxyAuth && !(globals.GetProxyUsername().empty() && globals.GetProxyPassword().empty())) {
    globals.SetProxyUsername("");
    globals.SetProxyPassword("");
  }
  // 5.
  if (now.LogSizeLimit != was.LogSizeLimit) engine_.SetLogSizeLimit(now.LogSizeLimit);
  // 6. The shortcut follows the box (made again where it is kept).
  globals.SetRunAtStartup(options.CheckBox3.Checked);
  // 7.
  if (now.StayOnline != was.StayOnline) engine_.SetStayOnline(now.StayOnline);
  StayOnlineTimer.SetEnabled(engine_.GetStayOnline());
  // 8.
  if (now.Schedule != was.Schedule) engine_.WriteSchedule(now.Schedule);
  if (now.UseSchedule != was.UseSchedule) engine_.SetUseSchedule(now.UseSchedule);
  // 9. Also the console's scrolling, at once.
  if (now.SmoothScrolling != was.SmoothScrolling) engine_.SetSmoothScrolling(now.SmoothScrolling);
  // 10.
  if (now.AllowAutodial != was.AllowAutodial) engine_.SetAllowAutodial(now.AllowAutodial);
  // 11.
  if (globals.IsWinNT() && UserIsAdmin()) {
    if (options.CheckBox1.Checked) {
      globals.TurnServiceModeOn();
    } else {
      globals.TurnServiceModeOff();
    }
  }
  // 12.
  if (now.Adapter != was.Adapter) engine_.SetAdapter(now.Adapter);
  if (now.ConAdapter != was.ConAdapter) engine_.SetConAdapter(now.ConAdapter);
  // 13. The tasks, numbered again from 0 in the list's order, when the list
  // changed.  A task that keeps its number and its values keeps its key as
  // stored: written again from what the dialog shows, a command outside code
  // page 950 would become "?".  Every other key under "Tasks" goes.
  if (now.Tasks != was.Tasks) {
    auto& registry = globals.Registry;
    registry.CloseKey();
    const std::string tasks = globals.KeyPath + "\\Tasks";
    auto kept = [&](std::size_t i) { return i < was.Tasks.size() && now.Tasks[i] == was.Tasks[i]; };
    std::set<std::string> keptKeys;
    for (std::size_t i = 0; i < now.Tasks.size(); ++i) {
      if (kept(i)) keptKeys.insert(std::to_string(i));
    }
    if (keptKeys.empty()) registry.DeleteKey(tasks);
    for (const std::string& name : registry.SubkeyNames(tasks)) {
      if (!keptKeys.count(name)) registry.DeleteKey(tasks + "\\" + name);
    }
    for (std::size_t i = 0; i < now.Tasks.size(); ++i) {
      if (kept(i)) continue;
      const TTaskRow& task = now.Tasks[i];
      registry.OpenKey(tasks + "\\" + std::to_string(i), true);
      registry.WriteString("Name", task.Name);
      registry.WriteString("Command", task.Command);
      registry.WriteString("RunHow", task.RunHow);
      registry.WriteBool("Checked", task.Checked);
      registry.WriteBool("RunAsService", task.RunAsService);
      registry.CloseKey();
    }
    globals.OpenMainKey();
  }
  // 14.
  CheckPublicAddress();
}

}  // namespace ravo
