// Models drawn through the graphics core started as the player starts it. With the mask screen on, a model is drawn
// through it on every GPU path, as the core's own drawing is: its draw opens the masked bracket, which the next
// change of the mask (or the flip) closes. A lost device takes the model's objects with it, and the
// device made again draws the same picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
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
    (void)SetMainScreenSizeValue(kWidth, kHeight);  // A store: always 0.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    D3D9Api_SetShadersOff(path == Path::D3D9FixedFunction ? 1 : 0);
    return SetUseHardwareDrawing(1) == 0 &&
           SetGraphicsDeviceKind(path == Path::D3D11 ? kAnyDevice : kOlderDevice) == 0 && InitializeGraphics() == 0 &&
           MV1_StartUp() == 0;
  }
  ::test::XDisplay x_{kWidth, kHeight};
};

class ModelOnEachPath : public ModelLibrary, public ::testing::WithParamInterface<Path> {};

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

TEST_P(ModelOnEachPath, AModelIsDrawnThroughTheMaskScreen) {
  ASSERT_TRUE(StartGraphics(GetParam()));
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  EXPECT_EQ(DrawFillBox(0, 0, kWidth, kHeight, kBlue), 0);
  ASSERT_EQ(MakeMaskScreen(), 0);
  const HandleValue stamp = mask_scene::MakeStamp();
  ASSERT_NE(stamp, -1);
  ASSERT_EQ(DrawMaskToMaskScreen(4, 4, stamp, 2), 0);
  ASSERT_EQ(SetMaskScreenEnable(1), 0);

  EXPECT_EQ(SetLightingEnable(0), 0);
  EXPECT_EQ(SetCameraLookAt({0, 0, -20}, {0, 0, 0}, {0, 1, 0}), 0);  // The default projection sees from 10 on.
  ModelSpec spec = Wall();
  // Blended, so that the mask's composite after the model must not keep the blending the model asked for.
  spec.materials[0].blendMode = 1;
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

  // the handle goes either way; it fails only when already gone
  (void)DeleteHandle(model);
  (void)DeleteHandle(base);
  (void)DeleteMaskHandle(stamp);  // A handle already gone is nothing to delete.
  EXPECT_EQ(SetLightingEnable(1), 0);
  (void)MV1_ShutDown();       // Tear-down, which reports nothing a test reads.
  (void)TerminateGraphics();  // Ends what is there; always 0.
}

