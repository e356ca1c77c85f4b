// Filters and blends through the graphics core on both GPU back ends with shaders on: graph handles resolved to
// their textures, work targets for in-place and offset runs, sources of several texture tiles assembled first,
// the screen as a target, and each result held against the software body on the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/base/handle.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_filter_pass.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_filter_pass.h"
#include "library/d3d9/d3d9_user_objects.h"
#include "library/filter/filter_frame.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shadow_map.h"
#include "library/image/base_image.h"
#include "library/image/color_code.h"
#include "library/window/window_state.h"
#include "support/files.h"
#include "support/gpu_graphics.h"
#include "tests/library/filter/filter_pixels.h"

namespace ReZev {
namespace {

using namespace filter_test;

constexpr int kScreenWidth = 64, kScreenHeight = 48;

void Paste(Pixels& image, int imageWidth, const Pixels& part, int x, int y, int width) {
  for (size_t i = 0; i < part.size(); ++i)
    image[static_cast<size_t>(y + static_cast<int>(i) / width) * imageWidth + x + static_cast<int>(i) % width] =
        part[i];
}

BASEIMAGE Image(int width, int height, const Pixels& pixels) {
  BASEIMAGE image{};
  EXPECT_EQ(CreateARGB8BaseImage(width, height, &image), 0);
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch,
                &pixels[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4);
  return image;
}

using gpu_test::BackEnd;

class GpuFilter : public gpu_test::GpuGraphics<::testing::TestWithParam<BackEnd>> {
 protected:
  GpuFilter() : GpuGraphics(kScreenWidth, kScreenHeight) {}
  void SetUp() override {
    GpuGraphics::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(g_GraphicsCore.GraphicsShaderValid, 1) << "the passes need shaders";
    (void)InitBaseImageModule();  // -1 once built; the tables are there either way.
  }

