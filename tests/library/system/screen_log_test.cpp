#include "library/system/screen_log.h"

#include <gtest/gtest.h>

#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/window/window_state.h"

namespace ReZev {
namespace {

TEST(ScreenLog, WaitsForAWindowAndADrawingDevice) {
  EXPECT_EQ(IsLogOutputReady(), 0);
  EXPECT_EQ(InitScreenLog(), -1);
  DrawScreenLog();  // Draws nothing, and sets nothing up.
  EXPECT_EQ(CreateScreenLogFont(), 0);
  static int window;
  g_WindowModuleState.main_window = &window;
  EXPECT_EQ(IsLogOutputReady(), 0);  // Still no drawing device.
  EXPECT_EQ(IsScreenLogShown(), 0);
  EXPECT_EQ(EndScreenLog(), 0);
}

TEST(ScreenLog, IsReadyWithTheDeviceOfTheActiveGraphicsSystem) {
  static int window;
  g_WindowModuleState.main_window = &window;
  struct Case {
    int hardware_ready, system, presenter, ready;
  };
  // No Direct3D 11 device exists here, so that system is never ready.
  constexpr Case kCases[] = {
      {0, kGraphicsSoftware, 1, 1}, {0, kGraphicsSoftware, 0, 0}, {0, kGraphicsD3D11, 1, 1},
      {1, kGraphicsD3D9, 1, 1},     {1, kGraphicsD3D9, 0, 0},     {1, kGraphicsD3D11, 1, 0},
      {1, kGraphicsSoftware, 1, 0},
  };
  for (const Case& c : kCases) {
    g_HardwareGraphicsReady = c.hardware_ready;
    g_ActiveGraphicsSystem = c.system;
    g_SoftwarePresenter.exists = c.presenter;
    EXPECT_EQ(IsLogOutputReady(), c.ready) << c.hardware_ready << ' ' << c.system << ' ' << c.presenter;
  }

  g_HardwareGraphicsReady = 0;
  g_ActiveGraphicsSystem = kGraphicsSoftware;
  g_SoftwarePresenter.exists = 1;
  EXPECT_EQ(InitScreenLog(), 0);
  EXPECT_EQ(InitScreenLog(), 0);  // Already set up.
  EXPECT_EQ(IsScreenLogShown(), 0);
  DrawScreenLog();  // Its store is empty: it makes its font, or notes that it could not, and draws nothing.
  EXPECT_EQ(CreateScreenLogFont(), 0);
  EXPECT_EQ(EndScreenLog(), 0);
  EXPECT_EQ(EndScreenLog(), 0);
  g_SoftwarePresenter.exists = 0;
  EXPECT_EQ(InitScreenLog(), -1);
}

}  // namespace
}  // namespace ReZev
