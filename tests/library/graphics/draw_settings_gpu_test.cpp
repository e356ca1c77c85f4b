// The draw settings as the GPU back ends hold them, on both back ends.
#include <gtest/gtest.h>

#include <cstdint>

#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"
#include "support/gpu_graphics.h"

namespace ReZev {
namespace {

using gpu_test::BackEnd;

class GpuDrawSettings : public gpu_test::GpuGraphics<::testing::TestWithParam<BackEnd>> {
 protected:
  GpuDrawSettings() : GpuGraphics(64, 48) {}

  struct Fog {
    int mode;
    uint32_t colour;
    float start, end;
  };
  /// The fog the device was last given; the colour without its alpha byte, which only one back end keeps.
  Fog DeviceFog() const {
    if (OnDirect3D9()) {
      const D3D9DEVICESTATE& s = g_D3D9DeviceState;
      return {s.fog_vertex_mode, s.fog_colour & 0xFFFFFFu, s.fog_start, s.fog_end};
    }
    const D3D11DEVICESTATE& s = g_D3D11DeviceState;
    return {s.fogMode, s.fogColor & 0xFFFFFFu, s.fogStart, s.fogEnd};
  }
};

// Every start of the graphics system sets the new device to its own fog first (none, black, 0 to 1); the draw
// settings' reset then gives it linear white fog from 0 to 1500. A start after an end (as each screen-mode change
// does) must give it that fog as the first start does, though the settings already held those values before.
TEST_P(GpuDrawSettings, EveryStartGivesTheDeviceTheFogOfTheResetSettings) {
  constexpr Fog kLinearWhite{3, 0xFFFFFF, 0.0f, 1500.0f};
  for (int start = 1; start <= 2; ++start) {
    if (start == 2) {
      ASSERT_EQ(TerminateGraphics(), 0);
      ASSERT_EQ(InitializeGraphics(), 0);
      ASSERT_EQ(g_HardwareGraphicsReady, 1);
    }
    const Fog fog = DeviceFog();
    EXPECT_EQ(fog.mode, kLinearWhite.mode) << "start " << start;
    EXPECT_EQ(fog.colour, kLinearWhite.colour) << "start " << start;
    EXPECT_EQ(fog.start, kLinearWhite.start) << "start " << start;
    EXPECT_EQ(fog.end, kLinearWhite.end) << "start " << start;
    EXPECT_EQ(g_DrawSettings.fogEnd, kLinearWhite.end) << "start " << start;
  }
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, GpuDrawSettings, ::testing::ValuesIn(gpu_test::kBothBackEnds),
                         gpu_test::BackEndName);

}  // namespace
}  // namespace ReZev
