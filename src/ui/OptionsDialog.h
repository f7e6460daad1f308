// The options dialog TOptions: four pages (the second with two of its own)
// whose controls show a TOptions model, hand every input to it and show what
// its rules made of it; the schedule page holds the schedule grid, the last
// page the task list with the task editor behind it.
#pragma once

#include <windows.h>

#include "desktop/OptionsModel.h"
#include "ui/TaskEditor.h"

namespace ravo {

struct OptionsDialogRun {
  HWND owner = nullptr;  // the main window; the dialog is centred on it
  int dpi = 96;
  TOptions* options = nullptr;  // opened on its ActivePage; edited in place
  TaskEditorContext editor;     // for the task editor of the last page
  HWND* open = nullptr;         // the dialog while it is open
};

// Modal; true on OK.
bool RunOptionsDialog(OptionsDialogRun& run);

// The dialog's controls, for tests that drive it.  Check box n is
// kOptionsCheckBox + n, field n kOptionsEdit + n, label n kOptionsLabel + n.
enum OptionsControl : int {
  kOptionsPageControl1 = 1200,
  kOptionsPageControl2 = 1201,
  kOptionsCheckBox = 1210,
  kOptionsEdit = 1230,
  kOptionsUpDown1 = 1241,
  kOptionsUpDown2 = 1242,
  kOptionsComboBox1 = 1251,
  kOptionsComboBox2 = 1252,
  kOptionsTrackBar1 = 1260,
  kOptionsListView1 = 1270,
  kOptionsButton3 = 1273,
  kOptionsButton4 = 1274,
  kOptionsButton5 = 1275,
  kOptionsStringGrid1 = 1280,
  kOptionsGroupBox1 = 1281,
  kOptionsLabel = 1300,
};

}  // namespace ravo
