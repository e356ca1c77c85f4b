/*
 * Runs show requests for images, windows, four-corner pictures and texts through the range
 * functions and checks the records they leave in g_PictureList. A show sets a target and a start
 * for each moving value; the start comes from what the picture displays at that moment, so many
 * tests show a picture, adjust its record and show it again. A refused show leaves a record marked
 * as released. Images are shared through g_PictureImageCache and go in a later release pass.
 * Several tests change global settings and put them back at their end.
 */
#include "game/picture/picture_show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "game/foundation/globals.h"
#include "game/map/map_state.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_info.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_update.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/state/last_error.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_fixture.h"
#include "support/files.h"

namespace {

using ReZev::testing::MakeBmp;
using ReZev::testing::Pattern;

// The test image is 64 by 32, so a division by two gives square patterns of 32 by 32, the size
// most of the sums below start from.
class PictureShowTest : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    const auto bmp = MakeBmp(64, 32, Pattern);
    test::WriteFile(std::filesystem::path{"Data"} / "a.bmp", std::as_bytes(std::span{bmp}));
  }
  void TearDown() override {
    // The pictures and their images go before the graphics are shut down, and the marks they leave
    // are wiped so that the next test starts with none.
    g_PictureList.Clear(true);
    g_PictureImageCache.releaseMarks.clear();
    g_PictureImageCache.releasedBy.clear();
    SoftwareGraphics::TearDown();
  }
  // Shows a single ID and returns its record in the global list. This is the live record, so
  // writing to it changes the state from which the next show starts.
  static Game_PictureSlot& Show(int32_t id, const PictureShowRequest& r) {
    ShowPictureRange(id, id, r);
    int index = 0;
    FindPictureIndex(id, index);
    return g_PictureList.pictures.at(static_cast<size_t>(index));
  }
  static PictureShowRequest Image() {
    PictureShowRequest r;
    r.source = "a.bmp";
    return r;
  }
  // For a window the two division fields carry the width and the height in pixels, here 50 by 40.
  static PictureShowRequest Window(const std::string& source) {
    PictureShowRequest r;
    r.kind = kShowWindow;
    r.source = source;
    r.divX = 50;
    r.divY = 40;
    return r;
  }
};

TEST_F(PictureShowTest, NewPictureFadesInAtItsTargetsAndKeepsNoKeepValue) {
  PictureShowRequest r = Image();
  r.x = 30;
  r.y = 40;
  r.frames = 20;
  r.angle = kKeepValue;
  // Each channel is a percentage with 100 as neutral and is stored as an offset on a scale of 255,
  // cut to a whole number: +50 % is 127.5 and becomes 127.
  r.colour = 150 * 65536 + 50 * 256 + 200;  // +50 %, -50 %, +100 %.
  const Game_PictureSlot& p = Show(3, r);
  EXPECT_FALSE(p.released);
  EXPECT_EQ(p.startX, 30);
  // A new picture has no earlier state, so positions and colours start where they end. Opacity is
  // the exception: it starts at 0, which makes the fade-in over the 20 frames.
  EXPECT_EQ(p.targetX, 30);
  EXPECT_EQ(p.startOpacity, 0);
  EXPECT_EQ(p.targetOpacity, 255);
  EXPECT_EQ(p.startAngle, 0);  // The keep value never becomes a start.
  EXPECT_EQ(p.targetColor, (std::array<int32_t, 3>{127, -127, 255}));
  EXPECT_EQ(p.startColor, p.targetColor);
  EXPECT_EQ(p.remainingFrames, 20);
  EXPECT_EQ(p.patternWidth, 64);
  EXPECT_EQ(p.sourceName, "a.bmp");
  EXPECT_EQ(p.heldImageName, "a.bmp");
}

TEST_F(PictureShowTest, ReShowMidwayStartsFromTheCurrentState) {
  PictureShowRequest r = Image();
  r.x = 0;
  r.frames = 60;
  r.zoomX = 100;
  Show(1, r);
  r.x = 120;
  r.zoomX = 200;
  r.angle = 600;
  r.colour = 200 * 65536 + 100 * 256 + 100;  // Red +255.
  Game_PictureSlot& shown = Show(1, r);
  // The frame now running is taken off first, so 31 left of 60 counts as 30, exactly half.
  shown.remainingFrames = 31;  // Half-way once the frame step is taken off.
  shown.startOpacity = 10;
  r.x = 0;
  r.opacity = 100;
  const Game_PictureSlot& p = Show(1, r);
  // Current value = target + (start - target) x 30 / 60.
  EXPECT_EQ(p.startX, 60);
  // 200 + (100 - 200) x 30 / 60 = 150. Zoom is a fraction in the record, while the colour below is
  // worked out in whole numbers: 255 - 127 = 128.
  EXPECT_DOUBLE_EQ(p.startZoomX, 150);
  EXPECT_EQ(p.startAngle, 300);
  EXPECT_EQ(p.startColor[0], 128);  // 255 + (0 - 255) x 30 / 60 in whole numbers.
  // Opacity does not go by the formula, which would give about 132 here; the start of 10 that was
  // set above stays.
  EXPECT_EQ(p.startOpacity, 10);
  EXPECT_EQ(p.targetOpacity, 100);

  Game_PictureSlot& moving = g_PictureList.pictures[0];
  moving.remainingFrames = 31;  // Half-way from 60 to 0 once the frame step is taken off.
  r.relative = true;
  r.x = 7;
  // The offset is added to the position on display: 0 + (60 - 0) x 30 / 60 = 30, and 7 more. Added
  // to the target of 0 it would give 7.
  EXPECT_EQ(Show(1, r).targetX, 30 + 7);  // From where it is shown now, not from its target.
}

