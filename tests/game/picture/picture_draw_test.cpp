#include "game/picture/picture_draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "game/data/basic_data.h"
#include "game/map/map_state.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_info.h"
#include "game/picture/picture_update.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/image/color_code.h"
#include "picture_fixture.h"

namespace {

using picture_test::PictureFixture;

class PictureDrawTest : public PictureFixture {};

/// Anchor, zoom and tint cases; Pillow composes each from the anchor table, a nearest-neighbour resize and the
/// bright colour (floor(c x b / 255)), with a second additive pass for the excess above 100 %.
struct AnchorCase {
  int anchor, zoomX, zoomY, red, green, blue;
};
constexpr AnchorCase kAnchorCases[] = {
    {0, 100, 100, 100, 100, 100}, {1, 200, 200, 100, 100, 100}, {2, 100, 200, 50, 100, 150}, {3, 200, 100, 0, 0, 0},
    {4, 100, 100, 200, 200, 200}, {5, 200, 200, 150, 60, 100},  {6, 100, 100, 100, 130, 20},
};

constexpr const char* kAnchorScene = R"PY(
from PIL import Image
import sys
img = Image.new('RGB', (10, 6))
for y in range(6):
    for x in range(10):
        img.putpixel((x, y), (25 * x + 3, 40 * y + 7, (x * y * 13 + 60) % 256))
img.save('Data/pic.png')
X, Y = 100, 80
for n, line in enumerate(open('cases.txt')):
    anchor, zx, zy, r, g, b = map(int, line.split())
    W, H = 10 * zx // 100, 6 * zy // 100
    hx = {0: 0, 1: W // 2, 2: 0, 3: W, 4: W, 5: W // 2, 6: W // 2}[anchor]
    vy = {0: 0, 1: H // 2, 2: H, 3: 0, 4: H, 5: 0, 6: H}[anchor]
    offs = [int((p - 100) * 255 / 100) for p in (r, g, b)]
    bright = [max(0, min(255, 255 + o)) for o in offs]
    extra = [max(0, o) for o in offs]
    src = img.resize((W, H), Image.NEAREST)
    out = Image.new('RGB', (320, 240), (0, 0, 0))
    for j in range(H):
        for i in range(W):
            c = src.getpixel((i, j))
            v = [c[k] * bright[k] // 255 for k in range(3)]
            if any(o > 0 for o in offs):
                v = [min(255, v[k] + c[k] * extra[k] // 255) for k in range(3)]
            out.putpixel((X - hx + i, Y - vy + j), tuple(v))
    open('expected%d.rgb' % n, 'wb').write(out.tobytes())
)PY";

TEST_F(PictureDrawTest, AnchorsZoomsAndTintsMatchAnIndependentComposition) {
  std::string cases;
  for (const auto& c : kAnchorCases) {
    cases += std::to_string(c.anchor) + ' ' + std::to_string(c.zoomX) + ' ' + std::to_string(c.zoomY) + ' ' +
             std::to_string(c.red) + ' ' + std::to_string(c.green) + ' ' + std::to_string(c.blue) + '\n';
  }
  test::WriteFile("cases.txt", cases);
  test::RunPython(kAnchorScene);
  const int32_t canvas = MakeCanvas();
  int n = 0;
  for (const auto& c : kAnchorCases) {
    g_PictureList.Clear(true);
    PictureShowRequest r = Request("pic.png", 100, 80);
    r.anchor = c.anchor;
    r.zoomX = c.zoomX;
    r.zoomY = c.zoomY;
    r.colour = c.red * 65536 + c.green * 256 + c.blue;
    ShowPictureRange(7, 7, r);
    EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
    DrawPictureLayer(0);
    const std::string what = "case " + std::to_string(n);
    EXPECT_EQ(Mismatches(canvas, test::ReadFile("expected" + std::to_string(n) + ".rgb"), what), 0);
    int mode = -1, param = -1;
    EXPECT_EQ(ReZev::GetBlendMode(&mode, &param), 0);
    EXPECT_EQ(mode, 0) << what;  // Drawing leaves the blend mode neutral.
    EXPECT_EQ(param, 255) << what;
    ++n;
  }
}

constexpr const char* kWindowScene = R"PY(
from PIL import Image
skin = Image.new('RGB', (24, 24))
for y in range(24):
    for x in range(24):
        piece = (y // 8) * 3 + x // 8
        skin.putpixel((x, y), (piece * 28 + (x % 8) * 3, 200 - (y % 8) * 20, (piece * 53 + x * y) % 256))
skin.save('Data/skin.png')
def piece(i):
    return skin.crop((i % 3 * 8, i // 3 * 8, i % 3 * 8 + 8, i // 3 * 8 + 8))
out = Image.new('RGB', (320, 240), (0, 0, 0))
def frame(x1, y1, x2, y2):
    w = h = 8
    boxes = {0: (x1, y1, x1 + w, y1 + h), 2: (x2 - w, y1, x2, y1 + h), 6: (x1, y2 - h, x1 + w, y2),
             8: (x2 - w, y2 - h, x2, y2), 3: (x1, y1 + h, x1 + w, y2 - h), 5: (x2 - w, y1 + h, x2, y2 - h),
             1: (x1 + w, y1, x2 - w, y1 + h), 4: (x1 + w, y1 + h, x2 - w, y2 - h), 7: (x1 + w, y2 - h, x2 - w, y2)}
    for i, (a, b, c, d) in boxes.items():
        out.paste(piece(i).resize((c - a, d - b), Image.NEAREST), (a, b))
frame(20, 30, 20 + 32, 30 + 40)     # anchor 0: the far edges lie a whole size away
frame(300 - 40, 220 - 24, 300, 220)  # anchor 4: the far edges are the anchor point
open('expected.rgb', 'wb').write(out.tobytes())
)PY";

TEST_F(PictureDrawTest, NinePieceFramesMatchAnIndependentComposition) {
  test::RunPython(kWindowScene);
  const int32_t canvas = MakeCanvas();
  PictureShowRequest r = Request("skin.png", 20, 30);
  r.kind = kShowWindow;
  r.divX = 32;
  r.divY = 40;
  ShowPictureRange(1, 1, r);
  r.x = 300;
  r.y = 220;
  r.divX = 40;
  r.divY = 24;
  r.anchor = 4;
  ShowPictureRange(2, 2, r);
  DrawPictureLayer(0);
  EXPECT_EQ(Mismatches(canvas, test::ReadFile("expected.rgb"), "frames"), 0);
  EXPECT_EQ(Picture(2).lastDrawnLeft, 260);
  EXPECT_EQ(Picture(2).lastDrawnBottom, 220);
}

constexpr const char* kTiledWindowScene = R"PY(
from PIL import Image
skin = Image.new('RGB', (24, 24))
for y in range(24):
    for x in range(24):
        piece = (y // 8) * 3 + x // 8
        skin.putpixel((x, y), (piece * 28 + (x % 8) * 3, 200 - (y % 8) * 20, (piece * 53 + x * y) % 256))
skin.save('Data/skin.png')
def piece(i):
    return skin.crop((i % 3 * 8, i // 3 * 8, i % 3 * 8 + 8, i // 3 * 8 + 8))
out = Image.new('RGB', (320, 240), (0, 0, 0))
x1, y1, x2, y2 = 16, 24, 16 + 40, 24 + 56
for i, (a, b) in {0: (x1, y1), 2: (x2 - 8, y1), 6: (x1, y2 - 8), 8: (x2 - 8, y2 - 8)}.items():
    out.paste(piece(i), (a, b))
for i, (a, b, c, d) in {3: (x1, y1 + 8, x1 + 8, y2 - 8), 5: (x2 - 8, y1 + 8, x2, y2 - 8),
                        1: (x1 + 8, y1, x2 - 8, y1 + 8), 4: (x1 + 8, y1 + 8, x2 - 8, y2 - 8),
                        7: (x1 + 8, y2 - 8, x2 - 8, y2)}.items():
    for ty in range(b, d, 8):
        for tx in range(a, c, 8):
            out.paste(piece(i), (tx, ty))
open('expected.rgb', 'wb').write(out.tobytes())
)PY";

TEST_F(PictureDrawTest, TiledFramesRepeatTheirEdgesAndCentre) {
  test::RunPython(kTiledWindowScene);
  const int32_t canvas = MakeCanvas();
  PictureShowRequest r = Request("skin.png", 16, 24);
  r.kind = kShowWindow;
  r.flags = kShowWindowFill;
  r.divX = 40;
  r.divY = 56;
  ShowPictureRange(1, 1, r);
  ASSERT_TRUE(Picture(1).windowFillMode);
  DrawPictureLayer(0);
  EXPECT_EQ(Mismatches(canvas, test::ReadFile("expected.rgb"), "tiled frame"), 0);
}

constexpr const char* kShapeScene = R"PY(
from PIL import Image, ImageDraw
out = Image.new('RGB', (320, 240), (0, 0, 0))
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q
def gradient(code, x1, y1, x2, y2, horizontal):
    d = [int(ch) for ch in '%06d' % code]
    a = [min(255, v * 29) for v in d[:3]]
    b = [min(255, v * 29) for v in d[3:]]
    n = (x2 - x1) if horizontal else (y2 - y1)
    for i in range(n):
        c = tuple(a[k] - tdiv(i * (a[k] - b[k]), n) for k in range(3))
        if horizontal:
            ImageDraw.Draw(out).rectangle((x1 + i, y1, x1 + i, y2 - 1), fill=c)
        else:
            ImageDraw.Draw(out).rectangle((x1, y1 + i, x2 - 1, y1 + i), fill=c)
gradient(915039, 10, 150, 60, 160, True)
gradient(9990, 200, 10, 212, 47, False)
ImageDraw.Draw(out).rectangle((150, 100, 169, 119), fill=(255, 0, 0))   # a white square tinted red
open('expected.rgb', 'wb').write(out.tobytes())
)PY";

TEST_F(PictureDrawTest, GradientsAndTintedShapesMatchAnIndependentComposition) {
  test::RunPython(kShapeScene);
  const int32_t canvas = MakeCanvas();
  const struct {
    int32_t id;
    const char* source;
    int32_t x, y, w, h, colour;
  } shapes[] = {
      {1, "<GRADX-915-039>", 10, 150, 50, 10, 6579300},
      {2, "<GRADY-009-990>", 200, 10, 12, 37, 6579300},
      {3, "<SQUARE>", 150, 100, 20, 20, 100 * 65536},
  };
  for (const auto& s : shapes) {
    PictureShowRequest r = Request(s.source, s.x, s.y);
    r.kind = kShowWindow;
    r.divX = s.w;
    r.divY = s.h;
    r.colour = s.colour;
    ShowPictureRange(s.id, s.id, r);
  }
  DrawPictureLayer(0);
  EXPECT_EQ(Mismatches(canvas, test::ReadFile("expected.rgb"), "shapes"), 0);
}

TEST_F(PictureDrawTest, GradientsFarLargerThanTheScreenDrawOnlyTheirBandsOnIt) {
  // Red 255 (digit 9 x 29, held at 255) fading to black in one-pixel bands: the band i pixels from the near edge is
  // 255 - i x 255 / n in red, n the gradient's length. The long ones would take minutes band by band.
  const struct {
    const char* source;
    int32_t x, y, w, h;
    bool horizontal;
  } cases[] = {
      {"<GRADX-900-000>", -100, 10, 400, 10, true},
      {"<GRADX-900-000>", -1000000000, 10, 2000000000, 10, true},
      {"<GRADY-900-000>", 10, -1000000000, 10, 2000000000, false},
  };
  for (const auto& c : cases) {
    const int32_t canvas = MakeCanvas();
    g_PictureList.Clear(true);
    PictureShowRequest r = Request(c.source, c.x, c.y);
    r.kind = kShowWindow;
    r.divX = c.w;
    r.divY = c.h;
    r.colour = 6579300;
    ShowPictureRange(1, 1, r);
    DrawPictureLayer(0);
    const int64_t n = c.horizontal ? c.w : c.h;
    for (const int32_t at : {0, 1, 100, 219, 239}) {
      const int64_t i = at - int64_t{c.horizontal ? c.x : c.y};
      const auto red = static_cast<uint32_t>(255 - i * 255 / n);
      const uint32_t got = c.horizontal ? Pixel(canvas, at, 12) : Pixel(canvas, 12, at);
      EXPECT_TRUE(Near(got, red << 16)) << c.source << ' ' << c.x << ',' << c.y << " at " << at << ": " << std::hex
                                        << got << ", want " << (red << 16);
    }
  }
}

TEST_F(PictureDrawTest, BandsFollowTheIdsAndHiddenPicturesRecordNothing) {
  test::RunPython(
      "from PIL import Image\n"
      "Image.new('RGB', (4, 4), (200, 10, 10)).save('Data/dot.png')\n");
  MakeCanvas();
  const int32_t ids[] = {-100000, -99999, -1, 0, 99999, 100000};
  const int32_t bands[] = {-2, -1, -1, 0, 0, 1};
  for (const int32_t id : ids) ShowPictureRange(id, id, Request("dot.png", 10, 10));
  for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(PictureBandOf(ids[i]), bands[i]) << ids[i];
  DrawPictureLayer(-1);
  EXPECT_EQ(Picture(-99999).lastDrawnLeft, 10);
  EXPECT_EQ(Picture(-1).lastDrawnRight, 14);
  EXPECT_EQ(Picture(0).lastDrawnLeft, -100);  // Not its band: nothing recorded.
  Picture(0).notShown = true;
  DrawPictureLayer(0);
  EXPECT_EQ(Picture(0).lastDrawnLeft, -100);
  EXPECT_EQ(Picture(99999).lastDrawnLeft, 10);

  // A stored duration of 0 reads as 1 once drawn.
  Picture(99999).totalFrames = 0;
  DrawPicture(Picture(99999));
  EXPECT_EQ(Picture(99999).totalFrames, 1);
}

TEST_F(PictureDrawTest, OffScreenAxisAlignedImagesAreSkippedByTheirEdges) {
  test::RunPython("from PIL import Image\nImage.new('RGB', (20, 20), (0, 200, 0)).save('Data/sq.png')\n");
  const int32_t canvas = MakeCanvas();
  const struct {
    int32_t x, y;
    bool drawn;
  } cases[] = {{-21, 50, false},
               {-19, 50, true},
               {50, -31, false},
               {50, -29, true},
               {321, 50, false},
               {INT32_MIN, 50, false},
               {INT32_MAX, 50, false},
               {50, INT32_MIN, false},
               {INT32_MIN + 9685, 50, false}};  // Its left edge, less the bias, was once out of range.
  for (const auto& c : cases) {
    g_PictureList.Clear(true);
    ShowPictureRange(1, 1, Request("sq.png", c.x, c.y));
    EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
    DrawPictureLayer(0);
    bool any = false;
    for (int y = 0; y < picture_test::kScreenH && !any; ++y) {
      for (int x = 0; x < picture_test::kScreenW && !any; ++x) any = Pixel(canvas, x, y) != 0;
    }
    // Above the screen a picture is still drawn until its lower edge is above -10.
    const int64_t right = int64_t{c.x} + 20, bottom = int64_t{c.y} + 20;
    const bool expected = c.drawn || (c.y < 0 && bottom >= -10);
    EXPECT_EQ(any, expected && right > 0 && c.x < picture_test::kScreenW && bottom > 0) << c.x << ',' << c.y;
  }
}

TEST_F(PictureDrawTest, EveryEffectDivisorIsAtLeastOne) {
  test::RunPython("from PIL import Image\nImage.new('RGB', (8, 8), (90, 90, 90)).save('Data/e.png')\n");
  MakeCanvas();
  ShowPictureRange(1, 1, Request("e.png", 40, 40));
  Game_PictureSlot& p = Picture(1);
  // Counters running against durations and periods of 0 and 1: a one-frame pulse halves to 0.
  for (const int32_t duration : {0, 1}) {
    p.flashColor = p.pulseColor = p.blinkColor = PackEffectColor(200, -200, 50);
    p.flashCounter = p.pulseCounter = p.toneCounter = p.offsetCounter = 1;
    p.flashDuration = p.pulseDuration = p.toneDuration = p.offsetDuration = duration;
    p.zoomPercentTarget = 150;
    p.zoomCentreCounter = 1;
    p.zoomCentreDuration = duration;
    p.shakeCount = 3;
    p.shakePeriod = duration;
    p.zoomPulsePeriod = duration;
    p.zoomMulCounter = p.angleOffsetCounter = p.opacityOffsetCounter = p.pivotCounter = 1;
    p.zoomMulDuration = p.angleOffsetDuration = p.opacityOffsetDuration = p.pivotDuration = duration;
    p.effectActiveZoom = p.effectActiveAngleOpacity = p.effectActivePivot = true;
    DrawPicture(p);
    UpdatePicture(p);
    DrawPicture(p);
  }
  SUCCEED();
}

}  // namespace

namespace {

using picture_test::PictureFixture;

class PictureGeometryTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    test::RunPython(R"PY(
from PIL import Image
img = Image.new('RGB', (16, 8))
for y in range(8):
    for x in range(16):
        img.putpixel((x, y), (15 * x + 5, 30 * y + 5, 200))
img.save('Data/r.png')
out = Image.new('RGB', (320, 240), (0, 0, 0))
out.paste(img, (30, 40))
open('expected.rgb', 'wb').write(out.tobytes())
)PY");
  }
  void TearDown() override {
    g_BasicGameData.version = 0;
    g_MapState.map.width = g_MapState.map.height = 0;
    g_MapState.wrapX = false;
    g_MapState.scrollX = 0;
    PictureFixture::TearDown();
  }
  static int LitPixels(int32_t canvas) {
    int lit = 0;
    for (int y = 0; y < picture_test::kScreenH; ++y) {
      for (int x = 0; x < picture_test::kScreenW; ++x) lit += Pixel(canvas, x, y) != 0;
    }
    return lit;
  }
};

TEST_F(PictureGeometryTest, CornerPicturesWarpIntoTheirCornersInScreenOrder) {
  const int32_t canvas = MakeCanvas();
  PictureShowRequest r = Request("r.png", 0, 0);
  const int32_t xs[4] = {30, 46, 30, 46}, ys[4] = {40, 40, 48, 48};  // top-left, top-right, bottom-left, bottom-right
  for (int i = 0; i < 4; ++i) r.cornerX[i] = xs[i], r.cornerY[i] = ys[i];
  ShowPictureCornersRange(1, 1, r);
  DrawPictureLayer(0);
  EXPECT_EQ(Mismatches(canvas, test::ReadFile("expected.rgb"), "corners"), 0);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Picture(1).lastDrawnCornerX[i], xs[i]) << i;
    EXPECT_EQ(Picture(1).lastDrawnCornerY[i], ys[i]) << i;
  }
}

TEST_F(PictureGeometryTest, RotatedImagesTakeOneRateBeforeVersion230AndTwoAxesFromIt) {
  const int32_t canvas = MakeCanvas();
  PictureShowRequest r = Request("r.png", 100, 100);
  r.anchor = kAnchorCentre;
  r.zoomX = 100;
  r.zoomY = 50;
  r.angle = 1800;  // A half turn maps pixels onto pixels.
  ShowPictureRange(1, 1, r);
  const struct {
    uint16_t version;
    int width, height;
  } cases[] = {{229, 8, 4}, {230, 16, 4}};
  for (const auto& c : cases) {
    g_BasicGameData.version = c.version;
    EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
    DrawPictureLayer(0);
    // The quadrangle's edge rule may leave out one row or column, never more.
    const int lit = LitPixels(canvas);
    EXPECT_LE(lit, c.width * c.height) << c.version;
    EXPECT_GE(lit, (c.width - 1) * (c.height - 1)) << c.version;
  }
  // The unrotated box is what the queries see: 16 x 4 about (100, 100).
  EXPECT_EQ(Picture(1).lastDrawnLeft, 92);
  EXPECT_EQ(Picture(1).lastDrawnRight, 108);
  EXPECT_EQ(Picture(1).lastDrawnTop, 98);
  EXPECT_EQ(Picture(1).lastDrawnBottom, 102);
}

TEST_F(PictureGeometryTest, MapLinkedPicturesFollowTheScrollAndWrapOnLoopingMaps) {
  MakeCanvas();
  g_MapState.map.width = 10;  // 320 pixels, the screen's width: the left limit is 0.
  g_MapState.map.height = 10;
  g_MapState.wrapX = true;
  PictureShowRequest r = Request("r.png", 0, 50);
  r.flags = kShowFollowsMap;
  ShowPictureRange(1, 1, r);
  Game_PictureSlot& p = Picture(1);
  const struct {
    double mapX;
    int32_t scrollX, left, wrap;
  } cases[] = {{40, 0, 40, 0}, {40, 160, 0, 0}, {-50, 0, 270, 320}, {-10, 1280, -330 + 640, 640}, {400, 0, 80, -320}};
  for (const auto& c : cases) {
    p.targetX = p.startX = c.mapX;
    g_MapState.scrollX = c.scrollX;
    DrawPicture(p);
    EXPECT_EQ(p.lastDrawnLeft, c.left) << c.mapX << '/' << c.scrollX;
    EXPECT_EQ(p.wrapOffsetX, c.wrap) << c.mapX << '/' << c.scrollX;
    EXPECT_EQ(GetPictureInfo(p, kInfoX), c.left) << c.mapX << '/' << c.scrollX;
  }
  // A map file may be wider than the int range in pixels: 2^26 tiles of 32. One period from a place off the screen
  // is off it on the other side, so the picture stays where it is.
  g_MapState.map.width = 1 << 26;
  for (const double mapX : {40.0, 400.0, -50.0}) {
    p.targetX = p.startX = mapX;
    g_MapState.scrollX = 0;
    DrawPicture(p);
    EXPECT_EQ(p.lastDrawnLeft, static_cast<int32_t>(mapX)) << mapX;
    EXPECT_EQ(p.wrapOffsetX, 0) << mapX;
  }
  g_MapState.map.width = 10;
  // At the left end of 32 bits the scroll takes it no further.
  g_MapState.wrapX = false;
  p.targetX = p.startX = INT32_MIN;
  g_MapState.scrollX = 960;
  DrawPicture(p);
  EXPECT_EQ(p.lastDrawnLeft, INT32_MIN);
  EXPECT_EQ(GetPictureInfo(p, kInfoX), INT32_MIN);
}

// A save may hold any value in every field: positions, corners, pivots, phases and colours at the ends of the int
// range draw (or draw nothing) without any sum leaving it.
TEST_F(PictureGeometryTest, SavedValuesAtTheEndsOfTheIntRangeKeepEverySumInRange) {
  MakeCanvas();
  g_MapState.map.width = g_MapState.map.height = 10;
  g_MapState.wrapX = true;
  g_GameSettings.screen_scale = 2;
  for (const bool corners : {false, true}) {
    for (const int32_t v : {INT32_MIN, INT32_MAX}) {
      PictureShowRequest r = Request("r.png", 0, 0);
      r.flags = kShowFollowsMap;
      ShowPictureRange(1, 1, r);
      Game_PictureSlot& p = Picture(1);
      p.cornerMode = corners;
      p.cornerTargetX.fill(v), p.cornerStartX.fill(v), p.cornerTargetY.fill(v), p.cornerStartY.fill(v);
      p.targetX = p.startX = p.targetY = p.startY = v;
      p.effectActivePivot = true;
      p.pivotTargetX = p.pivotStartX = p.pivotTargetY = p.pivotStartY = v;
      p.effectActiveAngleOpacity = true;
      p.angleOffsetTarget = p.opacityOffsetTarget = v;
      p.targetAngle = p.targetOpacity = p.startOpacity = v;
      p.blinkPeriod = INT32_MAX, p.blinkPhase = INT32_MIN, p.blinkColor = PackEffectColor(200, 0, 200);
      p.zoomPulsePeriod = INT32_MIN, p.zoomPulseCounter = INT32_MAX, p.zoomPulseX = v;
      p.targetColor.fill(v), p.startColor.fill(v);
      p.remainingFrames = INT32_MAX, p.totalFrames = 1;
      g_MapState.scrollX = g_MapState.scrollY = v == INT32_MIN ? INT32_MAX : INT32_MIN;  // The other end.
      for (const int32_t mode : {0, 1}) {
        p.blinkMode = mode;
        DrawPicture(p);  // The sanitizer build stops at the first sum out of range.
      }
    }
  }
  g_GameSettings.screen_scale = 1;
  SUCCEED();
}

// A cut whose right edge a script puts at the far left end of the int range leaves a pattern that wide; a turned
// picture anchored at its top centre is moved by half that width.
TEST_F(PictureGeometryTest, ACutAsWideAsTheIntRangeTurnsAboutItsTopCentre) {
  MakeCanvas();
  g_BasicGameData.version = 230;
  PictureShowRequest r = Request("<CUT/X0--2147483648/Y0-8>r.png", 100, 100);
  r.anchor = kAnchorTopCentre;
  r.angle = 10;
  ShowPictureRange(1, 1, r);
  Game_PictureSlot& p = Picture(1);
  ASSERT_EQ(p.patternWidth, INT32_MIN);
  DrawPicture(p);  // The sanitizer build stops at the first sum out of range.
  EXPECT_FALSE(p.released);
}

// The point zoom's edge distance and percentage each span the int range: their product passes 64 bits.
TEST_F(PictureGeometryTest, APointZoomAtTheEndsOfTheIntRangeHoldsTheEdgesAtTheEnds) {
  MakeCanvas();
  ShowPictureRange(1, 1, Request("r.png", 0, 40));
  Game_PictureSlot& p = Picture(1);
  p.targetX = p.startX = INT32_MAX;
  p.mapLinked = true;
  g_MapState.scrollX = INT32_MIN;  // the map scroll carries the left edge to the very end
  for (const int32_t percent : {INT32_MIN, INT32_MAX}) {
    p.zoomPercentTarget = p.zoomPercentStart = percent;
    p.zoomCentreTargetX = p.zoomCentreStartX = INT32_MIN;
    p.zoomCentreCounter = 0;
    DrawPicture(p);
    // (2^32 - 1) x (percent - 100) / 100 moves the edge far past the end that the percentage's sign points to.
    EXPECT_EQ(p.lastDrawnLeft, percent < 0 ? INT32_MIN : INT32_MAX) << percent;
  }
}

}  // namespace

namespace {

using picture_test::PictureFixture;

class PictureBlendTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    test::RunPython(
        "from PIL import Image\n"
        "Image.new('RGB', (8, 8), (200, 100, 40)).save('Data/c.png')\n");
  }
};

TEST_F(PictureBlendTest, BlendModesAndFadingOpacityReachTheLibrary) {
  const int32_t canvas = MakeCanvas();
  const uint32_t grey = 0x808080;
  const struct {
    int32_t blend;
    uint32_t expected;  // over grey (128, 128, 128)
  } cases[] = {{0, 0xC86428}, {1, 0xFFE4A8}, {2, 0x001C58}};
  for (const auto& c : cases) {
    g_PictureList.Clear(true);
    PictureShowRequest r = Request("c.png", 20, 20);
    r.flags = c.blend;
    ShowPictureRange(1, 1, r);
    EXPECT_EQ(ReZev::DrawRectangle(0, 0, 64, 64, ReZev::GetColorCode(128, 128, 128), 1), 0);
    DrawPictureLayer(0);
    EXPECT_TRUE(Near(Pixel(canvas, 23, 23), c.expected)) << c.blend << ": " << std::hex << Pixel(canvas, 23, 23);
    EXPECT_EQ(Pixel(canvas, 30, 30), grey) << c.blend;
  }

  // An erase over 4 frames fades from the target opacity to 0 and holds the picture where its move was heading.
  g_PictureList.Clear(true);
  ShowPictureRange(1, 1, Request("c.png", 10, 10));
  Game_PictureSlot& p = Picture(1);
  MovePicture(p, 100, 10, kKeepValue, kKeepValue, kKeepBlend, 10, kKeepValue, kKeepValue, kKeepValue, kNoColourGiven, 0,
              false);
  UpdatePicture(p);
  ErasePicture(p, 4, 0, kNoColourGiven);
  UpdatePicture(p);
  UpdatePicture(p);  // 2 of 4 frames left: half the opacity.
  EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
  DrawPicture(p);
  EXPECT_EQ(p.lastDrawnLeft, 100);
  const uint32_t half = Pixel(canvas, 103, 13);
  EXPECT_TRUE(Near(half, 0x643214)) << std::hex << half;  // 200, 100, 40 at 127 / 255.
}

}  // namespace

namespace {

using picture_test::PictureFixture;

class PictureEffectDrawTest : public PictureFixture {
 protected:
  void SetUp() override {
    PictureFixture::SetUp();
    test::RunPython("from PIL import Image\nImage.new('RGB', (16, 8), (90, 90, 90)).save('Data/grey.png')\n");
  }
  /// A 16 x 8 grey picture at (40, 40) with one effect started and `updates` updates run.
  static Game_PictureSlot& WithEffect(int kind, int a1, int a2, int a3, int frames, int updates, int angle = 0) {
    g_PictureList.Clear(true);
    PictureShowRequest r = Request("grey.png", 40, 40);
    r.angle = angle;
    ShowPictureRange(1, 1, r);
    Game_PictureSlot& p = Picture(1);
    ApplyPictureEffect(p, kind, a1, a2, a3, frames);
    for (int i = 0; i < updates; ++i) UpdatePicture(p);
    return p;
  }
};

TEST_F(PictureEffectDrawTest, PositionAndZoomEffectsPlaceThePictureAsWorkedOut) {
  const struct {
    int kind, a1, a2, a3, frames, updates, angle;
    double left, top, right, bottom;
  } cases[] = {
      {kEffectOffset, 40, -20, 0, 4, 1, 0, 50, 35, 66, 43},          // 3 of 4 frames left: 40 - 40 x 3 / 4, -5
      {kEffectShake, 8, 0, 1, 4, 2, 0, 44, 40, 60, 48},              // phase 6 of 8 on the way back: 8 - 2 x 8 / 4
      {kEffectZoomPulse, 50, 0, 0, 4, 2, 0, 40, 40, 60, 48},         // half-way up: 50 x 2 / 4 = 25 % more
      {kEffectZoomMultiplier, 200, 50, 0, 2, 1, 0, 40, 40, 64, 46},  // half-way: 150 % by 75 %
      {kEffectPointZoom, 0, 0, 200, 0, 0, 0, 80, 80, 112, 96},       // 200 % about the screen's corner
      // 100,000,000 %: each edge moves by (edge - 0) x 999,999 in 64 bits, far past the screen.
      {kEffectPointZoom, 0, 0, 100'000'000, 0, 0, 0, 40'000'000, 40'000'000, 56'000'000, 48'000'000},
      {kEffectPivot, 10, 0, 0, 0, 1, 900, 40, 50, 56, 58},  // (10, 0) turned by 90 degrees: 10 down
  };
  for (const auto& c : cases) {
    Game_PictureSlot& p = WithEffect(c.kind, c.a1, c.a2, c.a3, c.frames, c.updates, c.angle);
    DrawPicture(p);
    EXPECT_EQ(p.lastDrawnLeft, c.left) << "kind " << c.kind;
    EXPECT_EQ(p.lastDrawnTop, c.top) << "kind " << c.kind;
    EXPECT_EQ(p.lastDrawnRight, c.right) << "kind " << c.kind;
    EXPECT_EQ(p.lastDrawnBottom, c.bottom) << "kind " << c.kind;
  }
}

TEST_F(PictureEffectDrawTest, ColourOpacityAndAngleEffectsShowAsWorkedOut) {
  const int32_t canvas = MakeCanvas();
  const struct {
    int kind, a1, a2, a3, frames, updates;
    int x, y;
    uint32_t colour;
  } cases[] = {
      {kEffectFlash, -200, -200, -200, 4, 0, 44, 44, 0x000000},  // full strength: -510, black
      {kEffectFlash, -200, -200, -200, 4, 3, 44, 44, 0x2D2D2D},  // a quarter left: -127, 90 x 128 / 255
      {kEffectTone, 0, 0, -200, 0, 0, 44, 44, 0x5A5A00},         // blue at 0 %
      // The longest change has not begun: the distance of 100 parts times INT32_MAX frames left, in 64 bits.
      {kEffectTone, 0, 0, -200, INT32_MAX, 0, 44, 44, 0x5A5A5A},
      {kEffectPulse, 200, 200, 200, 4, 2, 44, 44, 0xB4B4B4},  // the top of the pulse adds half: 90 + 90
      {kEffectBlinkRiseFall, -200, -200, -200, 4, 0, 44, 44, 0x000000},
      {kEffectBlinkRiseFall, -200, -200, -200, 4, 4, 44, 44, 0x5A5A5A},  // one period on: no colour
      {kEffectOpacityOffset, -300, 0, 0, 0, 1, 44, 44, 0x000000},        // opacity below 1: nothing drawn
      {kEffectAngleOffset, 900, 0, 0, 0, 1, 48, 38, 0x5A5A5A},           // turned about the centre (48, 44)
      {kEffectAngleOffset, 900, 0, 0, 0, 1, 42, 44, 0x000000},
      {kEffectAngleOffset, 0, 0, 0, 0, 1, 42, 44, 0x5A5A5A},
  };
  for (const auto& c : cases) {
    Game_PictureSlot& p = WithEffect(c.kind, c.a1, c.a2, c.a3, c.frames, c.updates);
    EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
    DrawPicture(p);
    EXPECT_TRUE(Near(Pixel(canvas, c.x, c.y), c.colour))
        << "kind " << c.kind << " after " << c.updates << ": " << std::hex << Pixel(canvas, c.x, c.y);
  }
}

}  // namespace
