// What the graph drawers hand a GPU back end: a stand-in back end records each body's arguments.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shaders.h"
#include "library/graphics/transform.h"

namespace ReZev {
namespace {

// A copy of one DrawQuadGraph call. The corners are x, y pairs in the order top left, top right,
// bottom left, bottom right, so corners[6] is the x of the bottom right.
struct Quad {
  float corners[8];
  int alignment;
};
// One image transfer: the source rectangle as left, top, right and bottom, with right and bottom
// exclusive, its place in the graph, and the width of the source image. The pixels are not kept.
struct Transfer {
  int rect[4];
  int destX, destY;
  int width;
};

std::vector<Quad> quads;
std::vector<GraphQuadList> lists;
// Corners of the latest list only. A GraphQuadList holds just a pointer to its vertices, so they
// are copied during the call and not read through `lists` afterwards.
std::vector<GraphQuadVertex> list_vertices;
std::vector<float> plain_draws;  // x as a float, alignment flag, width of the graph drawn.
std::vector<Transfer> transfers;
int quad_list_result = 0;
int fill_box_result = 0;

class HardwareDraws : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the fake back end saw belongs to one test.
    quads.clear();
    lists.clear();
    list_vertices.clear();
    plain_draws.clear();
    transfers.clear();
    ASSERT_EQ(InitHandleType(kHandleTypeGraph, GraphDataSize(kInlineDrawTiles), kGraphHandleMaximum, nullptr,
                             DeleteGraphCallback, u"Graph"),
              0);
    g_ActiveGraphicsSystem = kGraphicsD3D11;
    g_HardwareGraphicsReady = 1;
    // Cleared here because TearDown leaves the capabilities alone; a slot count or blend flag set
    // by one test would otherwise reach the next.
    g_GraphicsDeviceCaps = {};
    g_GraphicsDeviceCaps.maxTextureSize = 2048;
    g_GraphicsDeviceCaps.powerOfTwoOnly = 1;
    g_GraphicsDeviceCaps.blendOperationSupported = 1;
    GraphicsBackEndInterface& body = g_D3D11BackEnd;
    body.CreateOrigTexture = [](GRAPHORIG*, int) { return 0; };
    body.SetDrawArea = [](int, int, int, int) { return 0; };
    body.SetRenderTarget = [](int, int, int, void*, void*, void*, void*) { return 0; };
    body.DrawFillBox = [](int, int, int, int, uint32_t) { return fill_box_result; };
    body.DrawQuadGraph = [](const float* corners, GRAPHDATA*, GRAPHDATA*, int, int alignment) {
      Quad quad{{}, alignment};
      std::copy_n(corners, 8, quad.corners);
      quads.push_back(quad);
      return 0;
    };
    body.DrawGraphQuads = [](const GraphQuadList* list, GRAPHDATA*, GRAPHDATA*) {
      lists.push_back(*list);
      // Four corners to a quad; assign replaces those of the list before.
      list_vertices.assign(list->vertices, list->vertices + list->quadCount * 4);
      return quad_list_result;
    };
    body.DrawGraph = [](int, int, float xf, float, GRAPHDATA* graph, GRAPHDATA*, int, int alignment) {
      // Three values are appended for each call, so one draw makes `plain_draws` three long.
      plain_draws.insert(plain_draws.end(), {xf, static_cast<float>(alignment), static_cast<float>(graph->width)});
      return 0;
    };
    body.BltBaseImageToGraph = [](const int* rect, int destX, int destY, int, const BASEIMAGE* image, const BASEIMAGE*,
                                  int, int, int, int) {
      transfers.push_back({{rect[0], rect[1], rect[2], rect[3]}, destX, destY, image->width});
      return 0;
    };
    g_GraphicsSystem.started = 1;
    g_GraphicsSystem.screenWidth = 640;
    g_GraphicsSystem.screenHeight = 480;
    g_DrawSettings.renderTarget[0] = kDrawTargetBackScreen;
    EXPECT_EQ(SetDrawClipArea(0, 0, 640, 480), 0);
  }
  void TearDown() override {
    (void)TermHandleType(kHandleTypeGraph);  // fails only for a type never set up
    // Cleared after the graph handles have gone, since deleting a graph can itself call into the
    // table.
    g_D3D11BackEnd = {};
    g_ActiveGraphicsSystem = kGraphicsSoftware;
    g_HardwareGraphicsReady = 0;
    g_GraphicsSystem.started = 0;
    fill_box_result = 0;
    quad_list_result = 0;
  }
  // Makes an empty graph, or a draw target when asked. A `max_texture` above 0 limits the size of
  // a single texture, so a wider graph is split into tiles. The result is negative on failure;
  // graphs a test leaves behind go when TearDown ends the handle type.
  static HandleValue Graph(int width, int height, int max_texture = 0, bool draw_target = false) {
    GRAPHCREATEPARAM settings;
    if (draw_target) {
      InitRenderTargetCreateParam(&settings, 32, 0);
    } else {
      InitGraphCreateParamDefault(&settings, 32, 0, 0);
    }
    settings.maxTextureSize = max_texture;
    return CreateEmptyGraphHandle(&settings, width, height, 0, 0, 0, 0, 0);
  }
  static DrawRect Area() {
    DrawRect area{};
    EXPECT_EQ(GetDrawClipArea(&area), 0);
    return area;
  }
};