// A near panel drawn before a far wall keeps its pixels only where the depth buffer paired with the back screen
// is tested: with the mask off, so that the screen's own depth surface is the one in use.
TEST_P(ModelOnEachPath, ADepthTestedModelDrawsOnTheBackScreenWithTheMaskOff) {
  ASSERT_TRUE(StartGraphics(GetParam()));
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  EXPECT_EQ(SetLightingEnable(0), 0);
  EXPECT_EQ(SetCameraLookAt({0, 0, -20}, {0, 0, 0}, {0, 1, 0}), 0);
  ModelSpec panelSpec;
  panelSpec.frames.push_back({-1, kIdentity, {-3, -3, -3}, {3, 3, -3}});
  panelSpec.materials.push_back(PlainMaterial(0, 1, 0));
  panelSpec.materials[0].blendMode = 0;
  panelSpec.meshes.push_back(Panel(3));
  ModelSpec wallSpec = Wall();
  // Unlit, the fixed-function path shows the vertex colours and the shaders the material's: both agree.
  for (auto& v : panelSpec.meshes[0].vertices) v.colour = 0xFF00FF00;
  for (auto& v : wallSpec.meshes[0].vertices) v.colour = 0xFFFF0000;
  const HandleValue panelBase = MakeModelBase(panelSpec), wallBase = MakeModelBase(wallSpec);
  const HandleValue panel = MakeModel(panelBase, panelSpec), wall = MakeModel(wallBase, wallSpec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  for (const HandleValue model : {panel, wall}) {
    MV1_SetPendingMeshDraw(Model(model));
    EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  }
  const std::vector<uint32_t> pixels = mask_scene::ReadScreen();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  EXPECT_EQ(pixels[0] & 0xF0F0F0, 0xF00000u) << "the far wall is drawn around the panel";
  EXPECT_EQ(pixels[static_cast<size_t>(kHeight / 2 * kWidth + kWidth / 2)] & 0xF0F0F0, 0x00F000u)
      << "the wall stays behind the nearer panel";
  for (const HandleValue h : {panel, wall, panelBase, wallBase})
    (void)DeleteHandle(h);  // the handle goes either way; it fails only when already gone
  EXPECT_EQ(SetLightingEnable(1), 0);
  (void)MV1_ShutDown();       // Tear-down, which reports nothing a test reads.
  (void)TerminateGraphics();  // Ends what is there; always 0.
}

// The test support's camera sets the core's view and projection but keeps the draw area the started library set,
// so the model lands where the camera puts it.
TEST_P(ModelOnEachPath, TheTestCameraKeepsTheStartedLibrarysDrawArea) {
  ASSERT_TRUE(StartGraphics(GetParam()));
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  EXPECT_EQ(SetLightingEnable(0), 0);
  SetCamera({0, 0, -10}, {0, 0, 0}, 60, kWidth, kHeight, false);
  ModelSpec spec;
  spec.frames.push_back({-1, kIdentity, {-3, -3, -3}, {3, 3, -3}});
  spec.materials.push_back(PlainMaterial(0, 1, 0));
  spec.materials[0].blendMode = 0;
  spec.meshes.push_back(Panel(3));
  for (auto& v : spec.meshes[0].vertices) v.colour = 0xFF00FF00;
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  MV1_SetPendingMeshDraw(Model(model));
  EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  const std::vector<uint32_t> pixels = mask_scene::ReadScreen();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  const float corner[3] = {3, -3, -3};
  const auto [right, bottom] = ::test::model::Project(corner);
  const auto at = [&](double x, double y) {
    return pixels[static_cast<size_t>(static_cast<int>(y) * kWidth + static_cast<int>(x))];
  };
  EXPECT_EQ(at(right - 1.5, bottom - 1.5), mask_scene::kGreen) << "inside the panel's corner";
  EXPECT_EQ(at(right + 1.5, bottom + 1.5), 0u) << "outside it";
  // the handle goes either way; it fails only when already gone
  (void)DeleteHandle(model);
  (void)DeleteHandle(base);
  EXPECT_EQ(SetLightingEnable(1), 0);
  (void)MV1_ShutDown();       // Tear-down, which reports nothing a test reads.
  (void)TerminateGraphics();  // Ends what is there; always 0.
}

// The same through the back end's own 3D vertices, past the model code: a near green triangle and then a far red
// one, both over the whole screen, with identity transforms (clip space) and the depth test on.
TEST_P(ModelOnEachPath, ADepthTestedPolygonDrawsOnTheBackScreen) {
  ASSERT_TRUE(StartGraphics(GetParam()));
  EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
  EXPECT_EQ(ClearDrawTarget(nullptr), 0);
  struct Vertex {  // Position, normal, diffuse, specular and two coordinate sets: what both back ends take.
    float x, y, z, nx, ny, nz;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
  };
  const auto triangle = [](float z, uint32_t colour) {
    return std::array<Vertex, 3>{Vertex{-1, -1, z, 0, 0, -1, colour, 0, 0, 0, 0, 0},
                                 Vertex{3, -1, z, 0, 0, -1, colour, 0, 0, 0, 0, 0},
                                 Vertex{-1, 3, z, 0, 0, -1, colour, 0, 0, 0, 0, 0}};
  };
  const auto near = triangle(0.25f, 0xFF00FF00u), far = triangle(0.75f, 0xFFFF0000u);
  if (GetParam() == Path::D3D11) {
    Matrix4 identity;
    (void)SetMatrixIdentity(&identity);  // writes its output; 0 for a real one
    // The device made by the fixture is there.
    (void)Graphics_D3D11_StateCache_SetWorldMatrix(identity);
    (void)Graphics_D3D11_StateCache_SetViewMatrix(identity);
    (void)Graphics_D3D11_StateCache_SetProjectionMatrix(identity);
    (void)Graphics_D3D11_StateCache_SetLightingEnable(0);
    (void)Graphics_D3D11_StateCache_SetCullMode(0);
    (void)Graphics_D3D11_StateCache_SetBlend(0, 0, 0, 0, 0, 0, 0, 0, 0);
    (void)Graphics_D3D11_StateCache_SetZEnable(1);
    (void)Graphics_D3D11_StateCache_SetZWriteEnable(1);
    (void)Graphics_D3D11_StateCache_SetZFunc(D3D11_COMPARISON_FUNC::LESS_EQUAL);
    for (const auto& t : {near, far})
      ASSERT_EQ(Graphics_D3D11_SharedVertexBuffer_Draw(kD3D11Vertex3DKind, D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST,
                                                       t.data(), 3, 1),
                0);
  } else {
    D3DMATRIX identity{};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
    EXPECT_EQ(Graphics_D3D9_StateCache_SetWorldMatrix(identity), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetViewMatrix(identity), 0);
    EXPECT_EQ(D3D9Api_SetTransform(kD3DTS_PROJECTION, &identity), kD3D_OK);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetLightingEnable(0), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetCullMode(0), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetZEnable(1), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetZWriteEnable(1), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_SetZFunc(D3DCMP::LESSEQUAL), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_ClearVertexShader(0), 0);
    EXPECT_EQ(Graphics_D3D9_StateCache_ClearPixelShader(0), 0);
    D3D9USERBLEND colourOnly;  // One stage that passes the vertex colour on, unblended.
    colourOnly.stage_count = 1;
    auto& stage = colourOnly.stages[0];
    stage.texcoord_index = 0;
    stage.colour_op = stage.alpha_op = D3DTOP::SELECTARG1;
    stage.colour_arg1 = stage.alpha_arg1 = D3DTA::DIFFUSE;
    ASSERT_EQ(Graphics_D3D9_StateCache_SetUserBlend(&colourOnly, 0, 0, 0), 0);
    Graphics_D3D9_BeginScene();
    // Set-up and tear-down: what a test checks it reads itself.
    (void)Graphics_D3D9_StateCache_SetFVF(D3DFVF::XYZ | D3DFVF::NORMAL | D3DFVF::DIFFUSE | D3DFVF::SPECULAR |
                                          2u << D3DFVF::TEXCOUNT_SHIFT);
    for (const auto& t : {near, far})
      ASSERT_EQ(D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLELIST, 1, t.data(), sizeof(Vertex)), kD3D_OK);
  }
  const std::vector<uint32_t> pixels = mask_scene::ReadScreen();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  EXPECT_EQ(pixels[static_cast<size_t>(kHeight / 2 * kWidth + kWidth / 2)], mask_scene::kGreen)
      << "the far triangle stays behind the near one";
  (void)TerminateGraphics();  // Ends what is there; always 0.
}

