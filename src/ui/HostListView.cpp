#include "ui/HostListView.h"

#include <windowsx.h>

#include <string>

#include "core/Texts.h"
#include "network/Ravo.h"
#include "platform/win32/CrashGuard.h"
#include "platform/win32/Wide.h"
#include "ui/Resources.h"

namespace ravo {

namespace {

// Posted to the list itself: read the model's rows again.
constexpr UINT kRefreshRowsMessage = WM_APP + 1;
// The one tool of the menu's hint window.
constexpr UINT_PTR kMenuHintTool = 1;

}  // namespace

bool HostListView::Create(HWND owner, TRavo& controller, HFONT font, HFONT linkFont, HIMAGELIST images,
                          const RECT& place) {
  owner_ = owner;
  controller_ = &controller;
  font_ = font;
  linkFont_ = linkFont;
  list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                          WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_OWNERDATA |
                              LVS_SHAREIMAGELISTS | WS_VSCROLL,
                          place.left, place.top, place.right - place.left, place.bottom - place.top, owner, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  if (!list_) return false;
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ListView_SetImageList(list_, images, LVSIL_SMALL);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  ListView_SetCallbackMask(list_, LVIS_STATEIMAGEMASK);
  memberCount_.Attach(list_, owner, font, [this](int index) { return RowAt(index); });
  SetWindowSubclass(list_, &win32::Guarded<&HostListView::ListProcedure>, 0, reinterpret_cast<DWORD_PTR>(this));
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  RECT client{};
  GetClientRect(list_, &client);
  column.cx = client.right;  // FitColumn keeps it so
  ListView_InsertColumn(list_, 0, &column);
  return true;
}

void HostListView::SetFonts(HFONT font, HFONT linkFont) {
  font_ = font;
  linkFont_ = linkFont;
  SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  memberCount_.SetFont(font);
}

// The rows are read first: asking for a row's place asks for its text, and
// rows read in the middle of that would change the count under the list.
// Without a row, one is lent for the measure.
int HostListView::MeasureRowHeight(int fallback) {
  if (rowsDirty_) RefreshRows();
  if (!shownRows_.empty()) return RowHeight(fallback);
  ListView_SetItemCountEx(list_, 1, LVSICF_NOSCROLL);
  const int height = RowHeight(fallback);
  ListView_SetItemCountEx(list_, 0, LVSICF_NOSCROLL);
  return height;
}

int HostListView::RowHeight(int fallback) const {
  RECT row{};
  return ListView_GetItemRect(list_, 0, &row, LVIR_BOUNDS) ? row.bottom - row.top : fallback;
}

void HostListView::FitColumn() {
  RECT client{};
  GetClientRect(list_, &client);
  if (ListView_GetColumnWidth(list_, 0) != client.right) ListView_SetColumnWidth(list_, 0, client.right);
}

// Rows change often (every state image); the list view is told once per
// round of the loop, and reads the rows when it draws them.
void HostListView::RowsChanged() {
  rowsDirty_ = true;
  if (refreshPosted_ || !list_) return;
  refreshPosted_ = PostMessageW(list_, kRefreshRowsMessage, 0, 0) != FALSE;
}

void HostListView::RefreshRows() {
  refreshPosted_ = false;
  if (!controller_) return;
  rowsDirty_ = false;
  shownRows_.clear();
  for (const auto& row : controller_->Rows()) shownRows_.push_back(&row);
  ListView_SetItemCountEx(list_, static_cast<int>(shownRows_.size()), LVSICF_NOSCROLL);
  // The vertical scroll bar may have come or gone with the rows: the column
  // follows the client width, so no horizontal one appears.
  FitColumn();
  InvalidateRect(list_, nullptr, FALSE);
}

const THostRow* HostListView::RowAt(int index) {
  if (rowsDirty_) RefreshRows();
  if (index < 0 || static_cast<std::size_t>(index) >= shownRows_.size()) return nullptr;
  return shownRows_[static_cast<std::size_t>(index)];
}

void HostListView::ToggleRow(int index) {
  const THostRow* row = RowAt(index);
  if (!row || !row->Item || !controller_) return;
  controller_->SetRowChecked(*const_cast<THostRow*>(row), !row->Checked);
}

LRESULT HostListView::OnNotify(const NMHDR& header) {
    switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header));
      const THostRow* row = RowAt(info.item.iItem);
      if (!row) return 0;
      // The row's caption is its text, for whoever reads the list from
      // outside (a screen reader); on screen the program draws the label
      // over the list's own drawing (custom draw below), and the list draws
      // the box and the state image.
      if ((info.item.mask & LVIF_TEXT) && info.item.pszText && info.item.cchTextMax > 0) {
        lstrcpynW(info.item.pszText, Cp950ToWide(row->Caption).c_str(), info.item.cchTextMax);
      }
      if (info.item.mask & LVIF_IMAGE) {
        info.item.iImage = row->Item && row->StateImage >= 0 ? row->StateImage : I_IMAGENONE;
      }
      if (info.item.mask & LVIF_STATE) {
        // No box on the header rows; 1 unchecked, 2 checked.
        const UINT image = row->Item ? (row->Checked ? 2 : 1) : 0;
        info.item.state = INDEXTOSTATEIMAGEMASK(image);
        info.item.stateMask = LVIS_STATEIMAGEMASK;
      }
      return 0;
    }
    case NM_CUSTOMDRAW:
      return DrawRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
    case NM_SETFOCUS:
      // The list never keeps the focus, and shows no selection bar.
      if (OnFocus) OnFocus();
      return 0;
    case LVN_ITEMCHANGED:
    case LVN_ODSTATECHANGED:
      ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
      return 0;
    case NM_CLICK:
      memberCount_.Click(reinterpret_cast<const NMITEMACTIVATE&>(header).ptAction);
      return 0;
    case LVN_KEYDOWN: {
      const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
      if (key.wVKey == VK_SPACE) ToggleRow(ListView_GetNextItem(list_, -1, LVNI_FOCUSED));
      return 0;
    }
    default:
      return 0;
  }
}

