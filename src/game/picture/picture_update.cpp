#include "game/picture/picture_update.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/map/map_state.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_geometry.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
#include "game/picture/picture_text.h"
#include "game/picture/picture_text_draw.h"
#include "game/script/interpreter_state.h"
#include "game/script/script_location.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"
#include "library/graphics/graph_restore.h"

namespace {

/// What an overwritten or moved-away picture shows as it goes: nearly black, at once.
constexpr int32_t kReleasedColorOffset = -254;
/// The number of frames a shake count stands for endless shaking from.
constexpr int32_t kEndlessShakeCount = 100000;

[[nodiscard]] int32_t FramesLeftAfterStep(int32_t remaining) { return FramesLeftAfter(remaining, FramesPerUpdate()); }

/// Which start values a running transition refreshes when it is frozen.
enum class FreezeKind { kNormal, kCorners };

/// Freezes what the picture shows now into its starts, so that a new transition glides from there.
void FreezePresentState(Game_PictureSlot& p, FreezeKind kind) {
  int32_t r = FramesLeftAfterStep(p.remainingFrames);
  if (r < 0) r = -1;
  if (r < 1) {
    p.startX = p.targetX;
    p.startY = p.targetY;
    p.cornerStartX = p.cornerTargetX;
    p.cornerStartY = p.cornerTargetY;
    p.startPattern = p.pattern;
    p.startOpacity = p.targetOpacity;
    p.startBlendMode = p.blendMode;
    p.startAnchor = p.anchor;
    p.startZoomX = p.targetZoomX;
    p.startZoomY = p.targetZoomY;
    p.startAngle = p.targetAngle;
    p.startColor = p.targetColor;
    return;
  }
  const int32_t t = std::max(1, p.totalFrames);
  auto now = [&](double target, double start) { return target + (start - target) * r / t; };
  // Held to the int range as drawing holds it: a saved count of frames left may exceed the total.
  auto nowInt = [&](int32_t target, int32_t start) {
    return Saturate(target + (static_cast<int64_t>(start) - target) * r / t);
  };
  if (kind == FreezeKind::kCorners) {
    for (size_t i = 0; i < 4; ++i) {
      p.cornerStartX[i] = std::trunc(now(p.cornerTargetX[i], p.cornerStartX[i]));
      p.cornerStartY[i] = std::trunc(now(p.cornerTargetY[i], p.cornerStartY[i]));
    }
  } else {
    p.startX = std::trunc(now(p.targetX, p.startX));
    p.startY = std::trunc(now(p.targetY, p.startY));
    p.startOpacity = nowInt(p.targetOpacity, p.startOpacity);
  }
  p.startZoomX = now(p.targetZoomX, p.startZoomX);
  p.startZoomY = now(p.targetZoomY, p.startZoomY);
  p.startAngle = nowInt(p.targetAngle, p.startAngle);
  for (size_t c = 0; c < 3; ++c) p.startColor[c] = nowInt(p.targetColor[c], p.startColor[c]);
}

void SetColorTargets(Game_PictureSlot& p, int colour) {
  if (colour & kNoColourGiven) return;
  p.targetColor[0] = ColorOffsetOfPercent(colour / 65536);
  p.targetColor[1] = ColorOffsetOfPercent(colour % 65536 / 256);
  p.targetColor[2] = ColorOffsetOfPercent(colour % 256);
}

void SetMoveTargets(Game_PictureSlot& p, int pattern, int opacity, int blend, int zoomX, int zoomY, int angle,
                    int colour) {
  if (pattern != kKeepValue) p.pattern = pattern;
  if (opacity != kKeepValue) p.targetOpacity = opacity;
  if (blend != kKeepBlend) p.blendMode = blend;
  if (zoomX != kKeepValue && zoomY != kKeepValue) {
    p.targetZoomX = zoomX;
    p.targetZoomY = zoomY;
  }
  if (angle != kKeepValue) p.targetAngle = angle;
  SetColorTargets(p, colour);
}

/// False after reporting a pattern beyond the picture's patterns.
[[nodiscard]] bool PatternFits(const Game_PictureSlot& p) {
  if (p.isWindow || p.isText || p.patternGraphs.empty()) return true;
  const auto count = static_cast<int32_t>(p.patternGraphs.size());
  if (p.pattern <= count) return true;
  ShowErrorScreen(
      FormatMessage(GetLocalizedText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"), p.id,
                    p.pattern, count),
      GetLocalizedText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"), FormatScriptLocation());
  return false;
}

void Queue(Game_PictureSlot& p, std::vector<int32_t> request) {
  p.delayedCommands.push_back(std::move(request));
  p.delayedStrings.emplace_back();
}

/// The rectangle the picture occupies now, as the four corners a corner move starts from.
void TakeRectangleAsCorners(Game_PictureSlot& p) {
  const MotionProgress m(p);
  auto edges = [](double x, double y, int anchor, double zx, double zy, int32_t w, int32_t h) {
    // The anchor lies whole pixels in (halves rounded down), as a show places it.
    const AnchorOffset o = AnchorOffsetOf(anchor, w, h);
    return std::pair{x - std::trunc(o.x) * zx / 100, y - std::trunc(o.y) * zy / 100};
  };
  const auto target =
      edges(p.targetX, p.targetY, p.anchor, p.targetZoomX, p.targetZoomY, p.patternWidth, p.patternHeight);
  double left = target.first, top = target.second;
  double zx = p.targetZoomX, zy = p.targetZoomY;
  if (p.remainingFrames != -1) {
    const auto start =
        edges(p.startX, p.startY, p.startAnchor, p.startZoomX, p.startZoomY, p.startPatternWidth, p.startPatternHeight);
    left = m.At(target.first, start.first);
    top = m.At(target.second, start.second);
    zx = m.At(p.targetZoomX, p.startZoomX);
    zy = m.At(p.targetZoomY, p.startZoomY);
  }
  const double half = g_GameSettings.screen_scale == 1 ? 0.5 : 0.0;
  const double right = left + p.patternWidth * zx / 100 + half;
  const double bottom = top + p.patternHeight * zy / 100 + half;
  p.lastDrawnLeft = std::trunc(left);
  p.lastDrawnTop = std::trunc(top);
  p.lastDrawnRight = std::trunc(right);
  p.lastDrawnBottom = std::trunc(bottom);
  p.cornerTargetX = {left, right, left, right};
  p.cornerTargetY = {top, top, bottom, bottom};
}

/// The release that copy and move use on a picture they replace or take away.
void ReleaseAtOnce(Game_PictureSlot& p) {
  p.remainingFrames = p.totalFrames = 0;
  p.startColor = p.targetColor;
  p.targetColor.fill(kReleasedColorOffset);
  p.eraseAtEnd = true;
  DropPrivatePictureCopy(p);
  p.released = true;
  p.graph = p.previousGraph = kNoPictureGraph;
}

/// A queued show request's integers after its countdown and kind, as the show side queued them; false when the
/// entry is too short for its kind.
[[nodiscard]] bool DecodeShowRequest(int32_t kind, std::span<const int32_t> v, PictureShowRequest& r) {
  size_t i = 0;
  const size_t need = kind == kDelayedShowText ? 12 : kind == kDelayedShowCorners ? 20 : 14;
  if (v.size() < need) return false;
  if (kind != kDelayedShowText) r.divX = v[i++], r.divY = v[i++];
  if (kind == kDelayedShowCorners) {
    for (int c = 0; c < 4; ++c) r.cornerX[c] = v[i++], r.cornerY[c] = v[i++];
  } else {
    r.x = v[i++], r.y = v[i++];
  }
  r.pattern = v[i++], r.opacity = v[i++], r.flags = v[i++], r.frames = v[i++];
  r.zoomX = v[i++], r.zoomY = v[i++], r.angle = v[i++], r.anchor = v[i++], r.colour = v[i++];
  r.relative = v[i++] != 0;
  r.delay = 0;
  r.kind = kind == kDelayedShowText ? kShowImage : kind;
  return true;
}

void RunDelayed(Game_PictureSlot& p, const std::vector<int32_t>& request, const std::string& text) {
  if (request.size() < 2) return;
  const int32_t kind = request[1];
  auto arg = [&](size_t i) { return i + 2 < request.size() ? request[i + 2] : 0; };
  switch (kind) {
    case kDelayedMove:
      if (request.size() < 13) return;
      MovePicture(p, arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7), arg(8), arg(9), 0, arg(10) != 0);
      return;
    case kDelayedErase:
      if (request.size() < 4) return;
      ErasePicture(p, arg(0), 0, arg(1));
      return;
    case kDelayedMoveCorners:
      if (request.size() < 19) return;
      MovePictureCorners(p, arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7), arg(8), arg(9), arg(10),
                         arg(11), arg(12), arg(13), arg(14), arg(15), 0, arg(16) != 0);
      return;
    case kDelayedShow:
    case kDelayedShowAlternate:
    case kDelayedShowCorners:
    case kDelayedShowText: {
      PictureShowRequest show;
      if (!DecodeShowRequest(kind, std::span(request).subspan(2), show)) return;
      show.source = text;
      if (kind == kDelayedShowText) {
        ShowStringPicture(p, show);
      } else if (kind == kDelayedShowCorners) {
        ShowPictureCorners(p, show);
      } else {
        ShowPicture(p, show);
      }
      return;
    }
    default:
      return;
  }
}

