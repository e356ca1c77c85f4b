#include "game/picture/picture_draw.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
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

int LibraryBlend(int32_t mode) {
  return mode >= 0 && mode < static_cast<int32_t>(kLibraryBlendOf.size()) ? kLibraryBlendOf[static_cast<size_t>(mode)]
                                                                          : kLibraryAlpha;
}

/// Toward zero, held to the int range: positions, zooms and colours come from scripts and can be of any size (a
/// NaN from a degenerate shape draws at 0).
int32_t Trunc(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }
int32_t AtLeastOne(int32_t v) { return v < 1 ? 1 : v; }

/// The effect colour offsets (flash, pulse, tone and blink) added to the picture's own colour, per channel.
std::array<int32_t, 3> EffectColorOffsets(const Game_PictureSlot& p) {
  std::array<int32_t, 3> offset{};
  for (int c = 0; c < 3; ++c) {
    int32_t& o = offset[static_cast<size_t>(c)];
    if (p.flashCounter >= 1) {
      o += Trunc(2 * 2.55 * (PackedColorPart(p.flashColor, c) - 100) * p.flashCounter / AtLeastOne(p.flashDuration));
    }
    if (p.pulseCounter >= 1) {
      const int32_t h = AtLeastOne(p.pulseDuration / 2);
      const double f = static_cast<double>(h - std::abs(p.pulseCounter - h)) / h;
      o = Trunc(2.55 * (PackedColorPart(p.pulseColor, c) - 100) * f + o);
    }
    const int32_t t = PackedColorPart(p.toneTarget, c);
    const int32_t tone =
        p.toneCounter < 1
            ? t
            : Saturate(t - int64_t{t - PackedColorPart(p.toneStart, c)} * p.toneCounter / AtLeastOne(p.toneDuration));
    o = Trunc(2 * 2.55 * (tone - 100) + o);
    if (p.blinkPeriod >= 1 && (p.blinkMode == 0 || p.blinkMode == 1)) {
      const int32_t d = p.blinkMode == 0 ? std::abs(p.blinkPhase - p.blinkPeriod) : p.blinkPeriod - p.blinkPhase;
      o = Trunc(2 * 2.55 * (PackedColorPart(p.blinkColor, c) - 100) * d / p.blinkPeriod + o);
    }
  }
  return offset;
}

struct Vec2i {
  int32_t x = 0, y = 0;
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

}  // namespace