// A press on a row's box turns it over here, before the list sees it: the
// rows' check states live in the model, not in the list.
LRESULT CALLBACK HostListView::ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self) {
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
    LVHITTESTINFO hit{};
    hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (ListView_HitTest(list, &hit) >= 0 && (hit.flags & LVHT_ONITEMSTATEICON)) {
      reinterpret_cast<HostListView*>(self)->ToggleRow(hit.iItem);
      return 0;
    }
  }
  if (message == kRefreshRowsMessage) {
    // The rows may have been read already, by a drawing or a measure.
    auto* view = reinterpret_cast<HostListView*>(self);
    view->refreshPosted_ = false;
    if (view->rowsDirty_) view->RefreshRows();
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, &win32::Guarded<&HostListView::ListProcedure>, 0);
  return DefSubclassProc(list, message, wParam, lParam);
}

// Rows of hosts and groups: the list draws the box and the face, the program
// the label (a group's member count in blue).  Header rows: a rule across the
// row, the caption centred on it, no box and no face.
LRESULT HostListView::DrawRow(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const THostRow* row = RowAt(static_cast<int>(draw.nmcd.dwItemSpec));
      if (!row) return CDRF_DODEFAULT;
      if (row->Item) return CDRF_NOTIFYPOSTPAINT;
      HDC dc = draw.nmcd.hdc;
      RECT bounds{};
      ListView_GetItemRect(list_, static_cast<int>(draw.nmcd.dwItemSpec), &bounds, LVIR_BOUNDS);
      FillRect(dc, &bounds, GetSysColorBrush(COLOR_WINDOW));
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(127, 157, 185));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      const int middle = bounds.top + (bounds.bottom - bounds.top) / 2 + 1;
      MoveToEx(dc, bounds.left + 3, middle, nullptr);
      LineTo(dc, bounds.right - 3, middle);
      SelectObject(dc, oldPen);
      DeleteObject(pen);
      const std::wstring caption = Cp950ToWide(row->Caption);
      HGDIOBJ oldFont = SelectObject(dc, font_);
      SIZE size{};
      GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      TextOutW(dc, bounds.left + (bounds.right - bounds.left) / 2 - size.cx / 2,
               bounds.top + (bounds.bottom - bounds.top) / 2 - size.cy / 2, caption.c_str(),
               static_cast<int>(caption.size()));
      SelectObject(dc, oldFont);
      return CDRF_SKIPDEFAULT;
    }
    case CDDS_ITEMPOSTPAINT: {
      const THostRow* row = RowAt(static_cast<int>(draw.nmcd.dwItemSpec));
      if (!row || !row->Item) return CDRF_DODEFAULT;
      HDC dc = draw.nmcd.hdc;
      RECT label{};
      ListView_GetItemRect(list_, static_cast<int>(draw.nmcd.dwItemSpec), &label, LVIR_LABEL);
      FillRect(dc, &label, GetSysColorBrush(COLOR_WINDOW));
      HGDIOBJ oldFont = SelectObject(dc, font_);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      std::wstring text = Cp950ToWide(row->Caption);
      std::wstring count;
      if (row->Item->IsGroup) {
        count = std::to_wstring(row->Item->Members.size());
        text += L" (";
      }
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      const int x = label.left + 5;
      const int y = label.top + (label.bottom - label.top) / 2 - size.cy / 2;
      const std::wstring whole = row->Item->IsGroup ? text + count + L")" : text;
      TextOutW(dc, x, y, whole.c_str(), static_cast<int>(whole.size()));
      if (row->Item->IsGroup) {
        // The count in blue, underlined while it is under the pointer.
        SetTextColor(dc, RGB(0, 0, 255));
        if (memberCount_.UnderlinedRow() == static_cast<int>(draw.nmcd.dwItemSpec)) SelectObject(dc, linkFont_);
        TextOutW(dc, x + size.cx, y, count.c_str(), static_cast<int>(count.size()));
      }
      SelectObject(dc, oldFont);
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

// The list's menu; its owner window gets the commands, and hands the
// highlighted entry back (MenuSelect) for the entry's hint.
void HostListView::ShowMenu(int x, int y) {
  const TRavo::TListMenu state = controller_->PopupMenu1Popup();
  auto enabled = [](bool on) { return static_cast<UINT>(MF_STRING | (on ? MF_ENABLED : MF_GRAYED)); };
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, enabled(state.updateNow), IDM_UPDATE_NOW, Cp950ToWide(text::kMenuUpdateNow).c_str());
  AppendMenuW(menu, enabled(state.refreshHosts), IDM_REFRESH_HOSTS, Cp950ToWide(text::kMenuRefreshHosts).c_str());
  AppendMenuW(menu, MF_STRING, IDM_MANAGE_HOSTS, Cp950ToWide(text::kMenuManageHosts).c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, enabled(state.checkAll), IDM_CHECK_ALL, Cp950ToWide(text::kMenuCheckAll).c_str());
  AppendMenuW(menu, enabled(state.uncheckAll), IDM_UNCHECK_ALL, Cp950ToWide(text::kMenuUncheckAll).c_str());
  CreateMenuHint();
  SetForegroundWindow(owner_);
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, x, y, 0, owner_, nullptr);
  ShowMenuHint(nullptr, 0, 0);
  DestroyMenu(menu);
}