void RunDueRequests(Game_PictureSlot& p) {
  for (size_t i = 0; i < p.delayedCommands.size();) {
    // An entry without a countdown (as a damaged save can hold) is due at once and, having no kind, dropped.
    if (!p.delayedCommands[i].empty() && p.delayedCommands[i][0] > 0) {
      p.delayedCommands[i][0] -= FramesPerUpdate();
      ++i;
      continue;
    }
    const std::vector<int32_t> request = std::move(p.delayedCommands[i]);
    const std::string text = i < p.delayedStrings.size() ? std::move(p.delayedStrings[i]) : std::string();
    p.delayedCommands.erase(p.delayedCommands.begin() + static_cast<ptrdiff_t>(i));
    if (i < p.delayedStrings.size()) p.delayedStrings.erase(p.delayedStrings.begin() + static_cast<ptrdiff_t>(i));
    RunDelayed(p, request, text);
  }
}

// The counter and the pattern come from a save as they stand, so each step stays at an end of the int range.
void StepAnimation(Game_PictureSlot& p) {
  if (p.animStepFrames <= 0) return;
  Shift(p.animStepCounter, -1);
  if (p.animStepCounter != 0) return;
  const int32_t d = p.animLast - p.animFirst;
  const int32_t s = d / std::max(std::abs(d), 1);
  switch (p.animMode) {
    case 0:
      if (p.animPattern == p.animLast) {
        p.animStepFrames = 0;
      } else {
        p.animStepCounter = p.animStepFrames;
        Shift(p.animPattern, s);
        p.pattern = p.animPattern;
      }
      break;
    case 1:
      p.animStepCounter = p.animStepFrames;
      if (p.animPattern == p.animLast) {
        p.animPattern = p.animFirst;
      } else {
        Shift(p.animPattern, s);
      }
      break;
    case 2:
      p.animStepCounter = p.animStepFrames;
      if (p.animPattern == p.animLast) {
        p.animMode = -2;
        Shift(p.animPattern, -s);
      } else {
        Shift(p.animPattern, s);
      }
      break;
    case -2:
      p.animStepCounter = p.animStepFrames;
      if (p.animPattern == p.animFirst) {
        p.animMode = 2;
        Shift(p.animPattern, s);
      } else {
        Shift(p.animPattern, -s);
      }
      break;
    default:
      break;
  }
}

