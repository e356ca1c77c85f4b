// The Direct3D 9 back end under the graphics core: start, restore after a lost device, a failed re-creation,
// uploads, locks, fills and clears through the table of bodies, and an end that leaves nothing alive.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>

#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_staging_pool.h"
#include "library/d3d9/d3d9_start.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/d3d9/d3d9_user_objects.h"
#include "library/d3d9/d3d9_vertex_batch.h"
#include "library/graphics/display_info.h"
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
#include "library/graphics/lights.h"
#include "library/graphics/mask.h"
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
#include "support/x_display.h"

namespace ReZev {
namespace {

constexpr int kScreen = 64;

/// An X8R8G8B8 image in which no two pixels, rows or columns agree.
BASEIMAGE Asymmetric(int width, int height) {
  BASEIMAGE image{};
  EXPECT_EQ(CreateXRGB8BaseImage(width, height, &image), 0);
  for (int y = 0; y < height; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch);
    for (int x = 0; x < width; ++x)
      row[x] = 0xFF000000u | uint32_t(x * 13) << 16 | uint32_t(y * 29) << 8 | uint32_t(x * y);
  }
  return image;
}

uint32_t ImagePixel(const BASEIMAGE& image, int x, int y) {
  const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(image.pixels) +
                                                      static_cast<ptrdiff_t>(y) * image.pitch);
  return row[x] & 0xFFFFFF;
}

/// Reads a whole graph (or the screen, -1) through the lock of the back end.
std::vector<uint32_t> ReadBack(HandleValue graph, int width, int height) {
  return gpu_test::ReadRgb(graph, width, height);
}

class D3D9BackEnd : public gpu_test::GpuGraphics<> {
 protected:
  D3D9BackEnd() : GpuGraphics(kScreen, kScreen, gpu_test::kDirect3D9) {}
  void TearDown() override {
    GpuGraphics::TearDown();
    EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  }
  bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }
};

TEST_F(D3D9BackEnd, StartsAsTheGraphicsSystemWithItsDeviceObjects) {
  if (!Ready()) return;
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsD3D9);
  EXPECT_EQ(g_HardwareGraphicsReady, 1);
  EXPECT_EQ(g_GraphicsCore.deviceReady, 1);
  EXPECT_NE(g_D3D9Resources.z_buffer, nullptr);
  EXPECT_EQ(g_D3D9Resources.z_width, kScreen);
  // In a window the flip draws the screen through the sub back buffer.
  (void)FlipScreen();  // A flip that cannot show waits for the next frame.
  ASSERT_NE(g_D3D9Screen.sub_surface, nullptr);
  EXPECT_EQ(g_D3D9Screen.sub_width, kScreen);
  EXPECT_FLOAT_EQ(g_D3D9Screen.line_start, -0.5f) << "no circle to test with: the offsets keep their start";
}

/// A circle's row 16 as the drawing code would fill it, from `left` (or `left_shifted` once the start offset has
/// moved) to 26.
int circle_left = 0, circle_left_shifted = 0;
int StandInDrawCircle(int, int, int, uint32_t, int, int, int) {
  const int left = g_D3D9Screen.line_start == -0.5f ? circle_left : circle_left_shifted;
  const RECT row{left, 16, 27, 17};
  return D3D9Api_ColorFill(Graphics_D3D9_ScreenSurface(), &row, 0xffffffffu) == kD3D_OK ? 0 : -1;
}

int StandInDrawFillBox(int x1, int y1, int x2, int y2, uint32_t colour) {
  const RECT box{x1, y1, x2, y2};
  return D3D9Api_ColorFill(Graphics_D3D9_ScreenSurface(), &box, 0xff000000u | colour) == kD3D_OK ? 0 : -1;
}

TEST_F(D3D9BackEnd, TheLineTestMovesTheStartOffsetOnlyWhenTheCircleSpillsLeft) {
  if (!Ready()) return;
  struct Case {
    int left, left_shifted;
    float start;
  };
  const Case cases[] = {
      {6, 6, -0.5f},  // The left edge pixel (5, 16) stays dark.
      {5, 6, -0.1f},  // Lit at -0.5, dark once moved.
      {5, 5, 0.0f},   // Lit both times.
  };
  g_D3D9BackEnd.DrawCircle = StandInDrawCircle;
  g_D3D9BackEnd.DrawFillBox = StandInDrawFillBox;  // Covers the test circle again.
  for (const auto& c : cases) {
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    circle_left = c.left, circle_left_shifted = c.left_shifted;
    EXPECT_EQ(Graphics_D3D9_FinishStartUp(), 0);
    EXPECT_FLOAT_EQ(g_D3D9Screen.line_start, c.start) << c.left << '/' << c.left_shifted;
    EXPECT_FLOAT_EQ(g_D3D9Screen.line_end, -0.5f);
  }
}

TEST_F(D3D9BackEnd, AnImageUploadedThroughTheTableReadsBackExactlyAndSurvivesALostDevice) {
  if (!Ready()) return;
  BASEIMAGE image = Asymmetric(13, 7);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GE(graph, 0);
  std::vector<uint32_t> expected;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) expected.push_back(ImagePixel(image, x, y));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(ReadBack(graph, 13, 7), expected);

  g_GraphicsSystem.backgroundRed = 40, g_GraphicsSystem.backgroundGreen = 80, g_GraphicsSystem.backgroundBlue = 120;
  // A frame of the graph, a half-transparent box over part of it and a circle.
  const auto draw_frame = [graph] {
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    EXPECT_EQ(DrawGraphAt(3, 5, graph, 0), 0);
    EXPECT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
    EXPECT_EQ(DrawRectangle(8, 8, 30, 20, GetColorCode(255, 255, 0), 1), 0);
    EXPECT_EQ(SetBlendMode(kBlendNone, 255), 0);
    EXPECT_EQ(DrawCircle(40, 40, 9, GetColorCode(0, 255, 255), 1, 1), 0);
    return ReadBack(-1, kScreen, kScreen);
  };
  const std::vector<uint32_t> frame = draw_frame();
  ASSERT_EQ(frame.size(), size_t{kScreen * kScreen});
  EXPECT_EQ(frame[0], 0x285078u);
  EXPECT_EQ(frame[5 * kScreen + 3], expected[0]) << "the graph's first pixel at (3, 5)";
  EXPECT_EQ(frame[40 * kScreen + 40], 0x00ffffu);

  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1) << "the device was made again";
  EXPECT_FALSE(platform::gpu::DeviceLost());
  EXPECT_EQ(ReadBack(graph, 13, 7), expected) << "the graph's image came back";
  EXPECT_EQ(draw_frame(), frame) << "the same frame again";
}

