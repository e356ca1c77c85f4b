/*
 * Drives the Direct3D 11 vertex batch through real draw calls and reads the results from the draw
 * counter, the screen and the shared batch state. Shapes and sprites reserve vertices in one
 * buffer, and these become a draw when the batch is flushed, when the buffer would fill up or when
 * the topology changes. The batch and the draw cache are globals, so a test that counts draws
 * flushes earlier vertices first or takes its starting count after they were queued. The last test
 * covers the input layouts for models.
 */
#include "library/d3d11/d3d11_vertex_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>

#include "library/d3d11/d3d11_graph_draw.h"
#include "library/d3d11/d3d11_shapes.h"
#include "library/system/library.h"
#include "tests/library/d3d11/d3d11_draw_fixture.h"

namespace ReZev::d3d11_test {
namespace {

using VertexBatch = D3D11Draw;

TEST_F(VertexBatch, AThousandSpritesOfOneTextureTakeThreeDraws) {
  TestGraph sprite(4, 4, std::vector<uint32_t>(16, 0xFF3060C0), 8, 8);
  // Flushing this first sprite before the count is read keeps it out of the total, so only the
  // thousand below are measured.
  ASSERT_EQ(Graphics_D3D11_Graph_Draw(0, 0, 0, 0, sprite.Data(), nullptr, 0, 1), 0);  // Builds the programs.
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
  const uint64_t before = D3D11Api_GetDrawCount();
  for (int i = 0; i < 1000; ++i) {
    // Both coordinates stay within 0 to 27: sprite 999 lands at x = 19, y = 35 % 28 = 7.
    const int x = i % 28, y = i / 28 % 28;
    ASSERT_EQ(
        Graphics_D3D11_Graph_Draw(x, y, static_cast<float>(x), static_cast<float>(y), sprite.Data(), nullptr, 0, 1), 0);
  }
  // Draws the remainder: 6000 - 2 * 2334 = 1332 vertices. As 2334 is 389 * 6, no sprite is split
  // between two batches.
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
  // 6000 vertices of 28 bytes: two full batches of 2334 and the rest.
  EXPECT_EQ(D3D11Api_GetDrawCount() - before, 3u);
  // Shows that the batches put pixels on the screen and did not merely raise the counter; sprites
  // placed at 7 to 10 on both axes cover this pixel.
  EXPECT_EQ(Screen()[static_cast<size_t>(10 * kSize + 10)], 0xFF3060C0u);
}

TEST_F(VertexBatch, FlushesBeforeReachingItsCapacity) {
  // Prepares untextured drawing: vertex kind 0.
  ASSERT_EQ(Graphics_D3D11_Shape_DrawFillBox(0, 0, 1, 1, 0xFFFFFFFF), 0);
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
  ASSERT_EQ(g_D3D11DrawCache.batchTextureKind, 0);
  // Reserving alone advances the count, so this brings an empty batch to 3270 without writing a
  // vertex.
  ASSERT_NE(Graphics_D3D11_VertexBatch_Reserve(D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, 3270), nullptr);
  const uint64_t before = D3D11Api_GetDrawCount();
  ASSERT_EQ(Graphics_D3D11_Shape_DrawFillBox(2, 2, 6, 6, 0xFFFFFFFF), 0);  // 3270 + 6 reaches 3276.
  EXPECT_EQ(D3D11Api_GetDrawCount() - before, 1u);
  // The 3270 reserved vertices went out in the one draw, and the box's own 6 start the next batch.
  EXPECT_EQ(g_D3D11VertexBatch.count, 6);
  // Another topology is a new batch too.
  ASSERT_EQ(Graphics_D3D11_Shape_DrawLine(1, 1, 5, 5, 0xFFFFFFFF), 0);
  // Lines cannot share a draw with triangles, so the box's 6 vertices are flushed and only the
  // line's 2 remain.
  EXPECT_EQ(g_D3D11VertexBatch.count, 2);
  EXPECT_EQ(g_D3D11VertexBatch.topology, D3D11_PRIMITIVE_TOPOLOGY::LINELIST);
}

TEST_F(VertexBatch, ARunTheEmptyBufferCannotHoldIsRefusedAndLeavesTheBatchAsItWas) {
  ASSERT_EQ(Graphics_D3D11_Shape_DrawFillBox(0, 0, 1, 1, 0xFFFFFFFF), 0);  // Kind 0: 3276 to a buffer.
  ASSERT_EQ(g_D3D11DrawCache.batchTextureKind, 0);
  const int count = g_D3D11VertexBatch.count;
  const std::byte* write = g_D3D11VertexBatch.write;
  // The box has left 6 vertices in the batch. 3276 is the first size refused, INT_MAX would
  // overflow if added to those 6, and -1 would slip past a check of the upper limit alone.
  for (const int n : {3276, 3277, INT_MAX, -1, INT_MIN}) {
    EXPECT_EQ(Graphics_D3D11_VertexBatch_Reserve(D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, n), nullptr) << n;
    // An unchanged count shows that the refusal comes before any flush; a flush would have set it
    // to 0.
    EXPECT_EQ(g_D3D11VertexBatch.count, count) << n;
    EXPECT_EQ(g_D3D11VertexBatch.write, write) << n;
  }
  // One fewer than the buffer takes still fits, after the batch so far is drawn.
  EXPECT_NE(Graphics_D3D11_VertexBatch_Reserve(D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST, 3275), nullptr);
  // 6 + 3275 passes the limit, so the 6 are drawn first and the count begins again from 0.
  EXPECT_EQ(g_D3D11VertexBatch.count, 3275);
}

TEST_F(VertexBatch, ASkippedOrDroppedBatchDrawsNothing) {
  ASSERT_EQ(Graphics_D3D11_Shape_DrawFillBox(2, 2, 6, 6, 0xFFFFFFFF), 0);
  // With this flag set, a flush still succeeds and empties the batch but issues no draw. It is
  // shared state, so it is cleared again before the next part.
  g_D3D11DrawCache.batchSkipDraw = 1;
  const uint64_t before = D3D11Api_GetDrawCount();
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
  EXPECT_EQ(D3D11Api_GetDrawCount(), before);
  EXPECT_EQ(g_D3D11VertexBatch.count, 0);
  g_D3D11DrawCache.batchSkipDraw = 0;

  // Once the library is asked to quit, a batch is thrown away as well.
  ASSERT_EQ(Graphics_D3D11_Shape_DrawFillBox(2, 2, 6, 6, 0xFFFFFFFF), 0);
  (void)SetQuitRequested();  // A store: always 0.
  ASSERT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), 0);
  (void)ClearQuitRequested();  // A store: always 0.
  // Still compared with the count taken before the first flush, so neither dropped batch may have
  // drawn.
  EXPECT_EQ(D3D11Api_GetDrawCount(), before);
  EXPECT_EQ(g_D3D11VertexBatch.count, 0);