void StepEffectCounters(Game_PictureSlot& p) {
  for (int32_t* counter : {&p.flashCounter, &p.pulseCounter, &p.toneCounter, &p.offsetCounter}) {
    if (*counter > 0) --*counter;
  }
  // A phase at 0 or below (a save's) starts the next swing too.
  if (p.shakeCount > 0 && (p.shakePhase = std::max(p.shakePhase, 1) - 1) == 0) {
    p.shakeCount += p.shakeCount < kEndlessShakeCount || (p.shakeCount & 1) ? -1 : 1;
    p.shakePhase = TwoPeriods(p.shakePeriod);
  }
  if (p.zoomCentreCounter > 0 && --p.zoomCentreCounter <= 0) p.zoomPercentStart = p.zoomPercentTarget;
  if (p.blinkPeriod > 0) {
    // In 64 bits: the period is a script's, the phase a save's. The phase stays an int, so a cycle longer than
    // that (a period of over a year's frames) turns back a little early.
    const int64_t cycle = std::min<int64_t>(INT32_MAX, p.blinkMode == 0 ? 2 * int64_t{p.blinkPeriod} : p.blinkPeriod);
    p.blinkPhase = static_cast<int32_t>((int64_t{p.blinkPhase} + 1) % cycle);
  }
  // The pause comes from a script, so its negation is worked in 64 bits; the counter from a save may stand at the
  // lowest int, where the pause has passed whatever it is.
  if (p.zoomPulsePeriod > 0) {
    Shift(p.zoomPulseCounter, -1);
    if (p.zoomPulseCounter <= -int64_t{p.zoomPulsePause}) p.zoomPulseCounter = TwoPeriods(p.zoomPulsePeriod);
  }
  StepAnimation(p);

  p.effectActivePivot = true;
  if (p.pivotCounter > 0) {
    if (--p.pivotCounter <= 0) {
      p.pivotStartX = p.pivotTargetX;
      p.pivotStartY = p.pivotTargetY;
    }
  } else if (p.pivotTargetX == 0 && p.pivotTargetY == 0) {
    p.effectActivePivot = false;
  }

  p.effectActiveZoom = true;
  if (p.zoomMulCounter > 0) {
    if (--p.zoomMulCounter <= 0) {
      p.zoomMulStartX = p.zoomMulTargetX;
      p.zoomMulStartY = p.zoomMulTargetY;
    }
  } else if (p.zoomMulTargetX == 100 && p.zoomMulTargetY == 100) {
    p.effectActiveZoom = false;
  }

  p.effectActiveAngleOpacity = true;
  if (p.angleOffsetCounter > 0) --p.angleOffsetCounter;
  if (p.angleOffsetCounter <= 0) p.angleOffsetStart = p.angleOffsetTarget;
  if (p.opacityOffsetCounter > 0) --p.opacityOffsetCounter;
  if (p.opacityOffsetCounter <= 0) p.opacityOffsetStart = p.opacityOffsetTarget;
  if (p.angleOffsetCounter <= 0 && p.opacityOffsetCounter <= 0 && p.angleOffsetTarget == 0 &&
      p.opacityOffsetTarget == 0) {
    p.effectActiveAngleOpacity = false;
  }
}

