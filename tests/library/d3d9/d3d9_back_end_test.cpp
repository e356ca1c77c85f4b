// The Direct3D 9 back end under the graphics core: start, restore after a lost device, a failed re-creation,
// uploads, locks, fills and clears through the table of bodies, and an end that leaves nothing alive.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_lifecycle.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_staging_pool.h"
#include "library/d3d9/d3d9_start.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_flip.h"
#include "library/image/base_image.h"
#include "library/window/window_state.h"
#include "platform/gpu/gpu.h"
#include "support/x_display.h"

namespace ReZev {
namespace {

constexpr int kScreen = 64;

/// Graph drawing is another part of the back end; the start only asks that it is there.
int StandInDrawGraph(int, int, float, float, GRAPHDATA*, GRAPHDATA*, int, int) { return -1; }

/// An X8R8G8B8 image in which no two pixels, rows or columns agree.
BASEIMAGE Asymmetric(int width, int height) {
  BASEIMAGE image{};
  CreateXRGB8BaseImage(width, height, &image);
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
  std::vector<uint32_t> pixels;
  const int area[4] = {0, 0, width, height};
  BASEIMAGE image{};
  if (LockGraphToBaseImage(area, &image, graph, 0, 0, 1, 0) != 0) return pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(ImagePixel(image, x, y));
  UnlockGraphBaseImage();
  return pixels;
}

class D3D9BackEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    g_WindowModuleState.main_window = &window_;
    g_WindowModuleState.windowed = 1;
    g_D3D9BackEnd.DrawGraph = StandInDrawGraph;
    SetMainScreenSizeValue(kScreen, kScreen);
    g_GraphicsSystem.colorBits = 32;
    MemImg_SetScreenColorType(1);
    ASSERT_EQ(SetGraphicsDeviceKind(1), 0);
    ASSERT_EQ(InitializeGraphics(), 0);
  }
  void TearDown() override {
    TerminateGraphics();
    g_D3D9BackEnd.DrawGraph = nullptr;
    EXPECT_EQ(D3D9Api_LiveObjects(), 0) << "the end leaves no texture, surface or shader alive";
    EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  }
  bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

  ::test::XDisplay x_{kScreen, kScreen};
  int window_ = 0;
};

TEST_F(D3D9BackEnd, StartsAsTheGraphicsSystemWithItsDeviceObjects) {
  if (!Ready()) return;
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsD3D9);
  EXPECT_EQ(g_HardwareGraphicsReady, 1);
  EXPECT_EQ(g_GraphicsCore.deviceReady, 1);
  EXPECT_NE(g_D3D9Resources.z_buffer, nullptr);
  EXPECT_EQ(g_D3D9Resources.z_width, kScreen);
  // In a window the flip draws the screen through the sub back buffer.
  FlipScreen();
  ASSERT_NE(g_D3D9Screen.sub_surface, nullptr);
  EXPECT_EQ(g_D3D9Screen.sub_width, kScreen);
  EXPECT_FLOAT_EQ(g_D3D9Screen.line_start, -0.5f) << "no circle to test with: the offsets keep their start";
}

TEST_F(D3D9BackEnd, AnImageUploadedThroughTheTableReadsBackExactlyAndSurvivesALostDevice) {
  if (!Ready()) return;
  BASEIMAGE image = Asymmetric(13, 7);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GE(graph, 0);
  std::vector<uint32_t> expected;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) expected.push_back(ImagePixel(image, x, y));
  ReleaseBaseImage(&image);
  EXPECT_EQ(ReadBack(graph, 13, 7), expected);

  g_GraphicsSystem.backgroundRed = 40, g_GraphicsSystem.backgroundGreen = 80, g_GraphicsSystem.backgroundBlue = 120;
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  const std::vector<uint32_t> frame = ReadBack(-1, kScreen, kScreen);
  ASSERT_EQ(frame.size(), size_t{kScreen * kScreen});
  EXPECT_EQ(frame[0], 0x285078u);

  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(D3D9Api_IsDeviceCreated(), 1) << "the device was made again";
  EXPECT_FALSE(platform::gpu::DeviceLost());
  EXPECT_EQ(ReadBack(graph, 13, 7), expected) << "the graph's image came back";
  ASSERT_EQ(ClearDrawTarget(nullptr), 0);
  EXPECT_EQ(ReadBack(-1, kScreen, kScreen), frame) << "the same frame again";
}

TEST_F(D3D9BackEnd, FillsAndClearsReachTheirTargetsOnly) {
  if (!Ready()) return;
  const HandleValue target = MakeRenderTargetGraph(8, 8, 0);
  ASSERT_GE(target, 0);
  EXPECT_EQ(FillGraph(target, 10, 20, 30, 255), 0);
  EXPECT_EQ(ReadBack(target, 8, 8), std::vector<uint32_t>(64, 0x0A141Eu));
  BASEIMAGE image = Asymmetric(4, 4);
  const HandleValue plain = CreateGraphFromBaseImage(&image);
  ReleaseBaseImage(&image);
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
  UnlockGraphBaseImage();
  EXPECT_EQ(Graphics_D3D9_LockedPoolSlot(), -1);
  EXPECT_EQ(g_D3D9Resources.surfaces[static_cast<size_t>(slot)].in_use, 0) << "given back, still pooled";
  EXPECT_EQ(g_D3D9Resources.surfaces[static_cast<size_t>(slot)].valid, 1);
}

TEST_F(D3D9BackEnd, AReCreationThatCannotStartStopsWithoutADevice) {
  if (!Ready()) return;
  // No texture of this size can be made, so neither can the device's back buffer.
  EXPECT_EQ(Graphics_RestoreOrChangeSystem(1, 1 << 20, 1 << 20, 32, 60), -1);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  EXPECT_EQ(D3D9Api_IsDirect3D9Created(), 0);
  EXPECT_EQ(g_GraphicsCore.deviceReady, 0);
  EXPECT_EQ(D3D9Api_LiveObjects(), 0) << "what the failed start made is undone";
  SetMainScreenSizeValue(kScreen, kScreen);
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
  g_D3D9BackEnd.DrawGraph = StandInDrawGraph;
  ASSERT_EQ(SetGraphicsDeviceKind(1), 0);
  ASSERT_EQ(InitializeGraphics(), 0);
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsSoftware) << "the failed system hands over to the next";
  EXPECT_TRUE(MemImg_IsValid(&g_GraphicsSystem.softScreen));
  TerminateGraphics();
  g_D3D9BackEnd.DrawGraph = nullptr;
}

}  // namespace
}  // namespace ReZev
