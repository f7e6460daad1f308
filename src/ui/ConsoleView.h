// The console: a window of our own that draws the entries of TConsoleModel
// (time stamp, inline images, links, colours), scrolls, follows the newest
// entry, selects by dragging and copies the selection, and raises the link
// event with the link's name.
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

  bool Create(HWND parent, HFONT font, int dpi);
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
  bool AtBottom() const;
  int ScrollTop() const { return top_; }

  std::function<void(const std::string& name)> OnLink;
  // The wheel, offered to the owner first (true: it has handled it).
  std::function<bool(WPARAM wParam, LPARAM lParam)> OnWheel;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int TextWidth(const std::string& text) override;
  int LineHeight() override;
  int ImageSize() override;

  void Paint(HDC dc, const RECT& area);
  int ClientHeight() const;
  void SetTop(int top);
  void UpdateScrollBar();
  void Animate();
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
  TScrollMotion motion_;  // its speed along the way
  bool smooth_ = true;
  int hoverEntry_ = -1, hoverLink_ = -1;
  // Selection by dragging: the entries from the press to the pointer.
  bool pressed_ = false, selecting_ = false;
  POINT pressPoint_{};
  int selectFirst_ = -1, selectLast_ = -1;
};

}  // namespace ravo
