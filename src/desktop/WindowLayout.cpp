#include "desktop/WindowLayout.h"

#include <algorithm>

namespace ravo {

int TWindowLayout::Scale(int design) const { return (design * dpi_ + 48) / 96; }

int TWindowLayout::UpperLimit() const { return 3 * rowHeight_ + Scale(71) + 2; }

// The console panel keeps 50 pixels below the bar.
int TWindowLayout::LowerLimit() const { return clientHeight_ - Scale(50) - BarHeight(); }

int TWindowLayout::MinimumClientHeight() const { return UpperLimit() + BarHeight() + Scale(50); }

// A panel height from the settings can be anything: one that puts the bar
// below its lower limit (a negative one would hide bar and console for good,
// and be stored again) is brought up to it, as one above the upper limit is
// brought down.
void TWindowLayout::Resize(int clientWidth, int clientHeight) {
  clientWidth_ = clientWidth;
  clientHeight_ = clientHeight;
  // Compared as heights, so that no stored extreme overflows.
  if (panelHeight_ < Scale(50)) panelHeight_ = Scale(50);  // the bar at its lower limit
  if (panelHeight_ > clientHeight_ - UpperLimit() - BarHeight()) {
    panelHeight_ = clientHeight_ - UpperLimit() - BarHeight();
  }
}

void TWindowLayout::Drag(int splitterTop) {
  const int top = std::max(UpperLimit(), std::min(splitterTop, LowerLimit()));
  panelHeight_ = clientHeight_ - top - BarHeight();
}

TRect TWindowLayout::Panel() const { return {0, clientHeight_ - panelHeight_, clientWidth_, panelHeight_}; }

TRect TWindowLayout::Bar() const { return {0, Panel().top - BarHeight(), clientWidth_, BarHeight()}; }

TRect TWindowLayout::List() const {
  const int top = Scale(71);
  return {Scale(8), top, clientWidth_ - Scale(16), std::max(0, Bar().top - top)};
}

TRect TWindowLayout::Console() const {
  const TRect panel = Panel();
  return {Scale(8), panel.top + Scale(1), clientWidth_ - Scale(16), std::max(0, panel.height - Scale(9))};
}

TRect TWindowLayout::Button1() const { return {clientWidth_ - Scale(83), Scale(5), Scale(75), Scale(25)}; }

TRect TWindowLayout::Button2() const {
  return {clientWidth_ - Scale(83), Bar().top + Scale(3), Scale(75), Scale(25)};
}

TRect TWindowLayout::HelpButton() const {
  return {clientWidth_ - Scale(109), Bar().top + Scale(4), Scale(23), Scale(22)};
}

TRect TWindowLayout::Bevel() const { return {Scale(8), Scale(48), clientWidth_ - Scale(16), 2}; }

}  // namespace ravo
