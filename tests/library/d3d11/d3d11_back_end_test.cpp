// The Direct3D 11 back end under the graphics core: graphs uploaded, locked, filled, cleared and copied through
// the core's own calls, draw targets and their depth buffers, shadow maps, user buffers, a device re-creation and
// the end of the library, on the software GL driver.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "library/base/async_load.h"
#include "library/base/handle.h"
#include "library/base/memory.h"
#include "library/base/traced_lock.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d11/d3d11_draw_screen.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_screen_flip.h"
#include "library/d3d11/d3d11_settings.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_transfer.h"
#include "library/d3d11/d3d11_vertex_batch.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/shaders.h"
#include "library/graphics/shadow_map.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/window/window_state.h"
#include "platform/gpu/gpu.h"
#include "support/files.h"
#include "support/gpu_graphics.h"
#include "support/loader_thread.h"
#include "tests/library/d3d11/d3d11_fixture.h"
#include "tests/library/graphics/graphics_fixture.h"

namespace ReZev {
namespace {

using testing::MakeImage;
using testing::Pattern;

constexpr int kScreenWidth = 32, kScreenHeight = 24;

TEST(D3D11WithoutDevice, TargetsAndSettingsThatNeedTheDeviceFail) {
  EXPECT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, nullptr, nullptr), -1);
  g_GraphicsCore.shadersUsable = 1;
  EXPECT_EQ(Graphics_D3D11_SetRenderTargetSlot(1, -1, 0, 0), -1);
  g_GraphicsCore.shadersUsable = 0;
  EXPECT_EQ(Graphics_D3D11_SetDrawArea(), -1);
  EXPECT_EQ(Graphics_D3D11_SetDrawAddColor(1, 2, 3), -1);
  EXPECT_EQ(Graphics_D3D11_SetBlendGraphTexture(nullptr, 0, nullptr), -1);
  // The fog switches do nothing and say so with 0.
  EXPECT_EQ(Graphics_D3D11_SetFogEnable(1), 0);
  EXPECT_EQ(Graphics_D3D11_SetFogMode(2), 0);
  EXPECT_EQ(g_D3D11DeviceState.fog, 0);
  EXPECT_EQ(Graphics_D3D11_GetShaderModelVersion(), 0);
  EXPECT_EQ(Graphics_D3D11_ReapplyDeviceState(), -1);
}

TEST(D3D11WithoutDrawing, TheGraphicsSystemDrawsWithAnotherOneWhileTheTableHasNoDrawingBodies) {
  int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  const auto draw = std::exchange(g_D3D11BackEnd.DrawGraph, nullptr);
  (void)SetMainScreenSizeValue(32, 24);  // A store: always 0.
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_NE(g_ActiveGraphicsSystem, kGraphicsD3D11);
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 0);
  (void)TerminateGraphics();  // Ends what is there; always 0.
  g_D3D11BackEnd.DrawGraph = draw;
}

// The graphics core on the Direct3D 11 back end.
class D3D11Core : public gpu_test::GpuGraphics<> {
 protected:
  D3D11Core() : GpuGraphics(kScreenWidth, kScreenHeight, gpu_test::kDirect3D11) {}
  void TearDown() override {
    GpuGraphics::TearDown();
    EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Count(), 0);
  }

  /// Every pixel of the graph as 0x00RRGGBB, read through the core's lock.
  static std::vector<uint32_t> ReadGraph(HandleValue graph, int width, int height, int face = 0, int mip = 0) {
    const int rect[4] = {0, 0, width, height};
    return gpu_test::ReadRectRgb(graph, rect, face, mip);
  }
  /// The pixels of `rect` of tile `tile` of the graph.
  static std::vector<uint32_t> ReadGraph(HandleValue graph, const int* rect, int face, int mip, int tile) {
    return gpu_test::ReadRectRgb(graph, rect, face, mip, tile);
  }
  static std::vector<uint32_t> Expected(int width, int height, uint32_t (*colour)(int, int)) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(colour(x, y) & 0xFFFFFF);
    return pixels;
  }
  /// The create settings of a render-target graph drawn into through four samples.
  static GRAPHCREATEPARAM MultisampledSettings() {
    GRAPHCREATEPARAM settings;
    InitGraphCreateParam(&settings);
    settings.drawValid = 1;
    settings.multiSampleCount = 4;
    return settings;
  }
  /// An 8 x 4 graph of those settings; -1 when none can be made.
  static HandleValue MakeMultisampledGraph() {
    const GRAPHCREATEPARAM settings = MultisampledSettings();
    return CreateEmptyGraphHandle(&settings, 8, 4, 0, 0, 0, 0, 0);
  }
};

TEST_F(D3D11Core, TheBackEndReportsItsShaderModelAndColourOrder) {
  EXPECT_EQ(Graphics_D3D11_GetShaderModelVersion(), 500);
  EXPECT_EQ(GetShaderModelVersion(), 500);
  EXPECT_EQ(g_GraphicsCore.vertexColorBGRA, 1);
  // The draw colour: the bright colour, alpha from the blend parameter only while blending.
  g_DrawSettings.brightColor = 0x123456;
  g_DrawSettings.blendMode = kBlendNone;
  g_DrawSettings.blendParam = 100;
  EXPECT_EQ(Graphics_D3D11_CalcDiffuseColor(), 0xFF123456u);
  g_DrawSettings.blendMode = 1;
  EXPECT_EQ(Graphics_D3D11_CalcDiffuseColor(), 0x64123456u);
  g_GraphicsCore.vertexColorBGRA = 0;
  EXPECT_EQ(Graphics_D3D11_CalcDiffuseColor(), 0x64563412u);
  g_GraphicsCore.vertexColorBGRA = 1;
}

