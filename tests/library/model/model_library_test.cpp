// Models drawn through the graphics core started as the player starts it. With the mask screen on, a model is drawn
// through it on every GPU path, as the core's own drawing is: its draw opens the masked bracket, which the next
// change of the mask (or the flip) closes. A lost Direct3D 11 device takes the model's objects with it, and the
// device made again draws the same picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/lights.h"
#include "library/graphics/mask.h"
#include "library/graphics/transform.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "platform/gpu/gpu.h"
#include "support/mask_scene.h"
#include "support/model_builder.h"
#include "support/x_display.h"
#include "tests/library/model/silhouette.h"

namespace ReZev::model_test {
namespace {

using namespace ::test::model;
using mask_scene::kBlue;
using mask_scene::kHeight;
using mask_scene::kWidth;

enum class Path { D3D11, D3D9Shaders, D3D9FixedFunction };
constexpr int kAnyDevice = 3, kOlderDevice = 1;

// Models drawn through the graphics core itself, started on one GPU path.
class ModelLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.Ok()) {
      if (::test::XServerRequired()) FAIL() << "the virtual X server would not start";
      GTEST_SKIP() << "no virtual X server here";
    }
    ::test::KeepSoftwareGlDriverLoaded();
  }
  void TearDown() override { D3D9Api_SetShadersOff(0); }

  // The graphics system on `path`, with the model module.
  static bool StartGraphics(Path path) {
    static int window = 0;
    g_WindowModuleState.main_window = &window;
    g_WindowModuleState.windowed = 1;
    g_WindowModuleState.active = 1;
    SetMainScreenSizeValue(kWidth, kHeight);
    g_GraphicsSystem.colorBits = 32;
    MemImg_SetScreenColorType(1);
    D3D9Api_SetShadersOff(path == Path::D3D9FixedFunction ? 1 : 0);
    return SetUseHardwareDrawing(1) == 0 &&
           SetGraphicsDeviceKind(path == Path::D3D11 ? kAnyDevice : kOlderDevice) == 0 && InitializeGraphics() == 0 &&
           MV1_StartUp() == 0;
  }
  ::test::XDisplay x_{kWidth, kHeight};
};

class ModelMask : public ModelLibrary, public ::testing::WithParamInterface<Path> {};

// An opaque square in front of the camera, bigger than what the camera sees.
ModelSpec Wall() {
  ModelSpec spec;
  spec.frames.push_back({-1, kIdentity, {-30, -30, -1}, {30, 30, 1}});
  spec.materials.push_back(PlainMaterial(1, 0, 0));
  spec.materials[0].blendMode = 0;  // Drawn as it is, unblended.
  MeshSpec wall;
  for (float y : {30.0f, -30.0f})
    for (float x : {-30.0f, 30.0f}) wall.vertices.push_back({{x, y, 0}, {0, 0, -1}});
  wall.indices = {0, 1, 2, 2, 1, 3};
  spec.meshes.push_back(wall);
  return spec;
}

TEST_P(ModelMask, AModelIsDrawnThroughTheMaskScreen) {
  ASSERT_TRUE(StartGraphics(GetParam()));
  SetDrawTarget(kDrawTargetBackScreen);
  ClearDrawTarget(nullptr);
  DrawFillBox(0, 0, kWidth, kHeight, kBlue);
  ASSERT_EQ(MakeMaskScreen(), 0);
  const HandleValue stamp = mask_scene::MakeStamp();
  ASSERT_NE(stamp, -1);
  ASSERT_EQ(DrawMaskToMaskScreen(4, 4, stamp, 2), 0);
  ASSERT_EQ(SetMaskScreenEnable(1), 0);

  SetLightingEnable(0);
  SetCameraLookAt({0, 0, -20}, {0, 0, 0}, {0, 1, 0});  // The default projection sees from 10 on.
  const ModelSpec spec = Wall();
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  MV1_SetPendingMeshDraw(Model(model));
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  EXPECT_EQ(g_MaskState.areaPending, 1) << "the model's draw left its bracket open";
  EXPECT_EQ(SetMaskScreenEnable(0), 0);  // Closes the bracket: the mask applies to what the model drew.

  const std::vector<uint32_t> pixels = mask_scene::ReadScreen();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kWidth + x)]; };
  EXPECT_NE(at(0, 0), kBlue) << "outside the stamp the model is drawn";
  EXPECT_NE(at(5, 4), kBlue);
  EXPECT_EQ(at(4, 4), kBlue) << "the stamp's first byte holds the model back";
  EXPECT_EQ(at(7, 4), kBlue);

  DeleteHandle(model);
  DeleteHandle(base);
  DeleteMaskHandle(stamp);
  SetLightingEnable(1);
  MV1_ShutDown();
  TerminateGraphics();
}

// A lost device takes the model's buffers, shaders and default texture with it; once it is made again the model
// draws the same picture.
TEST_F(ModelLibrary, ADeviceMadeAgainOnDirect3D11DrawsTheSamePicture) {
  ASSERT_TRUE(StartGraphics(Path::D3D11));
  SetLightingEnable(0);
  SetCameraLookAt({0, 0, -20}, {0, 0, 0}, {0, 1, 0});
  ModelSpec spec = Wall();
  spec.materials.push_back(PlainMaterial(0, 1, 0));
  spec.materials.back().blendMode = 0;
  spec.meshes.push_back(Cube(6, 0, 1));  // A cube between the wall and the camera.
  spec.meshes.back().cullMode = 1;
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  const auto draw = [&] {
    SetDrawTarget(kDrawTargetBackScreen);
    ClearDrawTarget(nullptr);
    MV1_SetPendingMeshDraw(Model(model));
    EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
    return mask_scene::ReadScreen();
  };
  const std::vector<uint32_t> before = draw();
  // The wall fills the screen; the cube covers the middle of it.
  ASSERT_EQ(before.size(), static_cast<size_t>(kWidth * kHeight));
  const uint32_t wall = before[0], cube = before[static_cast<size_t>(kHeight / 2 * kWidth + kWidth / 2)];
  EXPECT_NE(wall, 0u);
  EXPECT_NE(cube, 0u);
  EXPECT_GT(std::count(before.begin(), before.end(), cube), 50);
  platform::gpu::ForceDeviceLoss();
  Graphics_Hardware_CheckDeviceLost();
  ASSERT_EQ(Graphics_Hardware_IsDeviceCreated(), 1);
  EXPECT_EQ(Model(model)->base->vertexBuffersSetUp, 1) << "the buffers were made again with the device";
  EXPECT_EQ(draw(), before);
  DeleteHandle(model);
  DeleteHandle(base);
  SetLightingEnable(1);
  MV1_ShutDown();
  TerminateGraphics();
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelMask, ::testing::Values(Path::D3D11, Path::D3D9Shaders, Path::D3D9FixedFunction),
                         [](const auto& info) {
                           switch (info.param) {
                             case Path::D3D11:
                               return "Direct3D11";
                             case Path::D3D9Shaders:
                               return "Direct3D9Shaders";
                             default:
                               return "Direct3D9FixedFunction";
                           }
                         });

}  // namespace
}  // namespace ReZev::model_test
