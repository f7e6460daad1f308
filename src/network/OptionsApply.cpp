// The options button: the options dialog opened on the page of the button's
// tag, and its result applied when the user presses OK.
#include <algorithm>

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
// the new values at once, and a public address check ends it.
void TRavo::ApplyOptions(const TOptions& options) {
  auto& globals = engine_.Globals;
  // 1. The next schedule refusal is reported again; the next rounds obey the schedule.
  engine_.RefusalHour = -1;
  UpdateAll.Tag = 1;
  RetryUpdateTimerObject.Tag = 1;
  // 2. Also the interval of the periodic check, at once.
  engine_.SetExternalUpdate(std::to_string(options.TrackBar1 * TOptions::kExternalUpdateStep));
  // 3. Never a confirmation that differs from its password (OK is disabled
  // then; this holds whatever closed the dialog).
  if (options.Edit2.Text == options.Edit3.Text) SetTrayPassword(options.Edit3.Text);
  // 4. With the boxes off the fields are empty, so no proxy is used.
  globals.SetAltPort(options.CheckBox4.Checked);
  globals.SetUseProxy(options.CheckBox5.Checked);
  globals.SetProxyAddress(options.Edit4.Text);
  globals.SetProxyPort(std::to_string(options.PositionOf(options.UpDown1)));
  globals.SetProxyAuth(options.CheckBox6.Checked);
  globals.SetProxyUsername(options.Edit5.Text);
  globals.SetProxyPassword(options.Edit6.Text);
  // 5.
  engine_.SetLogSizeLimit(options.PositionOf(options.UpDown2));
  // 6.
  globals.SetRunAtStartup(options.CheckBox3.Checked);
  // 7.
  engine_.SetStayOnline(options.CheckBox12.Checked);
  StayOnlineTimer.SetEnabled(engine_.GetStayOnline());
  // 8.
  engine_.WriteSchedule(options.Grid.Save());
  engine_.SetUseSchedule(options.CheckBox8.Checked);
  // 9. Also the console's scrolling, at once.
  engine_.SetSmoothScrolling(options.CheckBox11.Checked);
  // 10.
  engine_.SetAllowAutodial(options.CheckBox9.Checked);
  // 11.
  if (globals.IsWinNT() && UserIsAdmin()) {
    if (options.CheckBox1.Checked) {
      globals.TurnServiceModeOn();
    } else {
      globals.TurnServiceModeOff();
    }
  }
  // 12.
  engine_.SetAdapter(options.CheckBox2.Checked ? options.ComboBox1.ItemIndex : -1);
  engine_.SetConAdapter(options.CheckBox10.Checked ? options.ComboBox2.ItemIndex : -1);
  // 13. The tasks, numbered again from 0 in the list's order.
  auto& registry = globals.Registry;
  registry.CloseKey();
  registry.DeleteKey(globals.KeyPath + "\\Tasks");
  for (std::size_t i = 0; i < options.Tasks.size(); ++i) {
    const TTaskRow& task = options.Tasks[i];
    registry.OpenKey(globals.KeyPath + "\\Tasks\\" + std::to_string(i), true);
    registry.WriteString("Name", task.Name);
    registry.WriteString("Command", task.Command);
    registry.WriteString("RunHow", task.RunHow);
    registry.WriteBool("Checked", task.Checked);
    registry.WriteBool("RunAsService", task.RunAsService);
    registry.CloseKey();
  }
  globals.OpenMainKey();
  // 14.
  CheckPublicAddress();
}

}  // namespace ravo
