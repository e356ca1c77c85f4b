#include "game/map/panorama_fog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/map/map_state.h"
#include "game/picture/graphic_registry.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_fixture.h"
#include "library/graphics/graphics_system.h"
#include "map_fixture.h"
#include "support/files.h"

namespace {

using ReZev::testing::MakeBmp;

/// Neighbouring pixels differ by at least 3 in some channel, so a blend's rounding cannot hide a shift.
uint32_t Spread(int x, int y) {
  return static_cast<uint32_t>(((x * 3) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x * 5 + y * 7) & 0xFF));
}

void WriteImage(const std::string& name, int width, int height) {
  const auto bmp = MakeBmp(width, height, Spread);
  test::WriteFile(std::filesystem::path{"Data"} / name, std::as_bytes(std::span{bmp}));
}

/// `want` drawn with the panorama's blend in software, alpha 254 over black: each channel within one step of
/// 254 / 255 of its value.
::testing::AssertionResult Drawn(uint32_t got, uint32_t want) {
  for (int shift = 0; shift <= 16; shift += 8) {
    const int g = static_cast<int>((got >> shift) & 0xFF);
    const int w = static_cast<int>((want >> shift) & 0xFF) * 254 / 255;
    if (g < w - 1 || g > w + 1) {
      return ::testing::AssertionFailure() << std::hex << got << " is not " << want << " at alpha 254";
    }
  }
  return ::testing::AssertionSuccess();
}

/// A layer that has an image of `width` x `height` as far as its update is concerned.
Game_ScrollLayer LoadedLayer(int32_t width, int32_t height) {
  Game_ScrollLayer layer;
  layer.graphicIndex = 0;
  layer.imageWidth = width;
  layer.imageHeight = height;
  return layer;
}

class ScrollLayerTest : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    g_GameSettings.frames_per_update = 1;
    g_GameSettings.screen_width = 320;
    g_GameSettings.screen_height = 240;
    g_GameSettings.screen_scale = 1;
    g_GameSettings.soft_mode = 1;  // As the software screen these tests draw on.
    Game_SystemState& s = g_SystemState;
    s.panoramaNumber = s.fogNumber = -1;  // No layer yet, as the map scene starts them.
    s.panoramaSpeedX = s.panoramaSpeedY = s.fogSpeedX = s.fogSpeedY = 0;
    s.panoramaParallax = s.fogParallax = 0;
    s.panoramaText.clear();
    s.fogText.clear();
    s.panoramaByName = s.fogByName = 0;
    map_test::MakeMap(40, 40);
  }
  void TearDown() override {
    (void)DeleteAllGraphic();  // always true
    g_MapState.Reset();
    SoftwareGraphics::TearDown();
  }
  // A 320 x 240 panorama named "sky.bmp", and a screen-sized graph made the draw target to draw it on.
  static int32_t SkyPanoramaCanvas() {
    std::filesystem::create_directories("Data");
    WriteImage("sky.bmp", 320, 240);
    g_SystemState.panoramaText = "sky.bmp";
    g_SystemState.panoramaByName = 1;
    ReZev::GRAPHCREATEPARAM param{};
    param.bitDepth = 32;
    const int32_t canvas = ReZev::CreateEmptyGraphHandle(&param, 320, 240, 0, 0, 0, 0, 0);
    // A new graph's pixels are whatever its memory held: black, as the screen the blends are worked against.
    EXPECT_EQ(ReZev::FillGraph(canvas, 0, 0, 0, 255), 0);
    EXPECT_EQ(ReZev::SetDrawTarget(canvas), 0);
    return canvas;
  }
};

TEST_F(ScrollLayerTest, PanoramaSpeedIsMultipliedAndFogSpeedDividedByTheFrameUnit) {
  g_GameSettings.frames_per_update = 2;
  Game_SystemState& s = g_SystemState;
  s.panoramaNumber = s.fogNumber = 0;
  s.panoramaSpeedX = 4;
  s.fogSpeedX = 4;
  s.fogSpeedY = 1;
  Game_ScrollLayer panorama = LoadedLayer(100, 50);
  Game_ScrollLayer fog = LoadedLayer(100, 50);
  for (int update = 1; update <= 3; ++update) {
    panorama.UpdatePanorama();
    fog.UpdateFog();
    EXPECT_EQ(panorama.offsetX, 8 * update);  // One pixel per update.
    EXPECT_EQ(fog.offsetX, 2 * update);
    EXPECT_EQ(fog.offsetY, 0);  // 1 / 2 moves nothing.
  }
  // A layer without an image, or switched off, does not move.
  Game_ScrollLayer none = LoadedLayer(100, 50);
  none.graphicIndex = -1;
  none.UpdatePanorama();
  s.panoramaNumber = -1;
  panorama.UpdatePanorama();
  EXPECT_EQ(none.offsetX, 0);
  EXPECT_EQ(panorama.offsetX, 24);
}

