/*
 * Runs the task editor dialog. A TTaskEditor on the caller's stack is handed to the dialog
 * procedure; on WM_INITDIALOG it builds the controls, sets the defaults in FormCreate, then
 * applies the caller's values in Preset. A change of the run-how combo box relabels the command
 * field and resizes it; the browse, test and service controls work through the context's hooks or
 * the platform's calls. Only the OK button copies the fields back into the caller's values as code
 * page 950 text, and Enter and Esc close nothing.
 */
#include "ui/TaskEditor.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

// <shellapi.h>, when a header brings it in, maps ShellExecute to
// ShellExecuteW; ours is the platform's.
#undef ShellExecute

#include "core/Constants.h"
#include "core/Texts.h"
#include "platform/Shell.h"
#include "platform/win32/Wide.h"
#include "ui/PixelDialog.h"

namespace ravo {

namespace {

// Passed through Cp950ToWide like the other texts; being plain ASCII, it converts unchanged.
constexpr char kServiceQuestion[] =
    "Are you sure you want to enable this option?  Doing so can have undesired effects, such as a program being "
    "run as the system, with no way to shut down the program.";
constexpr wchar_t kServiceQuestionCaption[] = L"Confirm";

// Design pixels of the 353 x 215 client area.
constexpr int kClientWidth = 353, kClientHeight = 215;
// kFieldsLeft lines up the name and run-how fields; kCommandRow is the top of the command row,
// whose label sits 4 pixels lower and whose browse button 1 higher; kGap is the room kept beside
// the command field.
constexpr int kFieldsLeft = 100, kCommandRow = 130, kButton3Left = 258, kGap = 5;

std::wstring TextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  // One extra character for the terminator GetWindowTextW writes, which the resize drops; an empty
  // control gives an empty string.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

class TTaskEditor {
 public:
  // Both references must outlive the editor; RunTaskEditor keeps them for the whole modal run.
  TTaskEditor(TTaskEditorValues& values, const TaskEditorContext& context) : values_(values), context_(context) {}
  ~TTaskEditor() {
    // Only the font Build created is deleted here.
    if (font_) DeleteObject(font_);
  }
  TTaskEditor(const TTaskEditor&) = delete;
  TTaskEditor& operator=(const TTaskEditor&) = delete;

  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  int Scale(int design) const { return MulDiv(design, context_.dpi, 96); }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  void Build();
  void AddHint(HWND control, const std::string& text);
  void Preset();
  void FormCreate();
  void ComboBox1Change(const std::wstring& runHow);
  void Button3Click();
  void Button4Click();
  void CheckBox1Click();
  void Close(bool ok);
  INT_PTR Command(int id, int code);