  // A graph holding `pixels`: a render target, or a plain texture graph.
  static int Make(int width, int height, const Pixels& pixels, bool renderTarget) {
    BASEIMAGE image = Image(width, height, pixels);
    int graph = -1;
    if (renderTarget) {
      graph = MakeRenderTargetGraph(width, height, 1);
      if (graph >= 0 && BltBaseImageToGraph(&image, nullptr, 0, 0, graph, 0, 0) < 0) graph = -1;
    } else {
      graph = CreateGraphFromBaseImage(&image);
    }
    (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
    return graph;
  }
  // Every pixel of a graph, or of the screen (`kFilterScreen`) when `width` x `height` says its size.
  static Pixels Read(int graph, int width = 0, int height = 0) {
    // -1 leaves the zeros: what is not there measures nothing.
    if (graph != kFilterScreen) (void)GetGraphDimensions(graph, &width, &height);
    const int rect[4] = {0, 0, width, height};
    return gpu_test::ReadRectArgb(graph == kFilterScreen ? -1 : graph, rect);
  }
};

// One request and the software body that says what it must give for a rectangle of source pixels.
struct Case {
  const char* name;
  int type;
  std::vector<double> arguments;
  std::function<void(PixelView, PixelView)> body;
  bool premultiplied = false;
};

// The scripts' 0 .. 255 scale of saturation, brightness and chroma as the bodies take it.
float Percent(int value) { return static_cast<float>(value) * 100.0f / 255.0f; }

std::vector<Case> Cases() {
  return {
      {"Gauss",
       kFilterGauss,
       {16, 600},
       [](PixelView in, PixelView out) { ASSERT_TRUE(SoftGauss(in, out, 16, 6.0f)); }},
      {"Gauss32",
       kFilterGauss,
       {32, 1400},
       [](PixelView in, PixelView out) { ASSERT_TRUE(SoftGauss(in, out, 32, 14.0f)); }},
      {"HsbShift",
       kFilterHsb,
       {0, 140, -35, 25},
       [](PixelView in, PixelView out) { SoftHsb(in, out, 0, 140, Percent(-35), Percent(25)); }},
      {"HsbLock",
       kFilterHsb,
       {1, 200, 40, -60},
       [](PixelView in, PixelView out) { SoftHsb(in, out, 1, 200, Percent(40), Percent(-60)); }},
      {"HsbPma",
       kFilterHsbPma,
       {0, -90, 20, 10},
       [](PixelView in, PixelView out) { SoftHsb(in, out, 0, -90, Percent(20), Percent(10), true); },
       true},
      {"Invert", kFilterInvert, {}, [](PixelView in, PixelView out) { SoftInvert(in, out); }},
      {"Mono", kFilterMono, {-60, 7}, [](PixelView in, PixelView out) { SoftMono(in, out, Percent(-60), Percent(7)); }},
      {"Level",
       kFilterLevel,
       {20, 230, 120, 10, 240},
       [](PixelView in, PixelView out) { SoftLevel(in, out, 20, 230, 1.2f, 10, 240); }},
      {"LevelPmaEmptyRange",
       kFilterLevelPma,
       {120, 120, 100, 20, 230},
       [](PixelView in, PixelView out) { SoftLevel(in, out, 120, 120, 1.0f, 20, 230, true); },
       true},
      {"BrightnessScaleReversed",
       kFilterBrightnessScale,
       {200, 40},
       [](PixelView in, PixelView out) { SoftBrightnessScale(in, out, 200, 40); }},
      {"InvertPma", kFilterInvertPma, {}, [](PixelView in, PixelView out) { SoftInvert(in, out, true); }, true},
      {"PremultipliedAlpha",
       kFilterPremultipliedAlpha,
       {},
       [](PixelView in, PixelView out) { SoftPremultipliedAlpha(in, out); }},
      {"InterpolatedAlpha",
       kFilterInterpolatedAlpha,
       {},
       [](PixelView in, PixelView out) { SoftInterpolatedAlpha(in, out); }},
  };
}

// Source and destination each a render target or a plain graph, in place or not, at the corner or moved.
struct Layout {
  const char* name;
  bool inPlace, sourceTarget, destinationTarget;
  int x1, y1, x2, y2, destX, destY;
};
constexpr Layout kLayouts[] = {
    {"in place on a render target", true, true, true, 0, 0, 37, 23, 0, 0},
    {"in place on a plain graph", true, false, false, 3, 2, 30, 21, 3, 2},
    {"into a render target, moved", false, true, true, 2, 1, 33, 20, 5, 6},
    {"into a plain graph, moved", false, false, false, 4, 3, 29, 22, 1, 2},
};

TEST_P(GpuFilter, EachShaderMatchesItsSoftwareBody) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 37, kH = 23, kDestW = 41, kDestH = 29;  // odd sizes on purpose
  for (const Case& c : Cases()) {
    for (const Layout& l : kLayouts) {
      SCOPED_TRACE(std::string(c.name) + ", " + l.name);
      Pixels source = Noise(kW, kH, 11);
      if (c.premultiplied)
        for (auto& p : source) {
          const uint32_t a = p >> 24;
          uint32_t out = a << 24;
          for (int shift = 0; shift < 24; shift += 8) out |= ((p >> shift & 0xFF) * a / 255) << shift;
          p = out;
        }
      const int from = Make(kW, kH, source, l.sourceTarget);
      ASSERT_GE(from, 0);
      const int destW = l.inPlace ? kW : kDestW;
      const Pixels background = l.inPlace ? source : Noise(kDestW, kDestH, 12);
      const int to = l.inPlace ? from : Make(kDestW, kDestH, background, l.destinationTarget);
      ASSERT_GE(to, 0);
      const int w = l.x2 - l.x1, h = l.y2 - l.y1;
      ASSERT_EQ(ApplyGraphFilterRectBlt(from, to, l.x1, l.y1, l.x2, l.y2, l.destX, l.destY, c.type, c.arguments), 0);

      Pixels in = Crop(source, kW, l.x1, l.y1, w, h), filtered(in.size());
      c.body(View(in, w, h), View(filtered, w, h));
      Pixels expected = background;
      Paste(expected, destW, filtered, l.destX, l.destY, w);
      const Pixels got = Read(to);
      ASSERT_EQ(got.size(), expected.size());
      // The rectangle within a step of the software body; everything around it as it was.
      EXPECT_LE(Distance(Crop(got, destW, l.destX, l.destY, w, h), filtered), 1);
      Pixels outside = got;
      Paste(outside, destW, filtered, l.destX, l.destY, w);
      EXPECT_EQ(outside, expected);
      (void)DeleteGraphHandle(from);                // A handle already gone is nothing to delete.
      if (!l.inPlace) (void)DeleteGraphHandle(to);  // A handle already gone is nothing to delete.
    }
  }
}

// The first pass of a moved blur writes at the destination position, beyond the size of the source's texture, and
// the second reads it all back from there.
TEST_P(GpuFilter, ABlurMovedBeyondTheSourcesTextureReadsAllItsFirstPassWrote) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 37, kH = 23, kDestW = 80, kDestH = 48, kDestX = 30, kDestY = 12;  // source texture 64 x 32
  const Pixels source = Noise(kW, kH, 13), background = Noise(kDestW, kDestH, 14);
  for (const bool destinationTarget : {true, false}) {
    SCOPED_TRACE(destinationTarget);
    const int from = Make(kW, kH, source, true), to = Make(kDestW, kDestH, background, destinationTarget);
    ASSERT_EQ(
        ApplyGraphFilterRectBlt(from, to, 0, 0, kW, kH, kDestX, kDestY, kFilterGauss, std::vector<double>{8, 400}), 0);
    Pixels in = source, blurred(source.size());
    ASSERT_TRUE(SoftGauss(View(in, kW, kH), View(blurred, kW, kH), 8, 4.0f));
    const Pixels got = Read(to);
    ASSERT_EQ(got.size(), background.size());
    EXPECT_LE(Distance(Crop(got, kDestW, kDestX, kDestY, kW, kH), blurred), 1);
    Pixels outside = got, expected = background;
    Paste(outside, kDestW, blurred, kDestX, kDestY, kW);
    Paste(expected, kDestW, blurred, kDestX, kDestY, kW);
    EXPECT_EQ(outside, expected);
    (void)DeleteGraphHandle(from);  // A handle already gone is nothing to delete.
    (void)DeleteGraphHandle(to);    // A handle already gone is nothing to delete.
  }
}

// The scalers resample the source graph's own picture over (0, 0)-(width, height) of the destination: neither the
// rest of the larger image a graph was cut from, nor the rest of the work target its copy went into, is drawn, and a
// destination that takes the result through a work target gets the whole area. A white picture stays white under
// both kernels, whose weights add up to a whole.
TEST_P(GpuFilter, TheScalersResampleTheSourcesOwnPictureOverTheWholeArea) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 20, kH = 10, kOutW = 40, kOutH = 20, kBorder = 6;
  constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
  for (const int type : {kFilterBicubic, kFilterLanczos3})
    for (const int at : {0, 3})  // at the corner of the larger image, which needs no copy, and inside it
      for (const bool destinationTarget : {true, false}) {
        SCOPED_TRACE(std::to_string(type) + (at ? ", cut from inside" : ", cut from the corner") +
                     (destinationTarget ? ", into a render target" : ", into a plain graph"));
        constexpr int kImageW = kW + kBorder, kImageH = kH + kBorder;
        Pixels image(kImageW * kImageH, kBlack);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) image[static_cast<size_t>(y + at) * kImageW + x + at] = kWhite;
        const int whole = Make(kImageW, kImageH, image, false);
        const int from = CreateSubGraph(at, at, kW, kH, whole);
        const int to = Make(kOutW, kOutH, Pixels(kOutW * kOutH, kBlack), destinationTarget);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        ASSERT_EQ(ApplyGraphFilterBlt(from, to, type, std::vector<double>{kOutW, kOutH}), 0);
        EXPECT_EQ(Read(to), Pixels(kOutW * kOutH, kWhite));
        (void)DeleteGraphHandle(to);     // A handle already gone is nothing to delete.
        (void)DeleteGraphHandle(from);   // A handle already gone is nothing to delete.
        (void)DeleteGraphHandle(whole);  // A handle already gone is nothing to delete.
      }
}

