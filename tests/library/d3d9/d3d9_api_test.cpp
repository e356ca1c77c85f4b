/*
 * Checks the Direct3D 9 layer over the GPU platform: object and device creation, buffer locking,
 * format and multisample queries, device loss and full-screen mode changes. The order of calls
 * matters, as the library must be loaded before the Direct3D object is made, and buffers need a
 * device. Most tests start from the device the fixture sets up; those about device creation
 * release it first and build it again under changed settings. Some outcomes are read from Log.txt,
 * because the return value does not tell which path was taken.
 */
#include "library/d3d9/d3d9_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/graphics/display_info.h"
#include "library/graphics/screen_mode.h"
#include "library/window/window_state.h"
#include "platform/gpu/gpu.h"
#include "platform/window/display.h"
#include "support/files.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

TEST(D3D9LayerWithoutDevice, TheExObjectUnlessTheFlagForbidsItAndNoBuffers) {
  ASSERT_EQ(D3D9Api_CreateDirect3D9(), -1);  // The library is not loaded.
  ASSERT_EQ(D3D9Api_LoadD3D9DLL(), 0);
  ASSERT_EQ(D3D9Api_CreateDirect3D9(), 0);
  EXPECT_EQ(D3D9Api_IsDirect3D9Created(), 1);
  EXPECT_EQ(D3D9Api_IsDirect3D9ExCreated(), 1);
  // The flag takes effect at the next creation, which replaces the existing Ex object with a plain
  // one.
  D3D9Api_SetNoExFlag(1);
  ASSERT_EQ(D3D9Api_CreateDirect3D9(), 0);
  EXPECT_EQ(D3D9Api_IsDirect3D9Created(), 1);
  EXPECT_EQ(D3D9Api_IsDirect3D9ExCreated(), 0);

  IDirect3DVertexBuffer9* buffer = nullptr;
  // Without a device the call fails and leaves the caller's pointer null.
  EXPECT_EQ(D3D9Api_CreateVertexBuffer_ASync(64, 0, 0, D3DPOOL::DEFAULT, &buffer, 0), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(D3D9Api_TestCooperativeLevel(), 1);
}

// Counts matches that do not overlap, so "aa" occurs twice in "aaaa". The piece must not be empty,
// because the search moves forward by its length.
size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

class D3D9Layer : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    if (!Ready()) return;
  }
  void TearDown() override { D3D9DeviceFixture::TearDown(); }
};

TEST_F(D3D9Layer, ALockedBufferIsCpuMemoryAndLocksAreChecked) {
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(D3D9Api_CreateVertexBuffer_ASync(64, 0, 0, D3DPOOL::DEFAULT, &buffer, 0), 0);
  void* data = nullptr;
  // A size of 0 locks from the offset to the end: 64 - 16 = 48 bytes, exactly what is filled
  // below.
  ASSERT_EQ(D3D9Api_LockBuffer(buffer, 16, 0, &data, 0), kD3D_OK);
  std::memset(data, 0x5A, 48);
  EXPECT_EQ(D3D9Api_LockBuffer(buffer, 0, 0, &data, 0), kD3DERR_INVALIDCALL);  // Locked already.
  EXPECT_EQ(D3D9Api_UnlockBuffer(buffer), kD3D_OK);
  EXPECT_EQ(D3D9Api_UnlockBuffer(buffer), kD3DERR_INVALIDCALL);
  // 60 + 8 = 68 exceeds the 64 bytes. The refused lock does not leave the buffer locked, so the
  // next one succeeds.
  EXPECT_EQ(D3D9Api_LockBuffer(buffer, 60, 8, &data, 0), kD3DERR_INVALIDCALL);  // Past the end.
  ASSERT_EQ(D3D9Api_LockBuffer(buffer, 0, 64, &data, 0), kD3D_OK);
  // Byte 15 lies just before the first lock's offset and is still zero, while byte 16 is the first
  // one written. This proves that the offset was applied and that the data survived the unlock.
  EXPECT_EQ(static_cast<unsigned char*>(data)[15], 0);
  EXPECT_EQ(static_cast<unsigned char*>(data)[16], 0x5A);
  EXPECT_EQ(D3D9Api_UnlockBuffer(buffer), kD3D_OK);
  EXPECT_EQ(D3D9Api_Release_ASync(buffer, 0), 0u);

  IDirect3DIndexBuffer9* indices = nullptr;
  // An index buffer accepts an index format only; a colour format is refused.
  EXPECT_EQ(D3D9Api_CreateIndexBuffer_ASync(64, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &indices, 0), -1);
  ASSERT_EQ(D3D9Api_CreateIndexBuffer_ASync(64, 0, D3DFORMAT::INDEX16, D3DPOOL::DEFAULT, &indices, 0), 0);
  EXPECT_EQ(D3D9Api_CreateIndexBuffer_ASync(64, 0, D3DFORMAT::INDEX16, D3DPOOL::DEFAULT, &indices, 1), -1)
      << "posted from the main thread";
  EXPECT_EQ(D3DApi_Release(indices), 0u);
}

