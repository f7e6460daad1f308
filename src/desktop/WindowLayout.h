// The main window's geometry: the host list above, the splitter bar with the
// address and the options button, the console panel below, and the limits
// that keep three rows of the list and 50 pixels of console in view.  Design
// pixels at 96 DPI are scaled by the window's DPI.
#pragma once

namespace ravo {

struct TRect {
  int left = 0, top = 0, width = 0, height = 0;
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
};

class TWindowLayout {
 public:
  // The design sizes: client area 377 x 425, console panel 129 high.
  static constexpr int kDesignClientWidth = 377;
  static constexpr int kDesignClientHeight = 425;
  static constexpr int kDesignPanelHeight = 129;

  explicit TWindowLayout(int dpi = 96) : dpi_(dpi) {}

  int Scale(int design) const;
  // The first row's height sets the upper limit of the splitter bar.
  void SetRowHeight(int pixels) { rowHeight_ = pixels < 0 ? -pixels : pixels; }
  // The console panel's height ("RavoSplitter"), as stored.
  void SetPanelHeight(int pixels) { panelHeight_ = pixels; }
  int PanelHeight() const { return panelHeight_; }

  // A new client size (FormResize): a bar pushed above its upper limit
  // moves down to it, one below its lower limit up to it.
  void Resize(int clientWidth, int clientHeight);
  // The bar dragged to a top edge, kept within its limits.
  void Drag(int splitterTop);

  int UpperLimit() const;  // the lowest top the bar may have
  int LowerLimit() const;  // the highest top the bar may have
  // The smallest client height that keeps both limits.
  int MinimumClientHeight() const;

  TRect List() const;
  TRect Bar() const;
  TRect Panel() const;
  TRect Console() const;
  TRect Button1() const;   // "編輯(&E)"
  TRect Button2() const;   // "選項(&O)", on the bar
  TRect HelpButton() const;  // on the bar
  TRect Bevel() const;
  int BarHeight() const { return Scale(31); }
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

 private:
  int dpi_;
  int rowHeight_ = 16;
  int clientWidth_ = 377, clientHeight_ = 425;
  int panelHeight_ = 129;
};

}  // namespace ravo