// A scaler asked for an area of no pixels has nothing to draw: the call succeeds, as any rectangle of no pixels
// does, and the destination keeps its pixels, also where the result would have come through a work target.
TEST_P(GpuFilter, TheScalersLeaveTheDestinationAsItIsForAnAreaOfNoPixels) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 8, kH = 6;
  const Pixels kept(kW * kH, 0xFF336699u);
  for (const int type : {kFilterBicubic, kFilterLanczos3})
    for (const std::vector<double>& size : {std::vector<double>{0, 4}, std::vector<double>{5, -3}})
      for (const bool destinationTarget : {true, false}) {
        SCOPED_TRACE(std::to_string(type) + ", " + std::to_string(static_cast<int>(size[0])) + " x " +
                     std::to_string(static_cast<int>(size[1])) +
                     (destinationTarget ? ", into a render target" : ", into a plain graph"));
        const int from = Make(kW, kH, Pixels(kW * kH, 0xFFFFFFFFu), false);
        const int to = Make(kW, kH, kept, destinationTarget);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        EXPECT_EQ(ApplyGraphFilterBlt(from, to, type, size), 0);
        EXPECT_EQ(Read(to), kept);
        (void)DeleteGraphHandle(to);    // A handle already gone is nothing to delete.
        (void)DeleteGraphHandle(from);  // A handle already gone is nothing to delete.
      }
}

// A destination cut from a larger render target takes the scalers' area only within itself: what is enlarged
// beyond its edges is no part of it, the rest of the image it was cut from keeps its pixels, and the part it keeps
// is the enlarged picture's corner.
TEST_P(GpuFilter, TheScalersDrawNothingBeyondADestinationCutFromALargerTarget) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 10, kH = 10, kOut = 20, kImage = 30;
  constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
  for (const int type : {kFilterBicubic, kFilterLanczos3})
    for (const int at : {0, 4}) {
      SCOPED_TRACE(std::to_string(type) + (at ? ", cut from inside" : ", cut from the corner"));
      const int whole = Make(kImage, kImage, Pixels(kImage * kImage, kBlack), true);
      const int to = CreateSubGraph(at, at, kW, kH, whole);
      // The source's last two columns are black: the destination's quarter of the enlarged picture reads no tap
      // of them, unless the picture was squeezed into it.
      Pixels source(kW * kH, kWhite);
      for (int y = 0; y < kH; ++y)
        source[static_cast<size_t>(y) * kW + kW - 2] = source[static_cast<size_t>(y) * kW + kW - 1] = kBlack;
      const int from = Make(kW, kH, source, false);
      ASSERT_GE(to, 0);
      ASSERT_GE(from, 0);
      ASSERT_EQ(ApplyGraphFilterBlt(from, to, type, std::vector<double>{kOut, kOut}), 0);
      Pixels expected(kImage * kImage, kBlack);
      for (int y = at; y < at + kH; ++y)
        for (int x = at; x < at + kW; ++x) expected[static_cast<size_t>(y) * kImage + x] = kWhite;
      EXPECT_EQ(Read(whole), expected);
      (void)DeleteGraphHandle(from);   // A handle already gone is nothing to delete.
      (void)DeleteGraphHandle(to);     // A handle already gone is nothing to delete.
      (void)DeleteGraphHandle(whole);  // A handle already gone is nothing to delete.
    }
}

// A device made again (the window's size or mode toggle) makes the filters' shaders again on it.
TEST_P(GpuFilter, ShadersAreMadeAgainOnADeviceMadeAgain) {
  if (IsSkipped() || HasFatalFailure()) return;
  const auto shaders = [] {
    return GetParam().system == kGraphicsD3D9 ? Graphics_D3D9_Filter_ShaderCount()
                                              : Graphics_D3D11_Filter_ShaderCount();
  };
  constexpr int kW = 11, kH = 7;
  const Pixels source = Opaque(Noise(kW, kH, 91));
  Pixels in = source, inverted(source.size());
  SoftInvert(View(in, kW, kH), View(inverted, kW, kH));
  const auto invertOnce = [&] {
    const int graph = Make(kW, kH, source, true);
    ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterInvert, {}), 0);
    EXPECT_EQ(Distance(Read(graph), inverted), 0);
    (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  };
  invertOnce();
  EXPECT_GT(shaders(), 0);
  ASSERT_EQ(Graphics_RestoreOrChangeSystem(1, kScreenWidth, kScreenHeight, 32, 60), 0);
  EXPECT_EQ(shaders(), 0);
  invertOnce();
  EXPECT_GT(shaders(), 0);
}

