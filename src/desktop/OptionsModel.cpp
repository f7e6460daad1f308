#include "desktop/OptionsModel.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/Texts.h"
#include "engine/RavoGlobals.h"
#include "platform/Identity.h"
#include "platform/Shell.h"

namespace ravo {

namespace {

constexpr int kDefaultPort = 8080;
constexpr int kDefaultLogSize = 100;
constexpr int kDeleteKey = 46;
constexpr int kIntervalBlanks = 36;

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a digit string, held at a cap far above any range of the
// dialog, so that no length of digits overflows (a long has 32 bits on
// Windows: ten digits would).
constexpr long long kDigitCap = 1000000000LL;

int DigitValue(const std::string& text) {
  long long value = 0;
  for (char c : text) {
    value = value * 10 + (c - '0');
    if (value > kDigitCap) return static_cast<int>(kDigitCap);
  }
  return static_cast<int>(value);
}

// The leading decimal number of a stored text, held within the range of an
// int; the fallback when it has none.
int LeadingNumber(const std::string& text, int fallback) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) return fallback;
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

}  // namespace

TOptions::TOptions(TRavoGlobals& engine, std::function<std::string()> readTrayPassword)
    : IsWinNT(engine.Globals.IsWinNT()),
      UserIsAdmin(ravo::UserIsAdmin()),
      AdapterApiAvailable(engine.AdapterApiAvailable()),
      engine_(engine),
      readTrayPassword_(std::move(readTrayPassword)) {
  Label7 = IntervalText(TrackBar1);
}

// Each check box set here runs its click handler when its state changes, so
// the dependent fields are filled by those handlers.
void TOptions::FormCreate() {
  auto& globals = engine_.Globals;
  // 1 is the view's (the task list's column widths).
  // 2. The slider in steps of five minutes.
  const int interval = LeadingNumber(engine_.GetExternalUpdate(), 1800000);
  TrackBar1Change(std::clamp(interval / kExternalUpdateStep, 1, kTrackBarMax));
  // 3.
  ActiveConnectionPage = 0;
  // 4. The service box, for administrators on the NT family only.
  if (IsWinNT) {
    if (UserIsAdmin) SetChecked(CheckBox1, globals.ServiceRunning());
    CheckBox1.Enabled = UserIsAdmin;
  } else {
    CheckBox1.Enabled = false;
  }
  Label10.Enabled = CheckBox1.Enabled;
  // 5.
  CheckBox10.Enabled = AdapterApiAvailable;
  Label18.Enabled = CheckBox2.Enabled = Label2.Enabled = CheckBox10.Enabled;
  // 6.
  SetPosition(UpDown2, engine_.GetLogSizeLimit());
  // 7.
  SetChecked(CheckBox4, globals.GetAltPort());
  SetChecked(CheckBox13, globals.GetSecureConnection());
  SetChecked(CheckBox5, globals.GetUseProxy());
  // 8.
  const auto shortcut = globals.StartupShortcutPath();
  SetChecked(CheckBox3, !shortcut.empty() && FileExists(shortcut));
  // 9.
  ComboBox1.Items = engine_.AdapterList(true);
  ComboBox2.Items = ComboBox1.Items;
  // 10.
  if (const int adapter = engine_.GetAdapter(); adapter != -1) {
    SetChecked(CheckBox2, true);
    SelectItem(ComboBox1, adapter);
  }
  if (const int adapter = engine_.GetConAdapter(); adapter != -1) {
    SetChecked(CheckBox10, true);
    SelectItem(ComboBox2, adapter);
  }
  // 11.
  SetChecked(CheckBox11, engine_.GetSmoothScrolling());
  SetChecked(CheckBox12, engine_.GetStayOnline());
  // 12.
  if (!readTrayPassword_().empty()) SetChecked(CheckBox7, true);
  // 13. The schedule (LoadSchedule); the grid's labels and widths are the view's.
  Grid.Load(engine_.ReadSchedule());
  SetChecked(CheckBox8, engine_.GetUseSchedule());
  // 14.
  SetChecked(CheckBox9, engine_.GetAllowAutodial());
  // 15.
  LoadTasks();
  Opened = Values();
}

