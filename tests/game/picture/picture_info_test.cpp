#include "game/picture/picture_info.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "game/data/basic_data.h"
#include "game/map/map_state.h"
#include "game/picture/picture_draw.h"
#include "game/picture/picture_effect.h"
#include "game/shell/input_state.h"
#include "picture_fixture.h"

namespace {

using picture_test::PictureFixture;

class PictureInfoTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    test::RunPython("from PIL import Image\nImage.new('RGB', (40, 20), (10, 120, 200)).save('Data/a.png')\n");
    ShowPictureRange(1, 1, Request("a.png", 100, 50));
  }
  void TearDown() override {
    g_MapState.scrollX = g_MapState.scrollY = 0;
    g_BasicGameData.version = 0;
    PictureFixture::TearDown();
  }
  static int MouseAt(Game_PictureSlot& p, int x, int y) {
    g_InputState.mouse_x = x;
    g_InputState.mouse_y = y;
    return GetPictureInfo(p, kInfoMouseOver);
  }
};

TEST_F(PictureInfoTest, PositionsSizesAndZoomsReadFromTheRecord) {
  Game_PictureSlot& p = Picture(1);
  p.mapLinked = true;
  g_MapState.scrollX = 160;
  EXPECT_EQ(GetPictureInfo(p, kInfoX), 60);  // 100 - 160 / 4.
  p.mapLinked = false;

  const struct {
    double zoomX, zoomY;
    int zoom;
  } zooms[] = {{100, 150, 150}, {120, 150, 120}, {50, 100, 50}};
  for (const auto& z : zooms) {
    p.targetZoomX = p.startZoomX = z.zoomX;
    p.targetZoomY = p.startZoomY = z.zoomY;
    EXPECT_EQ(GetPictureInfo(p, kInfoZoom), z.zoom) << z.zoomX << '/' << z.zoomY;
  }
  EXPECT_EQ(GetPictureInfo(p, kInfoWidth), 40);  // An image reports its unzoomed pattern.
  p.isWindow = true;
  p.columns = 200;
  p.rows = 100;
  p.targetZoomX = 50;
  p.targetZoomY = 100;
  EXPECT_EQ(GetPictureInfo(p, kInfoWidth), 100);
  EXPECT_EQ(GetPictureInfo(p, kInfoHeight), 100);
  p.isWindow = false;

  EXPECT_EQ(GetPictureInfo(p, kInfoCorner1X), -1);  // Not a corner picture.
  EXPECT_EQ(GetPictureInfo(p, kInfoTextDone), -1);
  EXPECT_EQ(GetPictureInfo(p, 23), -1);
  EXPECT_EQ(GetPictureInfo(p, -1), -1);
  EXPECT_EQ(GetPictureInfo(p, kInfoMovieLength), 0);  // No movie: no frames.
}