// The menu's hints: a tool tip placed beside the highlighted entry, made
// when the menu first opens.
void HostListView::CreateMenuHint() {
  if (menuHint_) return;
  menuHint_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0,
                              0, 0, 0, owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = owner_;
  tool.uId = kMenuHintTool;
  tool.lpszText = menuHintText_.data();
  SendMessageW(menuHint_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The hint of the highlighted entry beside it, while the menu is open.
void HostListView::MenuSelect(HMENU menu, UINT item, UINT flags) {
  const bool closed = flags == 0xFFFF && !menu;
  if (closed || (flags & (MF_POPUP | MF_SEPARATOR))) {
    ShowMenuHint(nullptr, 0, 0);
    return;
  }
  ShowMenuHint(menu, item, flags);
}

void HostListView::ShowMenuHint(HMENU menu, UINT item, UINT) {
  std::string hint;
  if (menu && item == IDM_UPDATE_NOW) hint = text::kMenuUpdateNowHint;
  if (menu && item == IDM_REFRESH_HOSTS) hint = text::kMenuRefreshHostsHint;
  if (!menuHint_) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner_;
  tool.uId = kMenuHintTool;
  if (hint.empty()) {
    SendMessageW(menuHint_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  menuHintText_ = Cp950ToWide(hint);
  tool.lpszText = menuHintText_.data();
  SendMessageW(menuHint_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  // Right of the entry, at its top.
  RECT entry{};
  const int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    if (GetMenuItemID(menu, position) == item) {
      GetMenuItemRect(nullptr, menu, static_cast<UINT>(position), &entry);  // in the menu's own window
      break;
    }
  }
  SendMessageW(menuHint_, TTM_TRACKPOSITION, 0, MAKELPARAM(entry.right + 2, entry.top));
  SendMessageW(menuHint_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  SetWindowPos(menuHint_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace ravo
