// The host list: a virtual list view whose rows are the controller's host
// rows.  The list draws each row's box and state image; the program draws the
// labels (a group's member count in blue, a header row as a caption on a
// rule), turns a press on a box into a check mark of the model, and shows the
// list's context menu, whose commands go to the owner window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "network/HostRows.h"
#include "ui/MemberCountLink.h"

namespace ravo {

class TRavo;

class HostListView {
 public:
  HostListView() = default;
  HostListView(const HostListView&) = delete;
  HostListView& operator=(const HostListView&) = delete;

  // Creates the list as a child of `owner` (which gets its menu commands) in
  // `place`, showing the rows of `controller` with `images`.
  bool Create(HWND owner, TRavo& controller, HFONT font, HFONT linkFont, HIMAGELIST images, const RECT& place);
  HWND Handle() const { return list_; }
  const MemberCountLink& MemberCount() const { return memberCount_; }

  // A new screen scale: the fonts and the state images made for it.
  void SetFonts(HFONT font, HFONT linkFont);
  void SetImages(HIMAGELIST images) { ListView_SetImageList(list_, images, LVSIL_SMALL); }
  // The height of a row in pixels, or `fallback` while there is none to measure.
  int RowHeight(int fallback) const;
  // The same, also while the list holds no row.
  int MeasureRowHeight(int fallback);
  // The only column as wide as the list's client area.
  void FitColumn();
  // The model's rows changed: the list reads them again once per round of
  // the loop.
  void RowsChanged();
  // The list's notices to its owner (WM_NOTIFY from the list).
  LRESULT OnNotify(const NMHDR& header);
  // The list's menu at a screen point: update now, refresh, manage the hosts,
  // then check all and uncheck all.
  void ShowMenu(int x, int y);
  // The owner's WM_MENUSELECT while that menu is open.
  void MenuSelect(HMENU menu, UINT item, UINT flags);
  // The tool tip that shows the hint of the highlighted menu entry; made
  // when the menu first opens.
  HWND MenuHintWindow() const { return menuHint_; }
  // The member list closes (the window leaves the screen).
  void HideMemberList() { memberCount_.Close(); }

  // The list never keeps the focus: where it goes instead.
  std::function<void()> OnFocus;

 private:
  static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self);
  void RefreshRows();
  const THostRow* RowAt(int index);
  void ToggleRow(int index);
  LRESULT DrawRow(NMLVCUSTOMDRAW& draw);
  void CreateMenuHint();
  void ShowMenuHint(HMENU menu, UINT item, UINT flags);

  HWND list_ = nullptr;
  HWND owner_ = nullptr;
  TRavo* controller_ = nullptr;
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;  // the same, underlined (a count under the pointer)
  MemberCountLink memberCount_;  // a group's blue count and its member list
  // The rows as the list view shows them, rebuilt when the model changed.
  std::vector<const THostRow*> shownRows_;
  bool rowsDirty_ = true;
  bool refreshPosted_ = false;
  HWND menuHint_ = nullptr;
  std::wstring menuHintText_ = std::wstring(1, L' ');
};

}  // namespace ravo
