// TOptions: the options dialog as a model.  It holds what every control of
// the dialog shows (checked, enabled, text, position), the rules that tie the
// controls together, the checks of the port and log size fields and the
// edited task list; the Win32 dialog (ui/OptionsDialog.h) draws this state
// and hands the user's input to it.  Nothing is written while the dialog is
// open: the controller stores the result when the user presses OK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desktop/ScheduleGridModel.h"
#include "desktop/TaskEditorModel.h"

namespace ravo {

class TRavoGlobals;

struct TOptionCheck {
  bool Checked = false;
  bool Enabled = true;
};

struct TOptionLabel {
  bool Enabled = true;
};

struct TOptionField {
  std::string Text;
  bool Enabled = true;
};

// An up-down control; its field shows the position.
struct TOptionUpDown {
  int Min = 1, Max = 32767;
  int Position = 1;
  bool Enabled = true;
};

struct TOptionCombo {
  std::vector<std::string> Items;
  int ItemIndex = -1;
  bool Enabled = true;
};

// A row of the task list: caption, the two sub-items, the check box and the
// row data (the service-mode flag).
struct TTaskRow {
  std::string Name, Command, RunHow;
  bool Checked = true;
  bool RunAsService = false;
  bool Selected = false;
  bool operator==(const TTaskRow&) const = default;
};

// Every value the OK of the dialog stores, as the controls hold it.
struct TOptionValues {
  int ExternalUpdateSteps = 1;  // TrackBar1
  std::string TrayPassword;
  bool AltPort = false, UseProxy = false, SecureConnection = false;
  std::string ProxyAddress;
  int ProxyPort = 0;
  bool ProxyAuth = false;
  std::string ProxyUsername, ProxyPassword;
  int LogSizeLimit = 0;
  bool StayOnline = false;
  std::string Schedule;
  bool UseSchedule = false, SmoothScrolling = false, AllowAutodial = false;
  int Adapter = -1, ConAdapter = -1;
  std::vector<TTaskRow> Tasks;  // the selection left out
};

class TOptions {
 public:
  // readTrayPassword: the tray password as the controller holds it.
  TOptions(TRavoGlobals& engine, std::function<std::string()> readTrayPassword);
  TOptions(const TOptions&) = delete;
  TOptions& operator=(const TOptions&) = delete;

  // What the dialog asks of the system when it opens; read at construction.
  bool IsWinNT = false;
  bool UserIsAdmin = false;
  bool AdapterApiAvailable = false;

  // The dialog's opening: every control from the settings, in order; then
  // Opened holds what they show.
  void FormCreate();
  // What the controls hold now.
  TOptionValues Values() const;
  // What they held when the dialog opened: OK stores only the values that
  // differ, so a value the dialog cannot show (a log size above the field's
  // range, an interval off the slider's steps, a name outside code page 950)
  // stays exactly as stored unless the user changes its control.
  TOptionValues Opened;
  void LoadTasks();

  // Sets a check box; its click handler runs when the state changes.
  void SetChecked(TOptionCheck& box, bool checked);
  void CheckBox2Click();
  void CheckBox5Click();
  void CheckBox6Click();
  void CheckBox7Click();
  void CheckBox8Click();
  void CheckBox10Click();
  void CheckBox13Click();

  // Sets a field's text; the change handlers of the proxy address and the
  // password fields run when the text changes.
  void SetText(TOptionField& field, const std::string& text);
  void Edit4Change();
  void Edit2Change();
  // Whether OK may be pressed: the proxy address rule and the tray password
  // rule both hold.
  bool OkRulesHold() const;
  // The port and log size fields take digits only (a Backspace neither).
  static bool Edit1KeyPress(char key);
  void Edit1Exit();
  void Edit7Exit();
  // An arrow of an up-down control was used: the new value into its own field.
  void UpDown1ChangingEx(TOptionUpDown& upDown, int newValue);
  void SetPosition(TOptionUpDown& upDown, int position);
  // The position as the control reads it from its field: the field's number
  // when it lies in the range, else the last position.
  int PositionOf(const TOptionUpDown& upDown) const;
  TOptionField& FieldOf(const TOptionUpDown& upDown);
  const TOptionField& FieldOf(const TOptionUpDown& upDown) const;

  void TrackBar1Change(int position);
  std::string IntervalText(int position) const;

  void SelectItem(TOptionCombo& combo, int index);

  // --- The task list
  // The task editor, preset with the values (a new task: only its name);
  // true on OK, with the values as the user left them.
  std::function<bool(TTaskEditorValues& values)> EditTask;
  // The user changed the selection or a row's check box.
  void SelectTasks(const std::vector<int>& selected);
  void SetTaskChecked(int row, bool checked);
  void ListView1SelectItem();
  void Button3Click();
  void Button5Click();
  void ListView1DblClick();
  void Button4Click();
  void ListView1KeyUp(int key);
  int SelectedCount() const;
  std::vector<TTaskRow> Tasks;
  // Grows whenever rows are added, removed or changed.
  unsigned TasksRevision = 0;

  // The controls, named as in the dialog.  Their starting state is the
  // dialog's design: every dependent control as its unchecked box leaves it.
  int ActivePage = 0;        // PageControl1
  int ActiveConnectionPage = 0;  // PageControl2
  bool OkEnabled = true;     // Button1
  // Page 0
  TOptionCheck CheckBox3, CheckBox4, CheckBox1, CheckBox7;
  TOptionLabel Label10, Label5{false}, Label11{false};
  TOptionField Edit2{"", false}, Edit3{"", false};
  // Page 1, sub-page 0; CheckBox13 is the secure connection, which takes
  // the place of the port choice (CheckBox4 and Label9 disabled while on).
  TOptionCheck CheckBox10, CheckBox2, CheckBox13;
  TOptionLabel Label9;
  TOptionLabel Label18, Label1{false}, Label2, Label17{false};
  TOptionCombo ComboBox2{{}, -1, false}, ComboBox1{{}, -1, false};
  int TrackBar1 = 1;
  std::string Label7;
  // Page 1, sub-page 1
  TOptionCheck CheckBox5, CheckBox6{false, false};
  TOptionLabel Label12{false}, Label4{false}, Label13{false}, Label14{false};
  TOptionField Edit4{"", false}, Edit1{"8080", false}, Edit5{"", false}, Edit6{"", false};
  TOptionUpDown UpDown1{1, 65535, 8080, false};  // every port
  // Page 2
  TOptionCheck CheckBox8, CheckBox9;
  bool GridEnabled = false;     // StringGrid1
  TScheduleGridModel Grid;      // its cells
  // Page 3
  TOptionCheck CheckBox11, CheckBox12;
  bool Button4Enabled = false, Button5Enabled = false;
  TOptionField Edit7{"100"};
  TOptionUpDown UpDown2{1, 32767, 100, true};

  static constexpr int kExternalUpdateStep = 300000;  // milliseconds per slider step
  static constexpr int kTrackBarMax = 144;

 private:
  void EditRow(int row);

  TRavoGlobals& engine_;
  std::function<std::string()> readTrayPassword_;
};

}  // namespace ravo