// A model mesh whose draw waits for the next state change, standing in for the model module's pending draw: it
// counts the draws made before it, once.
struct PendingModelDraw {
  static inline bool waiting = false;
  static inline int drawnAfter = -1;
  static int Flush() {
    if (!waiting) return 0;
    waiting = false;
    drawnAfter = g_GraphicsSystem.drawCallCount;
    return 0;
  }
};

TEST_P(GpuFilter, AModelMeshWaitingToBeDrawnGoesBeforeThePassOnTheTargetAlreadySet) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 9, kH = 5;
  const int from = Make(kW, kH, Noise(kW, kH, 63), true);
  // The screen is the draw target already, so the pass changes no target before it draws.
  SetDrawSettingsModelHooks({&PendingModelDraw::Flush});
  PendingModelDraw::waiting = true;
  PendingModelDraw::drawnAfter = -1;
  const int before = g_GraphicsSystem.drawCallCount;
  const int result = ApplyGraphFilterRectBlt(from, kFilterScreen, 0, 0, kW, kH, 3, 2, kFilterInvert, {});
  SetDrawSettingsModelHooks({});
  ASSERT_EQ(result, 0);
  EXPECT_FALSE(PendingModelDraw::waiting) << "the waiting mesh was never drawn";
  EXPECT_EQ(PendingModelDraw::drawnAfter, before) << "the mesh was drawn over the pass";
}

// A pass straight from one render target into another at the same place is one draw, on either back end.
TEST_P(GpuFilter, APassCountsAsOneDraw) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 9, kH = 5;
  const int from = Make(kW, kH, Noise(kW, kH, 61), true), to = Make(kW, kH, Noise(kW, kH, 62), true);
  const int before = g_GraphicsSystem.drawCallCount;
  ASSERT_EQ(ApplyGraphFilterBlt(from, to, kFilterInvert, {}), 0);
  EXPECT_EQ(g_GraphicsSystem.drawCallCount - before, 1);
}

TEST_P(GpuFilter, BlendsMatchTheSoftwareBlend) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 29, kH = 19;
  const Pixels source = Noise(kW, kH, 21), blend = Noise(kW, kH, 22), background = Noise(kW, kH, 23);
  const int from = Make(kW, kH, source, true), with = Make(kW, kH, blend, false);
  for (const int type :
       std::array<int, 6>{kGraphBlendNormal, kGraphBlendMultiple, kGraphBlendOverlay, kGraphBlendSoftLight,
                          kGraphBlendDodge + kGraphBlendPremultipliedOffset, kGraphBlendNormalAlphaCh}) {
    SCOPED_TRACE(type);
    const int to = Make(kW, kH, background, true);
    // Placed where the software blend reads it: the blend graph's own copy of the source rectangle.
    ASSERT_EQ(GraphFilterBlendCore(1, from, with, to, 170, type, 2, 3, 25, 17, 2, 3, 1, 0, 0, 0, 2, 3, {}), 0);
    Pixels in = Crop(source, kW, 2, 3, 23, 14), other = Crop(blend, kW, 2, 3, 23, 14), mixed(in.size());
    SoftBlend(View(in, 23, 14), View(other, 23, 14), View(mixed, 23, 14), type, 170 / 255.0f);
    const Pixels got = Read(to);
    EXPECT_LE(Distance(Crop(got, kW, 2, 3, 23, 14), mixed), 1);
    EXPECT_EQ(Crop(got, kW, 0, 0, kW, 3), Crop(background, kW, 0, 0, kW, 3));
    (void)DeleteGraphHandle(to);  // A handle already gone is nothing to delete.
  }
}

TEST_P(GpuFilter, ABlendWithoutABlendPlaceSpreadsTheWholeBlendGraphOverTheArea) {
  if (IsSkipped() || HasFatalFailure()) return;
  // A blend graph of two texels, red then blue, under an area of 8 x 2: each texel covers exactly one half, four
  // columns, whichever graph the pass reads first. Read at the area's own rectangle instead, the blend graph would
  // give red to the first column only; read a quarter texel ahead, red to the first three.
  constexpr int kW = 8, kH = 2;
  struct Case {
    int type;
    std::vector<double> selectors;
    uint32_t left, right;
  };
  const Case cases[] = {
      {kGraphBlendNormal, {}, 0xFFFF0000u, 0xFF0000FFu},
      // The blend graph's colours with the source's alpha: the mix reads the blend graph as its source.
      {kGraphBlendRgbaMix, {4, 5, 6, 3}, 0xFFFF0000u, 0xFF0000FFu},
      // The source's red and green with the blend graph's blue: the general mix reads it as its second texture.
      {kGraphBlendRgbaMix, {0, 1, 6, 3}, 0xFF000000u, 0xFF0000FFu},
  };
  const int with = Make(2, 1, Pixels{0xFFFF0000u, 0xFF0000FFu}, false);
  const int from = Make(kW, kH, Pixels(kW * kH, 0xFF000000u), true);
  ASSERT_GE(with, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << (c.selectors.empty() ? -1 : c.selectors[0]));
    const int to = Make(kW, kH, Pixels(kW * kH, 0), true);
    ASSERT_EQ(GraphFilterBlendCore(1, from, with, to, 255, c.type, 0, 0, kW, kH, 0, 0, 0, 0, 0, 0, 0, 0, c.selectors),
              0);
    const Pixels got = Read(to);
    for (int y = 0; y < kH; ++y) {
      EXPECT_LE(Distance(Crop(got, kW, 0, y, kW / 2, 1), Pixels(kW / 2, c.left)), 1) << y;
      EXPECT_LE(Distance(Crop(got, kW, kW / 2, y, kW / 2, 1), Pixels(kW / 2, c.right)), 1) << y;
    }
    (void)DeleteGraphHandle(to);  // A handle already gone is nothing to delete.
  }
  // Handles already gone are nothing to delete.
  (void)DeleteGraphHandle(from), (void)DeleteGraphHandle(with);
}

