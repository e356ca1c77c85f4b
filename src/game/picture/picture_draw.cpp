#include "game/picture/picture_draw.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/map/map_state.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_geometry.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_text_draw.h"
#include "game/picture/picture_window.h"
#include "game/picture/screen_mask.h"
#include "game/shell/settings.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/mask.h"

namespace {

/// Picture blend modes 0..4 as library blend codes; 5..14 blend like mode 0.
constexpr std::array<int, 5> kLibraryBlendOf = {1, 2, 3, 11, 10};
constexpr int kLibraryAlpha = 1;
constexpr int kLibraryAdd = 2;
/// Game data from this version on draws rotated images with separate axis zooms about their centre.
constexpr uint16_t kAxisZoomRotationVersion = 230;
/// Added to positions while the geometry is computed, so that truncation rounds down for every on-screen value.
constexpr int32_t kBias = 10000;
/// 2^30 window pixels: far beyond any screen, and a float that every drawer can turn back into an int.
constexpr double kFarthestWindowPixel = 1 << 30;

[[nodiscard]] int LibraryBlend(int32_t mode) {
  return mode >= 0 && mode < static_cast<int32_t>(kLibraryBlendOf.size()) ? kLibraryBlendOf[static_cast<size_t>(mode)]
                                                                          : kLibraryAlpha;
}

[[nodiscard]] int32_t AtLeastOne(int32_t v) { return v < 1 ? 1 : v; }

/// The effect colour offsets (flash, pulse, tone and blink) added to the picture's own colour, per channel.
[[nodiscard]] std::array<int32_t, 3> EffectColorOffsets(const Game_PictureSlot& p) {
  std::array<int32_t, 3> offset{};
  for (int c = 0; c < 3; ++c) {
    int32_t& o = offset[static_cast<size_t>(c)];
    if (p.flashCounter >= 1) {
      o += WholeInRange(2 * 2.55 * (PackedColorPart(p.flashColor, c) - 100) * p.flashCounter /
                        AtLeastOne(p.flashDuration));
    }
    if (p.pulseCounter >= 1) {
      const int32_t h = AtLeastOne(p.pulseDuration / 2);
      const double f = static_cast<double>(h - std::abs(p.pulseCounter - h)) / h;
      o = WholeInRange(2.55 * (PackedColorPart(p.pulseColor, c) - 100) * f + o);
    }
    const int32_t t = PackedColorPart(p.toneTarget, c);
    const int32_t tone =
        p.toneCounter < 1
            ? t
            : Saturate(t - int64_t{t - PackedColorPart(p.toneStart, c)} * p.toneCounter / AtLeastOne(p.toneDuration));
    o = WholeInRange(2 * 2.55 * (tone - 100) + o);
    if (p.blinkPeriod >= 1 && (p.blinkMode == 0 || p.blinkMode == 1)) {
      // A saved phase may lie anywhere: the distance is taken in 64 bits.
      const int64_t d =
          p.blinkMode == 0 ? std::abs(int64_t{p.blinkPhase} - p.blinkPeriod) : int64_t{p.blinkPeriod} - p.blinkPhase;
      o = WholeInRange(2 * 2.55 * (PackedColorPart(p.blinkColor, c) - 100) * static_cast<double>(d) / p.blinkPeriod +
                       o);
    }
  }
  return offset;
}

struct Vec2i {
  int32_t x = 0, y = 0;
};

/// The two ends of the motion (target T, start S) as this draw sees them, effects included: positions and corners
/// in whole pixels (biased while the geometry is computed), angles, opacities and zooms.
struct MotionEnds {
  int32_t xT = 0, xS = 0, yT = 0, yS = 0;
  std::array<int32_t, 4> cxT{}, cxS{}, cyT{}, cyS{};
  int32_t aT = 0, aS = 0, oT = 0, oS = 0;
  double zxT = 100, zxS = 100, zyT = 100, zyS = 100;
};

/// The screen-space effects applied after the shape: the position offset with the shake, and the point zoom
/// (percent `percent` about the centre).
struct ScreenSpaceEffects {
  int32_t offsetX = 0, offsetY = 0;
  int32_t centreX = 0, centreY = 0, percent = 100;
};

/// Everything one draw computes before it touches the library.
struct PictureFrame {
  enum class Shape { kAxisAligned, kRotated, kCorners, kWindow, kText } shape = Shape::kAxisAligned;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::array<Vec2i, 4> corners{};   // top-left, top-right, bottom-left, bottom-right
  int32_t angle = 0;                // tenths of a degree, interpolated
  double zoomX = 100, zoomY = 100;  // interpolated
  double rateT = 100, rateS = 100;  // the single rate of old rotated draws, before interpolation
  int32_t opacity = 0;
  double textX = 0, textY = 0;  // a text picture's origin, window pixels
};

/// A picture that erases itself at the end of its motion stays where it is going.
void HoldAtTargetWhileErasing(Game_PictureSlot& p) {
  if (!p.eraseAtEnd) return;
  p.cornerStartX = p.cornerTargetX;
  p.cornerStartY = p.cornerTargetY;
  p.startX = p.targetX;
  p.startY = p.targetY;
  p.startZoomX = p.targetZoomX;
  p.startZoomY = p.targetZoomY;
  p.startAngle = p.targetAngle;
}

[[nodiscard]] MotionEnds ReadMotionEnds(const Game_PictureSlot& p) {
  MotionEnds e;
  e.xT = WholeInRange(p.targetX), e.xS = WholeInRange(p.startX), e.yT = WholeInRange(p.targetY),
  e.yS = WholeInRange(p.startY);
  for (size_t i = 0; i < 4; ++i) {
    e.cxT[i] = WholeInRange(p.cornerTargetX[i]), e.cxS[i] = WholeInRange(p.cornerStartX[i]);
    e.cyT[i] = WholeInRange(p.cornerTargetY[i]), e.cyS[i] = WholeInRange(p.cornerStartY[i]);
  }
  e.aT = p.targetAngle, e.aS = p.startAngle, e.oT = p.targetOpacity, e.oS = p.startOpacity;
  e.zxT = p.targetZoomX, e.zxS = p.startZoomX, e.zyT = p.targetZoomY, e.zyS = p.startZoomY;
  return e;
}

/// Position offset and shake, a triangle wave: 0 at phase 0, the amplitude at phase P, 0 again at 2P. Then the point
/// zoom, gliding while its counter runs.
[[nodiscard]] ScreenSpaceEffects ReadScreenSpaceEffects(const Game_PictureSlot& p) {
  ScreenSpaceEffects s;
  int32_t& ox = s.offsetX;
  int32_t& oy = s.offsetY;
  ox = CurrentEffectValue(p.offsetTargetX, p.offsetStartX, p.offsetCounter, p.offsetDuration);
  oy = CurrentEffectValue(p.offsetTargetY, p.offsetStartY, p.offsetCounter, p.offsetDuration);
  if (p.shakeCount >= 1) {
    const int32_t dir = (p.shakeCount & 1) ? 1 : -1;
    // In 64 bits: a script may ask for any amplitude.
    const int64_t period = AtLeastOne(p.shakePeriod), q = p.shakePhase;
    const int64_t ax = p.shakeAmplitudeX, ay = p.shakeAmplitudeY;
    if (q < period) {
      ox = Saturate(ox + ax * q / period * dir);
      oy = Saturate(oy + ay * q / period * dir);
    } else {
      ox = Saturate(ox + (ax - (q - period) * ax / period) * dir);
      oy = Saturate(oy + (ay - (q - period) * ay / period) * dir);
    }
  }
  if (p.zoomPercentTarget != 100 || p.zoomPercentStart != 100) {
    if (p.zoomCentreCounter <= 0) {
      s.centreX = p.zoomCentreTargetX, s.centreY = p.zoomCentreTargetY, s.percent = p.zoomPercentTarget;
    } else {
      s.centreX =
          CurrentEffectValue(p.zoomCentreTargetX, p.zoomCentreStartX, p.zoomCentreCounter, p.zoomCentreDuration);
      s.centreY =
          CurrentEffectValue(p.zoomCentreTargetY, p.zoomCentreStartY, p.zoomCentreCounter, p.zoomCentreDuration);
      s.percent =
          CurrentEffectValue(p.zoomPercentTarget, p.zoomPercentStart, p.zoomCentreCounter, p.zoomCentreDuration);
    }
  }
  return s;
}

/// The zoom multiplier and the zoom pulse scale both ends' zooms.
void ApplyZoomEffects(const Game_PictureSlot& p, MotionEnds& e) {
  if (p.effectActiveZoom) {
    const int32_t mx = CurrentEffectValue(p.zoomMulTargetX, p.zoomMulStartX, p.zoomMulCounter, p.zoomMulDuration);
    const int32_t my = CurrentEffectValue(p.zoomMulTargetY, p.zoomMulStartY, p.zoomMulCounter, p.zoomMulDuration);
    e.zxT *= mx / 100.0, e.zxS *= mx / 100.0, e.zyT *= my / 100.0, e.zyS *= my / 100.0;
  }
  if (p.zoomPulsePeriod != 0 && p.zoomPulseCounter >= 0) {
    const int64_t t = p.zoomPulsePeriod - std::abs(int64_t{p.zoomPulseCounter} - p.zoomPulsePeriod);
    const auto growX = std::trunc(static_cast<double>(p.zoomPulseX) * static_cast<double>(t) / p.zoomPulsePeriod);
    const auto growY = std::trunc(static_cast<double>(p.zoomPulseY) * static_cast<double>(t) / p.zoomPulsePeriod);
    e.zxT += growX, e.zxS += growX, e.zyT += growY, e.zyS += growY;
  }
}

void ApplyAngleAndOpacityOffsets(const Game_PictureSlot& p, MotionEnds& e) {
  if (!p.effectActiveAngleOpacity) return;
  const int32_t da =
      CurrentEffectValue(p.angleOffsetTarget, p.angleOffsetStart, p.angleOffsetCounter, p.angleOffsetDuration);
  const int32_t dp =
      CurrentEffectValue(p.opacityOffsetTarget, p.opacityOffsetStart, p.opacityOffsetCounter, p.opacityOffsetDuration);
  Shift(e.aT, da), Shift(e.aS, da), Shift(e.oT, dp), Shift(e.oS, dp);
}

/// The picture is displaced by its pivot vector turned by its angle and scaled by its zoom.
void ApplyPivot(const Game_PictureSlot& p, const MotionProgress& m, MotionEnds& e) {
  if (!p.effectActivePivot) return;
  const double theta = AngleRadians(e.aT + (static_cast<int64_t>(e.aS) - e.aT) * m.left / m.total);
  const double zx = m.At(e.zxT, e.zxS), zy = m.At(e.zyT, e.zyS);
  const int32_t px = CurrentEffectValue(p.pivotTargetX, p.pivotStartX, p.pivotCounter, p.pivotDuration);
  const int32_t py = CurrentEffectValue(p.pivotTargetY, p.pivotStartY, p.pivotCounter, p.pivotDuration);
  const int32_t dx = WholeInRange((std::cos(theta) * px * zx - std::sin(theta) * py * zy) / 100);
  const int32_t dy = WholeInRange((std::sin(theta) * px * zx + std::cos(theta) * py * zy) / 100);
  Shift(e.xT, dx), Shift(e.xS, dx), Shift(e.yT, dy), Shift(e.yS, dy);
  for (size_t i = 0; i < 4; ++i) Shift(e.cxT[i], dx), Shift(e.cxS[i], dx), Shift(e.cyT[i], dy), Shift(e.cyS[i], dy);
}

/// The drawn sizes of the pattern at both ends.
struct DrawnSizes {
  double wT, wS, hT, hS;
};

/// The near edges of an unrotated box whose anchor glides between the two ends.
[[nodiscard]] std::pair<double, double> NearEdges(const Game_PictureSlot& p, const MotionProgress& m,
                                                  const MotionEnds& e, const DrawnSizes& size) {
  const AnchorOffset t = AnchorOffsetOf(p.anchor, size.wT, size.hT);
  const AnchorOffset s = AnchorOffsetOf(p.startAnchor, size.wS, size.hS);
  const double ex = e.xT - t.x, ey = e.yT - t.y;
  return {ex + ((e.xS - s.x) - ex) * m.left / m.total, ey + ((e.yS - s.y) - ey) * m.left / m.total};
}

void FrameWindow(const Game_PictureSlot& p, const MotionProgress& m, const MotionEnds& e, PictureFrame& f) {
  f.shape = PictureFrame::Shape::kWindow;
  const auto [nx, ny] = NearEdges(
      p, m, e, {p.columns * e.zxT / 100, p.columns * e.zxS / 100, p.rows * e.zyT / 100, p.rows * e.zyS / 100});
  f.x1 = WholeInRange(nx), f.y1 = WholeInRange(ny);
  const bool rightOnAnchor = p.anchor == kAnchorTopRight || p.anchor == kAnchorBottomRight;
  const bool bottomOnAnchor =
      p.anchor == kAnchorBottomLeft || p.anchor == kAnchorBottomRight || p.anchor == kAnchorBottomCentre;
  const double halfX = p.anchor == kAnchorTopLeft || p.anchor == kAnchorBottomLeft ? 0.5 : 0.0;
  const double halfY = p.anchor == kAnchorTopLeft ? 0.5 : 0.0;
  f.x2 = rightOnAnchor ? m.AtInt(e.xT, e.xS) : WholeInRange(nx + p.columns * f.zoomX / 100 + halfX);
  f.y2 = bottomOnAnchor ? m.AtInt(e.yT, e.yS) : WholeInRange(ny + p.rows * f.zoomY / 100 + halfY);
}

/// The text turns about its own top-left origin, placed so that the box turns about its centre.
void FrameText(const Game_PictureSlot& p, const MotionProgress& m, const MotionEnds& e, const DrawnSizes& size,
               int32_t k, PictureFrame& f) {
  f.shape = PictureFrame::Shape::kText;
  const AnchorOffset t = AnchorOffsetOf(p.anchor, size.wT, size.hT);
  const AnchorOffset s = AnchorOffsetOf(p.startAnchor, size.wS, size.hS);
  const double cx = m.At(static_cast<double>(e.xT) - kBias - t.x + size.wT / 2,
                         static_cast<double>(e.xS) - kBias - s.x + size.wS / 2);
  const double cy = m.At(static_cast<double>(e.yT) - kBias - t.y + size.hT / 2,
                         static_cast<double>(e.yS) - kBias - s.y + size.hS / 2);
  const double wd = m.At(size.wT, size.wS), hd = m.At(size.hT, size.hS);
  const double theta = AngleRadians(f.angle);
  const double ux = std::cos(theta) * wd / 2 - std::sin(theta) * hd / 2;
  const double uy = std::sin(theta) * wd / 2 + std::cos(theta) * hd / 2;
  f.textX = (cx - ux) * k;
  f.textY = (cy - uy) * k;
  f.x1 = f.y1 = f.x2 = f.y2 = kBias;
  for (auto& c : f.corners) c.x = c.y = kBias;
}

/// The four corners glide, turn about their centre and zoom from it.
void FrameCorners(const MotionProgress& m, const MotionEnds& e, PictureFrame& f) {
  f.shape = PictureFrame::Shape::kCorners;
  std::array<Vec2i, 4> c{};
  int64_t sx = 0, sy = 0;  // Four corners anywhere in the int range.
  for (size_t i = 0; i < 4; ++i) {
    c[i].x = m.AtInt(Saturate(int64_t{e.cxT[i]} + kBias), Saturate(int64_t{e.cxS[i]} + kBias));
    c[i].y = m.AtInt(Saturate(int64_t{e.cyT[i]} + kBias), Saturate(int64_t{e.cyS[i]} + kBias));
    sx += c[i].x, sy += c[i].y;
  }
  const auto cx4 = static_cast<double>(sx / 4), cy4 = static_cast<double>(sy / 4);
  const double theta = AngleRadians(f.angle);
  const double cs = std::cos(theta), sn = std::sin(theta);
  for (size_t i = 0; i < 4; ++i) {
    const int32_t rx = WholeInRange(cs * (c[i].x - cx4) + cx4 - sn * (c[i].y - cy4));
    const int32_t ry = WholeInRange(cs * (c[i].y - cy4) + cy4 + sn * (c[i].x - cx4));
    f.corners[i].x = WholeInRange((rx - cx4) * f.zoomX / 100 + cx4);
    f.corners[i].y = WholeInRange((ry - cy4) * f.zoomY / 100 + cy4);
  }
}

/// A turned picture is placed by its centre: the offset from the anchor point, in half sizes of the drawn pattern
/// (x to the right, y down). The last row serves every anchor number that names none.
struct HalfSizes {
  int8_t u, v;
};
constexpr size_t kAnchorRows = 8;
constexpr std::array<HalfSizes, kAnchorRows> kTurnedCentreAtTarget{{
    {1, 1},    // top left
    {0, 0},    // centre
    {1, -1},   // bottom left
    {-1, 1},   // top right
    {-1, -1},  // bottom right
    {1, 0},    // top centre
    {1, -2},   // bottom centre
    {1, 1},    // any other
}};
/// At the start end the offset also depends on the target's anchor: a right-side start keeps its side only toward a
/// right-side target, and toward a top or bottom centre target only a bottom start moves up.
struct StartHalfSizes {
  int8_t u, uTowardRight, v, vTowardCentre;
};
constexpr std::array<StartHalfSizes, kAnchorRows> kTurnedCentreAtStart{{
    {1, 1, 1, 0},     // top left
    {0, 0, 0, 0},     // centre
    {1, 1, -1, -2},   // bottom left
    {1, -1, 1, 0},    // top right
    {1, -1, -1, -2},  // bottom right
    {0, 0, 0, 0},     // top centre
    {0, 0, -2, -2},   // bottom centre
    {1, 1, 0, 0},     // any other
}};

[[nodiscard]] size_t AnchorRow(int anchor) {
  return anchor >= 0 && anchor < static_cast<int>(kAnchorRows) - 1 ? static_cast<size_t>(anchor) : kAnchorRows - 1;
}

/// `halves` half sizes of `size`.
[[nodiscard]] double Halves(int8_t halves, double size) {
  switch (halves) {
    case 1:
      return size / 2;
    case -1:
      return -size / 2;
    case -2:
      return -size;
    default:
      return 0;
  }
}

void FrameTurned(const Game_PictureSlot& p, const MotionProgress& m, const MotionEnds& e, const DrawnSizes& size,
                 const ScreenSpaceEffects& screen, PictureFrame& f) {
  f.shape = PictureFrame::Shape::kRotated;
  const int a = p.anchor;
  const HalfSizes target = kTurnedCentreAtTarget[AnchorRow(a)];
  const StartHalfSizes start = kTurnedCentreAtStart[AnchorRow(p.startAnchor)];
  const bool towardRight = a == kAnchorTopRight || a == kAnchorBottomRight;
  const bool towardCentre = a == kAnchorTopCentre || a == kAnchorBottomCentre;
  const double uT = Halves(target.u, size.wT), vT = Halves(target.v, size.hT);
  const double uS = Halves(towardRight ? start.uTowardRight : start.u, size.wS);
  const double vS = Halves(towardCentre ? start.vTowardCentre : start.v, size.hS);
  f.x1 = WholeInRange(m.At(e.xT + uT, e.xS + uS));
  f.y1 = WholeInRange(m.At(e.yT + vT, e.yS + vS));
  f.rateT = screen.percent * (e.zxT == 100 ? e.zyT : e.zxT) / 100;
  f.rateS = screen.percent * (e.zxS == 100 ? e.zyS : e.zxS) / 100;
}

void FrameBox(const Game_PictureSlot& p, const MotionProgress& m, const MotionEnds& e, const DrawnSizes& size,
              PictureFrame& f) {
  const auto [nx, ny] = NearEdges(p, m, e, size);
  f.x1 = WholeInRange(nx), f.y1 = WholeInRange(ny);
  f.x2 = WholeInRange(f.x1 + p.patternWidth * f.zoomX / 100);
  f.y2 = WholeInRange(f.y1 + p.patternHeight * f.zoomY / 100);
}

/// The frame's shape and place in unbiased game pixels, before the map scroll and the screen-space effects.
[[nodiscard]] PictureFrame ShapeFrame(const Game_PictureSlot& p, const MotionProgress& m, MotionEnds& e,
                                      const ScreenSpaceEffects& screen, int32_t k, bool turned) {
  for (int32_t* v : {&e.xT, &e.xS, &e.yT, &e.yS}) *v = Saturate(int64_t{*v} + kBias);  // The far edge stays there.
  PictureFrame f;
  f.angle = m.AtInt(e.aT, e.aS);
  f.zoomX = static_cast<float>(m.At(e.zxT, e.zxS));
  f.zoomY = static_cast<float>(m.At(e.zyT, e.zyS));
  const DrawnSizes size{p.patternWidth * e.zxT / 100, p.startPatternWidth * e.zxS / 100, p.patternHeight * e.zyT / 100,
                        p.startPatternHeight * e.zyS / 100};
  if (p.isWindow) {
    FrameWindow(p, m, e, f);
  } else if (p.isText) {
    FrameText(p, m, e, size, k, f);
  } else if (p.cornerMode) {
    FrameCorners(m, e, f);
  } else if (turned) {
    FrameTurned(p, m, e, size, screen, f);
  } else {
    FrameBox(p, m, e, size, f);
  }
  const auto unbias = [](int32_t& v) { v = Saturate(int64_t{v} - kBias); };  // The far edge stays there.
  for (int32_t* v : {&f.x1, &f.y1, &f.x2, &f.y2, &e.xT, &e.xS, &e.yT, &e.yS}) unbias(*v);
  for (auto& c : f.corners) unbias(c.x), unbias(c.y);
  return f;
}

/// On a looping map the frame is moved by whole map periods until its reference point lies on the screen: the
/// left (top) edge, a text's origin, or the corners' centre.
void WrapOnLoopingMap(Game_PictureSlot& p, PictureFrame& f, int32_t k, int32_t mapSize, int32_t screen,
                      bool horizontal) {
  // A map file may be wider than the int range in pixels: the period is taken in 64 bits.
  const int64_t period = int64_t{mapSize} * g_GameSettings.tile_size;
  const int64_t l = (screen - period) / 2;
  const int64_t limit = l < 0 ? 0 : -l;
  int64_t moved = 0;  // Whole periods: the offset is held to the int range once, after both passes.
  for (int pass = 0; pass < 2; ++pass) {
    int32_t ref = horizontal ? f.x1 : f.y1;
    const bool text = f.shape == PictureFrame::Shape::kText;
    if (text) ref = WholeInRange(horizontal ? f.textX : f.textY);
    if (f.shape == PictureFrame::Shape::kCorners) {
      int64_t sum = 0;
      for (const auto& c : f.corners) sum += horizontal ? c.x : c.y;
      ref = static_cast<int32_t>(sum / 4);
    }
    const bool below = f.shape == PictureFrame::Shape::kCorners && !horizontal ? ref <= limit : ref < limit;
    const int64_t shift = below ? period : ref > screen ? -period : 0;
    if (shift == 0) continue;
    moved += shift;
    if (text) {
      // The shift is in window pixels; the offsets stay in game pixels.
      (horizontal ? f.textX : f.textY) += static_cast<double>(shift) * k;
    } else if (horizontal) {
      Shift(f.x1, shift), Shift(f.x2, shift);
      for (auto& c : f.corners) Shift(c.x, shift);
    } else {
      Shift(f.y1, shift), Shift(f.y2, shift);
      for (auto& c : f.corners) Shift(c.y, shift);
    }
  }
  Shift(horizontal ? p.wrapOffsetX : p.wrapOffsetY, moved);
}

/// A map-linked picture moves against the map scroll, and around a looping map.
void FollowMapScroll(Game_PictureSlot& p, PictureFrame& f, int32_t k) {
  if (!p.mapLinked) return;
  p.wrapOffsetX = p.wrapOffsetY = 0;
  const int32_t sx = g_MapState.scrollX / 4, sy = g_MapState.scrollY / 4;
  Shift(f.x1, -sx), Shift(f.x2, -sx), Shift(f.y1, -sy), Shift(f.y2, -sy);
  for (auto& c : f.corners) Shift(c.x, -sx), Shift(c.y, -sy);
  f.textX -= static_cast<double>(int64_t{g_MapState.scrollX} * k / 4);
  f.textY -= static_cast<double>(int64_t{g_MapState.scrollY} * k / 4);
  if (g_MapState.wrapX) WrapOnLoopingMap(p, f, k, g_MapState.GetWidth(), g_GameSettings.screen_width, true);
  if (g_MapState.wrapY) WrapOnLoopingMap(p, f, k, g_MapState.GetHeight(), g_GameSettings.screen_height, false);
}

/// The point zoom about its centre, then the position offset.
void ApplyScreenSpaceEffects(const ScreenSpaceEffects& s, int32_t k, PictureFrame& f) {
  const auto pointZoom = [&](int32_t v, int32_t centre, int32_t offset) {
    return Saturate(ZoomedAbout(v, centre, s.percent) + offset);
  };
  if (f.shape == PictureFrame::Shape::kCorners) {
    for (auto& c : f.corners) c.x = pointZoom(c.x, s.centreX, s.offsetX), c.y = pointZoom(c.y, s.centreY, s.offsetY);
  } else if (f.shape != PictureFrame::Shape::kText) {
    f.x1 = pointZoom(f.x1, s.centreX, s.offsetX), f.x2 = pointZoom(f.x2, s.centreX, s.offsetX);
    f.y1 = pointZoom(f.y1, s.centreY, s.offsetY), f.y2 = pointZoom(f.y2, s.centreY, s.offsetY);
  } else {
    f.textX +=
        (f.textX - static_cast<double>(s.centreX) * k) * (s.percent - 100.0) / 100 + static_cast<double>(k) * s.offsetX;
    f.textY +=
        (f.textY - static_cast<double>(s.centreY) * k) * (s.percent - 100.0) / 100 + static_cast<double>(k) * s.offsetY;
  }
}

/// What the picture queries read: the drawn corners, and the drawn box (a turned picture's or a text's unturned,
/// unscrolled one).
void RecordDrawnPlace(Game_PictureSlot& p, const MotionProgress& m, const MotionEnds& e, const PictureFrame& f,
                      const ScreenSpaceEffects& s, bool turned) {
  if (f.shape == PictureFrame::Shape::kCorners) {
    for (size_t i = 0; i < 4; ++i) p.lastDrawnCornerX[i] = f.corners[i].x, p.lastDrawnCornerY[i] = f.corners[i].y;
  }
  if ((turned && f.shape != PictureFrame::Shape::kWindow) || f.shape == PictureFrame::Shape::kText) {
    const double wT = p.patternWidth * e.zxT / 100, wS = p.startPatternWidth * e.zxS / 100;
    const double hT = p.patternHeight * e.zyT / 100, hS = p.startPatternHeight * e.zyS / 100;
    const AnchorOffset t = AnchorOffsetOf(p.anchor, wT, hT);
    const AnchorOffset st = AnchorOffsetOf(p.startAnchor, wS, hS);
    const double l = (e.xT - t.x) + ((e.xS - st.x) - (e.xT - t.x)) * m.left / m.total + s.offsetX;
    const double top = (e.yT - t.y) + ((e.yS - st.y) - (e.yT - t.y)) * m.left / m.total + s.offsetY;
    p.lastDrawnLeft = l, p.lastDrawnRight = l + p.patternWidth * f.zoomX / 100;
    p.lastDrawnTop = top, p.lastDrawnBottom = top + p.patternHeight * f.zoomY / 100;
  } else {
    p.lastDrawnLeft = f.x1, p.lastDrawnRight = f.x2, p.lastDrawnTop = f.y1, p.lastDrawnBottom = f.y2;
  }
}

/// The graph of the pattern shown, -1 for a window or a text (which draw otherwise); nothing when the pattern does
/// not exist.
[[nodiscard]] std::optional<int32_t> PatternGraph(const Game_PictureSlot& p, const PictureFrame& f) {
  if (f.shape == PictureFrame::Shape::kWindow || f.shape == PictureFrame::Shape::kText) return -1;
  const auto count = static_cast<int32_t>(p.patternGraphs.size());
  const int32_t pattern = p.animStepFrames > 0 ? std::min(p.animPattern, count) : p.pattern;
  if (pattern < 1 || pattern > count) return std::nullopt;
  return p.patternGraphs[static_cast<size_t>(pattern - 1)];
}

/// An unturned image wholly off the screen is not drawn (above it, only once its lower edge is above -10).
[[nodiscard]] bool OffScreen(const PictureFrame& f) {
  if (f.shape != PictureFrame::Shape::kAxisAligned) return false;
  return std::min(f.x1, f.x2) > GameScreenWidth() || std::min(f.y1, f.y2) > GameScreenHeight() ||
         std::max(f.x1, f.x2) < 0 || std::max(f.y1, f.y2) < -10;
}

/// One pass of the frame through the library in the blend and brightness set before it, `k` the window scale.
void DrawFrameOnce(const Game_PictureSlot& p, const MotionProgress& m, const PictureFrame& f, int32_t graph, int32_t k,
                   double percent) {
  // Window pixels of a game position, which may lie anywhere in the int range.
  const auto scaled = [k](int32_t v) { return Saturate(int64_t{v} * k); };
  // As a float for the drawers that take one, held to the farthest window pixel.
  const auto scaledF = [k](int32_t v) {
    return static_cast<float>(std::clamp(static_cast<double>(v) * k, -kFarthestWindowPixel, kFarthestWindowPixel));
  };
  const double theta = AngleRadians(f.angle);
  int32_t g = graph;
  const bool cut = p.cutActive != 0 && graph != -1;
  if (cut) g = ReZev::CreateSubGraph(p.cutX, p.cutY, p.cutWidth, p.cutHeight, graph);
  switch (f.shape) {
    case PictureFrame::Shape::kAxisAligned:
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawStretchGraph(scaled(f.x1), scaled(f.y1), scaled(f.x2), scaled(f.y2), g, 1);
      break;
    case PictureFrame::Shape::kRotated:
      if (g_BasicGameData.version < kAxisZoomRotationVersion) {
        const double rate = m.At(f.rateT, f.rateS) * 0.01 * k;
        // What fails to draw is missing from this frame only; the next frame draws it again.
        (void)ReZev::DrawGraphRotated(scaledF(f.x1), scaledF(f.y1), rate, theta, g, 1, 0, 0);
      } else {
        const float zxk = static_cast<float>(f.zoomX * 0.01 * k), zyk = static_cast<float>(f.zoomY * 0.01 * k);
        const bool centreAnchor = p.anchor == kAnchorTopCentre || p.anchor == kAnchorBottomCentre;
        const int32_t dx = centreAnchor ? WholeInRange(-static_cast<double>(p.patternWidth) * zxk * 0.5) : 0;
        const int32_t dy = centreAnchor ? WholeInRange(p.patternHeight * static_cast<double>(zyk) * 0.5) : 0;
        // What fails to draw is missing from this frame only; the next frame draws it again.
        (void)ReZev::DrawGraphRotatedAtPointF(Saturate(int64_t{scaled(f.x1)} + dx),
                                              Saturate(int64_t{scaled(f.y1)} + dy), p.patternWidth / 2,
                                              p.patternHeight / 2, zxk, zyk, static_cast<float>(theta), g, 1, 0, 0);
      }
      break;
    case PictureFrame::Shape::kCorners: {
      // The library takes the corners clockwise from the top-left.
      const auto& c = f.corners;
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawQuadGraph(scaledF(c[0].x), scaledF(c[0].y), scaledF(c[1].x), scaledF(c[1].y), scaledF(c[3].x),
                                 scaledF(c[3].y), scaledF(c[2].x), scaledF(c[2].y), g, 1);
      break;
    }
    case PictureFrame::Shape::kWindow:
      DrawPictureWindow(p, f.x1, f.y1, f.x2, f.y2, k, theta);
      break;
    case PictureFrame::Shape::kText:
      g_PictureTextDrawHooks.draw(*p.textBox, static_cast<float>(f.textX), static_cast<float>(f.textY), theta,
                                  f.zoomX * 0.01 * percent / 100, f.zoomY * 0.01 * percent / 100);
      break;
  }
  if (cut) (void)ReZev::DeleteGraphHandle(g);  // A handle already gone is nothing to delete.
}

/// The picture's own colour darkens through the draw brightness; a colour above 100 % adds its excess in a second,
/// additive pass.
template <typename DrawOnce>
void DrawInColour(const Game_PictureSlot& p, const MotionProgress& m, const std::array<int32_t, 3>& colorOffset,
                  int blend, int opacity, DrawOnce&& drawOnce) {
  std::array<int32_t, 3> own{}, second{};
  bool brighten = false;
  for (size_t c = 0; c < 3; ++c) {
    own[c] = m.AtInt(p.targetColor[c], p.startColor[c]);
    // Saved colours and effect offsets may be of any size: the sums are taken in 64 bits.
    const int64_t offset = colorOffset[c];
    brighten = brighten || p.targetColor[c] + offset > 0 || p.startColor[c] + offset > 0;
    second[c] = Saturate(std::max<int64_t>(0, own[c] + offset));
    own[c] = Saturate(std::min<int64_t>(255, int64_t{own[c]} + 255 + offset));
  }
  // Settings that are always taken: table blend codes, clamped values.
  (void)ReZev::SetBlendMode(blend, opacity);
  (void)ReZev::SetDrawBrightness(own[0], own[1], own[2]);
  drawOnce();
  if (brighten) {
    // Settings that are always taken: table blend codes, clamped values.
    (void)ReZev::SetDrawBrightness(second[0], second[1], second[2]);
    (void)ReZev::SetBlendMode(kLibraryAdd, opacity);
    drawOnce();
  }
  // Settings that are always taken: table blend codes, clamped values.
  (void)ReZev::SetBlendMode(0, 255);
  (void)ReZev::SetDrawBrightness(255, 255, 255);
}

}  // namespace