TEST_F(D3D11Core, AnUploadedImageReadsBackExactlyFromEveryTile) {
  // Small textures cut the image into several tiles.
  g_GraphicsDeviceCaps.maxTextureWidth = g_GraphicsDeviceCaps.maxTextureHeight = g_GraphicsDeviceCaps.maxTextureSize =
      16;
  BASEIMAGE image = MakeImage(37, 23, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GE(graph, 0);
  const GRAPHORIG& orig = *GetGraphData(graph)->orig;
  ASSERT_GT(orig.tileCount, 1);
  for (int i = 0; i < orig.tileCount; ++i) {
    const GRAPHTEXTILE& tile = orig.tiles[i];
    if (tile.usedWidth <= 0 || tile.usedHeight <= 0) continue;
    // The rectangle of the graph that the tile holds.
    const int rect[4] = {tile.x, tile.y, tile.x + tile.usedWidth, tile.y + tile.usedHeight};
    std::vector<uint32_t> want;
    for (int y = rect[1]; y < rect[3]; ++y)
      for (int x = rect[0]; x < rect[2]; ++x) want.push_back(Pattern(x, y));
    EXPECT_EQ(ReadGraph(graph, rect, 0, 0, i), want) << "tile " << i;
  }
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

// The 16-bit colour formats have no texture of their own here and take one of 8 bits a channel: their channels
// fill it as a 16-bit texture would, black staying black and white white (widened by shifts alone, white read
// back and drew as 0xF8FCF8).
TEST_F(D3D11Core, A16BitImageKeepsItsWhiteInTheTextureThatStandsInForIt) {
  struct Case {
    const char* name;
    int (*format)(COLORFORMAT*);
    uint16_t pixels[3];
    uint32_t expected[3];
  };
  // Channels of 5 and 6 bits at 0, full and the middle (16 of 31, 32 of 63): 16 becomes 0x84, 32 becomes 0x82.
  const Case cases[] = {
      {"R5G6B5", CreateR5G6B5ColorFormat, {0xFFFF, 0x0000, 16 << 11 | 32 << 5 | 16}, {0xFFFFFF, 0, 0x848284}},
      {"X1R5G5B5", CreateX1R5G5B5ColorFormat, {0x7FFF, 0x0000, 16 << 10 | 8 << 5 | 31}, {0xFFFFFF, 0, 0x8442FF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COLORFORMAT format{};
    c.format(&format);
    BASEIMAGE image{};
    ASSERT_EQ(CreateBaseImageOfFormat(3, 1, &format, &image), 0);
    std::memcpy(image.pixels, c.pixels, sizeof(c.pixels));
    GRAPHCREATEPARAM settings;
    InitGraphCreateParamDefault(&settings, 16, 0, 0);
    const HandleValue graph = CreateHandle(kHandleTypeGraph, 0, -1);
    ASSERT_EQ(MakeGraphImageFromBaseImage(&settings, 0, graph, &image, nullptr, 0, 0), 0);
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
    const std::vector<uint32_t> expected(std::begin(c.expected), std::end(c.expected));
    EXPECT_EQ(ReadGraph(graph, 3, 1), expected);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawGraphAt(0, 0, graph, 0), 0);
    const std::vector<uint32_t> screen = ReadScreen();
    EXPECT_EQ(std::vector<uint32_t>(screen.begin(), screen.begin() + 3), expected);
    (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  }
}

TEST_F(D3D11Core, RenderTargetsAreFilledClearedAndCopiedIntoAndOutOf) {
  const HandleValue target = MakeRenderTargetGraph(8, 6, 0);
  const HandleValue other = MakeRenderTargetGraph(8, 6, 0);
  const HandleValue plain = MakeEmptyGraph(8, 6, 0);
  ASSERT_GE(target, 0);
  ASSERT_GE(other, 0);
  ASSERT_GE(plain, 0);

  ASSERT_EQ(FillGraph(target, 10, 20, 30, 255), 0);
  EXPECT_EQ(ReadGraph(target, 8, 6), std::vector<uint32_t>(48, 0x0A141E));
  // A graph that is no render target is not filled by the back end: the core uploads a filled image instead.
  EXPECT_EQ(Graphics_D3D11_FillGraph(GetGraphData(plain), 1, 2, 3, 255), 2);
  ASSERT_EQ(FillGraph(plain, 1, 2, 3, 255), 0);
  EXPECT_EQ(ReadGraph(plain, 8, 6), std::vector<uint32_t>(48, 0x010203));

  // An image uploaded into a render target, then copied by drawing into another and by read-back into a plain one.
  BASEIMAGE image = MakeImage(8, 6, Pattern);
  const int all[4] = {0, 0, 8, 6};
  ASSERT_EQ(BltBmpOrBaseImageToGraph3(all, 0, 0, target, &image, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(ReadGraph(target, 8, 6), Expected(8, 6, Pattern));
  ASSERT_EQ(BltScreenAreaToGraph(target, 0, 0, 2, 1, 7, 5, 1, 2, other), 0);
  ASSERT_EQ(BltScreenAreaToGraph(target, 0, 0, 2, 1, 7, 5, 1, 2, plain), 0);
  std::vector<uint32_t> want(48, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) want[static_cast<size_t>((y + 2) * 8 + x + 1)] = Pattern(x + 2, y + 1);
  std::vector<uint32_t> want_plain = want;
  for (size_t i = 0; i < want.size(); ++i) {
    const int x = static_cast<int>(i % 8), y = static_cast<int>(i / 8);
    const bool copied = x >= 1 && x < 6 && y >= 2 && y < 6;
    if (!copied) want_plain[i] = 0x010203;
  }
  EXPECT_EQ(ReadGraph(other, 8, 6), want);
  EXPECT_EQ(ReadGraph(plain, 8, 6), want_plain);

  // Drawing into the target: a clear takes the background colour, and a pixel read sees it.
  ASSERT_EQ(SetDrawTarget(target), 0);
  g_GraphicsSystem.backgroundRed = 40;
  g_GraphicsSystem.backgroundGreen = 50;
  g_GraphicsSystem.backgroundBlue = 60;
  ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(nullptr), 0);
  EXPECT_EQ(GetDrawTargetPixel(3, 4), 0xFF28323C);
  EXPECT_EQ(ReadGraph(target, 8, 6), std::vector<uint32_t>(48, 0x28323C));
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

// What the draw screen shows is the face and level drawn into: a copy of it into a render target reads that one, as
// a copy into a plain graph does.
TEST_F(D3D11Core, ACopyOfTheDrawScreenTakesTheFaceAndLevelDrawnInto) {
  const struct { int cube, faces; } kShapes[] = {{0, 1}, {1, 6}};
  constexpr int kLevels = 3;
  const HandleValue into_target = MakeRenderTargetGraph(2, 2, 0);
  const HandleValue into_plain = MakeEmptyGraph(2, 2, 0);
  ASSERT_GE(into_target, 0);
  ASSERT_GE(into_plain, 0);
  const auto colour = [](int face, int mip) { return 0xFF0000u | uint32_t(face * 40) << 8 | uint32_t(mip * 100); };
  for (const auto& shape : kShapes) {
    GRAPHCREATEPARAM settings;
    InitGraphCreateParam(&settings);
    settings.drawValid = 1;
    settings.cubeMap = shape.cube;
    settings.drawValidMipCount = kLevels;
    const HandleValue source = CreateEmptyGraphHandle(&settings, 8, 8, 0, 0, 0, 0, 0);
    ASSERT_GE(source, 0);
    for (int face = 0; face < shape.faces; ++face) {
      for (int mip = 0; mip < kLevels; ++mip) {
        ASSERT_EQ(SetRenderTargetSlot(0, source, face, mip), 0);
        const uint32_t c = colour(face, mip);
        ASSERT_EQ(DrawFillBox(0, 0, 2, 2, GetColorCode(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF))), 0);
      }
    }
    for (int face = 0; face < shape.faces; ++face) {
      for (int mip = 0; mip < kLevels; ++mip) {
        ASSERT_EQ(SetRenderTargetSlot(0, source, face, mip), 0);
        ASSERT_EQ(CopyDrawTargetToGraph(0, 0, 2, 2, into_target), 0);
        ASSERT_EQ(CopyDrawTargetToGraph(0, 0, 2, 2, into_plain), 0);
        ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
        const std::vector<uint32_t> want(4, colour(face, mip));
        EXPECT_EQ(ReadGraph(into_target, 2, 2), want) << "cube " << shape.cube << " face " << face << " level " << mip;
        EXPECT_EQ(ReadGraph(into_plain, 2, 2), want) << "cube " << shape.cube << " face " << face << " level " << mip;
      }
    }
    (void)DeleteGraphHandle(source);  // A handle already gone is nothing to delete.
  }
}

// A draw target whose texture the device could not make again has nothing to copy: the copy says so.
TEST_F(D3D11Core, ACopyFromADrawTargetWithoutItsTextureFailsAndLeavesTheGraph) {
  const HandleValue source = MakeRenderTargetGraph(2, 2, 0);
  const HandleValue into = MakeRenderTargetGraph(2, 2, 0);
  ASSERT_GE(source, 0);
  ASSERT_GE(into, 0);
  ASSERT_EQ(SetDrawTarget(into), 0);
  ASSERT_EQ(DrawFillBox(0, 0, 2, 2, GetColorCode(10, 20, 30)), 0);
  ASSERT_EQ(SetDrawTarget(source), 0);
  GRAPHDATA* graph = GetGraphData(source);
  ASSERT_NE(graph, nullptr);
  ASSERT_EQ(Graphics_D3D11_OrigTexture_Release(graph->orig), 0);
  EXPECT_EQ(CopyDrawTargetToGraph(0, 0, 2, 2, into), -1);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(ReadGraph(into, 2, 2), std::vector<uint32_t>(4, 0x0A141E));
  (void)DeleteGraphHandle(source);  // A handle already gone is nothing to delete.
}

// The lock's view is the one read-back copy: a pixel read meanwhile is refused and leaves the view readable.
TEST_F(D3D11Core, APixelReadWhileALockIsOpenIsRefusedAndLeavesTheLockedPixels) {
  const HandleValue target = MakeRenderTargetGraph(4, 4, 0);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetDrawTarget(target), 0);
  ASSERT_EQ(DrawFillBox(0, 0, 4, 4, GetColorCode(10, 20, 30)), 0);
  const int rect[4] = {0, 0, 4, 4};
  BASEIMAGE image{};
  ASSERT_EQ(LockGraphToBaseImage(rect, &image, target, 0, 0, 1, 0), 0);
  EXPECT_EQ(GetDrawTargetPixel(1, 1), -1);
  int red = 0, green = 0, blue = 0, alpha = 0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      ASSERT_EQ(GetBaseImagePixelRGBA(&image, x, y, &red, &green, &blue, &alpha), 0);
      EXPECT_EQ((std::array{red, green, blue}), (std::array{10, 20, 30})) << x << ", " << y;
    }
  }
  ASSERT_EQ(UnlockGraphBaseImage(), 0);
  EXPECT_EQ(GetDrawTargetPixel(1, 1), 0xFF0A141E);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
}

TEST_F(D3D11Core, AMultisampledRenderTargetIsResolvedForReadingAndCopying) {
  const HandleValue sampled = MakeMultisampledGraph();
  const HandleValue target = MakeRenderTargetGraph(8, 4, 0);
  ASSERT_GE(sampled, 0);
  ASSERT_GE(target, 0);
  const D3D11GRAPHTEXTURE* tile = Graphics_D3D11_GraphTexture(GetGraphData(sampled)->orig->tiles[0]);
  ASSERT_NE(tile->multisampleTexture, nullptr);
  ASSERT_EQ(FillGraph(sampled, 200, 100, 50, 255), 0);
  EXPECT_EQ(ReadGraph(sampled, 8, 4), std::vector<uint32_t>(32, 0xC86432));
  // Drawn into and left: the samples reach the plain texture that drawing reads.
  ASSERT_EQ(SetDrawTarget(sampled), 0);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  ASSERT_EQ(BltScreenAreaToGraph(sampled, 0, 0, 0, 0, 8, 4, 0, 0, target), 0);
  EXPECT_EQ(ReadGraph(target, 8, 4), std::vector<uint32_t>(32, 0xC86432));
}

TEST_F(D3D11Core, WhatIsFilledOrCopiedIntoAMultisampledGraphIsWhatDrawingItShows) {
  const HandleValue sampled = MakeMultisampledGraph();
  const HandleValue source = MakeRenderTargetGraph(8, 4, 0);
  ASSERT_GE(sampled, 0);
  ASSERT_GE(source, 0);
  ASSERT_NE(Graphics_D3D11_GraphTexture(GetGraphData(sampled)->orig->tiles[0])->multisampleTexture, nullptr);
  ASSERT_EQ(FillGraph(source, 10, 20, 30, 255), 0);
  // Neither is ever the draw target, so nothing else moves the samples into the texture that drawing reads.
  struct Case {
    const char* what;
    int (*put)(HandleValue into, HandleValue from);
    uint32_t shown;
  };
  const Case cases[] = {
      {"filled", [](HandleValue into, HandleValue) { return FillGraph(into, 200, 100, 50, 255); }, 0xC86432},
      {"copied",
       [](HandleValue into, HandleValue from) { return BltScreenAreaToGraph(from, 0, 0, 0, 0, 8, 4, 0, 0, into); },
       0x0A141E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.put(sampled, source), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawGraphAt(0, 0, sampled, 0), 0);
    const std::vector<uint32_t> screen = ReadScreen();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(screen[static_cast<size_t>(y * kScreenWidth + x)], c.shown) << x << "," << y;
  }
}

TEST_F(D3D11Core, AnImageUploadedIntoAMultisampledGraphOutlastsItsNextTurnAsTheDrawTarget) {
  const HandleValue sampled = MakeMultisampledGraph();
  ASSERT_GE(sampled, 0);
  ASSERT_NE(Graphics_D3D11_GraphTexture(GetGraphData(sampled)->orig->tiles[0])->multisampleTexture, nullptr);
  BASEIMAGE image = MakeImage(8, 4, Pattern);
  const int all[4] = {0, 0, 8, 4};
  ASSERT_EQ(BltBmpOrBaseImageToGraph3(all, 0, 0, sampled, &image, nullptr, 0, 0, 0, 0), 0);
  // Made the target and left with nothing drawn: leaving resolves its samples over what drawing it reads.
  ASSERT_EQ(SetDrawTarget(sampled), 0);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(DrawGraphAt(0, 0, sampled, 0), 0);
  const std::vector<uint32_t> screen = ReadScreen();
  std::vector<uint32_t> shown;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) shown.push_back(screen[static_cast<size_t>(y * kScreenWidth + x)]);
  EXPECT_EQ(shown, Expected(8, 4, Pattern));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(D3D11Core, AMultisampledGraphLeavingAFurtherRenderTargetSlotIsResolvedForDrawing) {
  const HandleValue sampled = MakeMultisampledGraph();
  const HandleValue other = MakeRenderTargetGraph(8, 4, 0);
  ASSERT_GE(sampled, 0);
  ASSERT_GE(other, 0);
  ASSERT_NE(Graphics_D3D11_GraphTexture(GetGraphData(sampled)->orig->tiles[0])->multisampleTexture, nullptr);
  // Cleared while it is the target of slot 1, then replaced there (by another graph, or by nothing): what the
  // slot drew is drawn wherever the graph is drawn afterwards.
  for (const HandleValue next : {other, HandleValue{-1}}) {
    ASSERT_EQ(SetRenderTargetSlot(1, sampled, 0, 0), 0);
    g_GraphicsSystem.backgroundRed = next == other ? 200 : 20;
    g_GraphicsSystem.backgroundGreen = 100;
    g_GraphicsSystem.backgroundBlue = 50;
    ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(nullptr), 0);
    ASSERT_EQ(SetRenderTargetSlot(1, next, 0, 0), 0);
    ASSERT_EQ(SetRenderTargetSlot(1, -1, 0, 0), 0);
    g_GraphicsSystem.backgroundRed = g_GraphicsSystem.backgroundGreen = g_GraphicsSystem.backgroundBlue = 0;
    ASSERT_EQ(Graphics_D3D11_ClearDrawScreen(nullptr), 0);
    ASSERT_EQ(DrawGraphAt(0, 0, sampled, 0), 0);
    EXPECT_EQ(GetDrawTargetPixel(3, 2), next == other ? 0xFFC86432 : 0xFF146432) << next;
  }
}

// A slot given a graph before the back end ended names nothing once it has started again: a new graph that gets the
// same handle value keeps the image put into it when that slot is given another, rather than having its empty
// samples resolved over it.
TEST_F(D3D11Core, AGraphMadeAfterARestartIsNotResolvedForTheSlotAnEarlierGraphOfItsHandleHeld) {
  const GRAPHCREATEPARAM settings = MultisampledSettings();
  // One kept when every graph is deleted, as the glyph cache's are, goes only after the back end has ended, so the
  // slot is never given anything else in that life.
  GRAPHCREATEPARAM kept = settings;
  kept.keepOnDeleteAll = 1;
  const HandleValue earlier = CreateEmptyGraphHandle(&kept, 8, 4, 0, 0, 0, 0, 0);
  ASSERT_GE(earlier, 0);
  ASSERT_EQ(SetRenderTargetSlot(1, earlier, 0, 0), 0);
  (void)TerminateGraphics();  // Ends what is there; always 0.
  ASSERT_EQ(InitializeGraphics(), 0);
  // The handle system gives the value out again once its check count has come round.
  HandleValue later = -1;
  for (int tries = 0; tries < 300 && later != earlier; ++tries) {
    if (later >= 0) {
      ASSERT_EQ(DeleteGraphHandle(later), 0);
    }
    later = CreateEmptyGraphHandle(&settings, 8, 4, 0, 0, 0, 0, 0);
    ASSERT_GE(later, 0);
  }
  ASSERT_EQ(later, earlier);
  BASEIMAGE image = MakeImage(8, 4, Pattern);
  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, 0, 0, later, 0, 0), 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  const auto drawn = [&] {
    EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
    EXPECT_EQ(DrawGraphAt(0, 0, later, 0), 0);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) pixels.push_back(GetDrawTargetPixel(x, y) & 0xFFFFFF);
    return pixels;
  };
  ASSERT_EQ(drawn(), Expected(8, 4, Pattern));
  const HandleValue other = MakeRenderTargetGraph(8, 4, 0);
  ASSERT_GE(other, 0);
  ASSERT_EQ(SetRenderTargetSlot(1, other, 0, 0), 0);
  EXPECT_EQ(drawn(), Expected(8, 4, Pattern));
}