TOptionValues TOptions::Values() const {
  TOptionValues values;
  values.ExternalUpdateSteps = TrackBar1;
  values.TrayPassword = Edit3.Text;
  values.AltPort = CheckBox4.Checked;
  values.SecureConnection = CheckBox13.Checked;
  values.UseProxy = CheckBox5.Checked;
  values.ProxyAddress = Edit4.Text;
  values.ProxyPort = PositionOf(UpDown1);
  values.ProxyAuth = CheckBox6.Checked;
  values.ProxyUsername = Edit5.Text;
  values.ProxyPassword = Edit6.Text;
  values.LogSizeLimit = PositionOf(UpDown2);
  values.StayOnline = CheckBox12.Checked;
  values.Schedule = Grid.Save();
  values.UseSchedule = CheckBox8.Checked;
  values.SmoothScrolling = CheckBox11.Checked;
  values.AllowAutodial = CheckBox9.Checked;
  values.Adapter = CheckBox2.Checked ? ComboBox1.ItemIndex : -1;
  values.ConAdapter = CheckBox10.Checked ? ComboBox2.ItemIndex : -1;
  values.Tasks = Tasks;
  for (auto& row : values.Tasks) row.Selected = false;
  return values;
}

// The key moves to each task's subkey and back to the main key, with no
// other event running in between.
void TOptions::LoadTasks() {
  auto& globals = engine_.Globals;
  auto& registry = globals.Registry;
  registry.CloseKey();
  for (int n = 0;; ++n) {
    if (!registry.OpenKey(globals.KeyPath + "\\Tasks\\" + std::to_string(n), false)) break;
    TTaskRow row;
    row.Name = registry.ReadString("Name").value_or("");
    row.Command = registry.ReadString("Command").value_or("");
    row.RunHow = registry.ReadString("RunHow").value_or("");
    row.Checked = registry.ReadBool("Checked").value_or(false);
    row.RunAsService = registry.ReadBool("RunAsService").value_or(false);
    Tasks.push_back(std::move(row));
    registry.CloseKey();
  }
  globals.OpenMainKey();
  ++TasksRevision;
}

void TOptions::SetChecked(TOptionCheck& box, bool checked) {
  if (box.Checked == checked) return;
  box.Checked = checked;
  if (&box == &CheckBox2) CheckBox2Click();
  if (&box == &CheckBox5) CheckBox5Click();
  if (&box == &CheckBox6) CheckBox6Click();
  if (&box == &CheckBox7) CheckBox7Click();
  if (&box == &CheckBox8) CheckBox8Click();
  if (&box == &CheckBox10) CheckBox10Click();
  if (&box == &CheckBox13) CheckBox13Click();
}

// Over HTTPS the port is always 443: the port choice keeps its state but
// has no effect, and shows so.
void TOptions::CheckBox13Click() { CheckBox4.Enabled = Label9.Enabled = !CheckBox13.Checked; }

void TOptions::CheckBox2Click() {
  Label17.Enabled = ComboBox1.Enabled = CheckBox2.Checked;
  if (CheckBox2.Checked) SelectItem(ComboBox1, 0);
}

void TOptions::CheckBox10Click() {
  Label1.Enabled = ComboBox2.Enabled = CheckBox10.Checked;
  if (CheckBox10.Checked) SelectItem(ComboBox2, 0);
}

