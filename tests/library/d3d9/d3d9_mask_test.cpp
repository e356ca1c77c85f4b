// Masked drawing on the Direct3D 9 back end, with shaders on and off, gives the software renderer's pixels, and a
// device re-creation keeps the mask screen.

#include <gtest/gtest.h>

#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graphics_back_end.h"
#include "platform/gpu/gpu.h"
#include "support/x_display.h"
#include "tests/library/graphics/mask_scene.h"

namespace ReZev {
namespace {

constexpr int kOlderDevice = 1;

class D3D9Mask : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
    D3D9Api_SetShadersOff(GetParam() ? 1 : 0);
  }
  void TearDown() override { D3D9Api_SetShadersOff(0); }
  ::test::XDisplay x_{mask_scene::kWidth, mask_scene::kHeight};
};

TEST_P(D3D9Mask, AMaskedSceneGivesTheSoftwarePixels) {
  const std::vector<uint32_t> software = mask_scene::Draw(-1);
  mask_scene::ExpectWorkedPixels(software);
  const std::vector<uint32_t> gpu = mask_scene::Draw(kOlderDevice);
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsD3D9);
  mask_scene::ExpectWorkedPixels(gpu);
  ASSERT_EQ(gpu.size(), software.size());
  int differ = 0;
  for (size_t i = 0; i < gpu.size(); ++i)
    if (gpu[i] != software[i] && differ++ < 10)
      ADD_FAILURE() << "at " << i % mask_scene::kWidth << "," << i / mask_scene::kWidth << std::hex << ": " << gpu[i]
                    << " on the GPU, " << software[i] << " in software";
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(D3D9Api_LiveObjects(), 0);
}

// A render-target graph takes the mask as the screen does.
TEST_P(D3D9Mask, ARenderTargetGraphIsMaskedAsInSoftware) {
  const std::vector<uint32_t> software = mask_scene::DrawIntoGraph(-1);
  const std::vector<uint32_t> gpu = mask_scene::DrawIntoGraph(kOlderDevice);
  ASSERT_EQ(software.size(), static_cast<size_t>(mask_scene::kWidth * mask_scene::kHeight));
  EXPECT_EQ(software[0], mask_scene::kRed);
  EXPECT_EQ(software[4 * mask_scene::kWidth + 4], 0u) << "the stamp blocks";
  EXPECT_EQ(software[4 * mask_scene::kWidth + 5], mask_scene::kRed);
  EXPECT_EQ(gpu, software);
}

// After a lost device the mask screen is made again, empty: the stamp is gone until the game draws it again, but
// masking still works.
TEST_P(D3D9Mask, ADeviceLossKeepsTheMaskScreen) {
  std::vector<uint32_t> gpu = mask_scene::Draw(kOlderDevice, [] {
    platform::gpu::ForceDeviceLoss();
    Graphics_Hardware_CheckDeviceLost();
    EXPECT_EQ(D3D9Api_IsDeviceCreated(), 1);
    EXPECT_EQ(g_MaskState.created, 1);
    EXPECT_EQ(GetMaskScreenEnable(), 1);
    ASSERT_NE(g_MaskState.bytes, nullptr);
    EXPECT_EQ(g_MaskState.bytes[4 * g_MaskState.pitch + 4], 0) << "the contents are not kept";
    // The plane came back as zeros; the stamp goes on again as the game's restore would.
    const HandleValue again = MakeMask(12, 8);
    std::vector<uint8_t> bytes(12 * 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) bytes[static_cast<size_t>(y * 12 + x)] = mask_scene::StampBlocks(x, y) ? 0xff : 0;
    SetDataToMask(12, 8, bytes.data(), 12, again);
    DrawMaskToMaskScreen(4, 4, again, 2);
    DeleteMaskHandle(again);
    // So is the screen, which the new device starts without.
    SetMaskScreenEnable(0);
    DrawFillBox(0, 0, mask_scene::kWidth, mask_scene::kHeight, mask_scene::kBlue);
    SetMaskScreenEnable(1);
  });
  mask_scene::ExpectWorkedPixels(gpu);
  EXPECT_EQ(D3D9Api_LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(ShadersOnAndOff, D3D9Mask, ::testing::Bool());

}  // namespace
}  // namespace ReZev