TEST_F(PictureShowTest, ASavedMotionWithMoreFramesLeftThanItHasHoldsTheStartsToTheRange) {
  Game_PictureSlot& saved = Show(1, Image());
  // As a save may hold it: far more frames left than the motion has.
  saved.remainingFrames = INT_MAX;
  saved.totalFrames = 1;
  saved.targetX = 0;
  saved.startX = 100;
  saved.targetColor = {0, 0, 0};
  saved.startColor = {255, -255, 2};
  PictureShowRequest r = Image();
  r.colour = kNoColourGiven;
  const Game_PictureSlot& p = Show(1, r);
  // target + (start - target) x (2^31 - 2) / 1, each beyond the range and held at its end.
  EXPECT_EQ(p.startX, INT_MAX);
  EXPECT_EQ(p.startColor[0], INT_MAX);
  EXPECT_EQ(p.startColor[1], INT_MIN);
  EXPECT_EQ(p.startColor[2], INT_MAX);
}

// When the anchor changes, the start moves by the distance between the two anchor points, so that
// the picture does not jump. A 32-pixel pattern at 200 % is 64 pixels, its centre 32 from the
// corner, hence 132. The target is the given position and is not shifted.
TEST_F(PictureShowTest, AnchorChangeShiftsTheStartByTheZoomedOffset) {
  PictureShowRequest r = Image();
  r.divX = 2;  // 32 x 32 patterns.
  r.x = 100;
  r.y = 100;
  r.zoomX = r.zoomY = 200;
  Show(1, r);
  r.anchor = kAnchorCentre;
  const Game_PictureSlot& p = Show(1, r);
  EXPECT_EQ(p.startX, 100 + 32);
  EXPECT_EQ(p.startY, 100 + 32);
  EXPECT_EQ(p.targetX, 100);
}

TEST_F(PictureShowTest, PatternCountsAreBoundedAndChecked) {
  PictureShowRequest r = Image();
  // 100 x 100 is exactly 10,000 patterns and is already refused, so the largest accepted division
  // is one below that.
  r.divX = 100;
  r.divY = 100;
  EXPECT_TRUE(Show(1, r).released);
  // 46341 squared is 2,147,488,281, just above the largest 32-bit value. In 32 bits the product
  // would wrap to a negative number and pass a plain comparison with the limit.
  r.divX = 46341;  // The product overflows 32 bits.
  r.divY = 46341;
  EXPECT_TRUE(Show(2, r).released);
  r.divX = 0;
  r.divY = 1;
  const Game_PictureSlot& raised = Show(3, r);
  EXPECT_FALSE(raised.released);
  // A division of 0 is raised to 1 and the picture is shown, in contrast to too many patterns,
  // which refuse it.
  EXPECT_EQ(raised.columns, 1);
  r.divX = 2;
  r.pattern = 3;
  r.frames = 20;
  const Game_PictureSlot& beyond = Show(4, r);
  // Two patterns exist and the third is asked for. The number is kept as given and the picture is
  // not released, but the show ends early, so the 20 frames were not taken over.
  EXPECT_EQ(beyond.pattern, 3);
  EXPECT_EQ(beyond.remainingFrames, -1);  // Stopped before the transition was set.
}

TEST_F(PictureShowTest, WindowKeywordsPickShapes) {
  struct Case {
    std::string source;
    int32_t shape, value, filled;
    bool released;
  };
  // FRAME clears the filling, except for a line. The triangle directions are in capitals; in lower
  // case the shape is still a triangle, with -1 for its direction. A gradient joins its two groups
  // of three digits into one number, 999 and 000 to 999000, and groups of another length refuse
  // the show.
  for (const Case& c :
       {Case{"<SQUARE>", 0, -1, 1, false}, Case{"<SQUARE>FRAME", 0, -1, 0, false}, Case{"<LINE>FRAME", 1, -1, 1, false},
        Case{"<CIRCLE>FRAME", 2, -1, 0, false}, Case{"<TRI-LEFT>", 3, 2, 1, false},
        Case{"<TRI-UP>FRAME", 3, 4, 0, false}, Case{"<TRI-left>", 3, -1, 1, false},
        Case{"<GRADX-999-000>", 4, 999000, 1, false}, Case{"<GRADY-911-119>", 5, 911119, 1, false},
        Case{"<GRADX-99-000>", -1, -1, 1, true}, Case{"<HEXAGON>", -1, -1, 1, true}}) {
    // Each case starts on an empty list, so no shape or size is carried over from the window
    // before.
    g_PictureList.Clear(false);
    const Game_PictureSlot& p = Show(1, Window(c.source));
    EXPECT_EQ(p.released, c.released) << c.source;
    // A refused window has no shape worth comparing, so the numbers given for those cases are not
    // checked.
    if (c.released) continue;
    EXPECT_EQ(p.shapeMode, c.shape) << c.source;
    EXPECT_EQ(p.shapeValue, c.value) << c.source;
    EXPECT_EQ(p.shapeFilled, c.filled) << c.source;
    EXPECT_EQ(p.columns, 50) << c.source;
    EXPECT_EQ(p.rows, 40) << c.source;
  }
}

