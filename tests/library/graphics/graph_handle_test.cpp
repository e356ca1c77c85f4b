/*
 * Checks how graph handles are cut into textures, viewed through sub graphs, filled, shared,
 * deleted and set up on a loader thread. The tile tests call the size routine directly or go
 * through FakeHardware, which fills the D3D11 back end with small hooks that report success, so
 * tile layouts can be examined without a real device. The GraphHandles tests run on the software
 * fixture, where pixels can be read back. Device caps, the active system and the back end hooks
 * are globals: a test changes the caps before it makes a graph, because the layout is settled at
 * creation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics_fixture.h"
#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_format.h"
#include "library/graphics/graph_restore.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/shaders.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {
namespace {

using testing::MakeImage;
using testing::Pattern;
using testing::SoftwareGraphics;

// Gives the texture sizes that cover one axis as a vector, so a test can compare them with a
// literal list. The returned count bounds the copy, and a size that cannot be covered comes out as
// an empty vector.
std::vector<int> Sizes(int size, int maximum, int compressed = 0) {
  int list[kMaxTextureSizesPerAxis];
  const int count = ListTextureTileSizes(size, list, maximum, compressed);
  return {list, list + count};
}

TEST(TextureTiles, PowerOfTwoDevicesCutAnAxisIntoFewTextures) {
  // The caps are a global that other tests also write, so they are cleared before the two fields
  // that matter here are set.
  g_GraphicsDeviceCaps = {};
  g_GraphicsDeviceCaps.maxTextureSize = 2048;
  g_GraphicsDeviceCaps.powerOfTwoOnly = 1;
  struct Case {
    int size, maximum;
    std::vector<int> expected;
  };
  // 800 under a cap of 512 takes one 512 texture, and the 288 left become 256 and 32. Under a cap
  // of 2048 the same 800 takes one 1024 texture instead of three small ones. A maximum of 0 asks
  // for no cap of its own, so 480 simply rounds up to 512.
  const Case cases[] = {
      {800, 2048, {1024}}, {800, 512, {512, 256, 32}}, {2948, 2048, {2048, 1024}}, {480, 0, {512}}, {1, 0, {1}},
      {3, 0, {4}}};
  for (const Case& c : cases) EXPECT_EQ(Sizes(c.size, c.maximum), c.expected) << c.size << " / " << c.maximum;
  // 31 full textures, a 1024 piece for the 1924 left, which its 900 remainder doubles: 32 sizes, the most an axis
  // holds. One pixel more than 32 full textures needs a 33rd.
  EXPECT_EQ(Sizes(31 * 2048 + 1924, 2048), std::vector<int>(32, 2048));
  // Exactly 32 full textures fill the size list to its end, the largest axis that still fits at
  // this texture size.
  EXPECT_EQ(Sizes(32 * 2048, 2048), std::vector<int>(32, 2048));
  // An axis that needs too many textures gives no sizes at all, not the first 32, so a caller
  // cannot mistake a partial cover for a whole one.
  EXPECT_TRUE(Sizes(32 * 2048 + 1, 2048).empty());
  EXPECT_EQ(Sizes(2, 0, 1), std::vector<int>{4}) << "block images never go below 4";
  g_GraphicsDeviceCaps.powerOfTwoOnly = 0;
  // Without the power of two rule a plain image gets its exact size, while a block image still
  // rounds up to whole blocks of 4: 6 becomes 8 in the next check.
  EXPECT_EQ(Sizes(640, 0), std::vector<int>{640});
  EXPECT_EQ(Sizes(6, 0, 1), std::vector<int>{8});
}

/// A GPU back end that accepts every texture, so the hardware paths of the graph code can run.
class FakeHardware : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handle type has to exist before a test can make a graph. GraphDataSize reserves room for
    // kInlineDrawTiles draw tiles in each handle, and a graph with more needs a larger block.
    ASSERT_EQ(InitHandleType(kHandleTypeGraph, GraphDataSize(kInlineDrawTiles), kGraphHandleMaximum, nullptr,
                             DeleteGraphCallback, u"Graph"),
              0);
    g_ActiveGraphicsSystem = kGraphicsD3D11;
    g_HardwareGraphicsReady = 1;
    g_GraphicsDeviceCaps = {};
    g_GraphicsDeviceCaps.maxTextureSize = 2048;
    g_GraphicsDeviceCaps.powerOfTwoOnly = 1;
    // The comma expression counts the call and then returns 0 for success. The hook creates
    // nothing, so the tests look at the tile records and the counts, not at textures.
    g_D3D11BackEnd.CreateOrigTexture = [](GRAPHORIG*, int) { return ++created, 0; };
    g_D3D11BackEnd.ReleaseOrigTexture = [](GRAPHORIG*) { return ++released, 0; };
  }
  void TearDown() override {
    (void)TermHandleType(kHandleTypeGraph);  // fails only for a type never set up
    // Clears the whole hook table, including hooks a single test added for itself. It comes after
    // the handle type has ended, so that anything released by that step still finds
    // ReleaseOrigTexture in place.
    g_D3D11BackEnd = {};
    g_ActiveGraphicsSystem = kGraphicsSoftware;
    g_HardwareGraphicsReady = 0;
  }
  // Makes an empty graph of 32 bits and returns its handle, or -1 when the size is refused. A
  // max_texture of 0 leaves the device's 2048 as the limit; a smaller value such as 256 forces
  // several tiles for a modest image.
  HandleValue Graph(int width, int height, int max_texture = 0) {
    GRAPHCREATEPARAM settings;
    InitGraphCreateParamDefault(&settings, 32, 0, 0);
    settings.maxTextureSize = max_texture;
    return CreateEmptyGraphHandle(&settings, width, height, 0, 0, 0, 0, 0);
  }
  // Static because the hooks capture nothing and still have to reach the counters. SetUp does not
  // set them back, so they count over the whole run of the process.
  static inline int created = 0, released = 0;
};

TEST_F(FakeHardware, AScreenSizedImageTakesOnePowerOfTwoTexture) {
  const HandleValue graph = Graph(640, 480);
  ASSERT_GE(graph, 0);
  const GRAPHDATA* data = GetGraphData(graph);
  ASSERT_EQ(data->orig->tileCount, 1);
  const GRAPHTEXTILE& tile = data->orig->tiles[0];
  // 640 and 480 round up to 1024 and 512. The texture is larger than the image, so usedWidth
  // records the part that holds picture.
  EXPECT_EQ(tile.textureWidth, 1024);
  EXPECT_EQ(tile.textureHeight, 512);
  EXPECT_EQ(tile.usedWidth, 640);
  ASSERT_EQ(data->drawTileCount, 1);
  const GRAPHDRAWTILE& draw = data->drawTiles[0];
  EXPECT_EQ(draw.partWidth, 640);
  // Texture coordinates are fractions of the texture, not of the image: 640 / 1024 is 0.625 and
  // 480 / 512 is 0.9375. Using 1 here would draw the unused margin as well.
  EXPECT_FLOAT_EQ(draw.vertex[3][2], 640.0f / 1024);  // bottom-right u
  EXPECT_FLOAT_EQ(draw.vertex[3][3], 480.0f / 512);
  EXPECT_EQ(std::vector<int>(draw.diagonal, draw.diagonal + 4), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(created, 1);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  EXPECT_EQ(released, 1);
}

TEST_F(FakeHardware, ASubGraphAcrossATileSeamDrawsFromBothTextures) {
  const HandleValue graph = Graph(800, 64, 512);  // Columns of 512, 256 and 32.
  ASSERT_GE(graph, 0);
  ASSERT_EQ(GetGraphData(graph)->orig->tileCount, 3);
  // The part spans columns 500 to 559 and the first texture ends at 511, so 12 columns come from
  // the first and 48 from the start of the second. Destination positions count from the part's own
  // left edge, source positions from the left edge of the texture.
  const HandleValue part = CreateSubGraph(500, 0, 60, 64, graph);
  ASSERT_GE(part, 0);
  const GRAPHDATA* data = GetGraphData(part);
  ASSERT_EQ(data->drawTileCount, 2);
  const GRAPHDRAWTILE& left = data->drawTiles[0];
  const GRAPHDRAWTILE& right = data->drawTiles[1];
  EXPECT_EQ(std::vector<int>({left.destX, left.srcX, left.partWidth}), std::vector<int>({0, 500, 12}));
  EXPECT_EQ(std::vector<int>({right.destX, right.srcX, right.partWidth}), std::vector<int>({12, 0, 48}));
  // The draw tiles point into the tile array of the shared image, so a sub graph needs no textures
  // of its own.
  EXPECT_EQ(left.tile, &data->orig->tiles[0]);
  EXPECT_EQ(right.tile, &data->orig->tiles[1]);
}

TEST_F(FakeHardware, ManyVisibleTilesGrowTheHandleBlock) {
  const HandleValue graph = Graph(800, 800, 256);  // 256, 256, 256 and 32 on each axis.
  ASSERT_GE(graph, 0);
  const GRAPHDATA* data = GetGraphData(graph);
  ASSERT_EQ(data->drawTileCount, 16);
  // Tile 15 is the last of 4 rows of 4, so it starts at 3 * 256 = 768 on both axes and has 32
  // pixels left. It is fetched through GraphDrawTiles because the list may have outgrown the array
  // inside the handle; the accessor takes a non-const pointer, hence the cast.
  const GRAPHDRAWTILE& last = GraphDrawTiles(const_cast<GRAPHDATA*>(data))[15];
  EXPECT_EQ(last.destX, 768);
  EXPECT_EQ(last.destY, 768);
  EXPECT_EQ(last.partWidth, 32);
  EXPECT_EQ(last.tile, &data->orig->tiles[15]);
}

TEST_F(FakeHardware, SquareOnlyDevicesCutWideTexturesIntoSquares) {
  g_GraphicsDeviceCaps.squareOnly = 1;
  const HandleValue graph = Graph(640, 480);
  ASSERT_GE(graph, 0);
  const GRAPHORIG& orig = *GetGraphData(graph)->orig;
  ASSERT_EQ(orig.tileCount, 2);
  // Rounding gives 1024 x 512, which is then cut into two 512 squares. The first is full and the
  // second holds the remaining 640 - 512 = 128 columns.
  EXPECT_EQ(std::vector<int>({orig.tiles[0].x, orig.tiles[0].textureWidth, orig.tiles[0].usedWidth}),
            std::vector<int>({0, 512, 512}));
  EXPECT_EQ(std::vector<int>({orig.tiles[1].x, orig.tiles[1].textureWidth, orig.tiles[1].usedWidth}),
            std::vector<int>({512, 512, 128}));
  EXPECT_EQ(GetGraphData(graph)->drawTileCount, 2);

  // 2048 x 8 is cut into 256 squares, as many as an image may have; 4096 x 1 would need 4096 of them, and an image
  // held in only some of its columns is refused.
  const HandleValue most = Graph(2048, 8);
  ASSERT_GE(most, 0);
  EXPECT_EQ(GetGraphData(most)->orig->tileCount, kMaxGraphTiles);
  // The last of 256 squares, each 8 wide, starts at 255 * 8 = 2040, which shows that the squares
  // reach the right edge.
  EXPECT_EQ(GetGraphData(most)->orig->tiles[kMaxGraphTiles - 1].x, 2040);
  EXPECT_EQ(Graph(4096, 1), -1);
}

TEST_F(FakeHardware, ASquareOnlyDeviceOfAnySizeGivesEveryColumnATexture) {
  // 640 x 480 in squares of 480: one whole square and one more for the last 160 columns, not 640 / 480 - 1 = 0 more.
  g_GraphicsDeviceCaps.powerOfTwoOnly = 0;
  g_GraphicsDeviceCaps.squareOnly = 1;
  const HandleValue graph = Graph(640, 480);
  ASSERT_GE(graph, 0);
  const GRAPHORIG& orig = *GetGraphData(graph)->orig;
  ASSERT_EQ(orig.tileCount, 2);
  EXPECT_EQ(std::vector<int>({orig.tiles[1].x, orig.tiles[1].textureWidth, orig.tiles[1].usedWidth}),
            std::vector<int>({480, 480, 160}));
  ASSERT_EQ(GetGraphData(graph)->drawTileCount, 2);
  // The second part begins where the first ends, and 480 + 160 = 640, so the draw has neither a
  // gap nor an overlap.
  EXPECT_EQ(GetGraphData(graph)->drawTiles[1].destX, 480);
  EXPECT_EQ(GetGraphData(graph)->drawTiles[1].partWidth, 160);
}

TEST_F(FakeHardware, ADrawTargetThatNeedsSeveralTexturesIsRefused) {
  GRAPHCREATEPARAM settings;
  InitRenderTargetCreateParam(&settings, 32, 0);
  settings.maxTextureSize = 256;
  // 300 columns cannot fit in one texture of at most 256, and a draw target must lie in a single
  // texture. The 200 x 100 target in the next check does fit in one.
  EXPECT_EQ(CreateEmptyGraphHandle(&settings, 300, 100, 0, 0, 0, 0, 0), -1);
  EXPECT_GE(CreateEmptyGraphHandle(&settings, 200, 100, 0, 0, 0, 0, 0), 0);
  // A square-only device holds 256 x 128 in two squares, of which a draw target could be drawn into one.
  g_GraphicsDeviceCaps.squareOnly = 1;
  EXPECT_EQ(CreateEmptyGraphHandle(&settings, 256, 128, 0, 0, 0, 0, 0), -1);
  // 128 x 128 is already one square, so the same device accepts it.
  EXPECT_GE(CreateEmptyGraphHandle(&settings, 128, 128, 0, 0, 0, 0, 0), 0);
}

TEST_F(FakeHardware, ABlockImageTravelsInWholeBlocksToATextureThatKeepsThem) {
  // FakeHardware starts no graphics system, so the flag is raised by hand for the transfer and
  // lowered again at the end, since TearDown does not touch it.
  g_GraphicsSystem.started = 1;
  // Static so that the hook, which captures nothing, can store the rectangle it was given.
  static int sent[4] = {};
  g_D3D11BackEnd.GetBlockImageConversion = [](GRAPHORIG*, int, int, int* colour, int*) { return *colour = 0, 0; };
  g_D3D11BackEnd.BltBaseImageToGraph = [](const int* rect, int, int, int, const BASEIMAGE*, const BASEIMAGE*, int, int,
                                          int, int) { return std::copy(rect, rect + 4, sent), 0; };
  const HandleValue graph = Graph(8, 8);
  // A 6 x 6 image of the first block type: two blocks of 8 bytes a row, read as 8 x 8.
  uint8_t blocks[2 * 2 * 8] = {};
  BASEIMAGE dxt{};
  dxt.format.type = 1;
  dxt.width = dxt.height = 6;
  dxt.pitch = 16;
  dxt.pixels = blocks;
  const int rect[4] = {1, 1, 5, 5};
  EXPECT_EQ(BltBmpOrBaseImageToGraph3(rect, 0, 0, graph, &dxt, nullptr, 0, 0, kTransferIntoGraph, 0), 0);
  // Each edge moves up to the next multiple of 4: 1 becomes 4 and 5 becomes 8. The back end
  // therefore gets one whole block and never a cut through one.
  EXPECT_EQ(std::vector<int>(sent, sent + 4), (std::vector<int>{4, 4, 8, 8}));
  g_GraphicsSystem.started = 0;
}

TEST_F(FakeHardware, AFillThroughAnImageLeavesWhereTheGraphIsRestoredFrom) {
  // A graph that is no draw target is filled by a transfer of a filled image; the image offset, which the default
  // restore copies the graph's part of its source from, stays where its own transfer put it.
  g_GraphicsSystem.started = 1;
  g_D3D11BackEnd.BltBaseImageToGraph = [](const int*, int, int, int, const BASEIMAGE*, const BASEIMAGE*, int, int, int,
                                          int) { return 0; };
  const HandleValue graph = Graph(64, 64);
  BASEIMAGE image = MakeImage(100, 100, Pattern);
  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, 5, 6, graph, 0, 0), 0);
  ASSERT_EQ(FillGraphRect(graph, 10, 20, 8, 8, 1, 2, 3, 255), 0);
  const GRAPHDATA* data = GetGraphData(graph);
  // The transfer placed the image at 5, 6 and the fill began at 10, 20. If the fill recorded its
  // own position, the offsets would read 10 and 20 here.
  EXPECT_EQ(std::vector<int>({data->imageOffsetX, data->imageOffsetY}), std::vector<int>({5, 6}));
  EXPECT_EQ(data->imageOffsetYF, 6.0f);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  g_GraphicsSystem.started = 0;
}

using GraphHandles = SoftwareGraphics;

TEST_F(GraphHandles, SubGraphsClipToTheirSourceAndAddUpTheirOffsets) {
  const HandleValue source = MakeEmptyGraph(64, 64, 0);
  ASSERT_GE(source, 0);
  const HandleValue clipped = CreateSubGraph(0, 0, 100, 100, source);
  int width = 0, height = 0;
  ASSERT_EQ(GetGraphDimensions(clipped, &width, &height), 0);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 64);
  // Column 64 is the first one past a 64 wide image, so nothing is left after clipping and the
  // call fails, unlike the oversized request above, which is cut down to fit.
  EXPECT_EQ(CreateSubGraph(64, 0, 8, 8, source), -1);
  EXPECT_EQ(CreateSubGraph(-1, 0, 8, 8, source), -1);
  EXPECT_EQ(CreateSubGraph(0, 0, -8, 8, source), -1) << "a negative size would view memory outside the image";
  EXPECT_EQ(CreateSubGraph(0, 0, 8, -8, source), -1);

  const HandleValue middle = CreateSubGraph(10, 20, 40, 40, source);
  const HandleValue inner = CreateSubGraph(5, 6, 10, 10, middle);
  ASSERT_GE(inner, 0);
  const GRAPHDATA* data = GetGraphData(inner);
  // Offsets add up through the chain to a position in the shared image: 10 + 5 = 15 and 20 + 6 =
  // 26. The inner graph refers to that image directly, so it does not depend on the middle handle.
  EXPECT_EQ(data->x, 15);
  EXPECT_EQ(data->y, 26);
  EXPECT_EQ(data->imageOffsetX, 15);
  EXPECT_EQ(data->orig, GetGraphData(source)->orig);
  // A transfer from the far end of the int range leaves the offset there; a part of that graph holds it, not wraps.
  BASEIMAGE image = MakeImage(8, 8, Pattern);
  ASSERT_EQ(BltBaseImageToGraph(&image, nullptr, INT_MAX, INT_MIN, middle, 0, 0), 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  const HandleValue far_part = CreateSubGraph(5, 6, 10, 10, middle);
  ASSERT_GE(far_part, 0);
  // INT_MAX + 5 would overflow, so the sum stays at INT_MAX. INT_MIN + 6 is within range and is
  // kept exactly.
  EXPECT_EQ(GetGraphData(far_part)->imageOffsetX, INT_MAX);
  EXPECT_EQ(GetGraphData(far_part)->imageOffsetY, INT_MIN + 6);

  ASSERT_EQ(FillGraph(source, 0x12, 0x34, 0x56, 255), 0);
  (void)DeleteGraphHandle(source);  // A handle already gone is nothing to delete.
  (void)DeleteGraphHandle(middle);  // A handle already gone is nothing to delete.
  ASSERT_TRUE(IsValidGraphHandle(inner));
  // Pixel 9, 9 of the inner graph is pixel 24, 35 of the source, which the fill reached before
  // both other handles were deleted.
  EXPECT_EQ(Pixel(inner, 9, 9), 0x123456u) << "the shared image lives as long as a graph uses it";
}

TEST_F(GraphHandles, DeletingAGraphTellsItsFlagAndForgetsItAsBlendImage) {
  const HandleValue graph = MakeEmptyGraph(16, 16, 0);
  // Starts at 7, a value neither call writes, so the 0 after registration and the 1 after deletion
  // are both seen to be real writes.
  int deleted = 7;
  ASSERT_EQ(SetGraphDeleteFlagPointer(graph, &deleted), 0);
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(SetBlendGraphWithParam(graph, 10, 20), 0);
  ASSERT_EQ(softBlendGraph, &GetGraphData(graph)->orig->softImage);
  // This graph uses the same image as the blend graph. Deleting it must leave the blend setting
  // alone, so the decision cannot rest on the image pointer alone.
  const HandleValue sharing = CreateSubGraph(0, 0, 8, 8, graph);
  EXPECT_EQ(DeleteGraphHandle(sharing), 0);
  EXPECT_EQ(softBlendGraph, &GetGraphData(graph)->orig->softImage) << "the blend graph itself is still there";
  ASSERT_EQ(SetDrawTarget(graph), 0);
  EXPECT_EQ(DeleteGraphHandle(graph), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(softBlendGraph, nullptr) << "text and tiled drawing would read the freed image";
  EXPECT_EQ(g_DrawSettings.blendGraph, -1);
  // Deleting the current draw target moves drawing back to the screen, in both the handle and the
  // software image pointer, so later draws do not write into freed memory.
  EXPECT_EQ(GetDrawTarget(), -4);
  EXPECT_EQ(softDrawTarget, &g_GraphicsSystem.softScreen);
  EXPECT_EQ(DeleteGraphHandle(graph), -1);
  EXPECT_EQ(GetGraphData(graph), nullptr);
}

TEST_F(GraphHandles, DeleteAllKeepsGlyphPagesAndInternalDeletesOnlyInternal) {
  GRAPHCREATEPARAM settings;
  InitGraphCreateParam(&settings);
  settings.keepOnDeleteAll = 1;
  const HandleValue page = CreateEmptyGraphHandle(&settings, 8, 8, 0, 0, 0, 0, 0);
  const HandleValue plain = MakeEmptyGraph(8, 8, 0);
  const HandleValue white = GetWhiteGraph();
  ASSERT_GE(white, 0);
  // The white graph is made on first request and then reused, so a second request returns the same
  // handle.
  EXPECT_EQ(GetWhiteGraph(), white);
  EXPECT_EQ(Pixel(white, 7, 7), 0xFFFFFFu);

  ASSERT_EQ(DeleteInternalGraphs(), 0);
  EXPECT_FALSE(IsValidGraphHandle(white));
  EXPECT_TRUE(IsValidGraphHandle(plain));
  EXPECT_GE(GetWhiteGraph(), 0) << "made again after its deletion";

  ASSERT_EQ(DeleteAllGraphs(), 0);
  EXPECT_TRUE(IsValidGraphHandle(page));
  EXPECT_FALSE(IsValidGraphHandle(plain));
  // The count of 1 is the kept page. It also shows that the white graph made again just above went
  // with the rest, though its handle was not stored.
  EXPECT_EQ(GetGraphHandleCount(), 1);
}

TEST(GraphDeletion, WithoutTheGraphTypeTheDeletionsFail) {
  // Only the ShadowMap type is there, so its deletion alone would pass.
  ASSERT_EQ(RegisterShadowMapHandleType(), 0);
  EXPECT_EQ(DeleteAllGraphs(), -1);
  EXPECT_EQ(DeleteInternalGraphs(), -1);
  (void)TermHandleType(kHandleTypeShadowMap);  // fails only for a type never set up
}

TEST_F(GraphHandles, DimensionsOfScreensGraphsAndOtherHandles) {
  int width = 0, height = 0;
  EXPECT_EQ(GetGraphDimensions(-2, &width, &height), 0);
  EXPECT_EQ(width, 320);
  // Either output may be null when the caller wants just the other one.
  EXPECT_EQ(GetGraphDimensions(-4, nullptr, &height), 0);
  EXPECT_EQ(height, 240);
  const HandleValue graph = MakeEmptyGraph(30, 20, 0);
  EXPECT_EQ(GetGraphTextureDims(graph, &width, &height), 0);
  EXPECT_EQ(width, 30);
  // The handle type sits in the bits from 26 up. This builds a well-formed handle value of another
  // type, which has to be refused by its type and not merely for being out of range.
  const HandleValue not_a_graph = (kHandleTypeFont << 26) | 1;
  EXPECT_EQ(GetGraphDimensions(not_a_graph, &width, &height), -1);
  // Some negative values name screens, as -2 and -4 do above, but -1 is the failure value and has
  // no dimensions.
  EXPECT_EQ(GetGraphDimensions(-1, &width, &height), -1);
}

TEST_F(GraphHandles, EveryGraphCallRefusesADeletedOrForeignHandle) {
  const HandleValue deleted = MakeEmptyGraph(16, 16, 1);
  ASSERT_EQ(DeleteGraphHandle(deleted), 0);
  const HandleValue foreign = (kHandleTypeFont << 26) | 1;
  BASEIMAGE image = MakeImage(4, 4, Pattern);
  const int rect[4] = {0, 0, 4, 4};
  BASEIMAGE view{};
  int flag = 0, width = 0;
  const auto bmp = testing::MakeBmp(16, 16, Pattern);
  // Each entry is brought to the same answer, -1 for a refusal, so one loop can check them all.
  // Calls that answer 0 for no have 1 subtracted, and a null pointer is mapped to -1.
  const std::function<int(HandleValue)> calls[] = {
      [](HandleValue h) { return GetGraphData(h) == nullptr ? -1 : 0; },
      [](HandleValue h) { return IsValidGraphHandle(h) - 1; },
      [&](HandleValue h) { return GetGraphDimensions(h, &width, nullptr); },
      [&](HandleValue h) { return GetGraphTextureDims(h, &width, nullptr); },
      [](HandleValue h) { return CreateSubGraph(0, 0, 4, 4, h); },
      [](HandleValue h) { return SetupGraphDrawInfo(h, 0, 0); },
      [](HandleValue h) { return SetGraphInternalFlag(h, 1); },
      [&](HandleValue h) { return SetGraphDeleteFlagPointer(h, &flag); },
      [](HandleValue h) { return SetGraphRestoreFileName(h, u"x.bmp", 0, 0, 0, -1, 0); },
      [](HandleValue h) { return DeleteGraphHandle(h); },
      [](HandleValue h) { return FillGraph(h, 1, 2, 3, 255); },
      [](HandleValue h) { return FillGraphRect(h, 0, 0, 2, 2, 1, 2, 3, 255); },
      [&](HandleValue h) { return BltBaseImageToGraph(&image, nullptr, 0, 0, h, 0, 0); },
      [&](HandleValue h) { return BltBaseImageToGraph2(&image, nullptr, rect, 0, 0, h, 0, 0); },
      [&](HandleValue h) { return BltBmpOrBaseImageToGraph3(rect, 0, 0, h, &image, nullptr, 0, 0, 0, 0); },
      [](HandleValue h) { return CopyDrawTargetToGraph(0, 0, 16, 16, h); },
      [](HandleValue h) { return BltScreenAreaToGraph(-2, 0, 0, 0, 0, 4, 4, 0, 0, h); },
      [&](HandleValue h) {
        return ReloadGraphFromFileImage(bmp.data(), static_cast<int>(bmp.size()), h, nullptr, 0, 0, 0);
      },
      [](HandleValue h) { return SetDrawTarget(h); },
      [](HandleValue h) { return SetBlendGraphHandle(h, 2); },
      [](HandleValue h) { return SetShaderTextureSlot(0, h); },
      [](HandleValue h) { return PlayGraphMovie(h, 1, 0); },
      [](HandleValue h) { return static_cast<int>(GetGraphMovieFrameTimeUs(h)); },
      [](HandleValue h) { return IsMultiSampleRenderTargetGraph(h) - 1; },
  };
  // Taken after the deletion, so the later comparison catches a call that makes a graph, such as
  // CreateSubGraph, and then still reports failure.
  const int handles_before = GetGraphHandleCount();
  for (const HandleValue handle : {deleted, foreign}) {
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](handle), -1) << "call " << i << " on " << handle;
  }
  EXPECT_EQ(GetGraphHandleCount(), handles_before) << "nothing was made for a refused handle";
  EXPECT_EQ(GetDrawTarget(), kDrawTargetFrontScreen);
  // The lock takes any value that is not a live graph for the screen.
  ASSERT_EQ(LockGraphToBaseImage(rect, &view, deleted, 0, 0, 0, 0), 0);
  EXPECT_EQ(view.format.bytes_per_pixel, 4);
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphHandles, RestoreRecordsAreSharedAndCopied) {
  BASEIMAGE image = MakeImage(4, 4, Pattern);
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  ASSERT_GE(graph, 0);
  GRAPHRESTOREDATA* record = GetGraphData(graph)->restoreData;
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->baseImage, nullptr);
  // The record holds its own copy of the pixels: another address, the same bytes over 4 rows of
  // the pitch. The caller can then release its image without harming a later restore.
  EXPECT_NE(record->baseImage->pixels, image.pixels);
  EXPECT_EQ(std::memcmp(record->baseImage->pixels, image.pixels, static_cast<size_t>(image.pitch) * 4), 0);
  const HandleValue part = CreateSubGraph(1, 1, 2, 2, graph);
  EXPECT_EQ(GetGraphData(part)->restoreData, record);
  // The sub graph shares the record instead of copying it, so the count goes from 1 to 2, and
  // deleting one graph takes it back to 1 without freeing what the other still uses.
  EXPECT_EQ(record->refCount, 2);
  (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
  EXPECT_EQ(GetGraphData(part)->restoreData->refCount, 1);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
}

TEST_F(GraphHandles, AnEmptyGraphCanBeSetUpByALoaderThread) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  GRAPHCREATEPARAM settings;
  InitGraphCreateParam(&settings);
  // The 1 near the end asks for set-up on a loader thread. The handle is valid at once, but its
  // data is complete only when the job has run, so the test goes through GetGraphData before it
  // looks at any field.
  const HandleValue graph = CreateEmptyGraphHandle(&settings, 24, 12, 0, 0, 0, 1, 0);
  ASSERT_GE(graph, 0);
  const GRAPHDATA* data = GetGraphData(graph);  // Waits for the job.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(IsHandleASyncLoading(graph), 0);
  ASSERT_NE(data->orig, nullptr);
  EXPECT_EQ(data->width, 24);
  EXPECT_TRUE(MemImg_IsValid(&data->softImage));
  EXPECT_EQ(data->head.async_result, 0);

  // A width of 0 fails inside the job, after the handle has been handed out, so the failure shows
  // as missing data and not in the returned value.
  const HandleValue failed = CreateEmptyGraphHandle(&settings, 0, 12, 0, 0, 0, 1, 0);
  EXPECT_EQ(GetGraphData(failed), nullptr) << "a set-up that fails deletes its graph";
  (void)CloseASyncLoadThreads();  // always 0
  (void)TermASyncLoad();          // refused only when never set up
}

}  // namespace
}  // namespace ReZev
