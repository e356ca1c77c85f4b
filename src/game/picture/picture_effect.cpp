#include "game/picture/picture_effect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/foundation/globals.h"
#include "game/picture/picture_geometry.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_update.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graph_transfer.h"

namespace {

constexpr int32_t kNeutralPart = 100;
constexpr int32_t kMaxPart = 200;
constexpr int kLibraryBlur = 1;
constexpr int kLibraryHsb = 5;
constexpr int kLibraryInvert = 6;
constexpr int kLibraryLevels = 7;
constexpr int kLevelsNeutralGamma = 100;

/// The picture's whole source image and the division it was cut with: a window skin is always cut 3 x 3 (its
/// `columns` and `rows` hold the frame size), and a cut picture's pattern size is its cut, not the source's.
struct SourceDivision {
  int32_t width = 0, height = 0, columns = 1, rows = 1;
};

[[nodiscard]] SourceDivision DivisionOf(const Game_PictureSlot& picture) {
  SourceDivision division;
  if (ReZev::GetGraphDimensions(picture.graph, &division.width, &division.height) != 0) {
    division.width = picture.patternWidth * std::max(1, picture.columns);
    division.height = picture.patternHeight * std::max(1, picture.rows);
  }
  if (picture.isWindow) {
    division.columns = division.rows = 3;
  } else {
    division.columns = std::max(1, picture.columns);
    division.rows = std::max(1, picture.rows);
  }
  // An image smaller than its division was loaded as one pattern.
  if (division.columns > division.width || division.rows > division.height) division.columns = division.rows = 1;
  return division;
}

[[nodiscard]] std::vector<int32_t> CutGraph(int32_t graph, const SourceDivision& division) {
  const int32_t w = division.width / division.columns;
  const int32_t h = division.height / division.rows;
  std::vector<int32_t> patterns;
  patterns.reserve(static_cast<size_t>(division.columns) * static_cast<size_t>(division.rows));
  for (int32_t r = 0; r < division.rows; ++r) {
    for (int32_t c = 0; c < division.columns; ++c) patterns.push_back(ReZev::CreateSubGraph(c * w, r * h, w, h, graph));
  }
  return patterns;
}

/// Copies the picture's whole image into a new render target with or without alpha; -1 when none can be made.
[[nodiscard]] int32_t CopyIntoRenderTarget(int32_t graph, const SourceDivision& division, int alpha) {
  const int32_t copy = ReZev::MakeRenderTargetGraph(division.width, division.height, alpha);
  if (copy == -1) return -1;
  const int previousTarget = ReZev::GetDrawTarget();
  int mode = 0, param = 0;
  (void)ReZev::GetBlendMode(&mode, &param);  // A getter: always 0.
  // A new render target holds whatever its memory held: the copy starts empty, so that what the image leaves
  // transparent stays empty in it. A copy that could not be cleared, made the target or drawn into is none.
  int drawn = ReZev::FillGraph(copy, 0, 0, 0, 0);
  if (drawn == 0) drawn = ReZev::SetDrawTarget(copy);
  (void)ReZev::SetBlendMode(0, 255);              // A code of the table.
  (void)ReZev::SetDrawBrightness(255, 255, 255);  // Never refused: the values are clamped.
  if (drawn == 0) drawn = ReZev::DrawGraphAt(0, 0, graph, 1);
  (void)ReZev::SetDrawTarget(previousTarget);            // The target before was a draw target, so it is taken again.
  (void)ReZev::SetBlendMode(mode, param);                // The mode before was taken once, so it is again.
  if (drawn != 0) (void)ReZev::DeleteGraphHandle(copy);  // A handle already gone is nothing to delete.
  return drawn == 0 ? copy : -1;
}

[[nodiscard]] int32_t PackedCurrentTone(const Game_PictureSlot& p) {
  std::array<int32_t, 3> parts{};
  for (int c = 0; c < 3; ++c) {
    const int32_t t = PackedColorPart(p.toneTarget, c);
    const int32_t s = PackedColorPart(p.toneStart, c);
    parts[static_cast<size_t>(c)] = std::clamp(CurrentEffectValue(t, s, p.toneCounter, p.toneDuration), 0, kMaxPart);
  }
  return parts[0] * 65536 + parts[1] * 256 + parts[2];
}

void ResetEffects(Game_PictureSlot& p) {
  const Game_PictureSlot blank;
  p.flashColor = blank.flashColor, p.flashDuration = 0, p.flashCounter = 0;
  p.pulseColor = blank.pulseColor, p.pulseDuration = 0, p.pulseCounter = 0;
  p.toneTarget = p.toneStart = kNeutralPackedColor, p.toneDuration = p.toneCounter = 0;
  p.offsetTargetX = p.offsetStartX = p.offsetTargetY = p.offsetStartY = p.offsetDuration = p.offsetCounter = 0;
  p.shakeAmplitudeX = p.shakeAmplitudeY = p.shakeCount = p.shakePeriod = p.shakePhase = 0;
  p.zoomCentreTargetX = p.zoomCentreStartX = p.zoomCentreTargetY = p.zoomCentreStartY = 0;
  p.zoomPercentTarget = p.zoomPercentStart = 100, p.zoomCentreDuration = p.zoomCentreCounter = 0;
  p.blinkColor = p.blinkPeriod = p.blinkPhase = p.blinkMode = 0;
  p.zoomPulseX = p.zoomPulseY = p.zoomPulseCounter = p.zoomPulsePeriod = p.zoomPulsePause = 0;
  p.animFirst = p.animLast = p.animStepCounter = p.animStepFrames = p.animMode = p.animPattern = 0;
  p.pivotTargetX = p.pivotStartX = p.pivotTargetY = p.pivotStartY = p.pivotDuration = p.pivotCounter = 0;
  p.zoomMulTargetX = p.zoomMulStartX = p.zoomMulTargetY = p.zoomMulStartY = 100;
  p.zoomMulDuration = p.zoomMulCounter = 0;
  p.angleOffsetTarget = p.angleOffsetStart = p.angleOffsetDuration = p.angleOffsetCounter = 0;
  p.opacityOffsetTarget = p.opacityOffsetStart = p.opacityOffsetDuration = p.opacityOffsetCounter = 0;
  p.effectActiveZoom = p.effectActiveAngleOpacity = p.effectActivePivot = false;
}

[[nodiscard]] bool TakesFilters(const Game_PictureSlot& p) { return !p.isText && p.shapeMode < 0 && p.isMovie == 0; }

/// min(max(e1, 0), 16) x (e1 + 1) x 10, held to the int range for the largest values a script can give.
[[nodiscard]] int BlurStrength(int e1) {
  const int64_t strength = int64_t{std::clamp(e1, 0, 16)} * (int64_t{e1} + 1) * 10;
  return static_cast<int>(std::min<int64_t>(strength, std::numeric_limits<int>::max()));
}

/// Hue in -180..179: ((h mod 360) + 180) mod 360 - 180, remainders taking the dividend's sign.
[[nodiscard]] int RelativeHue(int hue) { return ((hue % 360) + 180) % 360 - 180; }

/// The fields of an effect that glides two values to a target over a count of frames.
struct GlidingPair {
  int32_t &targetX, &startX, &targetY, &startY, &duration, &counter;
};

/// A new target for a gliding pair: it glides on from where it stands now, over `frames` frames.
void Retarget(GlidingPair e, int32_t x, int32_t y, int32_t frames) {
  e.startX = CurrentEffectValue(e.targetX, e.startX, e.counter, e.duration);
  e.startY = CurrentEffectValue(e.targetY, e.startY, e.counter, e.duration);
  e.targetX = x;
  e.targetY = y;
  e.duration = e.counter = frames;
}

}  // namespace