TEST_F(D3D9BackEnd, AnImageOverSeveralTilesFillsEachWithItsPartAndRepeatsTheEdges) {
  if (!Ready()) return;
  g_GraphicsDeviceCaps.maxTextureSize = 8;
  g_GraphicsDeviceCaps.powerOfTwoOnly = 1;
  BASEIMAGE image = Asymmetric(13, 7);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GE(graph, 0);
  const GRAPHORIG& orig = *GetGraphData(graph)->orig;
  ASSERT_GT(orig.tileCount, 1);
  for (int i = 0; i < orig.tileCount; ++i) {
    const GRAPHTEXTILE& tile = orig.tiles[i];
    const D3D9Level& level = Graphics_D3D9_GraphTexture(tile)->texture->level[0];
    ASSERT_EQ(level.width, tile.textureWidth);
    const auto texel = [&](int x, int y) {
      uint32_t value;
      std::memcpy(&value, level.memory.data() + (static_cast<size_t>(y) * level.width + x) * 4, 4);
      return value & 0xFFFFFF;
    };
    const int w = std::min(tile.usedWidth, tile.textureWidth), h = std::min(tile.usedHeight, tile.textureHeight);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(texel(x, y), ImagePixel(image, tile.x + x, tile.y + y)) << i;
    if (w < tile.textureWidth) {
      for (int y = 0; y < h; ++y) EXPECT_EQ(texel(w, y), ImagePixel(image, tile.x + w - 1, tile.y + y)) << i;
    }
    if (h < tile.textureHeight) {
      for (int x = 0; x < w; ++x) EXPECT_EQ(texel(x, h), ImagePixel(image, tile.x + x, tile.y + h - 1)) << i;
    }
  }
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(D3D9BackEnd, AnImageThroughABorrowedStagingTextureBringsNoTexelOfTheImageBeforeIt) {
  if (!Ready()) return;
  g_GraphicsDeviceCaps.powerOfTwoOnly = 1;
  GRAPHCREATEPARAM param;
  InitGraphCreateParam(&param);
  param.texturePlacement = 0;  // Whole tiles go through the pooled system-memory textures.
  param.mipCount = 3;
  const auto plain = [](int side, uint32_t colour) {
    BASEIMAGE image{};
    EXPECT_EQ(CreateXRGB8BaseImage(side, side, &image), 0);
    for (int y = 0; y < side; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + ptrdiff_t{y} * image.pitch);
      std::fill(row, row + side, colour);
    }
    return image;
  };
  // A 16 x 16 red image fills every texel of the pooled texture; a 14 x 14 green one then borrows the same texture.
  BASEIMAGE red = plain(16, 0xFFFF0000u), green = plain(14, 0xFF00FF00u);
  const HandleValue first = CreateEmptyGraphHandle(&param, 16, 16, 0, 0, 0, 0, 0);
  const HandleValue second = CreateEmptyGraphHandle(&param, 14, 14, 0, 0, 0, 0, 0);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(BltBaseImageToGraph(&red, nullptr, 0, 0, first, 0, 0), 0);
  ASSERT_EQ(BltBaseImageToGraph(&green, nullptr, 0, 0, second, 0, 0), 0);
  const GRAPHTEXTILE& tile = GetGraphData(second)->orig->tiles[0];
  const IDirect3DBaseTexture9& texture = *Graphics_D3D9_GraphTexture(tile)->texture;
  ASSERT_EQ(texture.levels, 3);
  ASSERT_EQ(texture.level[0].width, 16);
  const auto texel = [&texture](int mip, int x, int y) {
    const D3D9Level& level = texture.level[static_cast<size_t>(mip)];
    uint32_t value;
    std::memcpy(&value, level.memory.data() + (static_cast<size_t>(y) * level.width + x) * 4, 4);
    return value & 0xFFFFFF;
  };
  // Level k holds the image in its first 14 >> k columns and rows; past them nothing of the red image may show.
  for (int mip = 0; mip < 3; ++mip) {
    const int side = 16 >> mip, used = 14 >> mip;
    EXPECT_EQ(texel(mip, used - 1, used - 1), 0x00FF00u) << mip;
    for (int i = 0; i < side; ++i) {
      EXPECT_NE(texel(mip, side - 1, i), 0xFF0000u) << mip << " row " << i;
      EXPECT_NE(texel(mip, i, side - 1), 0xFF0000u) << mip << " column " << i;
    }
  }
  (void)ReleaseBaseImage(&red);  // Frees and clears the record; cannot fail.
  (void)ReleaseBaseImage(&green);
}

TEST_F(D3D9BackEnd, FillsAndClearsReachTheirTargetsOnly) {
  if (!Ready()) return;
  const HandleValue target = MakeRenderTargetGraph(8, 8, 0);
  ASSERT_GE(target, 0);
  EXPECT_EQ(FillGraph(target, 10, 20, 30, 255), 0);
  EXPECT_EQ(ReadBack(target, 8, 8), std::vector<uint32_t>(64, 0x0A141Eu));
  BASEIMAGE image = Asymmetric(4, 4);
  const HandleValue plain = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(Graphics_D3D9_FillGraph(GetGraphData(plain), 1, 2, 3, 4, 0), 2) << "a graph that is not a target";
  EXPECT_EQ(Graphics_D3D9_CheckDrawTargetGraph(0, GetGraphData(target)), 0);
  EXPECT_EQ(Graphics_D3D9_CheckDrawTargetGraph(0, GetGraphData(plain)), -1);

  // A rectangle clear leaves the rest as it was.
  ASSERT_EQ(SetDrawTarget(target), 0);
  g_GraphicsSystem.backgroundRed = 255, g_GraphicsSystem.backgroundGreen = 0, g_GraphicsSystem.backgroundBlue = 0;
  const int area[4] = {2, 2, 4, 3};
  ASSERT_EQ(ClearDrawTarget(area), 0);
  const auto pixels = ReadBack(target, 8, 8);
  ASSERT_EQ(pixels.size(), size_t{64});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 4 && y == 2;
      EXPECT_EQ(pixels[static_cast<size_t>(y * 8 + x)], inside ? 0xFF0000u : 0x0A141Eu) << x << ',' << y;
    }
  EXPECT_EQ(GetDrawTargetPixel(3, 2), int64_t{0xFFFF0000});
}

