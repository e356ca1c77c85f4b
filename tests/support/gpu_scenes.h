// One table of scenes drawn through the graphics core's public calls on a GPU renderer: an asymmetric image at
// 1:1 (clipped, over several tiles, through a render target) reads back exactly, the blend modes stay within two
// levels of their formulas, and text and shapes cover the same pixels as in software. A test program includes this
// once and instantiates `GpuScenes` with its renderers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/d3d9/d3d9_device.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/text/char_code.h"
#include "library/window/window_state.h"
#include "support/gpu_renderers.h"
#include "support/x_display.h"

namespace ReZev::scenes {

constexpr int kWidth = 96, kHeight = 64;

inline int Channel(uint32_t colour, int shift) { return static_cast<int>(colour >> shift & 0xFF); }

/// The back screen as 0x00RRGGBB.
inline std::vector<uint32_t> Screen() {
  std::vector<uint32_t> pixels;
  const int area[4] = {0, 0, kWidth, kHeight};
  BASEIMAGE image{};
  if (LockGraphToBaseImage(area, &image, kDrawTargetBackScreen, 0, 0, 1, 0) != 0) return pixels;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t word = 0;
      std::memcpy(&word, static_cast<const uint8_t*>(image.pixels) + y * image.pitch + 4 * x, 4);
      int r = 0, g = 0, b = 0, a = 0;
      SplitColorFormatPixel(&image.format, word, &r, &g, &b, &a);
      pixels.push_back(static_cast<uint32_t>(r << 16 | g << 8 | b));
    }
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
  return pixels;
}

class GpuScenes : public testing::TestWithParam<Renderer> {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);
  }
  void TearDown() override {
    Stop();
    D3D9Api_SetShadersOff(0);
    EXPECT_EQ(LiveGpuObjects(), 0) << "live objects at the end";
  }

  /// Starts the graphics system on the test's renderer, or in software.
  bool Start(bool gpu) {
    g_WindowModuleState.main_window = &window_;
    g_WindowModuleState.windowed = 1;
    g_WindowModuleState.active = 1;
    (void)SetMainScreenSizeValue(kWidth, kHeight);  // A store: always 0.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    D3D9Api_SetShadersOff(GetParam().shadersOff ? 1 : 0);
    if (gpu) {
      EXPECT_EQ(SetUseHardwareDrawing(1), 0);
      EXPECT_EQ(SetGraphicsDeviceKind(GetParam().deviceKind), 0);
    } else {
      EXPECT_EQ(SetUseHardwareDrawing(0), 0);
    }
    if (InitializeGraphics() != 0) return false;
    EXPECT_EQ(g_ActiveGraphicsSystem, gpu ? GetParam().system : kGraphicsSoftware);
    if (gpu && GetParam().system == kGraphicsD3D9) {
      EXPECT_EQ(g_GraphicsCore.GraphicsShaderValid, GetParam().shadersOff ? 0 : 1);
    }
    EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    return true;
  }
  void Stop() {
    if (g_GraphicsSystem.started) (void)TerminateGraphics();  // Ends what is there; always 0.
  }

  /// A graph of `width` x `height` pixels of `colour(x, y)` (0x00RRGGBB, opaque).
  static HandleValue MakeGraph(int width, int height, const std::function<uint32_t(int, int)>& colour) {
    BASEIMAGE image{};
    EXPECT_EQ(CreateXRGB8BaseImage(width, height, &image), 0);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image.pixels) + y * image.pitch);
      for (int x = 0; x < width; ++x) row[x] = colour(x, y) | 0xFF000000u;
    }
    const HandleValue graph = CreateGraphFromBaseImage(&image);
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
    return graph;
  }

  ::test::XDisplay x_{kWidth, kHeight};
  int window_ = 0;
};

/// Tells every pixel of the image apart and has no symmetry: a flip, a turn or a shift by one shows.
inline uint32_t Asymmetric(int x, int y) {
  return static_cast<uint32_t>((x * 7 & 0xFF) << 16 | (y * 11 & 0xFF) << 8 | ((x * 3 + y * 5 + 1) & 0xFF));
}