TEST_F(HardwareDraws, TilesAreOddRowsOfQuadsCoveringTheDiagonalFromTheCentre) {
  const HandleValue graph = Graph(32, 32);
  ASSERT_GE(graph, 0);
  // An area unlike both the full screen and the tiled box, so the checks at the end can tell that
  // the caller's own area came back.
  EXPECT_EQ(SetDrawClipArea(5, 6, 600, 400), 0);
  ASSERT_EQ(DrawTiledGraph(0, 0, 100, 100, 0, 0, 1.0, 0.0, graph, 1), 0);
  // Diagonal 141.42 over 32 plus 2 is 6, made odd: 7 x 7, starting 3.5 copies before the centre (50, 50).
  ASSERT_EQ(quads.size(), 49u);
  // 3.5 copies of 32 pixels are 112, and 50 - 112 = -62 is the first left and top edge. Seven
  // copies on, -62 + 224 = 162 is the right edge of the last quad.
  const float first[8] = {-62, -62, -30, -62, -62, -30, -30, -30};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(quads[0].corners[i], first[i]) << i;
  EXPECT_FLOAT_EQ(quads[48].corners[6], 162);
  EXPECT_EQ(quads[0].alignment, 1);
  EXPECT_EQ(Area().x1, 5);
  EXPECT_EQ(Area().y2, 400);
}

TEST_F(HardwareDraws, ADrawWhoseSettingTheDeviceRefusesPutsTheSettingsBeforeBack) {
  const HandleValue graph = Graph(32, 32);
  const HandleValue blend = Graph(32, 32);
  ASSERT_GE(blend, 0);
  EXPECT_EQ(SetDrawClipArea(5, 6, 600, 400), 0);
  GraphicsBackEndInterface& body = g_D3D11BackEnd;
  // Swapped in only after the area above was set, as that call goes through the same body. From
  // here the tiled draw cannot narrow the area to its box, so it must stop before its first quad.
  body.SetDrawArea = [](int, int, int, int) { return -1; };
  body.SetBlendGraph = [](void*, int, const int*) { return -1; };
  EXPECT_EQ(DrawTiledGraph(0, 0, 100, 100, 0, 0, 1.0, 0.0, graph, 1), -1);
  EXPECT_TRUE(quads.empty());
  EXPECT_EQ(Area().x1, 5);
  EXPECT_EQ(Area().y2, 400);
  // The blend graph is set before the draw, so its refusal has to end the call with nothing drawn.
  EXPECT_EQ(DrawGraphWithBlendGraph(0, 0, graph, 1, blend, 128, 64), -1);
  EXPECT_TRUE(plain_draws.empty());
  EXPECT_NE(g_DrawSettings.blendGraph, blend) << "the blend graph is not left set";
}

