#include "library/filter/filter_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "filter_fixture.h"
#include "library/filter/filter_pass_frame.h"
#include "library/filter/graph_filter.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "support/files.h"

namespace ReZev {
namespace {

using testing::Pixels;

GRAPHFILTERINFO Request(int type, int blend = 0) {
  GRAPHFILTERINFO info;
  info.type = type;
  info.blend = blend;
  return info;
}

TEST(FilterFrame, PassPlansFollowTheTablePerGraphicsSystem) {
  struct Case {
    int system;
    bool shaders;
    int type, blend, hsbKind;
    int passes, work;
  };
  for (const Case c : {
           Case{kGraphicsSoftware, false, kFilterGauss, 0, 0, 1, 0},
           Case{kGraphicsD3D11, false, kFilterSsao, 0, 0, 1, 0},  // without shaders the bodies do it all at once
           Case{kGraphicsD3D9, true, kFilterGauss, 0, 0, 2, 1},
           Case{kGraphicsD3D9, true, kFilterHsb, 0, 0, 2, 1},
           Case{kGraphicsD3D9, true, kFilterHsbPma, 0, 0, 2, 1},
           Case{kGraphicsD3D9, true, kFilterHsb, 0, 1, 1, 1},
           Case{kGraphicsD3D9, true, kFilterInvert, 0, 0, 1, 1},
           Case{kGraphicsD3D9, true, kGraphBlendAdd, 1, 0, 1, 1},
           Case{kGraphicsD3D11, true, kFilterGauss, 0, 0, 2, 1},
           Case{kGraphicsD3D11, true, kFilterSsao, 0, 0, 3, 1},
           Case{kGraphicsD3D11, true, kFilterHsb, 0, 0, 1, 0},
           Case{kGraphicsD3D11, true, kGraphBlendAdd, 1, 0, 1, 0},
       }) {
    GRAPHFILTERARGS args;
    args.hsbKind = c.hsbKind;
    const GraphFilterPassPlan plan = PlanGraphFilterPasses(c.system, c.shaders, Request(c.type, c.blend), args);
    EXPECT_EQ(plan.passCount, c.passes) << c.system << " " << c.type;
    EXPECT_EQ(plan.work, c.work) << c.system << " " << c.type;
  }
  // A moved corner always asks for work targets.
  GRAPHFILTERINFO moved = Request(kFilterInvert);
  moved.destX = 3;
  EXPECT_EQ(PlanGraphFilterPasses(kGraphicsD3D11, true, moved, {}).work, 1);
  EXPECT_EQ(PlanGraphFilterPasses(kGraphicsSoftware, false, moved, {}).passCount, 1);
}

// A caller's destination or blend place near the end of the int range: the far edges are held there.
TEST(FilterFrame, PassRectanglesHoldTheirFarEdgesAtTheEndOfTheIntRange) {
  GRAPHFILTERINFO info = Request(kGraphBlendAdd, 1);
  info.x1 = 0, info.y1 = 0, info.x2 = 64, info.y2 = 32;
  info.destX = INT32_MAX - 10, info.destY = INT32_MAX;
  const PassRect destination = GraphFilterPassDestinationRect(info);
  EXPECT_EQ((std::array{destination.x1, destination.y1, destination.x2, destination.y2}),
            (std::array{INT32_MAX - 10, INT32_MAX, INT32_MAX, INT32_MAX}));
  info.blendPosition = 1;
  info.blendX = INT32_MAX - 63, info.blendY = INT32_MAX;
  const PassRect second = GraphFilterPassSecondRect(info, {});
  EXPECT_EQ((std::array{second.x1, second.y1, second.x2, second.y2}),
            (std::array{INT32_MAX - 63, INT32_MAX, INT32_MAX, INT32_MAX}));
}

TEST(FilterFrame, PassesGoThroughWorkTargetsWhereTheyMust) {
  using T = PassTarget;
  const auto route = [](int system, bool drawable, bool same, int work, int index, int count, bool tiled = false) {
    PassRouteQuery q{};
    q.system = system;
    q.sourceIsGraph = true;
    q.destinationDrawable = drawable;
    q.sameHandle = same;
    q.sourceSingleTileAtOrigin = !tiled;
    q.work = work, q.passIndex = index, q.passCount = count;
    return RouteGraphFilterPass(q);
  };
  // In-place blur: work slot 0, then slot 1, copied back afterwards.
  EXPECT_EQ(route(kGraphicsD3D11, true, true, 1, 0, 2).destination, T::Work0);
  EXPECT_EQ(route(kGraphicsD3D11, true, true, 1, 1, 2).destination, T::Work1);
  // One pass between two render targets at the same place goes straight; into a plain graph through slot 1.
  EXPECT_EQ(route(kGraphicsD3D11, true, false, 0, 0, 1).destination, T::Caller);
  EXPECT_EQ(route(kGraphicsD3D11, false, false, 0, 0, 1).destination, T::Work1);
  // Three passes into another render target: destination, slot 0, destination.
  EXPECT_EQ(route(kGraphicsD3D11, true, false, 1, 0, 3).destination, T::Caller);
  EXPECT_EQ(route(kGraphicsD3D11, true, false, 1, 1, 3).destination, T::Work0);
  EXPECT_EQ(route(kGraphicsD3D11, true, false, 1, 2, 3).destination, T::Caller);
  // Blur into another render target: slot 0, then the destination.
  EXPECT_EQ(route(kGraphicsD3D11, true, false, 1, 0, 2).destination, T::Work0);
  EXPECT_EQ(route(kGraphicsD3D11, true, false, 1, 1, 2).destination, T::Caller);
  // A source of several tiles is first assembled, in the slot the pass does not write.
  const PassRoute tiled = route(kGraphicsD3D11, true, true, 1, 0, 2, true);
  EXPECT_TRUE(tiled.sourceCopy);
  EXPECT_EQ(tiled.sourceCopySlot, T::Work1);
  EXPECT_FALSE(route(kGraphicsD3D11, true, true, 1, 1, 2, true).sourceCopy);
}

TEST(FilterFrame, LaterPassesReadWhereTheLastOneWrote) {
  GRAPHFILTERINFO info = Request(kFilterGauss);
  info.x1 = 10, info.y1 = 20, info.x2 = 50, info.y2 = 45, info.destX = 100, info.destY = 7;
  const PassRect first = GraphFilterPassSourceRect(info);
  EXPECT_EQ((std::array{first.x1, first.y1, first.x2, first.y2}), (std::array{10, 20, 50, 45}));
  info.passIndex = 1;
  const PassRect second = GraphFilterPassSourceRect(info);
  EXPECT_EQ((std::array{second.x1, second.y1, second.x2, second.y2}), (std::array{100, 7, 140, 32}));
}

TEST(FilterFrame, ShaderNamesFollowTheRequest) {
  const auto name = [](int system, int type, std::initializer_list<int> values, int pass = 0, int blend = 0) {
    GRAPHFILTERINFO info = Request(type, blend);
    info.passIndex = pass;
    info.factor = type == kFilterDownScale ? *values.begin() : 1;
    GRAPHFILTERARGS args;
    int i = 0;
    for (int v : values) args.values[i++] = v;
    args.premultiplied = blend ? type >= kGraphBlendPremultipliedOffset : type >= kFilterBrightClipPma;
    if (type == kFilterHsb || type == kFilterHsbPma) args.hsbKind = args.values[0];
    const char* n = GraphFilterShaderName(system, info, args);
    return std::string(n ? n : "none");
  };
  EXPECT_EQ(name(kGraphicsD3D11, kFilterGauss, {0}), "Gauss_08Pixel_PS.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterGauss, {9}), "Gauss_16Pixel_PS.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterGauss, {17}), "Gauss_32Pixel_PS.pso");
  EXPECT_EQ(name(kGraphicsD3D9, kFilterHsb, {0}, 1), "Hsb_HSB_TO_RGB.pso");
  EXPECT_EQ(name(kGraphicsD3D9, kFilterHsbPma, {0}, 0), "Hsb_RGB_TO_HSB_PMA.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterHsbPma, {1}), "Hsb_HSB_HLOCK_PMA.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterHsb, {2}), "none");  // only shift and replace have shaders
  EXPECT_EQ(name(kGraphicsD3D11, kFilterHsb, {-1}), "none");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterBrightClipPma, {5, 0, 1}), "BrightClipFillGreater_PMA.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterBrightClip, {2, 0, 2}), "BrightClipLess.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterGradientMapPma, {0, 1}), "GradientMapRev_PMA.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterDownScale, {4}), "DownScaleX4.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterSsao, {}, 2), "SSAO_MIX.pso");
  EXPECT_EQ(name(kGraphicsD3D9, kFilterSsao, {}), "none");
  EXPECT_EQ(name(kGraphicsD3D9, kFilterFloatColorScale, {}), "none");
  EXPECT_EQ(name(kGraphicsD3D11, kFilterY2uv1ToRgbRra, {}), "Y2uv1ToRgb_RRA.pso");
  EXPECT_EQ(name(kGraphicsD3D11, kGraphBlendSoftLight + kGraphBlendPremultipliedOffset, {}, 0, 1),
            "BasBF_SoftLight_PMA.pso");
  EXPECT_EQ(name(kGraphicsD3D9, kGraphBlendRgbaMix, {}, 0, 1), "none");  // named from its selectors
}