// The stored proxy is shown only while the box is on; off, the fields show
// what OK will then store: no proxy, port 8080, no credentials.
void TOptions::CheckBox5Click() {
  auto& globals = engine_.Globals;
  const bool on = CheckBox5.Checked;
  Edit4.Enabled = Edit1.Enabled = Label12.Enabled = UpDown1.Enabled = Label4.Enabled = CheckBox6.Enabled = on;
  if (on) {
    SetText(Edit4, globals.GetProxyAddress());
    // The address's own rule also when the text stays the same: the proxy
    // on with no address keeps OK disabled.
    Edit4Change();
    SetPosition(UpDown1, LeadingNumber(globals.GetProxyPort(), kDefaultPort));
    SetChecked(CheckBox6, globals.GetProxyAuth());
  } else {
    Label13.Enabled = false;
    SetText(Edit4, "");
    Edit4Change();
    SetText(Edit1, std::to_string(kDefaultPort));
    SetChecked(CheckBox6, false);
  }
}

void TOptions::CheckBox6Click() {
  auto& globals = engine_.Globals;
  const bool on = CheckBox6.Checked;
  Edit5.Enabled = Edit6.Enabled = Label13.Enabled = Label14.Enabled = on;
  SetText(Edit5, on ? globals.GetProxyUsername() : "");
  SetText(Edit6, on ? globals.GetProxyPassword() : "");
}

void TOptions::CheckBox7Click() {
  const bool on = CheckBox7.Checked;
  Edit2.Enabled = Edit3.Enabled = Label5.Enabled = Label11.Enabled = on;
  const std::string password = on ? readTrayPassword_() : std::string();
  SetText(Edit2, password);
  SetText(Edit3, password);
}

void TOptions::CheckBox8Click() { GridEnabled = CheckBox8.Checked; }

void TOptions::SetText(TOptionField& field, const std::string& text) {
  if (field.Text == text) return;
  field.Text = text;
  // The up-down control follows a field that holds a number of its range.
  for (TOptionUpDown* upDown : {&UpDown1, &UpDown2}) {
    if (&FieldOf(*upDown) == &field && AllDigits(text)) {
      const int value = DigitValue(text);
      if (value >= upDown->Min && value <= upDown->Max) upDown->Position = value;
    }
  }
  if (&field == &Edit4) Edit4Change();
  if (&field == &Edit2 || &field == &Edit3) Edit2Change();
}

// OK needs both rules at once: the proxy, when on, has an address, and the
// tray password's confirmation matches it (a mismatched one would be stored
// and lock the user out of the window).
void TOptions::Edit4Change() { OkEnabled = OkRulesHold(); }
void TOptions::Edit2Change() { OkEnabled = OkRulesHold(); }
bool TOptions::OkRulesHold() const { return (!Edit4.Enabled || !Edit4.Text.empty()) && Edit2.Text == Edit3.Text; }

bool TOptions::Edit1KeyPress(char key) { return key >= '0' && key <= '9'; }

namespace {

// A field left with no number, or with zero, shows the default; one above the
// range shows the range's top.  ("00" is zero as much as "0" is.)
void ExitRule(TOptions& options, TOptionUpDown& upDown, int fallback) {
  TOptionField& field = options.FieldOf(upDown);
  std::string text = field.Text;
  if (!AllDigits(text) || DigitValue(text) == 0) text.clear();
  if (text.empty()) {
    options.SetPosition(upDown, fallback);
    return;
  }
  if (DigitValue(text) > upDown.Max) options.SetPosition(upDown, upDown.Max);
}

}  // namespace

void TOptions::Edit1Exit() { ExitRule(*this, UpDown1, kDefaultPort); }
void TOptions::Edit7Exit() { ExitRule(*this, UpDown2, kDefaultLogSize); }

void TOptions::UpDown1ChangingEx(TOptionUpDown& upDown, int newValue) { SetPosition(upDown, newValue); }

void TOptions::SetPosition(TOptionUpDown& upDown, int position) {
  upDown.Position = std::clamp(position, upDown.Min, upDown.Max);
  TOptionField& field = FieldOf(upDown);
  const std::string text = std::to_string(upDown.Position);
  if (field.Text != text) SetText(field, text);
}

int TOptions::PositionOf(const TOptionUpDown& upDown) const {
  const std::string& text = FieldOf(upDown).Text;
  if (AllDigits(text)) {
    const int value = DigitValue(text);
    if (value >= upDown.Min && value <= upDown.Max) return value;
  }
  return upDown.Position;
}