int MovieVolumeLevel(int32_t percent) {
  // A movie plays as music does: its volume follows the BGM master. Beyond 0..100 the level would leave the
  // library's 0..10000, which it limits to anyway.
  const auto v = std::clamp<int64_t>(int64_t{percent} * g_SystemState.bgm_master_volume / 100, 0, 100);
  const double rest = 100.0 - static_cast<double>(v);
  return 10000 - static_cast<int>(rest * rest * rest) / 100;
}

int32_t PackEffectColor(int32_t red, int32_t green, int32_t blue) {
  auto part = [](int32_t v) { return std::clamp(v / 2 + kNeutralPart, 0, kMaxPart); };
  return part(red) * 65536 + part(green) * 256 + part(blue);
}

void ApplyPictureEffectRange(const int& firstId, const int& lastId, const int& kind, const int& a1, const int& a2,
                             const int& a3, const int& frames) {
  if (kind == kEffectCopy || kind == kEffectMove) {
    CopyPictureRange(firstId, lastId, a1, kind == kEffectMove);
    return;
  }
  int index = 0;
  FindPictureIndex(firstId, index);
  auto& pictures = g_PictureList.pictures;
  for (auto i = static_cast<size_t>(index); i < pictures.size() && pictures[i].id <= lastId; ++i) {
    Game_PictureSlot& picture = pictures[i];
    if (picture.id < firstId) continue;
    if (kind == kEffectMaskOn || kind == kEffectMaskOff) {
      picture.useMask = kind == kEffectMaskOn ? 1 : 0;
    } else {
      ApplyPictureEffect(picture, kind, a1, a2, a3, frames);
    }
  }
}