// A multisampled graph is drawn into through its samples, drawn from its texture, and its samples are resolved over
// its texture when it stops being the draw target: what is filled, copied, uploaded or cleared into it must outlast
// that.
TEST_F(D3D9BackEnd, WhatIsPutIntoAMultisampledGraphOutlastsItsNextTurnAsTheDrawTarget) {
  if (!Ready()) return;
  GRAPHCREATEPARAM settings;
  InitGraphCreateParam(&settings);
  settings.drawValid = 1;
  settings.multiSampleCount = 4;
  const HandleValue source = MakeRenderTargetGraph(8, 4, 0);
  ASSERT_GE(source, 0);
  ASSERT_EQ(FillGraph(source, 10, 20, 30, 255), 0);
  BASEIMAGE image = Asymmetric(8, 4);
  std::vector<uint32_t> uploaded;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) uploaded.push_back(ImagePixel(image, x, y));
  struct Case {
    const char* what;
    std::function<int(HandleValue)> put;
    std::vector<uint32_t> shown;
  };
  const int all[4] = {0, 0, 8, 4};
  const Case cases[] = {
      {"filled", [](HandleValue into) { return FillGraph(into, 200, 100, 50, 255); },
       std::vector<uint32_t>(32, 0xC86432u)},
      {"copied", [source](HandleValue into) { return BltScreenAreaToGraph(source, 0, 0, 0, 0, 8, 4, 0, 0, into); },
       std::vector<uint32_t>(32, 0x0A141Eu)},
      {"uploaded",
       [&](HandleValue into) { return BltBmpOrBaseImageToGraph3(all, 0, 0, into, &image, nullptr, 0, 0, 0, 0); },
       uploaded},
      // With the mask in use drawing goes to the mask screen, so the clear sets the target for itself.
      {"cleared under the mask",
       [](HandleValue into) {
         if (MakeMaskScreen() != 0 || SetDrawTarget(into) != 0) return -1;
         g_GraphicsSystem.backgroundRed = 5, g_GraphicsSystem.backgroundGreen = 6, g_GraphicsSystem.backgroundBlue = 7;
         const int cleared = ClearDrawTarget(nullptr);
         const int released = ReleaseMaskScreen();
         return cleared | released | SetDrawTarget(kDrawTargetBackScreen);
       },
       std::vector<uint32_t>(32, 0x050607u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HandleValue sampled = CreateEmptyGraphHandle(&settings, 8, 4, 0, 0, 0, 0, 0);
    ASSERT_GE(sampled, 0);
    ASSERT_NE(Graphics_D3D9_GraphTexture(GetGraphData(sampled)->orig->tiles[0])->multisample, nullptr);
    ASSERT_EQ(c.put(sampled), 0);
    EXPECT_EQ(ReadBack(sampled, 8, 4), c.shown) << "read from the samples";
    // Made the target and left with nothing drawn: leaving resolves the samples over the texture.
    ASSERT_EQ(SetDrawTarget(sampled), 0);
    ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    ASSERT_EQ(DrawGraphAt(0, 0, sampled, 0), 0);
    const std::vector<uint32_t> screen = ReadBack(-1, kScreen, kScreen);
    ASSERT_EQ(screen.size(), size_t{kScreen * kScreen});
    std::vector<uint32_t> drawn;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) drawn.push_back(screen[static_cast<size_t>(y * kScreen + x)]);
    EXPECT_EQ(drawn, c.shown) << "drawn from the texture";
    EXPECT_EQ(DeleteGraphHandle(sampled), 0);
  }
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(D3D9BackEnd, AScreenAreaIsCopiedIntoTargetsAndPlainGraphsAlike) {
  if (!Ready()) return;
  g_GraphicsSystem.backgroundRed = 1, g_GraphicsSystem.backgroundGreen = 2, g_GraphicsSystem.backgroundBlue = 3;
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  const HandleValue target = MakeRenderTargetGraph(8, 8, 0);
  BASEIMAGE black{};
  EXPECT_EQ(CreateXRGB8BaseImage(8, 8, &black), 0);
  std::memset(black.pixels, 0, static_cast<size_t>(black.pitch) * 8);
  const HandleValue plain = CreateGraphFromBaseImage(&black);
  (void)ReleaseBaseImage(&black);  // Frees and clears the record; cannot fail.
  for (HandleValue graph : {target, plain}) {
    ASSERT_EQ(BltScreenAreaToGraph(kDrawTargetBackScreen, 0, 0, 0, 0, 4, 3, 2, 1, graph), 0);
    const auto pixels = ReadBack(graph, 8, 8);
    ASSERT_EQ(pixels.size(), 64u);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
        EXPECT_EQ(pixels[static_cast<size_t>(y * 8 + x)], inside ? 0x010203u : 0u) << graph << ':' << x << ',' << y;
      }
  }
}

// The screen named as the source is what a plain graph receives, also while a graph is the draw target.
TEST_F(D3D9BackEnd, AScreenCopyIntoAPlainGraphReadsTheScreenWhileAGraphIsDrawnInto) {
  if (!Ready()) return;
  g_GraphicsSystem.backgroundRed = 1, g_GraphicsSystem.backgroundGreen = 2, g_GraphicsSystem.backgroundBlue = 3;
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  const HandleValue drawn_into = MakeRenderTargetGraph(8, 8, 0);
  const HandleValue plain = MakeEmptyGraph(4, 4, 0);
  ASSERT_GE(drawn_into, 0);
  ASSERT_GE(plain, 0);
  ASSERT_EQ(FillGraph(drawn_into, 200, 100, 50, 255), 0);
  ASSERT_EQ(SetDrawTarget(drawn_into), 0);
  EXPECT_EQ(BltScreenAreaToGraph(kDrawTargetBackScreen, 0, 0, 0, 0, 4, 4, 0, 0, plain), 0);
  EXPECT_EQ(ReadBack(plain, 4, 4), std::vector<uint32_t>(16, 0x010203u));
  EXPECT_EQ(BltScreenAreaToGraph(drawn_into, 0, 0, 0, 0, 4, 4, 0, 0, plain), 0);
  EXPECT_EQ(ReadBack(plain, 4, 4), std::vector<uint32_t>(16, 0xC86432u));
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
}

// A graph cut out of a render target is its own rectangle of the shared image: a lock or a copy from it reads that
// rectangle, and a copy into one lands there, leaving the rest of the shared image alone.
TEST_F(D3D9BackEnd, ALockOrCopyOfAGraphCutFromARenderTargetUsesItsOwnRectangle) {
  if (!Ready()) return;
  g_GraphicsSystem.backgroundRed = 1, g_GraphicsSystem.backgroundGreen = 2, g_GraphicsSystem.backgroundBlue = 3;
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  const HandleValue whole = MakeRenderTargetGraph(8, 8, 0);
  ASSERT_GE(whole, 0);
  const D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(GetGraphData(whole)->orig->tiles[0]);
  ASSERT_NE(record, nullptr);
  const RECT corner{4, 4, 8, 8};
  ASSERT_EQ(D3D9Api_ColorFill(record->surfaces[0], nullptr, 0xFF0A141Eu), kD3D_OK);
  ASSERT_EQ(D3D9Api_ColorFill(record->surfaces[0], &corner, 0xFFC86432u), kD3D_OK);
  const HandleValue cut = CreateSubGraph(4, 4, 4, 4, whole);
  ASSERT_GE(cut, 0);
  const int rect[4] = {0, 0, 2, 2};
  BASEIMAGE image{};
  ASSERT_EQ(LockGraphToBaseImage(rect, &image, cut, 0, 0, 1, 0), 0);
  EXPECT_EQ(ImagePixel(image, 0, 0), 0xC86432u);
  ASSERT_EQ(UnlockGraphBaseImage(), 0);
  const HandleValue into = MakeRenderTargetGraph(2, 2, 0);
  ASSERT_GE(into, 0);
  EXPECT_EQ(BltScreenAreaToGraph(cut, 0, 0, 0, 0, 2, 2, 0, 0, into), 0);
  EXPECT_EQ(ReadBack(into, 2, 2), std::vector<uint32_t>(4, 0xC86432u));
  // The screen copied into the cut lands at (5, 5) of the shared image and nowhere else.
  EXPECT_EQ(BltScreenAreaToGraph(kDrawTargetBackScreen, 0, 0, 0, 0, 1, 1, 1, 1, cut), 0);
  const std::vector<uint32_t> pixels = ReadBack(whole, 8, 8);
  ASSERT_EQ(pixels.size(), 64u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint32_t want = x == 5 && y == 5 ? 0x010203u : x >= 4 && y >= 4 ? 0xC86432u : 0x0A141Eu;
      EXPECT_EQ(pixels[static_cast<size_t>(y * 8 + x)], want) << x << ',' << y;
    }
}