TEST_F(D3D11Core, ASlotTheBackEndRefusesKeepsItsTargetInTheCoreAndOnTheDevice) {
  const HandleValue held = MakeRenderTargetGraph(8, 8, 0);
  const HandleValue plain = MakeEmptyGraph(8, 8, 0);
  ASSERT_GE(held, 0);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(SetRenderTargetSlot(1, held, 0, 0), 0);
  ID3D11RenderTargetView* const view = g_D3D11DeviceState.renderTargets[1].view;
  ASSERT_NE(view, nullptr);
  const int alpha = g_GraphicsCore.drawTargetAlpha;
  // A graph that is no render target, and a level the render target lacks: both refused through the core.
  for (const auto& [graph, mip] : {std::pair{plain, 0}, std::pair{held, 3}}) {
    EXPECT_EQ(SetRenderTargetSlot(1, graph, 0, mip), -1) << mip;
    EXPECT_EQ(g_DrawSettings.renderTarget[1], held) << mip;
    EXPECT_EQ(g_DrawSettings.renderTargetMip[1], 0) << mip;
    EXPECT_EQ(g_D3D11DeviceState.renderTargets[1].view, view) << mip;
    EXPECT_EQ(g_GraphicsCore.drawTargetAlpha, alpha) << mip;
  }
  ASSERT_EQ(SetRenderTargetSlot(1, -1, 0, 0), 0);
  EXPECT_EQ(g_D3D11DeviceState.renderTargets[1].view, nullptr);
}

