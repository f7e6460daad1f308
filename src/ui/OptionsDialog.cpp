/*
 * Builds and runs the modal options dialog in code. Each control is placed at design pixels scaled
 * by the run's dpi and recorded with its page and connection sub-page, so ShowPages can show just
 * the active ones. All state lives in the TOptions model: each user notification becomes a model
 * call followed by Sync, which writes every control back from the model while syncing_ makes the
 * notifications this causes be ignored. WM_INITDIALOG stores the object, hooks up the model's task
 * editor, then builds, syncs and shows the pages in that order.
 */
#include "ui/OptionsDialog.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "core/Texts.h"
#include "platform/win32/CrashGuard.h"
#include "platform/win32/Wide.h"
#include "ui/PixelDialog.h"
#include "ui/ScheduleGrid.h"

namespace ravo {

namespace {

// Design pixels: the 475 x 396 client area, the page control and the two
// buttons below it, and where the pages' controls start.
constexpr int kClientWidth = 475, kClientHeight = 396;
// Given as left, top, right and bottom; Build turns it into a scaled position and size.
constexpr RECT kPageControl1{8, 8, 467, 356};
// Add offsets the page-relative x and y of every control on a whole page by this origin.
constexpr POINT kPageOrigin{16, 36};
constexpr int kPageWidth = 443;
// Sits 8 design pixels further right and 28 further down than kPageOrigin, so sub-page controls
// clear the inner tab strip.
constexpr POINT kSubPageOrigin{24, 64};
constexpr int kSubPageWidth = 427;
constexpr int kCheckHeight = 17, kFieldHeight = 21, kLineHeight = 14;
constexpr int kNameColumnWidth = 100;
constexpr int kIndent = 18;

// Marks a control that belongs to a whole page; ShowPages then ignores the sub-page.
constexpr int kNoSubPage = -1;
// Sync dereferences CheckOf for every number up to this one, so it must match the entries CheckOf
// maps.
constexpr int kCheckBoxes = 13;  // CheckBox1 ... CheckBox13

// Allocates one extra slot for the terminator and then cuts the string back to the length; an
// empty control yields an empty string.
std::wstring TextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Lives on RunOptionsDialog's stack during the modal loop; the dialog procedure finds it through
// DWLP_USER.
class TOptionsDialog {
 public:
  // Both model_ and grid_ come from run.options, which RunOptionsDialog has already checked is not
  // null.
  explicit TOptionsDialog(OptionsDialogRun& run) : run_(run), model_(*run.options), grid_(run.options->Grid) {}
  // The font and brush are made in Build and freed here.
  ~TOptionsDialog() {
    if (font_) DeleteObject(font_);
    if (pageBrush_) DeleteObject(pageBrush_);
  }
  TOptionsDialog(const TOptionsDialog&) = delete;
  TOptionsDialog& operator=(const TOptionsDialog&) = delete;

  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  // A control and the page (and sub-page of the connection page) it is on.
  struct Placed {
    HWND control;
    int page, subPage;
  };

