// The game's screen mask holds drawing back on both GPU renderers as it does in software.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "game/picture/screen_mask.h"
#include "game/shell/settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_fixture.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mask.h"
#include "support/files.h"
#include "support/mask_scene.h"
#include "support/x_display.h"

namespace {

constexpr uint32_t kRed = 0xff0000;

struct GpuRenderer {
  const char* name;
  int deviceKind;  // SetGraphicsDeviceKind's value.
  int system;      // The graphics system that must come up.
};

// Stamps a mask image whose left half blocks with the game's screen mask, draws a red box over the screen with
// masking on, and reads the screen back.
std::vector<uint32_t> DrawStampedScreen(const GpuRenderer* gpu) {
  using namespace ReZev;
  static int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  g_WindowModuleState.active = 1;
  (void)SetMainScreenSizeValue(mask_scene::kWidth, mask_scene::kHeight);  // A store: always 0.
  g_GraphicsSystem.colorBits = 32;
  (void)MemImg_SetScreenColorType(1);  // A store: always 0.
  EXPECT_EQ(SetUseHardwareDrawing(gpu ? 1 : 0), 0);
  if (gpu) {
    EXPECT_EQ(SetGraphicsDeviceKind(gpu->deviceKind), 0);
  }
  if (InitializeGraphics() != 0) return {};
  EXPECT_EQ(g_ActiveGraphicsSystem, gpu ? gpu->system : kGraphicsSoftware);
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  std::vector<uint32_t> pixels;
  {
    Game_ScreenMask mask;
    mask.FillScreenMask(0);
    mask.LoadMaskGraphic(3, 4, 1, 0, "hole.bmp");
    // -1 only without a mask screen, which then masks nothing.
    (void)SetMaskScreenEnable(1);  // As a picture that uses the mask switches it.
    EXPECT_EQ(DrawFillBox(0, 0, mask_scene::kWidth, mask_scene::kHeight, kRed), 0);
    (void)SetMaskScreenEnable(0);  // -1 only without a mask screen, which then masks nothing.
    pixels = mask_scene::ReadScreen();
    (void)ReleaseMaskScreen();  // -1 only before the masks start.
    (void)DeleteAllMasks();     // -1 only before the masks start.
  }
  (void)TerminateGraphics();  // Ends what is there; always 0.
  return pixels;
}

class ScreenMaskOnTheGpu : public ::testing::TestWithParam<GpuRenderer> {};

TEST_P(ScreenMaskOnTheGpu, AStampedHoleHoldsBackTheSamePixelsAsInSoftware) {
  ::test::XDisplay x{ReZev::mask_scene::kWidth, ReZev::mask_scene::kHeight};
  if (!x.Ok()) {
    if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ::test::KeepSoftwareGlDriverLoaded();
  g_GameSettings.screen_scale = 1;
  const auto bmp = ReZev::testing::MakeBmp(20, 10, [](int x, int) { return x < 10 ? 0xFFFFFFu : 0u; });
  test::WriteFile(std::filesystem::path{"Data"} / "hole.bmp", std::as_bytes(std::span{bmp}));

  const std::vector<uint32_t> software = DrawStampedScreen(nullptr);
  const std::vector<uint32_t> gpu = DrawStampedScreen(&GetParam());
  ASSERT_EQ(software.size(), static_cast<size_t>(ReZev::mask_scene::kWidth * ReZev::mask_scene::kHeight));
  const auto at = [&](const std::vector<uint32_t>& p, int x, int y) {
    return p[static_cast<size_t>(y * ReZev::mask_scene::kWidth + x)];
  };
  for (const auto* p : {&software, &gpu}) {
    EXPECT_EQ(at(*p, 0, 0), kRed) << "outside the stamp";
    EXPECT_EQ(at(*p, 3, 4), 0u) << "the image's white half blocks";
    EXPECT_EQ(at(*p, 12, 13), 0u);
    EXPECT_EQ(at(*p, 13, 4), kRed) << "its black half lets drawing through";
    EXPECT_EQ(at(*p, 22, 13), kRed);
  }
  EXPECT_EQ(gpu, software);
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ScreenMaskOnTheGpu,
                         ::testing::Values(GpuRenderer{"Direct3D11", 3, ReZev::kGraphicsD3D11},
                                           GpuRenderer{"Direct3D9", 1, ReZev::kGraphicsD3D9}),
                         [](const ::testing::TestParamInfo<GpuRenderer>& info) { return info.param.name; });

}  // namespace
