#pragma once

// One small masked scene drawn through the graphics core, on whichever renderer the caller chose: shapes drawn
// through a mask screen stamped with a mask image by copy and by OR, masking switched off, a fully closed mask, a
// clear, and drawing after the mask screen is gone. The caller compares what it reads back between renderers and
// with hand-worked pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_fixture.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "library/image/base_image.h"
#include "library/window/window_state.h"

namespace ReZev::mask_scene {

inline constexpr int kWidth = 40, kHeight = 30;
inline constexpr uint32_t kBlue = 0x0000ff, kRed = 0xff0000, kGreen = 0x00ff00, kWhite = 0xffffff, kCyan = 0x00ffff;

/// The stamp: 12 x 8 bytes, blocking where (x + y) is a multiple of 3.
inline bool StampBlocks(int x, int y) { return (x + y) % 3 == 0; }

/// A Mask handle of the stamp.
inline HandleValue MakeStamp() {
  std::vector<uint8_t> bytes(12 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) bytes[static_cast<size_t>(y * 12 + x)] = StampBlocks(x, y) ? 0xff : 0;
  return testing::MaskFromBytes(12, 8, bytes);
}

/// Each pixel's RGB, row after row, of the screen or of a graph.
inline std::vector<uint32_t> ReadScreen(int target = kDrawTargetBackScreen) {
  std::vector<uint32_t> pixels;
  const int area[4] = {0, 0, kWidth, kHeight};
  BASEIMAGE image{};
  if (LockGraphToBaseImage(area, &image, target, 0, 0, 1, 0) != 0) return pixels;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<const uint8_t*>(image.pixels) + y * image.pitch + 4 * x, 4);
      int r = 0, g = 0, b = 0, a = 0;
      SplitColorFormatPixel(&image.format, v, &r, &g, &b, &a);
      pixels.push_back(static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b));
    }
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
  return pixels;
}

/// Starts the graphics system with `kind`, draws a red box through the stamp into a render-target graph the screen's
/// size, reads the graph and ends.
inline std::vector<uint32_t> DrawIntoGraph(int kind);

/// Starts the graphics system with `kind` (-1 software, else the device kind to ask for), runs `between` after the
/// mask screen is made and stamped (a device loss, say), draws the scene, reads the screen and ends.
inline std::vector<uint32_t> Draw(int kind, const std::function<void()>& between = {}) {
  static int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  g_WindowModuleState.active = 1;
  (void)SetMainScreenSizeValue(kWidth, kHeight);  // A store: always 0.
  g_GraphicsSystem.colorBits = 32;
  (void)MemImg_SetScreenColorType(1);  // A store: always 0.
  EXPECT_EQ(SetUseHardwareDrawing(kind < 0 ? 0 : 1), 0);
  if (kind >= 0) {
    EXPECT_EQ(SetGraphicsDeviceKind(kind), 0);
  }
  std::vector<uint32_t> pixels;
  if (InitializeGraphics() != 0) return pixels;
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  EXPECT_EQ(DrawFillBox(0, 0, kWidth, kHeight, kBlue), 0);

  EXPECT_EQ(SetMaskScreenEnable(1), -1) << "no mask screen yet";
  EXPECT_EQ(MakeMaskScreen(), 0);
  const HandleValue stamp = MakeStamp();
  EXPECT_NE(stamp, -1);
  EXPECT_EQ(DrawMaskToMaskScreen(4, 4, stamp, 2), 0);
  if (between) between();
  EXPECT_EQ(DrawFillBox(0, 0, kWidth, kHeight, kRed), 0);

  EXPECT_EQ(DrawMaskToMaskScreen(20, 12, stamp, 1), 0);
  EXPECT_EQ(DrawMaskToMaskScreen(0, 0, stamp, 3), 0) << "an unknown mode changes nothing";
  // Nested brackets apply the mask once, at the outer end.
  // -1 only when the back end cannot bracket: the draw then goes unmasked.
  (void)BeginMaskedDraw(0, 0, kWidth, kHeight);
  EXPECT_EQ(DrawCircle(26, 16, 8, kGreen, 1), 0);
  (void)EndMaskedDraw(0, 0, kWidth, kHeight);  // -1 only when the back end cannot bracket.

  EXPECT_EQ(SetMaskScreenEnable(0), 0);
  EXPECT_EQ(DrawLine(0, kHeight - 1, kWidth, kHeight - 1, kWhite), 0);
  EXPECT_EQ(SetMaskScreenEnable(1), 0);
  EXPECT_EQ(PaintMaskScreen(1), 0);
  EXPECT_EQ(DrawFillBox(0, 0, kWidth, kHeight, kWhite), 0);
  const int cleared[4] = {30, 20, 34, 24};
  EXPECT_EQ(ClearDrawTarget(cleared), 0);
  EXPECT_EQ(ReleaseMaskScreen(), 0);
  EXPECT_EQ(DrawFillBox(36, 0, kWidth, 4, kCyan), 0);

  pixels = ReadScreen();
  (void)DeleteMaskHandle(stamp);  // A handle already gone is nothing to delete.
  (void)TerminateGraphics();      // Ends what is there; always 0.
  return pixels;
}

inline std::vector<uint32_t> DrawIntoGraph(int kind) {
  std::vector<uint32_t> pixels;
  (void)Draw(kind, [&] {
    const int graph = MakeRenderTargetGraph(kWidth, kHeight, 0);
    EXPECT_NE(graph, -1);
    EXPECT_EQ(SetDrawTarget(graph), 0);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    EXPECT_EQ(DrawFillBox(0, 0, kWidth, kHeight, kRed), 0);
    pixels = ReadScreen(graph);
    EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
    (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  });
  return pixels;
}

/// The hand-worked pixels of the scene.
inline void ExpectWorkedPixels(const std::vector<uint32_t>& p) {
  ASSERT_EQ(p.size(), static_cast<size_t>(kWidth * kHeight));
  const auto at = [&](int x, int y) { return p[static_cast<size_t>(y * kWidth + x)]; };
  EXPECT_EQ(at(0, 0), kRed) << "outside the stamp the red box passed";
  EXPECT_EQ(at(4, 4), kBlue) << "the stamp's first byte blocks";
  EXPECT_EQ(at(5, 4), kRed);
  EXPECT_EQ(at(7, 4), kBlue);
  EXPECT_EQ(at(20, 12), kRed) << "the OR stamp holds the circle back";
  EXPECT_EQ(at(21, 12), kGreen);
  EXPECT_EQ(at(26, 16), kGreen);
  EXPECT_EQ(at(10, 29), kWhite) << "with masking off the line passed everywhere";
  EXPECT_EQ(at(4 + 0, 4 + 3), kBlue);
  EXPECT_EQ(at(37, 1), kCyan) << "after the release drawing passes";
  EXPECT_EQ(at(29, 21), kGreen);
  EXPECT_EQ(at(31, 21), 0u) << "a clear reaches the target through a closed mask";
}

}  // namespace ReZev::mask_scene
