#include "library/graphics/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/graphics_system.h"
#include "library/model/model_system.h"

namespace ReZev {
namespace {

struct ScreenCamera : testing::Test {
  void SetUp() override {
    (void)SetHardwareAllowed(0);  // -1 only after the library started.
    ASSERT_EQ(InitializeGraphics(), 0);
  }
  void TearDown() override { (void)TerminateGraphics(); }  // Ends what is there; always 0.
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

TEST_F(ScreenCamera, EachDrawScreenGetsTheCameraOfItsOwnSize) {
  // The camera stands d = (height / 2) / tan 30 degrees in front of the screen's centre, as a float holds it.
  const HandleValue graph = MakeEmptyGraph(200, 100, 0);
  ASSERT_GE(graph, 0);
  struct Case {
    int target, width, height;
  };
  for (const Case& c : {Case{kDrawTargetBackScreen, 640, 480}, Case{graph, 200, 100}}) {
    ASSERT_EQ(SetDrawTarget(c.target), 0);
    const TransformState& t = g_Transform;
    const double d = (c.height / 2) / 0.57735026;
    const double cx = c.width * 0.5, cy = c.height * 0.5;
    const double eye_z = static_cast<float>(-d);
    EXPECT_EQ(t.mode, kProjectionPerspective);
    EXPECT_EQ(t.fieldOfView, 1.0471975803375244);
    EXPECT_EQ(t.nearZ, d * 0.1) << c.width;
    EXPECT_EQ(t.farZ, d + 20000.0) << c.width;
    EXPECT_EQ(t.aspectFactor, 1.0);
    EXPECT_EQ(t.cameraPosition.x, cx);
    EXPECT_EQ(t.cameraPosition.z, eye_z);
    // A view along +z with no turn: only the translation to the eye.
    const double view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-cx, -cy, -eye_z, 1}};
    // Left-handed perspective of the 60-degree view at the screen's own height-to-width ratio.
    const double y_scale = std::cos(t.fieldOfView / 2) / std::sin(t.fieldOfView / 2);
    const double q = t.farZ / (t.farZ - t.nearZ);
    const double aspect = static_cast<double>(c.height) / c.width;
    const double projection[4][4] = {
        {y_scale * aspect, 0, 0, 0}, {0, y_scale, 0, 0}, {0, 0, q, 1}, {0, 0, -q * t.nearZ, 0}};
    const double viewport[4][4] = {{cx, 0, 0, 0}, {0, -cy, 0, 0}, {0, 0, 1, 0}, {cx, cy, 0, 1}};
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(t.view.m[r][k], view[r][k], 1e-12) << "view " << r << k;
        EXPECT_NEAR(t.projection.m[r][k], projection[r][k], 1e-12) << "projection " << r << k;
        EXPECT_NEAR(t.viewport.m[r][k], viewport[r][k], 1e-12) << "viewport " << r << k;
        EXPECT_EQ(t.world.m[r][k], r == k ? 1.0 : 0.0);
      }
    }
    // One world unit a pixel on the plane z = 0 (up to the float eye and the rounded tangent), y pointing down.
    const Vector3D corner = WorldToScreenPosD({cx - 50, cy - 30, 0});
    EXPECT_NEAR(corner.x, cx - 50, 1e-4);
    EXPECT_NEAR(corner.y, cy + 30, 1e-4);
    const DrawRect area = [] {
      DrawRect r{};
      EXPECT_EQ(GetDrawClipArea(&r), 0);
      return r;
    }();
    EXPECT_EQ(area.x2, c.width);
    EXPECT_EQ(area.y2, c.height);
  }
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
  EXPECT_EQ(SetDrawClipArea(10, 10, 10, 100), 0);
  Matrix4 identity;
  (void)SetMatrixIdentity(&identity);  // writes its output; 0 for a real one
  EXPECT_EQ(SetWorldMatrixF(identity), 0);
  EXPECT_EQ(outside(box(-5000, 200, 0, 10)), 0);
}