TEST_F(D3D11Core, TheDrawTargetChoosesItsDepthBufferAndItsAlphaFlag) {
  const HandleValue screen_sized = MakeRenderTargetGraph(kScreenWidth, kScreenHeight, 1);
  const HandleValue small = MakeRenderTargetGraph(8, 8, 0);
  ASSERT_GE(screen_sized, 0);
  ASSERT_GE(small, 0);
  // A render-target graph draws with its own depth buffer.
  D3D11GRAPHTEXTURE* own = Graphics_D3D11_GraphTexture(GetGraphData(screen_sized)->orig->tiles[0]);
  D3D11GRAPHTEXTURE* small_own = Graphics_D3D11_GraphTexture(GetGraphData(small)->orig->tiles[0]);
  ASSERT_NE(own->depthTexture, nullptr);
  ASSERT_EQ(SetDrawTarget(screen_sized), 0);
  EXPECT_EQ(g_D3D11DeviceState.depthView, own->depthViews[0]);
  EXPECT_EQ(g_GraphicsCore.drawTargetAlpha, 1);
  // A second render target takes the alpha flag away.
  ASSERT_EQ(SetRenderTargetSlot(1, small, 0, 0), 0);
  EXPECT_EQ(g_GraphicsCore.drawTargetAlpha, 0);
  ASSERT_EQ(SetRenderTargetSlot(1, -1, 0, 0), 0);
  EXPECT_EQ(g_GraphicsCore.drawTargetAlpha, 1);
  // A graph that is no render target is refused and leaves the slot as it was.
  const HandleValue plain = MakeEmptyGraph(8, 8, 0);
  EXPECT_EQ(Graphics_D3D11_SetRenderTargetSlot(2, plain, 0, 0), -1);
  EXPECT_EQ(g_D3D11DeviceState.renderTargets[2].view, nullptr);
  // So is a face or mip level the render target lacks: it has no view, and the slot keeps no texture without one.
  for (const auto& [face, mip] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, INT_MAX}}) {
    EXPECT_EQ(Graphics_D3D11_SetRenderTargetSlot(2, small, face, mip), -1) << face << ", " << mip;
    EXPECT_EQ(g_D3D11DeviceState.renderTargets[2].texture, nullptr) << face << ", " << mip;
  }

  // Without one of its own, a graph of the screen's size takes the screen's, and any other size none.
  ID3D11Texture2D* kept[2] = {own->depthTexture, small_own->depthTexture};
  own->depthTexture = small_own->depthTexture = nullptr;
  ASSERT_EQ(Graphics_D3D11_ApplyDepthBuffer(), 0);
  EXPECT_EQ(g_D3D11DeviceState.depthView, g_D3D11DepthBuffer.view);
  ASSERT_EQ(SetDrawTarget(small), 0);
  EXPECT_EQ(g_D3D11DeviceState.depthView, nullptr);
  EXPECT_EQ(g_GraphicsCore.drawTargetAlpha, 0);
  own->depthTexture = kept[0];
  small_own->depthTexture = kept[1];
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(g_D3D11DeviceState.depthView, g_D3D11DepthBuffer.view);
  EXPECT_EQ(g_GraphicsCore.drawTargetAlpha, 0);
  for (const int value : {kDrawTargetFrontScreen, kDrawTargetUnsizedA, kDrawTargetUnsizedB}) {
    g_DrawSettings.renderTarget[0] = value;
    (void)Graphics_D3D11_UpdateDrawTargetAlphaFlag();  // The device made by the fixture is there.
    EXPECT_EQ(g_GraphicsCore.drawTargetAlpha, 0) << value;
  }
  g_DrawSettings.renderTarget[0] = kDrawTargetBackScreen;
}