TEST_F(HardwareDraws, APartOfAGraphInOneTextureIsOneQuadCutFromThatTexture) {
  const HandleValue graph = Graph(64, 64);
  const HandleValue sub = CreateSubGraph(16, 16, 32, 32, graph);
  ASSERT_GE(sub, 0);
  ASSERT_EQ(GetGraphData(sub)->drawTileCount, 1);
  // The source starts at 16 + 4 = 20 across and 16 + 2 = 18 down, and runs to 28 and 24 of the
  // texture's 64. On the screen it covers 10.5 to 18.5 and 20 to 26. Mirroring swaps the x
  // positions of the corners and leaves u as it was.
  ASSERT_EQ(DrawGraphPartF(10.5f, 20.0f, 4, 2, 8, 6, sub, 1, 1, 0), 0);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].quadCount, 1);
  EXPECT_EQ(lists[0].graph, sub);
  EXPECT_EQ(lists[0].trans, 1);
  // Mirrored left to right; the sub-graph's place in the texture (16, 16) is added to the source rectangle.
  const GraphQuadVertex expected[4] = {{18.5f, 20, 20 / 64.0f, 18 / 64.0f},
                                       {10.5f, 20, 28 / 64.0f, 18 / 64.0f},
                                       {18.5f, 26, 20 / 64.0f, 24 / 64.0f},
                                       {10.5f, 26, 28 / 64.0f, 24 / 64.0f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(list_vertices[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(list_vertices[i].y, expected[i].y) << i;
    EXPECT_FLOAT_EQ(list_vertices[i].u, expected[i].u) << i;
    EXPECT_FLOAT_EQ(list_vertices[i].v, expected[i].v) << i;
  }
  // A list of more corners than the back end can number never reaches it.
  const GraphQuadList too_many{INT_MAX / 4 + 1, list_vertices.data(), sub, 1};
  // Four corners for each of INT_MAX / 4 + 1 quads come to INT_MAX + 1, one more than an int
  // holds. The count has to be refused before the vertices are read, as only four stand behind the
  // pointer.
  EXPECT_EQ(DrawGraphQuads(&too_many), -1);
  EXPECT_EQ(lists.size(), 1u);
  // The back end's refusal reaches the caller.
  quad_list_result = -1;
  EXPECT_EQ(DrawGraphPartF(0, 0, 0, 0, 8, 8, graph, 0, 0, 0), -1);

  // Across texture seams the part is drawn as a graph of its own.
  const HandleValue wide = Graph(800, 64, 512);
  // With power-of-two textures of at most 512, a width of 800 is made up of 512 + 256 + 32. The
  // part drawn next runs from 500 to 520 and so crosses the seam at 512.
  ASSERT_EQ(GetGraphData(wide)->orig->tileCount, 3);
  ASSERT_EQ(DrawGraphPartF(3.5f, 4.0f, 500, 0, 20, 10, wide, 0, 0, 0), 0);
  // The graph drawn is 20 wide, the width of the part and not of the 800-pixel graph.
  EXPECT_EQ(plain_draws, (std::vector<float>{3.5f, 0, 20}));
  EXPECT_EQ(lists.size(), 2u);
}

TEST_F(HardwareDraws, APartCutFromATextureShowsNothingBesideItsGraph) {
  // A 32 x 32 sub-graph at (16, 16) of a 64 x 64 texture: its neighbours' pixels lie all round it.
  const HandleValue sub = CreateSubGraph(16, 16, 32, 32, Graph(64, 64));
  ASSERT_GE(sub, 0);
  const struct {
    // Empty and negative sizes, starts left of or above the sub-graph, and starts at 32, the first
    // column or row outside it. A start before the graph is refused outright, while an end beyond
    // it is only cut.
    int srcX, srcY, w, h;
  } refused[] = {{0, 0, 0, 8},  {0, 0, 8, 0},  {8, 8, -4, 8}, {8, 8, 8, -4},
                 {-4, 0, 8, 8}, {0, -4, 8, 8}, {32, 0, 8, 8}, {0, 32, 8, 8}};
  for (const auto& r : refused) {
    EXPECT_EQ(DrawGraphPartF(0, 0, r.srcX, r.srcY, r.w, r.h, sub, 1, 0, 0), -1) << r.srcX << ' ' << r.srcY;
  }
  EXPECT_TRUE(lists.empty());
  // Past the right and bottom edges the part is cut there: 8 x 4 of the graph, 8 x 4 on the screen.
  ASSERT_EQ(DrawGraphPartF(100, 50, 24, 28, 20, 20, sub, 1, 0, 0), 0);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_FLOAT_EQ(list_vertices[3].x, 108);
  EXPECT_FLOAT_EQ(list_vertices[3].y, 54);
  // 16 + 32 = 48 is the sub-graph's own right and bottom edge in the texture. Without the cut the
  // corner would lie at 16 + 24 + 20 = 60 across, among a neighbour's pixels.
  EXPECT_FLOAT_EQ(list_vertices[3].u, 48 / 64.0f);
  EXPECT_FLOAT_EQ(list_vertices[3].v, 48 / 64.0f);
}

TEST_F(HardwareDraws, FillingPartOfAGraphDrawsIntoADrawTargetAndTransfersIntoAnyOther) {
  const HandleValue graph = Graph(64, 64);
  ASSERT_EQ(FillGraphRect(graph, 8, 4, 10, 6, 1, 2, 3, 4), 0);
  ASSERT_EQ(transfers.size(), 1u);
  // The rectangle counts within a temporary image just the size of the fill, so it starts at (0,
  // 0); the place in the graph travels separately as the destination.
  EXPECT_EQ(std::vector<int>(transfers[0].rect, transfers[0].rect + 4), (std::vector<int>{0, 0, 10, 6}));
  EXPECT_EQ(transfers[0].destX, 8);
  EXPECT_EQ(transfers[0].destY, 4);
  EXPECT_EQ(transfers[0].width, 10);

  const HandleValue target = Graph(64, 64, 0, true);
  ASSERT_GE(target, 0);
  // Blend mode and area get unusual values first, because filling a draw target changes the target
  // and drawing settings for a while and has to put them all back.
  EXPECT_EQ(SetBlendMode(kBlendAlpha, 99), 0);
  EXPECT_EQ(SetDrawClipArea(1, 2, 30, 40), 0);
  EXPECT_EQ(FillGraphRect(target, 2, 2, 4, 4, 9, 9, 9, 9), 0);
  EXPECT_EQ(transfers.size(), 1u) << "a draw target is drawn into, not sent an image";
  EXPECT_EQ(GetDrawTarget(), kDrawTargetBackScreen);
  EXPECT_EQ(g_DrawSettings.blendMode, kBlendAlpha);
  EXPECT_EQ(g_DrawSettings.blendParam, 99);
  EXPECT_EQ(Area().x2, 30);
}

TEST_F(HardwareDraws, SubtractionWithoutDeviceSupportInvertsAddsAndInvertsBack) {
  // Static, so that the lambdas below can reach them without a capture.
  static std::vector<std::pair<int, int>> colour_words;  // Blend mode and parameter at each draw-colour rebuild.
  static int mode_at_draw = -1, param_at_draw = -1;
  g_D3D11BackEnd.UpdateDrawColor = [] {
    colour_words.emplace_back(g_DrawSettings.blendMode, g_DrawSettings.blendParam);
    return 0;
  };
  g_D3D11BackEnd.DrawGraph = [](int, int, float, float, GRAPHDATA*, GRAPHDATA*, int, int) {
    mode_at_draw = g_DrawSettings.blendMode;
    param_at_draw = g_DrawSettings.blendParam;
    return 0;
  };
  const HandleValue graph = Graph(16, 16);
  EXPECT_EQ(SetBlendMode(kBlendSub, 128), 0);
  // Written directly, so the brightness call starts from a known colour whatever an earlier test
  // left.
  g_DrawSettings.brightColor = 0x00FFFFFF;
  EXPECT_EQ(SetDrawBrightness(128, 64, 32), 0);
  // The set-up calls above rebuild the draw colour too; only the words of the draw itself are to
  // count.
  colour_words.clear();
  g_GraphicsDeviceCaps.blendOperationSupported = 0;
  ASSERT_EQ(DrawGraphAt(10, 10, graph, 0), 0);
  EXPECT_EQ(mode_at_draw, kBlendAddForSub);
  EXPECT_EQ(param_at_draw, 128);
  // Each inverting pass draws white at full strength, then the caller's brightness comes back.
  const std::vector<std::pair<int, int>> expected{{3, 128}, {3, 255}, {3, 255}, {5, 128},
                                                  {5, 128}, {3, 255}, {3, 255}, {3, 128}};
  // Four words lie on each side of the draw. The first inverting pass goes from the caller's 3,
  // 128 to 3, 255 and then to 5, 128 for the addition; the second passes through 3, 255 again and
  // ends at 3, 128.
  EXPECT_EQ(colour_words, expected);
  // 128, 64 and 32 packed as red, green and blue: the white of the inverting passes has not
  // stayed.
  EXPECT_EQ(g_DrawSettings.brightColor, 0x804020u);
  // An inverting pass that does not draw leaves an addition on the target: the draw says so.
  fill_box_result = -1;
  EXPECT_EQ(DrawGraphAt(10, 10, graph, 0), -1);
  EXPECT_EQ(g_DrawSettings.blendMode, kBlendSub) << "the mode is put back all the same";
  fill_box_result = 0;
  // A device that subtracts draws at once.
  g_GraphicsDeviceCaps.blendOperationSupported = 1;
  colour_words.clear();
  ASSERT_EQ(DrawGraphAt(10, 10, graph, 0), 0);
  EXPECT_EQ(mode_at_draw, kBlendSub);
  EXPECT_TRUE(colour_words.empty());
}

TEST_F(HardwareDraws, TransfersReachTheTexturesCutToTheImageAndFillsFallBackToAnImage) {
  const HandleValue graph = Graph(64, 64);
  BASEIMAGE image{};
  ASSERT_EQ(CreateXRGB8BaseImage(100, 100, &image), 0);
  // From (60, 70) the image holds only 40 x 30 of the graph's 64 x 64.
  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, 60, 70, graph, 0, 0), 0);
  ASSERT_EQ(transfers.size(), 1u);
  // The rectangle is in the image's coordinates: 100 - 60 = 40 columns and 100 - 70 = 30 rows are
  // left, both fewer than the graph's 64.
  EXPECT_EQ(std::vector<int>(transfers[0].rect, transfers[0].rect + 4), (std::vector<int>{60, 70, 100, 100}));
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.

  // A texture that cannot be cleared as a draw target is filled from an image of the graph's size.
  g_D3D11BackEnd.FillGraph = [](GRAPHDATA*, int, int, int, int, int) { return 2; };
  ASSERT_EQ(FillGraph(graph, 10, 20, 30, 255), 0);
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[1].width, 64);
  EXPECT_EQ(std::vector<int>(transfers[1].rect, transfers[1].rect + 4), (std::vector<int>{0, 0, 64, 64}));
  g_D3D11BackEnd.FillGraph = [](GRAPHDATA*, int, int, int, int, int) { return -1; };
  EXPECT_EQ(FillGraph(graph, 10, 20, 30, 255), -1);
}