TEST_F(PictureShowTest, CutShowsAClampedRectangleOfEachPattern) {
  PictureShowRequest r = Image();
  r.divX = 2;  // 32 x 32 patterns.
  r.source = "<CUT/X10-50/Y0-20>a.bmp";
  const Game_PictureSlot& p = Show(1, r);
  ASSERT_FALSE(p.released);
  EXPECT_EQ(p.sourceName, "a.bmp");
  EXPECT_EQ(p.cutX, 10);
  EXPECT_EQ(p.cutY, 0);
  // The corners are 10 and 50, so 40 are asked, but right of 10 the pattern has 32 - 10 = 22 left.
  // The vertical range 0 to 20 fits and stays.
  EXPECT_EQ(p.cutWidth, 22);  // 40 asked, clamped to the pattern.
  EXPECT_EQ(p.cutHeight, 20);
  EXPECT_EQ(p.patternWidth, 22);
  EXPECT_EQ(p.patternHeight, 20);
}

TEST_F(PictureShowTest, CutCornersAtTheEndsOfTheIntRangeHoldTheSizes) {
  PictureShowRequest r = Image();
  r.divX = 2;  // 32 x 32 patterns.
  // The first '-' is the sign, so each corner pair reads as -(2^31 - 1) to 2^31 - 1.
  r.source = "<CUT/X-2147483647/Y-2147483647>a.bmp";
  const Game_PictureSlot& p = Show(1, r);
  ASSERT_FALSE(p.released);
  EXPECT_EQ(p.cutX, -INT_MAX);
  EXPECT_EQ(p.cutY, -INT_MAX);
  // 2^32 - 2 asked; the room right of the edge, 32 + 2^31 - 1, is larger than the range holds too.
  EXPECT_EQ(p.cutWidth, INT_MAX);
  EXPECT_EQ(p.cutHeight, INT_MAX);
  // The cut covers the whole pattern, so the piece shown is the pattern itself. The stored cut
  // keeps its huge numbers, and sums with it have to be done in more than 32 bits.
  EXPECT_EQ(p.patternWidth, 32);
  EXPECT_EQ(p.patternHeight, 32);
}

TEST_F(PictureShowTest, CutDigitsBeyondTheIntRangeReadAsItsEnds) {
  PictureShowRequest r = Image();
  r.divX = 2;
  // As above, the first '-' of each pair is the sign: corners of -(10^11 - 1) and 10^11 - 1.
  r.source = "<CUT/X-99999999999/Y-99999999999>a.bmp";
  const Game_PictureSlot& p = Show(1, r);
  // Digits beyond the range are held at its ends, and the negative end is INT_MIN, one further
  // than the -INT_MAX that the test above reads exactly.
  EXPECT_EQ(p.cutX, INT_MIN);
  EXPECT_EQ(p.cutY, INT_MIN);
  EXPECT_EQ(p.cutWidth, INT_MAX);
  EXPECT_EQ(p.cutHeight, INT_MAX);
}

TEST_F(PictureShowTest, AnAnchorChangeOnAPatternSizeAtTheEndOfTheIntRangeMovesTheStartAway) {
  PictureShowRequest r = Image();
  r.divX = 2;
  // From 2^31 - 1 back to -1: a size of -2^31 each way, which the cut keeps.
  r.source = "<CUT/X2147483647--1/Y2147483647--1>a.bmp";
  const Game_PictureSlot& cut = Show(1, r);
  // -1 - (2^31 - 1) is -2^31, which still fits in 32 bits, so nothing is held here. In the source
  // the first '-' after the digits separates the corners and the second is the sign.
  ASSERT_EQ(cut.patternWidth, INT_MIN);
  ASSERT_EQ(cut.patternHeight, INT_MIN);

  PictureShowRequest square = Window("<SQUARE>");
  square.anchor = kAnchorBottomRight;
  const Game_PictureSlot& p = Show(1, square);
  // The anchor moves by 0 - (-2^31) = 2^31 each way, held to the range; the start moves back by it.
  EXPECT_EQ(p.startX, -INT_MAX);
  EXPECT_EQ(p.startY, -INT_MAX);
}

TEST_F(PictureShowTest, EveryShowDropsTheFilters) {
  for (const bool text : {false, true}) {
    Game_PictureSlot& p = Show(1, Image());
    // The entry is placed directly into the record, since a show followed by an effect would also
    // make a private copy, and that is not wanted here.
    p.filters = {{3, 0, 0, 0, 0}};  // A filter that found no private copy to work on.
    if (text) {
      PictureShowRequest r;
      r.source = "Hi";
      ShowStringPictureRange(1, 1, r);
    } else {
      Show(1, Image());
    }
    EXPECT_TRUE(g_PictureList.pictures.at(0).filters.empty()) << text;
  }
}

