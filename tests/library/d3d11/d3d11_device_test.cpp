#include "library/d3d11/d3d11_device.h"

#include <gtest/gtest.h>

#include <string>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_window_target.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/shaders.h"
#include "support/files.h"
#include "support/gpu_graphics.h"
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
    (void)SetMainScreenSizeValue(8, 8);  // A store: always 0.
  }
  void TearDown() override {
    (void)Graphics_D3D11_Device_Terminate();  // Tear-down, which reports nothing a test reads.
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
        "IDXGIAdapter1 を取得します.... 失敗", "IDXGIDevice1 を取得します.... 成功",
        "IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました",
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
  // The render-target rows' own texts end with their line break, so the next row's line follows at once.
  const std::string target_none = "使用できる描画用 ABGR 整数 16 ビット型カラーフォーマットがありませんでした\r\n";
  const size_t target_at = log.find(target_none);
  ASSERT_NE(target_at, std::string::npos) << log;
  const size_t next_line = target_at + target_none.size();
  EXPECT_NE(log.substr(next_line, log.find("\r\n", next_line) - next_line)
                .find("描画用 ABGR 浮動小数点 16 ビット型カラーフォーマットは"),
            std::string::npos)
      << log.substr(target_at, 400);

  // The device objects come in their order: batch buffer, shaders, constant buffers, input layouts, the copy
  // states, the depth buffer.
  size_t previous = 0;
  for (const char* step : {"標準描画用の頂点バッファの作成.... 成功", "シェーダーコード関係の初期化.... ",
                           "各種シェーダー用定数バッファの作成.... 成功", "各種 ID3D11InputLayout の作成.... 成功",
                           "画像の単純転送処理の初期化... ", "深度バッファを作成します.... 成功"}) {
    const size_t at = log.find(step, previous);
    ASSERT_NE(at, std::string::npos) << step << " after the step before it\n" << log;
    previous = at;
  }
}

TEST_F(D3D11StartUp, TheSwapChainRunsAtTheScreensRefreshRate) {
  for (const int rate : {0, 75}) {
    g_GraphicsSystem.refreshRate = rate;
    ASSERT_EQ(Graphics_D3D11_TryStartUp(), 0);
    const DXGI_SWAP_CHAIN_DESC& desc = g_D3D11WindowTargets.targets[0].desc;
    EXPECT_EQ(desc.RefreshNumerator, rate ? 75u : 60u);
    EXPECT_EQ(desc.RefreshDenominator, 1u);
    (void)Graphics_D3D11_Device_Terminate();  // Tear-down, which reports nothing a test reads.
  }
  g_GraphicsSystem.refreshRate = 0;
  // The second start lists no adapters again.
  const std::string log = ::test::ReadText("Log.txt");
  const std::string listing = "IDXGIAdapter を列挙";
  const size_t first = log.find(listing);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(listing, first + 1), std::string::npos);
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
  // Not what this test checks.
  (void)Graphics_D3D11_SetFullscreenState(1);
  (void)Graphics_D3D11_SetFullscreenState(1);
  EXPECT_EQ(D3D11Api_GetSwapChainCallCount(), calls + 1);
  (void)Graphics_D3D11_SetFullscreenState(0);  // Not what this test checks.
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

// The graphics core started on Direct3D 11 as the player starts it.
class D3D11PlayerStart : public gpu_test::GpuGraphics<> {
 protected:
  D3D11PlayerStart() : GpuGraphics(8, 8, gpu_test::kDirect3D11) {}
};

TEST_F(D3D11PlayerStart, TheCacheKeepsWhatTheGraphicsCoreSetAfterTheDefaultState) {
  // The graphics core sets its fog after the back end's default state; the end of the start keeps it.
  const D3D11DEVICESTATE& s = g_D3D11DeviceState;
  EXPECT_EQ(s.fogMode, g_DrawSettings.fogMode);
  EXPECT_EQ(s.fogColor, g_DrawSettings.fogColor);
  EXPECT_EQ(s.fogStart, g_DrawSettings.fogStart);
  EXPECT_EQ(s.fogEnd, g_DrawSettings.fogEnd);
  EXPECT_NE(s.fogEnd, 1.0f);  // Not the default state's.
  const float* colour = D3D11ConstantBuffer(D3D11_CB_COMMON)->Register(kCommonFogColour);
  EXPECT_EQ(colour[0], static_cast<float>(g_DrawSettings.fogColor >> 16 & 0xFF) / 255.0f);
}