TEST_P(GpuFilter, ABlendPlaceAtTheEndOfTheIntRangeInASubGraphReadsItsFarEdge) {
  if (IsSkipped() || HasFatalFailure()) return;
  // The blend graph is the right half of a graph whose left half is red and right half blue: its place in the
  // texture moves every blend coordinate 8 texels on. A place at the end of the int range lies far right of the
  // texture and reads the blue of its last column, not the red of its first.
  constexpr int kW = 8, kH = 4;
  Pixels halves(2 * kW * kH);
  for (size_t i = 0; i < halves.size(); ++i) halves[i] = i % (2 * kW) < kW ? 0xFFFF0000u : 0xFF0000FFu;
  const int whole = Make(2 * kW, kH, halves, false);
  ASSERT_GE(whole, 0);
  const int with = CreateSubGraph(kW, 0, kW, kH, whole);
  ASSERT_GE(with, 0);
  const int from = Make(kW, kH, Pixels(kW * kH, 0xFF000000u), true);
  constexpr int kFar = 2147483647 - 2;
  for (const int rectangle : {0, 1}) {
    SCOPED_TRACE(rectangle);
    const int to = Make(kW, kH, Pixels(kW * kH, 0xFF00FF00u), true);
    ASSERT_EQ(GraphFilterBlendCore(1, from, with, to, 255, kGraphBlendNormal, 0, 0, kW, kH, kFar, 0, 1, 2147483647, kH,
                                   rectangle, 0, 0, {}),
              0);
    EXPECT_LE(Distance(Read(to), Pixels(kW * kH, 0xFF0000FFu)), 1);
    (void)DeleteGraphHandle(to);  // A handle already gone is nothing to delete.
  }
  // Handles already gone are nothing to delete.
  (void)DeleteGraphHandle(from), (void)DeleteGraphHandle(with), (void)DeleteGraphHandle(whole);
}

TEST_P(GpuFilter, ASourceOfSeveralTilesIsAssembledBeforeThePass) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 37, kH = 23;
  const Pixels source = Noise(kW, kH, 31);
  const int to = Make(kW, kH, Pixels(kW * kH, 0), true);
  // Small textures cut the source into several tiles; the work targets are made at the device's own limit.
  const GRAPHICSDEVICECAPS caps = g_GraphicsDeviceCaps;
  g_GraphicsDeviceCaps.maxTextureWidth = g_GraphicsDeviceCaps.maxTextureHeight = g_GraphicsDeviceCaps.maxTextureSize =
      16;
  const int from = Make(kW, kH, source, false);
  g_GraphicsDeviceCaps = caps;
  ASSERT_GE(from, 0);
  ASSERT_GT(GetGraphData(from)->orig->tileCount, 1);
  ASSERT_EQ(ApplyGraphFilterBlt(from, to, kFilterInvert, {}), 0);
  Pixels in = source, expected(source.size());
  SoftInvert(View(in, kW, kH), View(expected, kW, kH));
  EXPECT_EQ(Distance(Read(to), expected), 0);

  // A blur reads across the seams of the tiles as if the source were one image.
  ASSERT_EQ(ApplyGraphFilterBlt(from, to, kFilterGauss, std::vector<double>{8, 300}), 0);
  ASSERT_TRUE(SoftGauss(View(in, kW, kH), View(expected, kW, kH), 8, 3.0f));
  EXPECT_LE(Distance(Read(to), expected), 1);
}

// Colour from a luma graph and a chroma graph of half its odd size, and the form that takes its alpha from the
// right half, through the core as movie frames take it.
TEST_P(GpuFilter, LumaAndChromaGiveTheSoftwareColours) {
  if (IsSkipped() || HasFatalFailure()) return;
  struct Form {
    int type, lumaWidth, lumaHeight, width;  // `width`: of the picture converted
    bool right;
  };
  for (const Form f : {Form{kFilterY2uv1ToRgb, 37, 23, 37, false}, Form{kFilterY2uv1ToRgbRra, 38, 23, 19, true}}) {
    SCOPED_TRACE(f.type);
    const int uvWidth = f.lumaWidth / 2, uvHeight = f.lumaHeight / 2;
    const Pixels luma = Noise(f.lumaWidth, f.lumaHeight, 101), chroma = Noise(uvWidth, uvHeight, 102);
    const int y = Make(f.lumaWidth, f.lumaHeight, luma, false), uv = Make(uvWidth, uvHeight, chroma, false);
    const int to = Make(f.width, f.lumaHeight, Pixels(static_cast<size_t>(f.width) * f.lumaHeight, 0), true);
    ASSERT_EQ(ApplyGraphFilterRectBlt(y, to, 0, 0, f.width, f.lumaHeight, 0, 0, f.type,
                                      std::vector<double>{static_cast<double>(uv)}),
              0);
    Pixels lumaCopy = luma, chromaCopy = chroma, expected(static_cast<size_t>(f.width) * f.lumaHeight);
    SoftYuvToRgb(View(lumaCopy, f.lumaWidth, f.lumaHeight), View(chromaCopy, uvWidth, uvHeight),
                 View(expected, f.width, f.lumaHeight), 0, 0, 2, 2, f.right);
    EXPECT_EQ(Distance(Read(to), expected), 0);
    (void)DeleteGraphHandle(y);   // A handle already gone is nothing to delete.
    (void)DeleteGraphHandle(uv);  // A handle already gone is nothing to delete.
    (void)DeleteGraphHandle(to);  // A handle already gone is nothing to delete.
  }
}