// The core's passes on a GPU back end whose filter pass only records what it was asked and fills what it writes.
class HardwareFrame : public testing::FilterGraphs {
 protected:
  struct Pass {
    int index, source, destination, x1, y1;
    std::string shader;
  };
  static inline std::vector<Pass> passes;
  static inline uint32_t fill = 0;
  // The pass every hardware body of the back end draws through.
  static inline GraphFilterBody pass = nullptr;
  static int FakeBody(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) { return pass(info, args); }

  void SetUp() override {
    FilterGraphs::SetUp();
    passes.clear();
    savedDevice_ = g_D3D11BackEnd.IsDeviceCreated;
    savedFilters_ = g_D3D11FilterBackEnd;
    g_D3D11BackEnd.IsDeviceCreated = [] { return 1; };
    g_D3D11FilterBackEnd.bodies = {&FakeBody, &FakeBody, &FakeBody, &FakeBody, &FakeBody, &FakeBody, &FakeBody,
                                   &FakeBody, &FakeBody, &FakeBody, &FakeBody, &FakeBody, &FakeBody, &FakeBody,
                                   &FakeBody, &FakeBody, &FakeBody, &FakeBody, &FakeBody, &FakeBody};
    pass = [](const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
      const PassRect r = GraphFilterPassSourceRect(info);
      const char* shader = GraphFilterShaderName(kGraphicsD3D11, info, args);
      passes.push_back({info.passIndex, info.passSource, info.passDestination, r.x1, r.y1, shader ? shader : ""});
      return FillGraphRect(info.passDestination, info.destX, info.destY, info.x2 - info.x1, info.y2 - info.y1,
                           fill >> 16 & 0xFF, fill >> 8 & 0xFF, fill & 0xFF, fill >> 24);
    };
    g_ActiveGraphicsSystem = kGraphicsD3D11;
    g_GraphicsCore.GraphicsShaderValid = 1;
  }
  void TearDown() override {
    g_GraphicsCore.GraphicsShaderValid = 0;
    g_ActiveGraphicsSystem = kGraphicsSoftware;
    g_D3D11FilterBackEnd = savedFilters_;
    g_D3D11BackEnd.IsDeviceCreated = savedDevice_;
    FilterGraphs::TearDown();
  }