TEST_F(D3D11Core, AShadowMapGetsItsFormatsAndLeavesNoObjectBehind) {
  const int before = d3d11_test::LiveObjects();
  const HandleValue handle = CreateHandle(kHandleTypeShadowMap, 0, -1);
  ASSERT_GE(handle, 0);
  SHADOWMAPDATA* map = GetShadowMapData(handle);
  ASSERT_NE(map, nullptr);
  map->width = 16;
  map->height = 8;
  map->bitDepth = 16;
  const int sixteen = Graphics_D3D11_ShadowMap_CreateTexture(map, 0);
  EXPECT_EQ(map->formatIndex, 42);
  EXPECT_EQ(map->depthFormatIndex, 0);
  // Without a one-channel 16-bit format the map cannot be made; what was made stays for the release.
  EXPECT_EQ(sixteen, g_D3D11TextureFormats.formats[42] == DXGI_FORMAT::UNKNOWN ? -1 : 0);
  (void)Graphics_D3D11_ShadowMap_ReleaseTexture(map);  // Not what this test checks.
  EXPECT_EQ(d3d11_test::LiveObjects(), before);

  map->floatFlag = 1;
  ASSERT_EQ(Graphics_D3D11_ShadowMap_CreateTexture(map, 0), 0);
  EXPECT_EQ(map->formatIndex, 43);
  (void)Graphics_D3D11_ShadowMap_ReleaseTexture(map);  // Not what this test checks.
  map->floatFlag = 0;

  map->bitDepth = 32;
  ASSERT_EQ(Graphics_D3D11_ShadowMap_CreateTexture(map, 0), 0);
  EXPECT_EQ(map->formatIndex, 44);
  EXPECT_EQ(map->depthFormatIndex, 2);
  EXPECT_EQ(d3d11_test::LiveObjects(), before + 5);
  // Drawing into it binds its colour target and its own depth buffer.
  g_DrawSettings.renderTarget[0] = handle;
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, nullptr, map), 0);
  EXPECT_EQ(g_D3D11DeviceState.renderTargets[0].view, map->platform->objects[2]);
  EXPECT_EQ(g_D3D11DeviceState.depthView, map->platform->objects[4]);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);

  // Its constants: the parameters and the transposed matrix in slot 0, the unset values in the others.
  g_ShadowMaps.use[0] = handle;
  map->lightViewProjection.m[1][2] = 7.0f;
  Graphics_D3D11_ShadowMap_SetPixelConstants();
  Graphics_D3D11_ShadowMap_SetVertexConstants();
  const float* params = static_cast<const float*>(D3D11ConstantBuffer(D3D11_CB_PS_SHADOW)->data);
  EXPECT_EQ(params[0], map->adjustDepth);
  EXPECT_EQ(params[1], map->gradation);
  EXPECT_EQ(params[4], 1.0f);
  EXPECT_EQ(params[5], 0.0f);
  const float* matrices = static_cast<const float*>(D3D11ConstantBuffer(D3D11_CB_VS_SHADOWTEX)->data);
  EXPECT_EQ(matrices[2 * 4 + 1], 7.0f);
  EXPECT_EQ(matrices[16 + 3], -1.0f);
  EXPECT_EQ(matrices[16 + 0], 0.0f);
  // Set for drawing, the blend refresh puts it on slot 8, clamped and filtered.
  g_ShadowMaps.useCount = 1;
  ASSERT_EQ(Graphics_D3D11_StateCache_RefreshBlendState(), 0);
  EXPECT_EQ(g_D3D11DeviceState.psShaderResources[8], map->platform->objects[1]);
  EXPECT_EQ(g_D3D11DeviceState.samplers[8].Filter, kD3D11_FILTER_MIN_MAG_MIP_LINEAR);
  EXPECT_EQ(g_D3D11DeviceState.samplers[8].AddressU, D3D11_TEXTURE_ADDRESS_MODE::CLAMP);
  // Deleted while in use, it leaves its slot: the shaders are chosen again and read the unset values.
  g_D3D11DrawCache.shaderRefresh = 0;
  ASSERT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(g_ShadowMaps.use[0], 0);
  EXPECT_EQ(g_ShadowMaps.useCount, 0);
  EXPECT_EQ(g_D3D11DrawCache.shaderRefresh, 1);
  EXPECT_EQ(params[0], 1.0f);
  EXPECT_EQ(params[1], 0.0f);
  EXPECT_EQ(matrices[2 * 4 + 1], 0.0f);
  EXPECT_EQ(matrices[3], -1.0f);
  EXPECT_EQ(d3d11_test::LiveObjects(), before);
}