// A second graph cut from a larger image is read at its own place in the texture, as the software bodies read it.
TEST_P(GpuFilter, AChromaOrGradientGraphCutFromALargerImageIsReadAtItsPlace) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 12, kH = 8, kPlaceX = 5, kPlaceY = 3;
  const Pixels luma = Noise(kW, kH, 111);
  const int y = Make(kW, kH, luma, false);
  // The chroma, half the size each way, stands at (5, 3) of a sheet whose other pixels are all another colour.
  const Pixels chroma = Noise(kW / 2, kH / 2, 112);
  Pixels sheet(32 * 16, 0xFF80FF00u);
  Paste(sheet, 32, chroma, kPlaceX, kPlaceY, kW / 2);
  const int whole = Make(32, 16, sheet, false);
  const int uv = CreateSubGraph(kPlaceX, kPlaceY, kW / 2, kH / 2, whole);
  ASSERT_GE(uv, 0);
  const int to = Make(kW, kH, Pixels(kW * kH, 0), true);
  ASSERT_EQ(ApplyGraphFilterBlt(y, to, kFilterY2uv1ToRgb, std::vector<double>{static_cast<double>(uv)}), 0);
  Pixels lumaCopy = luma, chromaCopy = chroma, expected(luma.size());
  SoftYuvToRgb(View(lumaCopy, kW, kH), View(chromaCopy, kW / 2, kH / 2), View(expected, kW, kH), 0, 0, 2, 2, false);
  EXPECT_EQ(Distance(Read(to), expected), 0);

  // A gradient row cut from the same kind of sheet.
  Pixels ramp(256);
  for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i) << 16 | 0x40u;
  Pixels rampSheet(300 * 4, 0xFF00FF00u);
  Paste(rampSheet, 300, ramp, 20, 2, 256);
  const int rampWhole = Make(300, 4, rampSheet, false);
  const int gradient = CreateSubGraph(20, 2, 256, 1, rampWhole);
  ASSERT_GE(gradient, 0);
  ASSERT_EQ(ApplyGraphFilterBlt(y, to, kFilterGradientMap, std::vector<double>{static_cast<double>(gradient), 0}), 0);
  uint32_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = ramp[static_cast<size_t>(i)];
  SoftGradientMap(View(lumaCopy, kW, kH), View(expected, kW, kH), table);
  EXPECT_EQ(Distance(Read(to), expected), 0);
  for (const int graph : {y, whole, uv, to, rampWhole, gradient})
    (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
}

TEST_P(GpuFilter, TheDownScaleAveragesBlocksAsImageMagicksScaleDoes) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 40, kH = 24;
  const Pixels source = Opaque(Noise(kW, kH, 71));
  const ::test::TempFolder folder;
  std::vector<std::byte> rgb;
  for (uint32_t p : source)
    for (int shift : {16, 8, 0}) rgb.push_back(static_cast<std::byte>(p >> shift & 0xFF));
  ::test::WriteFile(folder.Path() / "in.rgb", rgb);
  const int from = Make(kW, kH, source, false);
  for (const int factor : {2, 4, 8}) {
    SCOPED_TRACE(factor);
    const int w = kW / factor, h = kH / factor;
    ::test::RunCommand("convert -size 40x24 -depth 8 rgb:" + (folder.Path() / "in.rgb").string() + " -scale " +
                       std::to_string(w) + "x" + std::to_string(h) +
                       "! -depth 8 rgb:" + (folder.Path() / "out.rgb").string());
    const auto reference = ::test::ReadFile(folder.Path() / "out.rgb");
    ASSERT_EQ(reference.size(), static_cast<size_t>(w * h * 3));
    Pixels expected;
    for (size_t i = 0; i < reference.size(); i += 3)
      expected.push_back(0xFF000000u | static_cast<uint32_t>(reference[i]) << 16 |
                         static_cast<uint32_t>(reference[i + 1]) << 8 | static_cast<uint32_t>(reference[i + 2]));
    const int to = Make(w, h, Pixels(static_cast<size_t>(w) * h, 0), true);
    ASSERT_EQ(ApplyGraphFilterBlt(from, to, kFilterDownScale, std::vector<double>{static_cast<double>(factor)}), 0);
    EXPECT_LE(Distance(Read(to), expected), 1);
    (void)DeleteGraphHandle(to);  // A handle already gone is nothing to delete.
  }
}

TEST_P(GpuFilter, TheScreenTakesAPass) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 20, kH = 12;
  const Pixels source = Opaque(Noise(kW, kH, 41));
  const int from = Make(kW, kH, source, true);
  ASSERT_EQ(ApplyGraphFilterRectBlt(from, kFilterScreen, 0, 0, kW, kH, 7, 5, kFilterInvert, {}), 0);
  const Pixels screen = Read(kFilterScreen, kScreenWidth, kScreenHeight);
  ASSERT_EQ(screen.size(), static_cast<size_t>(kScreenWidth * kScreenHeight));
  Pixels in = source, expected(source.size());
  SoftInvert(View(in, kW, kH), View(expected, kW, kH));
  // The screen keeps no alpha of its own.
  for (auto& p : expected) p |= 0xFF000000u;
  Pixels got = Crop(screen, kScreenWidth, 7, 5, kW, kH);
  for (auto& p : got) p |= 0xFF000000u;
  EXPECT_EQ(Distance(got, expected), 0);
}