  // Converts 96-dpi design pixels: at 144 dpi, 12 becomes 18.
  int Scale(int design) const { return MulDiv(design, run_.dpi, 96); }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  HWND Add(int page, int subPage, const wchar_t* kind, const std::string& text, DWORD style, int id, int x, int y,
           int width, int height, DWORD exStyle = 0);
  HWND AddCheck(int page, int subPage, int number, const std::string& text, int x, int y, int width = 400);
  HWND AddLabel(int page, int subPage, int number, const std::string& text, int x, int y, int width, int height);
  // A number field with its arrows at the right edge, kept within the range.
  void AddNumberField(int page, int subPage, int editId, int upDownId, const TOptionUpDown& range, int x, int y,
                      int width);
  void AddHint(HWND control, const std::string& text);
  void Build();
  void BuildStandardPage();
  void BuildConnectionPage();
  void BuildSchedulePage();
  void BuildOtherPage();
  void ShowPages();
  void Sync();
  void SyncTasks();
  void Centre();
  COLORREF PageColour() const;
  INT_PTR ControlColour(HDC dc, HWND control);
  TOptionCheck* CheckOf(int id);
  TOptionField* FieldOf(int id);
  INT_PTR Command(int id, int code, HWND control);
  INT_PTR Notify(const NMHDR& header);
  void TaskListChanged(const NMLISTVIEW& change);
  static LRESULT CALLBACK DigitsOnly(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
  static LRESULT CALLBACK TaskListKeys(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR self);

  OptionsDialogRun& run_;
  TOptions& model_;
  ScheduleGrid grid_;
  HWND dialog_ = nullptr;
  HWND tooltip_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH pageBrush_ = nullptr;  // the colour the page control paints its pages in
  // Each control with its page, read by ShowPages.
  std::vector<Placed> placed_;
  // Each tool's text pointer points into one of these strings; push_back on a deque leaves the
  // existing elements where they are.
  std::deque<std::wstring> hints_;
  // While the controls are being set from the model their notifications are
  // not the user's and are ignored.
  bool syncing_ = false;
  // Starts at ~0u, so the first SyncTasks fills the list unless the model's revision is itself
  // ~0u.
  unsigned shownTasks_ = ~0u;  // the model's task revision the list shows
};

HWND TOptionsDialog::Add(int page, int subPage, const wchar_t* kind, const std::string& text, DWORD style, int id,
                         int x, int y, int width, int height, DWORD exStyle) {
  // Position and size are scaled after the origin is added. Every control lands in placed_ so that
  // switching pages can hide it.
  const POINT origin = subPage == kNoSubPage ? kPageOrigin : kSubPageOrigin;
  HWND control = AddControl(dialog_, kind, text, style, id, Scale(origin.x + x), Scale(origin.y + y), Scale(width),
                            Scale(height), font_);
  if (exStyle) {
    // Extended styles are added after creation; SWP_FRAMECHANGED makes a border such as
    // WS_EX_CLIENTEDGE take effect.
    SetWindowLongPtrW(control, GWL_EXSTYLE, GetWindowLongPtrW(control, GWL_EXSTYLE) | exStyle);
    SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  placed_.push_back({control, page, subPage});
  return control;
}

HWND TOptionsDialog::AddCheck(int page, int subPage, int number, const std::string& text, int x, int y,
                              int width) {
  // The id is kOptionsCheckBox plus the number in the model's names, which lets CheckOf map it
  // back.
  return Add(page, subPage, WC_BUTTONW, text, BS_AUTOCHECKBOX | WS_TABSTOP, kOptionsCheckBox + number, x, y, width,
             kCheckHeight);
}

// Long explanations wrap at blanks within their width.
HWND TOptionsDialog::AddLabel(int page, int subPage, int number, const std::string& text, int x, int y, int width,
                              int height) {
  return Add(page, subPage, WC_STATICW, text, SS_LEFT | SS_NOPREFIX, kOptionsLabel + number, x, y, width, height);
}

void TOptionsDialog::AddNumberField(int page, int subPage, int editId, int upDownId, const TOptionUpDown& range,
                                    int x, int y, int width) {
  // Made before the arrows so that it can become their buddy.
  HWND field =
      Add(page, subPage, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, editId, x, y, width, kFieldHeight, WS_EX_CLIENTEDGE);
  HWND arrows =
      Add(page, subPage, UPDOWN_CLASSW, "", UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, upDownId, 0, 0, 0, 0);
  // With UDS_ALIGNRIGHT, setting the buddy moves the zero-sized arrows to the field's right edge.
  SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(field), 0);
  // The minimum goes in wParam and the maximum in lParam.
  SendMessageW(arrows, UDM_SETRANGE32, range.Min, range.Max);
}

void TOptionsDialog::AddHint(HWND control, const std::string& text) {
  hints_.push_back(Cp950ToWide(text));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // The tool is identified by the control's handle; TTF_SUBCLASS lets the tooltip watch the
  // control's mouse messages itself. tooltip_ must already exist.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = hints_.back().data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TOptionsDialog::Build() {
  // The font and tooltip are made first, because every Add uses font_ and every hint goes to
  // tooltip_.
  font_ = CreatePixelFont(Scale(12));
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                             0, 0, dialog_, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Hints wrap at 400 design pixels.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(400));
  SetWindowTextW(dialog_, Cp950ToWide(text::kOptionsCaption).c_str());