TEST_F(D3D11Core, ADeviceRecreationKeepsWhatGraphsHold) {
  BASEIMAGE image = MakeImage(9, 7, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(ReadGraph(graph, 9, 7), Expected(9, 7, Pattern));
  ASSERT_EQ(Graphics_RestoreOrChangeSystem(1, kScreenWidth, kScreenHeight, 32, 60), 0);
  EXPECT_EQ(ReadGraph(graph, 9, 7), Expected(9, 7, Pattern));
  EXPECT_EQ(g_DrawSettings.drawArea[2], kScreenWidth);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(D3D11Core, AForcedDeviceLossGivesTheSameFrameAgain) {
  BASEIMAGE image = MakeImage(9, 7, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_GE(graph, 0);
  const auto frame = [&] {
    g_GraphicsSystem.backgroundRed = 40, g_GraphicsSystem.backgroundGreen = 80, g_GraphicsSystem.backgroundBlue = 120;
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    EXPECT_EQ(DrawGraphAt(3, 2, graph, 0), 0);
    EXPECT_EQ(DrawBoxOutline(14, 4, 27, 19, 0xFFE0A010), 0);
    EXPECT_EQ(DrawCircle(20, 12, 4, 0xFF30C050, 1), 0);
    return ReadGraph(-1, kScreenWidth, kScreenHeight);
  };
  const std::vector<uint32_t> before = frame();
  ASSERT_EQ(before[0], 0x285078u);
  // What the cache holds beyond the drawing's own settings goes to the new device too.
  ASSERT_EQ(Graphics_D3D11_SetFogColor(0x123456), 0);
  ASSERT_EQ(Graphics_D3D11_SetFogStartEnd(5, 50), 0);
  const D3D11_RASTERIZER_DESC rasterizer = g_D3D11DeviceState.rasterizer;
  ASSERT_EQ(before[static_cast<size_t>(2 * kScreenWidth + 3)], Pattern(0, 0) & 0xFFFFFF);

  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1) << "the device was made again";
  EXPECT_FALSE(platform::gpu::DeviceLost());
  EXPECT_EQ(ReadGraph(graph, 9, 7), Expected(9, 7, Pattern)) << "the graph's image came back";
  EXPECT_EQ(frame(), before) << "the same frame again";
  EXPECT_EQ(g_D3D11DeviceState.fogColor, 0x123456u);
  EXPECT_EQ(g_D3D11DeviceState.fogEnd, 50);
  EXPECT_EQ(g_D3D11DeviceState.rasterizer.DepthClipEnable, rasterizer.DepthClipEnable);
  EXPECT_EQ(g_D3D11DeviceState.rasterizer.FillMode, rasterizer.FillMode);
}

// A loss that no activation reports is found by the present: the body does not show the frame and says so; the
// graphics core makes the device again.
TEST_F(D3D11Core, ALossThePresentReportsFailsTheFlip) {
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  ASSERT_EQ(Graphics_D3D11_ScreenFlip(), 0);
  platform::gpu::ForceDeviceLoss();
  EXPECT_EQ(D3D11Api_DXGISwapChain_Present(g_D3D11WindowTargets.targets[0].swapChain, 0, 0),
            kDXGI_ERROR_DEVICE_REMOVED);
  EXPECT_EQ(Graphics_D3D11_ScreenFlip(), -1);
  EXPECT_TRUE(platform::gpu::DeviceLost());
  EXPECT_EQ(Graphics_ScreenFlipPlatform(), -1);
  EXPECT_FALSE(platform::gpu::DeviceLost());
  EXPECT_EQ(Graphics_D3D11_ScreenFlip(), 0);
}

// The draw cache never keeps the view of a deleted graph, even when no slot held that view any more.
TEST_F(D3D11Core, ADeletedGraphLeavesNoViewInTheDrawCache) {
  BASEIMAGE image = MakeImage(9, 7, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  ASSERT_EQ(DrawGraphAt(3, 2, graph, 0), 0);
  ID3D11ShaderResourceView* const view = g_D3D11DrawCache.drawTexture;
  ASSERT_NE(view, nullptr);
  (void)Graphics_D3D11_StateCache_UnbindShaderResource(view);  // The device made by the fixture is there.
  ASSERT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(g_D3D11DrawCache.drawTexture, nullptr);
  EXPECT_EQ(g_D3D11DrawCache.drawTextureResource, nullptr);
  // The flip's re-issue of the whole state reads the draw cache.
  EXPECT_EQ(Graphics_D3D11_ReapplyDeviceState(), 0);
}

// A blend texture that goes with its graph is a change of the textures even with no draw texture held, so the next
// draw sends the textures again.
TEST_F(D3D11Core, ADeletedBlendGraphMarksTheTexturesChanged) {
  BASEIMAGE image = MakeImage(4, 4, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_GE(graph, 0);
  const int params[2] = {128, 64};
  ASSERT_EQ(Graphics_D3D11_SetBlendGraphTexture(GetGraphData(graph), 1, params), 0);
  D3D11DRAWCACHE& cache = g_D3D11DrawCache;
  ASSERT_NE(cache.blendTexture, nullptr);
  ASSERT_EQ(Graphics_D3D11_SetDrawTexture(nullptr, nullptr), 0);
  cache.textureChanged = 0;
  g_D3D11DeviceState.changed = 0;
  ASSERT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(cache.blendTexture, nullptr);
  EXPECT_EQ(cache.textureChanged, 1);
  EXPECT_EQ(g_D3D11DeviceState.changed, 1);
}

TEST_F(D3D11Core, TheEndLogsNoLiveObject) {
  BASEIMAGE image = MakeImage(9, 7, Pattern);
  ASSERT_GE(CreateGraphFromBaseImage(&image), 0);
  ASSERT_GE(MakeRenderTargetGraph(8, 8, 1), 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  (void)TerminateGraphics();       // Ends what is there; always 0.
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
  // The device's end counts what is left, and the last count is nothing.
  const std::string log = test::ReadText("Log.txt");
  const std::string total = "Direct3D11 のオブジェクト合計数 : ";
  const size_t last = log.rfind(total);
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(log.substr(last + total.size(), 2), "0\r");  // The log ends its lines with CR LF.
}

TEST_F(D3D11Core, ReapplyingTheDeviceStateIssuesTheDrawSettingsAndEndsWithoutTheForceFlag) {
  g_DrawSettingsChanged = 1;
  g_D3D11DeviceState.changed = 1;
  ASSERT_EQ(Graphics_D3D11_ReapplyDeviceState(), 0);
  EXPECT_EQ(g_D3D11DeviceState.force, 0);
  EXPECT_EQ(g_DrawSettingsChanged, 0) << "the draw settings went out";
  EXPECT_EQ(g_D3D11DeviceState.changed, 0);
}

TEST_F(D3D11Core, AfterTheDrawSettingsAreResetUnblendedDrawingIsOpaqueAgain) {
  // A half-transparent blend leaves its alpha in the device's draw colour; the reset that every start of the
  // graphics runs (a screen-mode change among them) takes the blend back to none, and with it that alpha.
  const HandleValue target = MakeRenderTargetGraph(4, 4, 1);
  ASSERT_GE(target, 0);
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  EXPECT_EQ(Graphics_D3D11_DrawColor() >> 24, 128u);
  ASSERT_EQ(ResetDrawSettings(), 0);
  EXPECT_EQ(Graphics_D3D11_DrawColor(), 0xFFFFFFFFu);

  // Drawn without blending into a graph with alpha, a white box is white and opaque (by hand: no blend writes the
  // source, whose alpha is the draw colour's).
  ASSERT_EQ(SetDrawTarget(target), 0);
  ASSERT_EQ(DrawFillBox(0, 0, 4, 4, GetColorCode(255, 255, 255)), 0);
  const int all[4] = {0, 0, 4, 4};
  EXPECT_EQ(gpu_test::ReadRectArgb(target, all), std::vector<uint32_t>(16, 0xFFFFFFFF));
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
}

TEST_F(D3D11Core, TheDrawAreaSetsTheViewportAndMapsItsCornersToClipSpace) {
  ASSERT_EQ(SetDrawClipArea(2, 3, 10, 9), 0);
  const D3D11_VIEWPORT& v = g_D3D11DeviceState.viewport;
  EXPECT_EQ((std::array<float, 6>{v.TopLeftX, v.TopLeftY, v.Width, v.Height, v.MinDepth, v.MaxDepth}),
            (std::array<float, 6>{2, 3, 8, 6, 0, 1}));
  // Register r of the anti-viewport matrix is its column r: the area's corners land on clip space's corners.
  const D3D11CONSTANTBUFFER* base = D3D11ConstantBuffer(D3D11_CB_VS_BASE);
  const auto clip = [&](float x, float y, int axis) {
    const float* r = static_cast<const float*>(base->data) + (kVsBaseAntiViewport + axis) * 4;
    return r[0] * x + r[1] * y + r[3];
  };
  EXPECT_FLOAT_EQ(clip(2, 3, 0), -1);
  EXPECT_FLOAT_EQ(clip(2, 3, 1), 1);
  EXPECT_FLOAT_EQ(clip(10, 9, 0), 1);
  EXPECT_FLOAT_EQ(clip(10, 9, 1), -1);
  // An area without width is refused and leaves the device as it was.
  g_DrawSettings.drawArea[2] = g_DrawSettings.drawArea[0];
  EXPECT_EQ(Graphics_D3D11_SetDrawArea(), -1);
  EXPECT_EQ(g_D3D11DeviceState.viewport.Width, 8);
}

TEST_F(D3D11Core, TheAddColourOutlastsADeviceMadeAgain) {
  // The constant buffers of a new device start empty; the colour the draw settings hold is the one drawn with.
  ASSERT_EQ(SetAddColor(255, 51, 0), 0);
  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1) << "the device was made again";
  const D3D11CONSTANTBUFFER* ps = D3D11ConstantBuffer(D3D11_CB_PS_BASE);
  ASSERT_NE(ps, nullptr);
  const float* add = static_cast<const float*>(ps->data) + kPsBaseAddColour * 4;
  EXPECT_EQ((std::array<float, 4>{add[0], add[1], add[2], add[3]}), (std::array<float, 4>{1, 0.2f, 0, 0}));
  ASSERT_EQ(SetAddColor(0, 0, 0), 0);
}

TEST_F(D3D11Core, TheAlphaTestOutlastsADeviceMadeAgain) {
  // Tests that no opaque pixel passes: "greater than full" (the reference decides) and "never" (the comparison
  // decides). A white box drawn under either leaves the cleared graph as it was, also on a device made again.
  const int never = static_cast<int>(D3D11_COMPARISON_FUNC::NEVER);
  const int greater = static_cast<int>(D3D11_COMPARISON_FUNC::GREATER);
  for (const auto& [mode, reference] : {std::pair{greater, 255}, std::pair{never, 0}}) {
    SCOPED_TRACE(mode);
    const HandleValue target = MakeRenderTargetGraph(4, 4, 1);
    ASSERT_GE(target, 0);
    ASSERT_EQ(SetAlphaTestMode(mode, reference), 0);
    const auto drawn = [&] {
      EXPECT_EQ(SetDrawTarget(target), 0);
      EXPECT_EQ(DrawFillBox(0, 0, 4, 4, GetColorCode(255, 255, 255)), 0);
      const int all[4] = {0, 0, 4, 4};
      const std::vector<uint32_t> pixels = gpu_test::ReadRectArgb(target, all);
      EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
      return pixels;
    };
    EXPECT_EQ(drawn(), std::vector<uint32_t>(16, 0));
    platform::gpu::ForceDeviceLoss();
    Graphics_Hardware_CheckDeviceLost();
    ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1) << "the device was made again";
    EXPECT_EQ(drawn(), std::vector<uint32_t>(16, 0)) << "after the device was made again";
    ASSERT_EQ(SetAlphaTestMode(-1, 0), 0);
    ASSERT_EQ(DeleteGraphHandle(target), 0);
  }
}

TEST_F(D3D11Core, TheBlendGraphOutlastsADeviceMadeAgain) {
  // The graph's texture is made again with the device; the blend draws through the new one, with the same wipe.
  BASEIMAGE image = MakeImage(4, 4, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SetBlendGraphWithParam(graph, 128, 64), 0);
  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(D3D11Api_IsDeviceCreated(), 1) << "the device was made again";
  const D3D11DRAWCACHE& cache = g_D3D11DrawCache;
  const D3D11GRAPHTEXTURE* texture = Graphics_D3D11_GraphTexture(GetGraphData(graph)->orig->tiles[0]);
  ASSERT_NE(texture, nullptr);
  EXPECT_NE(cache.blendTexture, nullptr);
  EXPECT_EQ(cache.blendTexture, texture->view);
  EXPECT_EQ((std::array<int, 3>{cache.blendKind, cache.blendPosition, cache.blendRange}),
            (std::array<int, 3>{1, 128, 64}));
  EXPECT_EQ(g_DrawSettings.blendGraph, graph);
  ASSERT_EQ(SetBlendGraphCore(-1, 0, nullptr), 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(D3D11Core, TheAddColourAndTheBlendGraphReachTheDrawState) {
  ASSERT_EQ(Graphics_D3D11_SetDrawAddColor(255, 51, 0), 0);
  const D3D11CONSTANTBUFFER* ps = D3D11ConstantBuffer(D3D11_CB_PS_BASE);
  const float* add = static_cast<const float*>(ps->data) + kPsBaseAddColour * 4;
  EXPECT_EQ((std::array<float, 4>{add[0], add[1], add[2], add[3]}), (std::array<float, 4>{1, 0.2f, 0, 0}));
  EXPECT_EQ(ps->changed, 1);

  BASEIMAGE image = MakeImage(4, 4, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GE(graph, 0);
  GRAPHDATA* data = GetGraphData(graph);
  const int params[2] = {128, 64};
  ASSERT_EQ(Graphics_D3D11_SetBlendGraphTexture(data, 1, params), 0);
  const D3D11DRAWCACHE& cache = g_D3D11DrawCache;
  EXPECT_EQ(cache.blendTexture, Graphics_D3D11_GraphTexture(data->orig->tiles[0])->view);
  EXPECT_EQ(cache.blendKind, 1);
  EXPECT_EQ(cache.blendPosition, 128);
  g_D3D11DrawCache.shaderRefresh = 0;
  g_DrawSettings.blendGraph = graph;
  ASSERT_EQ(Graphics_D3D11_SetBlendGraphTexture(nullptr, 0, nullptr), 0);
  EXPECT_EQ(cache.blendTexture, nullptr);
  EXPECT_EQ(cache.shaderRefresh, 1);
  EXPECT_EQ(g_DrawSettings.blendGraph, -1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(D3D11Core, UserShadersKeepACopyOfTheirCodeAndGoWithTheirHandle) {
  static constexpr char kCode[] = "2d.ps CATEGORY=0 ALPHA_TEST=0";
  const int shaders = D3D11Api_GetObjectCount(D3D11ObjectKind::PixelShader);
  const HandleValue handle = CreateShaderHandle(kShaderPixel, kCode, sizeof kCode - 1, 0, 0, 0);
  ASSERT_GE(handle, 0);
  const SHADERDATA* shader = GetShaderData(handle);
  ASSERT_NE(shader, nullptr);
  EXPECT_NE(shader->code, kCode);
  EXPECT_EQ(shader->codeSize, static_cast<int>(sizeof kCode - 1));
  EXPECT_EQ(std::memcmp(shader->code, kCode, sizeof kCode - 1), 0);
  EXPECT_NE(shader->platformPart.objects[0], nullptr);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::PixelShader), shaders + 1);
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::PixelShader), shaders);

  // Code the device refuses, and a geometry shader (there is no geometry stage), make no handle; code handed
  // over is freed either way.
  static constexpr char kBroken[] = "no.such.template";
  EXPECT_EQ(CreateShaderHandle(kShaderPixel, kBroken, sizeof kBroken - 1, 0, 0, 0), -1);
  const int blocks = GetMemAllocCount();
  void* handed = MemAlloc(sizeof kCode);
  std::memcpy(handed, kCode, sizeof kCode);
  EXPECT_EQ(CreateShaderHandle(kShaderGeometry, handed, sizeof kCode - 1, 1, 0, 0), -1);
  EXPECT_EQ(GetMemAllocCount(), blocks);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::PixelShader), shaders);
}

TEST_F(D3D11Core, AShaderConstantBufferHandleReleasesItsRecord) {
  const int before = Graphics_D3D11_ConstantBuffer_Count();
  SHADERCONSTANTBUFFERDATA handle{};
  handle.platform = &handle.platformPart;
  handle.platform->objects[0] = Graphics_D3D11_ConstantBuffer_Create(64, 0);
  ASSERT_NE(handle.platform->objects[0], nullptr);
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Count(), before + 1);
  EXPECT_EQ(Graphics_Hardware_ReleaseShaderConstantBuffer(&handle), 0);
  EXPECT_EQ(handle.platform->objects[0], nullptr);
  EXPECT_EQ(Graphics_D3D11_ConstantBuffer_Count(), before);
}

// A VertexBuffer handle of `count` elements of `stride` bytes, as the buffer creation leaves it.
USERBUFFERDATA* MakeUserBuffer(int type, int count, int stride) {
  const HandleValue handle = CreateHandle(type, 0, -1);
  auto* buffer = reinterpret_cast<USERBUFFERDATA*>(LookupHandleNoLock(handle));
  if (!buffer) return nullptr;
  buffer->stride = stride;
  buffer->count = count;
  buffer->elements = MemAllocZero(static_cast<size_t>(count * stride));
  return buffer;
}

std::atomic<USERBUFFERDATA*> loader_buffer{nullptr};
std::atomic<int> loader_result{1};
std::atomic<int> loader_done{0};
const uint32_t kLoaderWords[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};

void SetFromLoader(ASyncLoadJob*) {
  loader_result = IsASyncLoadThread() ? SetVertexBufferData(1, kLoaderWords, 2, loader_buffer.load()->head.handle) : 1;
  loader_done = 1;
}

TEST_F(D3D11Core, UserBufferDataReachesTheDeviceAlsoFromALoaderThread) {
  USERBUFFERDATA* buffer = MakeUserBuffer(kHandleTypeVertexBuffer, 4, 8);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(SetVertexBufferData(0, kLoaderWords, 1, buffer->head.handle), 0);
  auto* device_buffer = static_cast<ID3D11Buffer*>(buffer->platform->objects[0]);
  ASSERT_NE(device_buffer, nullptr);
  EXPECT_EQ(std::memcmp(device_buffer->memory.data(), kLoaderWords, 8), 0);

  // A loader thread hands the device work to the main thread, which serves it while it waits.
  loader_buffer = buffer;
  ASSERT_TRUE(test::RunOnALoaderThread(SetFromLoader, loader_done));
  EXPECT_EQ(loader_result, 0);
  EXPECT_EQ(std::memcmp(device_buffer->memory.data() + 8, kLoaderWords, 16), 0);

  // A device re-creation makes the buffer again from the kept copy.
  ASSERT_EQ(Graphics_RestoreOrChangeSystem(1, kScreenWidth, kScreenHeight, 32, 60), 0);
  auto* again = static_cast<ID3D11Buffer*>(buffer->platform->objects[0]);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::memcmp(again->memory.data(), buffer->elements, 32), 0);
}

