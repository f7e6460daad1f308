#include "desktop/ScrollMotion.h"

#include <algorithm>
#include <cstdlib>

namespace ravo {

namespace {
// The top speed, in parts of the acceleration range a step: a scroll of a
// client height or more reaches it after a few steps.
constexpr int kTopSpeedDivisor = 4;
}  // namespace

void TScrollMotion::SetRanges(int acceleration, int deceleration) {
  acceleration_ = std::max(acceleration, 1);
  deceleration_ = std::max(deceleration, 1);
}

void TScrollMotion::Start(int from, int to) {
  from_ = from;
  to_ = to;
}

int TScrollMotion::Next(int position) const {
  const int remaining = std::abs(to_ - position);
  if (remaining == 0) return position;
  const long long topSpeed = std::max(acceleration_ / kTopSpeedDivisor, 1);
  const long long travelled = std::abs(position - from_);
  // Rising from the start, falling towards the end, never above the top.
  const long long rising = travelled * topSpeed / acceleration_ + 1;
  const long long falling = static_cast<long long>(remaining) * topSpeed / deceleration_ + 1;
  const int step = static_cast<int>(std::min({rising, falling, topSpeed, static_cast<long long>(remaining)}));
  return position + (to_ > position ? step : -step);
}

}  // namespace ravo