void ApplyPictureEffect(Game_PictureSlot& p, int kind, int a1, int a2, int a3, int frames) {
  const int f = frames >= 2 ? frames / FramesPerUpdate() : frames;
  switch (kind) {
    case kEffectFlash:
      p.flashColor = PackEffectColor(a1, a2, a3);
      p.flashDuration = p.flashCounter = f;
      break;
    case kEffectTone:
      p.toneStart = PackedCurrentTone(p);
      p.toneTarget = PackEffectColor(a1, a2, a3);
      p.toneDuration = p.toneCounter = f;
      break;
    case kEffectOffset:
      Retarget({p.offsetTargetX, p.offsetStartX, p.offsetTargetY, p.offsetStartY, p.offsetDuration, p.offsetCounter},
               a1, a2, f);
      break;
    case kEffectShake: {
      const int period = std::max(1, f);
      p.shakeAmplitudeX = a1;
      p.shakeAmplitudeY = a2;
      p.shakeCount = a3;
      p.shakePeriod = period;
      p.shakePhase = TwoPeriods(period);
      break;
    }
    case kEffectPointZoom: {
      const int32_t percent =
          CurrentEffectValue(p.zoomPercentTarget, p.zoomPercentStart, p.zoomCentreCounter, p.zoomCentreDuration);
      if (percent != 100) {
        p.zoomCentreStartX =
            CurrentEffectValue(p.zoomCentreTargetX, p.zoomCentreStartX, p.zoomCentreCounter, p.zoomCentreDuration);
        p.zoomCentreStartY =
            CurrentEffectValue(p.zoomCentreTargetY, p.zoomCentreStartY, p.zoomCentreCounter, p.zoomCentreDuration);
      } else {
        p.zoomCentreStartX = a1;
        p.zoomCentreStartY = a2;
      }
      p.zoomPercentStart = percent;
      p.zoomCentreTargetX = a1;
      p.zoomCentreTargetY = a2;
      p.zoomPercentTarget = a3;
      p.zoomCentreDuration = p.zoomCentreCounter = f;
      break;
    }
    case kEffectBlinkRiseFall:
    case kEffectBlinkRestart:
      p.blinkColor = PackEffectColor(a1, a2, a3);
      p.blinkPeriod = f;
      p.blinkPhase = 0;
      p.blinkMode = kind == kEffectBlinkRiseFall ? 0 : 1;
      break;
    case kEffectZoomPulse:
      p.zoomPulseX = a1;
      p.zoomPulseY = a2;
      p.zoomPulsePause = a3;
      p.zoomPulsePeriod = f;
      p.zoomPulseCounter = TwoPeriods(f);
      break;
    case kEffectAnimateOnce:
    case kEffectAnimateLoop:
    case kEffectAnimateBackAndForth:
      p.animFirst = a1;
      p.animLast = a2;
      p.animStepFrames = p.animStepCounter = f;
      p.animPattern = a1;
      p.animMode = kind - kEffectAnimateOnce;
      break;
    case kEffectPivot:
      Retarget({p.pivotTargetX, p.pivotStartX, p.pivotTargetY, p.pivotStartY, p.pivotDuration, p.pivotCounter}, a1, a2,
               f);
      break;
    case kEffectZoomMultiplier:
      Retarget(
          {p.zoomMulTargetX, p.zoomMulStartX, p.zoomMulTargetY, p.zoomMulStartY, p.zoomMulDuration, p.zoomMulCounter},
          a1, a2, f);
      break;
    case kEffectAngleOffset:
      p.angleOffsetStart =
          CurrentEffectValue(p.angleOffsetTarget, p.angleOffsetStart, p.angleOffsetCounter, p.angleOffsetDuration);
      p.angleOffsetTarget = a1;
      p.angleOffsetDuration = p.angleOffsetCounter = f;
      break;
    case kEffectOpacityOffset:
      p.opacityOffsetStart = CurrentEffectValue(p.opacityOffsetTarget, p.opacityOffsetStart, p.opacityOffsetCounter,
                                                p.opacityOffsetDuration);
      p.opacityOffsetTarget = a1;
      p.opacityOffsetDuration = p.opacityOffsetCounter = f;
      break;
    case kEffectPulse:
      p.pulseColor = PackEffectColor(a1, a2, a3);
      p.pulseDuration = p.pulseCounter = f;
      break;
    case kEffectMovieSpeed:
      if (a1 < 1) {
        (void)ReZev::StopGraphMovie(p.graph, 0);  // -1 for a graph without a movie: nothing to stop.
        p.movieSpeed = 0;
        p.movieState = 0;
      } else {
        (void)ReZev::SetGraphMoviePlaySpeed(p.graph, a1 * 0.01);  // -1 for a graph without a movie.
        (void)ReZev::PlayGraphMovie(p.graph, 1, 0);               // -1 for a graph without a movie.
        p.movieSpeed = a1;
        p.movieState = 1;
      }
      break;
    case kEffectMoviePosition:
      (void)ReZev::SeekGraphMovie(p.graph, a1);  // -1 for a graph without a movie.
      p.moviePositionMs = a1;
      break;
    case kEffectMovieVolume:
      (void)ReZev::SetGraphMovieVolume(MovieVolumeLevel(a1), p.graph);  // -1 for a graph without a movie.
      p.movieVolume = a1;
      break;
    case kEffectHueRelative:
    case kEffectHueAbsolute:
    case kEffectBlur:
    case kEffectInvert:
    case kEffectLevels:
      if (!TakesFilters(p)) break;
      p.filters.push_back({kind - kEffectHueRelative, a1, a2, a3, f});
      ApplyPictureFilter(p, p.filters.back());
      break;
    case kEffectReset:
      ResetEffects(p);
      break;
    case kEffectRemoveFilters:
      if (p.privateGraph == kNoPrivateGraph) break;
      DropPrivatePictureCopy(p);
      if (p.patternGraphs.empty()) CutPicturePatterns(p);
      break;
    default:
      break;
  }
}