// Each face of a render target is read from itself, and only level 0 is ever drawn into here: a copy or lock that
// names a level above it is refused, into a render target and a plain graph alike, instead of handing over level 0's
// pixels under that level's name.
TEST_F(D3D9BackEnd, ACopyOrLockReadsTheFaceNamedAndRefusesALevelAboveZero) {
  if (!Ready()) return;
  const struct { int cube, faces; } kShapes[] = {{0, 1}, {1, 6}};
  constexpr int kLevels = 3;
  constexpr uint32_t kUntouched = 0x0A141E;
  const HandleValue into_target = MakeRenderTargetGraph(2, 2, 0);
  const HandleValue into_plain = MakeEmptyGraph(2, 2, 0);
  ASSERT_GE(into_target, 0);
  ASSERT_GE(into_plain, 0);
  const auto colour = [](int face) { return 0xFF0000u | uint32_t(face * 40) << 8 | 0x64u; };
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(shape.cube ? "cube" : "flat");
    GRAPHCREATEPARAM settings;
    InitGraphCreateParam(&settings);
    settings.drawValid = 1;
    settings.cubeMap = shape.cube;
    settings.drawValidMipCount = kLevels;
    const HandleValue source = CreateEmptyGraphHandle(&settings, 8, 8, 0, 0, 0, 0, 0);
    ASSERT_GE(source, 0);
    const D3D9GRAPHTEXTURE* record = Graphics_D3D9_GraphTexture(GetGraphData(source)->orig->tiles[0]);
    ASSERT_NE(record, nullptr);
    for (int face = 0; face < shape.faces; ++face)
      EXPECT_EQ(D3D9Api_ColorFill(record->surfaces[static_cast<size_t>(face)], nullptr, 0xFF000000u | colour(face)),
                kD3D_OK);
    const int rect[4] = {0, 0, 2, 2};
    for (int face = 0; face < shape.faces; ++face) {
      for (int mip = 0; mip < kLevels; ++mip) {
        const bool level0 = mip == 0;
        const std::vector<uint32_t> want(4, level0 ? colour(face) : kUntouched);
        for (HandleValue into : {into_target, into_plain}) {
          ASSERT_EQ(FillGraph(into, 10, 20, 30, 255), 0);
          EXPECT_EQ(BltScreenAreaToGraph(source, face, mip, 0, 0, 2, 2, 0, 0, into), level0 ? 0 : -1);
          EXPECT_EQ(ReadBack(into, 2, 2), want) << "face " << face << " level " << mip << " into " << into;
        }
        BASEIMAGE image{};
        ASSERT_EQ(LockGraphToBaseImage(rect, &image, source, face, mip, 1, 0), level0 ? 0 : -1);
        if (!level0) continue;
        EXPECT_EQ(ImagePixel(image, 1, 1), colour(face)) << "locked face " << face;
        ASSERT_EQ(UnlockGraphBaseImage(), 0);
      }
    }
    EXPECT_EQ(DeleteGraphHandle(source), 0);
  }
}

// A source whose texture the device could not make again has nothing to copy: the copy says so and leaves the
// destination as it was.
TEST_F(D3D9BackEnd, ACopyFromAGraphWithoutItsTextureFailsAndLeavesTheDestination) {
  if (!Ready()) return;
  const HandleValue source = MakeRenderTargetGraph(2, 2, 0);
  const HandleValue into = MakeRenderTargetGraph(2, 2, 0);
  ASSERT_GE(source, 0);
  ASSERT_GE(into, 0);
  ASSERT_EQ(FillGraph(into, 10, 20, 30, 255), 0);
  ASSERT_EQ(Graphics_D3D9_OrigTexture_Release(GetGraphData(source)->orig), 0);
  EXPECT_EQ(BltScreenAreaToGraph(source, 0, 0, 0, 0, 2, 2, 0, 0, into), -1);
  EXPECT_EQ(ReadBack(into, 2, 2), std::vector<uint32_t>(4, 0x0A141Eu));
}

// A movie decoder's frame surface reaches the graph's first texture through the table, cut to the graph's size; no
// surface is no copy, and says so.
TEST_F(D3D9BackEnd, AMovieFrameSurfaceIsCopiedIntoTheGraphAtTheGraphsSize) {
  if (!Ready()) return;
  const HandleValue graph = MakeRenderTargetGraph(8, 8, 0);
  ASSERT_GE(graph, 0);
  GRAPHDATA* data = GetGraphData(graph);
  ASSERT_NE(data, nullptr);
  IDirect3DSurface9* frame = nullptr;  // Larger than the graph, as a decoder's padded frame is.
  ASSERT_EQ(D3D9Api_CreateRenderTarget(16, 16, D3DFORMAT::X8R8G8B8, 0, 0, 0, &frame), kD3D_OK);
  const RECT picture{0, 0, 8, 8};
  ASSERT_EQ(D3D9Api_ColorFill(frame, nullptr, 0xFF0000FFu), kD3D_OK);
  ASSERT_EQ(D3D9Api_ColorFill(frame, &picture, 0xFF336699u), kD3D_OK);
  ASSERT_NE(g_D3D9BackEnd.CopyMovieFrame, nullptr);
  EXPECT_EQ(g_D3D9BackEnd.CopyMovieFrame(nullptr, data), -1);
  EXPECT_EQ(ReadBack(graph, 8, 8), std::vector<uint32_t>(64, 0u)) << "nothing was copied";
  EXPECT_EQ(g_D3D9BackEnd.CopyMovieFrame(frame, data), 0);
  EXPECT_EQ(ReadBack(graph, 8, 8), std::vector<uint32_t>(64, 0x336699u));
  (void)D3DApi_Release(frame);  // The reference count left is the other holders' business.
}