  TTaskEditorValues& values_;
  const TaskEditorContext& context_;
  HWND dialog_ = nullptr;
  HWND tooltip_ = nullptr;
  HFONT font_ = nullptr;
};

void TTaskEditor::AddHint(HWND control, const std::string& text) {
  std::wstring wide = Cp950ToWide(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // TTF_IDISHWND makes uId the control's handle, so the tip covers the whole control; TTF_SUBCLASS
  // lets the tooltip see that control's mouse messages without relaying them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = wide.data();  // copied by the tool tip
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TTaskEditor::Build() {
  // At 96 DPI the font is 12 pixels; every later size in this method goes through Scale the same
  // way.
  font_ = CreatePixelFont(Scale(12));
  const auto s = [&](int design) { return Scale(design); };
  const auto add = [&](const wchar_t* kind, const std::string& text, DWORD style, int id, int x, int y, int width,
                       int height) {
    return AddControl(dialog_, kind, text, style, id, s(x), s(y), s(width), s(height), font_);
  };
  add(WC_BUTTONW, text::kTaskDetails, BS_GROUPBOX, -1, 8, 4, 337, 174);
  add(WC_STATICW, text::kTaskName, SS_LEFT | SS_NOPREFIX, -1, 20, 24, 76, 14);
  HWND edit1 = add(WC_EDITW, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kTaskEdit1, kFieldsLeft, 20, 233, 21);
  add(WC_STATICW, text::kTaskRunHow, SS_LEFT | SS_NOPREFIX, -1, 20, 50, 76, 14);
  // CBS_DROPDOWN accepts text that is not in the list; the height of 120 includes the dropped
  // list.
  HWND combo = add(WC_COMBOBOXW, "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, kTaskComboBox1,
                   kFieldsLeft, 46, 121, 120);
  for (const std::string& item : RunHowItems()) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp950ToWide(item).c_str()));
  }
  add(WC_STATICW, text::kTaskExplanation, SS_LEFT | SS_NOPREFIX, -1, 20, 72, 313, 56);
  // ComboBox1Change sets this label's text and width; 40 is only its starting width, as 170 is for
  // the command field below.
  add(WC_STATICW, "", SS_LEFT | SS_NOPREFIX, kTaskLabel4, 20, kCommandRow + 4, 40, 14);
  add(WC_EDITW, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kTaskEdit2, 80, kCommandRow, 170, 21);
  add(WC_BUTTONW, text::kTaskBrowse, BS_PUSHBUTTON | WS_TABSTOP, kTaskButton3, kButton3Left, kCommandRow - 1, 75, 23);
  add(WC_BUTTONW, text::kTaskRunAsService, BS_AUTOCHECKBOX | WS_TABSTOP, kTaskCheckBox1, 20, 156, 313, 17);
  add(WC_BUTTONW, text::kTaskTest, BS_PUSHBUTTON | WS_TABSTOP, kTaskButton4, 8, 184, 75, 25);
  // Neither button is the default or the cancel button: Enter and Esc press
  // neither (they arrive as IDOK and IDCANCEL, which the dialog ignores).
  add(WC_BUTTONW, text::kButtonOk, BS_PUSHBUTTON | WS_TABSTOP, kTaskButton1, 190, 184, 75, 25);
  add(WC_BUTTONW, text::kButtonCancel, BS_PUSHBUTTON | WS_TABSTOP, kTaskButton2, 270, 184, 75, 25);

  // The tooltip is owned by the dialog and topmost, so the tips show above it.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                             0, 0, dialog_, nullptr, GetModuleHandleW(nullptr), nullptr);
  // A maximum width makes long hints wrap onto several lines.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(600));
  AddHint(edit1, text::kTaskNameHint);
  AddHint(combo, text::kTaskRunHowHint);
  COMBOBOXINFO parts{};
  parts.cbSize = sizeof parts;
  // The combo box's edit field is a separate child window that gets the mouse over the text, so it
  // needs the same hint.
  if (GetComboBoxInfo(combo, &parts) && parts.hwndItem) AddHint(parts.hwndItem, text::kTaskRunHowHint);

  // The client area, centred on the owner (on the work area without one).
  RECT frame{0, 0, s(kClientWidth), s(kClientHeight)};
  // The client size grows by the frame that the dialog's styles add, and the window is then
  // centred at that outer size.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT owner{};
  HWND ownerWindow = GetWindow(dialog_, GW_OWNER);
  if (!ownerWindow || !IsWindowVisible(ownerWindow) || !GetWindowRect(ownerWindow, &owner)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
  }
  SetWindowPos(dialog_, nullptr, owner.left + (owner.right - owner.left - width) / 2,
               owner.top + (owner.bottom - owner.top - height) / 2, width, height, SWP_NOZORDER);
}

void TTaskEditor::FormCreate() {
  // Item 0 is the default only until Preset applies the caller's value.
  SendMessageW(Item(kTaskComboBox1), CB_SETCURSEL, 0, 0);
  ComboBox1Change(TextOf(Item(kTaskComboBox1)));
  // The service box is disabled when the context does not allow it; Preset can still set its
  // check.
  EnableWindow(Item(kTaskCheckBox1), context_.serviceAllowed);
}

// What the caller presets: the fields and the service-mode box, the box set
// without the question (setting its state raises no click).
void TTaskEditor::Preset() {
  SetWindowTextW(Item(kTaskEdit1), Cp950ToWide(values_.name).c_str());
  SetWindowTextW(Item(kTaskEdit2), Cp950ToWide(values_.command).c_str());
  HWND combo = Item(kTaskComboBox1);
  const std::wstring runHow = Cp950ToWide(values_.runHow);
  // Starting at -1 searches the whole list; the result is CB_ERR when the text is not listed.
  const LRESULT listed = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(runHow.c_str()));
  // An unlisted value clears the selection, then SetWindowTextW puts the text in the edit field,
  // which accepts free text.
  SendMessageW(combo, CB_SETCURSEL, listed == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(listed), 0);
  SetWindowTextW(combo, runHow.c_str());
  ComboBox1Change(runHow);
  SendMessageW(Item(kTaskCheckBox1), BM_SETCHECK, values_.runAsService ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The label shows the RunHow text and ":" at its own width; the command field
// fills the room between it and the browse button.
void TTaskEditor::ComboBox1Change(const std::wstring& runHow) {
  HWND label = Item(kTaskLabel4);
  // CommandLabel works on code page 950 text, hence the conversion both ways.
  const std::wstring text = Cp950ToWide(CommandLabel(WideToCp950(runHow)));
  SetWindowTextW(label, text.c_str());
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  RECT bounds{};
  GetWindowRect(label, &bounds);
  // Both corners go from screen to dialog client coordinates, which SetWindowPos expects for a
  // child.
  MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&bounds), 2);
  const int labelWidth = size.cx + 1;
  SetWindowPos(label, nullptr, 0, 0, labelWidth, bounds.bottom - bounds.top, SWP_NOMOVE | SWP_NOZORDER);
  RECT button{};
  GetWindowRect(Item(kTaskButton3), &button);
  MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&button), 2);
  // The field starts at the label's new right edge; PlaceCommandField gets that edge, the button's
  // left edge and the scaled gap, and returns where the field goes.
  const TFieldPlace place = PlaceCommandField(bounds.left + labelWidth, button.left, Scale(kGap));
  HWND edit2 = Item(kTaskEdit2);
  RECT field{};
  GetWindowRect(edit2, &field);
  MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&field), 2);
  // Only the left edge and the width change; the top and the height stay as they were.
  SetWindowPos(edit2, nullptr, place.left, field.top, place.width, field.bottom - field.top, SWP_NOZORDER);
}

