#include "library/graphics/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_system.h"

namespace ReZev {
namespace {

struct ScreenCamera : testing::Test {
  void SetUp() override {
    SetHardwareAllowed(0);
    ASSERT_EQ(InitializeGraphics(), 0);
  }
  void TearDown() override { TerminateGraphics(); }
};

TEST_F(ScreenCamera, ThePlaneZZeroFillsTheDrawScreenOneUnitAPixel) {
  const Vector3D centre = WorldToScreenPosD({320, 240, 0});
  EXPECT_NEAR(centre.x, 320, 1e-6);
  EXPECT_NEAR(centre.y, 240, 1e-6);
  const Vector3D corner = WorldToScreenPosD({100, 50, 0});
  EXPECT_NEAR(corner.x, 100, 1e-3);
  EXPECT_NEAR(std::abs(corner.y - 240), 190, 1e-3);
  // Back from the screen at the same depth.
  const Vector3D world = ScreenToWorldPosD(corner.x, corner.y, corner.z);
  EXPECT_NEAR(world.x, 100, 1e-3);
  EXPECT_NEAR(world.y, 50, 1e-3);
  EXPECT_NEAR(world.z, 0, 1e-3);
}

TEST_F(ScreenCamera, FrustumTestsKeepAnyBoxWithOneCornerInside) {
  const auto box = [](float x, float y, float z, float size) {
    Vector3 c[8];
    for (int i = 0; i < 8; ++i) c[i] = {x + (i & 1) * size, y + ((i >> 1) & 1) * size, z + (i >> 2) * size};
    return std::to_array(c);
  };
  const auto outside = [](const std::array<Vector3, 8>& c) {
    Vector3 corners[8];
    std::copy(c.begin(), c.end(), corners);
    return IsBoxOutsideViewFrustum(corners);
  };
  EXPECT_EQ(outside(box(300, 200, 0, 10)), 0);
  EXPECT_EQ(outside(box(-5000, 200, 0, 10)), 1);    // Far to one side.
  EXPECT_EQ(outside(box(300, 200, -5000, 10)), 1);  // Behind the camera.
  auto straddling = box(-5000, 200, 0, 10);
  straddling[7] = {320, 240, 0};
  EXPECT_EQ(outside(straddling), 0);
  // With no draw area there are no planes, and nothing is reported outside.
  SetDrawClipArea(10, 10, 10, 100);
  Matrix4 identity;
  SetMatrixIdentity(&identity);
  SetWorldMatrixF(identity);
  EXPECT_EQ(outside(box(-5000, 200, 0, 10)), 0);
}

TEST_F(ScreenCamera, RestoringTheDrawSettingsBringsBackTheCamera) {
  SetCameraLookAt({0, 0, -100}, {50, 0, 0}, {0, 1, 0});
  const Vector3D before = WorldToScreenPosD({10, 20, 30});
  DRAWSETTINGSBACKUP backup;
  ASSERT_EQ(BackupDrawSettings(&backup), 0);
  SetDrawTarget(kDrawTargetBackScreen);  // A new target brings the default camera.
  ASSERT_GT(std::abs(WorldToScreenPosD({10, 20, 30}).x - before.x), 1.0);
  ASSERT_EQ(RestoreDrawSettings(&backup), 0);
  const Vector3D after = WorldToScreenPosD({10, 20, 30});
  EXPECT_NEAR(after.x, before.x, 1e-6);
  EXPECT_NEAR(after.y, before.y, 1e-6);
}

}  // namespace
}  // namespace ReZev