void DrawPicture(Game_PictureSlot& p, int) {
  if (p.released || p.notShown) return;
  if (p.totalFrames < 1) p.totalFrames = 1;
  HoldAtTargetWhileErasing(p);
  // A text picture draws through its text box; without the text side it has nothing to draw with.
  if (p.isText && !p.isWindow && (!p.textBox || !g_PictureTextDrawHooks.draw)) return;

  const MotionProgress m(p);
  const int32_t k = std::max(1, g_GameSettings.screen_scale);
  MotionEnds e = ReadMotionEnds(p);
  const std::array<int32_t, 3> colorOffset = EffectColorOffsets(p);
  const ScreenSpaceEffects screen = ReadScreenSpaceEffects(p);
  ApplyZoomEffects(p, e);
  ApplyAngleAndOpacityOffsets(p, e);
  ApplyPivot(p, m, e);

  const bool turned = DrawsTurned(e.aT, e.aS);
  PictureFrame f = ShapeFrame(p, m, e, screen, k, turned);
  FollowMapScroll(p, f, k);
  ApplyScreenSpaceEffects(screen, k, f);
  RecordDrawnPlace(p, m, e, f, screen, turned);

  // Nothing to draw returns before any library state changes.
  const std::optional<int32_t> graph = PatternGraph(p, f);
  if (!graph) return;
  f.opacity = m.AtInt(e.oT, e.oS);
  if (f.opacity < 1 || OffScreen(f)) return;

  if (g_ScreenMask.exists) {
    if (p.useMask == -1 || p.useMask == 0)
      (void)ReZev::SetMaskScreenEnable(0);  // -1 only without a mask screen, which then masks nothing.
    if (p.useMask == 1)
      (void)ReZev::SetMaskScreenEnable(1);  // -1 only without a mask screen, which then masks nothing.
  }
  // Settings that are always taken: table blend codes, clamped values.
  if (p.textureFilter == 1) (void)ReZev::SetTextureFilterMode(0);
  const int opacity = p.eraseAtEnd ? WholeInRange(static_cast<double>(m.left) * e.oT / m.total)
                                   : WholeInRange((static_cast<double>(e.oS) - e.oT) * m.left / m.total + e.oT);
  DrawInColour(p, m, colorOffset, LibraryBlend(p.blendMode), opacity,
               [&] { DrawFrameOnce(p, m, f, *graph, k, screen.percent); });
  // Settings that are always taken: table blend codes, clamped values.
  if (p.textureFilter == 1) (void)ReZev::SetTextureFilterMode(g_GameSettings.texture_filter);
}

void DrawPictureLayer(int band) {
  if (band < kBandBelowMap || band > kBandOverWindows) return;
  constexpr int32_t kBandFirstId[] = {INT32_MIN, -99999, 0, 100000};
  int index = 0;
  FindPictureIndex(kBandFirstId[band - kBandBelowMap], index);
  auto& pictures = g_PictureList.pictures;
  // The list is sorted by ID, and the bands follow the IDs.
  for (auto i = static_cast<size_t>(std::max(0, index)); i < pictures.size(); ++i) {
    const int32_t pictureBand = PictureBandOf(pictures[i].id);
    if (pictureBand > band) break;
    if (pictureBand == band) DrawPicture(pictures[i], 1);
  }
  if (g_ScreenMask.exists)
    (void)ReZev::SetMaskScreenEnable(0);  // -1 only without a mask screen, which then masks nothing.
}