TEST_F(ScrollLayerTest, ParallaxMovesTheImageAgainstTheMapScrollAndNeverBelowZero) {
  Game_SystemState& s = g_SystemState;
  s.panoramaNumber = 0;
  s.panoramaParallax = 1;
  Game_ScrollLayer still = LoadedLayer(100, 50);
  still.UpdatePanorama();
  Game_ScrollLayer moved = LoadedLayer(100, 50);
  g_MapState.scrollX = 40;  // Ten pixels.
  moved.UpdatePanorama();
  EXPECT_EQ(moved.offsetX, (still.offsetX - 80 + 800) % 800);

  s.panoramaParallax = 0;
  Game_ScrollLayer fixed = LoadedLayer(100, 50);
  fixed.UpdatePanorama();
  EXPECT_EQ(fixed.offsetX, still.offsetX);

  // Far scrolled with a small divisor: the offset stays a place inside the image while the accumulator catches up.
  s.panoramaParallax = 1;
  g_MapState.scrollX = 40'000;
  g_MapState.scrollY = 30'003;
  Game_ScrollLayer far = LoadedLayer(100, 50);
  for (int update = 0; update < 300; ++update) {
    far.UpdatePanorama();
    ASSERT_GE(far.offsetX, 0) << update;
    ASSERT_LT(far.offsetX, 800) << update;
    ASSERT_GE(far.offsetY, 0) << update;
    ASSERT_LT(far.offsetY, 400) << update;
  }
}

TEST_F(ScrollLayerTest, SpeedsAndAScrollAtTheEndsOfTheIntRangeMoveTheImageByThemModuloItsSize) {
  // The database, a script or a save may give any int; the image still moves by the speed each update, and the
  // parallax by the scroll, taken modulo its 800 x 400 eighths.
  g_GameSettings.frames_per_update = 2;
  Game_SystemState& s = g_SystemState;
  s.panoramaNumber = s.fogNumber = 0;
  const auto mod = [](int64_t v, int64_t m) { return static_cast<int32_t>((v % m + m) % m); };
  const struct {
    int32_t speedX, speedY, scrollX, scrollY, parallax;
  } cases[] = {
      {INT32_MAX, INT32_MIN, 0, 0, 0},
      {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, 1},
      {7, -3, INT32_MAX, INT32_MIN, -1},
  };
  for (const auto& c : cases) {
    s.panoramaSpeedX = c.speedX;
    s.panoramaSpeedY = c.speedY;
    s.panoramaParallax = c.parallax;
    g_MapState.scrollX = c.scrollX;
    g_MapState.scrollY = c.scrollY;
    const int64_t px = c.parallax == 0 ? 0 : -2 * int64_t{c.scrollX} / c.parallax;
    const int64_t py = c.parallax == 0 ? 0 : -2 * int64_t{c.scrollY} / c.parallax;
    Game_ScrollLayer layer = LoadedLayer(100, 50);
    for (int64_t update = 1; update <= 3; ++update) {
      layer.UpdatePanorama();
      EXPECT_EQ(layer.offsetX, mod(2 * update * c.speedX + px, 800)) << c.speedX << ' ' << update;
      EXPECT_EQ(layer.offsetY, mod(2 * update * c.speedY + py, 400)) << c.speedY << ' ' << update;
    }
  }
}

