// A lost GPU device and a device that cannot be made again, on the back end a test program instantiates
// `DeviceRestore` with: a loss found by the flip is made good before the next frame, which looks as the last one
// did; the library's own graphs come back even when the program restores its graphs itself; a re-creation that
// cannot start fails and leaves no device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d9/d3d9_api.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_flip.h"
#include "library/image/base_image.h"
#include "platform/gpu/gpu.h"
#include "support/gpu_graphics.h"

namespace ReZev::gpu_test {

inline constexpr int kRestoreWidth = 48, kRestoreHeight = 32;

/// Tells every pixel of a small image apart, 0x00RRGGBB.
inline uint32_t RestorePattern(int x, int y) {
  return static_cast<uint32_t>(((x * 29) & 0xFF) << 16 | ((y * 37) & 0xFF) << 8 | ((x * 7 + y * 11 + 3) & 0xFF));
}

inline int DeviceCreated() {
  return g_ActiveGraphicsSystem == kGraphicsD3D9 ? D3D9Api_IsDeviceCreated() : D3D11Api_IsDeviceCreated();
}

inline HandleValue PatternGraph(int width, int height) {
  BASEIMAGE image{};
  EXPECT_EQ(CreateXRGB8BaseImage(width, height, &image), 0);
  for (int y = 0; y < height; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch);
    for (int x = 0; x < width; ++x) row[x] = RestorePattern(x, y) | 0xFF000000u;
  }
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  return graph;
}

inline std::vector<uint32_t> PatternPixels(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(RestorePattern(x, y));
  return pixels;
}

inline constexpr int kWhiteArea[4] = {0, 0, 8, 8};

class DeviceRestore : public gpu_test::GpuGraphics<::testing::TestWithParam<BackEnd>> {
 protected:
  DeviceRestore() : GpuGraphics(kRestoreWidth, kRestoreHeight) {}
  void TearDown() override {
    platform::gpu::FailNextOpens(0);
    GpuGraphics::TearDown();
  }

  /// One frame of an image, a half-transparent box, an outline and a circle, read back.
  std::vector<uint32_t> DrawFrame(HandleValue graph) {
    g_GraphicsSystem.backgroundRed = 40, g_GraphicsSystem.backgroundGreen = 80, g_GraphicsSystem.backgroundBlue = 120;
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    EXPECT_EQ(DrawGraphAt(3, 2, graph, 0), 0);
    EXPECT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
    EXPECT_EQ(DrawRectangle(8, 8, 30, 20, 0xFFFFFF00, 1), 0);
    EXPECT_EQ(SetBlendMode(kBlendNone, 255), 0);
    EXPECT_EQ(DrawBoxOutline(20, 4, 45, 29, 0xFFE0A010), 0);
    EXPECT_EQ(DrawCircle(36, 16, 6, 0xFF30C050, 1, 1), 0);
    return ReadScreen();
  }
};

TEST_P(DeviceRestore, ALossFoundByTheFlipIsMadeGoodAndTheNextFrameLooksTheSame) {
  const HandleValue graph = PatternGraph(9, 7);
  ASSERT_GE(graph, 0);
  ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  const std::vector<uint32_t> before = DrawFrame(graph);
  ASSERT_EQ(before[0], 0x285078u);
  ASSERT_EQ(before[static_cast<size_t>(2 * kRestoreWidth + 3)], RestorePattern(0, 0));

  // No window activation reports this loss: only the present finds it.
  platform::gpu::ForceDeviceLoss();
  EXPECT_EQ(Graphics_ScreenFlipPlatform(), -1) << "the lost frame is not shown";
  EXPECT_FALSE(platform::gpu::DeviceLost()) << "the device was made again at the flip";
  EXPECT_EQ(DeviceCreated(), 1);
  EXPECT_EQ(g_GraphicsCore.deviceReady, 1);
  EXPECT_EQ(gpu_test::ReadRgb(graph, 9, 7), PatternPixels(9, 7)) << "the graph's image came back";
  EXPECT_EQ(DrawFrame(graph), before) << "the same frame again";
}

TEST_P(DeviceRestore, TheLibrarysOwnGraphsComeBackWhenTheProgramRestoresItsGraphsItself) {
  // The program's restore refills only its own graphs.
  ASSERT_EQ(SetGraphRestoreHandler([] {}), 0);
  const HandleValue white = GetWhiteGraph();
  ASSERT_GE(white, 0);
  const std::vector<uint32_t> pixels = gpu_test::ReadRectArgb(white, kWhiteArea);
  ASSERT_EQ(pixels.size(), 64u);
  EXPECT_EQ(pixels, std::vector<uint32_t>(64, 0xFFFFFFFFu)) << "white in every channel";
  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_FALSE(platform::gpu::DeviceLost());
  const HandleValue again = GetWhiteGraph();
  ASSERT_GE(again, 0);
  EXPECT_EQ(gpu_test::ReadRectArgb(again, kWhiteArea), pixels);
}

TEST_P(DeviceRestore, AReCreationWhoseDeviceCannotBeMadeFailsAndLeavesNoDevice) {
  const HandleValue graph = PatternGraph(9, 7);
  ASSERT_GE(graph, 0);
  platform::gpu::FailNextOpens(1000);  // Every attempt, the fallbacks of the older back end too.
  EXPECT_EQ(Graphics_RestoreOrChangeSystem(0, -1, -1, -1, -1), -1);
  EXPECT_EQ(DeviceCreated(), 0);
  EXPECT_EQ(g_GraphicsCore.deviceReady, 0);
  EXPECT_EQ(gpu_test::LiveGpuObjects(), 0) << "nothing of the old device or the failed start is left";
  // Without a device drawing fails and the flip shows nothing; neither touches a released object.
  EXPECT_EQ(DrawBoxOutline(1, 1, 5, 5, 0xFFFFFFFF), -1);
  EXPECT_EQ(DrawGraphAt(0, 0, graph, 0), -1);
  (void)Graphics_ScreenFlipPlatform();  // A flip that cannot show waits for the next one.
  EXPECT_EQ(DeviceCreated(), 0);
}

}  // namespace ReZev::gpu_test