TEST_F(D3D9Layer, MultisampleRequestsComeDownToWhatTheDriverTakes) {
  const auto most = static_cast<uint32_t>(platform::gpu::MaxSamples());
  // With fewer than 2 samples, lowering a request to the maximum could not be told from having no
  // multisampling.
  ASSERT_GE(most, 2u);
  // Both values are read and written by the call: the sample count is lowered to the maximum, and
  // the quality drops to 0.
  uint32_t samples = most * 4, quality = 2;
  EXPECT_EQ(D3D9Api_CheckDeviceMultiSampleType(D3DFORMAT::A8R8G8B8, &samples, &quality, 0), 0);
  EXPECT_EQ(samples, most);
  EXPECT_EQ(quality, 0u);
  samples = 4;
  quality = 2;
  EXPECT_EQ(D3D9Api_CheckDeviceMultiSampleType(D3DFORMAT::P8, &samples, &quality, 0), 0);  // None for palettes.
  EXPECT_EQ(samples, 0u);
  EXPECT_EQ(quality, 0u);
  // The previous call wrote 0 here, so the request is set again. With 1 as the last argument the
  // same unsupported format fails instead of being lowered to none.
  samples = 4;
  EXPECT_EQ(D3D9Api_CheckDeviceMultiSampleType(D3DFORMAT::P8, &samples, &quality, 1), -1);
}

TEST_F(D3D9Layer, TheFormatSurveySeesOnlyWhatTheGpuKeeps) {
  EXPECT_EQ(D3D9Api_CheckDeviceFormat(D3DFORMAT::A8R8G8B8), kD3D_OK);
  EXPECT_EQ(D3D9Api_CheckDeviceFormat(D3DFORMAT::D24S8), kD3D_OK);
  // Being a member of D3DFORMAT is not enough: these two are refused because the GPU has no
  // matching storage.
  EXPECT_EQ(D3D9Api_CheckDeviceFormat(D3DFORMAT::P8), kD3DERR_NOTAVAILABLE);
  EXPECT_EQ(D3D9Api_CheckDeviceFormat(D3DFORMAT::A4L4), kD3DERR_NOTAVAILABLE);
}

TEST_F(D3D9Layer, ALostDeviceFailsTheCooperativeTest) {
  // The result is 0 for a usable device and 1 for a lost one, not a Direct3D error code. The test
  // without a device gets 1 as well.
  EXPECT_EQ(D3D9Api_TestCooperativeLevel(), 0);
  platform::gpu::ForceDeviceLoss();
  EXPECT_EQ(D3D9Api_TestCooperativeLevel(), 1);
}

TEST_F(D3D9Layer, AFailedDeviceIsTriedOnceMoreWithVerticesOnTheCpu) {
  for (const int shaders_off : {0, 1}) {
    EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
    D3D9Api_SetShadersOff(shaders_off);
    // Makes just the next attempt fail, so CreateDevice reaches its second try and still returns
    // 0. The only traces are the hardware vertex flag and the log line.
    D3D9Api_FailDeviceAttempts(1);
    EXPECT_EQ(D3D9Api_CreateDevice(), 0) << shaders_off;
    EXPECT_EQ(D3D9Api_IsHardwareVertexProcessing(), 0) << shaders_off;
  }
  D3D9Api_SetShadersOff(0);
  // One line for each pass of the loop, so the fallback is logged once per creation whether
  // shaders are off or on.
  EXPECT_EQ(Count(test::ReadText("Log.txt"), "ソフトウエア頂点演算を使用します\r\n"), 2u);
}

TEST_F(D3D9Layer, FullScreenChangesToTheChosenModeOnlyAtADepthABackBufferCanHave) {
  EXPECT_EQ(D3D9Api_ReleaseDevice(), 0);
  // Replaces the display table with a single 640 x 480 display whose only mode has the given
  // depth. The lambda must return void for ASSERT_EQ to compile, and a failure there leaves the
  // lambda, not the test.
  const auto use_display = [](int bits) {
    const platform::DisplayDescription display{
        .primary = true, .width = 640, .height = 480, .color_bits = bits, .refresh_rate = 60, .name = "test"};
    const std::vector<std::vector<platform::DisplayModeRequest>> modes{{{640, 480, bits, 60}}};
    ASSERT_EQ(SetupDisplayInfoFrom({&display, 1}, modes), 0);
  };
  // These settings are globals that outlive the test, so they are saved here and put back at the
  // end.
  const SCREENMODESETTINGS before = g_ScreenModeSettings;
  const int windowed = g_WindowModuleState.windowed;
  g_ScreenModeSettings.res_mode_requested = kFullScreenResNative;
  g_WindowModuleState.windowed = 0;
  // An 8-bit desktop at native resolution gives a depth no back buffer can have, so creation
  // fails, leaves no device behind and logs the reason.
  use_display(8);
  EXPECT_EQ(D3D9Api_CreateDevice(), -1);
  EXPECT_EQ(D3D9Api_IsDeviceCreated(), 0);
  EXPECT_NE(test::ReadText("Log.txt").find("非対応のバックバッファービット深度が指定されました\r\n"),
            std::string::npos);
  // Only the depth differs from the failed attempt, so the success below is due to it alone. No
  // release is needed in between, as the failure left no device.
  use_display(32);
  EXPECT_EQ(D3D9Api_CreateDevice(), 0);
  EXPECT_NE(test::ReadText("Log.txt").find("画面解像度を 640 x 480  リフレッシュレートを 60Hz に変更します\r\n"),
            std::string::npos);
  g_WindowModuleState.windowed = windowed;
  g_ScreenModeSettings = before;
  (void)FreeDisplayInfoTable();  // Always 0.
}

}  // namespace
}  // namespace ReZev