TEST_F(PictureShowTest, DelayedShowQueuesTheRequestOnABlankRecord) {
  PictureShowRequest r = Image();
  r.delay = 10;
  r.x = 5;
  const Game_PictureSlot& p = Show(1, r);
  EXPECT_FALSE(p.released);
  // The record exists at once, so its ID can be found, but it stays undrawn until the queued
  // request runs. It is not released either, as that would let it be removed before then.
  EXPECT_TRUE(p.notShown);
  ASSERT_EQ(p.delayedCommands.size(), 1u);
  // The request is flattened into sixteen numbers, with the delay of 10 first and the x of 5 in
  // fifth place. The order is fixed, since the queue has to turn the numbers back into a request;
  // the source goes into a list of texts beside it.
  EXPECT_EQ(p.delayedCommands[0], (std::vector<int32_t>{10, 0, 1, 1, 5, 0, 1, 255, 0, 0, 100, 100, 0, 0, 6579300, 0}));
  EXPECT_EQ(p.delayedStrings[0], "a.bmp");
}

// A delayed show passes through the queue's flat form and back, and a field lost on the way would
// make the two pictures differ. The window, corner and text cases each need their kind to be
// restored, or the request would run as a plain image.
TEST_F(PictureShowTest, AQueuedRequestRunsAsTheSameShowOfItsKind) {
  enum class Range { kImage, kCorners, kText };
  PictureShowRequest corners = Image();
  for (int c = 0; c < 4; ++c) corners.cornerX[c] = corners.cornerY[c] = 10 * c;
  PictureShowRequest text;
  text.source = "Hi";
  text.x = 9;
  const struct {
    PictureShowRequest request;
    Range range;
  } cases[] = {{Window("<CIRCLE>FRAME"), Range::kImage},
               {Window("a.bmp"), Range::kImage},
               {corners, Range::kCorners},
               {text, Range::kText}};
  for (const auto& c : cases) {
    g_PictureList.Clear(false);
    for (const int32_t delay : {0, 2}) {
      // Each round works on a copy, so the delay set for one picture does not carry over to the
      // other.
      PictureShowRequest r = c.request;
      r.delay = delay;
      const int32_t id = 1 + delay;  // Picture 1 at once, picture 3 two frames later.
      if (c.range == Range::kImage) ShowPictureRange(id, id, r);
      if (c.range == Range::kCorners) ShowPictureCornersRange(id, id, r);
      if (c.range == Range::kText) ShowStringPictureRange(id, id, r);
    }
    // Four updates are more than the delay of two frames, so the queue has surely run when the two
    // are compared.
    for (int frame = 0; frame < 4; ++frame) UpdateAllPictures();
    ASSERT_EQ(g_PictureList.pictures.size(), 2u) << c.request.source;
    const Game_PictureSlot& now = g_PictureList.pictures[0];
    const Game_PictureSlot& later = g_PictureList.pictures[1];
    EXPECT_TRUE(later.delayedCommands.empty()) << c.request.source;
    EXPECT_FALSE(later.notShown) << c.request.source;
    EXPECT_EQ(later.isWindow, now.isWindow) << c.request.source;
    EXPECT_EQ(later.isText, now.isText) << c.request.source;
    EXPECT_EQ(later.cornerMode, now.cornerMode) << c.request.source;
    EXPECT_EQ(later.shapeMode, now.shapeMode) << c.request.source;
    EXPECT_EQ(later.shapeFilled, now.shapeFilled) << c.request.source;
    EXPECT_EQ(later.columns, now.columns) << c.request.source;
    EXPECT_EQ(later.rows, now.rows) << c.request.source;
    EXPECT_EQ(later.targetX, now.targetX) << c.request.source;
    EXPECT_EQ(later.cornerTargetY, now.cornerTargetY) << c.request.source;
    EXPECT_EQ(later.sourceName, now.sourceName) << c.request.source;
  }
}

TEST_F(PictureShowTest, SwitchingSourcesMarksTheOldImageAndTheReleasePassKeepsImagesInUse) {
  const auto bmp = MakeBmp(8, 8, Pattern);
  test::WriteFile(std::filesystem::path{"Data"} / "b.bmp", std::as_bytes(std::span{bmp}));
  Show(5, Image());
  Show(6, Image());
  PictureShowRequest b = Image();
  b.source = "b.bmp";
  Show(5, b);
  // The switch only notes that the picture let go of a.bmp. Picture 6 still holds it, so the first
  // release pass has to keep it in the cache.
  EXPECT_TRUE(g_PictureImageCache.releasedBy.contains("a.bmp"));
  ReleaseUnusedPictureImages();
  EXPECT_EQ(std::ranges::count(g_PictureImageCache.names, "a.bmp"), 1);
  Show(6, b);
  // Counted after the second switch, so the graphs of b.bmp are in both counts and the difference
  // is what the release pass freed.
  const int handles = ReZev::GetGraphHandleCount();
  ReleaseUnusedPictureImages();
  EXPECT_EQ(std::ranges::count(g_PictureImageCache.names, "a.bmp"), 0);
  EXPECT_EQ(ReZev::GetGraphHandleCount(), handles - 2);  // The image and its one pattern.
}

