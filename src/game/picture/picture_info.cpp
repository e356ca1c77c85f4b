#include "game/picture/picture_info.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <span>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/map/map_state.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_geometry.h"
#include "game/picture/picture_text_draw.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "library/graphics/graph_restore.h"

namespace {

/// 2 pi less about 0.05: a point inside a convex polygon sees its edges under a full turn, one outside under less.
constexpr double kInsideAngleSum = 6.233185307;
constexpr uint16_t kPolygonHitVersion = 230;
/// A stopped movie that ended this close to its length reports the full length.
constexpr int64_t kMovieEndSlackMs = 24;

struct Point {
  double x, y;
};

/// The angle one edge subtends, seen from the origin: acos of the cosine between the two vertex vectors, each
/// length truncated to an integer. False when the origin lies on the vertex itself.
[[nodiscard]] bool EdgeAngle(Point u, Point v, double& angle) {
  const double lu = std::trunc(std::sqrt(u.x * u.x + u.y * u.y));
  const double lv = std::trunc(std::sqrt(v.x * v.x + v.y * v.y));
  if (lu == 0 || lv == 0) return false;
  angle = std::acos(std::clamp((u.x * v.x + u.y * v.y) / (lu * lv), -1.0, 1.0));
  return true;
}

/// 1 when the angle sum around the polygon (vertices relative to the mouse) exceeds a near full turn; a mouse on a
/// vertex is over the picture.
[[nodiscard]] bool SeesFullTurn(std::span<const Point> vertices) {
  double sum = 0;
  for (size_t i = 0; i < vertices.size(); ++i) {
    double a = 0;
    if (!EdgeAngle(vertices[i], vertices[(i + 1) % vertices.size()], a)) return true;
    sum += a;
  }
  return sum > kInsideAngleSum;
}

[[nodiscard]] int32_t ScrollX(const Game_PictureSlot& p) { return p.mapLinked ? g_MapState.scrollX / 4 : 0; }
[[nodiscard]] int32_t ScrollY(const Game_PictureSlot& p) { return p.mapLinked ? g_MapState.scrollY / 4 : 0; }
/// The shift the last draw gave a map-linked picture to keep it in view on a looping map.
[[nodiscard]] double WrapX(const Game_PictureSlot& p) { return p.mapLinked ? p.wrapOffsetX : 0; }
[[nodiscard]] double WrapY(const Game_PictureSlot& p) { return p.mapLinked ? p.wrapOffsetY : 0; }

[[nodiscard]] int MouseOver(const Game_PictureSlot& p) {
  if (p.released) return 0;
  const MotionProgress m(p);
  const double mx = g_InputState.mouse_x, my = g_InputState.mouse_y;
  const int32_t angleOffset =
      CurrentEffectValue(p.angleOffsetTarget, p.angleOffsetStart, p.angleOffsetCounter, p.angleOffsetDuration);
  // The angle and its offset may each be any int: the sum is taken in 64 bits.
  const double theta = AngleRadians(int64_t{m.AtInt(p.targetAngle, p.startAngle)} + angleOffset);
  // The rectangle of a text or turned picture is recorded before the map scroll and before the shift that keeps it
  // in view on a looping map; the mouse is on the screen. Which pictures count as turned is drawing's rule, which
  // takes the angle offset only while it is active.
  const int32_t drawnOffset = p.effectActiveAngleOpacity ? angleOffset : 0;
  const bool turned =
      DrawsTurned(Saturate(int64_t{p.targetAngle} + drawnOffset), Saturate(int64_t{p.startAngle} + drawnOffset));
  const bool unscrolled = !p.cornerMode && (p.isText || turned) && !p.isWindow;
  const double sx = unscrolled ? ScrollX(p) - WrapX(p) : 0, sy = unscrolled ? ScrollY(p) - WrapY(p) : 0;
  const double l = p.lastDrawnLeft - sx, r = p.lastDrawnRight - sx;
  const double t = p.lastDrawnTop - sy, b = p.lastDrawnBottom - sy;

  if (g_BasicGameData.version >= kPolygonHitVersion && !p.isWindow && (p.cornerMode || theta != 0)) {
    if (p.cornerMode) {
      const std::array<size_t, 4> order{0, 1, 3, 2};  // top-left, top-right, bottom-right, bottom-left
      std::array<Point, 4> v{};
      for (size_t i = 0; i < 4; ++i) v[i] = {p.lastDrawnCornerX[order[i]] - mx, p.lastDrawnCornerY[order[i]] - my};
      const std::array<std::array<size_t, 3>, 4> triangles{{{0, 2, 3}, {0, 1, 2}, {1, 2, 3}, {3, 0, 1}}};
      for (const auto& tri : triangles) {
        const std::array<Point, 3> corners{v[tri[0]], v[tri[1]], v[tri[2]]};
        if (SeesFullTurn(corners)) return 1;
      }
      return 0;
    }
    const Point c{std::trunc((l + r) * 0.5), std::trunc((t + b) * 0.5)};
    const std::array<Point, 4> box{{{l, t}, {r, t}, {r, b}, {l, b}}};
    std::array<Point, 4> v{};
    for (size_t i = 0; i < 4; ++i) {
      const double dx = box[i].x - c.x, dy = box[i].y - c.y;
      v[i] = {c.x + std::cos(theta) * dx - std::sin(theta) * dy - mx,
              c.y + std::sin(theta) * dx + std::cos(theta) * dy - my};
    }
    return SeesFullTurn(v) ? 1 : 0;
  }
  if (p.cornerMode) {
    const auto [minX, maxX] = std::ranges::minmax(p.lastDrawnCornerX);
    const auto [minY, maxY] = std::ranges::minmax(p.lastDrawnCornerY);
    return mx >= std::trunc(minX) && mx <= std::trunc(maxX) && my >= std::trunc(minY) && my <= std::trunc(maxY) ? 1 : 0;
  }
  return std::min(l, r) <= mx && mx <= std::max(l, r) && std::min(t, b) <= my && my <= std::max(t, b) ? 1 : 0;
}

[[nodiscard]] int64_t MovieLength(const Game_PictureSlot& p) {
  return MovieLengthMs(ReZev::GetGraphMovieFrameTimeUs(p.graph), ReZev::GetGraphMovieTotalFrames(p.graph));
}

/// The sum of the four interpolated corners along one axis, each addition truncated.
[[nodiscard]] int64_t CornerSum(const Game_PictureSlot& p, const std::array<double, 4>& target,
                                const std::array<double, 4>& start) {
  const MotionProgress m(p);
  double sum = 0;
  for (size_t i = 0; i < 4; ++i) sum = std::trunc(m.At(target[i], start[i]) + sum);
  return static_cast<int64_t>(sum);  // Four corners at the ends of 32 bits add up past them.
}

}  // namespace