TEST_P(GpuScenes, AnAsymmetricImageDrawnOneToOneReadsBackExactly) {
  ASSERT_TRUE(Start(true));
  constexpr int kImageWidth = 37, kImageHeight = 23;
  struct Scene {
    const char* name;
    int x, y;
    int clip[4];
    int maxTexture;  // Textures at most this size cut the image into tiles; 0 keeps the device's.
    bool throughTarget;
    bool stretched = false;  // Drawn stretched to its own size.
  };
  const Scene scenes[] = {
      {"1:1", 5, 7, {0, 0, kWidth, kHeight}, 0, false},
      {"past the screen's top-left", -4, -3, {0, 0, kWidth, kHeight}, 0, false},
      {"past the screen's bottom-right", 70, 50, {0, 0, kWidth, kHeight}, 0, false},
      {"clipped by the draw area", 9, 6, {14, 9, 31, 20}, 0, false},
      {"several tiles", 11, 13, {0, 0, kWidth, kHeight}, 16, false},
      {"several tiles, clipped", 11, 13, {20, 15, 40, 33}, 16, false},
      {"through a render target", 21, 17, {0, 0, kWidth, kHeight}, 0, true},
      {"several tiles through a render target", 3, 30, {0, 0, kWidth, kHeight}, 16, true},
      {"several tiles stretched to their own size", 40, 20, {0, 0, kWidth, kHeight}, 16, false, true},
  };
  const int kept[3] = {g_GraphicsDeviceCaps.maxTextureWidth, g_GraphicsDeviceCaps.maxTextureHeight,
                       g_GraphicsDeviceCaps.maxTextureSize};
  for (const Scene& s : scenes) {
    SCOPED_TRACE(s.name);
    if (s.maxTexture != 0) {
      g_GraphicsDeviceCaps.maxTextureWidth = g_GraphicsDeviceCaps.maxTextureHeight =
          g_GraphicsDeviceCaps.maxTextureSize = s.maxTexture;
    }
    const HandleValue graph = MakeGraph(kImageWidth, kImageHeight, Asymmetric);
    g_GraphicsDeviceCaps.maxTextureWidth = kept[0];
    g_GraphicsDeviceCaps.maxTextureHeight = kept[1];
    g_GraphicsDeviceCaps.maxTextureSize = kept[2];
    ASSERT_GE(graph, 0);
    if (s.maxTexture != 0) {
      EXPECT_GT(GetGraphData(graph)->orig->tileCount, 1);
    }

    EXPECT_EQ(SetDrawClipArea(0, 0, kWidth, kHeight), 0);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    HandleValue target = -1;
    if (s.throughTarget) {
      target = MakeRenderTargetGraph(kWidth, kHeight, 0);
      ASSERT_GE(target, 0);
      ASSERT_EQ(SetDrawTarget(target), 0);
      EXPECT_EQ(ClearDrawTarget(nullptr), 0);
    }
    EXPECT_EQ(SetDrawClipArea(s.clip[0], s.clip[1], s.clip[2], s.clip[3]), 0);
    if (s.stretched) {
      ASSERT_EQ(DrawStretchGraph(s.x, s.y, s.x + kImageWidth, s.y + kImageHeight, graph, 0), 0);
    } else {
      ASSERT_EQ(DrawGraphAt(s.x, s.y, graph, 0), 0);
    }
    if (s.throughTarget) {
      ASSERT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
      EXPECT_EQ(SetDrawClipArea(0, 0, kWidth, kHeight), 0);
      ASSERT_EQ(DrawGraphAt(0, 0, target, 0), 0);
    }
    std::vector<uint32_t> want(kWidth * kHeight, 0);
    for (int y = std::max(s.clip[1], 0); y < std::min(s.clip[3], kHeight); ++y) {
      for (int x = std::max(s.clip[0], 0); x < std::min(s.clip[2], kWidth); ++x) {
        const int ix = x - s.x, iy = y - s.y;
        if (ix >= 0 && iy >= 0 && ix < kImageWidth && iy < kImageHeight) want[y * kWidth + x] = Asymmetric(ix, iy);
      }
    }
    const std::vector<uint32_t> got = Screen();
    ASSERT_EQ(got.size(), want.size());
    int wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != want[i] && wrong++ < 5) {
        ADD_FAILURE() << "at " << i % kWidth << "," << i / kWidth << ": " << std::hex << got[i] << " for " << want[i];
      }
    }
    EXPECT_EQ(wrong, 0);
    if (target != -1) (void)DeleteGraphHandle(target);  // A handle already gone is nothing to delete.
    (void)DeleteGraphHandle(graph);                     // A handle already gone is nothing to delete.
  }
}

