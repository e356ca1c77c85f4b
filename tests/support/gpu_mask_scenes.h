// One table of masked scenes drawn through the graphics core on a GPU renderer and in software: each case must give
// the hand-worked pixels and the software renderer's pixels exactly, and leave no GPU object alive. A test program
// includes this once and instantiates `GpuMaskScenes` with its renderers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "platform/gpu/gpu.h"
#include "support/gpu_renderers.h"
#include "support/mask_scene.h"
#include "support/x_display.h"

namespace ReZev::scenes {

class GpuMaskScenes : public ::testing::TestWithParam<Renderer> {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    D3D9Api_SetShadersOff(GetParam().shadersOff ? 1 : 0);
  }
  void TearDown() override { D3D9Api_SetShadersOff(0); }

  /// Both readings hold the same pixels; at most ten differences are told.
  static void ExpectSame(const std::vector<uint32_t>& gpu, const std::vector<uint32_t>& software) {
    ASSERT_EQ(gpu.size(), software.size());
    int differ = 0;
    for (size_t i = 0; i < gpu.size(); ++i)
      if (gpu[i] != software[i] && differ++ < 10)
        ADD_FAILURE() << "at " << i % mask_scene::kWidth << "," << i / mask_scene::kWidth << std::hex << ": " << gpu[i]
                      << " on the GPU, " << software[i] << " in software";
    EXPECT_EQ(differ, 0);
  }

  ::test::XDisplay x_{mask_scene::kWidth, mask_scene::kHeight};
};

/// Puts the stamp of the scene on the plane again, as the game's restore does after a device loss.
inline void Restamp() {
  const HandleValue again = mask_scene::MakeStamp();
  EXPECT_EQ(DrawMaskToMaskScreen(4, 4, again, 2), 0);
  (void)DeleteMaskHandle(again);  // A handle already gone is nothing to delete.
}

TEST_P(GpuMaskScenes, EachMaskedSceneGivesTheWorkedPixelsAndTheSoftwarePixels) {
  struct Case {
    const char* name;
    std::function<void()> between;  // Run after the stamp is on the plane.
    bool gpuOnly = false;
  };
  const Case cases[] = {
      {"the scene as it is", {}},
      // The plane grows to cover a larger target, keeping its stamp, and the screen's mask goes on as before.
      {"a larger draw target grows the plane",
       [] {
         const int graph = MakeRenderTargetGraph(mask_scene::kWidth + 9, mask_scene::kHeight + 7, 0);
         EXPECT_NE(graph, -1);
         EXPECT_EQ(SetDrawTarget(graph), 0);
         EXPECT_EQ(DrawFillBox(0, 0, mask_scene::kWidth + 9, mask_scene::kHeight + 7, mask_scene::kGreen), 0);
         EXPECT_GE(g_MaskState.width, mask_scene::kWidth + 9);
         EXPECT_EQ(g_MaskState.bytes[4 * g_MaskState.pitch + 4], 0xff) << "the stamp stays where it was";
         EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
         (void)DeleteGraphHandle(graph);  // A handle already gone is nothing to delete.
       }},
      // After a lost device the mask screen is made again, empty: the stamp is gone until it is drawn again, but
      // masking still works.
      {"a device loss",
       [] {
         platform::gpu::ForceDeviceLoss();
         Graphics_Hardware_CheckDeviceLost();
         EXPECT_EQ(Graphics_Hardware_IsDeviceCreated(), 1);
         EXPECT_EQ(g_MaskState.created, 1);
         EXPECT_EQ(GetMaskScreenEnable(), 1);
         ASSERT_NE(g_MaskState.bytes, nullptr);
         EXPECT_EQ(g_MaskState.bytes[4 * g_MaskState.pitch + 4], 0) << "the contents are not kept";
         Restamp();
         // So is the screen, which the new device starts without.
         (void)SetMaskScreenEnable(0);  // -1 only without a mask screen, which then masks nothing.
         EXPECT_EQ(DrawFillBox(0, 0, mask_scene::kWidth, mask_scene::kHeight, mask_scene::kBlue), 0);
         (void)SetMaskScreenEnable(1);  // -1 only without a mask screen, which then masks nothing.
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> software;
    if (!c.gpuOnly) {
      software = mask_scene::Draw(-1, c.between);
      mask_scene::ExpectWorkedPixels(software);
    }
    const std::vector<uint32_t> gpu = mask_scene::Draw(GetParam().deviceKind, [&] {
      EXPECT_EQ(g_ActiveGraphicsSystem, GetParam().system);
      if (c.between) c.between();
    });
    mask_scene::ExpectWorkedPixels(gpu);
    if (!c.gpuOnly) ExpectSame(gpu, software);
    EXPECT_EQ(LiveGpuObjects(), 0);
  }
}

// A render-target graph takes the mask as the screen does.
TEST_P(GpuMaskScenes, ARenderTargetGraphIsMaskedAsInSoftware) {
  const std::vector<uint32_t> software = mask_scene::DrawIntoGraph(-1);
  const std::vector<uint32_t> gpu = mask_scene::DrawIntoGraph(GetParam().deviceKind);
  ASSERT_EQ(software.size(), static_cast<size_t>(mask_scene::kWidth * mask_scene::kHeight));
  EXPECT_EQ(software[0], mask_scene::kRed);
  EXPECT_EQ(software[4 * mask_scene::kWidth + 4], 0u) << "the stamp blocks";
  EXPECT_EQ(software[4 * mask_scene::kWidth + 5], mask_scene::kRed);
  ExpectSame(gpu, software);
  EXPECT_EQ(LiveGpuObjects(), 0);
}

}  // namespace ReZev::scenes