TEST_F(ScreenCamera, RestoringTheDrawSettingsBringsBackTheCamera) {
  EXPECT_EQ(SetCameraLookAt({0, 0, -100}, {50, 0, 0}, {0, 1, 0}), 0);
  const Vector3D before = WorldToScreenPosD({10, 20, 30});
  DRAWSETTINGSBACKUP backup;
  ASSERT_EQ(BackupDrawSettings(&backup), 0);
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);  // A new target brings the default camera.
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
    g_D3D11BackEnd.SetDrawArea = [](int, int, int, int) { return 0; };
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
  (void)SetMatrixIdentityDouble(&world);  // writes its output; 0 for a real one
  world.m[3][0] = 7;
  EXPECT_EQ(SetWorldMatrixD(world), 0);
  ASSERT_EQ(device.world, 1);
  // Sends only what the device does not hold: view, projection and texture transform.
  EXPECT_EQ(Setup3DTransform(0), 0);
  EXPECT_EQ(device.world, 1);
  EXPECT_EQ(device.view, 1);
  EXPECT_EQ(device.texture, 1);
  EXPECT_EQ(device.texture_stage, kAllTextureStages);
  EXPECT_EQ(Setup3DTransform(0), 0);
  EXPECT_EQ(device.view + device.texture, 2) << "a set-up that holds does nothing";

  Matrix4 other{};
  other.m[3][0] = 99;
  other.m[0][0] = 2;
  EXPECT_EQ(SetWorldMatrixDirect(other), 0);
  EXPECT_EQ(device.world_direct, 1);
  EXPECT_EQ(g_Transform.world.m[3][0], 7) << "the cached world is untouched";
  EXPECT_EQ(SetTextureTransformDirect(1, other, 2), 0);
  EXPECT_EQ(device.texture_use, 1);
  EXPECT_EQ(device.texture_stage, 2);
  EXPECT_EQ(Setup3DTransform(0), 0);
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
  (void)SetMatrixIdentityDouble(&viewport);  // writes its output; 0 for a real one
  EXPECT_EQ(SetViewportMatrixD(viewport), 0);
  EXPECT_EQ(device.projection, 1);
  EXPECT_EQ(g_Transform.projectionApplied, 1);
  EXPECT_EQ(Setup3DTransform(0), 0);
  EXPECT_EQ(device.projection, 1) << "the projection was just sent";
}

TEST(TransformOnDevice, StateChangesDrawAWaitingModelFirstAnd2DDrawingTakesTheScreenProjection) {
  ResetTransformState();
  SentToDevice device;
  static int flushed = 0, two_d_projections = 0;
  flushed = two_d_projections = 0;
  g_D3D11BackEnd.FlushVertexBatch = [](int) { return ++flushed, 0; };
  g_D3D11BackEnd.ApplyProjection = [] { return two_d_projections += g_DrawSettings.transform2DActive, 0; };
  // Stands for a model whose draw waits for the next flush; the model module is not started, so nothing is drawn.
  int waiting_model = 0;
  auto* model = reinterpret_cast<MODELHANDLE*>(&waiting_model);
  Matrix4D world;
  (void)SetMatrixIdentityDouble(&world);  // writes its output; 0 for a real one
  MV1_SetPendingMeshDraw(model);
  EXPECT_EQ(SetWorldMatrixD(world), 0);
  EXPECT_EQ(MV1_GetPendingMeshDraw(), nullptr) << "a matrix change";
  MV1_SetPendingMeshDraw(model);
  // Only its flush is looked at: with no draw target set, the area itself is refused.
  (void)SetDrawClipArea(0, 0, 10, 10);
  EXPECT_EQ(MV1_GetPendingMeshDraw(), nullptr) << "a new draw area";
  EXPECT_GE(flushed, 2);

  g_DrawSettings.transform2DActive = 0;
  EXPECT_EQ(Setup2DTransform(), 0);
  EXPECT_EQ(two_d_projections, 1) << "the device is sent the projection with the 2D mark set";
  EXPECT_EQ(Setup2DTransform(), 0);
  EXPECT_EQ(two_d_projections, 1) << "held while nothing 3D came between";
  MV1_SetPendingMeshDraw(nullptr);
  g_DrawSettings.transform2DActive = 0;
}

}  // namespace
}  // namespace ReZev