// The chosen file's quoted path replaces the whole command.
void TTaskEditor::Button3Click() {
  std::wstring filter = Cp950ToWide(text::kTaskFileFilter);
  // The filter text separates its parts with '|'; the dialog wants null separators and a final
  // double null, whose extra null is pushed next.
  for (wchar_t& c : filter) {
    if (c == L'|') c = L'\0';
  }
  filter.push_back(L'\0');
  // The chosen path must fit in 4096 characters with its null.
  std::vector<wchar_t> file(4096, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = dialog_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  // OFN_NOCHANGEDIR keeps the process's current folder unchanged.
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING |
                 OFN_DONTADDTORECENT | OFN_NOCHANGEDIR;
  // The dialog's library is loaded when the user first browses, not at every
  // start of the program (it brings the printing libraries with it).
  static const auto openFileName = [] {
    const HMODULE library = LoadLibraryW(L"comdlg32.dll");
    return library ? reinterpret_cast<decltype(&GetOpenFileNameW)>(
                         reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameW")))
                   : nullptr;
  }();
  // A failed load or lookup, a cancel or an error in the dialog all leave the command as it was.
  if (!openFileName || !openFileName(&dialog)) return;
  // The command is stored as code page 950 text: a path outside it is taken
  // by its short name, never by look-alikes ("T??ls" names no folder); with
  // neither, the user is told and the command stays.
  const std::filesystem::path chosen(file.data());
  // When set, the context's pathText hook replaces PathTextOrShortName.
  const auto text = context_.pathText ? context_.pathText(chosen) : PathTextOrShortName(chosen);
  if (!text) {
    const std::wstring caption = Cp950ToWide(std::string(kWindowTitlePrefix) + std::string(kVersion));
    MessageBoxW(dialog_, Cp950ToWide(text::kTaskPathNotWritable).c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return;
  }
  SetWindowTextW(Item(kTaskEdit2), Cp950ToWide(BrowsedCommand(*text)).c_str());
}

void TTaskEditor::Button4Click() {
  // The test works on the values on screen, not on values_, so it can run before OK.
  const TTestRun run = PrepareTestRun(WideToCp950(TextOf(Item(kTaskComboBox1))),
                                      WideToCp950(TextOf(Item(kTaskEdit2))),
                                      context_.currentAddress ? context_.currentAddress() : std::string());
  switch (run.action) {
    case TTestAction::BeepAndFocus:
      MessageBeep(MB_OK);
      SetFocus(Item(kTaskEdit2));
      return;
    case TTestAction::Beep:
      MessageBeep(MB_OK);
      return;
    case TTestAction::Run:
      // The context's shellExecute hook, when set, takes the place of the platform's ShellExecute.
      if (context_.shellExecute) {
        context_.shellExecute(run.launch.verb, run.launch.file, run.launch.parameters);
      } else {
        ShellExecute(run.launch.verb, run.launch.file, run.launch.parameters);
      }
      return;
  }
}

void TTaskEditor::CheckBox1Click() {
  HWND box = Item(kTaskCheckBox1);
  // Only a newly checked box asks; unchecking needs no confirmation.
  if (SendMessageW(box, BM_GETCHECK, 0, 0) != BST_CHECKED) return;
  const int answer = MessageBoxW(dialog_, Cp950ToWide(kServiceQuestion).c_str(), kServiceQuestionCaption,
                                 MB_YESNO | MB_ICONQUESTION);
  // BM_SETCHECK sends no BN_CLICKED, so unchecking here does not ask again.
  if (answer != IDYES) SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
}

void TTaskEditor::Close(bool ok) {
  if (ok) {
    // Taken only on OK; cancelling leaves values_ exactly as the caller passed it.
    values_.name = WideToCp950(TextOf(Item(kTaskEdit1)));
    values_.command = WideToCp950(TextOf(Item(kTaskEdit2)));
    values_.runHow = WideToCp950(TextOf(Item(kTaskComboBox1)));
    values_.runAsService = SendMessageW(Item(kTaskCheckBox1), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  EndDialog(dialog_, ok ? IDOK : IDCANCEL);
}

INT_PTR TTaskEditor::Command(int id, int code) {
  switch (id) {
    case kTaskComboBox1:
      if (code == CBN_EDITCHANGE) {
        // CBN_EDITCHANGE comes after the typed text is in the field, so TextOf sees it.
        ComboBox1Change(TextOf(Item(kTaskComboBox1)));
      } else if (code == CBN_SELCHANGE) {
        // The field shows the chosen item only after this notification.
        HWND combo = Item(kTaskComboBox1);
        const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        if (index == CB_ERR) return TRUE;
        // One extra character for the terminator CB_GETLBTEXT writes, which the resize below
        // removes.
        std::wstring item(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item.data()));
        item.resize(item.size() - 1);
        ComboBox1Change(item);
      }
      return TRUE;
    case kTaskButton3:
      if (code == BN_CLICKED) Button3Click();
      return TRUE;
    case kTaskButton4:
      if (code == BN_CLICKED) Button4Click();
      return TRUE;
    case kTaskCheckBox1:
      if (code == BN_CLICKED) CheckBox1Click();
      return TRUE;
    case kTaskButton1:
    case kTaskButton2:
      // Button1 saves and closes with IDOK; Button2 closes with IDCANCEL.
      if (code == BN_CLICKED) Close(id == kTaskButton1);
      return TRUE;
    case IDOK:
    case IDCANCEL:
      return TRUE;  // Enter and Esc
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK TTaskEditor::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the editor, so any WM_COMMAND before it goes unhandled.
  auto* editor = reinterpret_cast<TTaskEditor*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      editor = reinterpret_cast<TTaskEditor*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      editor->dialog_ = dialog;
      editor->Build();
      editor->FormCreate();
      // Preset runs after FormCreate so that the caller's values replace the defaults.
      editor->Preset();
      SetFocus(editor->Item(kTaskEdit1));
      // FALSE because the focus was set by hand; TRUE would let the system move it to a control of
      // its own choosing.
      return FALSE;
    case WM_COMMAND:
      return editor ? editor->Command(LOWORD(wParam), HIWORD(wParam)) : FALSE;
    case WM_CLOSE:
      // The close box cancels.
      if (editor) editor->Close(false);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunTaskEditor(HWND owner, TTaskEditorValues& values, const TaskEditorContext& context) {
  // The editor lives on this stack frame for the whole modal run, which ends before it is
  // destroyed.
  TTaskEditor editor(values, context);
  // An empty title on a dialog frame.
  const INT_PTR result = RunPixelDialog<&TTaskEditor::Procedure>(
      owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, reinterpret_cast<LPARAM>(&editor));
  // IDOK comes only from the OK button, so true means the values were updated.
  return result == IDOK;
}

}  // namespace ravo