TEST_F(ScrollLayerTest, ALayerTextNamesTheFileAndItsNumbers) {
  std::filesystem::create_directories("Data");
  WriteImage("sky.bmp", 320, 240);
  Game_SystemState& s = g_SystemState;
  s.panoramaText = "sky.bmp\r\n-8\r\n0\r\n5000";
  s.panoramaByName = 1;
  s.panoramaSpeedY = 77;
  Game_ScrollLayer layer;
  layer.DrawPanorama();
  EXPECT_EQ(s.panoramaText, "sky.bmp");
  EXPECT_EQ(s.panoramaSpeedX, -8);
  EXPECT_EQ(s.panoramaSpeedY, 0);
  EXPECT_EQ(s.panoramaParallax, 999);
  EXPECT_EQ(s.panoramaNumber, -2);
  EXPECT_EQ(layer.loadedNumber, -2);
  EXPECT_EQ(s.panoramaByName, 0);
  EXPECT_EQ(layer.imageWidth, 320);
  EXPECT_EQ(layer.graphicIndex, g_GraphicRegistry.nameToIndex.at("sky.bmp"));

  // Without line breaks the text is only a name: the numbers stay.
  WriteImage("small.bmp", 100, 50);  // Smaller than the screen: reported, and drawn all the same.
  s.panoramaText = "small.bmp";
  s.panoramaByName = 1;
  layer.DrawPanorama();
  EXPECT_EQ(s.panoramaText, "small.bmp");
  EXPECT_EQ(s.panoramaSpeedX, -8);
  EXPECT_EQ(layer.imageWidth, 100);

  // An empty text switches the layer off; the next draw unloads it and empties the text.
  s.panoramaText.clear();
  s.panoramaByName = 1;
  layer.DrawPanorama();
  EXPECT_EQ(s.panoramaNumber, -1);
  layer.DrawPanorama();
  EXPECT_EQ(layer.loadedNumber, -1);
  EXPECT_EQ(layer.graphicIndex, -1);
  EXPECT_TRUE(s.panoramaText.empty());
}

TEST_F(ScrollLayerTest, ALayerWhoseSettingsWereReplacedLoadsWhatTheyNowSay) {
  std::filesystem::create_directories("Data");
  WriteImage("sky.bmp", 320, 240);
  WriteImage("dusk.bmp", 400, 300);
  Game_SystemState& s = g_SystemState;
  s.panoramaText = "sky.bmp";
  s.panoramaByName = 1;
  Game_ScrollLayer layer;
  layer.DrawPanorama();
  ASSERT_EQ(layer.graphicIndex, g_GraphicRegistry.nameToIndex.at("sky.bmp"));

  // A saved game whose panorama was also given by name: the number setting is the same, the image is not.
  s.panoramaText = "dusk.bmp";
  layer.Forget(s.panoramaNumber);
  layer.DrawPanorama();
  EXPECT_EQ(layer.graphicIndex, g_GraphicRegistry.nameToIndex.at("dusk.bmp"));
  EXPECT_EQ(layer.imageWidth, 400);

  // One without a panorama: the image goes, and a name the settings ask for before the next draw still loads.
  s.panoramaNumber = -1;
  s.panoramaText.clear();
  layer.Forget(s.panoramaNumber);
  EXPECT_EQ(layer.graphicIndex, -1);
  s.panoramaText = "sky.bmp";
  s.panoramaByName = 1;
  layer.DrawPanorama();
  EXPECT_EQ(layer.graphicIndex, g_GraphicRegistry.nameToIndex.at("sky.bmp"));

  // Any int is a number a script can write: even the smallest one is looked up again, and names no image.
  s.panoramaNumber = INT32_MIN;
  layer.Forget(s.panoramaNumber);
  layer.DrawPanorama();
  EXPECT_EQ(layer.loadedNumber, INT32_MIN);
  EXPECT_EQ(layer.graphicIndex, -1);
}

TEST_F(ScrollLayerTest, AnImageThatCannotBeMeasuredLeavesNoSizeOfTheOneBefore) {
  std::filesystem::create_directories("Data");
  WriteImage("sky.bmp", 320, 240);
  Game_SystemState& s = g_SystemState;
  s.panoramaText = "sky.bmp";
  s.panoramaByName = 1;
  Game_ScrollLayer layer;
  layer.DrawPanorama();
  ASSERT_EQ(layer.imageWidth, 320);

  // The registry still names the image, but its graph is gone: the layer takes it again and measures nothing.
  const int32_t index = g_GraphicRegistry.nameToIndex.at("sky.bmp");
  ASSERT_EQ(ReZev::DeleteGraphHandle(g_GraphicRegistry.handleLists[static_cast<size_t>(index)].front()), 0);
  s.panoramaText = "sky.bmp";
  s.panoramaByName = 1;
  layer.DrawPanorama();
  EXPECT_EQ(layer.graphicIndex, index);
  EXPECT_EQ(layer.imageWidth, 0);
  EXPECT_EQ(layer.imageHeight, 0);
}

