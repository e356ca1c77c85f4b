// Masked drawing on the Direct3D 11 back end gives the software renderer's pixels, and a device re-creation keeps
// the mask screen.

#include <gtest/gtest.h>

#include "library/d3d11/d3d11_api.h"
#include "library/graphics/graphics_back_end.h"
#include "platform/gpu/gpu.h"
#include "support/x_display.h"
#include "tests/library/d3d11/d3d11_fixture.h"
#include "tests/library/graphics/mask_scene.h"

namespace ReZev {
namespace {

constexpr int kAnyDevice = 3;

class D3D11Mask : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
  }
  ::test::XDisplay x_{mask_scene::kWidth, mask_scene::kHeight};
};

TEST_F(D3D11Mask, AMaskedSceneGivesTheSoftwarePixels) {
  const std::vector<uint32_t> software = mask_scene::Draw(-1);
  mask_scene::ExpectWorkedPixels(software);
  const std::vector<uint32_t> gpu = mask_scene::Draw(kAnyDevice);
  EXPECT_EQ(g_ActiveGraphicsSystem, kGraphicsD3D11);
  mask_scene::ExpectWorkedPixels(gpu);
  ASSERT_EQ(gpu.size(), software.size());
  int differ = 0;
  for (size_t i = 0; i < gpu.size(); ++i)
    if (gpu[i] != software[i] && differ++ < 10)
      ADD_FAILURE() << "at " << i % mask_scene::kWidth << "," << i / mask_scene::kWidth << std::hex << ": " << gpu[i]
                    << " on the GPU, " << software[i] << " in software";
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
}

// A render-target graph takes the mask as the screen does.
TEST_F(D3D11Mask, ARenderTargetGraphIsMaskedAsInSoftware) {
  const std::vector<uint32_t> software = mask_scene::DrawIntoGraph(-1);
  const std::vector<uint32_t> gpu = mask_scene::DrawIntoGraph(kAnyDevice);
  ASSERT_EQ(software.size(), static_cast<size_t>(mask_scene::kWidth * mask_scene::kHeight));
  EXPECT_EQ(software[0], mask_scene::kRed);
  EXPECT_EQ(software[4 * mask_scene::kWidth + 4], 0u) << "the stamp blocks";
  EXPECT_EQ(software[4 * mask_scene::kWidth + 5], mask_scene::kRed);
  EXPECT_EQ(gpu, software);
}

// After a lost device the mask screen is made again, empty: the stamp is gone until the game draws it again, but
// masking still works.
TEST_F(D3D11Mask, ADeviceLossKeepsTheMaskScreen) {
  std::vector<uint32_t> gpu = mask_scene::Draw(kAnyDevice, [] {
    platform::gpu::ForceDeviceLoss();
    Graphics_Hardware_CheckDeviceLost();
    EXPECT_EQ(D3D11Api_IsDeviceCreated(), 1);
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
  EXPECT_EQ(d3d11_test::LiveObjects(), 0);
}

}  // namespace
}  // namespace ReZev