 private:
  int (*savedDevice_)() = nullptr;
  GraphFilterBackEnd savedFilters_{};
};

TEST_F(HardwareFrame, AnInPlaceBlurRunsThroughTwoWorkTargetsAndIsCopiedBack) {
  const HandleValue graph = Make(30, 20, Pixels(600, 0xFF000000u));
  fill = 0xFF336699u;
  const double blur[] = {16, 400};
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, blur), 0);
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].source, graph);
  EXPECT_NE(passes[0].destination, graph);
  EXPECT_EQ(passes[1].source, passes[0].destination);  // the vertical pass reads the horizontal one
  EXPECT_NE(passes[1].destination, passes[0].destination);
  EXPECT_NE(passes[1].destination, graph);
  EXPECT_EQ(passes[1].shader, "Gauss_16Pixel_PS.pso");
  int w = 0, h = 0;
  (void)GetGraphDimensions(passes[0].destination, &w, &h);  // -1 leaves the zeros: what is not there measures nothing.
  EXPECT_EQ((std::array{w, h}), (std::array{32, 32}));      // the next power of two of the texture
  EXPECT_EQ(Read(graph), Pixels(600, 0xFF336699u));
}

// A work target deleted from outside is made again by the next run that needs it.
TEST_F(HardwareFrame, AWorkTargetDeletedFromOutsideIsMadeAgain) {
  const HandleValue graph = Make(8, 8, Pixels(64, 0u));
  fill = 0xFF445566u;
  const double blur[] = {8, 100};
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, blur), 0);
  const HandleValue first = passes[0].destination;
  ASSERT_EQ(DeleteGraphHandle(first), 0);
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, blur), 0);
  ASSERT_EQ(passes.size(), 4u);
  EXPECT_NE(passes[2].destination, first);
  EXPECT_EQ(IsValidGraphHandle(passes[2].destination), 1);
  EXPECT_EQ(Read(graph), Pixels(64, 0xFF445566u));
}

