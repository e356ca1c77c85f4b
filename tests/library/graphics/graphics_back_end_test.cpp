/*
 * Checks how the Graphics_Hardware_ calls pick a back end and what they make of its result. The
 * tests put lambdas into the g_D3D9BackEnd and g_D3D11BackEnd tables, set g_ActiveGraphicsSystem
 * and call the entry points, so no device is needed. With software active a call does nothing or
 * gives a fixed answer; with a GPU system active it goes to that system's table, where an entry
 * may be empty.
 */
#include "library/graphics/graphics_back_end.h"

#include <gtest/gtest.h>

#include "library/graphics/graph.h"
#include "library/graphics/graph_movie.h"
#include "library/graphics/graphics_system.h"
#include "library/movie/movie_system.h"

namespace ReZev {
namespace {

// Clears both tables and returns to software drawing on every way out of a test, so that no lambda
// is left for the next one. It does not touch the calls counter.
struct Restore {
  ~Restore() {
    g_D3D9BackEnd = {};
    g_D3D11BackEnd = {};
    g_ActiveGraphicsSystem = kGraphicsSoftware;
  }
};

// Nothing sets this back to 0: the first test must leave it at 0, and the second relies on that
// before its single counted call makes it 1.
int calls = 0;

TEST(BackEndDispatch, WithoutAGpuBackEndEveryEntryDoesNothing) {
  Restore restore;
  // The comma operator counts the call and then yields the result, so a body that ran by mistake
  // would show both in calls and in the value returned.
  g_D3D11BackEnd.IsDeviceCreated = [] { return ++calls, 1; };
  g_D3D11BackEnd.AfterInitialize = [] { return ++calls, -1; };
  g_D3D9BackEnd.ReleaseAllWorkObjects = [] { return ++calls, 0; };
  GRAPHORIG orig{};
  EXPECT_EQ(Graphics_Hardware_IsDeviceCreated(), 0);
  EXPECT_EQ(Graphics_Hardware_AfterInitialize(), 0);
  EXPECT_EQ(Graphics_Hardware_CreateOrigTexture(&orig, 0), 0);
  EXPECT_EQ(Graphics_Hardware_ReleaseShaderConstantBuffer(nullptr), 0);
  EXPECT_EQ(Graphics_Hardware_ReleaseAllWorkObjects(), 0);
  Graphics_Hardware_TerminateDevice();
  Graphics_Hardware_CheckDeviceLost();
  EXPECT_EQ(calls, 0);
  // The dialog mode is stored even with no GPU back end active, so the get returns the 1 just set.
  EXPECT_EQ(Graphics_SetGdiDialogMode(1), 0);
  EXPECT_EQ(Graphics_GetGdiDialogMode(), 1);
}

TEST(BackEndDispatch, TheActiveTypeChoosesTheBodyAndFailuresBecomeMinusOne) {
  Restore restore;
  g_D3D11BackEnd.IsDeviceCreated = [] { return 1; };
  g_D3D11BackEnd.AfterInitialize = [] { return -7; };
  g_D3D11BackEnd.FlushVertexBatch = [](int async) { return 40 + async; };
  g_D3D11BackEnd.ReleaseShaderConstantBuffer = [](void*) { return 0; };
  g_D3D9BackEnd.AfterInitialize = [] { return 3; };
  g_D3D9BackEnd.ReleaseAllWorkObjects = [] { return ++calls, 0; };

  g_ActiveGraphicsSystem = kGraphicsD3D11;
  EXPECT_EQ(Graphics_Hardware_IsDeviceCreated(), 1);
  EXPECT_EQ(Graphics_Hardware_AfterInitialize(), -1);
  EXPECT_EQ(Graphics_Hardware_FlushVertexBatch(1), 41) << "the asynchronous flag passes through untouched";
  EXPECT_EQ(Graphics_Hardware_ReleaseShaderConstantBuffer(nullptr), 0);
  EXPECT_EQ(Graphics_Hardware_ReleaseAllWorkObjects(), 0);
  EXPECT_EQ(calls, 0) << "the work-object caches exist on the older back end only";

  g_ActiveGraphicsSystem = kGraphicsD3D9;
  EXPECT_EQ(Graphics_Hardware_IsDeviceCreated(), 0) << "no body: 0";
  EXPECT_EQ(Graphics_Hardware_AfterInitialize(), 0) << "a positive result is success";
  // The body set in the D3D11 table is not borrowed while D3D9 is active. A missing body gives -1
  // here, but 0 for IsDeviceCreated above.
  EXPECT_EQ(Graphics_Hardware_ReleaseShaderConstantBuffer(nullptr), -1);
  EXPECT_EQ(Graphics_Hardware_ReleaseAllWorkObjects(), 0);
  EXPECT_EQ(calls, 1);
}

TEST(BackEndDispatch, BlockImagesAreDecompressedUnlessTheBackEndKeepsThem) {
  Restore restore;
  int colour = -1, alpha = -1;
  (void)Graphics_Hardware_GetBlockImageConversion(nullptr, 1, -1, &colour, &alpha);  // Always 0.
  EXPECT_EQ(colour, 1);
  g_ActiveGraphicsSystem = kGraphicsD3D11;
  // Type 1 is passed below, so this writes 0 over the 1 left by the first call.
  g_D3D11BackEnd.GetBlockImageConversion = [](GRAPHORIG*, int type, int, int* c, int*) {
    *c = type == 2 ? 1 : 0;
    return 0;
  };
  (void)Graphics_Hardware_GetBlockImageConversion(nullptr, 1, -1, &colour, &alpha);  // Always 0.
  EXPECT_EQ(colour, 0);
}

TEST(BackEndDispatch, ShapesReachTheActiveBodyAndAMissingBodyIsAFailure) {
  Restore restore;
  // Static, so the lambda can write it without a capture and it starts as zeros.
  static int box[5];
  g_D3D11BackEnd.DrawFillBox = [](int x1, int y1, int x2, int y2, uint32_t color) {
    box[0] = x1, box[1] = y1, box[2] = x2, box[3] = y2, box[4] = static_cast<int>(color);
    return 1;
  };
  EXPECT_EQ(Graphics_Hardware_DrawFillBox(1, 2, 3, 4, 5), 0);  // Nothing happens without a GPU back end.
  EXPECT_EQ(box[4], 0);
  EXPECT_EQ(Graphics_Hardware_GetDrawTargetPixel(0, 0), -1);
  g_ActiveGraphicsSystem = kGraphicsD3D11;
  // The body returns 1, which is reported as 0 like other positive results.
  EXPECT_EQ(Graphics_Hardware_DrawFillBox(1, 2, 3, 4, 5), 0);
  EXPECT_EQ(box[0] + box[1] + box[2] + box[3], 10);
  EXPECT_EQ(box[4], 5);
  // A back end that cannot draw the shape has not drawn it.
  EXPECT_EQ(Graphics_Hardware_DrawOvalRing(0, 0, 4, 4, 0, 2), -1);
  g_D3D11BackEnd.Mask_BeginDraw = nullptr;  // A back end without the body.
  EXPECT_EQ(Graphics_Hardware_Mask_BeginDraw(box), -1);
  EXPECT_EQ(Graphics_Hardware_GetDrawTargetPixel(0, 0), -1);
  g_ActiveGraphicsSystem = kGraphicsD3D9;
  EXPECT_EQ(Graphics_Hardware_DrawFillBox(1, 2, 3, 4, 5), -1);
}

// No back end copies a Theora frame on the device: every one says so, and the frame is shown another way.
TEST(BackEndDispatch, ATheoraFrameNoBackEndCopiedIsNotReportedAsCopied) {
  Restore restore;
  MOVIEHANDLE movie{};
  movie.theora = 1;
  GRAPHDATA graph{};
  for (const int system : {kGraphicsSoftware, kGraphicsD3D9, kGraphicsD3D11}) {
    g_ActiveGraphicsSystem = system;
    EXPECT_EQ(Graphics_Hardware_CopyTheoraFrameToGraph(&movie, &graph), -1) << system;
  }
}

}  // namespace
}  // namespace ReZev