TOptionField& TOptions::FieldOf(const TOptionUpDown& upDown) { return &upDown == &UpDown1 ? Edit1 : Edit7; }
const TOptionField& TOptions::FieldOf(const TOptionUpDown& upDown) const {
  return &upDown == &UpDown1 ? Edit1 : Edit7;
}

void TOptions::TrackBar1Change(int position) {
  TrackBar1 = std::clamp(position, 1, kTrackBarMax);
  Label7 = IntervalText(TrackBar1);
}

std::string TOptions::IntervalText(int position) const {
  return text::kIntervalStart + std::string(kIntervalBlanks, ' ') + std::to_string(position * 5) + text::kIntervalEnd;
}

void TOptions::SelectItem(TOptionCombo& combo, int index) {
  combo.ItemIndex = index >= 0 && index < static_cast<int>(combo.Items.size()) ? index : -1;
}

// --- The task list

void TOptions::SelectTasks(const std::vector<int>& selected) {
  for (auto& row : Tasks) row.Selected = false;
  for (int index : selected) {
    if (index >= 0 && index < static_cast<int>(Tasks.size())) Tasks[static_cast<std::size_t>(index)].Selected = true;
  }
  ListView1SelectItem();
}

void TOptions::SetTaskChecked(int row, bool checked) {
  if (row < 0 || row >= static_cast<int>(Tasks.size())) return;
  Tasks[static_cast<std::size_t>(row)].Checked = checked;
}

int TOptions::SelectedCount() const {
  return static_cast<int>(std::count_if(Tasks.begin(), Tasks.end(), [](const TTaskRow& row) { return row.Selected; }));
}

void TOptions::ListView1SelectItem() {
  const int selected = SelectedCount();
  Button4Enabled = selected >= 1;
  Button5Enabled = selected == 1;
}

// The proposed name counts the rows, so after a removal it can repeat a name
// that is already in the list.
void TOptions::Button3Click() {
  if (!EditTask) return;
  TTaskEditorValues values;
  values.name = "Task_" + std::to_string(Tasks.size() + 1);
  if (!EditTask(values)) return;
  TTaskRow row;
  row.Name = values.name;
  row.Command = values.command;
  row.RunHow = values.runHow;
  row.Checked = true;
  row.RunAsService = values.runAsService;
  Tasks.push_back(std::move(row));
  ++TasksRevision;
}

void TOptions::EditRow(int index) {
  if (!EditTask) return;
  TTaskRow& row = Tasks[static_cast<std::size_t>(index)];
  TTaskEditorValues values{row.Name, row.Command, row.RunHow, row.RunAsService};
  if (!EditTask(values)) return;
  // The editor may have let other events run: the row is looked up again.
  if (index >= static_cast<int>(Tasks.size())) return;
  TTaskRow& edited = Tasks[static_cast<std::size_t>(index)];
  edited.Name = values.name;
  edited.Command = values.command;
  edited.RunHow = values.runHow;
  edited.RunAsService = values.runAsService;  // the check box stays
  ++TasksRevision;
}

// The first selected row (the list's selected item).
void TOptions::Button5Click() {
  for (std::size_t i = 0; i < Tasks.size(); ++i) {
    if (Tasks[i].Selected) {
      EditRow(static_cast<int>(i));
      return;
    }
  }
}

void TOptions::ListView1DblClick() { Button5Click(); }

// The buttons follow the selection, which the removal empties: Edit must not
// stay enabled with no row to edit.
void TOptions::Button4Click() {
  bool removed = false;
  for (std::size_t i = Tasks.size(); i-- > 0;) {
    if (Tasks[i].Selected) {
      Tasks.erase(Tasks.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  if (removed) ++TasksRevision;
  ListView1SelectItem();
}

void TOptions::ListView1KeyUp(int key) {
  if (key == kDeleteKey) Button4Click();
}

}  // namespace ravo