TEST_F(PictureInfoTest, SizesAndZoomsBeyondTheIntRangeReadAsItsEnds) {
  Game_PictureSlot& p = Picture(1);
  // A window as wide as a script can make it, doubled; and a save whose motion has far more frames left than it
  // lasts, which carries the zoom past both of its ends.
  p.isWindow = true;
  p.columns = INT32_MAX;
  p.rows = INT32_MIN;
  p.targetZoomX = p.targetZoomY = 200;
  p.startZoomX = 2'000'000'000;
  p.startZoomY = -2'000'000'000;
  p.remainingFrames = 1'000;
  p.totalFrames = 1;
  const struct {
    int type, value;
  } cases[] = {{kInfoWidth, INT32_MAX},
               {kInfoHeight, INT32_MIN},
               {kInfoZoom, INT32_MAX},
               {kInfoZoomX, INT32_MAX},
               {kInfoZoomY, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(GetPictureInfo(p, c.type), c.value) << "type " << c.type;
}

TEST_F(PictureInfoTest, MotionValuesAreInterpolatedAndCornersReadAfterTheScroll) {
  Game_PictureSlot& p = Picture(1);
  p.remainingFrames = 5;
  p.totalFrames = 10;
  p.pattern = 3;
  p.targetOpacity = 200, p.startOpacity = 100;
  p.targetAngle = 900, p.startAngle = 0;
  p.targetZoomX = 150, p.startZoomX = 50;
  p.targetZoomY = 200, p.startZoomY = 100;
  // Corners with fractions: the anchor point sums them one truncated addition at a time, adds the wrap offset and
  // takes the scroll off; the corners themselves take only the scroll off.
  p.cornerMode = true;
  p.cornerTargetX = p.cornerStartX = {10.7, 50.2, 12.9, 52.5};
  p.cornerTargetY = p.cornerStartY = {20.5, 21, 60.9, 61};
  p.mapLinked = true;
  p.wrapOffsetX = 320;
  g_MapState.scrollX = 40;  // 10 pixels.
  g_MapState.scrollY = 20;  // 5 pixels.
  const struct {
    int type, value;
  } cases[] = {{kInfoPattern, 3}, {kInfoOpacity, 150},
               {kInfoAngle, 450}, {kInfoZoomX, 100},
               {kInfoZoomY, 150}, {kInfoZoom, 150},
               {kInfoX, 341},     {kInfoY, 35},
               {13, 0},           {14, 15},
               {15, 40},          {16, 16},
               {17, 2},           {18, 55},
               {19, 42},          {kInfoCorner4Y, 56}};
  for (const auto& c : cases) EXPECT_EQ(GetPictureInfo(p, c.type), c.value) << "type " << c.type;
}

TEST(PictureMovieInfo, LengthsStayWholePastAnHourAndAStoppedMovieNearItsEndReportsItsLength) {
  EXPECT_EQ(MovieLengthMs(33'333, 300), 9'999);
  EXPECT_EQ(MovieLengthMs(0, 5'000), 5);                // No period: 1 us a frame.
  EXPECT_EQ(MovieLengthMs(40'000, 90'000), 3'600'000);  // An hour at 25 frames a second.
  const struct {
    int64_t position;
    int32_t state;
    int64_t length, reported;
  } cases[] = {{4'980, 0, 5'000, 5'000}, {4'970, 0, 5'000, 4'970}, {4'990, 1, 5'000, 4'990}, {300, 0, 0, 300}};
  for (const auto& c : cases) {
    EXPECT_EQ(ReportedMoviePositionMs(c.position, c.state, c.length), c.reported) << c.position << '/' << c.state;
  }
}

TEST_F(PictureInfoTest, AFadingPictureReadsAsShownUntilItsLastFrame) {
  Game_PictureSlot& p = Picture(1);
  p.eraseAtEnd = true;
  const struct {
    int32_t remaining;
    int shown;
  } cases[] = {{2, 1}, {1, 1}, {0, 0}, {-1, 0}};
  for (const auto& c : cases) {
    p.remainingFrames = c.remaining;
    EXPECT_EQ(GetPictureInfo(p, kInfoShown), c.shown) << c.remaining;
  }
  p.released = true;
  EXPECT_EQ(GetPictureInfo(p, kInfoShown), 0);
  EXPECT_EQ(MouseAt(p, 110, 55), 0);
}

TEST_F(PictureInfoTest, MouseOverTestsTheLastDrawnBoxOrPolygon) {
  Game_PictureSlot& p = Picture(1);
  DrawPicture(p);  // 100..140 x 50..70.
  const struct {
    int x, y, over;
  } box[] = {{100, 50, 1}, {140, 70, 1}, {120, 60, 1}, {99, 60, 0}, {141, 60, 0}, {120, 71, 0}};
  for (const auto& c : box) EXPECT_EQ(MouseAt(p, c.x, c.y), c.over) << c.x << ',' << c.y;

  // Turned by 90 degrees about its centre (120, 60), it covers 110..130 x 40..80 from version 230 on.
  p.targetAngle = p.startAngle = 900;
  DrawPicture(p);
  g_BasicGameData.version = 230;
  const struct { int x, y, over; } turned[] = {{120, 45, 1}, {102, 60, 0}, {125, 78, 1}, {135, 60, 0}};
  for (const auto& c : turned) EXPECT_EQ(MouseAt(p, c.x, c.y), c.over) << c.x << ',' << c.y;
  // Before 230 the unrotated box decides.
  g_BasicGameData.version = 229;
  EXPECT_EQ(MouseAt(p, 102, 60), 1);
  EXPECT_EQ(MouseAt(p, 120, 45), 0);

  // The rotated box is recorded in map pixels: a map-linked picture compares it after the scroll.
  g_BasicGameData.version = 230;
  p.mapLinked = true;
  g_MapState.scrollX = 80;  // 20 pixels.
  DrawPicture(p);
  EXPECT_EQ(MouseAt(p, 100, 45), 1);
  EXPECT_EQ(MouseAt(p, 125, 78), 0);
  // Drawing decides which box holds the scroll: a turn that ended back at 0 still draws as turned (its start
  // angle differs), a whole turn draws unturned with the scroll already in its box. Both cover 80..120 on screen.
  p.targetAngle = 0;
  p.startAngle = 900;
  DrawPicture(p);
  EXPECT_EQ(MouseAt(p, 85, 60), 1);
  EXPECT_EQ(MouseAt(p, 125, 60), 0);
  p.targetAngle = p.startAngle = 3600;
  DrawPicture(p);
  EXPECT_EQ(MouseAt(p, 115, 60), 1);
  EXPECT_EQ(MouseAt(p, 125, 60), 0);
  // On a looping map the draw shifts it by the map's width to keep it in view: the mouse meets it there.
  g_MapState.map.width = 10;  // 320 pixels
  g_MapState.map.height = 10;
  g_MapState.wrapX = true;
  g_MapState.scrollX = 0;
  p.targetX = p.startX = 400;  // 400..440, centre 420; shown at 80..120, turned to 90..110 x 40..80
  p.targetAngle = p.startAngle = 900;
  DrawPicture(p);
  ASSERT_EQ(p.wrapOffsetX, -320);
  EXPECT_EQ(MouseAt(p, 100, 45), 1);
  EXPECT_EQ(MouseAt(p, 420, 45), 0);
  g_MapState.wrapX = false;
  p.targetX = p.startX = 100;
  p.mapLinked = false;

  // Corner pictures test four triangles; a mouse right on a corner is over it.
  p.cornerMode = true;
  p.targetAngle = p.startAngle = 0;
  p.lastDrawnCornerX = {10, 50, 10, 50};
  p.lastDrawnCornerY = {10, 10, 30, 30};
  const struct { int x, y, over; } corners[] = {{30, 20, 1}, {10, 10, 1}, {50, 30, 1}, {60, 20, 0}, {30, 31, 0}};
  for (const auto& c : corners) EXPECT_EQ(MouseAt(p, c.x, c.y), c.over) << c.x << ',' << c.y;
  g_BasicGameData.version = 229;  // Older data: the bounding box, bounds included.
  EXPECT_EQ(MouseAt(p, 50, 30), 1);
  EXPECT_EQ(MouseAt(p, 51, 30), 0);
}

TEST_F(PictureInfoTest, AnAngleAndAnOffsetPastTheIntRangeTurnTheBoxByTheirWholeSum) {
  g_BasicGameData.version = 230;
  Game_PictureSlot& p = Picture(1);
  p.targetAngle = p.startAngle = INT32_MAX;
  ApplyPictureEffect(p, kEffectAngleOffset, 2'147'480'049, 0, 0, 0);  // with the angle, 3,600 short of 2^32
  DrawPicture(p);
  // 4,294,963,696 tenths are 169.6 degrees past whole turns: about the centre (120, 60) the box's top-left corner
  // turns away from (101, 51), which a sum wrapped to -3,600 (a whole turn back) would leave covered.
  EXPECT_EQ(MouseAt(p, 120, 60), 1);
  EXPECT_EQ(MouseAt(p, 101, 51), 0);
}

}  // namespace