TEST_F(PictureShowTest, FollowingTheMapScrollHoldsMapPixels) {
  g_MapState.scrollX = 400;  // Quarter pixels: 100 by 50 pixels.
  g_MapState.scrollY = 200;
  PictureShowRequest r = Image();
  r.flags = kShowFollowsMap;
  r.x = 10;
  r.y = 20;
  // A picture that follows the map is stored in map pixels: 10 on the screen plus a scroll of 400
  // / 4 = 100.
  EXPECT_EQ(Show(1, r).targetX, 110);
  r.relative = true;
  r.x = 5;
  r.y = 0;
  const Game_PictureSlot& offset = Show(1, r);
  EXPECT_EQ(offset.targetX, 115);  // A plain offset in map pixels.
  EXPECT_EQ(offset.targetY, 70);
  r.flags = 0;
  r.x = 0;
  // Without the flag the picture goes back to screen pixels, and the scroll is taken off again:
  // 115 - 100 = 15 and 70 - 50 = 20. The relative offset of 0 shows that it stays in the same
  // place on the screen.
  const Game_PictureSlot& back = Show(1, r);
  EXPECT_FALSE(back.mapLinked);
  EXPECT_EQ(back.targetX, 15);  // Back in screen pixels.
  EXPECT_EQ(back.targetY, 20);

  PictureShowRequest corners = Image();  // Every corner moves with the scroll.
  corners.flags = kShowFollowsMap;
  corners.cornerX[1] = 40;
  corners.cornerY[2] = 30;
  ShowPictureCornersRange(2, 2, corners);
  const Game_PictureSlot& quad = g_PictureList.pictures.at(1);
  EXPECT_TRUE(quad.mapLinked);
  EXPECT_EQ(quad.cornerTargetX, (std::array<double, 4>{100, 140, 100, 100}));
  EXPECT_EQ(quad.cornerTargetY, (std::array<double, 4>{50, 50, 80, 50}));

  // At the ends of 32 bits the scroll takes a position no further.
  PictureShowRequest far = Image();
  far.flags = kShowFollowsMap;
  far.x = INT32_MAX;
  far.y = INT32_MAX;
  // The sum of position and scroll would pass the 32-bit range, so it stops at its end instead of
  // wrapping to the far left.
  EXPECT_EQ(Show(3, far).targetX, INT32_MAX);
  for (int32_t& x : corners.cornerX) x = INT32_MAX;
  ShowPictureCornersRange(4, 4, corners);
  EXPECT_EQ(g_PictureList.pictures.at(3).cornerTargetX[0], INT32_MAX);
  // Asking for the position gives screen pixels, so the 100 of the scroll come off again. The held
  // value therefore reads 100 less than what was asked for.
  EXPECT_EQ(GetPictureInfo(g_PictureList.pictures.at(3), kInfoX), INT32_MAX - g_MapState.scrollX / 4);
  g_MapState.scrollX = 0;
  g_MapState.scrollY = 0;
}

TEST_F(PictureShowTest, CornerShowsEnterCornerModeAndAnotherSourceLeavesIt) {
  PictureShowRequest r = Image();
  const int32_t xs[4] = {0, 40, 0, 60};
  const int32_t ys[4] = {0, 0, 30, 50};
  std::copy(xs, xs + 4, r.cornerX);
  std::copy(ys, ys + 4, r.cornerY);
  r.frames = 10;
  ShowPictureCornersRange(2, 2, r);
  const Game_PictureSlot& corners = g_PictureList.pictures.at(0);
  EXPECT_TRUE(corners.cornerMode);
  EXPECT_EQ(corners.cornerTargetX, (std::array<double, 4>{0, 40, 0, 60}));
  EXPECT_EQ(corners.cornerStartY, corners.cornerTargetY);  // New: starts where it ends.
  EXPECT_EQ(corners.remainingFrames, 10);
  EXPECT_EQ(corners.delayedCommands.size(), 0u);

  // The same source again keeps the corners, centring them on the new point.
  g_PictureList.pictures[0].remainingFrames = 0;
  PictureShowRequest same = Image();
  same.x = 100;
  same.y = 50;
  const Game_PictureSlot& centred = Show(2, same);
  EXPECT_TRUE(centred.cornerMode);
  // The corners move together by the way from their mean to the new point: 100 - 25 = 75 across
  // and 50 - 20 = 30 down. The shape is kept.
  EXPECT_EQ(centred.cornerTargetX, (std::array<double, 4>{75, 115, 75, 135}));  // Their mean was (25, 20).
  EXPECT_EQ(centred.cornerTargetY, (std::array<double, 4>{30, 30, 60, 80}));
  same.relative = true;
  same.x = -75;
  same.y = -30;
  g_PictureList.pictures[0].remainingFrames = 0;
  // A relative show adds the offset to each corner and does not centre them, so -75 and -30 bring
  // back the first corners.
  EXPECT_EQ(Show(2, same).cornerTargetX, (std::array<double, 4>{0, 40, 0, 60}));

  const auto bmp = MakeBmp(8, 8, Pattern);
  test::WriteFile(std::filesystem::path{"Data"} / "b.bmp", std::as_bytes(std::span{bmp}));
  g_PictureList.pictures[0].remainingFrames = 0;
  PictureShowRequest other = Image();
  other.source = "b.bmp";
  other.x = 100;
  const Game_PictureSlot& normal = Show(2, other);
  EXPECT_FALSE(normal.cornerMode);
  // (0 + 40 + 0 + 60) / 4 = 25 and (0 + 0 + 30 + 50) / 4 = 20. A normal picture has one position,
  // and starting from the mean lets it move on from where the quad was.
  EXPECT_EQ(normal.startX, 25);  // The corners' mean.
  EXPECT_EQ(normal.startY, 20);
  EXPECT_EQ(normal.targetX, 100);
}

