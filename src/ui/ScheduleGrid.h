// The schedule grid: a child window of our own that draws the cells of a
// TScheduleGridModel (labels in the first row and column, green allowed and
// red refused hours, the background colour while disabled), scrolls its hour
// rows, and turns clicks into the model's mouse rules.  After a click that
// changed cells it sends its parent WM_COMMAND (id, kScheduleGridChanged).
#pragma once

#include <windows.h>

#include "desktop/ScheduleGridModel.h"
#include "ui/Window.h"

namespace ravo {

inline constexpr WORD kScheduleGridChanged = 1;

class ScheduleGrid : public Window {
 public:
  static constexpr COLORREF kAllowedColour = RGB(0, 128, 0);
  static constexpr COLORREF kRefusedColour = RGB(255, 0, 0);

  explicit ScheduleGrid(TScheduleGridModel& model) : model_(model) {}
  ~ScheduleGrid() override;

  // A child of `parent` at a rectangle in 96-DPI design pixels, scaled by
  // `dpi`; created disabled, as the schedule box starts unchecked.  Without a
  // font it uses its own 12-pixel one (WM_SETFONT replaces it; the caller
  // keeps owning a font it passes).
  bool Create(HWND parent, int id, RECT design, int dpi, HFONT font = nullptr);
  // The colour of the page behind the grid, which the disabled hours and the
  // room beyond the cells show (the button face colour unless set).
  void SetBackground(COLORREF colour);
  // Enables or disables the window and repaints it (disabled: the hours are
  // drawn in the background colour and clicks do not reach it).
  void SetEnabled(bool enabled);
  // Where every press leaves the keyboard focus (the group box around the
  // grid); the parent when none was set.
  void SetFocusTarget(HWND target) { focusTarget_ = target; }
  // The wheel rule of the schedule page: when the grid is enabled and the
  // screen point is over it, moves the top row three rows a notch.  True when
  // it applied.
  bool Wheel(int wheelDelta, POINT screenPoint);
  int TopRow() const { return geometry_.topRow; }
  // Limited to the rows that keep the last hour in view.
  void SetTopRow(int row);
  // Where the cells stand in client pixels.
  const TGridGeometry& Geometry() const { return geometry_; }
  // Repaints after the model was changed from outside.
  void Refresh();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int Scale(int design) const { return MulDiv(design, dpi_, 96); }
  COLORREF Background() const { return background_ == CLR_INVALID ? GetSysColor(COLOR_BTNFACE) : background_; }
  void Layout();
  void UpdateScrollBar();
  int ClientHeight() const;
  void Paint(HDC dc, const RECT& area);
  void DrawLabel(HDC dc, TGridCell cell, const TGridRect& rect);
  void MouseDown(bool left, int x, int y);
  void InvalidateChange(TGridChange change, TGridCell cell);
  void Scroll(int code);

  TScheduleGridModel& model_;
  TGridGeometry geometry_;
  HFONT font_ = nullptr;
  HFONT ownFont_ = nullptr;
  HWND focusTarget_ = nullptr;
  COLORREF background_ = CLR_INVALID;
  int dpi_ = 96;
};

}  // namespace ravo
