#include "library/d3d11/d3d11_device.h"

#include <gtest/gtest.h>

#include <string>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/graphics_system.h"
#include "support/files.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev {
namespace {

// The whole start-up on the software GL driver, with an 8 x 8 screen.
class D3D11StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    SetMainScreenSizeValue(8, 8);
  }
  void TearDown() override {
    Graphics_D3D11_Device_Terminate();
    EXPECT_EQ(d3d11_test::LiveObjects(), 0);
  }
  ::test::XDisplay x_{64, 64};
};

TEST_F(D3D11StartUp, StartsOnTheGpuAndEndsWithNoLiveObject) {
  ASSERT_EQ(Graphics_D3D11_TryStartUp(), 0);
  EXPECT_EQ(g_GraphicsCore.deviceReady, 1);
  EXPECT_EQ(g_GraphicsDeviceCaps.maxTextureSize, 16384);
  EXPECT_EQ(Graphics_D3D11_FinishStartUp(), 0);
  const D3D11WINDOWTARGET& screen = g_D3D11WindowTargets.targets[0];
  ASSERT_NE(screen.backBuffer, nullptr);
  EXPECT_EQ(screen.backBufferDesc.Width, 8u);
  EXPECT_EQ(g_D3D11DeviceState.renderTargets[0].texture, screen.backBuffer);
  EXPECT_EQ(g_D3D11DepthBuffer.width, 8);

  // The adapter list, the device name and every row of the format survey are lines of their own.
  const std::string log = ::test::ReadText("Log.txt");
  for (const char* line :
       {"Adapter No.0 Desc:OpenGL 3.3  VRAM:0MB", "Graphics Device:OpenGL 3.3",
        // The factory made is the newer one, so the swap chain is made for the window through it.
        "IDXGISwapChain2 を作成します.... 成功", "IDXGIFactory2->CreateSwapChainForHwnd の戻り値：0x00000000",
        "IDXGIDevice1 を取得します.... 成功", "IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました",
        "画面のフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です",
        "16bit Zバッファフォーマットは DXGI_FORMAT_D16_UNORM です", "ＤＸＴ２テクスチャフォーマットは使えません",
        "描画用アルファ付き 32bit カラーフォーマットは DXGI_FORMAT_R8G8B8A8_UNORM です"}) {
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    const char next = log[at + std::string(line).size()];
    EXPECT_TRUE(next == '\r' || next == '\n') << line;
  }
  // A row with no usable format logs its own text, which for the ABGR 16-bit integer row ends with a backslash and
  // an n before the line break.
  const size_t none = log.find("使用できる ABGR 整数 16 ビット型カラーフォーマットがありませんでした");
  if (none != std::string::npos) {
    EXPECT_EQ(log.find("でした\\n\r\n", none), log.find("でした", none));
  }
}

TEST_F(D3D11StartUp, WindowTargetsAreFoundAgainCountedAndResizedInPlace) {
  ASSERT_EQ(Graphics_D3D11_TryStartUp(), 0);
  ASSERT_EQ(Graphics_D3D11_FinishStartUp(), 0);
  int window = 0;
  const int index = Graphics_D3D11_WindowTarget_Open(&window, 0);
  ASSERT_GT(index, 0);
  EXPECT_EQ(Graphics_D3D11_WindowTarget_Open(&window, 0), index);
  EXPECT_EQ(g_D3D11WindowTargets.count, 2);
  EXPECT_EQ(Graphics_D3D11_WindowTarget_Close(&window, 0), 0);
  EXPECT_EQ(Graphics_D3D11_WindowTarget_Close(&window, 0), -1);

  // A minimised window's size is refused; the bound back buffer stays bound through a resize and a rebuild.
  EXPECT_EQ(Graphics_D3D11_WindowTarget_Resize(0, 0, 0), -1);
  ASSERT_EQ(Graphics_D3D11_WindowTarget_Resize(0, 16, 4), 0);
  const D3D11WINDOWTARGET& screen = g_D3D11WindowTargets.targets[0];
  EXPECT_EQ(screen.backBufferDesc.Width, 16u);
  EXPECT_EQ(g_D3D11DeviceState.renderTargets[0].texture, screen.backBuffer);
  ASSERT_EQ(Graphics_D3D11_WindowTarget_Rebuild(0), 0);
  EXPECT_EQ(g_D3D11DeviceState.renderTargets[0].texture, screen.backBuffer);

  const int calls = D3D11Api_GetSwapChainCallCount();
  Graphics_D3D11_SetFullscreenState(1);
  Graphics_D3D11_SetFullscreenState(1);
  EXPECT_EQ(D3D11Api_GetSwapChainCallCount(), calls + 1);
  Graphics_D3D11_SetFullscreenState(0);
}

TEST_F(D3D11StartUp, TheTwoHundredAndFiftySeventhTargetIsRefused) {
  ASSERT_EQ(Graphics_D3D11_TryStartUp(), 0);
  static int windows[kD3D11WindowTargets];
  for (int i = 1; i < kD3D11WindowTargets; ++i) ASSERT_GE(Graphics_D3D11_WindowTarget_Open(&windows[i], 0), 0) << i;
  EXPECT_EQ(Graphics_D3D11_WindowTarget_Open(&windows[0], 0), -1);
}

TEST_F(D3D11StartUp, ANewScreenModeStartsAgainOrEndsWithoutADevice) {
  ASSERT_EQ(Graphics_D3D11_TryStartUp(), 0);
  ASSERT_EQ(Graphics_D3D11_RestoreOrChangeSystem(1, 12, 10, 32, 60), 0);
  EXPECT_EQ(g_D3D11WindowTargets.targets[0].backBufferDesc.Width, 12u);
  EXPECT_EQ(g_D3D11DepthBuffer.height, 10);

  // A screen no texture can hold: the start-up fails and says so, instead of going on without a device.
  EXPECT_EQ(Graphics_D3D11_RestoreOrChangeSystem(1, 1 << 20, 8, 32, 60), -1);
  EXPECT_EQ(D3D11Api_IsDeviceCreated(), 0);
}

}  // namespace
}  // namespace ReZev