TEST_P(GpuFilter, AShadowMapIsBothASourceAndATarget) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 19, kH = 11;
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(shadow);
  ASSERT_NE(map, nullptr);
  map->width = kW, map->height = kH, map->bitDepth = 32;
  ASSERT_EQ(GetParam().system == kGraphicsD3D9 ? Graphics_D3D9_ShadowMap_CreateTexture(map, 0)
                                               : Graphics_D3D11_ShadowMap_CreateTexture(map, 0),
            0);
  // The map keeps one float channel, red: inverted into it and back out gives the red of the source again.
  const Pixels source = Opaque(Noise(kW, kH, 61));
  const int from = Make(kW, kH, source, false), back = Make(kW, kH, Pixels(kW * kH, 0), true);
  ASSERT_EQ(ApplyGraphFilterBlt(from, shadow, kFilterInvert, {}), 0);
  ASSERT_EQ(ApplyGraphFilterBlt(shadow, back, kFilterInvert, {}), 0);
  const Pixels got = Read(back);
  ASSERT_EQ(got.size(), source.size());
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i)
    worst = std::max(worst, std::abs(static_cast<int>(got[i] >> 16 & 0xFF) - static_cast<int>(source[i] >> 16 & 0xFF)));
  EXPECT_EQ(worst, 0);
  // The blur that ends shadow-map drawing runs on the map in place.
  ASSERT_EQ(ApplyGraphFilterInPlace(shadow, kFilterGauss, std::vector<double>{8, 200}), 0);
  ASSERT_EQ(ApplyGraphFilterBlt(shadow, back, kFilterInvert, {}), 0);
  Pixels reds(source.size()), blurred(source.size());
  for (size_t i = 0; i < source.size(); ++i) reds[i] = 0xFF000000u | (255 - (source[i] >> 16 & 0xFF)) << 16;
  ASSERT_TRUE(SoftGauss(View(reds, kW, kH), View(blurred, kW, kH), 8, 2.0f));
  const Pixels again = Read(back);
  worst = 0;
  for (size_t i = 0; i < again.size(); ++i)
    worst = std::max(
        worst, std::abs(static_cast<int>(255 - (again[i] >> 16 & 0xFF)) - static_cast<int>(blurred[i] >> 16 & 0xFF)));
  EXPECT_LE(worst, 1);
  (void)DeleteHandle(shadow);  // the handle goes either way; it fails only when already gone
}

// A shadow map with a blur strength is blurred over 8 pixels when its drawing ends; without one it stays as drawn.
TEST_P(GpuFilter, TheEndOfShadowMapDrawingBlursAMapThatAsksForIt) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 19, kH = 11;
  const Pixels source = Opaque(Noise(kW, kH, 63));
  const int from = Make(kW, kH, source, false), back = Make(kW, kH, Pixels(kW * kH, 0), true);
  Pixels reds(source.size()), blurred(source.size());
  // The map keeps the red of what goes in; inverted in and out again, its blur is that of the inverted reds.
  for (size_t i = 0; i < source.size(); ++i) reds[i] = 0xFF000000u | (255 - (source[i] >> 16 & 0xFF)) << 16;
  ASSERT_TRUE(SoftGauss(View(reds, kW, kH), View(blurred, kW, kH), 8, 3.0f));
  for (const int blur : {0, 300}) {
    SCOPED_TRACE(blur);
    const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
    SHADOWMAPDATA* map = GetShadowMapData(shadow);
    ASSERT_NE(map, nullptr);
    map->width = kW, map->height = kH, map->bitDepth = 32;
    ASSERT_EQ(GetParam().system == kGraphicsD3D9 ? Graphics_D3D9_ShadowMap_CreateTexture(map, 0)
                                                 : Graphics_D3D11_ShadowMap_CreateTexture(map, 0),
              0);
    ASSERT_EQ(ApplyGraphFilterBlt(from, shadow, kFilterInvert, {}), 0);
    // Drawing into the map as its begin leaves it: the draw targets it puts back are the present ones.
    map->blur = blur;
    map->drawing = 1;
    for (int slot = 0; slot < kRenderTargetSlotCount; ++slot) {
      map->saved.renderTarget[slot] = g_DrawSettings.renderTarget[slot];
      map->saved.renderTargetFace[slot] = g_DrawSettings.renderTargetFace[slot];
      map->saved.renderTargetMip[slot] = g_DrawSettings.renderTargetMip[slot];
    }
    g_ShadowMaps.drawingActive = 1;
    g_ShadowMaps.drawingHandle = shadow;
    ASSERT_EQ(EndShadowMapDraw(), 0);
    ASSERT_EQ(ApplyGraphFilterBlt(shadow, back, kFilterInvert, {}), 0);
    const Pixels got = Read(back);
    ASSERT_EQ(got.size(), source.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const uint32_t want = blur ? blurred[i] : reds[i];
      worst = std::max(worst,
                       std::abs(static_cast<int>(255 - (got[i] >> 16 & 0xFF)) - static_cast<int>(want >> 16 & 0xFF)));
    }
    EXPECT_LE(worst, 1);
    (void)DeleteHandle(shadow);  // the handle goes either way; it fails only when already gone
  }
}