// A lost device takes the model's buffers, shaders and default texture with it; once it is made again the model
// draws the same picture.
TEST_P(ModelOnEachPath, ADeviceMadeAgainDrawsTheSamePicture) {
  ASSERT_TRUE(StartGraphics(GetParam()));
  EXPECT_EQ(SetLightingEnable(0), 0);
  EXPECT_EQ(SetCameraLookAt({0, 0, -20}, {0, 0, 0}, {0, 1, 0}), 0);
  ModelSpec spec = Wall();
  spec.materials.push_back(PlainMaterial(0, 1, 0));
  spec.materials.back().blendMode = 0;
  spec.meshes.push_back(Cube(6, 0, 1));  // A cube between the wall and the camera.
  spec.meshes.back().cullMode = 1;
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  const auto draw = [&] {
    EXPECT_EQ(SetDrawTarget(kDrawTargetBackScreen), 0);
    EXPECT_EQ(ClearDrawTarget(nullptr), 0);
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
  // the handle goes either way; it fails only when already gone
  (void)DeleteHandle(model);
  (void)DeleteHandle(base);
  EXPECT_EQ(SetLightingEnable(1), 0);
  (void)MV1_ShutDown();       // Tear-down, which reports nothing a test reads.
  (void)TerminateGraphics();  // Ends what is there; always 0.
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelOnEachPath,
                         ::testing::Values(Path::D3D11, Path::D3D9Shaders, Path::D3D9FixedFunction),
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
