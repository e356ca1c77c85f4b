// A layered main window on both GPU back ends: the flip hands the screen to the window instead of presenting it.
// Windows cannot be layered here, so the window never takes the picture: the flip must say that nothing was shown,
// present nothing, and leave the draw screen as it was.
#include <gtest/gtest.h>

#include "library/d3d11/d3d11_api.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/image/base_image.h"
#include "tests/library/graphics/window_flip_scene.h"

namespace ReZev {
namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

class LayeredWindowFlip : public window_flip::WindowFlip {};

TEST_F(LayeredWindowFlip, FailsWithoutPresentingOnBothBackEnds) {
  struct Case {
    const char* name;
    int kind;  // The device kind asked for.
    int system;
  };
  for (const Case& c : {Case{"Direct3D 9", 1, kGraphicsD3D9}, Case{"Direct3D 11", 3, kGraphicsD3D11}}) {
    Start(c.kind, 640, 480);
    if (!Ready()) return;
    ASSERT_EQ(g_ActiveGraphicsSystem, c.system) << c.name;
    // The screen can be locked, so a failure below is the window's.
    const int whole[4] = {0, 0, window_flip::kScreenWidth, window_flip::kScreenHeight};
    BASEIMAGE image{};
    ASSERT_GE(LockGraphToBaseImage(whole, &image, -1, -1, -1, 1, 0), 0) << c.name;
    EXPECT_EQ(UnlockGraphBaseImage(), 0);

    const platform::gpu::Rect all{0, 0, 640, 480};
    ASSERT_TRUE(platform::gpu::FillWindow(platform::GpuPresentWindow(), {&all, 1}, {1, 0, 1, 1}));
    DRAWSETTINGS& s = g_DrawSettings;
    const int kept_target = s.renderTarget[0], kept_face = s.renderTargetFace[0];
    s.renderTarget[0] = 12345;
    s.renderTargetFace[0] = 3;
    const int swap_chain_calls = D3D11Api_GetSwapChainCallCount();
    for (int* mode : {&g_WindowModuleState.layered_transparent_colour, &g_WindowModuleState.layered_per_pixel_alpha}) {
      *mode = 1;
      EXPECT_EQ(Graphics_ScreenFlipPlatform(), -1) << c.name;
      *mode = 0;
      EXPECT_EQ(Picture().At(320, 240), kMagenta) << c.name << ": nothing was presented";
      EXPECT_EQ(s.renderTarget[0], 12345) << c.name;
      EXPECT_EQ(s.renderTargetFace[0], 3) << c.name;
    }
    EXPECT_EQ(D3D11Api_GetSwapChainCallCount(), swap_chain_calls) << c.name;
    s.renderTarget[0] = kept_target;
    s.renderTargetFace[0] = kept_face;

    // A plain window again shows the screen.
    EXPECT_EQ(Graphics_ScreenFlipPlatform(), 0) << c.name;
    EXPECT_TRUE(Picture().Shows({0, 0, 640, 480})) << c.name;
    TearDown();
  }
}

}  // namespace
}  // namespace ReZev
