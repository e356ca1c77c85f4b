/*
 * Starts the Direct3D 9 device on a virtual X display and checks what the start publishes:
 * formats, capabilities, colour depth and log lines. The order is fixed: library, system object,
 * device, and the reverse at the end, with no live object left once the device has ended.
 */
#include "library/d3d9/d3d9_start.h"

#include <gtest/gtest.h>

#include <string>

#include "library/d3d9/d3d9_format_survey.h"
#include "library/d3d9/d3d9_present.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/window/window_state.h"
#include "support/files.h"
#include "support/x_display.h"

namespace ReZev {
namespace {

TEST(D3D9Start, WithoutTheSystemObjectTheStartFails) {
  // Released first, so that the start is tried with no system object behind it.
  EXPECT_EQ(D3D9Api_ReleaseDirect3D9(), 0);
  EXPECT_EQ(Graphics_D3D9_StartDevice(), -1);
  EXPECT_EQ(g_D3D9Start.back_buffer, nullptr);
}

TEST(D3D9Start, TheDevicePublishesItsCapabilitiesAndFormatsAndEndsWithNothingLive) {
  test::XDisplay x{64, 64};
  if (!x.Ok()) {
    // Where the X server is required its absence is a failure; elsewhere the test is skipped.
    if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ::test::KeepSoftwareGlDriverLoaded();
  g_WindowModuleState.windowed = 1;
  g_GraphicsSystem.colorBits = 16;     // Asked for; a window on the 32-bit desktop is 32-bit.
  (void)MemImg_SetScreenColorType(0);  // A store: always 0.
  ASSERT_EQ(D3D9Api_LoadD3D9DLL(), 0);
  ASSERT_EQ(D3D9Api_CreateDirect3D9(), 0);
  ASSERT_EQ(Graphics_D3D9_StartDevice(), 0);
  EXPECT_EQ(g_D3D9Start.screen_format, D3DFORMAT::X8R8G8B8);
  EXPECT_EQ(g_GraphicsSystem.colorBits, 32);
  EXPECT_EQ(MemImgScreenColorType, 1);
  EXPECT_EQ(g_GraphicsDeviceCaps.blendOperationSupported, 1);
  EXPECT_EQ(g_GraphicsDeviceCaps.noHalfPixelOffset, 0) << "positions take the half-pixel shift";
  EXPECT_EQ(Graphics_D3D9_GetShaderModelVersion(), 0) << "no shader model before the shaders are in use";
  // Set by hand to show that the version depends on this flag; 300 stands for shader model 3.0. It
  // is cleared again before the rest runs.
  g_GraphicsCore.GraphicsShaderValid = 1;
  EXPECT_EQ(Graphics_D3D9_GetShaderModelVersion(), 300);
  g_GraphicsCore.GraphicsShaderValid = 0;
  EXPECT_GE(g_GraphicsDeviceCaps.maxTextureSize, 256);
  EXPECT_EQ(g_D3D9Formats.texture[7], D3DFORMAT::X8R8G8B8);
  EXPECT_EQ(g_D3D9Formats.texture[0], D3DFORMAT::X8R8G8B8) << "a 32-bit screen";
  const std::string log = test::ReadText("Log.txt");
  EXPECT_NE(log.find("画面のフォーマットは D3DFMT_X8R8G8B8 です\r\n"), std::string::npos);
  EXPECT_NE(log.find("ハードウエア頂点演算を使用します\r\n"), std::string::npos);
  EXPECT_NE(log.find("エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\r\n"), std::string::npos);
  // An empty line would mean that one message had its line end written twice.
  EXPECT_EQ(log.find("\r\n\r\n"), std::string::npos) << "every line ends once:\n" << log;

  // The flip closes an open scene; without a window to show on it reports that nothing was shown, and a
  // minimised window shows nothing and says so by succeeding.
  Graphics_D3D9_BeginScene();
  ASSERT_EQ(g_D3D9Resources.scene_open, 1);
  // The call fails, yet the scene must be closed all the same.
  EXPECT_EQ(Graphics_D3D9_PresentScreen(), -1);
  EXPECT_EQ(g_D3D9Resources.scene_open, 0);
  g_WindowModuleState.minimised = 1;
  EXPECT_EQ(Graphics_D3D9_PresentScreen(), 0);
  g_WindowModuleState.minimised = 0;

  Graphics_D3D9_EndDevice();
  // Counted before the system object and the library go, so that a leak is seen while the count
  // still means something.
  EXPECT_EQ(D3D9Api_LiveObjects(), 0);
  EXPECT_EQ(D3D9Api_ReleaseDirect3D9(), 0);
  EXPECT_EQ(D3D9Api_FreeD3D9DLL(), 0);
}

}  // namespace
}  // namespace ReZev