TEST_F(PictureShowTest, LeavingCornerModeMidwayCentresOnTheCornersInWholePixels) {
  PictureShowRequest r = Image();  // All four corners at the origin.
  ShowPictureCornersRange(2, 2, r);
  Game_PictureSlot& p = g_PictureList.pictures.at(0);
  p.cornerStartX = {1.8, 1.8, 1.8, 3.0};
  // The order of rounding shows here: the fractions add up to 4.2 and their mean of 1.05 would
  // give 1, but each corner is cut first, so the mean is 1 / 4 and becomes 0.
  p.totalFrames = p.remainingFrames = 2;  // Half-way once this frame's unit is taken off: x 0.9, 0.9, 0.9, 1.5.

  const auto bmp = MakeBmp(8, 8, Pattern);
  test::WriteFile(std::filesystem::path{"Data"} / "b.bmp", std::as_bytes(std::span{bmp}));
  PictureShowRequest other = Image();
  other.source = "b.bmp";
  const Game_PictureSlot& normal = Show(2, other);
  EXPECT_FALSE(normal.cornerMode);
  EXPECT_EQ(normal.startX, 0) << "the mean of 0, 0, 0 and 1, not of the fractions";
}

TEST_F(PictureShowTest, ScreenshotSourcesTakeAFreshCopyAndAreMarkedSpecial) {
  int copies = 0;
  // The callback captures nothing, so it reaches the local counter through a static pointer. That
  // pointer is stale once the test ends, which is why copy_screen is set back to null below.
  static int* counter = nullptr;
  counter = &copies;
  g_SystemState.copy_screen = [](int32_t old_graph) {
    // The callback receives the earlier copy and deletes it, so after a new copy the old handle is
    // dead and a picture still holding it would draw nothing.
    if (old_graph != -1) (void)ReZev::DeleteGraphHandle(old_graph);  // A handle already gone is nothing to delete.
    ++*counter;
    return static_cast<int32_t>(ReZev::MakeEmptyGraph(40, 20, 0));
  };
  PictureShowRequest r = Image();
  r.source = "<SCREENSHOT>";
  const Game_PictureSlot& first = Show(1, r);
  EXPECT_EQ(first.specialSourceState, 2);
  EXPECT_EQ(first.graph, g_SystemState.screen_copy.graph);
  EXPECT_EQ(first.patternWidth, 40);
  Show(1, r);
  EXPECT_EQ(copies, 1);                  // Once a frame at most.
  // The mark is what limits the copying to one per frame; clearing it by hand stands for the start
  // of a new frame.
  g_SystemState.screen_copy.copied = 0;  // The next frame.
  const Game_PictureSlot& second = Show(1, r);
  EXPECT_EQ(copies, 2);
  // The shown picture has to move over to the new copy, as its former graph was just deleted. The
  // validity check below would fail if it kept the old handle.
  EXPECT_EQ(second.graph, g_SystemState.screen_copy.graph);
  EXPECT_EQ(ReZev::IsValidGraphHandle(second.graph), 1);
  r.source = "<CUT/X5-15/Y2-30><SCREENSHOT>";  // A rectangle of the copy.
  const Game_PictureSlot& cut = Show(2, r);
  EXPECT_EQ(cut.specialSourceState, 2);
  EXPECT_EQ(cut.sourceName, "<SCREENSHOT>");
  EXPECT_EQ(cut.graph, g_SystemState.screen_copy.graph);
  // The cut runs from 5 to 15, so 10 wide, and from 2 to 30 in height, of which the copy has 20 -
  // 2 = 18 rows. The prefix is taken off before the source is compared with the keyword.
  EXPECT_EQ(cut.patternWidth, 10);
  EXPECT_EQ(cut.patternHeight, 18);  // 28 asked, clamped to the copy's 20 rows.
  g_PictureList.Clear(true);
  (void)ReZev::DeleteGraphHandle(g_SystemState.screen_copy.graph);  // A handle already gone is nothing to delete.
  g_SystemState.screen_copy = {};
  g_SystemState.copy_screen = nullptr;
}