int64_t MovieLengthMs(int64_t framePeriodUs, int64_t frames) {
  return (framePeriodUs > 0 ? framePeriodUs : 1) * frames / 1000;
}

int64_t ReportedMoviePositionMs(int64_t positionMs, int32_t movieState, int64_t lengthMs) {
  if (movieState != 0) return positionMs;
  return lengthMs > 0 && lengthMs - positionMs <= kMovieEndSlackMs ? lengthMs : positionMs;
}

int GetPictureInfo(const Game_PictureSlot& p, int type) {
  const MotionProgress m(p);
  switch (type) {
    case kInfoX:
      if (p.cornerMode) {
        return Saturate(CornerSum(p, p.cornerTargetX, p.cornerStartX) / 4 + p.wrapOffsetX - ScrollX(p));
      }
      return WholeInRange(m.At(p.targetX, p.startX) - ScrollX(p) + p.wrapOffsetX);
    case kInfoY:
      if (p.cornerMode) {
        return Saturate(CornerSum(p, p.cornerTargetY, p.cornerStartY) / 4 + p.wrapOffsetY - ScrollY(p));
      }
      return WholeInRange(m.At(p.targetY, p.startY) - ScrollY(p) + p.wrapOffsetY);
    case kInfoWidth:
      // A frame and a zoom that a script sets may each be any int: the product is held to the int range.
      return p.isWindow ? WholeInRange(p.columns * p.targetZoomX / 100) : p.patternWidth;
    case kInfoHeight:
      return p.isWindow ? WholeInRange(p.rows * p.targetZoomY / 100) : p.patternHeight;
    case kInfoPattern:
      return p.pattern;
    case kInfoOpacity:
      return m.AtInt(p.targetOpacity, p.startOpacity);
    case kInfoAngle:
      return m.AtInt(p.targetAngle, p.startAngle);
    case kInfoZoom: {
      const double zx = m.At(p.targetZoomX, p.startZoomX);
      // A save may leave more frames than the motion has, which carries the zoom past both of its ends.
      return WholeInRange(zx == 100 ? m.At(p.targetZoomY, p.startZoomY) : zx);
    }
    case kInfoMouseOver:
      return MouseOver(p);
    case kInfoShown:
      return p.released || (p.eraseAtEnd && p.remainingFrames <= 0) ? 0 : 1;
    case kInfoTextDone:
      if (!p.isText) return -1;
      // Without a text box that types, the text stands whole.
      if (!p.textBox || !g_PictureTextDrawHooks.typingFinished) return 1;
      return g_PictureTextDrawHooks.typingFinished(*p.textBox, FramesPerUpdate()) ? 1 : 0;
    case kInfoZoomX:
      return WholeInRange(m.At(p.targetZoomX, p.startZoomX));  // As above.
    case kInfoZoomY:
      return WholeInRange(m.At(p.targetZoomY, p.startZoomY));  // As above.
    case kInfoMoviePosition: {
      const int64_t pos = ReZev::TellGraphMovieTime(p.graph);
      return Saturate(ReportedMoviePositionMs(pos, p.movieState, p.movieState != 0 ? 0 : MovieLength(p)));
    }
    case kInfoMovieLength:
      return Saturate(MovieLength(p));
    default:
      break;
  }
  if (type >= kInfoCorner1X && type <= kInfoCorner4Y) {
    if (!p.cornerMode) return -1;
    const auto corner = static_cast<size_t>((type - kInfoCorner1X) / 2);
    if ((type - kInfoCorner1X) % 2 == 0) {
      return WholeInRange(m.At(p.cornerTargetX[corner], p.cornerStartX[corner]) - ScrollX(p));
    }
    return WholeInRange(m.At(p.cornerTargetY[corner], p.cornerStartY[corner]) - ScrollY(p));
  }
  return -1;
}