TEST_F(ScrollLayerTest, ANewGameHasNoLayerAndReadsNoDatabaseRowForOne) {
  // A game without panorama images: the first draws must not ask the database for row 0 of a missing type.
  g_SystemDatabase.types.clear();
  g_SystemState = Game_SystemState{};
  Game_ScrollLayer panorama;
  Game_ScrollLayer fog;
  panorama.DrawPanorama();
  fog.DrawFog();
  for (const Game_ScrollLayer* layer : {&panorama, &fog}) {
    EXPECT_EQ(layer->loadedNumber, -1);
    EXPECT_EQ(layer->graphicIndex, -1);
  }
  EXPECT_TRUE(g_GraphicRegistry.nameToIndex.empty());
}

TEST_F(ScrollLayerTest, ANumberLoadsItsDatabaseRowOnceAndAMissingImageIsNotRetried) {
  std::filesystem::create_directories("Data");
  WriteImage("fog.bmp", 64, 48);
  Database& db = g_SystemDatabase;
  db.types.resize(14);
  DatabaseType& type = db.types[13];
  type.info.item_ids = {2000, 1000, 1001, 1002};
  type.rows.resize(2);
  type.rows[0].strings = {"fog.bmp"};
  type.rows[0].numbers = {16, 8, 3};
  type.rows[1].strings = {"gone.bmp"};
  type.rows[1].numbers = {1, 1, 1};

  Game_SystemState& s = g_SystemState;
  s.fogNumber = 0;
  Game_ScrollLayer fog;
  fog.DrawFog();
  EXPECT_EQ(fog.loadedNumber, 0);
  EXPECT_EQ(s.fogSpeedX, 16);
  EXPECT_EQ(s.fogSpeedY, 8);
  EXPECT_EQ(s.fogParallax, 3);
  EXPECT_EQ(s.fogText, "fog.bmp");
  EXPECT_EQ(fog.offsetX, (16 + 512) % 512);  // The load ran one update step at once.

  s.fogNumber = 1;
  fog.DrawFog();
  EXPECT_EQ(fog.loadedNumber, 1);
  EXPECT_EQ(fog.graphicIndex, -1);
  EXPECT_TRUE(s.fogText.empty());
  const size_t entries = g_GraphicRegistry.nameToIndex.size();
  fog.DrawFog();
  EXPECT_EQ(g_GraphicRegistry.nameToIndex.size(), entries);
  db.types.clear();
}

TEST_F(ScrollLayerTest, ANameOutsideTheDataFolderIsNeverOpened) {
  // The image is there to be found: only the check keeps it out.
  std::filesystem::create_directories("Data");
  const auto bmp = MakeBmp(320, 240, Spread);
  test::WriteFile("outside.bmp", std::as_bytes(std::span{bmp}));
  Database& db = g_SystemDatabase;
  db.types.resize(14);
  DatabaseType& type = db.types[13];
  type.info.item_ids = {2000, 1000, 1001, 1002};
  type.rows.resize(1);
  type.rows[0].strings = {"../outside.bmp"};
  type.rows[0].numbers = {0, 0, 0};

  Game_SystemState& s = g_SystemState;
  s.panoramaText = "../outside.bmp";  // System string 30, as a script or a save sets it.
  s.panoramaByName = 1;
  Game_ScrollLayer panorama;
  panorama.DrawPanorama();
  EXPECT_EQ(panorama.graphicIndex, -1);

  s.fogNumber = 0;  // The database row names it.
  Game_ScrollLayer fog;
  fog.DrawFog();
  EXPECT_EQ(fog.graphicIndex, -1);
  EXPECT_TRUE(g_GraphicRegistry.nameToIndex.empty());
  db.types.clear();
}

