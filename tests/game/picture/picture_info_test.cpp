#include "game/picture/picture_info.h"

#include <gtest/gtest.h>

#include "game/data/basic_data.h"
#include "game/map/map_state.h"
#include "game/picture/picture_draw.h"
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
  p.mapLinked = false;
  g_MapState.scrollX = 0;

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

}  // namespace