/// Re-applies the movie settings after a load or reload, then follows the movie's play state every update, so that
/// a looping movie starts again when it ends.
void UpdateMovie(Game_PictureSlot& p) {
  if (p.movieReapplyPending == 1) {
    p.movieReapplyPending = 0;
    (void)ReZev::SeekGraphMovie(p.graph, p.moviePositionMs);                     // -1 for a graph without a movie.
    (void)ReZev::SetGraphMoviePlaySpeed(p.graph, p.movieSpeed * 0.01);           // -1 for a graph without a movie.
    (void)ReZev::SetGraphMovieVolume(MovieVolumeLevel(p.movieVolume), p.graph);  // -1 for a graph without a movie.
    if (p.movieState == 1) {
      (void)ReZev::PlayGraphMovie(p.graph, 1, 0);  // -1 for a graph without a movie.
    } else {
      (void)ReZev::StopGraphMovie(p.graph, 0);  // -1 for a graph without a movie: nothing to stop.
    }
  } else if (p.isMovie == 0) {
    return;  // A still image has no play state to follow.
  }
  const int32_t oldState = p.movieState;
  p.moviePositionMs = ReZev::TellGraphMovieTime(p.graph);
  p.movieState = ReZev::GetGraphMovieState(p.graph);
  if (p.movieLoop == 1 && oldState == 1 && p.movieState == 0) {
    (void)ReZev::SeekGraphMovie(p.graph, 0);  // -1 for a graph without a movie.
    p.moviePositionMs = 0;
    (void)ReZev::PlayGraphMovie(p.graph, 1, 0);  // -1 for a graph without a movie.
    p.movieState = 1;
  }
}

/// A released picture can still have been given a filter before it leaves the list; its private copy goes with it.
void DropRun(std::vector<Game_PictureSlot>& pictures, size_t first, size_t end) {
  for (size_t i = first; i < end; ++i) DropPrivatePictureCopy(pictures[i]);
}

}  // namespace