TEST_F(HardwareFrame, AnOffsetRunReadsEachLaterPassWhereTheEarlierOneWrote) {
  const HandleValue from = Make(16, 16, Pixels(256, 0u)), to = Make(16, 16, Pixels(256, 0u));
  const double blur[] = {8, 100};
  ASSERT_EQ(ApplyGraphFilterRectBlt(from, to, 2, 3, 10, 9, 5, 6, kFilterGauss, blur), 0);
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ((std::array{passes[0].x1, passes[0].y1}), (std::array{2, 3}));
  EXPECT_EQ((std::array{passes[1].x1, passes[1].y1}), (std::array{5, 6}));
}

TEST_F(HardwareFrame, ABackEndWithoutFilterPassesFailsAndLeavesTheDestination) {
  g_D3D11FilterBackEnd.bodies = {};
  const Pixels before = Noise(8, 8, 4);
  const HandleValue graph = Make(8, 8, before);
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterInvert, {}), -1);
  const double blur[] = {8, 100};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, blur), -1);
  // An in-place down-scale clears the rest of its rectangle only once its pass has drawn.
  const double half[] = {2};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterDownScale, half), -1);
  EXPECT_EQ(Read(graph), before);
  // Shaders marked in use with no GPU back end active: nothing can draw the pass.
  g_ActiveGraphicsSystem = kGraphicsSoftware;
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterInvert, {}), -1);
  EXPECT_EQ(Read(graph), before);
}

// A first pass that cannot draw leaves its work target unwritten; no later pass may carry that into the graph.
TEST_F(HardwareFrame, AFailedFirstPassEndsTheRunAndLeavesTheDestination) {
  pass = [](const GRAPHFILTERINFO& info, const GRAPHFILTERARGS&) {
    passes.push_back({info.passIndex, info.passSource, info.passDestination, 0, 0, ""});
    if (info.passIndex == 0) return -1;
    return FillGraphRect(info.passDestination, info.destX, info.destY, info.x2 - info.x1, info.y2 - info.y1, 0x33, 0x66,
                         0x99, 0xFF);
  };
  const Pixels before = Noise(8, 8, 5);
  const HandleValue graph = Make(8, 8, before), other = Make(8, 8, before);
  const double blur[] = {8, 100};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, blur), -1);
  EXPECT_EQ(ApplyGraphFilterBlt(graph, other, kFilterGauss, blur), -1);
  EXPECT_EQ(passes.size(), 2u);
  EXPECT_EQ(Read(graph), before);
  EXPECT_EQ(Read(other), before);
}

