/*
 * Puts pictures on screen as images, windows, quads given by four corners, or texts. A range
 * function walks the IDs, inserts the slots the live list lacks and hands each slot to one show
 * function. A request with a delay is only stored in the slot. Otherwise the show resets the slot,
 * takes its source, freezes what is shown now as the start values, writes the targets and starts
 * the frame counters. Freezing reads the old targets and the anchor shift reads the old anchor, so
 * both come before the targets are written. A refused division or a file that cannot be loaded
 * leaves the slot marked `released`.
 */
#include "game/picture/picture_show.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/map/map_state.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_geometry.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_slot.h"
#include "game/script/interpreter_state.h"
#include "game/script/script_location.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_restore.h"

namespace {

constexpr int64_t kWideRangeSpan = 9999;
constexpr int64_t kMaxLiveGraphs = 32000;
constexpr size_t kCutPrefixMinimum = 14;
// Length of "<GRADX-999-000>", which puts the digits at positions 7 to 9 and 11 to 13.
constexpr size_t kGradientKeywordLength = 15;
constexpr int32_t kShowText = 1;

// The numbers reach saves through `shapeMode`, so a new shape needs a new number and the present
// ones must stay. A `shapeMode` of -1 means that no keyword shape is drawn.
enum ShapeMode : int32_t {
  kShapeSquare = 0,
  kShapeLine = 1,
  kShapeCircle = 2,
  kShapeTriangle = 3,
  kShapeGradX = 4,
  kShapeGradY = 5
};

[[nodiscard]] bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void ReportWithLocation(const std::string& line1, const std::string& line2) {
  ShowErrorScreen(line1, line2, FormatScriptLocation());
}

/// The offset of an anchor point from the top-left corner of a w x h picture, in whole pixels (integer halves).
void WholeAnchorOffset(int32_t anchor, int32_t w, int32_t h, int32_t& dx, int32_t& dy) {
  // An anchor not listed below counts as top-left, with offset 0. A 5 x 5 picture has its centre
  // at (2, 2).
  dx = 0;
  dy = 0;
  switch (anchor) {
    case kAnchorCentre:
      dx = w / 2;
      dy = h / 2;
      break;
    case kAnchorBottomLeft:
      dy = h;
      break;
    case kAnchorTopRight:
      dx = w;
      break;
    case kAnchorBottomRight:
      dx = w;
      dy = h;
      break;
    case kAnchorTopCentre:
      dx = w / 2;
      break;
    case kAnchorBottomCentre:
      dx = w / 2;
      dy = h;
      break;
    default:
      break;
  }
}

// Stores the whole request for later without touching what the picture shows. The layout depends
// on the kind in second place: a text has no division and takes 14 numbers, a corner show takes
// 22, the others 16. The source goes to `delayedStrings` at the same index as its command, so the
// two lists must grow and shrink together.
void Queue(Game_PictureSlot& picture, const PictureShowRequest& r, int32_t kind) {
  std::vector<int32_t> command{r.delay, kind};
  if (kind != kShowText) command.insert(command.end(), {r.divX, r.divY});
  if (kind == kShowCorners) {
    for (int c = 0; c < 4; ++c) command.insert(command.end(), {r.cornerX[c], r.cornerY[c]});
  } else {
    command.insert(command.end(), {r.x, r.y});
  }
  command.insert(command.end(), {r.pattern, r.opacity, r.flags, r.frames, r.zoomX, r.zoomY, r.angle, r.anchor, r.colour,
                                 r.relative ? 1 : 0});
  picture.delayedCommands.push_back(std::move(command));
  picture.delayedStrings.push_back(r.source);
}

/// Every filter the picture was given goes, with the private copy it made; also a filter that found no copy to
/// work on, so that it never reaches the next source.
void DropFilters(Game_PictureSlot& picture) {
  DropPrivatePictureCopy(picture);
  picture.filters.clear();
}

// Clears what the last show left behind. `cornerMode` and `mapLinked` are not touched here on
// purpose of order: the steps that follow still need their old values to convert positions.
void ResetForShow(Game_PictureSlot& picture) {
  picture.released = false;
  picture.notShown = false;
  picture.eraseAtEnd = false;
  picture.isText = false;
  picture.specialSourceState = -1;
  picture.cutActive = 0;
  picture.textureFilter = g_SystemState.picture_draw_mode;
}

/// False (and the picture released) when the division is refused.
[[nodiscard]] bool CheckPatternCounts(Game_PictureSlot& picture, int32_t& divX, int32_t& divY) {
  // The counts are references into the caller's copy of the request, so a corrected value is also
  // the one the image is cut by: 0 x 3 becomes 1 x 3. The correction is made in any mode; only the
  // report depends on test play.
  if (divX < 1 || divY < 1) {
    if (TestPlayMode != 0) {
      ReportWithLocation(
          FormatMessage(GetLocalizedText(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"), picture.id,
                        divX, divY),
          GetLocalizedText(u"ディレイを使用していた場合は↓と位置が変わることがあります"));
    }
    divX = std::max(divX, 1);
    divY = std::max(divY, 1);
  }
  // Multiplied in 64 bits, since 100000 x 100000 would not fit an int32.
  const int64_t patterns = static_cast<int64_t>(divX) * divY;
  if (patterns >= kMostPicturePatterns) {
    ReportWithLocation(FormatMessage(GetLocalizedText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"),
                                     picture.id, divX, divY),
                       GetLocalizedText(u"このピクチャは表示されません。分割数は1万個以内にしてください！"));
    picture.released = true;
    return false;
  }
  // Adds the graphs this division may need to those alive now, before any of them is made. The
  // cache is not asked, so an image that is already cut counts in full.
  if (patterns + ReZev::GetGraphHandleCount() >= kMaxLiveGraphs) {
    ShowErrorScreen(GetLocalizedText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。"
                                     u"表示中のピクチャや、ピクチャの分割数を減らしてください"),
                    FormatScriptLocation(), "");
    picture.released = true;
    return false;
  }
  return true;
}

/// Converts the request's position between screen and map pixels as the follow-scroll bit asks.
void FollowMapScroll(Game_PictureSlot& picture, const PictureShowRequest& r, int32_t& x, int32_t& y) {
  // The scroll is divided by 4 to get pixels: a `scrollX` of 640 shifts by 160.
  const int32_t sx = g_MapState.scrollX / 4;
  const int32_t sy = g_MapState.scrollY / 4;
  if ((r.flags & kShowFollowsMap) != 0) {
    // A picture already linked has its start in map pixels, so a relative distance is added to it
    // as it is. In the other cases the scroll is added: with a shift of 160, an absolute x of 100
    // becomes 260.
    if (!(r.relative && picture.mapLinked)) {
      Shift(x, sx);
      Shift(y, sy);
    }
    picture.mapLinked = true;
  } else if (picture.mapLinked) {
    picture.mapLinked = false;
    // The start is still in map pixels, so a relative move must take the scroll off. From 260 with
    // a shift of 160, a move of 10 becomes -150 and ends at 110 on the screen, 10 right of where
    // it stood. An absolute position is in screen pixels already.
    if (r.relative) {
      Shift(x, -int64_t{sx});
      Shift(y, -int64_t{sy});
    }
  }
}

/// A window keyword's shape; false (released, reported) for a keyword that names none.
[[nodiscard]] bool ParseWindowShape(Game_PictureSlot& picture, const std::string& source) {
  const bool frame = source.find("FRAME") != std::string::npos;
  if (StartsWith(source, "<SQUARE>")) {
    picture.shapeMode = kShapeSquare;
  } else if (StartsWith(source, "<LINE>")) {
    picture.shapeMode = kShapeLine;
    // Returns before the FRAME test, so a line keeps `shapeFilled` as it was.
    return true;
  } else if (StartsWith(source, "<CIRCLE>")) {
    picture.shapeMode = kShapeCircle;
  } else if (StartsWith(source, "<TRI-")) {
    picture.shapeMode = kShapeTriangle;
    // Skips the five characters of "<TRI-", which the test above has found to be there.
    const std::string_view direction = std::string_view{source}.substr(5);
    if (StartsWith(direction, "DOWN>")) {
      picture.shapeValue = 1;
    } else if (StartsWith(direction, "LEFT>")) {
      picture.shapeValue = 2;
    } else if (StartsWith(direction, "RIGHT>")) {
      picture.shapeValue = 3;
    } else if (StartsWith(direction, "UP>")) {
      picture.shapeValue = 4;
    } else {
      // A wrong direction is reported but does not end the show: the shape stays a triangle and
      // `shapeValue` keeps its earlier number.
      ReportWithLocation(GetLocalizedText(u"[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです"),
                         source);
    }
  } else if (source.size() == kGradientKeywordLength &&
             (StartsWith(source, "<GRADX-") || StartsWith(source, "<GRADY-"))) {
    picture.shapeMode = source[5] == 'X' ? kShapeGradX : kShapeGradY;
    int32_t digits = 0;
    // Joins both groups of three digits into one number: "<GRADX-999-000>" gives 999000.
    for (const size_t at : {7, 8, 9, 11, 12, 13}) digits = digits * 10 + (source[at] - '0');
    picture.shapeValue = digits;
  } else {
    // The offending source is named, so the author can find the command.
    ReportWithLocation(std::string{GetLocalizedText(u"[ピクチャ表示]対応する図形モードがありません　＞　")} + source,
                       GetLocalizedText(u"選択例一覧=>[<SQUARE><LINE><TRI-?\?>(?\?=UP/DOWN/LEFT/RIGHT) "
                                        u"<CIRCLE><GRADX-999-000><GRADY-911-119>]"));
    picture.released = true;
    return false;
  }
  // FRAME may stand anywhere in the source. It undoes the 1 that `ShowPicture` writes to
  // `shapeFilled` before calling here.
  if (frame) picture.shapeFilled = 0;
  return true;
}

/// Takes a "<CUT/Xx1-x2/Yy1-y2>" prefix off `source` into the picture's cut rectangle.
void ParseCut(Game_PictureSlot& picture, std::string& source) {
  // Each search starts where the one before it ended, so a missing part makes all later pointers
  // null and their numbers 0. The first number begins after the six characters of "<CUT/X".
  const char* text = source.c_str();
  const char* x2 = std::strchr(text + 6, '-');
  const char* y1 = x2 ? std::strstr(x2, "/Y") : nullptr;
  const char* y2 = y1 ? std::strchr(y1 + 2, '-') : nullptr;
  const char* end = y2 ? std::strchr(y2, '>') : nullptr;
  if (end == nullptr) end = text + source.size() - 1;  // No closing '>': the whole string is the prefix.
  const int32_t left = LeadingInteger(text + 6, kCSpaces);
  const int32_t right = x2 ? LeadingInteger(x2 + 1, kCSpaces) : 0;
  const int32_t top = y1 ? LeadingInteger(y1 + 2, kCSpaces) : 0;
  const int32_t bottom = y2 ? LeadingInteger(y2 + 1, kCSpaces) : 0;
  // The corners may lie anywhere in the int range; a size that leaves it is held at its end.
  picture.cutX = left;
  // The right and bottom numbers lie just outside the rectangle: "<CUT/X10-42/Y0-32>a.png" gives X
  // 10, width 32, Y 0, height 32 and leaves "a.png".
  picture.cutWidth = Saturate(int64_t{right} - left);
  picture.cutY = top;
  picture.cutHeight = Saturate(int64_t{bottom} - top);
  picture.cutActive = 1;
  // Done last, because the pointers above point into `source` and die when it changes.
  source = std::string{end + 1};
}

// Fits the cut to the pattern size that the load has just set, then makes the cut's size the
// pattern size. With patterns 100 wide, a cut at 90 with width 32 has room for 10, so both widths
// become 10.
void ClampCut(Game_PictureSlot& picture) {
  const int32_t w = picture.patternWidth;
  const int32_t h = picture.patternHeight;
  // An edge beyond the pattern moves to its last column or row, which leaves room for at least one
  // pixel.
  picture.cutX = std::min(picture.cutX, w - 1);
  picture.cutY = std::min(picture.cutY, h - 1);
  // A left or top edge far below 0 leaves more room than the int range holds: the room is taken in 64 bits.
  picture.cutWidth = Saturate(std::min<int64_t>(picture.cutWidth, std::max<int64_t>(int64_t{w} - picture.cutX, 1)));
  picture.cutHeight = Saturate(std::min<int64_t>(picture.cutHeight, std::max<int64_t>(int64_t{h} - picture.cutY, 1)));
  picture.patternWidth = std::min(w, picture.cutWidth);
  picture.patternHeight = std::min(h, picture.cutHeight);
}

/// False (released) when the image cannot be shown.
[[nodiscard]] bool LoadImageSource(Game_PictureSlot& picture, int32_t divX, int32_t divY, std::string& source) {
  if (StartsWith(source, "<CUT/X") && source.size() >= kCutPrefixMinimum) {
    // Shortens the caller's `source` as well, so the picture later records the name without the
    // prefix; the rectangle lives on in the cut fields, which a save holds separately.
    ParseCut(picture, source);
    if (!StartsWith(source, "<") && !LoadPictureSource(picture, divX, divY, source)) {
      picture.released = true;
      return false;
    }
  }
  if (StartsWith(source, kScreenshotSource)) {
    // This mark lets a graphics reload cut the picture from the new capture, and makes loading a
    // save release the picture, because the capture itself is not saved.
    picture.specialSourceState = 2;
    g_SystemState.screen_copy.refresh = 1;
    if (g_SystemState.CaptureScreen(kCaptureScreen) == 1) ReloadPictureFile(source);
    (void)LoadPictureSource(picture, divX, divY, source);  // Not looked at: a capture always gives an image.
  } else if (!LoadPictureSource(picture, divX, divY, source)) {
    picture.released = true;
    return false;
  }
  // Has to wait for the load, which supplies the pattern size that the cut is measured against.
  if (picture.cutActive != 0) ClampCut(picture);
  return true;
}

void RestartMovie(int32_t graph) {
  // The first call doubles as the test for a movie: -1 ends here, anything else is wound back to
  // the start and played.
  if (ReZev::PlayGraphMovie(graph, 1, 0) == -1) return;
  (void)ReZev::SeekGraphMovie(graph, 0);     // -1 for a graph without a movie.
  (void)ReZev::PlayGraphMovie(graph, 1, 0);  // -1 for a graph without a movie.
}

// Linear value between start and target: `remaining` equal to `total` gives the start, 0 gives the
// target. From 100 to 200 with 15 of 60 frames left it is 175. A total of 0 is divided as 1.
[[nodiscard]] double Current(double target, double start, int32_t remaining, int32_t total) {
  return target + (start - target) * remaining / std::max(1, total);
}

/// Brings the corners to what is shown now, as the next transition's start.
void FreezeCorners(Game_PictureSlot& picture, bool running) {
  for (size_t c = 0; c < 4; ++c) {
    if (!running) {
      picture.cornerStartX[c] = picture.cornerTargetX[c];
      picture.cornerStartY[c] = picture.cornerTargetY[c];
      continue;
    }
    // `remainingFrames` has already been brought up to date by `FreezeAsStart`, so corners and
    // position are taken at the same moment.
    picture.cornerStartX[c] = WholeInRange(
        Current(picture.cornerTargetX[c], picture.cornerStartX[c], picture.remainingFrames, picture.totalFrames));
    picture.cornerStartY[c] = WholeInRange(
        Current(picture.cornerTargetY[c], picture.cornerStartY[c], picture.remainingFrames, picture.totalFrames));
  }
}

/// The current state becomes the start of the new transition.
void FreezeAsStart(Game_PictureSlot& p, bool corners) {
  // Counts off one update first, so the values below belong to the present frame. The count stops
  // at -1, and anything below 1 means that the motion is over.
  p.remainingFrames = std::max(-1, FramesLeftAfter(p.remainingFrames, FramesPerUpdate()));
  const bool running = p.remainingFrames >= 1;
  if (corners) FreezeCorners(p, running);
  if (!running) {
    // A finished motion stands at its targets, so these are copied. This must happen before
    // `SetTargets` overwrites them.
    p.startX = p.targetX;
    p.startY = p.targetY;
    p.startPattern = p.pattern;
    p.startOpacity = p.targetOpacity;
    p.startBlendMode = p.blendMode;
    p.startZoomX = p.targetZoomX;
    p.startZoomY = p.targetZoomY;
    p.startAngle = p.targetAngle;
    p.startColor = p.targetColor;
  } else {
    // A motion cut short goes on from its interpolated position, zoom, angle and colour. Its
    // starting pattern, opacity and blend mode stay those of the earlier motion.
    const int32_t r = p.remainingFrames;
    const int32_t t = p.totalFrames;
    p.startX = WholeInRange(Current(p.targetX, p.startX, r, t));
    p.startY = WholeInRange(Current(p.targetY, p.startY, r, t));
    p.startZoomX = Current(p.targetZoomX, p.startZoomX, r, t);
    p.startZoomY = Current(p.targetZoomY, p.startZoomY, r, t);
    p.startAngle = WholeInRange(Current(p.targetAngle, p.startAngle, r, t));
    // As drawing reads it: held to the range when a save left more frames than the motion has.
    const MotionProgress m(p);
    for (size_t c = 0; c < 3; ++c) p.startColor[c] = m.AtInt(p.targetColor[c], p.startColor[c]);
  }
  p.startAnchor = p.anchor;
}

void CornerMean(const std::array<double, 4>& xs, const std::array<double, 4>& ys, double& mx, double& my) {
  mx = (xs[0] + xs[1] + xs[2] + xs[3]) * 0.25;
  my = (ys[0] + ys[1] + ys[2] + ys[3]) * 0.25;
}

/// Leaves corner mode for a normal placement centred on the corners as shown now.
void LeaveCornerMode(Game_PictureSlot& p) {
  // Worked out locally and not written back: `FreezeAsStart` runs afterwards and counts off the
  // update itself, so storing it here would count the same update twice.
  const int32_t left = FramesLeftAfter(p.remainingFrames, FramesPerUpdate());
  const bool running = left >= 1;
  std::array<double, 4> xs = p.cornerTargetX;
  std::array<double, 4> ys = p.cornerTargetY;
  if (running) {
    // Whole pixels, as the start of any new transition takes them.
    for (size_t c = 0; c < 4; ++c) {
      xs[c] = std::trunc(Current(p.cornerTargetX[c], p.cornerStartX[c], left, p.totalFrames));
      ys[c] = std::trunc(Current(p.cornerTargetY[c], p.cornerStartY[c], left, p.totalFrames));
    }
  }
  p.cornerTargetX = p.cornerStartX = xs;
  p.cornerTargetY = p.cornerStartY = ys;
  p.cornerMode = false;
  double mx = 0;
  double my = 0;
  CornerMean(xs, ys, mx, my);
  // Start and target are made equal, so the freeze that follows finds this point whatever frames
  // remain. Corners at x 100, 200, 100 and 200 give 150.
  p.targetX = p.startX = mx;
  p.targetY = p.startY = my;
}

// Moves the picture's hold from the old image to the new one. Showing the same source again keeps
// corner mode, and `ShowPicture` then moves the quad. `ShowPictureCorners` passes false, since it
// needs the corners as they are.
void ChangeSource(Game_PictureSlot& p, const std::string& source, bool mayLeaveCorners) {
  if (source != p.sourceName) {
    if (!p.heldImageName.empty()) MarkPictureImageForRelease(p.heldImageName, p.id);
    if (mayLeaveCorners && p.cornerMode) LeaveCornerMode(p);
  }
  p.sourceName = source;
  p.heldImageName = source;
  // The source is in use again, so a release mark left by an earlier change must not let the cache
  // drop it.
  g_PictureImageCache.releaseMarks.erase(source);
}

/// Moves the start so that a change of anchor does not make a showing picture jump.
void ShiftStartForAnchor(Game_PictureSlot& p, int32_t newAnchor) {
  // Must run before `SetTargets`, which overwrites the old anchor compared here. A picture that
  // was not showing has nothing to keep in place.
  if (p.previousGraph == kNoPictureGraph || p.anchor == newAnchor) return;
  int32_t oldX = 0, oldY = 0, newX = 0, newY = 0;
  WholeAnchorOffset(p.anchor, p.patternWidth, p.patternHeight, oldX, oldY);
  WholeAnchorOffset(newAnchor, p.patternWidth, p.patternHeight, newX, newY);
  // A cut can leave a pattern size anywhere in the int range, so the offsets differ by more than it holds.
  p.startX -= WholeInRange(static_cast<double>(int64_t{oldX} - newX) * p.startZoomX / 100);
  p.startY -= WholeInRange(static_cast<double>(int64_t{oldY} - newY) * p.startZoomY / 100);
}

// Fields holding the keep value leave the earlier target alone. The anchor has no such value and
// is replaced by every show.
void SetTargets(Game_PictureSlot& p, const PictureShowRequest& r) {
  if (r.pattern != kKeepValue) p.pattern = r.pattern;
  if (r.opacity != kKeepValue) p.targetOpacity = r.opacity;
  if (r.zoomX != kKeepValue) p.targetZoomX = r.zoomX;
  if (r.zoomY != kKeepValue) p.targetZoomY = r.zoomY;
  if (r.angle != kKeepValue) p.targetAngle = r.angle;
  // The low four bits of the flags are the blend mode; other bits, such as following the map, are
  // read elsewhere.
  if ((r.flags & 15) != kKeepBlend) p.blendMode = r.flags & 15;
  p.anchor = static_cast<int16_t>(r.anchor);
  if ((r.colour & kNoColourGiven) == 0) {
    // Three percentages packed in one number, 256 steps apart: 3302400 unpacks to 50, 100 and 0.
    p.targetColor = {ColorOffsetOfPercent(r.colour / 65536), ColorOffsetOfPercent(r.colour % 65536 / 256),
                     ColorOffsetOfPercent(r.colour % 256)};
  }
}

/// The starts of a picture that was not showing: it appears at its targets and fades in from 0.
void StartNew(Game_PictureSlot& p, const PictureShowRequest& r, int32_t x, int32_t y) {
  // Copies targets, so it has to run after `SetTargets`.
  p.startPattern = p.pattern;
  p.startBlendMode = p.blendMode;
  p.startAngle = p.targetAngle;  // Also when the request kept the angle: the start never reads the keep value.
  p.startOpacity = 0;
  p.startX = x;
  p.startY = y;
  p.startZoomX = p.targetZoomX;
  p.startZoomY = p.targetZoomY;
  p.startAnchor = static_cast<int16_t>(r.anchor);
  if ((r.colour & kNoColourGiven) == 0) p.startColor = p.targetColor;
}

/// False after the pattern-number report: the show ends with its targets set.
[[nodiscard]] bool CheckPattern(const Game_PictureSlot& p) {
  // A number equal to the count still passes: with 4 patterns, 4 is accepted and 5 is reported. A
  // picture without pattern graphs accepts any number.
  if (p.patternGraphs.empty() || p.pattern <= static_cast<int32_t>(p.patternGraphs.size())) return true;
  ReportWithLocation(
      FormatMessage(GetLocalizedText(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"), p.id,
                    p.pattern, static_cast<int32_t>(p.patternGraphs.size())),
      GetLocalizedText(u"※ディレイが設定されていた場合は、↓の位置とは異なります"));
  return false;
}

// With both counters equal, interpolation begins exactly at the start values.
void StartTransition(Game_PictureSlot& p, int32_t frames) {
  p.wrapOffsetX = 0;
  p.wrapOffsetY = 0;
  p.remainingFrames = frames;
  p.totalFrames = frames;
}

// A save holds only the last three entries; the map ID in front is not written.
void NoteShownBy(Game_PictureSlot& p) {
  p.lastShownBy = {g_MapState.mapId, LastEventPosition.map_event, LastEventPosition.common_event,
                   LastEventPosition.line};
}

template <class Show>
void ShowRange(int32_t firstId, int32_t lastId, const PictureShowRequest& request, Show show) {
  // A reversed range does nothing and is not reported; one that is too wide is reported by
  // `PictureRangeFits`.
  if (lastId < firstId || !PictureRangeFits(firstId, lastId)) return;
  const int64_t span = static_cast<int64_t>(lastId) - firstId;
  // Only a warning: the pictures are shown all the same.
  if (span > kWideRangeSpan) {
    ReportWithLocation(
        GetLocalizedText(
            u"[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
        std::to_string(firstId) + " - " + std::to_string(lastId));
  }
  Game_PictureList& list = g_PictureList;
  int position = 0;
  // Needs a fresh index, so it comes before the first insertion.
  FindPictureIndex(firstId, position);
  // Counted in 64 bits, so that a range ending at the largest int32 still ends the loop.
  for (int64_t k = 0; k <= span; ++k) {
    const auto id = static_cast<int32_t>(firstId + k);
    const auto at = static_cast<size_t>(position + k);
    // The list is sorted without duplicates and each missing ID is filled in, so ID `firstId + k`
    // belongs at `position + k`. With 3, 5, 9 in the list and a range of 4 to 6, 4 and 6 are
    // inserted and 5 is reused, giving 3, 4, 5, 6, 9.
    if (at >= list.pictures.size() || list.pictures[at].id != id) {
      list.pictures.insert(list.pictures.begin() + static_cast<std::ptrdiff_t>(at), Game_PictureSlot{});
      list.pictures[at].id = id;
    }
    // The slot is looked up by position each time, because an insertion moves the records. The
    // sampled IDs are stale until the loop ends, so `show` must neither look up pictures by ID nor
    // insert or remove any.
    show(list.pictures[at], request);
    // Also noted when the show was only queued or has failed.
    NoteShownBy(list.pictures[at]);
    list.count = static_cast<int32_t>(list.pictures.size());
  }
  list.RebuildIndex();
}

}  // namespace

bool PictureRangeFits(int32_t firstId, int32_t lastId) {
  // Taken in 64 bits, since two int32 IDs can lie further apart than an int32 holds. The order of
  // the two does not matter here.
  if (std::llabs(static_cast<int64_t>(lastId) - firstId) < kMostPicturesInRange) return true;
  ShowErrorScreen(GetLocalizedText(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。"
                                   u"表示中のピクチャや、ピクチャの分割数を減らしてください"),
                  std::to_string(firstId) + " - " + std::to_string(lastId), FormatScriptLocation());
  return false;
}

// Shows an image or a window, told apart by `kind`. A slot that already has a graph moves from its
// present state to the new one; an empty one starts as `StartNew` sets it.
void ShowPicture(Game_PictureSlot& p, const PictureShowRequest& request) {
  if (request.delay > 0) {
    Queue(p, request, request.kind);
    return;
  }
  PictureShowRequest r = request;
  ResetForShow(p);
  p.isWindow = r.kind == kShowWindow;
  p.shapeMode = -1;
  p.shapeFilled = 1;
  DropFilters(p);
  // A window is not cut by `divX` and `divY`, so they are neither checked nor corrected.
  if (!p.isWindow && !CheckPatternCounts(p, r.divX, r.divY)) return;

  int32_t x = r.x;
  int32_t y = r.y;
  FollowMapScroll(p, r, x, y);
  p.windowFillMode = (r.flags & kShowWindowFill) != 0;
  // Must be read before the load replaces `graph`: it decides below whether the picture was
  // showing.
  p.previousGraph = p.graph;

  std::string source = r.source;
  if (p.isWindow) {
    if (!StartsWith(source, "<")) {
      if (!LoadPictureSource(p, 3, 3, source)) {
        p.released = true;
        return;
      }
    } else if (!ParseWindowShape(p, source)) {
      return;
    }
    // Written after the load, which is given 3 x 3 for a window image, so that the request's
    // numbers are the ones that stay.
    p.columns = r.divX;
    p.rows = r.divY;
  } else if (!LoadImageSource(p, r.divX, r.divY, source)) {
    return;
  }
  if (p.graph != kNoPictureGraph) RestartMovie(p.graph);
  // Comes before the freeze, because leaving corner mode sets the position that the freeze then
  // takes over.
  ChangeSource(p, source, /*mayLeaveCorners=*/true);
  FreezeAsStart(p, p.cornerMode);

  // Still set only when the same source is shown again. A quad spanning x 0 to 100 has its mean at
  // 50, so an absolute x of 300 moves each corner by 250 and keeps the shape.
  if (p.cornerMode) {
    double mx = 0;
    double my = 0;
    CornerMean(p.cornerStartX, p.cornerStartY, mx, my);
    // The starts hold what is shown now: a relative show moves from there, any other centres the quad on (x, y).
    for (size_t c = 0; c < 4; ++c) {
      p.cornerTargetX[c] = p.cornerStartX[c] + (r.relative ? x : x - std::trunc(mx));
      p.cornerTargetY[c] = p.cornerStartY[c] + (r.relative ? y : y - std::trunc(my));
    }
  } else {
    p.targetX = x + (r.relative ? p.startX : 0);  // The start is the position shown now.
    p.targetY = y + (r.relative ? p.startY : 0);
    ShiftStartForAnchor(p, r.anchor);
  }
  SetTargets(p, r);
  if (p.previousGraph == kNoPictureGraph) {
    StartNew(p, r, x, y);
  } else {
    p.startAnchor = static_cast<int16_t>(r.anchor);
  }
  p.startPatternWidth = p.patternWidth;
  p.startPatternHeight = p.patternHeight;
  // A wrong pattern number leaves the new targets in place but the old frame counters running.
  if (!p.isWindow && !CheckPattern(p)) return;
  StartTransition(p, r.frames);
}

void ShowPictureCorners(Game_PictureSlot& p, const PictureShowRequest& request) {
  if (request.delay > 0) {
    Queue(p, request, kShowCorners);
    return;
  }
  PictureShowRequest r = request;
  ResetForShow(p);
  p.isWindow = false;
  p.shapeMode = -1;
  // Takes the rectangle drawn last as top-left, top-right, bottom-left, bottom-right, so that a
  // picture at rest bends from where it stands.
  if (!p.cornerMode) {
    p.cornerTargetX = {p.lastDrawnLeft, p.lastDrawnRight, p.lastDrawnLeft, p.lastDrawnRight};
    p.cornerTargetY = {p.lastDrawnTop, p.lastDrawnTop, p.lastDrawnBottom, p.lastDrawnBottom};
  }
  if (!CheckPatternCounts(p, r.divX, r.divY)) return;

  int32_t cornerX[4];
  int32_t cornerY[4];
  int32_t dx = 0;
  int32_t dy = 0;
  // Starting from 0 turns the conversion into a bare offset, so the link to the map is switched
  // once and not once per corner.
  FollowMapScroll(p, r, dx, dy);  // The same shift for every corner.
  for (int c = 0; c < 4; ++c) {
    cornerX[c] = Saturate(int64_t{r.cornerX[c]} + dx);
    cornerY[c] = Saturate(int64_t{r.cornerY[c]} + dy);
  }
  DropFilters(p);
  p.previousGraph = p.graph;

  std::string source = r.source;
  if (!LoadImageSource(p, r.divX, r.divY, source)) return;
  ChangeSource(p, source, /*mayLeaveCorners=*/false);
  FreezeAsStart(p, /*corners=*/true);
  for (size_t c = 0; c < 4; ++c) {
    p.cornerTargetX[c] = cornerX[c] + (r.relative ? p.cornerStartX[c] : 0);
    p.cornerTargetY[c] = cornerY[c] + (r.relative ? p.cornerStartY[c] : 0);
  }
  ShiftStartForAnchor(p, r.anchor);
  SetTargets(p, r);
  if (p.previousGraph == kNoPictureGraph) {
    // The position and corner starts are then set to their targets, so a new quad appears in place
    // and only fades in.
    StartNew(p, r, p.startX, p.startY);
    p.startX = p.targetX;
    p.startY = p.targetY;
    if (r.angle == kKeepValue) p.startAngle = 0;
    p.cornerStartX = p.cornerTargetX;
    p.cornerStartY = p.cornerTargetY;
  } else {
    p.startAnchor = static_cast<int16_t>(r.anchor);
  }
  p.startPatternWidth = p.patternWidth;
  p.startPatternHeight = p.patternHeight;
  if (!CheckPattern(p)) return;
  // Set only now, so a load or pattern number that failed leaves the mode as it was.
  p.cornerMode = true;
  StartTransition(p, r.frames);
}

void ShowStringPicture(Game_PictureSlot& p, const PictureShowRequest& request) {
  if (request.delay > 0) {
    Queue(p, request, kShowText);
    return;
  }
  const PictureShowRequest& r = request;
  ResetForShow(p);
  p.isText = true;
  p.isWindow = false;
  p.shapeMode = -1;
  p.shapeFilled = 1;
  DropFilters(p);
  int32_t x = r.x;
  int32_t y = r.y;
  FollowMapScroll(p, r, x, y);
  // The name is needed for the mark, so it is cleared only afterwards. A text holds no cached
  // image.
  if (!p.heldImageName.empty()) MarkPictureImageForRelease(p.heldImageName, std::nullopt);
  p.heldImageName.clear();
  p.sourceName.clear();
  p.graph = kNoPictureGraph;
  // Without a previous graph, a later image show treats this slot as new instead of moving on from
  // the text.
  p.previousGraph = kNoPictureGraph;
  p.patternGraphs.clear();
  Game_TextBox& box = p.textBox.Get();
  box.sourceText = r.source;
  box.lastSourceText.clear();  // Laid out anew.
  box.showAll = 0;
  box.nearestFilterOwner = p.textureFilter;
  box.typingSpeed = g_SystemState.text_picture_typing_speed;

  // A text has no corners to stand on: it takes its place from the request, and moves go to its position.
  p.cornerMode = false;
  FreezeAsStart(p, /*corners=*/false);
  // Read before `StartNew` replaces the start, which at this point is still the position shown
  // now.
  p.targetX = x + (r.relative ? p.startX : 0);
  p.targetY = y + (r.relative ? p.startY : 0);
  SetTargets(p, r);
  StartNew(p, r, x, y);
  box.originX = static_cast<float>(p.startX);
  box.originY = static_cast<float>(p.startY);
  int32_t width = 0;
  int32_t height = 0;
  // Measured once the box has its text, typing speed and origin; the result stands in for the
  // pattern size that an image gets from its load.
  MeasurePictureText(box, width, height);
  p.patternWidth = p.startPatternWidth = width;
  p.patternHeight = p.startPatternHeight = height;
  StartTransition(p, r.frames);
}

void ShowPictureRange(int32_t firstId, int32_t lastId, const PictureShowRequest& request) {
  // The kind is passed through unchanged, because `ShowPicture` serves both images and windows.
  ShowRange(firstId, lastId, request, ShowPicture);
}

void ShowPictureCornersRange(int32_t firstId, int32_t lastId, const PictureShowRequest& request) {
  PictureShowRequest r = request;
  r.kind = kShowCorners;
  ShowRange(firstId, lastId, r, ShowPictureCorners);
}

void ShowStringPictureRange(int32_t firstId, int32_t lastId, const PictureShowRequest& request) {
  ShowRange(firstId, lastId, request, ShowStringPicture);
}