// The model drawing pushes the draw settings' fog switch to the device through the back end's own body.
TEST_F(D3D9BackEnd, TheDrawSettingsFogSwitchIsPushedToTheDeviceWhenItDiffers) {
  if (!Ready()) return;
  for (const int on : {1, 0}) {
    g_DrawSettings.fogEnable = on;
    EXPECT_EQ(ApplyFogEnableToDevice(), 0);
    EXPECT_EQ(g_D3D9DeviceState.fog, on);
  }
}

// An image loaded on a loader thread into a render target, while drawing waits in the batch: the batch is drawn,
// the scene ended and the image sent by the main thread, which alone uses the GPU.
struct LoaderTransfer {
  const BASEIMAGE* image = nullptr;
  HandleValue target = -1;
  std::atomic<int> result{1};
  std::atomic<bool> held_gpu{false};
  std::atomic<bool> done{false};
} g_LoaderTransfer;

void TransferOnLoader(ASyncLoadJob*) {
  LoaderTransfer& t = g_LoaderTransfer;
  t.result = BltBaseImageToGraph(t.image, nullptr, 0, 0, t.target, 0, /*onLoaderThread=*/1);
  t.held_gpu = SDL_GL_GetCurrentContext() != nullptr;
  t.done = true;
}

TEST_F(D3D9BackEnd, ALoaderThreadsImageReachesARenderTargetThroughTheMainThread) {
  if (!Ready()) return;
  const HandleValue target = MakeRenderTargetGraph(8, 8, 0);
  ASSERT_GE(target, 0);
  BASEIMAGE image = Asymmetric(8, 8);
  EXPECT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  ASSERT_EQ(DrawRectangle(0, 0, 4, 4, GetColorCode(255, 0, 0), 1), 0);
  EXPECT_EQ(SetBlendMode(kBlendNone, 255), 0);
  ASSERT_GT(g_D3D9VertexBatch.count, 0) << "the box waits in the batch";
  g_LoaderTransfer.image = &image;
  g_LoaderTransfer.target = target;
  ASSERT_TRUE(test::RunOnALoaderThread(TransferOnLoader, g_LoaderTransfer.done));
  EXPECT_EQ(g_LoaderTransfer.result, 0);
  EXPECT_FALSE(g_LoaderTransfer.held_gpu) << "only the main thread uses the GPU";
  EXPECT_EQ(g_D3D9VertexBatch.count, 0) << "the waiting drawing went out first";
  std::vector<uint32_t> expected;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) expected.push_back(ImagePixel(image, x, y));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(ReadBack(target, 8, 8), expected);
}

TEST_F(D3D9BackEnd, TheScreenIsReadThroughAPooledSurfaceThatTheUnlockGivesBack) {
  if (!Ready()) return;
  g_D3D9Start.back_buffer_lock = 0;
  const int area[4] = {0, 0, 5, 3};
  BASEIMAGE image{};
  ASSERT_EQ(LockGraphToBaseImage(area, &image, -1, 0, 0, 1, 0), 0);
  const int slot = Graphics_D3D9_LockedPoolSlot();
  ASSERT_GE(slot, 0);
  EXPECT_EQ(g_D3D9Resources.surfaces[static_cast<size_t>(slot)].in_use, 1);
  EXPECT_EQ(image.width, 5);
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
  EXPECT_EQ(Graphics_D3D9_LockedPoolSlot(), -1);
  EXPECT_EQ(g_D3D9Resources.surfaces[static_cast<size_t>(slot)].in_use, 0) << "given back, still pooled";
  EXPECT_EQ(g_D3D9Resources.surfaces[static_cast<size_t>(slot)].valid, 1);
}

TEST_F(D3D9BackEnd, APixelOfAFloatTargetIsClampedToTheByteRange) {
  if (!Ready()) return;
  GRAPHCREATEPARAM param;
  InitRenderTargetCreateParam(&param, 32, 1);
  param.drawValidFloat = 1;
  param.drawValidChannelCount = 4;
  const HandleValue graph = CreateEmptyGraphHandle(&param, 4, 1, 0, 0, 0, 0, 0);
  ASSERT_GE(graph, 0);
  IDirect3DSurface9* target = Graphics_D3D9_GraphTexture(GetGraphData(graph)->orig->tiles[0])->surfaces[0];
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->texture->format, D3DFORMAT::A16B16G16R16F);
  // Half floats: 1.5 and -0.2 in red, 0.5 in green, 1.0 in blue.
  constexpr uint16_t kOneAndAHalf = 0x3E00, kMinusPointTwo = 0xB266, kHalf = 0x3800, kOne = 0x3C00;
  IDirect3DSurface9* system = nullptr;
  ASSERT_EQ(D3D9Api_CreateOffscreenPlainSurface(2, 1, D3DFORMAT::A16B16G16R16F, D3DPOOL::SYSTEMMEM, &system), kD3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D9Api_Surface_LockRect(system, &locked, nullptr, 0), kD3D_OK);
  const uint16_t written[2][4] = {{kOneAndAHalf, kHalf, kOne, kOne}, {kMinusPointTwo, kHalf, kOne, kOne}};
  std::memcpy(locked.pBits, written, sizeof(written));
  ASSERT_EQ(D3D9Api_Surface_UnlockRect(system), kD3D_OK);
  const RECT both{0, 0, 2, 1};
  const int32_t origin[2] = {0, 0};
  ASSERT_EQ(D3D9Api_UpdateSurface_ASync(system, &both, target, origin, 0), kD3D_OK);
  (void)D3DApi_Release(system);  // The reference count left is the other holders' business.
  ASSERT_EQ(SetDrawTarget(graph), 0);
  EXPECT_EQ(GetDrawTargetPixel(0, 0), int64_t{0xFFFF7FFF});
  EXPECT_EQ(GetDrawTargetPixel(1, 0), int64_t{0xFF007FFF});
  // One 32-bit float channel: green and blue, which the format lacks, read as 1.0; red that is not a number as 0.
  param.drawValidChannelCount = 1;
  param.channelBits = 32;
  const HandleValue single = CreateEmptyGraphHandle(&param, 4, 1, 0, 0, 0, 0, 0);
  ASSERT_GE(single, 0);
  IDirect3DSurface9* red = Graphics_D3D9_GraphTexture(GetGraphData(single)->orig->tiles[0])->surfaces[0];
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(red->texture->format, D3DFORMAT::R32F);
  ASSERT_EQ(D3D9Api_CreateOffscreenPlainSurface(3, 1, D3DFORMAT::R32F, D3DPOOL::SYSTEMMEM, &system), kD3D_OK);
  ASSERT_EQ(D3D9Api_Surface_LockRect(system, &locked, nullptr, 0), kD3D_OK);
  const float reds[3] = {0.25f, 1.5f, std::numeric_limits<float>::quiet_NaN()};
  std::memcpy(locked.pBits, reds, sizeof(reds));
  ASSERT_EQ(D3D9Api_Surface_UnlockRect(system), kD3D_OK);
  const RECT three{0, 0, 3, 1};
  ASSERT_EQ(D3D9Api_UpdateSurface_ASync(system, &three, red, origin, 0), kD3D_OK);
  (void)D3DApi_Release(system);  // The reference count left is the other holders' business.
  ASSERT_EQ(SetDrawTarget(single), 0);
  EXPECT_EQ(GetDrawTargetPixel(0, 0), int64_t{0xFF3FFFFF});
  EXPECT_EQ(GetDrawTargetPixel(1, 0), int64_t{0xFFFFFFFF});
  EXPECT_EQ(GetDrawTargetPixel(2, 0), int64_t{0xFF00FFFF});
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
}