TEST_F(PictureShowTest, TextPicturesFadeInAnewOnEveryShowAndLetTheirImageGo) {
  Show(4, Image());
  PictureShowRequest r;
  r.source = "Hello";
  r.x = 12;
  r.y = 34;
  r.frames = 8;
  // The speed is copied into the text box when the text is shown, so it has to be set before the
  // call.
  g_SystemState.text_picture_typing_speed = 77;
  ShowStringPictureRange(4, 4, r);
  Game_PictureSlot& p = g_PictureList.pictures.at(0);
  EXPECT_TRUE(p.isText);
  EXPECT_EQ(p.textBox->sourceText, "Hello");
  EXPECT_EQ(p.textBox->typingSpeed, 77);
  EXPECT_EQ(p.textBox->originX, 12);
  EXPECT_EQ(p.textBox->originY, 34);
  EXPECT_TRUE(p.sourceName.empty());
  EXPECT_TRUE(p.heldImageName.empty());
  EXPECT_EQ(p.graph, 0);
  EXPECT_TRUE(g_PictureImageCache.releaseMarks.contains("a.bmp"));
  // The image is marked in the other of the two sets than on a change to another image, where the
  // name lands in releasedBy.
  EXPECT_FALSE(g_PictureImageCache.releasedBy.contains("a.bmp"));
  // The text is made fully visible and at rest. An image shown again would keep its opacity, but a
  // text starts at 0 again.
  p.startOpacity = 255;
  p.remainingFrames = 0;
  ShowStringPictureRange(4, 4, r);
  EXPECT_EQ(g_PictureList.pictures.at(0).startOpacity, 0);
  g_SystemState.text_picture_typing_speed = 1'000'000;
}

TEST_F(PictureShowTest, ATextShownOverACornerPictureStandsAndMovesByItsPosition) {
  ShowPictureCornersRange(4, 4, Image());
  PictureShowRequest r;
  r.source = "Hello";
  r.x = 12;
  ShowStringPictureRange(4, 4, r);
  Game_PictureSlot& p = g_PictureList.pictures.at(0);
  // If the corner mode stayed on, the move below would work on the corners and leave the text
  // where it is.
  EXPECT_FALSE(p.cornerMode);
  // The other values are given as keep values, so the move changes the position alone.
  MovePicture(p, 50, 60, kKeepValue, kKeepValue, kKeepBlend, 0, kKeepValue, kKeepValue, kKeepValue, kNoColourGiven, 0,
              false);
  EXPECT_EQ(p.targetX, 50);
  EXPECT_EQ(p.targetY, 60);
}

