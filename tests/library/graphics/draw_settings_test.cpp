/*
 * Checks the draw settings against software rendering: each fixture test starts the graphics
 * system without hardware, changes settings through the public calls and then compares three views
 * of them. These are the getters, the fields of g_DrawSettings and the copies the software
 * renderer draws with, such as MemImgDrawArea and softDrawTarget. Several tests also draw a shape
 * and read a pixel back, so that a setting is seen to act and not only to be stored. All this
 * state is global to the process, so a test that writes into it by hand may have to put values
 * back before it ends. The work buffer test stands apart and needs no graphics start.
 */
#include "library/graphics/draw_settings.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/transform.h"
#include "library/image/color_code.h"
#include "library/system/library.h"

namespace ReZev {
namespace {

// A 640 x 480 16-bit software screen, as the graphics start makes it.
struct SoftwareScreen : testing::Test {
  // Hardware must be refused before the start, since the start picks the renderer.
  void SetUp() override {
    (void)SetHardwareAllowed(0);  // -1 only after the library started.
    ASSERT_EQ(InitializeGraphics(), 0);
  }
  void TearDown() override { (void)TerminateGraphics(); }  // Ends what is there; always 0.

  // A blendGraph of 1 makes a graph meant for blending, and alpha asks for an alpha channel. The
  // handle comes back unchecked, so callers test that it is above 0 where they depend on it.
  static HandleValue MakeGraph(int width, int height, int alpha, int blendGraph = 0) {
    GRAPHCREATEPARAM param{};
    param.isBlendGraph = blendGraph;
    param.alphaChannel = alpha;
    return CreateEmptyGraphHandle(&param, width, height, 0, 0, 0, 0, 0);
  }
  // Returns the area in effect, after sorting and clipping, not the one asked for. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  static DrawRect Area() {
    DrawRect r{};
    EXPECT_EQ(GetDrawClipArea(&r), 0);
    return r;
  }
};

bool operator==(const DrawRect& a, const DrawRect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

TEST_F(SoftwareScreen, StartsOnTheFrontScreenWithDefaults) {
  EXPECT_EQ(GetDrawTarget(), kDrawTargetFrontScreen);
  // The second pair of parentheses keeps the macro from splitting its argument at the commas
  // inside the braces.
  EXPECT_TRUE((Area() == DrawRect{0, 0, 640, 480}));
  EXPECT_EQ(g_DrawSettings.brightColor, 0x00FFFFFFu);
  EXPECT_EQ(g_DrawSettings.blendGraph, -1);
  EXPECT_EQ(g_DrawSettings.fogEnd, 1500.0f);
  EXPECT_EQ(g_DrawSettings.addressModeU[15], 3);
  EXPECT_EQ(softDrawTarget, &g_GraphicsSystem.softScreen);
}

TEST_F(SoftwareScreen, ClipAreaIsSortedAndKeptInsideTheTarget) {
  struct Case {
    DrawRect asked, effective;
    int empty;
  };
  // The first case has its corners swapped, so 100..20 becomes 20..100. The second is cut to the
  // screen. The third has x1 equal to x2, so it has height but no width and must count as empty.
  const Case cases[] = {{{100, 80, 20, 10}, {20, 10, 100, 80}, 0},
                        {{-50, -50, 1000, 1000}, {0, 0, 640, 480}, 0},
                        {{10, 10, 10, 200}, {10, 10, 10, 200}, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(SetDrawClipArea(c.asked.x1, c.asked.y1, c.asked.x2, c.asked.y2), 0);
    EXPECT_TRUE(Area() == c.effective) << c.asked.x1;
    EXPECT_EQ(g_DrawSettings.drawAreaEmpty, c.empty);
    // The request is kept as it was given: in the first case this holds 20, while the effective x2
    // is 100.
    EXPECT_EQ(g_DrawSettings.requestedDrawArea[2], c.asked.x2);
    EXPECT_EQ(MemImgDrawArea.x2, c.effective.x2);
  }
}

TEST_F(SoftwareScreen, AnEmptyClipAreaStopsDrawingUntilAnAreaWithSizeIsSet) {
  const uint32_t white = 0xFFFF;
  EXPECT_EQ(SetDrawClipArea(10, 10, 10, 200), 0);
  EXPECT_EQ(DrawFillBox(0, 0, 640, 480, white), 0);
  EXPECT_EQ(DrawLine(0, 20, 100, 20, white, 5), 0);
  // This pixel lies on the path of both the box and the line, so a 0 here shows that both were
  // held back although each call reported success.
  EXPECT_EQ(GetDrawTargetPixel(10, 20), 0);
  EXPECT_EQ(SetDrawClipArea(0, 0, 640, 480), 0);
  EXPECT_EQ(DrawFillBox(0, 0, 640, 480, white), 0);
  EXPECT_EQ(GetDrawTargetPixel(10, 20), white);
}

TEST_F(SoftwareScreen, SettingsClampAndRefuseOutOfRangeCodes) {
  int mode = 0, param = 0;
  EXPECT_EQ(SetBlendMode(kBlendAlpha, 300), 0);
  EXPECT_EQ(GetBlendMode(&mode, &param), 0);
  EXPECT_EQ(param, 255);
  EXPECT_EQ(SetBlendMode(kBlendAlpha, -5), 0);
  EXPECT_EQ(GetBlendMode(&mode, &param), 0);
  EXPECT_EQ(param, 0);
  EXPECT_EQ(MemImgBlendParam, 0);
  // A parameter out of range is clamped, but a mode out of range is refused. The mode read further
  // down is still kBlendAlpha, so the refusals left it alone.
  EXPECT_EQ(SetBlendMode(33, 10), -1);
  EXPECT_EQ(SetBlendMode(-1, 10), -1);
  EXPECT_EQ(GetBlendMode(&mode, nullptr), 0);
  EXPECT_EQ(mode, kBlendAlpha);
  EXPECT_EQ(SetDrawBrightness(-1, 128, 999), 0);
  // Each channel is clamped to 0..255 on its own: -1 gives 00, 128 gives 80 and 999 gives FF,
  // packed with red highest.
  EXPECT_EQ(g_DrawSettings.brightColor, 0x000080FFu);
  EXPECT_EQ(MemImgBrightColor, 0x000080FFu);
  EXPECT_EQ(SetSamplerAddressModeUV(1, 2, -2), -1);
  EXPECT_EQ(SetSamplerAddressModeUV(1, 2, 16), 0);
  EXPECT_EQ(SetSamplerAddressModeUV(1, 2, 15), 0);
  EXPECT_EQ(g_DrawSettings.addressModeV[15], 2);
  // Still the default 3, so setting stage 15 did not spill into its neighbour.
  EXPECT_EQ(g_DrawSettings.addressModeV[14], 3);
}

TEST_F(SoftwareScreen, ClipRectEmptiesAReversedRectangleWithoutSwapping) {
  const DrawRect clip{0, 0, 640, 480};
  struct Case {
    DrawRect in, out;
  };
  // Unlike the clip area, a reversed rectangle is not sorted: 50..10 collapses onto its first
  // corner, 50..50. A rectangle wholly to the right, 700..800, collapses onto the clip's edge at
  // 640.
  const Case cases[] = {{{50, 50, 10, 10}, {50, 50, 50, 50}},
                        {{-10, 470, 700, 500}, {0, 470, 640, 480}},
                        {{700, -5, 800, 0}, {640, 0, 640, 0}}};
  // Taken by value because ClipRect writes its result into the rectangle it is given.
  for (auto c : cases) {
    EXPECT_EQ(ClipRect(&c.in, &clip), 0);
    EXPECT_TRUE(c.in == c.out) << c.out.x1;
  }
}

TEST_F(SoftwareScreen, DrawTargetRefusalsChangeNothing) {
  const HandleValue blend = MakeGraph(32, 32, 0, 1);
  const HandleValue alpha = MakeGraph(32, 32, 1);
  ASSERT_GT(blend, 0);
  ASSERT_GT(alpha, 0);
  ASSERT_EQ(GetGraphData(alpha)->softImage.Store->HasAlpha, 1);  // Software drawing cannot target it.
  // An area unlike the full screen, so that a refused target which reset the area on its way would
  // be noticed.
  EXPECT_EQ(SetDrawClipArea(5, 6, 7, 8), 0);
  for (const int value : {static_cast<int>(blend), static_cast<int>(alpha), 12345, -7}) {
    EXPECT_EQ(SetDrawTarget(value), -1) << value;
    EXPECT_EQ(GetDrawTarget(), kDrawTargetFrontScreen);
    EXPECT_TRUE((Area() == DrawRect{5, 6, 7, 8}));
    EXPECT_EQ(g_DrawSettings.drawScreenWidth, 640);
    EXPECT_EQ(softDrawTarget, &g_GraphicsSystem.softScreen);
  }
}

TEST_F(SoftwareScreen, ATargetWithoutASizeKeepsTheAreaAndStillStartsWithTheDefaultCamera) {
  EXPECT_EQ(SetDrawClipArea(5, 6, 7, 8), 0);
  Matrix4D moved{};
  for (int i = 0; i < 4; ++i) moved.m[i][i] = 1.0;
  // An identity matrix moved by 50 along x; the 0 expected below can then only come from a reset.
  moved.m[3][0] = 50.0;
  (void)SetWorldMatrixD(moved);             // Matrices are always taken.
  (void)SetCameraScreenCenter(10.0, 10.0);  // As above.
  for (const int value : {kDrawTargetUnsizedA, kDrawTargetUnsizedB}) {
    ASSERT_EQ(SetDrawTarget(value), 0) << value;
    EXPECT_TRUE((Area() == DrawRect{5, 6, 7, 8})) << "the area and size before are kept";
    EXPECT_EQ(g_DrawSettings.drawScreenWidth, 640);
    EXPECT_EQ(g_Transform.world.m[3][0], 0.0) << "the world matrix is the identity again";
    EXPECT_EQ(g_Transform.screenCenterX, 320.0) << "the camera looks at the middle of the size kept";
    EXPECT_EQ(g_Transform.screenCenterY, 240.0);
  }
}

TEST_F(SoftwareScreen, AGraphTargetTakesTheWholeGraphAsAreaAndReceivesTheDrawing) {
  const HandleValue graph = MakeGraph(40, 30, 0);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(SetDrawTarget(graph), 0);
  EXPECT_TRUE((Area() == DrawRect{0, 0, 40, 30}));
  EXPECT_EQ(DrawFillBox(-10, -10, 100, 100, 0x1234), 0);
  // The last pixel inside the 40 x 30 graph; x 40 is already outside and reads as -1.
  EXPECT_EQ(GetDrawTargetPixel(39, 29), 0x1234);
  EXPECT_EQ(GetDrawTargetPixel(40, 0), -1);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  // The back screen is still black here, so the box went into the graph alone.
  EXPECT_EQ(GetDrawTargetPixel(39, 29), 0);
  EXPECT_TRUE((Area() == DrawRect{0, 0, 640, 480}));
}

TEST_F(SoftwareScreen, BlendGraphTypesAndHandles) {
  const HandleValue graph = MakeGraph(16, 16, 0, 1);
  ASSERT_GT(graph, 0);
  EXPECT_EQ(SetBlendGraphHandle(graph, 3), -1);
  EXPECT_EQ(g_DrawSettings.blendGraph, -1);
  EXPECT_EQ(SetBlendGraphHandle(graph, 1, 300, 20), 0);
  EXPECT_EQ(g_DrawSettings.blendGraph, graph);
  EXPECT_EQ(g_DrawSettings.blendGraphBorderParam, 255);
  EXPECT_NE(softBlendGraph, nullptr);
  // Handle 0 takes the blend graph away. The 10 passed with it is not stored, so the border
  // parameter stays at 255, the clamped 300 from before.
  EXPECT_EQ(SetBlendGraphHandle(0, 1, 10, 20), 0);
  EXPECT_EQ(g_DrawSettings.blendGraph, -1);
  EXPECT_EQ(g_DrawSettings.blendGraphBorderParam, 255);
  EXPECT_EQ(softBlendGraph, nullptr);
  EXPECT_EQ(SetBlendGraphHandle(987654, 0, 1), -1);
}

TEST_F(SoftwareScreen, BackupAndRestoreBringBackTargetAreaAndBlending) {
  const HandleValue graph = MakeGraph(40, 30, 0);
  EXPECT_EQ(SetBlendMode(kBlendAdd, 77), 0);
  EXPECT_EQ(SetDrawClipArea(1, 2, 300, 400), 0);
  g_GraphicsSystem.backgroundRed = 20;
  g_GraphicsSystem.backgroundColorUsed = 0;
  DRAWSETTINGSBACKUP backup;
  ASSERT_EQ(BackupDrawSettings(&backup), 0);
  // Choosing a graph also replaces the clip area with the whole graph, so the restore has to bring
  // back both the target and the area set under it.
  EXPECT_EQ(SetDrawTarget(graph), 0);
  EXPECT_EQ(SetBlendMode(kBlendNone, 0), 0);
  g_GraphicsSystem.backgroundRed = 90;
  ASSERT_EQ(RestoreDrawSettings(&backup), 0);
  EXPECT_EQ(g_GraphicsSystem.backgroundRed, 20);
  EXPECT_EQ(g_GraphicsSystem.backgroundColorUsed, 1) << "the colour taken back counts as set";
  EXPECT_EQ(GetDrawTarget(), kDrawTargetFrontScreen);
  EXPECT_TRUE((Area() == DrawRect{1, 2, 300, 400}));
  EXPECT_EQ(g_DrawSettings.blendMode, kBlendAdd);
  EXPECT_EQ(g_DrawSettings.blendParam, 77);
  g_GraphicsSystem.backgroundRed = 0;  // The next start clears the screen in it.
}

TEST(DrawWorkBuffer, GrowsOnlyAndRefusesBadSlots) {
  EXPECT_EQ(ReserveDrawWorkBuffer(3, 10), -1);
  EXPECT_EQ(ReserveDrawWorkBuffer(-1, 10), -1);
  ASSERT_EQ(ReserveDrawWorkBuffer(1, 64), 0);
  void* first = DrawWorkBuffer(1);
  ASSERT_NE(first, nullptr);
  // A smaller request keeps the same block, so pointers already handed out stay good.
  EXPECT_EQ(ReserveDrawWorkBuffer(1, 16), 0);
  EXPECT_EQ(DrawWorkBuffer(1), first);
  EXPECT_EQ(ReserveDrawWorkBuffer(1, 4096), 0);
  void* grown = DrawWorkBuffer(1);
  // Marks the last byte of the 4096, to show later that the refused request left size and contents
  // intact.
  static_cast<char*>(grown)[4095] = 1;
  // A size no allocator can give: refused, and the buffer the shape drawers hold stays as it was.
  EXPECT_EQ(ReserveDrawWorkBuffer(1, INT64_MAX), -1);
  EXPECT_EQ(DrawWorkBuffer(1), grown);
  EXPECT_EQ(ReserveDrawWorkBuffer(1, 4096), 0);
  EXPECT_EQ(static_cast<char*>(DrawWorkBuffer(1))[4095], 1);
  EXPECT_EQ(FreeDrawWorkBuffers(), 0);
  EXPECT_EQ(DrawWorkBuffer(1), nullptr);
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

TEST_F(SoftwareScreen, ScreenVerticesNeedAGraphThatExistsAndLeaveTheCallersArrayAlone) {
  SCREENVERTEX vertices[3] = {{0, 0, 0, 1, 200, 100, 50, 255, 0, 0},
                              {10, 0, 0, 1, 200, 100, 50, 255, 1, 0},
                              {0, 10, 0, 1, 200, 100, 50, 255, 0, 1}};
  EXPECT_EQ(DrawScreenVertices(vertices, 3, 4, 424242, 0), -1);
  // Blue at 128 would bring a vertex blue of 200 down to about 100 if the drawing wrote its scaled
  // colours back into the caller's array.
  EXPECT_EQ(SetDrawBrightness(255, 255, 128), 0);
  EXPECT_EQ(SetBlendMode(kBlendAlpha, 100), 0);
  // Software drawing has no vertex path: nothing is drawn and the caller's colours stay as they were.
  EXPECT_EQ(DrawScreenVertices(vertices, 3, 4, kNoScreenVertexGraph, 0), 0);
  EXPECT_EQ(vertices[0].b, 200);
  EXPECT_EQ(vertices[2].a, 255);
  EXPECT_EQ(GetDrawTargetPixel(1, 1), 0);
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

TEST_F(SoftwareScreen, TheTransparentColourOfNewGraphsReadsBackSplit) {
  g_GraphCreationSettings.transparentColor = 0x00A0B1C2;
  int r = 0, g = 0, b = 0;
  ASSERT_EQ(GetTransparentColor(&r, &g, &b), 0);
  EXPECT_EQ(r, 0xA0);
  EXPECT_EQ(g, 0xB1);
  EXPECT_EQ(b, 0xC2);
  // Null outputs are skipped, so a caller can ask for a single channel.
  EXPECT_EQ(GetTransparentColor(nullptr, &g, nullptr), 0);
  const int bits = g_GraphicsSystem.colorBits;
  g_GraphicsSystem.colorBits = 8;
  EXPECT_EQ(GetTransparentColor(&r, &g, &b), -1);
  // Put back because the depth is shared state that the teardown still runs with.
  g_GraphicsSystem.colorBits = bits;
  g_GraphCreationSettings.transparentColor = 0;
}

TEST_F(SoftwareScreen, ResetClearsTheBackEndWordsAndKeepsTheDoublePrecisionSetting) {
  g_DrawSettings.customBlendEnable = 1;
  g_DrawSettings.customBlendOpAlpha = 4;
  g_DrawSettings.forcedAlphaBlend = 1;
  g_DrawSettings.blendGraphPosMode = 2;
  g_DrawSettings.useDoublePrecision = 1;
  g_GraphCreationSettings.noOneBitAlpha = 1;
  ASSERT_EQ(ResetDrawSettings(), 0);
  EXPECT_EQ(g_DrawSettings.customBlendEnable, 0);
  EXPECT_EQ(g_DrawSettings.customBlendOpAlpha, 0);
  EXPECT_EQ(g_DrawSettings.forcedAlphaBlend, 0);
  EXPECT_EQ(g_DrawSettings.blendGraphPosMode, 0);
  EXPECT_EQ(g_DrawSettings.useDoublePrecision, 1);
  GRAPHCREATEPARAM param;
  InitGraphCreateParam(&param);
  EXPECT_EQ(param.oneBitAlpha, 1) << "a reset gives new graphs their alpha bit for the transparent colour again";
  // A reset leaves this setting alone, so it has to be cleared by hand or it would carry over into
  // later tests.
  g_DrawSettings.useDoublePrecision = 0;
}

// The software renderer keeps a bright colour of its own, which a GPU session never gives it: a start must draw at
// the reset's white brightness whatever that copy held, also when the settings were white already.
TEST_F(SoftwareScreen, EveryStartDrawsAtWhiteBrightnessWhateverTheRendererHeldBefore) {
  // Gives both the settings and the renderer's own copy half brightness; the next call then
  // changes the settings alone, so the two disagree when the graphics end.
  ASSERT_EQ(SetDrawBrightness(128, 128, 128), 0);
  g_HardwareGraphicsReady = 1;  // As on a GPU: white again, told to the device only.
  ASSERT_EQ(SetDrawBrightness(255, 255, 255), 0);
  g_HardwareGraphicsReady = 0;
  ASSERT_EQ(TerminateGraphics(), 0);
  ASSERT_EQ(InitializeGraphics(), 0);
  const uint32_t orange = GetColorCode(255, 128, 0);
  ASSERT_EQ(DrawRectangle(2, 1, 5, 3, orange, 1), 0);
  const MEMIMG& screen = g_GraphicsSystem.softScreen;
  // One pitch down and three 16-bit pixels along is x 3, y 1, inside the rectangle. At the stale
  // brightness of 128 it would be darker than the orange asked for.
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(screen.Pixels + screen.Store->Pitch)[3], orange);
}

TEST_F(SoftwareScreen, LeavingTheFrontScreenShowsItOnce) {
  // With the library running, a flip hands the frame's draw-call count on and starts the next frame at 0.
  g_LibraryState.started = 1;
  (void)ClearQuitRequested();  // A store: always 0.
  const HandleValue graph = MakeGraph(16, 16, 0);
  ASSERT_EQ(GetDrawTarget(), kDrawTargetFrontScreen);
  g_GraphicsSystem.drawCallCount = 7;
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(g_GraphicsSystem.previousDrawCallCount, 7);
  EXPECT_EQ(g_GraphicsSystem.drawCallCount, 0);
  g_GraphicsSystem.drawCallCount = 5;
  // Back screen to graph, then graph to front screen: neither step leaves the front screen, so the
  // count of 5 must survive both.
  ASSERT_EQ(SetDrawTarget(graph), 0);
  ASSERT_EQ(SetDrawTarget(kDrawTargetFrontScreen), 0);
  EXPECT_EQ(g_GraphicsSystem.drawCallCount, 5) << "only leaving the front screen flips";
  ASSERT_EQ(SetDrawTarget(graph), 0);
  EXPECT_EQ(g_GraphicsSystem.drawCallCount, 0);
  EXPECT_EQ(g_GraphicsSystem.previousDrawCallCount, 5);
  // Left at 1, this would make the next SetUp's call to refuse hardware fail.
  g_LibraryState.started = 0;
}

}  // namespace
}  // namespace ReZev