// The horizontal half of a blur sits in a work target when the vertical pass cannot be set up (here its source is
// gone by then): the run fails and the destination keeps its pixels rather than the half result.
TEST_F(HardwareFrame, ALaterPassThatCannotBeSetUpLeavesTheDestination) {
  static HandleValue source = -1;
  pass = [](const GRAPHFILTERINFO& info, const GRAPHFILTERARGS&) {
    passes.push_back({info.passIndex, info.passSource, info.passDestination, 0, 0, ""});
    const int drawn = FillGraphRect(info.passDestination, info.destX, info.destY, info.x2 - info.x1, info.y2 - info.y1,
                                    0x33, 0x66, 0x99, 0xFF);
    if (info.passIndex == 0) (void)DeleteGraphHandle(source);  // A handle already gone is nothing to delete.
    return drawn;
  };
  const Pixels before = Noise(8, 8, 6);
  source = Make(8, 8, Pixels(64, 0u));
  const HandleValue other = Make(8, 8, before);
  const double blur[] = {8, 100};
  EXPECT_EQ(ApplyGraphFilterBlt(source, other, kFilterGauss, blur), -1);
  EXPECT_EQ(passes.size(), 1u);
  EXPECT_EQ(Read(other), before);
}

// An in-place blur ends in a work target, which the finish copies over the graph; a graph that does not take the
// copy (here it is gone by then) has not been filtered, and the run says so.
TEST_F(HardwareFrame, AFinalCopyThatCannotBeMadeFailsTheRun) {
  static HandleValue graph = -1;
  pass = [](const GRAPHFILTERINFO& info, const GRAPHFILTERARGS&) {
    passes.push_back({info.passIndex, info.passSource, info.passDestination, 0, 0, ""});
    if (info.passIndex == 1) (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
    return FillGraphRect(info.passDestination, info.destX, info.destY, info.x2 - info.x1, info.y2 - info.y1, 0x33, 0x66,
                         0x99, 0xFF);
  };
  graph = Make(8, 8, Noise(8, 8, 8));
  const double blur[] = {8, 100};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, blur), -1);
  EXPECT_EQ(passes.size(), 2u);
}

// An in-place down-scale clears the rest of its rectangle after its pass; when that clear fails the run fails and
// the graph keeps its pixels, though the copy of the reduced picture could still be made. Here the graph refuses
// images by then: it is marked a cube map, which only the transfer of an image checks.
TEST_F(HardwareFrame, AnInPlaceDownScaleWhoseClearFailsFailsTheRun) {
  static HandleValue graph = -1;
  pass = [](const GRAPHFILTERINFO& info, const GRAPHFILTERARGS&) {
    passes.push_back({info.passIndex, info.passSource, info.passDestination, 0, 0, ""});
    const int drawn = FillGraphRect(info.passDestination, info.destX, info.destY, 4, 4, 0x33, 0x66, 0x99, 0xFF);
    GetGraphData(graph)->orig->format.cubeMapFlag = 1;
    return drawn;
  };
  const Pixels before = Noise(8, 8, 7);
  graph = Make(8, 8, before);
  const double half[] = {2};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterDownScale, half), -1);
  GetGraphData(graph)->orig->format.cubeMapFlag = 0;
  EXPECT_EQ(passes.size(), 1u);
  EXPECT_EQ(Read(graph), before);
}

// A work target wider than any the cache holds cannot be had: the run fails, says so, and leaves the graph.
TEST_F(HardwareFrame, AWorkTargetThatCannotBeHadIsLoggedAndFailsTheRun) {
  constexpr int kWide = 140000;
  const Pixels before(kWide, 0xFF204060u);
  const HandleValue graph = Make(kWide, 1, before);
  ASSERT_GE(graph, 0);
  const double blur[] = {8, 100};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, blur), -1);
  EXPECT_TRUE(passes.empty());
  EXPECT_EQ(Read(graph), before);
  EXPECT_NE(test::ReadText("Log.txt").find("作業用描画可能テクスチャの作成に失敗しました Size:262144x1"),
            std::string::npos);
}

}  // namespace
}  // namespace ReZev