void MovePicture(Game_PictureSlot& p, int x, int y, int pattern, int opacity, int blend, int frames, int zoomX,
                 int zoomY, int angle, int colour, int delay, bool relative) {
  if (delay > 0) {
    Queue(p,
          {delay, kDelayedMove, x, y, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, relative ? 1 : 0});
    return;
  }
  FreezePresentState(p, p.cornerMode ? FreezeKind::kCorners : FreezeKind::kNormal);
  p.startAnchor = p.anchor;
  if (p.cornerMode) {
    if (relative) {
      for (size_t i = 0; i < 4; ++i) {
        p.cornerTargetX[i] = p.cornerStartX[i] + x;
        p.cornerTargetY[i] = p.cornerStartY[i] + y;
      }
    } else {
      const double mx = std::trunc((p.cornerStartX[0] + p.cornerStartX[1] + p.cornerStartX[2] + p.cornerStartX[3]) / 4);
      const double my = std::trunc((p.cornerStartY[0] + p.cornerStartY[1] + p.cornerStartY[2] + p.cornerStartY[3]) / 4);
      for (size_t i = 0; i < 4; ++i) {
        p.cornerTargetX[i] = p.cornerStartX[i] + (x - mx);
        p.cornerTargetY[i] = p.cornerStartY[i] + (y - my);
      }
    }
  } else {
    p.targetX = x + (relative ? p.startX : 0);
    p.targetY = y + (relative ? p.startY : 0);
  }
  SetMoveTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour);
  if (p.isText) {
    if (p.textBox && g_PictureTextHooks.measure)
      g_PictureTextHooks.measure(*p.textBox, p.patternWidth, p.patternHeight);
  } else if (!PatternFits(p)) {
    return;
  }
  p.remainingFrames = p.totalFrames = frames;
}

void MovePictureCorners(Game_PictureSlot& p, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                        int pattern, int opacity, int blend, int frames, int zoomX, int zoomY, int angle, int colour,
                        int delay, bool relative) {
  if (delay > 0) {
    Queue(p, {delay, kDelayedMoveCorners, x1, y1, x2, y2, x3, y3, x4, y4, pattern, opacity, blend, frames, zoomX, zoomY,
              angle, colour, relative ? 1 : 0});
    return;
  }
  if (p.isText || p.isWindow) {
    MovePicture(p, x1, y1, pattern, opacity, blend, frames, zoomX, zoomY, angle, colour, delay, relative);
    return;
  }
  if (!p.cornerMode) {
    TakeRectangleAsCorners(p);
    // A picture that never had corners starts its corners where it stands.
    if (FramesLeftAfterStep(p.remainingFrames) >= 1) {
      p.cornerStartX = p.cornerTargetX;
      p.cornerStartY = p.cornerTargetY;
    }
  }
  FreezePresentState(p, FreezeKind::kCorners);
  p.startAnchor = p.anchor;
  const int xs[4] = {x1, x2, x3, x4};
  const int ys[4] = {y1, y2, y3, y4};
  for (size_t i = 0; i < 4; ++i) {
    p.cornerTargetX[i] = xs[i] + (relative ? p.cornerStartX[i] : 0);
    p.cornerTargetY[i] = ys[i] + (relative ? p.cornerStartY[i] : 0);
  }
  SetMoveTargets(p, pattern, opacity, blend, zoomX, zoomY, angle, colour);
  if (!PatternFits(p)) return;
  p.remainingFrames = p.totalFrames = frames;
  p.cornerMode = true;
}

void ErasePicture(Game_PictureSlot& p, int frames, int delay, int colour) {
  if (delay > 0) {
    Queue(p, {delay, kDelayedErase, frames, colour});
    return;
  }
  if (p.eraseAtEnd) return;
  p.remainingFrames = p.totalFrames = frames;
  p.startColor = p.targetColor;
  SetColorTargets(p, colour);
  p.eraseAtEnd = true;
  if (frames > 0) return;
  DropPrivatePictureCopy(p);
  p.released = true;
  p.graph = p.previousGraph = kNoPictureGraph;
}

void ReleasePicture(Game_PictureSlot& p) {
  if (!p.sourceName.empty()) MarkPictureImageForRelease(p.sourceName, p.id);
  DropPrivatePictureCopy(p);
  p.released = true;
  p.notShown = true;
  p.graph = p.previousGraph = kNoPictureGraph;
}