GraphFilterCall GraphFilterCallOf(const std::vector<int32_t>& entry) {
  if (entry.size() < kFilterEntrySize) return {};
  const int e1 = entry[1], e2 = entry[2], e3 = entry[3], e4 = entry[4];
  switch (entry[0]) {
    case kFilterHueRelative:
      return {kLibraryHsb, {0, RelativeHue(e1), e2, e3}};
    case kFilterHueAbsolute:
      return {kLibraryHsb, {1, e1, e2, e3}};
    case kFilterBlur:
      return {kLibraryBlur, {e1 <= 7 ? 8 : e1 <= 11 ? 16 : 32, BlurStrength(e1)}};
    case kFilterInvert:
      return {kLibraryInvert, {}};
    case kFilterLevels:
      return {kLibraryLevels,
              {std::clamp(e1, 0, 255), std::clamp(e2, 0, 255), kLevelsNeutralGamma, std::clamp(e3, 0, 255),
               std::clamp(e4, 0, 255)}};
    default:
      return {};
  }
}

void ApplyPictureFilter(Game_PictureSlot& p, const std::vector<int32_t>& entry) {
  if (p.shapeMode >= 0 || p.isText || entry.size() < kFilterEntrySize) return;
  MakePrivatePictureCopy(p);
  if (p.privateGraph == kNoPrivateGraph) return;
  const GraphFilterCall call = GraphFilterCallOf(entry);
  // A filter the library refuses leaves the private copy as it was: the picture shows its image unfiltered.
  if (call.type != 0) (void)ApplyGraphFilterInPlace(p.graph, call.type, call.arguments);
}