// Each case checks the first two lines of the message and whether the picture was refused. The
// cases share ID 1, which appears in some of the texts, and run on an emptied list, so that an
// earlier picture cannot influence them.
TEST_F(PictureShowTest, FailuresAreReportedInTheirOwnWords) {
  // Japanese messages, a running frame loop and a player who confirms at once: the lines land in the last error.
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  // The file exists but cannot be decoded, which has its own message, apart from the one for a
  // missing file.
  test::WriteFile("Data/text.bmp", std::string_view{"not an image"});
  const auto image = [](const char* source, int32_t divX, int32_t divY, int32_t pattern) {
    PictureShowRequest r = Image();
    r.source = source;
    r.divX = divX;
    r.divY = divY;
    r.pattern = pattern;
    return r;
  };
  const struct {
    PictureShowRequest request;
    bool testPlay;
    // In the texts below ?\? stands for plain question marks. The backslash keeps them from
    // forming a trigraph such as the one ending in >, which would change the text.
    std::string line1, line2;  // The third line is the script's location, or empty where said.
    bool released;
  } cases[] = {
      {image("a.bmp", 0, 1, 1), true, "[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ 1 が分割数(ｻｲｽﾞ)0以下です！ > 横0 縦1",
       "ディレイを使用していた場合は↓と位置が変わることがあります", false},
      {image("a.bmp", 0, 1, 1), false, "", "", false},  // Outside test play the count is only raised.
      {image("a.bmp", 100, 100, 1), false, "【エラー】ﾋﾟｸﾁｬ 1 の分割数が10000個以上です！ > 横100 縦100",
       "このピクチャは表示されません。分割数は1万個以内にしてください！", true},
      {image("a.bmp", 2, 1, 3), false, "ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID1 パターン3(Max2)",
       "※ディレイが設定されていた場合は、↓の位置とは異なります", false},
      {image("gone.bmp", 1, 1, 1), false, "【ピクチャ表示】ファイル読み込みエラー", "Data/gone.bmp が見つかりません",
       true},
      {image("text.bmp", 1, 1, 1), false, "【ピクチャ表示】ファイル読み込みエラー",
       "Data/text.bmp を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。", true},
      {Window("<TRI-left>"), false, "[ピクチャ表示] <TRI-?\?\?>で入力可能な?\?\?は DOWN,LEFT,RIGHT,UP のみです",
       "<TRI-left>", false},
      // The source itself is named, so that the author finds the command.
      {Window("<HEXAGON>"), false, "[ピクチャ表示]対応する図形モードがありません　＞　<HEXAGON>",
       "選択例一覧=>[<SQUARE><LINE><TRI-?\?>(?\?=UP/DOWN/LEFT/RIGHT) <CIRCLE><GRADX-999-000><GRADY-911-119>]", true},
  };
  for (const auto& c : cases) {
    g_PictureList.Clear(false);
    LastErrorText.clear();
    // The report of a division of 0 belongs to test play; outside it the same request has to leave
    // the error text empty, which the second case checks.
    TestPlayMode = c.testPlay ? 1 : 0;
    const Game_PictureSlot& p = Show(1, c.request);
    EXPECT_EQ(p.released, c.released) << c.line1;
    if (c.line1.empty()) {
      EXPECT_EQ(LastErrorText, "");
      continue;
    }
    // The comparison stops after the second line, since the third can hold the place in the
    // script, which these tests do not set.
    EXPECT_TRUE(LastErrorText.starts_with(c.line1 + '\n' + c.line2 + '\n')) << LastErrorText;
  }
  TestPlayMode = 0;

  // A division wider than the image: the location comes second and the third line stays empty.
  LastErrorText.clear();
  Game_PictureSlot wide;
  // 65 columns on an image 64 pixels wide are reported, but the load still answers true, so this
  // is a warning and not a refusal. The function is called directly, on a record outside the list.
  ASSERT_TRUE(LoadPictureSource(wide, 65, 1, "a.bmp"));
  EXPECT_TRUE(LastErrorText.starts_with("分割数が画像サイズより大きすぎます！ 横65分割 縦1分割  サイズX=64 Y=32\n"))
      << LastErrorText;
  EXPECT_TRUE(LastErrorText.ends_with("\n")) << LastErrorText;

  // A division that would take the live graphs to 32000 or more: the location comes second, the third line is empty.
  std::vector<int32_t> filler(32000 - 9999 - static_cast<size_t>(ReZev::GetGraphHandleCount()));
  // 99 x 101 = 9,999 patterns stay below the limit for one picture, so what decides is the total.
  // The filler graphs raise the live count to 22,001, and both together make exactly 32,000.
  for (int32_t& graph : filler) graph = ReZev::MakeEmptyGraph(1, 1, 0);
  ASSERT_EQ(ReZev::GetGraphHandleCount() + 9999, 32000);
  LastErrorText.clear();
  g_PictureList.Clear(false);
  EXPECT_TRUE(Show(1, image("a.bmp", 99, 101, 1)).released);
  EXPECT_TRUE(
      LastErrorText.starts_with("総スプライト数が32000を超えました！　これ以上は正常に表示されません。"
                                "表示中のピクチャや、ピクチャの分割数を減らしてください\n"))
      << LastErrorText;
  EXPECT_TRUE(LastErrorText.ends_with("\n")) << LastErrorText;
  (void)ReZev::DeleteGraphHandle(filler.back());  // A handle already gone is nothing to delete.
  // The deleted handle is removed from the list as well, so the loop at the end does not delete it
  // twice.
  filler.pop_back();
  g_PictureList.Clear(false);
  // Now the total is 31,999 and the same division is accepted, which places the limit exactly.
  EXPECT_FALSE(Show(1, image("a.bmp", 99, 101, 1)).released);  // One graph fewer: the show goes on.
  for (const int32_t graph : filler)
    (void)ReZev::DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  g_PictureList.Clear(true);

  LastErrorText.clear();
  // Both ends belong to the range, so 0 to 10000 are 10,001 pictures. The second line of the
  // message names the range as it was given.
  ShowPictureRange(0, 10000, Window("<SQUARE>"));
  EXPECT_TRUE(LastErrorText.starts_with(
      "[ピクチャ表示] 10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！\n0 - "
      "10000\n"))
      << LastErrorText;
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

TEST_F(PictureShowTest, ARangeWiderThanTheGraphsCanHoldIsRefusedWhole) {
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  // 0 to 31999 are 32,000 IDs and still fit; one more does not. The ends may come in either order,
  // as the reversed call shows.
  EXPECT_TRUE(PictureRangeFits(0, 31999));
  EXPECT_TRUE(PictureRangeFits(31999, 0));
  LastErrorText.clear();
  EXPECT_FALSE(PictureRangeFits(0, 32000));
  EXPECT_TRUE(
      LastErrorText.starts_with("総スプライト数が32000を超えました！　これ以上は正常に表示されません。"
                                "表示中のピクチャや、ピクチャの分割数を減らしてください\n0 - 32000\n"))
      << LastErrorText;

  // Every 32-bit ID at once would make four billion records: nothing is made, and the one picture stays alone.
  (void)Show(1, Image());
  // The distance between the ends is 2^32 - 1, which does not fit in a signed 32-bit number, so
  // the width has to be worked out in a larger type. A wrapped result would look like a small
  // range and pass the check.
  ShowPictureRange(INT32_MIN, INT32_MAX, Image());
  ShowStringPictureRange(INT32_MIN, INT32_MAX, Image());
  CopyPictureRange(INT32_MIN, INT32_MAX, 1, false);
  // The copies are held to the same limit, with the ends reversed and with the last argument
  // either way.
  CopyPictureRange(INT32_MAX, INT32_MIN, 1, true);
  ASSERT_EQ(g_PictureList.pictures.size(), 1u);
  // The one record left is picture 1 from before, so the refused ranges neither added records nor
  // replaced the existing one.
  EXPECT_EQ(g_PictureList.pictures[0].id, 1);
  g_ScreenState.scene_number = kSceneReset;
  g_GameSettings.message_language = 1;
}

}  // namespace
