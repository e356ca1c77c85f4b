#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "game/foundation/int_range.h"
#include "game/picture/picture_slot.h"

/// Where the anchor point lies inside a drawn size W x H: the offset from the picture's top-left corner.
struct AnchorOffset {
  double x, y;
};

[[nodiscard]] constexpr AnchorOffset AnchorOffsetOf(int anchor, double w, double h) {
  switch (anchor) {
    case kAnchorCentre:
      return {w / 2, h / 2};
    case kAnchorBottomLeft:
      return {0, h};
    case kAnchorTopRight:
      return {w, 0};
    case kAnchorBottomRight:
      return {w, h};
    case kAnchorTopCentre:
      return {w / 2, 0};
    case kAnchorBottomCentre:
      return {w / 2, h};
    default:
      return {0, 0};
  }
}

/// Frames left and frames in all of a picture's motion, as interpolation reads them: left >= 0, total >= 1.
struct MotionProgress {
  int32_t left, total;
  explicit MotionProgress(const Game_PictureSlot& p)
      : left(std::max(0, p.remainingFrames)), total(std::max(1, p.totalFrames)) {}
  /// target + (start - target) x left / total, in doubles.
  [[nodiscard]] double At(double target, double start) const { return target + (start - target) * left / total; }
  /// The same in integers, the division truncating and the result held to the int range (a saved count of frames
  /// left may exceed the total).
  [[nodiscard]] int32_t AtInt(int32_t target, int32_t start) const {
    return Saturate(target + (static_cast<int64_t>(start) - target) * left / total);
  }
};

/// A colour percentage p (0..200) as the offset 2.55 x (p - 100) truncated toward zero, in whole numbers so that 0
/// and 200 reach -255 and 255 exactly, as a show gives them.
[[nodiscard]] constexpr int32_t ColorOffsetOfPercent(int32_t percent) { return (percent - 100) * 255 / 100; }

/// The frames a transition has left after a step of `step` frames; a script may give any count, so the lowest one
/// stays where it is.
[[nodiscard]] constexpr int32_t FramesLeftAfter(int32_t remaining, int32_t step) {
  return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, int64_t{remaining} - step));
}

/// Twice a period, where a shake starts each swing and a zoom pulse each cycle: a script may make the period as
/// long as it likes, the longest staying at the largest count.
[[nodiscard]] constexpr int32_t TwoPeriods(int32_t period) { return Saturate(2 * int64_t{period}); }

/// Radians of an angle in tenths of a degree.
constexpr double kPictureAnglePi = 3.1415926535;
[[nodiscard]] constexpr double AngleRadians(int64_t tenths) {
  return static_cast<double>(tenths) * kPictureAnglePi / 1800.0;
}

/// Whether drawing turns a picture whose target and start angles (offsets included) are these: unless both are the
/// same whole number of turns. A turned picture records its unturned, unscrolled rectangle as its last draw.
[[nodiscard]] constexpr bool DrawsTurned(int32_t targetAngle, int32_t startAngle) {
  return !(targetAngle == startAngle && targetAngle % 3600 == 0);
}