std::atomic<HandleValue> upload_graph{-1};
std::atomic<int> upload_result{1};
std::atomic<int> upload_done{0};

void UploadFromLoader(ASyncLoadJob*) {
  BASEIMAGE image = MakeImage(6, 5, Pattern);
  const int all[4] = {0, 0, 6, 5};
  upload_result = BltBmpOrBaseImageToGraph3(all, 0, 0, upload_graph, &image, nullptr, 0, 0, 0, 1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  upload_done = 1;
}

TEST_F(D3D11Core, ALoaderThreadUploadsThroughTheMainThreadWithABufferOfItsOwn) {
  const HandleValue graph = MakeEmptyGraph(6, 5, 0);
  ASSERT_GE(graph, 0);
  (void)Graphics_D3D11_Texture_ReleaseCommonBuffer();  // Not what this test checks.
  // Drawing still batched when the upload comes is drawn first, on the main thread.
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  ASSERT_EQ(DrawFillBox(2, 2, 5, 5, 0xFF40C080), 0);
  ASSERT_GT(g_D3D11VertexBatch.count, 0);
  upload_graph = graph;
  ASSERT_TRUE(test::RunOnALoaderThread(UploadFromLoader, upload_done));
  EXPECT_EQ(upload_result, 0);
  EXPECT_EQ(Graphics_D3D11_Texture_CommonBufferSize(), 0u) << "the shared staging buffer is the main thread's";
  EXPECT_EQ(ReadGraph(graph, 6, 5), Expected(6, 5, Pattern));
  EXPECT_EQ(ReadGraph(-1, kScreenWidth, kScreenHeight)[static_cast<size_t>(3 * kScreenWidth + 3)], 0x40C080u);
}

}  // namespace
}  // namespace ReZev