TEST_F(D3D11PlayerStart, ShaderHandlesBindTheirShadersAsUserShaders) {
  constexpr char kVertex[] = "2d.vs KIND=1", kPixel[] = "2d.ps TEXTURE=1 CATEGORY=0";
  const HandleValue vertex = CreateShaderHandle(kShaderVertex, kVertex, sizeof kVertex, 0, 0, 0);
  const HandleValue pixel = CreateShaderHandle(kShaderPixel, kPixel, sizeof kPixel, 0, 0, 0);
  ASSERT_GT(vertex, 0);
  ASSERT_GT(pixel, 0);
  const D3D11DEVICESTATE& s = g_D3D11DeviceState;

  ASSERT_EQ(Graphics_D3D11_StateCache_SetVertexShaderHandle(vertex), 0);
  EXPECT_EQ(s.vertexShader, GetShaderData(vertex)->platformPart.objects[0]);
  EXPECT_EQ(s.vertexShaderByLibrary, 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetPixelShaderHandle(pixel), 0);
  EXPECT_EQ(s.pixelShader, GetShaderData(pixel)->platformPart.objects[0]);
  EXPECT_EQ(s.pixelShaderByLibrary, 0);

  // A shader of the other kind, a handle that is no shader, or a deleted one changes nothing.
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPixelShaderHandle(vertex), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexShaderHandle(pixel), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetGeometryShaderHandle(vertex), -1);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetVertexShaderHandle(-1), -1);
  const void* bound = s.pixelShader;
  ASSERT_EQ(DeleteGraphHandle(pixel), 0);
  EXPECT_EQ(Graphics_D3D11_StateCache_SetPixelShaderHandle(pixel), -1);
  EXPECT_EQ(s.pixelShader, bound);
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetPixelShader(nullptr, 1);
  (void)Graphics_D3D11_StateCache_ClearVertexShader(0);
  (void)DeleteGraphHandle(vertex);  // A handle already gone is nothing to delete.
}

// A user pixel shader set through the graphics core draws in place of the one the blend refresh chose; cleared, the
// built-in one comes back.
TEST_F(D3D11PlayerStart, AUserPixelShaderDrawsInPlaceOfTheBuiltInOne) {
  constexpr char kPixel[] = "2d.ps TEXTURE=1 CATEGORY=0";
  const HandleValue pixel = CreateShaderHandle(kShaderPixel, kPixel, sizeof kPixel, 0, 0, 0);
  ASSERT_GT(pixel, 0);
  const D3D11DEVICESTATE& s = g_D3D11DeviceState;
  const void* user = GetShaderData(pixel)->platformPart.objects[0];
  ASSERT_EQ(DrawFillBox(0, 0, 4, 4, 0xFFFFFFFF), 0);
  const ID3D11PixelShader* builtin = s.pixelShader;
  ASSERT_NE(builtin, nullptr);
  ASSERT_NE(builtin, user);

  ASSERT_EQ(SetUserPixelShader(pixel), 0);
  ASSERT_EQ(DrawFillBox(0, 0, 4, 4, 0xFFFFFFFF), 0);
  EXPECT_EQ(s.pixelShader, user);
  EXPECT_EQ(s.pixelShaderByLibrary, 0);
  ASSERT_EQ(DrawFillBox(2, 2, 6, 6, 0xFF00FF00), 0);
  EXPECT_EQ(s.pixelShader, user) << "it stays for later drawing";

  ASSERT_EQ(SetUserPixelShader(0), 0);
  ASSERT_EQ(DrawFillBox(0, 0, 4, 4, 0xFFFFFFFF), 0);
  EXPECT_EQ(s.pixelShader, builtin);
  EXPECT_EQ(s.pixelShaderByLibrary, 1);
  (void)DeleteGraphHandle(pixel);  // A handle already gone is nothing to delete.
}

// Releasing the handles' objects ends what the cache binds: every object it names is forgotten, the constant
// buffers bound to the stages and the shaders' library marks among them, so that nothing is taken for still bound.
TEST_F(D3D11PlayerStart, ReleasingTheHandlesObjectsForgetsEveryObjectTheCacheNames) {
  const D3D11DEVICESTATE& s = g_D3D11DeviceState;
  ASSERT_NE(s.vsConstantBuffers[0], nullptr);
  ASSERT_NE(s.psConstantBuffers[0], nullptr);
  ASSERT_NE(s.depthView, nullptr);
  ASSERT_EQ(Graphics_D3D11_ReleaseGraphObjects(), 0);
  for (size_t i = 0; i < s.vsConstantBuffers.size(); ++i) {
    EXPECT_EQ(s.vsConstantBuffers[i], nullptr) << i;
    EXPECT_EQ(s.psConstantBuffers[i], nullptr) << i;
  }
  EXPECT_EQ(s.vertexBuffer, nullptr);
  EXPECT_EQ(s.vertexStride, 0u);
  EXPECT_EQ(s.vertexShaderByLibrary, 0);
  EXPECT_EQ(s.pixelShaderByLibrary, 0);
  EXPECT_EQ(s.depthView, nullptr);
  EXPECT_EQ(s.depthDesc.Width, 0u);
  EXPECT_EQ(s.renderTargets[0].view, nullptr);
  // The next start issues the whole cache again and finds it empty of old objects.
  ASSERT_EQ(Graphics_D3D11_RestoreOrChangeSystem(1, 8, 8, 32, 60), 0);
  EXPECT_NE(s.vsConstantBuffers[0], nullptr);
}

}  // namespace
}  // namespace ReZev