TEST_P(GpuFilter, AMultisampledTargetIsResolvedForTheNextPassToRead) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 21, kH = 13;
  GRAPHCREATEPARAM param{};
  InitRenderTargetCreateParam(&param, 32, 1);
  param.multiSampleCount = 4;
  const int multisampled = CreateEmptyGraphHandle(&param, kW, kH, 0, 0, 0, 0, 0);
  ASSERT_GE(multisampled, 0);
  if (IsMultiSampleRenderTargetGraph(multisampled) != 1) GTEST_SKIP() << "no multisampled render targets here";
  const Pixels source = Opaque(Noise(kW, kH, 81));
  const int from = Make(kW, kH, source, false), back = Make(kW, kH, Pixels(kW * kH, 0), true);
  ASSERT_EQ(ApplyGraphFilterBlt(from, multisampled, kFilterInvert, {}), 0);
  ASSERT_EQ(ApplyGraphFilterBlt(multisampled, back, kFilterInvert, {}), 0);
  EXPECT_EQ(Distance(Read(back), source), 0);
}

// What was just drawn into a multisampled draw screen is what a filter reading that graph sees.
TEST_P(GpuFilter, AFilterReadsWhatWasJustDrawnIntoAMultisampledDrawScreen) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 21, kH = 13;
  GRAPHCREATEPARAM param{};
  InitRenderTargetCreateParam(&param, 32, 1);
  param.multiSampleCount = 4;
  const int multisampled = CreateEmptyGraphHandle(&param, kW, kH, 0, 0, 0, 0, 0);
  ASSERT_GE(multisampled, 0);
  if (IsMultiSampleRenderTargetGraph(multisampled) != 1) GTEST_SKIP() << "no multisampled render targets here";
  const int back = Make(kW, kH, Pixels(kW * kH, 0), true);
  ASSERT_EQ(SetDrawTarget(multisampled), 0);
  ASSERT_EQ(DrawFillBox(0, 0, kW, kH, GetColorCode(255, 0, 0)), 0);
  ASSERT_EQ(ApplyGraphFilterBlt(multisampled, back, kFilterInvert, {}), 0);
  ASSERT_EQ(SetDrawTarget(kFilterScreen), 0);
  EXPECT_EQ(Read(back), Pixels(kW * kH, 0xFF00FFFFu));
}

// Ambient occlusion and the float colour scale belong to the newer back end: the older one does nothing with them,
// in place or into another graph, as software drawing does.
TEST_P(GpuFilter, TheNewerBackEndsOwnFiltersDoNothingOnTheOlder) {
  if (IsSkipped() || HasFatalFailure()) return;
  if (GetParam().system != kGraphicsD3D9) GTEST_SKIP() << "the newer back end draws them";
  constexpr int kW = 13, kH = 9;
  const Pixels pixels = Noise(kW, kH, 55), background = Noise(kW, kH, 56);
  const int graph = Make(kW, kH, pixels, true), other = Make(kW, kH, background, true);
  const std::vector<double> ssao{static_cast<double>(graph), 1, 1, 1, 1, 0, 1};
  const std::vector<double> scale{2, 2, 2, 2, 0.5, 0.5, 0.5, 0.5};
  for (const auto& [type, arguments] : {std::pair{kFilterSsao, ssao}, std::pair{kFilterFloatColorScale, scale}}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(ApplyGraphFilterInPlace(graph, type, arguments), 0);
    EXPECT_EQ(ApplyGraphFilterBlt(graph, other, type, arguments), 0);
    EXPECT_EQ(Read(graph), pixels);
    EXPECT_EQ(Read(other), background);
  }
}

TEST_P(GpuFilter, BadArgumentsFailAndLeaveTheDestination) {
  if (IsSkipped() || HasFatalFailure()) return;
  constexpr int kW = 17, kH = 9;
  const Pixels background = Noise(kW, kH, 51);
  const int from = Make(kW, kH, Noise(kW, kH, 52), true), to = Make(kW, kH, background, true);
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(shadow);
  ASSERT_NE(map, nullptr);
  map->width = kW, map->height = kH, map->bitDepth = 32;
  ASSERT_EQ(GetParam().system == kGraphicsD3D9 ? Graphics_D3D9_ShadowMap_CreateTexture(map, 0)
                                               : Graphics_D3D11_ShadowMap_CreateTexture(map, 0),
            0);
  const struct {
    const char* name;
    std::function<int()> call;
  } kBad[] = {
      {"hue type 2",
       [&] {
         return ApplyGraphFilterBlt(from, to, kFilterHsb, std::vector<double>{2, 10, 0, 0});
       }},
      {"hue type -1",
       [&] {
         return ApplyGraphFilterBlt(from, to, kFilterHsb, std::vector<double>{-1, 10, 0, 0});
       }},
      {"clip by equal",
       [&] {
         return ApplyGraphFilterBlt(from, to, kFilterBrightClip, std::vector<double>{3, 100});
       }},
      {"unknown filter", [&] { return ApplyGraphFilterBlt(from, to, kFilterTypeCount, {}); }},
      {"dead source", [&] { return ApplyGraphFilterBlt(from + 1000, to, kFilterInvert, {}); }},
      {"blend without its graph",
       [&] {
         return GraphFilterBlendCore(1, from, -1, to, 255, kGraphBlendAdd, 0, 0, kW, kH, 0, 0, 0, 0, 0, 0, 0, 0, {});
       }},
      {"blend with a shadow map",
       [&] {
         return GraphFilterBlendCore(1, from, shadow, to, 255, kGraphBlendAdd, 0, 0, kW, kH, 0, 0, 0, 0, 0, 0, 0, 0,
                                     {});
       }},
  };
  for (const auto& bad : kBad) {
    SCOPED_TRACE(bad.name);
    EXPECT_EQ(bad.call(), -1);
    EXPECT_EQ(Read(to), background);
  }
  (void)DeleteHandle(shadow);  // the handle goes either way; it fails only when already gone
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, GpuFilter, ::testing::ValuesIn(gpu_test::kBothBackEnds), gpu_test::BackEndName);

}  // namespace
}  // namespace ReZev