TEST_P(GpuScenes, BlendModesStayWithinTwoLevelsOfTheirFormulas) {
  ASSERT_TRUE(Start(true));
  constexpr uint32_t kBackground = 0x40A0C0, kSource = 0xC06020;
  const auto clamp = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
  struct Mode {
    const char* name;
    int mode;
    std::function<int(int s, int d, double a)> formula;
  };
  const Mode modes[] = {
      {"none", kBlendNone, [](int s, int, double) { return s; }},
      {"alpha", kBlendAlpha, [&](int s, int d, double a) { return clamp(s * a + d * (1 - a)); }},
      {"add", kBlendAdd, [&](int s, int d, double a) { return clamp(d + s * a); }},
      {"subtract", kBlendSub, [&](int s, int d, double a) { return clamp(d - s * a); }},
      {"multiply", kBlendMul, [&](int s, int d, double) { return clamp(d * s / 255.0); }},
      {"invert", kBlendInvert, [&](int s, int d, double) { return clamp(s * (255.0 - d) / 255.0); }},
      {"inverted alpha", kBlendAlphaInverted,
       [&](int s, int d, double a) { return clamp((255 - s) * a + d * (1 - a)); }},
      {"multiply by alpha", kBlendMulAlpha,
       [&](int s, int d, double a) { return clamp(d * (s * a + 255.0 * (1 - a)) / 255.0); }},
      // The premultiplied modes scale the (opaque) graph by the parameter before they blend.
      {"premultiplied alpha", 17, [&](int s, int d, double a) { return clamp(s * a + d * (1 - a)); }},
      {"premultiplied add", 18, [&](int s, int d, double a) { return clamp(d + s * a); }},
      {"premultiplied subtract", 19, [&](int s, int d, double a) { return clamp(d - s * a); }},
  };
  const HandleValue graph = MakeGraph(6, 6, [](int, int) { return kSource; });
  ASSERT_GE(graph, 0);
  for (const Mode& m : modes) {
    for (const int param : {64, 200}) {
      SCOPED_TRACE(testing::Message() << m.name << " at " << param);
      EXPECT_EQ(SetBlendMode(kBlendNone, 255), 0);
      ASSERT_EQ(DrawFillBox(0, 0, kWidth, kHeight, kBackground), 0);
      ASSERT_EQ(SetBlendMode(m.mode, param), 0);
      ASSERT_EQ(DrawGraphAt(10, 10, graph, 0), 0);
      EXPECT_EQ(SetBlendMode(kBlendNone, 255), 0);
      const std::vector<uint32_t> screen = Screen();
      ASSERT_EQ(screen.size(), static_cast<size_t>(kWidth * kHeight));
      const uint32_t got = screen[12 * kWidth + 12];
      for (const int shift : {16, 8, 0}) {
        const int want = m.formula(Channel(kSource, shift), Channel(kBackground, shift), param / 255.0);
        EXPECT_NEAR(Channel(got, shift), want, 2) << "channel at bit " << shift;
      }
      EXPECT_EQ(screen[9 * kWidth + 9], kBackground) << "outside the graph";
    }
  }
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

// Under adding, a pixel covered twice shows twice the colour: every border pixel of an outline, also of a box one
// pixel wide or high, is lit once, and a box without width or height has no border at all.
TEST_P(GpuScenes, AnOutlineLightsEachBorderPixelOnceHoweverThinTheBox) {
  constexpr uint32_t kOnce = 0x404040;
  const int boxes[][4] = {{4, 4, 14, 12},   {20, 4, 21, 30}, {26, 4, 50, 5}, {30, 10, 30, 30},
                          {36, 10, 60, 10}, {70, 4, 72, 20}, {4, 40, 40, 42}};
  const auto border = [&](int x, int y) {
    return std::any_of(std::begin(boxes), std::end(boxes), [&](const int* b) {
      const bool inside = x >= b[0] && x < b[2] && y >= b[1] && y < b[3];
      return inside && (x == b[0] || x == b[2] - 1 || y == b[1] || y == b[3] - 1);
    });
  };
  for (const bool gpu : {false, true}) {
    SCOPED_TRACE(gpu ? "on the GPU" : "in software");
    ASSERT_TRUE(Start(gpu));
    ASSERT_EQ(SetBlendMode(kBlendAdd, 255), 0);
    for (const int* b : boxes) EXPECT_EQ(DrawBoxOutline(b[0], b[1], b[2], b[3], kOnce), 0);
    const std::vector<uint32_t> screen = Screen();
    Stop();
    ASSERT_EQ(screen.size(), static_cast<size_t>(kWidth * kHeight));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t want = border(x, y) ? kOnce : 0;
        const uint32_t got = screen[static_cast<size_t>(y * kWidth + x)];
        if (got != want && wrong++ < 10) ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Which pixels the scene of text and shapes lights, on the GPU or in software.
inline std::vector<bool> TextAndShapes() {
  constexpr uint32_t kWhite = 0xffffff;
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  const int font = CreateFontHandleWide(&settings, u"VL Gothic", 16, 6, 0, -1, -1, 0, -1, 0);
  EXPECT_NE(font, -1);
  // A line that cannot be drawn leaves the rest as it is.
  (void)DrawTextToHandle(2, 2, "Zolt 9", kWhite, font, 0, 0);
  EXPECT_EQ(DrawCircle(20, 40, 9, kWhite, 1), 0);
  EXPECT_EQ(DrawOval(60, 40, 12, 6, kWhite, 0), 0);
  EXPECT_EQ(DrawCircle(40, 20, 6, kWhite, 0, 3), 0);
  EXPECT_EQ(DrawBoxOutline(80, 24, 94, 60, kWhite), 0);
  EXPECT_EQ(DrawFillBox(70, 4, 90, 14, kWhite), 0);
  EXPECT_EQ(DrawLine(40, 60, 90, 62, kWhite), 0);
  EXPECT_EQ(DrawOval(64, 24, 8, 4, kWhite, 0, 3), 0);
  std::vector<bool> lit;
  for (const uint32_t pixel : Screen()) lit.push_back(pixel != 0);
  // A font already gone needs no deleting.
  (void)DeleteFontToHandle(font);
  return lit;
}

TEST_P(GpuScenes, TextAndShapesCoverTheSamePixelsAsInSoftware) {
  ASSERT_TRUE(Start(false));
  const std::vector<bool> software = TextAndShapes();
  Stop();
  ASSERT_GT(std::count(software.begin(), software.end(), true), 300) << "the scene drew";
  ASSERT_TRUE(Start(true));
  const std::vector<bool> gpu = TextAndShapes();
  Stop();
  ASSERT_EQ(gpu.size(), software.size());
  int differ = 0;
  for (size_t i = 0; i < gpu.size(); ++i)
    if (gpu[i] != software[i] && differ++ < 10)
      ADD_FAILURE() << "at " << i % kWidth << "," << i / kWidth << (gpu[i] ? " only on the GPU" : " only in software");
  EXPECT_EQ(differ, 0);
}

}  // namespace ReZev::scenes