TEST_F(D3D9BackEnd, ATargetLargerThanTheZBufferWithoutItsOwnDepthDrawsWithNone) {
  if (!Ready()) return;
  const auto depth = [] {
    IDirect3DSurface9* surface = nullptr;
    (void)D3D9Api_GetDepthStencilSurface(&surface);  // None bound leaves it null.
    if (surface) (void)D3DApi_Release(surface);      // The reference count left is the other holders' business.
    return surface;
  };
  EXPECT_EQ(depth(), g_D3D9Resources.z_buffer);
  const HandleValue small = MakeRenderTargetGraph(8, 8, 0), large = MakeRenderTargetGraph(2 * kScreen, 8, 0);
  const auto own_depth = [](HandleValue graph) -> IDirect3DSurface9*& {
    return Graphics_D3D9_GraphTexture(GetGraphData(graph)->orig->tiles[0])->depth;
  };
  ASSERT_NE(own_depth(large), nullptr) << "render targets get a depth buffer of their own by default";
  ASSERT_EQ(SetDrawTarget(large), 0);
  EXPECT_EQ(depth(), own_depth(large));
  for (HandleValue graph : {small, large}) {
    (void)D3DApi_Release(own_depth(graph));  // The reference count left is the other holders' business.
    own_depth(graph) = nullptr;
  }
  ASSERT_EQ(SetDrawTarget(small), 0);
  EXPECT_EQ(depth(), g_D3D9Resources.z_buffer) << "the screen's Z buffer covers it";
  ASSERT_EQ(SetDrawTarget(large), 0);
  EXPECT_EQ(depth(), nullptr);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(depth(), g_D3D9Resources.z_buffer);
}

TEST_F(D3D9BackEnd, SamplerSettingsReachEachAxisAndEverySampler) {
  if (!Ready()) return;
  ASSERT_EQ(SetSamplerAddressModeUV(D3DTADDRESS::WRAP, D3DTADDRESS::MIRROR, 3), 0);
  const auto& sampler = g_D3D9DeviceState.samplers[3];
  EXPECT_EQ(sampler.address_u, D3DTADDRESS::WRAP);
  EXPECT_EQ(sampler.address_v, D3DTADDRESS::MIRROR);
  EXPECT_EQ(g_D3D9DeviceState.samplers[2].address_u, D3DTADDRESS::CLAMP) << "the other samplers keep theirs";
  ASSERT_EQ(Graphics_Hardware_SetMaxAnisotropy(4), 0);
  EXPECT_EQ(g_D3D9DeviceState.stage_count, 8) << "the device's texture stages";
  for (int i = 0; i < g_D3D9DeviceState.stage_count; ++i)
    EXPECT_EQ(g_D3D9DeviceState.samplers[static_cast<size_t>(i)].max_anisotropy, 4) << i;
}

TEST_F(D3D9BackEnd, TheBuiltInShadersConstantsReachTheDeviceAndComeBackAfterALoss) {
  if (!Ready()) return;
  const auto floats = [](int kind, uint32_t index) {
    const auto bits = D3D9Api_ConstantRegister(kind, index);
    std::array<float, 4> out;
    std::memcpy(out.data(), bits.data(), sizeof(out));
    return out;
  };
  const std::array<float, 4> vertex{0, 1, 0, 0}, pixel{0, 0.5f, 1, 2};
  EXPECT_EQ(floats(0, 0), vertex);
  EXPECT_EQ(floats(3, 0), pixel);
  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1);
  EXPECT_EQ(floats(0, 0), vertex);
  EXPECT_EQ(floats(3, 0), pixel);
}

// The lit shaders' variant numbers follow each change of fog and lights made through the state cache.
TEST_F(D3D9BackEnd, TheLitShaderSelectionFollowsEveryFogAndLightSetter) {
  if (!Ready()) return;
  ASSERT_EQ(g_GraphicsCore.GraphicsShaderValid, 1);
  const auto selected = [] {
    const D3D9BuiltInShaders& s = g_D3D9Shaders;
    return std::array{s.lit_vertex_base, s.pixel_base, s.sm3_vertex_base, s.sm3_pixel_base, s.extra_lights};
  };
  const auto expected = [&](const D3D9ShaderSelectionInput& input) {
    const D3D9BuiltInShaders kept = g_D3D9Shaders;
    Graphics_D3D9_Shader_UpdateSelection(input);
    const auto numbers = selected();
    g_D3D9Shaders = kept;
    return numbers;
  };
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightingEnable(1), 0);
  D3D9ShaderSelectionInput input;
  input.lighting = 1;

  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogVertexMode(3), 0);
  input.fog_mode = 3;
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogEnable(1), 0);
  input.fog = 1;
  EXPECT_EQ(selected(), expected(input)) << "fog";

  LIGHTPARAM light{};
  light.type = 3;  // Directional.
  light.direction[2] = 1.0f;
  ASSERT_EQ(Graphics_Hardware_SetLightState(1, &light), 0);
  input.kinds[1] = 3;
  ASSERT_EQ(Graphics_Hardware_SetLightEnable(1, 1), 0);
  EXPECT_EQ(selected(), expected(input)) << "a light";
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightingEnable(0), 0);
  input.lighting = 0;
  EXPECT_EQ(selected(), expected(input)) << "lighting off: the lit shaders take no light";
  ASSERT_EQ(Graphics_D3D9_StateCache_SetLightingEnable(1), 0);
  input.lighting = 1;
  EXPECT_EQ(selected(), expected(input)) << "lighting on again";

  ASSERT_EQ(Graphics_Hardware_SetLightEnable(1, 0), 0);
  input.kinds[1] = 0;
  EXPECT_EQ(selected(), expected(input)) << "the light off";
  ASSERT_EQ(Graphics_D3D9_StateCache_SetFogEnable(0), 0);
  input.fog = 0;
  EXPECT_EQ(selected(), expected(input)) << "fog off";
}