// Back-end calls as text, in the order they came. SetUp does not clear it, so a test does so
// before the calls it wants to check.
std::vector<std::string> sent;

int Sent(const char* name, std::initializer_list<int> values) {
  std::string line = name;
  for (const int value : values) line += " " + std::to_string(value);
  sent.push_back(line);
  return 0;
}

TEST_F(HardwareDraws, EachSettingReachesTheBackEndClampedAndOnlyWhenItChanges) {
  GraphicsBackEndInterface& body = g_D3D11BackEnd;
  // This body takes no arguments and reads the settings themselves, so they must be stored before
  // the back end is told.
  body.UpdateDrawColor = [] { return Sent("colour", {g_DrawSettings.blendMode, g_DrawSettings.blendParam}); };
  body.SetAddColor = [](int r, int g, int b) { return Sent("add", {r, g, b}); };
  body.SetDrawMode = [](int mode) { return Sent("filter", {mode}); };
  body.SetFogEnable = [](int on) { return Sent("fog", {on}); };
  body.SetSamplerAddressMode = [](int u, int v, int sampler) { return Sent("address", {u, v, sampler}); };
  body.SetDrawArea = [](int x1, int y1, int x2, int y2) { return Sent("area", {x1, y1, x2, y2}); };
  body.SetBlendGraph = [](void* graph, int type, const int* p) {
    // The graph's address differs from run to run, so only its presence is written, as 1 or 0.
    return Sent("blend graph", {graph != nullptr, type, p[0], p[1]});
  };
  body.FlushVertexBatch = [](int) { return Sent("flush", {}); };
  const HandleValue blend = Graph(8, 8);
  struct Case {
    // A std::function, because one of the setters captures the blend graph's handle.
    std::function<int()> set;
    std::vector<std::string> expected;
  };
  // The cases run in order and build on each other's state. A blend parameter of 999 sends nothing
  // because it clamps to the same 255 as the 300 before it. Swapped corners are sorted before they
  // are sent, and an area of no width flushes what is pending but sends no area.
  const Case cases[] = {
      {[] { return SetBlendMode(kBlendAlpha, 300); }, {"colour 1 255"}},
      {[] { return SetBlendMode(kBlendAlpha, 999); }, {}},
      {[] { return SetDrawBrightness(-1, 128, 999); }, {"colour 1 255"}},
      {[] { return SetDrawBrightness(0, 128, 255); }, {}},
      {[] { return SetAddColor(10, 20, 30); }, {"add 10 20 30"}},
      {[] { return SetAddColor(10, 20, 30); }, {}},
      {[] { return SetAlphaTestMode(7, 400); }, {"colour 1 255"}},
      {[] { return SetTextureFilterMode(1); }, {"filter 1"}},
      {[] { return SetTextureFilterMode(1); }, {}},
      {[] { return SetFogSwitch(1); }, {"flush", "fog 1"}},
      {[] { return SetFogSwitch(1); }, {}},
      {[] { return SetSamplerAddressModeUV(1, 2, 3); }, {"flush", "address 1 2 3"}},
      {[] { return SetSamplerAddressModeUV(1, 2, 99); }, {}},
      {[] { return SetSamplerAddressModeUV(1, 1, -1); }, {"flush", "address 1 1 -1"}},
      {[] { return SetSamplerAddressModeUV(1, 1, -1); }, {}},
      {[] { return SetDrawClipArea(100, 80, 20, 10); }, {"flush", "area 20 10 100 80"}},
      {[] { return SetDrawClipArea(10, 10, 10, 200); }, {"flush"}},
      {[blend] { return SetBlendGraphHandle(blend, 1, 300, -4); }, {"blend graph 1 1 255 0"}},
      {[] { return SetBlendGraphHandle(0, 1, 10, 20); }, {"blend graph 0 1 0 0"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Also drops whatever creating the blend graph sent, before the first case runs.
    sent.clear();
    EXPECT_EQ(cases[i].set(), 0) << i;
    EXPECT_EQ(sent, cases[i].expected) << "case " << i;
  }
  // -1, 128 and 999 clamp to 0, 0x80 and 0xFF.
  EXPECT_EQ(g_DrawSettings.brightColor, 0x000080FFu);
  EXPECT_EQ(g_DrawSettings.alphaTestRef, 255);
  // Still the clamped 300 from the call that set a graph: taking the blend graph off sends zeros
  // to the device but leaves the stored border values alone.
  EXPECT_EQ(g_DrawSettings.blendGraphBorderParam, 255);
  EXPECT_EQ(g_DrawSettings.blendGraphBorderRange, 0);
  EXPECT_EQ(g_DrawSettings.drawAreaEmpty, 1);
  EXPECT_EQ(g_DrawSettings.blendGraph, -1);
}

TEST_F(HardwareDraws, RenderTargetSlotsReachTheBackEndAndForgetADeletedGraph) {
  // Four slots make 0 to 3 valid, so 4 is the first one refused.
  g_GraphicsDeviceCaps.renderTargetCount = 4;
  g_D3D11BackEnd.SetRenderTargetSlot = [](int slot, int graph, int face, int mip) {
    return Sent("slot", {slot, graph != -1, face, mip});
  };
  const HandleValue target = Graph(64, 32, 0, true);
  const HandleValue extra = Graph(64, 32, 0, true);
  sent.clear();
  ASSERT_EQ(SetRenderTargetSlot(2, extra, 1, 0), 0);
  EXPECT_EQ(sent, std::vector<std::string>{"slot 2 1 1 0"});
  EXPECT_EQ(g_DrawSettings.renderTarget[2], extra);
  EXPECT_EQ(g_DrawSettings.renderTargetFace[2], 1);
  EXPECT_EQ(SetRenderTargetSlot(4, extra, 0, 0), -1) << "beyond the device's slots";
  EXPECT_EQ(SetRenderTargetSlot(-1, extra, 0, 0), -1);
  // Slot 0 at a mip level: the draw screen is that level, drawn on whole.
  ASSERT_EQ(SetRenderTargetSlot(0, target, 0, 1), 0);
  EXPECT_EQ(GetDrawTarget(), target);
  // Level 1 halves the 64 x 32 target to 32 x 16. The area follows that size, and the camera
  // stands over its middle, at 32 / 2 = 16.
  EXPECT_EQ(g_DrawSettings.drawScreenWidth, 32);
  EXPECT_EQ(g_DrawSettings.drawScreenHeight, 16);
  EXPECT_EQ(Area().x2, 32);
  EXPECT_EQ(Area().y2, 16);
  EXPECT_NEAR(g_Transform.cameraPosition.x, 16, 1e-9) << "the camera of the level's size";
  // A deleted graph leaves its slot, on the device too.
  sent.clear();
  ASSERT_EQ(DeleteGraphHandle(extra), 0);
  EXPECT_EQ(g_DrawSettings.renderTarget[2], -1);
  // The 0 after the slot number means no graph, and the face of 1 has gone back to 0. A slot that
  // kept the handle would still point at a deleted graph.
  EXPECT_EQ(sent, std::vector<std::string>{"slot 2 0 0 0"});
}

}  // namespace
}  // namespace ReZev