  HWND pages = AddControl(dialog_, WC_TABCONTROLW, "", WS_TABSTOP, kOptionsPageControl1,
                          Scale(kPageControl1.left), Scale(kPageControl1.top),
                          Scale(kPageControl1.right - kPageControl1.left),
                          Scale(kPageControl1.bottom - kPageControl1.top), font_);
  int index = 0;
  // The tab order gives pages 0 to 3, which the Build*Page methods and model_.ActivePage use.
  for (const std::string* caption : {&text::kOptionsPageStandard, &text::kOptionsPageConnection,
                                     &text::kOptionsPageSchedule, &text::kOptionsPageOther}) {
    std::wstring wide = Cp950ToWide(*caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = wide.data();
    SendMessageW(pages, TCM_INSERTITEMW, index++, reinterpret_cast<LPARAM>(&item));
  }
  // The pages are built after the page control exists, and the OK and Cancel buttons are added
  // after them.
  BuildStandardPage();
  BuildConnectionPage();
  BuildSchedulePage();
  BuildOtherPage();
  AddControl(dialog_, WC_BUTTONW, text::kButtonOk, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, Scale(312), Scale(364),
             Scale(75), Scale(25), font_);
  AddControl(dialog_, WC_BUTTONW, text::kButtonCancel, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, Scale(392), Scale(364),
             Scale(75), Scale(25), font_);
  // The page controls lie under the pages' controls, the connection page's own
  // page control above the dialog's; neither paints over a control.
  SetWindowPos(Item(kOptionsGroupBox1), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The inner page control is sent to the bottom before the outer one, which then ends below it.
  SetWindowPos(Item(kOptionsPageControl2), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(pages, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The colour is sampled once the page control exists at its size; static controls and the grid
  // use it.
  const COLORREF page = PageColour();
  pageBrush_ = CreateSolidBrush(page);
  grid_.SetBackground(page);
  Centre();
}

// Labels, boxes and the slider stand on the pages, whose colour depends on
// the system's look: it is read from the page control's own painting.
COLORREF TOptionsDialog::PageColour() const {
  HWND pages = Item(kOptionsPageControl1);
  RECT area{};
  GetClientRect(pages, &area);
  // At least 1 by 1, so a bitmap can be made even for an empty client area.
  const int width = std::max<int>(area.right, 1), height = std::max<int>(area.bottom, 1);
  HDC screen = GetDC(pages);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT fill{0, 0, width, height};
  // Pre-filled with the button face colour, so any part the control does not paint still holds a
  // colour.
  FillRect(memory, &fill, GetSysColorBrush(COLOR_BTNFACE));
  // The page control paints its client area into the memory bitmap as it would on screen.
  SendMessageW(pages, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_ERASEBKGND);
  TabCtrl_AdjustRect(pages, FALSE, &area);
  // TabCtrl_AdjustRect shrinks area to the display part below the tabs; the sample is taken 4
  // design pixels inside its bottom-left corner.
  COLORREF colour = GetPixel(memory, area.left + Scale(4), area.bottom - Scale(4));
  // Falls back to the button face colour when GetPixel fails.
  if (colour == CLR_INVALID) colour = GetSysColor(COLOR_BTNFACE);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(pages, screen);
  return colour;
}

// Fields keep the system's colours (grey while disabled); everything else on
// a page takes the page's.
INT_PTR TOptionsDialog::ControlColour(HDC dc, HWND control) {
  wchar_t kind[16] = {};
  GetClassNameW(control, kind, 16);
  // Disabled edit fields also send WM_CTLCOLORSTATIC; FALSE leaves them, and everything before the
  // brush exists, to the dialog's default handling.
  if (lstrcmpiW(kind, WC_EDITW) == 0 || !pageBrush_) return FALSE;
  LOGBRUSH brush{};
  GetObjectW(pageBrush_, sizeof brush, &brush);
  SetBkColor(dc, brush.lbColor);
  // Text is drawn transparently over the returned brush, so labels and check boxes match the page.
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(pageBrush_);
}

void TOptionsDialog::BuildStandardPage() {
  constexpr int page = 0, sub = kNoSubPage, text = kPageWidth - kIndent;
  // Each check box sits at x 0 with its explanation below it, indented by kIndent; label heights
  // are whole lines of 14 design pixels.
  AddHint(AddCheck(page, sub, 3, text::kOptionsCheckBox3, 0, 0), text::kOptionsCheckBox3Hint);
  AddLabel(page, sub, 8, text::kOptionsLabel8, kIndent, 18, text, 2 * kLineHeight);
  AddHint(AddCheck(page, sub, 4, text::kOptionsCheckBox4, 0, 48), text::kOptionsCheckBox4Hint);
  AddLabel(page, sub, 9, text::kOptionsLabel9, kIndent, 66, text, 2 * kLineHeight);
  AddHint(AddCheck(page, sub, 1, text::kOptionsCheckBox1, 0, 96), text::kOptionsCheckBox1Hint);
  AddLabel(page, sub, 10, text::kOptionsLabel10, kIndent, 114, text, 4 * kLineHeight);
  AddCheck(page, sub, 7, text::kOptionsCheckBox7, 0, 174);
  AddLabel(page, sub, 6, text::kOptionsLabel6, kIndent, 192, text, 3 * kLineHeight);
  AddLabel(page, sub, 5, text::kOptionsLabel5, kIndent, 242, 80, kLineHeight);
  HWND edit2 = Add(page, sub, WC_EDITW, "", ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, kOptionsEdit + 2, 100, 238,
                   150, kFieldHeight, WS_EX_CLIENTEDGE);
  AddLabel(page, sub, 11, text::kOptionsLabel11, kIndent, 268, 80, kLineHeight);
  HWND edit3 = Add(page, sub, WC_EDITW, "", ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP, kOptionsEdit + 3, 100, 264,
                   150, kFieldHeight, WS_EX_CLIENTEDGE);
  // Both fields show '*' for each character typed.
  SendMessageW(edit2, EM_SETPASSWORDCHAR, '*', 0);
  SendMessageW(edit3, EM_SETPASSWORDCHAR, '*', 0);
}

void TOptionsDialog::BuildConnectionPage() {
  constexpr int page = 1;
  // The connection page holds a tab control of its own that covers the page; its two tabs select
  // model_.ActiveConnectionPage.
  HWND subPages = Add(page, kNoSubPage, WC_TABCONTROLW, "", WS_TABSTOP | WS_CLIPSIBLINGS, kOptionsPageControl2, 0,
                      0, kPageWidth, 308);
  int index = 0;
  for (const std::string* caption : {&text::kOptionsPageStandard, &text::kOptionsPageProxy}) {
    std::wstring wide = Cp950ToWide(*caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = wide.data();
    SendMessageW(subPages, TCM_INSERTITEMW, index++, reinterpret_cast<LPARAM>(&item));
  }
  const int text = kSubPageWidth - kIndent;

  // Sub-page 0: the adapters, the re-check interval and the secure connection.
  int sub = 0;
  AddCheck(page, sub, 10, text::kOptionsCheckBox10, 0, 0);
  AddLabel(page, sub, 18, text::kOptionsLabel18, kIndent, 17, text, 3 * kLineHeight);
  AddLabel(page, sub, 1, text::kOptionsLabel1, kIndent, 65, 150, kLineHeight);
  Add(page, sub, WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kOptionsComboBox2, 170, 61, 257,
      200);
  AddCheck(page, sub, 2, text::kOptionsCheckBox2, 0, 87);
  AddLabel(page, sub, 2, text::kOptionsLabel2, kIndent, 104, text, 2 * kLineHeight);
  AddLabel(page, sub, 17, text::kOptionsLabel17, kIndent, 138, 150, kLineHeight);
  Add(page, sub, WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kOptionsComboBox1, 170, 134, 257,
      200);
  // Starts empty; Sync writes model_.Label7 into it.
  AddLabel(page, sub, 7, "", 0, 160, kSubPageWidth, 3 * kLineHeight);
  HWND slider = Add(page, sub, TRACKBAR_CLASSW, "", TBS_HORZ | TBS_AUTOTICKS | WS_TABSTOP, kOptionsTrackBar1, 0, 202,
                    kSubPageWidth, 26);
  AddCheck(page, sub, 13, text::kOptionsCheckBox13, 0, 232);
  AddLabel(page, sub, 24, text::kOptionsLabel24, kIndent, 249, text, 2 * kLineHeight);
  // The slider runs from 1 to kTrackBarMax, with one tick per step.
  SendMessageW(slider, TBM_SETRANGEMIN, FALSE, 1);
  SendMessageW(slider, TBM_SETRANGEMAX, FALSE, TOptions::kTrackBarMax);
  SendMessageW(slider, TBM_SETTICFREQ, 1, 0);
  // Both combo boxes receive the same entries, taken from ComboBox1's items.
  for (int id : {kOptionsComboBox1, kOptionsComboBox2}) {
    for (const std::string& entry : model_.ComboBox1.Items) {
      SendMessageW(Item(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp950ToWide(entry).c_str()));
    }
  }

  // Sub-page 1: the proxy.
  sub = 1;
  AddCheck(page, sub, 5, text::kOptionsCheckBox5, 0, 0);
  AddLabel(page, sub, 3, text::kOptionsLabel3, kIndent, 18, text, 4 * kLineHeight);
  AddLabel(page, sub, 12, text::kOptionsLabel12, kIndent, 86, 90, kLineHeight);
  Add(page, sub, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kOptionsEdit + 4, 110, 82, 220, kFieldHeight,
      WS_EX_CLIENTEDGE);
  AddLabel(page, sub, 4, text::kOptionsLabel4, kIndent, 112, 90, kLineHeight);
  AddNumberField(page, sub, kOptionsEdit + 1, kOptionsUpDown1, model_.UpDown1, 110, 108, 60);
  // Indented, unlike the proxy's own check box, and its labels are indented twice.
  AddCheck(page, sub, 6, text::kOptionsCheckBox6, kIndent, 138);
  AddLabel(page, sub, 13, text::kOptionsLabel13, 2 * kIndent, 166, 90, kLineHeight);
  Add(page, sub, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kOptionsEdit + 5, 130, 162, 200, kFieldHeight,
      WS_EX_CLIENTEDGE);
  AddLabel(page, sub, 14, text::kOptionsLabel14, 2 * kIndent, 192, 90, kLineHeight);
  Add(page, sub, WC_EDITW, "", ES_AUTOHSCROLL | WS_TABSTOP, kOptionsEdit + 6, 130, 188, 200, kFieldHeight,
      WS_EX_CLIENTEDGE);
}

void TOptionsDialog::BuildSchedulePage() {
  constexpr int page = 2, sub = kNoSubPage, text = kPageWidth - kIndent;
  AddCheck(page, sub, 8, text::kOptionsCheckBox8, 0, 0);
  AddLabel(page, sub, 15, text::kOptionsLabel15, kIndent, 18, text, 2 * kLineHeight);
  HWND group = Add(page, sub, WC_BUTTONW, "", BS_GROUPBOX, kOptionsGroupBox1, 0, 46, kPageWidth, 192);
  // The grid keeps no focus: every press leaves it on the group box.
  RECT design{kPageOrigin.x + 8, kPageOrigin.y + 58, kPageOrigin.x + kPageWidth - 8, kPageOrigin.y + 232};
  // The grid is recorded for page switching only when its creation succeeds.
  if (grid_.Create(dialog_, kOptionsStringGrid1, design, run_.dpi, font_)) {
    grid_.SetFocusTarget(group);
    placed_.push_back({grid_.Handle(), page, sub});
  }
  AddCheck(page, sub, 9, text::kOptionsCheckBox9, 0, 244);
  AddLabel(page, sub, 16, text::kOptionsLabel16, kIndent, 262, text, 4 * kLineHeight);
}

void TOptionsDialog::BuildOtherPage() {
  constexpr int page = 3, sub = kNoSubPage, text = kPageWidth - kIndent;
  AddCheck(page, sub, 11, text::kOptionsCheckBox11, 0, 0);
  AddLabel(page, sub, 19, text::kOptionsLabel19, kIndent, 18, text, kLineHeight);
  AddLabel(page, sub, 20, text::kOptionsLabel20, 0, 38, kPageWidth, 4 * kLineHeight);
  HWND list = Add(page, sub, WC_LISTVIEWW, "", LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP, kOptionsListView1, 0,
                  98, 358, 120, WS_EX_CLIENTEDGE);
  // Adds a check box to each row and makes a click select the whole row.
  ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  // The command column takes the rest of the width, a scroll bar spared.
  RECT client{};
  GetClientRect(list, &client);
  const std::string* captions[] = {&text::kOptionsColumnName, &text::kOptionsColumnCommand};
  const int widths[] = {Scale(kNameColumnWidth),
                        std::max<int>(client.right - GetSystemMetrics(SM_CXVSCROLL) - Scale(kNameColumnWidth), 10)};
  for (int column = 0; column < 2; ++column) {
    std::wstring caption = Cp950ToWide(*captions[column]);
    LVCOLUMNW item{};
    item.mask = LVCF_TEXT | LVCF_WIDTH;
    item.pszText = caption.data();
    item.cx = widths[column];
    ListView_InsertColumn(list, column, &item);
  }
  // Subclass id 1, with this object as reference data for TaskListKeys.
  SetWindowSubclass(list, &win32::Guarded<&TaskListKeys>, 1, reinterpret_cast<DWORD_PTR>(this));
  Add(page, sub, WC_BUTTONW, text::kOptionsButton3, BS_PUSHBUTTON | WS_TABSTOP, kOptionsButton3, 368, 98, 75, 25);
  Add(page, sub, WC_BUTTONW, text::kOptionsButton4, BS_PUSHBUTTON | WS_TABSTOP, kOptionsButton4, 368, 128, 75, 25);
  Add(page, sub, WC_BUTTONW, text::kOptionsButton5, BS_PUSHBUTTON | WS_TABSTOP, kOptionsButton5, 368, 158, 75, 25);
  AddLabel(page, sub, 21, text::kOptionsLabel21, 0, 230, 180, kLineHeight);
  AddNumberField(page, sub, kOptionsEdit + 7, kOptionsUpDown2, model_.UpDown2, 184, 226, 50);
  AddLabel(page, sub, 22, "KB", 256, 230, 30, kLineHeight);
  AddCheck(page, sub, 12, text::kOptionsCheckBox12, 0, 258);
  AddLabel(page, sub, 23, text::kOptionsLabel23, kIndent, 276, text, 2 * kLineHeight);
  // The port and log size fields: five digits at most, typed ones only.
  for (int id : {kOptionsEdit + 1, kOptionsEdit + 7}) {
    SendMessageW(Item(id), EM_LIMITTEXT, 5, 0);
    // Id 1 and no reference data; DigitsOnly removes the subclass itself on WM_NCDESTROY.
    SetWindowSubclass(Item(id), &win32::Guarded<&DigitsOnly>, 1, 0);
  }
}

// Centred on the main window, or on the screen when it is not shown.
void TOptionsDialog::Centre() {
  // Turns the design client size into a window size for the dialog's current styles.
  RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog_, GWL_EXSTYLE)));
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT owner{};
  // Falls back to the work area when there is no owner, or it is hidden, minimised or its
  // rectangle cannot be read.
  if (!run_.owner || !IsWindowVisible(run_.owner) || IsIconic(run_.owner) || !GetWindowRect(run_.owner, &owner)) {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &owner, 0);
  }
  // Example: an owner from 0 to 1000 wide and a window 500 wide give a left edge of 250.
  SetWindowPos(dialog_, nullptr, owner.left + (owner.right - owner.left - width) / 2,
               owner.top + (owner.bottom - owner.top - height) / 2, width, height, SWP_NOZORDER);
}

void TOptionsDialog::ShowPages() {
  for (const Placed& placed : placed_) {
    // Shown when on the active page and either page-wide or on the active connection sub-page;
    // SW_SHOWNA shows without activating.
    const bool shown = placed.page == model_.ActivePage &&
                       (placed.subPage == kNoSubPage || placed.subPage == model_.ActiveConnectionPage);
    ShowWindow(placed.control, shown ? SW_SHOWNA : SW_HIDE);
  }
  // The tabs are set to the model's pages as well, since ShowPages also runs at start.
  SendMessageW(Item(kOptionsPageControl1), TCM_SETCURSEL, model_.ActivePage, 0);
  SendMessageW(Item(kOptionsPageControl2), TCM_SETCURSEL, model_.ActiveConnectionPage, 0);
}

TOptionCheck* TOptionsDialog::CheckOf(int id) {
  TOptionCheck* boxes[] = {&model_.CheckBox1,  &model_.CheckBox2,  &model_.CheckBox3,  &model_.CheckBox4,
                           &model_.CheckBox5,  &model_.CheckBox6,  &model_.CheckBox7,  &model_.CheckBox8,
                           &model_.CheckBox9,  &model_.CheckBox10, &model_.CheckBox11, &model_.CheckBox12,
                           &model_.CheckBox13};
  const int number = id - kOptionsCheckBox;
  // Example: kOptionsCheckBox + 4 gives CheckBox4; numbers outside 1 to 13 give null.
  return number >= 1 && number <= kCheckBoxes ? boxes[number - 1] : nullptr;
}

TOptionField* TOptionsDialog::FieldOf(int id) {
  TOptionField* fields[] = {&model_.Edit1, &model_.Edit2, &model_.Edit3, &model_.Edit4,
                            &model_.Edit5, &model_.Edit6, &model_.Edit7};
  const int number = id - kOptionsEdit;
  // The same mapping for the seven fields, kOptionsEdit + 1 to + 7.
  return number >= 1 && number <= 7 ? fields[number - 1] : nullptr;
}

// Every control from the model; texts only where they differ, so a field
// being typed in keeps its caret.
void TOptionsDialog::Sync() {
  // Set first, so that Command and Notify drop the notifications that the writes below cause.
  syncing_ = true;
  for (int number = 1; number <= kCheckBoxes; ++number) {
    const TOptionCheck& box = *CheckOf(kOptionsCheckBox + number);
    HWND control = Item(kOptionsCheckBox + number);
    Button_SetCheck(control, box.Checked ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(control, box.Enabled);
  }
  for (int number = 1; number <= 7; ++number) {
    const TOptionField& field = *FieldOf(kOptionsEdit + number);
    HWND control = Item(kOptionsEdit + number);
    const std::wstring text = Cp950ToWide(field.Text);
    // Text is compared in wide form after converting from code page 950.
    if (TextOf(control) != text) SetWindowTextW(control, text.c_str());
    EnableWindow(control, field.Enabled);
  }
  // Only these labels follow the model's enabled state; the others keep theirs.
  const std::pair<int, const TOptionLabel*> labels[] = {
      {1, &model_.Label1},   {2, &model_.Label2},   {4, &model_.Label4},   {5, &model_.Label5},
      {9, &model_.Label9},   {10, &model_.Label10}, {11, &model_.Label11}, {12, &model_.Label12},
      {13, &model_.Label13}, {14, &model_.Label14}, {17, &model_.Label17}, {18, &model_.Label18}};
  for (const auto& [number, label] : labels) EnableWindow(Item(kOptionsLabel + number), label->Enabled);
  const std::pair<int, const TOptionUpDown*> upDowns[] = {{kOptionsUpDown1, &model_.UpDown1},
                                                          {kOptionsUpDown2, &model_.UpDown2}};
  for (const auto& [id, upDown] : upDowns) {
    // The arrows' position comes from the model, not from the field text.
    SendMessageW(Item(id), UDM_SETPOS32, 0, upDown->Position);
    EnableWindow(Item(id), upDown->Enabled);
  }
  const std::pair<int, const TOptionCombo*> combos[] = {{kOptionsComboBox1, &model_.ComboBox1},
                                                        {kOptionsComboBox2, &model_.ComboBox2}};
  for (const auto& [id, combo] : combos) {
    SendMessageW(Item(id), CB_SETCURSEL, combo->ItemIndex, 0);
    EnableWindow(Item(id), combo->Enabled);
  }
  // TRUE redraws the slider at the new position.
  SendMessageW(Item(kOptionsTrackBar1), TBM_SETPOS, TRUE, model_.TrackBar1);
  const std::wstring interval = Cp950ToWide(model_.Label7);
  if (TextOf(Item(kOptionsLabel + 7)) != interval) SetWindowTextW(Item(kOptionsLabel + 7), interval.c_str());
  // The grid is touched only when its enabled state differs from the model's.
  if ((IsWindowEnabled(grid_.Handle()) != FALSE) != model_.GridEnabled) grid_.SetEnabled(model_.GridEnabled);
  SyncTasks();
  EnableWindow(Item(kOptionsButton4), model_.Button4Enabled);
  EnableWindow(Item(kOptionsButton5), model_.Button5Enabled);
  EnableWindow(Item(IDOK), model_.OkEnabled);
  syncing_ = false;
}

// The rows are made again when the model's list changed; check marks and
// the selection follow the model every time.
void TOptionsDialog::SyncTasks() {
  HWND list = Item(kOptionsListView1);
  const int count = static_cast<int>(model_.Tasks.size());
  // The list is rebuilt only when the revision has moved, so ordinary syncs leave the rows in
  // place.
  if (shownTasks_ != model_.TasksRevision) {
    shownTasks_ = model_.TasksRevision;
    ListView_DeleteAllItems(list);
    for (int i = 0; i < count; ++i) {
      const TTaskRow& row = model_.Tasks[static_cast<std::size_t>(i)];
      std::wstring name = Cp950ToWide(row.Name), command = Cp950ToWide(row.Command);
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = i;
      item.pszText = name.data();
      // Service rows carry 1 in lParam.
      item.lParam = row.RunAsService ? 1 : 0;
      ListView_InsertItem(list, &item);
      ListView_SetItemText(list, i, 1, command.data());
    }
  }
  for (int i = 0; i < count; ++i) {
    const TTaskRow& row = model_.Tasks[static_cast<std::size_t>(i)];
    // Check state and selection are written only where they differ from the model's.
    if ((ListView_GetCheckState(list, i) != FALSE) != row.Checked) ListView_SetCheckState(list, i, row.Checked);
    const UINT selected = row.Selected ? LVIS_SELECTED : 0;
    if ((ListView_GetItemState(list, i, LVIS_SELECTED) & LVIS_SELECTED) != selected) {
      ListView_SetItemState(list, i, selected, LVIS_SELECTED);
    }
  }
}

// Typed characters other than digits never reach the field (a Backspace
// neither); pasted text is corrected when the field is left.
LRESULT CALLBACK TOptionsDialog::DigitsOnly(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR) {
  // Characters at 0x80 and above are tested as 0; returning 0 here swallows the character before
  // the field sees it.
  if (message == WM_CHAR && !TOptions::Edit1KeyPress(static_cast<char>(wParam < 0x80 ? wParam : 0))) return 0;
  if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, &win32::Guarded<&DigitsOnly>, 1);
  return DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK TOptionsDialog::TaskListKeys(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR self) {
  // Each key release goes to the model and the controls follow; the key still reaches the list
  // afterwards.
  if (message == WM_KEYUP) {
    auto* dialog = reinterpret_cast<TOptionsDialog*>(self);
    dialog->model_.ListView1KeyUp(static_cast<int>(wParam));
    dialog->Sync();
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, &win32::Guarded<&TaskListKeys>, 1);
  return DefSubclassProc(list, message, wParam, lParam);
}

INT_PTR TOptionsDialog::Command(int id, int code, HWND control) {
  // Notifications raised by Sync itself are dropped.
  if (syncing_) return TRUE;
  // Only clicks count; the box's new state is read from the control.
  if (TOptionCheck* box = CheckOf(id); box && code == BN_CLICKED) {
    model_.SetChecked(*box, Button_GetCheck(control) == BST_CHECKED);
    Sync();
    return TRUE;
  }
  // Every message from the seven fields is consumed here; typing sends the text to the model in
  // code page 950, and leaving fields 1 or 7 lets the model correct it.
  if (TOptionField* field = FieldOf(id)) {
    if (code == EN_CHANGE) {
      model_.SetText(*field, WideToCp950(TextOf(control)));
      Sync();
    } else if (code == EN_KILLFOCUS && id == kOptionsEdit + 1) {
      model_.Edit1Exit();
      Sync();
    } else if (code == EN_KILLFOCUS && id == kOptionsEdit + 7) {
      model_.Edit7Exit();
      Sync();
    }
    return TRUE;
  }
  switch (id) {
    case kOptionsComboBox1:
    case kOptionsComboBox2:
      // Only a change of selection is passed on, as the index from CB_GETCURSEL.
      if (code == CBN_SELCHANGE) {
        model_.SelectItem(id == kOptionsComboBox1 ? model_.ComboBox1 : model_.ComboBox2,
                          static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0)));
        Sync();
      }
      return TRUE;
    case kOptionsButton3:
      model_.Button3Click();
      Sync();
      return TRUE;
    case kOptionsButton4:
      model_.Button4Click();
      Sync();
      return TRUE;
    case kOptionsButton5:
      model_.Button5Click();
      Sync();
      return TRUE;
    case IDOK:
      // OK ends the dialog only while the model keeps the button enabled.
      if (IsWindowEnabled(Item(IDOK))) EndDialog(dialog_, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog_, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void TOptionsDialog::TaskListChanged(const NMLISTVIEW& change) {
  // Only state changes of a real item matter.
  if (!(change.uChanged & LVIF_STATE) || change.iItem < 0) return;
  // A change in the state-image bits means the check box was toggled; the new check is read back
  // from the list.
  if ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) {
    model_.SetTaskChecked(change.iItem, ListView_GetCheckState(change.hdr.hwndFrom, change.iItem) != FALSE);
  }
  if ((change.uNewState ^ change.uOldState) & LVIS_SELECTED) {
    std::vector<int> selected;
    // Walks LVNI_SELECTED from -1, so every selected index is collected in order.
    for (int i = -1; (i = ListView_GetNextItem(change.hdr.hwndFrom, i, LVNI_SELECTED)) >= 0;) selected.push_back(i);
    model_.SelectTasks(selected);
    Sync();
  }
}

INT_PTR TOptionsDialog::Notify(const NMHDR& header) {
  switch (header.idFrom) {
    case kOptionsPageControl1:
      if (header.code == TCN_SELCHANGE) {
        // The tab index becomes the model's page before the controls are shown for it.
        model_.ActivePage = TabCtrl_GetCurSel(header.hwndFrom);
        ShowPages();
      }
      return TRUE;
    case kOptionsPageControl2:
      if (header.code == TCN_SELCHANGE) {
        model_.ActiveConnectionPage = TabCtrl_GetCurSel(header.hwndFrom);
        ShowPages();
      }
      return TRUE;
    case kOptionsUpDown1:
    case kOptionsUpDown2:
      if (header.code == UDN_DELTAPOS && !syncing_) {
        // The arrows step from the number the field shows, within the range.
        const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
        TOptionUpDown& upDown = header.idFrom == kOptionsUpDown1 ? model_.UpDown1 : model_.UpDown2;
        // Example: position 10 with a delta of -1 and Min 1 gives 9; position 1 with a delta of -1
        // stays at 1.
        const int value = std::clamp(model_.PositionOf(upDown) + change.iDelta, upDown.Min, upDown.Max);
        model_.UpDown1ChangingEx(upDown, value);
        Sync();
      }
      return TRUE;
    case kOptionsListView1:
      // Item changes caused by SyncTasks are ignored.
      if (syncing_) return TRUE;
      if (header.code == LVN_ITEMCHANGED) TaskListChanged(reinterpret_cast<const NMLISTVIEW&>(header));
      if (header.code == NM_DBLCLK) {
        model_.ListView1DblClick();
        Sync();
      }
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK TOptionsDialog::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores the object, so earlier messages are answered FALSE.
  auto* self = reinterpret_cast<TOptionsDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      self = reinterpret_cast<TOptionsDialog*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->dialog_ = dialog;
      // When given, run_.open holds the dialog's handle while it is open and is reset on
      // WM_DESTROY.
      if (self->run_.open) *self->run_.open = dialog;
      // The model's task editing opens the editor over this dialog; it is cleared on destroy so
      // the model stops calling into it.
      self->model_.EditTask = [self](TTaskEditorValues& values) {
        return RunTaskEditor(self->dialog_, values, self->run_.editor);
      };
      // Sync needs the built controls, and ShowPages needs placed_ to be filled.
      self->Build();
      self->Sync();
      self->ShowPages();
      return TRUE;
    case WM_COMMAND:
      return self ? self->Command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) : FALSE;
    case WM_NOTIFY:
      return self ? self->Notify(*reinterpret_cast<const NMHDR*>(lParam)) : FALSE;
    case WM_HSCROLL:
      // Only the slider's scrolling, and not during Sync, goes to the model.
      if (self && reinterpret_cast<HWND>(lParam) == self->Item(kOptionsTrackBar1) && !self->syncing_) {
        self->model_.TrackBar1Change(static_cast<int>(SendMessageW(self->Item(kOptionsTrackBar1), TBM_GETPOS, 0, 0)));
        self->Sync();
      }
      return TRUE;
    case WM_MOUSEWHEEL:
      // On the schedule page the dialog takes every wheel turn; over the
      // enabled grid it scrolls the hours.
      if (!self || self->model_.ActivePage != 2) return FALSE;
      self->grid_.Wheel(GET_WHEEL_DELTA_WPARAM(wParam), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // A result of 0 tells the dialog manager the wheel message was handled.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return self ? self->ControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)) : FALSE;
    case WM_DESTROY:
      if (self) {
        self->model_.EditTask = nullptr;
        if (self->run_.open) *self->run_.open = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

// Returns false at once without options. Otherwise it registers the control classes used, runs the
// dialog modally with the object on this stack, and returns true only for OK.
bool RunOptionsDialog(OptionsDialogRun& run) {
  if (!run.options) return false;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS |
                                                     ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  TOptionsDialog dialog(run);
  return RunPixelDialog<&TOptionsDialog::Procedure>(
             run.owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW,
             reinterpret_cast<LPARAM>(&dialog)) == IDOK;
}

}  // namespace ravo
