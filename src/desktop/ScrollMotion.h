// The motion of a smooth scroll: it speeds up over the acceleration range
// from where it started, slows down over the deceleration range before where
// it ends, and keeps its top speed between them.  The console sets both
// ranges from its client height whenever it is resized.
#pragma once

namespace ravo {

class TScrollMotion {
 public:
  void SetRanges(int acceleration, int deceleration);
  int AccelerationRange() const { return acceleration_; }
  int DecelerationRange() const { return deceleration_; }
  // A new scroll from `from` to `to`.
  void Start(int from, int to);
  // The scroll under way goes on to another end.
  void Retarget(int to) { to_ = to; }
  // The text moved by `delta` pixels under the scroll (entries dropped above):
  // its start and end move with it, so its speed is kept.
  void Shift(int delta) {
    from_ += delta;
    to_ += delta;
  }
  // The position after one more step from `position`; the target at the end.
  int Next(int position) const;
  int Target() const { return to_; }

 private:
  int acceleration_ = 1, deceleration_ = 2;
  int from_ = 0, to_ = 0;
};

}  // namespace ravo
