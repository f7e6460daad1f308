// The console: a window of our own that draws the entries of TConsoleModel
// (time stamp, inline images, links, colours), scrolls, follows the newest
// entry, selects by dragging and copies the selection, and raises the link
// event with the link's name.  Asked for its text (WM_GETTEXT), it answers the
// plain text of its entries, one a line, as a screen reader wants it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "desktop/ConsoleModel.h"
#include "desktop/ScrollMotion.h"
#include "ui/Window.h"

namespace ravo {

class ConsoleView : public Window, private TConsoleMeasure {
 public:
  ConsoleView() = default;
  ~ConsoleView() override;

  bool Create(HWND parent, HFONT font, int dpi, const RECT& place = {});
  // Adds an entry stamped with the current time ("[ddd hh:nn] ").
  void Add(const std::string& markup);
  void Clear();
  // Scrolls by pixels, positive towards older entries.
  void ScrollBy(int pixels);
  void SetSmoothScrolling(bool on) { smooth_ = on; }
  void SetImages(HIMAGELIST images) { images_ = images; }
  // A new screen scale: the font made for it, the entries laid out again.
  void SetFont(HFONT font, int dpi);
  const TConsoleModel& Model() const { return model_; }
  // The height of a blank line in pixels (the wheel scrolls three of them).
  int BlankHeight();
  // Whether the view shows the newest entry or a smooth scroll is on its way
  // there: new entries are followed then.
  bool AtBottom() const;
  int ScrollTop() const { return top_; }
  // The scroll position at which the newest entry shows at the bottom.
  int BottomTop() const;
  bool Scrolling() const { return scrolling_; }
  // The link under the pointer (-1 for none), as drawn and as the tool tip tells.
  int HoverEntry() const { return hoverEntry_; }
  int HoverLink() const { return hoverLink_; }
  HWND ToolTip() const { return tooltip_; }

  std::function<void(const std::string& name)> OnLink;
  // The wheel, offered to the owner first (true: it has handled it).
  std::function<bool(WPARAM wParam, LPARAM lParam)> OnWheel;
  // Raised after entries were added: how many, and whether the view is
  // scrolled away from the newest one.  Without a handler the console beeps
  // when it is.
  std::function<void(int count, bool scrolledAway)> OnTextAdded;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int TextWidth(const std::string& text) override;
  int LineHeight() override;
  int ImageSize() override;

  void Paint(HDC dc, const RECT& area);
  int ClientHeight() const;
  // A scroll position chosen by the user (or a resize): any smooth scroll stops.
  void SetTop(int top);
  // Moves the view, keeping a smooth scroll under way.
  void MoveTo(int top);
  void StopScroll();
  void UpdateScrollBar();
  void Animate();
  void MouseAt(POINT point);
  // The link under the pointer again, after the text moved under it.
  void RefreshHover();
  void SetHover(int entry, int link);
  void CreateToolTip();
  bool LinkUnder(POINT point, int& entry, int& link) const;
  void CopySelection();

  TConsoleModel model_;
  HFONT font_ = nullptr;
  HFONT linkFont_ = nullptr;  // the same, underlined
  HIMAGELIST images_ = nullptr;
  HWND tooltip_ = nullptr;
  std::wstring tip_;
  int dpi_ = 96;
  int top_ = 0;          // scroll position, pixels from the first entry's top
  int target_ = 0;       // where a smooth scroll is heading
  int shownHeight_ = 0;  // the client height of the last resize
  bool scrolling_ = false;  // a smooth scroll is under way (its timer runs)
  TScrollMotion motion_;  // its speed along the way
  bool smooth_ = true;
  int hoverEntry_ = -1, hoverLink_ = -1;
  bool pointerInside_ = false;  // between a mouse move over the view and its leaving
  POINT pointer_{};             // where the pointer was last seen, client coordinates
  // Selection by dragging: the entries from the press to the pointer.
  bool pressed_ = false, selecting_ = false;
  POINT pressPoint_{};
  int selectFirst_ = -1, selectLast_ = -1;
};

}  // namespace ravo
