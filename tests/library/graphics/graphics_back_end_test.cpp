#include "library/graphics/graphics_back_end.h"

#include <gtest/gtest.h>

#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

struct Restore {
  ~Restore() {
    g_D3D9BackEnd = {};
    g_D3D11BackEnd = {};
    g_ActiveGraphicsSystem = kGraphicsSoftware;
  }
};

int calls = 0;

TEST(BackEndDispatch, WithoutAGpuBackEndEveryEntryDoesNothing) {
  Restore restore;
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
  EXPECT_EQ(Graphics_Hardware_ReleaseShaderConstantBuffer(nullptr), -1);
  EXPECT_EQ(Graphics_Hardware_ReleaseAllWorkObjects(), 0);
  EXPECT_EQ(calls, 1);
}

TEST(BackEndDispatch, BlockImagesAreDecompressedUnlessTheBackEndKeepsThem) {
  Restore restore;
  int colour = -1, alpha = -1;
  Graphics_Hardware_GetBlockImageConversion(nullptr, 1, -1, &colour, &alpha);
  EXPECT_EQ(colour, 1);
  g_ActiveGraphicsSystem = kGraphicsD3D11;
  g_D3D11BackEnd.GetBlockImageConversion = [](GRAPHORIG*, int type, int, int* c, int*) {
    *c = type == 2 ? 1 : 0;
    return 0;
  };
  Graphics_Hardware_GetBlockImageConversion(nullptr, 1, -1, &colour, &alpha);
  EXPECT_EQ(colour, 0);
}

}  // namespace
}  // namespace ReZev