TEST_F(D3D9BackEnd, EmptyShadowMapSlotsSendTheirNeutralConstants) {
  if (!Ready()) return;
  Graphics_Hardware_ShadowMap_UploadMatrices();
  Graphics_Hardware_ShadowMap_UploadParams();
  const auto floats = [](int kind, uint32_t index) {
    const auto bits = D3D9Api_ConstantRegister(kind, index);
    std::array<float, 4> out;
    std::memcpy(out.data(), bits.data(), sizeof(out));
    return out;
  };
  for (uint32_t r = 44; r < 56; ++r) EXPECT_EQ(floats(0, r), (std::array<float, 4>{0, 0, 0, -1})) << r;
  // Per slot: no depth adjustment (1.0), no gradation (0.0), every light casting (1.0 x 3); the last float is
  // the specular switch.
  EXPECT_EQ(floats(3, 18), (std::array<float, 4>{1, 0, 1, 1}));
  EXPECT_EQ(floats(3, 19), (std::array<float, 4>{1, 1, 0, 1}));
  EXPECT_EQ(floats(3, 20), (std::array<float, 4>{1, 1, 1, 0}));
  EXPECT_EQ(floats(3, 21), (std::array<float, 4>{1, 1, 1, 1}));
}

TEST_F(D3D9BackEnd, ANewScreenModeMakesTheDeviceAgainAtItsSizeWithTheGraphsBack) {
  if (!Ready()) return;
  BASEIMAGE image = Asymmetric(5, 5);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  const std::vector<uint32_t> expected = ReadBack(graph, 5, 5);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_EQ(expected.size(), 25u);
  ASSERT_GT(GetDisplayCount(), 0);
  ASSERT_EQ(Graphics_RestoreOrChangeSystem(1, 32, 16, 32, 60), 0);
  EXPECT_EQ(g_DisplayTable.displays, nullptr) << "the end of the old device lets go of the display list";
  EXPECT_GT(GetDisplayCount(), 0) << "and it is listed afresh when asked for";
  D3DSURFACE_DESC desc;
  ASSERT_EQ(D3DApi_GetDesc(g_D3D9Start.back_buffer, &desc), kD3D_OK);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 16u);
  EXPECT_EQ(g_D3D9Resources.z_width, 32);
  EXPECT_EQ(g_D3D9Resources.z_height, 16);
  EXPECT_EQ(ReadBack(graph, 5, 5), expected);
  EXPECT_EQ(Graphics_D3D9_SelectDirect3D9(1), -1) << "the choice is made before the start";
}

TEST_F(D3D9BackEnd, AUserProgramKeepsItsCodeAndIsMadeAgainAfterALostDevice) {
  if (!Ready()) return;
  static constexpr char kCode[] = "caller's pixel program";
  EXPECT_EQ(CreateShaderHandle(kShaderGeometry, kCode, sizeof(kCode), 0, 0, 0), -1) << "no geometry stage";
  const HandleValue handle = CreateShaderHandle(kShaderPixel, kCode, sizeof(kCode), 0, 0, 0);
  ASSERT_GE(handle, 0);
  const SHADERDATA* shader = GetShaderData(handle);
  ASSERT_NE(shader->code, kCode) << "the handle keeps a copy";
  EXPECT_EQ(std::memcmp(shader->code, kCode, sizeof(kCode)), 0);
  ASSERT_NE(shader->platform->objects[0], nullptr);
  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1);
  const auto* program = static_cast<const IDirect3DShader9*>(GetShaderData(handle)->platform->objects[0]);
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(program->pixel);
  EXPECT_EQ(program->code.size(), sizeof(kCode));
}

TEST_F(D3D9BackEnd, WithoutProgrammableShadersThereIsNoShaderModelAndNoUserProgram) {
  if (!Ready()) return;
  EXPECT_EQ(GetShaderModelVersion(), 300);
  D3D9Api_SetShadersOff(1);
  ASSERT_EQ(Graphics_RestoreOrChangeSystem(1, kScreen, kScreen, 32, 60), 0);
  EXPECT_EQ(g_GraphicsCore.GraphicsShaderValid, 0);
  EXPECT_EQ(GetShaderModelVersion(), 0);
  static constexpr char kCode[] = "pixel program";
  EXPECT_EQ(CreateShaderHandle(kShaderPixel, kCode, sizeof(kCode), 0, 0, 0), -1);
  D3D9Api_SetShadersOff(0);
}

TEST_F(D3D9BackEnd, AReCreationThatCannotStartStopsWithoutADevice) {
  if (!Ready()) return;
  // Every attempt fails, the 32-bit screen and the two fixed sizes after the first included.
  D3D9Api_FailDeviceAttempts(1000);
  EXPECT_EQ(Graphics_RestoreOrChangeSystem(1, kScreen, kScreen, 32, 60), -1);
  D3D9Api_FailDeviceAttempts(0);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  EXPECT_EQ(D3D9Api_IsDirect3D9Created(), 0);
  EXPECT_EQ(g_GraphicsCore.deviceReady, 0);
  EXPECT_EQ(D3D9Api_LiveObjects(), 0) << "what the failed start made is undone";
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  EXPECT_EQ(width, 1024) << "the screen keeps the size of the last attempt";
  EXPECT_EQ(height, 768);
  (void)SetMainScreenSizeValue(kScreen, kScreen);  // A store: always 0.
}

TEST_F(D3D9BackEnd, ADeviceThatFailsOnceIsMadeAgainAtTheSameSize) {
  if (!Ready()) return;
  D3D9Api_FailDeviceAttempts(2);  // Both attempts of the first call: the 32-bit screen's succeeds.
  ASSERT_EQ(Graphics_RestoreOrChangeSystem(1, kScreen, kScreen, 32, 60), 0);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 1);
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  EXPECT_EQ(width, kScreen);
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("Direct3DDevice9 の作成に失敗しました"), std::string::npos) << log;
}

// A sub back buffer whose texture cannot be made falls back to a plain render target; when that fails too, both
// failures are logged and the set-up reports it.
TEST_F(D3D9BackEnd, ASubBackBufferThatCannotBeMadeIsLoggedAndRefused) {
  if (!Ready()) return;
  D3D9SCREEN kept = g_D3D9Screen;
  g_D3D9Screen.sub_surface = nullptr, g_D3D9Screen.sub_texture = nullptr;
  const D3DFORMAT format = g_D3D9Start.screen_format;
  g_D3D9Start.screen_format = D3DFORMAT::P8;  // Refused for textures and targets alike.
  const int result = Graphics_D3D9_SubBackBuffer_Setup();
  g_D3D9Start.screen_format = format;
  EXPECT_EQ(result, -1);
  EXPECT_EQ(g_D3D9Screen.sub_surface, nullptr);
  EXPECT_EQ(g_D3D9Screen.sub_texture, nullptr);
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("サブバックバッファ用テクスチャの作成に失敗しました  Format:" +
                     std::to_string(static_cast<int>(D3DFORMAT::P8)) + "  SizeX:64  SizeY:64 "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("サブバックバッファの作成に失敗しました"), std::string::npos) << log;
  g_D3D9Screen = kept;
}