  // Vertices written before the device came back are never drawn.
  ASSERT_EQ(Graphics_D3D11_Shape_DrawFillBox(2, 2, 6, 6, 0xFFFFFFFF), 0);
  // Reapplying the settings must empty the batch itself, since no flush comes between the box and
  // this call.
  ASSERT_EQ(Graphics_D3D11_ReapplyDrawSettings(), 0);
  EXPECT_EQ(g_D3D11VertexBatch.count, 0);
  const std::vector<uint32_t> screen = Screen();
  EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint32_t p) { return p == 0; }));
}

TEST_F(VertexBatch, WithoutADeviceTheBatchIsKept) {
  ASSERT_EQ(Graphics_D3D11_Shape_DrawFillBox(2, 2, 6, 6, 0xFFFFFFFF), 0);
  (void)Graphics_D3D11_VertexBatchBuffer_Release();  // Tear-down, which reports nothing a test reads.
  // Sets the count by hand so that the flush below has vertices pending, whatever releasing the
  // buffer did to it.
  g_D3D11VertexBatch.count = 6;
  (void)D3D11Api_ReleaseDevice();  // Tear-down, which reports nothing a test reads.
  EXPECT_EQ(Graphics_D3D11_FlushVertexBatch(-1, 0), -1);
  // A failed flush must not clear the count, unlike the skipped and quitting flushes, which return
  // 0 and empty the batch.
  EXPECT_EQ(g_D3D11VertexBatch.count, 6);
  ASSERT_EQ(D3D11Api_CreateDevice(), 0);
  // The vertices this number stood for went with the released buffer, so it must not carry over to
  // the new device.
  g_D3D11VertexBatch.count = 0;
}

TEST_F(VertexBatch, ModelLayoutsAreMadeOncePerPairAgainstTheModelSetsVertexShaders) {
  for (int meshType = 0; meshType < 2; ++meshType) {
    for (int skinning = 0; skinning < 3; ++skinning) {
      ASSERT_EQ(Graphics_D3D11_InputLayout_Model_Create(meshType, skinning), 0) << meshType << ' ' << skinning;
      ID3D11InputLayout* layout = Graphics_D3D11_InputLayout_Model(meshType, skinning);
      ASSERT_NE(layout, nullptr);
      // Creating the same pair again succeeds and keeps the existing layout, so pointers handed
      // out earlier stay valid.
      ASSERT_EQ(Graphics_D3D11_InputLayout_Model_Create(meshType, skinning), 0);
      EXPECT_EQ(Graphics_D3D11_InputLayout_Model(meshType, skinning), layout) << "made once";
    }
  }
  EXPECT_NE(Graphics_D3D11_InputLayout_Model(0, 0), Graphics_D3D11_InputLayout_Model(1, 2));
  // Mesh types run from 0 to 1 and skinning from 0 to 2, so each of these calls goes one past an
  // end. Creation reports -1, while the lookup gives null.
  EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(2, 0), -1);
  EXPECT_EQ(Graphics_D3D11_InputLayout_Model_Create(0, 3), -1);
  EXPECT_EQ(Graphics_D3D11_InputLayout_Model(2, 0), nullptr);
}

}  // namespace
}  // namespace ReZev::d3d11_test
