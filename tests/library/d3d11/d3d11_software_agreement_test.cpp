// The same text and shapes drawn through the graphics core on the Direct3D 11 back end and in software cover the
// same pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "library/font/font_handle.h"
#include "library/graphics/draw_circles.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/image/base_image.h"
#include "library/text/char_code.h"
#include "library/window/window_state.h"
#include "support/x_display.h"
#include "tests/library/d3d11/d3d11_fixture.h"

namespace ReZev {
namespace {

// Renders one fixed scene twice in the same process, reduces each screen to a mask of lit and
// unlit pixels, and compares the masks position by position. The software pass runs first and
// serves as the reference for the Direct3D 11 pass. Each pass starts and terminates the graphics
// system itself, so the back end has to be chosen before initialization.
constexpr int kWidth = 96, kHeight = 64;
constexpr uint32_t kWhite = 0xffffff;
constexpr int kAnyDevice = 3;

// Pixels are stored row by row, so (x, y) is at y * 96 + x; both members stay empty when a pass
// fails.
struct Drawn {
  std::vector<bool> lit;
  int count = 0;
};

Drawn Read(const BASEIMAGE& image) {
  Drawn d;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t v = 0;
      // Rows are stepped by pitch, which may exceed 4 * kWidth; the copy avoids an unaligned read.
      std::memcpy(&v, static_cast<const uint8_t*>(image.pixels) + y * image.pitch + 4 * x, 4);
      // The top byte is ignored and any nonzero colour counts, so differences in shade alone go
      // unnoticed.
      const bool on = (v & 0xffffff) != 0;
      d.lit.push_back(on);
      d.count += on;
    }
  return d;
}

// Starts the graphics system (on the newer GPU back end or in software), draws the scene, reads the screen, ends.
Drawn DrawScene(bool gpu) {
  // Static because the global still holds this address after the function returns.
  static int window = 0;
  g_WindowModuleState.main_window = &window;
  g_WindowModuleState.windowed = 1;
  g_WindowModuleState.active = 1;
  SetMainScreenSizeValue(kWidth, kHeight);
  g_GraphicsSystem.colorBits = 32;
  MemImg_SetScreenColorType(1);
  if (gpu) {
    EXPECT_EQ(SetUseHardwareDrawing(1), 0);
    EXPECT_EQ(SetGraphicsDeviceKind(kAnyDevice), 0);
  } else {
    EXPECT_EQ(SetUseHardwareDrawing(0), 0);
  }
  Drawn d;
  if (InitializeGraphics() != 0) return d;
  // Without this check, a fallback to software would compare software with itself.
  EXPECT_EQ(g_ActiveGraphicsSystem, gpu ? kGraphicsD3D11 : kGraphicsSoftware);
  SetDrawTarget(kDrawTargetBackScreen);
  ClearDrawTarget(nullptr);
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  const int font = CreateFontHandleWide(&settings, u"VL Gothic", 16, 6, 0, -1, -1, 0, -1, 0);
  EXPECT_NE(font, -1);
  DrawTextToHandle(2, 2, "Zolt 9", kWhite, font, 0, 0);
  DrawCircle(20, 40, 9, kWhite, 1);
  DrawOval(60, 40, 12, 6, kWhite, 0);
  DrawCircle(40, 20, 6, kWhite, 0, 3);
  DrawBoxOutline(80, 24, 94, 60, kWhite);
  DrawFillBox(70, 4, 90, 14, kWhite);
  DrawLine(40, 60, 90, 62, kWhite);
  const int area[4] = {0, 0, kWidth, kHeight};
  BASEIMAGE image{};
  if (LockGraphToBaseImage(area, &image, kDrawTargetBackScreen, 0, 0, 1, 0) == 0) {
    d = Read(image);
    UnlockGraphBaseImage();
  }
  DeleteFontToHandle(font);
  TerminateGraphics();
  return d;
}

TEST(D3D11SoftwareAgreement, TextAndShapesCoverTheSamePixelsAsInSoftware) {
  ::test::XDisplay x{kWidth, kHeight};
  if (!x.Ok()) {
    if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ::test::KeepSoftwareGlDriverLoaded();
  ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);
  const Drawn software = DrawScene(false);
  // Keeps two blank screens from passing as agreement.
  ASSERT_GT(software.count, 300) << "the scene drew";
  const Drawn gpu = DrawScene(true);
  // A failed GPU pass has size 0 instead of 6144 and stops here, before the loop indexes it.
  ASSERT_EQ(gpu.lit.size(), software.lit.size());
  int differ = 0;
  // Every mismatch is counted but only the first ten are reported; index 200 prints as 8,2.
  for (size_t i = 0; i < gpu.lit.size(); ++i)
    if (gpu.lit[i] != software.lit[i] && differ++ < 10)
      ADD_FAILURE() << "at " << i % kWidth << "," << i / kWidth
                    << (gpu.lit[i] ? " only on the GPU" : " only in software");
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
}

}  // namespace
}  // namespace ReZev