TEST_F(D3D9BackEnd, TheEndNamesObjectsThatWereNeverReleased) {
  if (!Ready()) return;
  IDirect3DSurface9* forgotten = nullptr;
  ASSERT_EQ(D3D9Api_CreateOffscreenPlainSurface(4, 4, D3DFORMAT::X8R8G8B8, D3DPOOL::SYSTEMMEM, &forgotten), kD3D_OK);
  (void)TerminateGraphics();  // Ends what is there; always 0.
  const std::string log = test::ReadText("Log.txt");
  const int live = D3D9Api_LiveObjects();
  ASSERT_GT(live, 0);
  EXPECT_NE(log.find("解放されていない Direct3D 9 のオブジェクトが " + std::to_string(live) + " 個あります"),
            std::string::npos)
      << log;
  (void)D3DApi_Release(forgotten);  // The reference count left is the other holders' business.
}

TEST_F(D3D9BackEnd, ACleanEndNamesNoLiveObject) {
  if (!Ready()) return;
  (void)TerminateGraphics();  // Ends what is there; always 0.
  EXPECT_EQ(test::ReadText("Log.txt").find("解放されていない"), std::string::npos);
}

TEST_F(D3D9BackEnd, AShadowMapTakesTheFormatsOfItsDepthAndLeavesNoObjectBehind) {
  if (!Ready()) return;
  const int before = D3D9Api_LiveObjects();
  const HandleValue handle = CreateHandle(kHandleTypeShadowMap, 0, -1);
  ASSERT_GE(handle, 0);
  SHADOWMAPDATA* map = GetShadowMapData(handle);
  ASSERT_NE(map, nullptr);
  map->width = 16, map->height = 8;
  struct Case {
    int bits, float_flag, format, depth;
  };
  for (const Case c : {Case{16, 0, 42, 0}, Case{16, 1, 43, 0}, Case{32, 0, 44, 2}, Case{32, 1, 44, 2}}) {
    map->bitDepth = c.bits, map->floatFlag = c.float_flag;
    const int made = Graphics_D3D9_ShadowMap_CreateTexture(map, 0);
    EXPECT_EQ(map->formatIndex, c.format) << c.bits << " " << c.float_flag;
    EXPECT_EQ(map->depthFormatIndex, c.depth) << c.bits << " " << c.float_flag;
    // A row the device lacks cannot make the map; what was made goes with the release.
    EXPECT_EQ(made, g_D3D9Formats.texture[static_cast<size_t>(c.format)] == D3DFORMAT::UNKNOWN ? -1 : 0);
    EXPECT_EQ(Graphics_D3D9_ShadowMap_ReleaseTexture(map), 0);
    EXPECT_EQ(D3D9Api_LiveObjects(), before);
  }
  (void)DeleteGraphHandle(handle);  // A handle already gone is nothing to delete.
}

TEST(D3D9BackEndStart, ChoosingTheBackEndAllowsHardwareForbidsTheNewerOneAndSetsTheExRule) {
  (void)SetGraphicsDeviceKind(0);  // -1 only after the library started.
  ASSERT_EQ(Graphics_D3D9_SelectDirect3D9(0), 0);
  EXPECT_EQ(g_GraphicsSystem.noHardware, 0);
  EXPECT_EQ(g_GraphicsSystem.noD3D11, 1);
  EXPECT_EQ(D3D9Api_GetNoExFlag(), 1);
  ASSERT_EQ(Graphics_D3D9_SelectDirect3D9(1), 0);
  EXPECT_EQ(D3D9Api_GetNoExFlag(), 0);
  // The graphics core's device kinds 1 and 2 are the two forms of this back end.
  ASSERT_EQ(SetGraphicsDeviceKind(1), 0);
  EXPECT_EQ(D3D9Api_GetNoExFlag(), 1);
  EXPECT_EQ(g_GraphicsSystem.noD3D11, 1);
  ASSERT_EQ(SetGraphicsDeviceKind(2), 0);
  EXPECT_EQ(D3D9Api_GetNoExFlag(), 0);
}

// The Ex object that makes no device, even after the fallbacks, sets the no-Ex flag; the start-up then makes the
// plain object and starts again, at the size the fallbacks reached.
TEST(D3D9BackEndStart, AnExObjectThatMakesNoDeviceGivesWayToThePlainOne) {
  ::test::XDisplay x{kScreen, kScreen};
  if (!x.Ok()) {
    if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ::test::KeepSoftwareGlDriverLoaded();
  int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  (void)SetMainScreenSizeValue(kScreen, kScreen);  // A store: always 0.
  (void)MemImg_SetScreenColorType(1);              // A store: always 0.
  ASSERT_EQ(SetGraphicsDeviceKind(2), 0);
  D3D9Api_FailDeviceAttempts(8);  // Two attempts for each of the four tries.
  ASSERT_EQ(Graphics_D3D9_TryStartUp(), 0);
  EXPECT_EQ(D3D9Api_GetNoExFlag(), 1);
  EXPECT_EQ(D3D9Api_IsDirect3D9ExCreated(), 0);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 1);
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  EXPECT_EQ(width, 1024);
  const std::string log = test::ReadText("Log.txt");
  const size_t ex_failed = log.find("Direct3DDevice9Ex の作成に失敗しました");
  ASSERT_NE(ex_failed, std::string::npos) << log;
  const size_t plain = log.find("IDirect3D9 オブジェクトを取得します", ex_failed);
  ASSERT_NE(plain, std::string::npos) << log;
  EXPECT_NE(log.find("IDirect3DDevice9 オブジェクトを取得します", plain), std::string::npos) << log;
  EXPECT_NE(log.find("ハードウエア頂点演算を使用します", plain), std::string::npos) << log;
  (void)Graphics_D3D9_Terminate();                 // Always 0.
  (void)SetMainScreenSizeValue(kScreen, kScreen);  // A store: always 0.
}

TEST(D3D9BackEndStart, WithoutGlTheStartUndoesItselfAndTheCoreDrawsInSoftware) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);  // A video driver without GL.
  EXPECT_EQ(Graphics_D3D9_TryStartUp(), -1);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  EXPECT_EQ(D3D9Api_IsDirect3D9Created(), 0);
  EXPECT_EQ(g_GraphicsCore.deviceReady, 0);
  EXPECT_EQ(g_D3D9Resources.z_buffer, nullptr);

  int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  ASSERT_EQ(SetGraphicsDeviceKind(1), 0);
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsSoftware) << "the failed system hands over to the next";
  EXPECT_TRUE(MemImg_IsValid(&g_GraphicsSystem.softScreen));
  (void)TerminateGraphics();  // Ends what is there; always 0.
}

}  // namespace
}  // namespace ReZev