void DrawPicture(Game_PictureSlot& p, int) {
  if (p.released || p.notShown) return;
  if (p.totalFrames < 1) p.totalFrames = 1;
  if (p.eraseAtEnd) {
    p.cornerStartX = p.cornerTargetX;
    p.cornerStartY = p.cornerTargetY;
    p.startX = p.targetX;
    p.startY = p.targetY;
    p.startZoomX = p.targetZoomX;
    p.startZoomY = p.targetZoomY;
    p.startAngle = p.targetAngle;
  }
  // A text picture draws through its text box; without the text side it has nothing to draw with.
  if (p.isText && !p.isWindow && (!p.textBox || !g_PictureTextDrawHooks.draw)) return;

  const MotionProgress m(p);
  const int32_t left = m.left, total = m.total;
  const int32_t k = std::max(1, g_GameSettings.screen_scale);
  int32_t xT = Trunc(p.targetX), xS = Trunc(p.startX), yT = Trunc(p.targetY), yS = Trunc(p.startY);
  std::array<int32_t, 4> cxT{}, cxS{}, cyT{}, cyS{};
  for (size_t i = 0; i < 4; ++i) {
    cxT[i] = Trunc(p.cornerTargetX[i]), cxS[i] = Trunc(p.cornerStartX[i]);
    cyT[i] = Trunc(p.cornerTargetY[i]), cyS[i] = Trunc(p.cornerStartY[i]);
  }
  int32_t aT = p.targetAngle, aS = p.startAngle, oT = p.targetOpacity, oS = p.startOpacity;
  double zxT = p.targetZoomX, zxS = p.startZoomX, zyT = p.targetZoomY, zyS = p.startZoomY;

  const std::array<int32_t, 3> colorOffset = EffectColorOffsets(p);

  // Position offset and shake, a triangle wave: 0 at phase 0, the amplitude at phase P, 0 again at 2P.
  int32_t ox = CurrentEffectValue(p.offsetTargetX, p.offsetStartX, p.offsetCounter, p.offsetDuration);
  int32_t oy = CurrentEffectValue(p.offsetTargetY, p.offsetStartY, p.offsetCounter, p.offsetDuration);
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
  int32_t zcx = 0, zcy = 0, zs = 100;
  if (p.zoomPercentTarget != 100 || p.zoomPercentStart != 100) {
    if (p.zoomCentreCounter <= 0) {
      zcx = p.zoomCentreTargetX, zcy = p.zoomCentreTargetY, zs = p.zoomPercentTarget;
    } else {
      zcx = CurrentEffectValue(p.zoomCentreTargetX, p.zoomCentreStartX, p.zoomCentreCounter, p.zoomCentreDuration);
      zcy = CurrentEffectValue(p.zoomCentreTargetY, p.zoomCentreStartY, p.zoomCentreCounter, p.zoomCentreDuration);
      zs = CurrentEffectValue(p.zoomPercentTarget, p.zoomPercentStart, p.zoomCentreCounter, p.zoomCentreDuration);
    }
  }
  if (p.effectActiveZoom) {
    const int32_t mx = CurrentEffectValue(p.zoomMulTargetX, p.zoomMulStartX, p.zoomMulCounter, p.zoomMulDuration);
    const int32_t my = CurrentEffectValue(p.zoomMulTargetY, p.zoomMulStartY, p.zoomMulCounter, p.zoomMulDuration);
    zxT *= mx / 100.0, zxS *= mx / 100.0, zyT *= my / 100.0, zyS *= my / 100.0;
  }
  if (p.zoomPulsePeriod != 0 && p.zoomPulseCounter >= 0) {
    const int32_t t = p.zoomPulsePeriod - std::abs(p.zoomPulseCounter - p.zoomPulsePeriod);
    const auto growX = static_cast<double>(int64_t{p.zoomPulseX} * t / p.zoomPulsePeriod);
    const auto growY = static_cast<double>(int64_t{p.zoomPulseY} * t / p.zoomPulsePeriod);
    zxT += growX, zxS += growX, zyT += growY, zyS += growY;
  }
  if (p.effectActiveAngleOpacity) {
    const int32_t da =
        CurrentEffectValue(p.angleOffsetTarget, p.angleOffsetStart, p.angleOffsetCounter, p.angleOffsetDuration);
    const int32_t dp = CurrentEffectValue(p.opacityOffsetTarget, p.opacityOffsetStart, p.opacityOffsetCounter,
                                          p.opacityOffsetDuration);
    aT += da, aS += da, oT += dp, oS += dp;
  }
  if (p.effectActivePivot) {
    // The picture is displaced by its pivot vector turned by its angle and scaled by its zoom.
    const double theta = AngleRadians(aT + static_cast<int64_t>(aS - aT) * left / total);
    const double zx = m.At(zxT, zxS), zy = m.At(zyT, zyS);
    const int32_t px = CurrentEffectValue(p.pivotTargetX, p.pivotStartX, p.pivotCounter, p.pivotDuration);
    const int32_t py = CurrentEffectValue(p.pivotTargetY, p.pivotStartY, p.pivotCounter, p.pivotDuration);
    const int32_t dx = Trunc((std::cos(theta) * px * zx - std::sin(theta) * py * zy) / 100);
    const int32_t dy = Trunc((std::sin(theta) * px * zx + std::cos(theta) * py * zy) / 100);
    xT += dx, xS += dx, yT += dy, yS += dy;
    for (size_t i = 0; i < 4; ++i) cxT[i] += dx, cxS[i] += dx, cyT[i] += dy, cyS[i] += dy;
  }

  for (int32_t* v : {&xT, &xS, &yT, &yS}) *v = Saturate(int64_t{*v} + kBias);  // The far edge stays there.
  PictureFrame f;
  f.angle = m.AtInt(aT, aS);
  f.zoomX = static_cast<float>(m.At(zxT, zxS));
  f.zoomY = static_cast<float>(m.At(zyT, zyS));
  const double wT = p.patternWidth * zxT / 100, wS = p.startPatternWidth * zxS / 100;
  const double hT = p.patternHeight * zyT / 100, hS = p.startPatternHeight * zyS / 100;
  const bool rotated = DrawsTurned(aT, aS);
  // The near edges of an unrotated box whose anchor glides between the two ends.
  auto nearEdges = [&](double widthT, double widthS, double heightT, double heightS) {
    const AnchorOffset t = AnchorOffsetOf(p.anchor, widthT, heightT);
    const AnchorOffset s = AnchorOffsetOf(p.startAnchor, widthS, heightS);
    const double ex = xT - t.x, ey = yT - t.y;
    return std::pair{ex + ((xS - s.x) - ex) * left / total, ey + ((yS - s.y) - ey) * left / total};
  };

  if (p.isWindow) {
    f.shape = PictureFrame::Shape::kWindow;
    const auto [nx, ny] =
        nearEdges(p.columns * zxT / 100, p.columns * zxS / 100, p.rows * zyT / 100, p.rows * zyS / 100);
    f.x1 = Trunc(nx), f.y1 = Trunc(ny);
    const bool rightOnAnchor = p.anchor == kAnchorTopRight || p.anchor == kAnchorBottomRight;
    const bool bottomOnAnchor =
        p.anchor == kAnchorBottomLeft || p.anchor == kAnchorBottomRight || p.anchor == kAnchorBottomCentre;
    const double halfX = p.anchor == kAnchorTopLeft || p.anchor == kAnchorBottomLeft ? 0.5 : 0.0;
    const double halfY = p.anchor == kAnchorTopLeft ? 0.5 : 0.0;
    f.x2 = rightOnAnchor ? m.AtInt(xT, xS) : Trunc(nx + p.columns * f.zoomX / 100 + halfX);
    f.y2 = bottomOnAnchor ? m.AtInt(yT, yS) : Trunc(ny + p.rows * f.zoomY / 100 + halfY);
  } else if (p.isText) {
    // The text turns about its own top-left origin, placed so that the box turns about its centre.
    f.shape = PictureFrame::Shape::kText;
    const AnchorOffset t = AnchorOffsetOf(p.anchor, wT, hT);
    const AnchorOffset s = AnchorOffsetOf(p.startAnchor, wS, hS);
    const double cx = m.At(xT - kBias - t.x + wT / 2, xS - kBias - s.x + wS / 2);
    const double cy = m.At(yT - kBias - t.y + hT / 2, yS - kBias - s.y + hS / 2);
    const double wd = m.At(wT, wS), hd = m.At(hT, hS);
    const double theta = AngleRadians(f.angle);
    const double ux = std::cos(theta) * wd / 2 - std::sin(theta) * hd / 2;
    const double uy = std::sin(theta) * wd / 2 + std::cos(theta) * hd / 2;
    f.textX = (cx - ux) * k;
    f.textY = (cy - uy) * k;
    f.x1 = f.y1 = f.x2 = f.y2 = kBias;
    for (auto& c : f.corners) c.x = c.y = kBias;
  } else if (p.cornerMode) {
    f.shape = PictureFrame::Shape::kCorners;
    std::array<Vec2i, 4> c{};
    int32_t sx = 0, sy = 0;
    for (size_t i = 0; i < 4; ++i) {
      c[i].x = m.AtInt(Saturate(int64_t{cxT[i]} + kBias), Saturate(int64_t{cxS[i]} + kBias));
      c[i].y = m.AtInt(Saturate(int64_t{cyT[i]} + kBias), Saturate(int64_t{cyS[i]} + kBias));
      sx += c[i].x, sy += c[i].y;
    }
    const int32_t cx4 = sx / 4, cy4 = sy / 4;
    const double theta = AngleRadians(f.angle);
    const double cs = std::cos(theta), sn = std::sin(theta);
    for (size_t i = 0; i < 4; ++i) {
      const int32_t rx = Trunc(cs * (c[i].x - cx4) + cx4 - sn * (c[i].y - cy4));
      const int32_t ry = Trunc(cs * (c[i].y - cy4) + cy4 + sn * (c[i].x - cx4));
      f.corners[i].x = Trunc((rx - cx4) * static_cast<double>(f.zoomX) / 100 + cx4);
      f.corners[i].y = Trunc((ry - cy4) * static_cast<double>(f.zoomY) / 100 + cy4);
    }
  } else if (rotated) {
    f.shape = PictureFrame::Shape::kRotated;
    const int a = p.anchor, sa = p.startAnchor;
    double uT = wT / 2, vT = hT / 2;
    switch (a) {
      case kAnchorCentre:
        uT = 0, vT = 0;
        break;
      case kAnchorBottomLeft:
        vT = -hT / 2;
        break;
      case kAnchorTopRight:
        uT = -wT / 2;
        break;
      case kAnchorBottomRight:
        uT = -wT / 2, vT = -hT / 2;
        break;
      case kAnchorTopCentre:
        vT = 0;
        break;
      case kAnchorBottomCentre:
        vT = -hT;
        break;
      default:
        break;
    }
    double uS = wS / 2;
    if (sa == kAnchorCentre || sa == kAnchorTopCentre || sa == kAnchorBottomCentre) {
      uS = 0;
    } else if ((sa == kAnchorTopRight || sa == kAnchorBottomRight) &&
               (a == kAnchorTopRight || a == kAnchorBottomRight)) {
      uS = -wS / 2;
    }
    double vS = 0;
    if (a == kAnchorTopCentre || a == kAnchorBottomCentre) {
      vS = sa == kAnchorBottomLeft || sa == kAnchorBottomRight || sa == kAnchorBottomCentre ? -hS : 0;
    } else if (sa == kAnchorTopLeft || sa == kAnchorTopRight) {
      vS = hS / 2;
    } else if (sa == kAnchorBottomLeft || sa == kAnchorBottomRight) {
      vS = -hS / 2;
    } else if (sa == kAnchorBottomCentre) {
      vS = -hS;
    }
    f.x1 = Trunc(m.At(xT + uT, xS + uS));
    f.y1 = Trunc(m.At(yT + vT, yS + vS));
    f.rateT = zs * (zxT == 100 ? zyT : zxT) / 100;
    f.rateS = zs * (zxS == 100 ? zyS : zxS) / 100;
  } else {
    const auto [nx, ny] = nearEdges(wT, wS, hT, hS);
    f.x1 = Trunc(nx), f.y1 = Trunc(ny);
    f.x2 = Trunc(f.x1 + p.patternWidth * static_cast<double>(f.zoomX) / 100);
    f.y2 = Trunc(f.y1 + p.patternHeight * static_cast<double>(f.zoomY) / 100);
  }
  const auto unbias = [](int32_t& v) { v = Saturate(int64_t{v} - kBias); };  // The far edge stays there.
  for (int32_t* v : {&f.x1, &f.y1, &f.x2, &f.y2, &xT, &xS, &yT, &yS}) unbias(*v);
  for (auto& c : f.corners) unbias(c.x), unbias(c.y);

  if (p.mapLinked) {
    p.wrapOffsetX = p.wrapOffsetY = 0;
    const int32_t sx = g_MapState.scrollX / 4, sy = g_MapState.scrollY / 4;
    // Positions at the ends of 32 bits stay there rather than wrap.
    const auto move = [](int32_t& v, int64_t by) { v = Saturate(v + by); };
    move(f.x1, -sx), move(f.x2, -sx), move(f.y1, -sy), move(f.y2, -sy);
    for (auto& c : f.corners) move(c.x, -sx), move(c.y, -sy);
    f.textX -= g_MapState.scrollX * k / 4;
    f.textY -= g_MapState.scrollY * k / 4;
    const int32_t tile = g_GameSettings.tile_size;
    auto wrap = [&](bool on, int32_t mapSize, int32_t screen, bool horizontal) {
      if (!on) return;
      const int32_t period = mapSize * tile;
      const int32_t l = (screen - period) / 2;
      const int32_t limit = l < 0 ? 0 : -l;
      for (int pass = 0; pass < 2; ++pass) {
        int32_t ref = horizontal ? f.x1 : f.y1;
        const bool text = f.shape == PictureFrame::Shape::kText;
        if (text) ref = Trunc(horizontal ? f.textX : f.textY);
        if (f.shape == PictureFrame::Shape::kCorners) {
          int64_t sum = 0;
          for (const auto& c : f.corners) sum += horizontal ? c.x : c.y;
          ref = static_cast<int32_t>(sum / 4);
        }
        const bool below = f.shape == PictureFrame::Shape::kCorners && !horizontal ? ref <= limit : ref < limit;
        const int32_t shift = below ? period : ref > screen ? -period : 0;
        if (shift == 0) continue;
        if (text) {
          // The shift is in window pixels; the offsets stay in game pixels.
          (horizontal ? f.textX : f.textY) += shift * k;
          (horizontal ? p.wrapOffsetX : p.wrapOffsetY) += shift;
        } else if (horizontal) {
          move(f.x1, shift), move(f.x2, shift), p.wrapOffsetX += shift;
          for (auto& c : f.corners) move(c.x, shift);
        } else {
          move(f.y1, shift), move(f.y2, shift), p.wrapOffsetY += shift;
          for (auto& c : f.corners) move(c.y, shift);
        }
      }
    };
    wrap(g_MapState.wrapX, g_MapState.GetWidth(), g_GameSettings.screen_width, true);
    wrap(g_MapState.wrapY, g_MapState.GetHeight(), g_GameSettings.screen_height, false);
  }
  auto pointZoom = [&](int32_t v, int32_t centre, int32_t offset) {
    return Saturate(v + (int64_t{v} - centre) * (int64_t{zs} - 100) / 100 + offset);
  };
  if (f.shape == PictureFrame::Shape::kCorners) {
    for (auto& c : f.corners) c.x = pointZoom(c.x, zcx, ox), c.y = pointZoom(c.y, zcy, oy);
  } else if (f.shape != PictureFrame::Shape::kText) {
    f.x1 = pointZoom(f.x1, zcx, ox), f.x2 = pointZoom(f.x2, zcx, ox);
    f.y1 = pointZoom(f.y1, zcy, oy), f.y2 = pointZoom(f.y2, zcy, oy);
  } else {
    f.textX += (f.textX - static_cast<double>(zcx) * k) * (zs - 100.0) / 100 + static_cast<double>(k) * ox;
    f.textY += (f.textY - static_cast<double>(zcy) * k) * (zs - 100.0) / 100 + static_cast<double>(k) * oy;
  }

  if (f.shape == PictureFrame::Shape::kCorners) {
    for (size_t i = 0; i < 4; ++i) p.lastDrawnCornerX[i] = f.corners[i].x, p.lastDrawnCornerY[i] = f.corners[i].y;
  }
  if ((rotated && f.shape != PictureFrame::Shape::kWindow) || f.shape == PictureFrame::Shape::kText) {
    const AnchorOffset t = AnchorOffsetOf(p.anchor, wT, hT);
    const AnchorOffset s = AnchorOffsetOf(p.startAnchor, wS, hS);
    const double l = (xT - t.x) + ((xS - s.x) - (xT - t.x)) * left / total + ox;
    const double top = (yT - t.y) + ((yS - s.y) - (yT - t.y)) * left / total + oy;
    p.lastDrawnLeft = l, p.lastDrawnRight = l + p.patternWidth * static_cast<double>(f.zoomX) / 100;
    p.lastDrawnTop = top, p.lastDrawnBottom = top + p.patternHeight * static_cast<double>(f.zoomY) / 100;
  } else {
    p.lastDrawnLeft = f.x1, p.lastDrawnRight = f.x2, p.lastDrawnTop = f.y1, p.lastDrawnBottom = f.y2;
  }

  // Nothing to draw returns before any library state changes.
  int32_t graph = -1;
  if (f.shape != PictureFrame::Shape::kWindow && f.shape != PictureFrame::Shape::kText) {
    const auto count = static_cast<int32_t>(p.patternGraphs.size());
    const int32_t pattern = p.animStepFrames > 0 ? std::min(p.animPattern, count) : p.pattern;
    if (pattern < 1 || pattern > count) return;
    graph = p.patternGraphs[static_cast<size_t>(pattern - 1)];
  }
  f.opacity = m.AtInt(oT, oS);
  if (f.opacity < 1) return;
  if (f.shape == PictureFrame::Shape::kAxisAligned) {
    if (std::min(f.x1, f.x2) > GameScreenWidth() || std::min(f.y1, f.y2) > GameScreenHeight() ||
        std::max(f.x1, f.x2) < 0 || std::max(f.y1, f.y2) < -10) {
      return;
    }
  }

  if (g_ScreenMask.exists) {
    if (p.useMask == -1 || p.useMask == 0) ReZev::SetMaskScreenEnable(0);
    if (p.useMask == 1) ReZev::SetMaskScreenEnable(1);
  }
  if (p.textureFilter == 1) ReZev::SetTextureFilterMode(0);
  const int blend = LibraryBlend(p.blendMode);
  const int opacity = p.eraseAtEnd ? Trunc(static_cast<double>(left) * oT / total)
                                   : Trunc(static_cast<double>(oS - oT) * left / total + oT);

  const double theta = AngleRadians(f.angle);
  const bool axisZoom = g_BasicGameData.version >= kAxisZoomRotationVersion;
  auto drawOnce = [&] {
    int32_t g = graph;
    const bool cut = p.cutActive != 0 && graph != -1;
    if (cut) g = ReZev::CreateSubGraph(p.cutX, p.cutY, p.cutWidth, p.cutHeight, graph);
    switch (f.shape) {
      case PictureFrame::Shape::kAxisAligned:
        ReZev::DrawStretchGraph(f.x1 * k, f.y1 * k, f.x2 * k, f.y2 * k, g, 1);
        break;
      case PictureFrame::Shape::kRotated:
        if (!axisZoom) {
          const double rate = m.At(f.rateT, f.rateS) * 0.01 * k;
          ReZev::DrawGraphRotated(static_cast<float>(f.x1 * k), static_cast<float>(f.y1 * k), rate, theta, g, 1, 0, 0);
        } else {
          const float zxk = static_cast<float>(f.zoomX * 0.01 * k), zyk = static_cast<float>(f.zoomY * 0.01 * k);
          const bool centreAnchor = p.anchor == kAnchorTopCentre || p.anchor == kAnchorBottomCentre;
          const int32_t dx = centreAnchor ? Trunc(-p.patternWidth * static_cast<double>(zxk) * 0.5) : 0;
          const int32_t dy = centreAnchor ? Trunc(p.patternHeight * static_cast<double>(zyk) * 0.5) : 0;
          ReZev::DrawGraphRotatedAtPointF(f.x1 * k + dx, f.y1 * k + dy, p.patternWidth / 2, p.patternHeight / 2, zxk,
                                          zyk, static_cast<float>(theta), g, 1, 0, 0);
        }
        break;
      case PictureFrame::Shape::kCorners: {
        // The library takes the corners clockwise from the top-left.
        const auto& c = f.corners;
        auto at = [k](int32_t v) { return static_cast<float>(v * k); };
        ReZev::DrawQuadGraph(at(c[0].x), at(c[0].y), at(c[1].x), at(c[1].y), at(c[3].x), at(c[3].y), at(c[2].x),
                             at(c[2].y), g, 1);
        break;
      }
      case PictureFrame::Shape::kWindow:
        DrawPictureWindow(p, f.x1, f.y1, f.x2, f.y2, k, theta);
        break;
      case PictureFrame::Shape::kText:
        g_PictureTextDrawHooks.draw(*p.textBox, static_cast<float>(f.textX), static_cast<float>(f.textY), theta,
                                    f.zoomX * 0.01 * zs / 100, f.zoomY * 0.01 * zs / 100);
        break;
    }
    if (cut) ReZev::DeleteGraphHandle(g);
  };

  std::array<int32_t, 3> own{}, second{};
  bool brighten = false;
  for (size_t c = 0; c < 3; ++c) {
    own[c] = m.AtInt(p.targetColor[c], p.startColor[c]);
    brighten = brighten || p.targetColor[c] + colorOffset[c] > 0 || p.startColor[c] + colorOffset[c] > 0;
    second[c] = std::max(0, own[c] + colorOffset[c]);
    own[c] = std::min(255, own[c] + 255 + colorOffset[c]);
  }
  ReZev::SetBlendMode(blend, opacity);
  ReZev::SetDrawBrightness(own[0], own[1], own[2]);
  drawOnce();
  if (brighten) {
    // A colour above 100 % adds its excess in a second, additive pass.
    ReZev::SetDrawBrightness(second[0], second[1], second[2]);
    ReZev::SetBlendMode(kLibraryAdd, opacity);
    drawOnce();
  }
  ReZev::SetBlendMode(0, 255);
  ReZev::SetDrawBrightness(255, 255, 255);
  if (p.textureFilter == 1) ReZev::SetTextureFilterMode(g_GameSettings.texture_filter);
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
  if (g_ScreenMask.exists) ReZev::SetMaskScreenEnable(0);
}
