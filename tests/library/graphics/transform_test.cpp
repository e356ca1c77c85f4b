#include "library/graphics/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "library/graphics/draw_settings.h"
#include "library/graphics/graphics_back_end.h"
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

// Records what a GPU back end is sent, without a device.
struct SentToDevice {
  static inline int world_direct = 0, world = 0, view = 0, projection = 0, texture = 0;
  static inline float last_world = 0, last_texture = 0;
  static inline int texture_use = -1, texture_stage = 0;
  SentToDevice() {
    world_direct = world = view = projection = texture = 0;
    g_D3D11BackEnd.SetWorldMatrixDirect = [](const Matrix4& m) { return ++world_direct, last_world = m.m[3][0], 0; };
    g_D3D11BackEnd.ApplyWorldMatrix = [](const Matrix4& m) { return ++world, last_world = m.m[3][0], 0; };
    g_D3D11BackEnd.ApplyViewMatrix = [](const Matrix4&) { return ++view, 0; };
    g_D3D11BackEnd.ApplyProjection = [] { return ++projection, 0; };
    g_D3D11BackEnd.SetTextureTransform = [](int use, const Matrix4& m, int stage) {
      ++texture, texture_use = use, texture_stage = stage, last_texture = m.m[0][0];
      return 0;
    };
    g_ActiveGraphicsSystem = kGraphicsD3D11;
    g_HardwareGraphicsReady = 1;
  }
  ~SentToDevice() {
    g_D3D11BackEnd = {};
    g_ActiveGraphicsSystem = kGraphicsSoftware;
    g_HardwareGraphicsReady = 0;
  }
};

TEST(TransformOnDevice, DirectSettingsAreUndoneByTheNext3DSetUp) {
  ResetTransformState();
  SentToDevice device;
  Matrix4D world;
  SetMatrixIdentityDouble(&world);
  world.m[3][0] = 7;
  SetWorldMatrixD(world);
  ASSERT_EQ(device.world, 1);
  Setup3DTransform(0);  // Sends only what the device does not hold: view, projection and texture transform.
  EXPECT_EQ(device.world, 1);
  EXPECT_EQ(device.view, 1);
  EXPECT_EQ(device.texture, 1);
  EXPECT_EQ(device.texture_stage, kAllTextureStages);
  Setup3DTransform(0);
  EXPECT_EQ(device.view + device.texture, 2) << "a set-up that holds does nothing";

  Matrix4 other{};
  other.m[3][0] = 99;
  other.m[0][0] = 2;
  SetWorldMatrixDirect(other);
  EXPECT_EQ(device.world_direct, 1);
  EXPECT_EQ(g_Transform.world.m[3][0], 7) << "the cached world is untouched";
  SetTextureTransformDirect(1, other, 2);
  EXPECT_EQ(device.texture_use, 1);
  EXPECT_EQ(device.texture_stage, 2);
  Setup3DTransform(0);
  EXPECT_EQ(device.world, 2);
  EXPECT_EQ(device.last_world, 7);
  EXPECT_EQ(device.texture_use, 0);
  EXPECT_EQ(device.last_texture, 1);
  EXPECT_EQ(device.texture_stage, kAllTextureStages);
}

TEST(TransformOnDevice, AViewportChangeLeavesTheProjectionMarkedAsSent) {
  ResetTransformState();
  SentToDevice device;
  g_Transform.setUp3D = 0;
  g_Transform.projectionApplied = 0;
  Matrix4D viewport;
  SetMatrixIdentityDouble(&viewport);
  SetViewportMatrixD(viewport);
  EXPECT_EQ(device.projection, 1);
  EXPECT_EQ(g_Transform.projectionApplied, 1);
  Setup3DTransform(0);
  EXPECT_EQ(device.projection, 1) << "the projection was just sent";
}

}  // namespace
}  // namespace ReZev