void ReplayPictureFilters(Game_PictureSlot& p) {
  p.privateGraph = kNoPrivateGraph;
  p.sharedGraph = kNoPrivateGraph;
  const std::vector<std::vector<int32_t>> filters = p.filters;
  for (const auto& entry : filters) ApplyPictureFilter(p, entry);
}

void MakePrivatePictureCopy(Game_PictureSlot& p) {
  if (p.privateGraph != kNoPrivateGraph) return;
  const SourceDivision division = DivisionOf(p);
  const bool software = g_GameSettings.soft_mode != 0;
  if (software && p.specialSourceState < 1 && p.shapeMode < 0 && !p.sourceName.empty() && p.sourceName.front() != '<') {
    const int32_t shared = p.graph;
    std::vector<int32_t> sharedPatterns = p.patternGraphs;
    const int32_t width = p.patternWidth, height = p.patternHeight;
    const int32_t columns = p.columns, rows = p.rows;
    const int32_t startWidth = p.startPatternWidth, startHeight = p.startPatternHeight;
    if (!LoadPictureSourcePrivate(p, division.columns, division.rows, p.sourceName)) return;
    // The private load gives the picture the source's own division; the picture keeps its frame or cut size.
    p.columns = columns, p.rows = rows;
    p.patternWidth = width, p.patternHeight = height;
    p.startPatternWidth = startWidth, p.startPatternHeight = startHeight;
    p.sharedGraph = shared;
    p.sharedPatternGraphs = std::move(sharedPatterns);
    p.privateGraph = p.graph;
    return;
  }
  const int32_t copy = CopyIntoRenderTarget(p.graph, division, software ? 0 : 1);
  // Without a copy the picture goes on showing its shared image, unfiltered.
  if (copy == -1) return;
  p.sharedGraph = p.graph;
  p.sharedPatternGraphs = p.patternGraphs;
  p.privateGraph = copy;
  p.graph = copy;
  p.patternGraphs = CutGraph(copy, division);
}

void ForgetPrivatePictureCopy(Game_PictureSlot& p) {
  if (p.privateGraph == kNoPrivateGraph) return;
  for (const int32_t pattern : p.patternGraphs)
    (void)ReZev::DeleteGraphHandle(pattern);       // A handle already gone is nothing to delete.
  (void)ReZev::DeleteGraphHandle(p.privateGraph);  // A handle already gone is nothing to delete.
  p.graph = p.sharedGraph;
  p.patternGraphs = p.sharedPatternGraphs;
  p.privateGraph = kNoPrivateGraph;
  p.sharedGraph = kNoPrivateGraph;
}

void DropPrivatePictureCopy(Game_PictureSlot& p) {
  if (p.privateGraph == kNoPrivateGraph) return;
  ForgetPrivatePictureCopy(p);
  p.filters.clear();
}

void CutPicturePatterns(Game_PictureSlot& p) {
  p.patternGraphs.clear();
  for (int32_t r = 0; r < p.rows; ++r) {
    for (int32_t c = 0; c < p.columns; ++c) {
      p.patternGraphs.push_back(
          ReZev::CreateSubGraph(c * p.patternWidth, r * p.patternHeight, p.patternWidth, p.patternHeight, p.graph));
    }
  }
}