void UpdatePicture(Game_PictureSlot& p) {
  RunDueRequests(p);
  if (p.isText && p.textBox && g_PictureTextDrawHooks.advanceTyping) {
    g_PictureTextDrawHooks.advanceTyping(*p.textBox, FramesPerUpdate());
  }
  StepEffectCounters(p);
  UpdateMovie(p);
  const int32_t d = FramesLeftAfterStep(p.remainingFrames);
  if (p.eraseAtEnd) {
    p.remainingFrames = d;
    if (d < 1) ReleasePicture(p);
  } else {
    p.remainingFrames = d < 0 ? -1 : d;
  }
}

void UpdateAllPictures() {
  auto& pictures = g_PictureList.pictures;
  size_t runStart = 0;
  bool runOpen = false;
  for (size_t i = 0; i < pictures.size(); ++i) {
    UpdatePicture(pictures[i]);
    const bool removable = pictures[i].released && pictures[i].delayedCommands.empty();
    if (removable) {
      if (!runOpen) runStart = i, runOpen = true;
    } else if (runOpen) {
      DropRun(pictures, runStart, i);
      pictures.erase(pictures.begin() + static_cast<ptrdiff_t>(runStart), pictures.begin() + static_cast<ptrdiff_t>(i));
      i = runStart;  // The picture just updated stands here now.
      runOpen = false;
    }
  }
  if (runOpen) {
    DropRun(pictures, runStart, pictures.size());
    pictures.erase(pictures.begin() + static_cast<ptrdiff_t>(runStart), pictures.end());
  }
  g_PictureList.RebuildIndex();
  ReleaseUnusedPictureImages();
}

void CopyPictureRange(const int firstId, const int lastId, const int sourceId, bool move) {
  if (!PictureRangeFits(firstId, lastId)) return;
  auto& pictures = g_PictureList.pictures;
  int found = 0;
  FindPictureIndex(sourceId, found);
  if (pictures.empty() || found >= static_cast<int>(pictures.size()) ||
      pictures[static_cast<size_t>(found)].id != sourceId) {
    return;
  }
  Game_PictureSlot copy = pictures[static_cast<size_t>(found)];
  // The copies filter the shared image afresh: the source's private copy is its own, and a move deletes it.
  if (copy.privateGraph != kNoPrivateGraph) {
    copy.graph = copy.sharedGraph;
    copy.patternGraphs = copy.sharedPatternGraphs;
    copy.privateGraph = kNoPrivateGraph;
    copy.sharedGraph = kNoPrivateGraph;
  }
  if (move && !pictures[static_cast<size_t>(found)].eraseAtEnd) ReleaseAtOnce(pictures[static_cast<size_t>(found)]);

  const std::array<int32_t, 4> location{g_MapState.mapId, LastEventPosition.map_event, LastEventPosition.common_event,
                                        LastEventPosition.line};
  auto give = [&](Game_PictureSlot& placed, int32_t id) {
    placed.id = id;
    placed.lastShownBy = location;
    if (!placed.filters.empty()) ReplayPictureFilters(placed);
  };
  // The range runs up from firstId, whichever end it names; there are no IDs past the largest int, so a range that
  // would run beyond it ends there instead of coming round to the most negative IDs, out of the list's order.
  const int64_t span =
      std::min<int64_t>(std::llabs(static_cast<int64_t>(lastId) - firstId) + 1, int64_t{INT32_MAX} - firstId + 1);
  int index = 0;
  FindPictureIndex(firstId, index);
  size_t p = static_cast<size_t>(std::max(0, index - 1));
  for (int64_t k = 0; k < span; ++k) {
    const auto id = static_cast<int32_t>(firstId + k);
    while (p < pictures.size() && pictures[p].id < id && pictures[p].id < firstId) ++p;
    if (p < pictures.size() && pictures[p].id == id) {
      // The picture standing on the ID gives way to the copy, so that every ID stays unique.
      Game_PictureSlot& old = pictures[p];
      DropPrivatePictureCopy(old);
      if (!old.sourceName.empty()) MarkPictureImageForRelease(old.sourceName, std::nullopt);
      old = copy;
      give(old, id);
    } else {
      pictures.insert(pictures.begin() + static_cast<ptrdiff_t>(p), copy);
      give(pictures[p], id);
    }
    ++p;
  }
  g_PictureList.RebuildIndex();
}