TEST_F(ScrollLayerTest, DrawsTheImageWrappedAtItsOffsetWithTheFogsBlend) {
  Game_SystemState& s = g_SystemState;
  const int32_t canvas = SkyPanoramaCanvas();
  ASSERT_FALSE(HasFailure());
  Game_ScrollLayer layer;
  layer.DrawPanorama();
  layer.offsetX = 8 * 30;
  layer.offsetY = 8 * 20;
  layer.DrawPanorama();
  // The image's top-left corner lands at (30, 20); what falls off the right and bottom comes in at the left and top.
  EXPECT_TRUE(Drawn(Pixel(canvas, 30, 20), Spread(0, 0)));
  EXPECT_TRUE(Drawn(Pixel(canvas, 100, 100), Spread(70, 80)));
  EXPECT_TRUE(Drawn(Pixel(canvas, 0, 0), Spread(290, 220)));
  EXPECT_TRUE(Drawn(Pixel(canvas, 29, 19), Spread(319, 239)));
  EXPECT_TRUE(Drawn(Pixel(canvas, 5, 200), Spread(295, 180)));
  EXPECT_TRUE(Drawn(Pixel(canvas, 200, 5), Spread(170, 225)));

  // Under zoom an offset of half a pixel or more moves on to the next pixel first.
  layer.offsetX = 5;
  g_MapState.zoomPercent = 100;
  layer.DrawPanorama();
  EXPECT_EQ(layer.offsetX, 5);
  g_MapState.zoomPercent = 150;
  layer.DrawPanorama();
  EXPECT_EQ(layer.offsetX, 8);
  g_MapState.zoomPercent = 100;

  // The fog's blend: codes 1 to 4 by its kind, the opacity held to 255 minus the software flag.
  s.fogText = "sky.bmp";
  s.fogByName = 1;
  Game_ScrollLayer fog;
  const struct {
    int32_t blend, opacity, mode, parameter;
  } cases[] = {{-3, 128, 1, 128}, {1, 300, 2, 254}, {2, -5, 3, 0}, {7, 90, 4, 90}};
  for (const auto& c : cases) {
    s.fogBlend = c.blend;
    s.fogOpacity = c.opacity;
    fog.DrawFog();
    int mode = -1;
    int parameter = -1;
    EXPECT_EQ(ReZev::GetBlendMode(&mode, &parameter), 0);
    EXPECT_EQ(mode, c.mode) << c.blend;
    EXPECT_EQ(parameter, c.parameter) << c.blend;
  }
}

TEST_F(ScrollLayerTest, AZoomOutUnderAWindowScaleIsTakenAboutItsCentre) {
  SkyPanoramaCanvas();
  ASSERT_FALSE(HasFailure());
  // A window of 640 x 480 at scale 2, the map zoomed out to 50 % about the middle of the screen, (160, 120): the
  // screen point x lands at 2x + (x - 160) x (50 - 100) x 2 / 100 = x + 160, so the image keeps its size and
  // stands in the middle of the window, as the map does.
  ReZev::GRAPHCREATEPARAM param{};
  param.bitDepth = 32;
  const int32_t window = ReZev::CreateEmptyGraphHandle(&param, 640, 480, 0, 0, 0, 0, 0);
  ASSERT_EQ(ReZev::FillGraph(window, 0, 0, 0, 255), 0);
  ASSERT_EQ(ReZev::SetDrawTarget(window), 0);
  const uint32_t blank = Pixel(window, 0, 0);
  g_GameSettings.screen_scale = 2;
  g_MapState.zoomPercent = 50;
  g_MapState.zoomX = 160;
  g_MapState.zoomY = 120;
  Game_ScrollLayer layer;
  layer.DrawPanorama();
  g_GameSettings.screen_scale = 1;
  g_MapState.zoomPercent = 100;
  g_MapState.zoomX = g_MapState.zoomY = 0;
  EXPECT_EQ(Pixel(window, 10, 10), blank);
  EXPECT_EQ(Pixel(window, 600, 440), blank);
  EXPECT_TRUE(Drawn(Pixel(window, 170, 130), Spread(10, 10)));
  EXPECT_TRUE(Drawn(Pixel(window, 400, 300), Spread(240, 180)));
}

TEST_F(ScrollLayerTest, AZoomAtTheEndsOfTheIntRangeTakesTheImageOffTheScreen) {
  const int32_t canvas = SkyPanoramaCanvas();
  ASSERT_FALSE(HasFailure());
  const uint32_t blank = Pixel(canvas, 0, 0);
  // A save may hold any zoom: the largest about the far top-left moves every edge of the image far past the
  // bottom-right of the screen.
  g_MapState.zoomPercent = INT32_MAX;
  g_MapState.zoomX = g_MapState.zoomY = INT32_MIN;
  Game_ScrollLayer layer;
  layer.DrawPanorama();
  g_MapState.zoomPercent = 100;
  g_MapState.zoomX = g_MapState.zoomY = 0;
  for (int y = 0; y < 240; y += 8) {
    for (int x = 0; x < 320; x += 8) ASSERT_EQ(Pixel(canvas, x, y), blank) << x << ',' << y;
  }
}

}  // namespace
