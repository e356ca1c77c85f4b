#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/base/matrix.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/model/model_back_end.h"
#include "library/model/model_draw.h"
#include "tests/library/model/model_screen_fixture.h"
#include "tests/library/model/silhouette.h"

namespace ReZev::model_test {
namespace {

using namespace ::test::model;

class ModelDrawing : public ModelScreen {
 protected:
  void SetUp() override {
    ModelScreen::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetCamera({0, 0, -6}, {0, 0, 0}, 60, kSize, kSize, true);
  }
  // Builds the model, its buffers, and draws it once.
  HandleValue Draw(const ModelSpec& spec, HandleValue* baseOut = nullptr) {
    const HandleValue base = MakeModelBase(spec);
    const HandleValue model = MakeModel(base, spec);
    EXPECT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    if (baseOut) *baseOut = base;
    Redraw(model);
    return model;
  }
  void Redraw(HandleValue model) {
    Clear();
    MV1_SetPendingMeshDraw(Model(model));
    EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
    Save(Pixels(), ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::to_string(++pictures_),
         kSize);
  }
  int pictures_ = 0;
  // Red, green, blue and yellow quarters.
  HandleValue Checker() { return MakeGraph(2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF}); }
};

TEST_F(ModelDrawing, ATexturedCubeHasTheSilhouetteOfItsProjection) {
  ModelSpec spec;
  spec.frames.push_back({-1, Turn(30, 20)});
  MODELMATERIALDEF material = PlainMaterial();
  material.textureCount = 1;
  material.texture = 0;
  spec.materials.push_back(material);
  spec.textures.push_back(Checker());
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].cullMode = 1;
  Draw(spec);
  const auto pixels = Pixels();
  const Silhouette expected = Project(Placed(spec.meshes[0], spec.frames[0].matrix), spec.meshes[0].indices, kSize);
  ASSERT_GT(Count(expected.covered), 200);
  EXPECT_EQ(Mismatches(pixels, expected), 0);
  std::set<uint32_t> colours;
  for (uint32_t p : pixels)
    if (Lit(p)) colours.insert(p);
  EXPECT_GE(colours.size(), 4u) << "the checker's four colours show on the faces";
  EXPECT_EQ(colours.count(0xFFFFFFFF), 0u) << "not the white default texture";
}

// Each vertex kind draws the same bent arm: four and eight weights on the GPU, free weights on the CPU.
TEST_F(ModelDrawing, EveryVertexKindBendsTheArmAsTheCpuBlendDoes) {
  const Rows bent = Turn(0, 0);
  Rows elbow = bent;
  const double a = 40 * std::numbers::pi / 180;  // Bone 1 turns about the z axis through (0.5, 0, 0).
  elbow[0] = {static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a)), 0,
              static_cast<float>(0.5 - 0.5 * std::cos(a))};
  elbow[1] = {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0,
              static_cast<float>(-0.5 * std::sin(a))};
  std::vector<std::vector<uint32_t>> pictures;
  for (uint16_t kind : {kModelVertexSkin4, kModelVertexSkin8, kModelVertexSkinFree}) {
    ModelSpec spec;
    spec.frames = {{-1, kIdentity, {-1, -1, -1}, {1, 1, 1}, {1, 2}}, {-1, bent}, {-1, elbow}};
    spec.frames[0].boxMin[0] = -2;
    spec.frames[0].boxMax[0] = 2;
    spec.materials.push_back(PlainMaterial(1, 1, 1));
    spec.meshes.push_back(Arm(kind));
    const HandleValue model = Draw(spec);
    pictures.push_back(Pixels());
    // The CPU blend of each vertex by its two weights.
    std::vector<std::array<float, 3>> world;
    for (const Vertex& v : spec.meshes[0].vertices) {
      std::array<float, 3> p{};
      for (int w = 0; w < 2 && v.bones[w] >= 0; ++w) {
        const Rows& m = v.bones[w] == 0 ? bent : elbow;
        for (int r = 0; r < 3; ++r)
          p[static_cast<size_t>(r)] +=
              v.weights[w] * (m[static_cast<size_t>(r)][0] * v.position[0] +
                              m[static_cast<size_t>(r)][1] * v.position[1] + m[static_cast<size_t>(r)][3]);
      }
      world.push_back(p);
    }
    const Silhouette expected = Project(world, spec.meshes[0].indices, kSize);
    EXPECT_EQ(Mismatches(pictures.back(), expected), 0) << "kind " << kind;
    DeleteHandle(model);
  }
  int differ = 0;
  for (size_t i = 0; i < pictures[0].size(); ++i)
    differ += Lit(pictures[0][i]) != Lit(pictures[2][i]) || Lit(pictures[1][i]) != Lit(pictures[2][i]);
  EXPECT_LE(differ, 2) << "GPU and CPU skinning agree";
}

TEST_F(ModelDrawing, AHundredPackedCopiesAtThirtyABatchTakeFourDraws) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(0, 1, 0));
  spec.meshes.push_back(Cube(0.12f));
  spec.copiesPerDraw = 100;
  spec.packedCopies = 100;
  for (int i = 0; i < 100; ++i)
    spec.packedMatrices.push_back(Turn(0, 0, -2.25f + 0.5f * (i % 10), -2.25f + 0.5f * (i / 10), 0));
  const HandleValue base = MakeModelBase(spec);
  MV1_GetModelBase(base)->triLists[0].copiesPerBatch = 30;
  const HandleValue model = MakeModel(base, spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  const int64_t before = MV1_D3D11_DrawCount();
  Redraw(model);
  EXPECT_EQ(MV1_D3D11_DrawCount() - before, 4);
  std::vector<std::array<float, 3>> world;
  std::vector<uint16_t> indices;
  for (const Rows& m : spec.packedMatrices) {
    const auto first = static_cast<uint16_t>(world.size());
    for (const auto& p : Placed(spec.meshes[0], m)) world.push_back(p);
    for (uint16_t i : spec.meshes[0].indices) indices.push_back(static_cast<uint16_t>(first + i));
  }
  EXPECT_EQ(Mismatches(Pixels(), Project(world, indices, kSize)), 0);
}

// The 16-bit indices and the 54-matrix palette bound what one draw of packed copies may take.
TEST_F(ModelDrawing, PackedBatchesStayWithinSixteenBitIndicesAndThePalette) {
  MODELBASEHANDLE base{};
  base.copiesPerDraw = 100;
  MODELTRILISTDEF list{};
  list.kind = kModelVertexRigid;
  list.vertexCount = 24;
  EXPECT_EQ(MV1_PackedBatch(base, list), 54);
  list.vertexCount = 2000;
  EXPECT_EQ(MV1_PackedBatch(base, list), 32);
  list.kind = kModelVertexSkin4;
  list.vertexCount = 24;
  list.boneCount = 5;
  EXPECT_EQ(MV1_PackedBatch(base, list), 10);
  base.copiesPerDraw = 0;
  EXPECT_EQ(MV1_PackedBatch(base, list), 1);
}

TEST_F(ModelDrawing, AMorphMovesItsVerticesAndKeepsItsTexture) {
  ModelSpec spec;
  spec.frames.push_back({-1, Turn(30, 20)});
  spec.frames[0].boxMax[0] = 3;
  MODELMATERIALDEF material = PlainMaterial();
  material.textureCount = 1;
  material.texture = 0;
  spec.materials.push_back(material);
  spec.textures.push_back(Checker());
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].shapeMesh = true;
  ShapeSpec shape;
  for (int v = 0; v < 24; ++v)
    if (spec.meshes[0].vertices[static_cast<size_t>(v)].position[0] > 0)
      shape.offsets.push_back({v, {1, 0, 0}, {0, 0, 0}});
  spec.shapes.push_back(shape);
  Draw(spec);
  MeshSpec morphed = spec.meshes[0];
  for (Vertex& v : morphed.vertices)
    if (v.position[0] > 0) v.position[0] += 1;
  const Silhouette expected = Project(Placed(morphed, spec.frames[0].matrix), morphed.indices, kSize);
  const auto pixels = Pixels();
  EXPECT_EQ(Mismatches(pixels, expected), 0);
  std::set<uint32_t> colours;
  for (uint32_t p : pixels)
    if (Lit(p)) colours.insert(p);
  EXPECT_GE(colours.size(), 4u) << "the morphed vertices keep their texture coordinates";
}

TEST_F(ModelDrawing, ANegativeShapeWeightIsSkipped) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].shapeMesh = true;
  ShapeSpec shape;
  shape.weight = -1;
  for (int v = 0; v < 24; ++v) shape.offsets.push_back({v, {0, 2, 0}, {0, 0, 0}});
  spec.shapes.push_back(shape);
  Draw(spec);
  EXPECT_EQ(Mismatches(Pixels(), Project(Placed(spec.meshes[0], kIdentity), spec.meshes[0].indices, kSize)), 0);
}

TEST_F(ModelDrawing, ReleasingAndRemakingTheBuffersKeepsThePicture) {
  ModelSpec spec;
  spec.frames.push_back({-1, Turn(30, 20)});
  MODELMATERIALDEF material = PlainMaterial();
  material.textureCount = 1;
  material.texture = 0;
  spec.materials.push_back(material);
  spec.textures.push_back(Checker());
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].shapeMesh = true;
  spec.shapes.push_back({0, 0, 1, 1, {{0, {0.5f, 0.5f, 0}, {0, 0, 0}}}});
  const HandleValue model = Draw(spec);
  const auto before = Pixels();
  ASSERT_EQ(MV1_ReleaseAllModelVertexBuffers(), 0);
  MV1_D3D11_ReleaseShaderObjects();
  EXPECT_EQ(Model(model)->base->listFirst[0], nullptr);
  EXPECT_EQ(Model(model)->triListBuffers[0].vertexBuffer, nullptr);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0) << "a second call makes nothing new";
  Redraw(model);
  EXPECT_EQ(Pixels(), before);
}

TEST_F(ModelDrawing, AToonSphereDrawsItsOutlineAroundIt) {
  SetLightingEnable(1);
  LIGHTPARAM light{};
  light.type = kLightDirectional;
  light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = light.diffuse[3] = 1;
  light.direction[2] = 1;
  Graphics_D3D11_StateCache_SetLight(0, light);
  Graphics_D3D11_StateCache_SetLightEnable(0, 1);
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(0, 0, 1);
  material.type = 1;
  material.toonDiffuseGradation = 0;
  material.outlineColour = {1, 0, 0, 1};
  material.outlineWidth = 0.3f;
  material.outlineDotWidth = 0.5f;
  spec.materials.push_back(material);
  spec.textures.push_back(MakeGraph(1, 1, {0xFFFFFFFF}));  // A flat gradation.
  spec.meshes.push_back(Sphere(1, 12, 16));
  spec.meshes[0].cullMode = 1;
  const HandleValue model = Draw(spec);
  const auto pixels = Pixels();
  // The outline is the sphere pushed out along its normals by the outline width.
  MeshSpec outline = spec.meshes[0];
  for (Vertex& v : outline.vertices)
    for (int k = 0; k < 3; ++k) v.position[k] += v.normal[k] * material.outlineWidth;
  const Silhouette outer = Project(Placed(outline, kIdentity), outline.indices, kSize);
  EXPECT_EQ(Mismatches(pixels, outer), 0);
  const Silhouette inner = Project(Placed(spec.meshes[0], kIdentity), spec.meshes[0].indices, kSize);
  int red = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (outer.covered[i] && !inner.covered[i] && !outer.edge[i] && !inner.edge[i])
      red += (pixels[i] >> 24) > 0xC0 && (pixels[i] >> 8 & 0xFFFF) < 0x4040;
  EXPECT_GT(red, 50) << "the ring around the sphere is the outline colour";
  Model(model)->noOutline = 1;
  Redraw(model);
  const auto plain = Pixels();
  EXPECT_EQ(Mismatches(plain, inner), 0) << "without the outline only the sphere is drawn";
  int blue = 0, inside = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (!inner.covered[i] || inner.edge[i]) continue;
    ++inside;
    blue += (plain[i] >> 8 & 0xFF) > 0x80 && (plain[i] >> 24) < 0x40;
  }
  EXPECT_EQ(blue, inside) << "the toon sphere takes its colour through the gradation";
}

// Into a shadow map a model leaves what the light sees of it: no culling, no blending and no outline, each texel
// holding its depth, nearer texels smaller.
TEST_F(ModelDrawing, AToonSphereDrawnIntoAShadowMapLeavesItsDepthAndNoOutline) {
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(0, 0, 1, 0.5f);
  material.type = 2;
  material.outlineColour = {1, 0, 0, 1};
  material.outlineWidth = 0.3f;
  spec.materials.push_back(material);
  spec.meshes.push_back(Sphere(1, 12, 16));
  spec.meshes[0].cullMode = 2;  // Front faces culled, but not while drawing a shadow map.
  g_ShadowMaps.drawingActive = 1;
  Draw(spec);
  g_ShadowMaps.drawingActive = 0;
  const auto pixels = Pixels();
  EXPECT_EQ(Mismatches(pixels, Project(Placed(spec.meshes[0], kIdentity), spec.meshes[0].indices, kSize)), 0);
  const auto depth = [&](int x, int y) { return pixels[static_cast<size_t>(y * kSize + x)] >> 24; };
  EXPECT_EQ(pixels[static_cast<size_t>(32 * kSize + 32)] & 0xFFFF00, 0u) << "depth alone, in red";
  EXPECT_LT(depth(32, 32), depth(32 + 6, 32)) << "the sphere's middle is nearest";
}

// A lit shader lights by every enabled slot, whatever kinds the slots hold in whatever order and however many there
// are: the sphere's middle, facing the camera, is lit by a light behind the camera in each of these set-ups.
TEST_F(ModelDrawing, EveryEnabledLightSlotLightsTheModel) {
  struct Setup {
    std::vector<std::pair<int, int>> lights;  // Slot and kind.
  };
  const Setup setups[] = {
      {{{0, kLightDirectional}}},
      {{{0, kLightPoint}, {1, kLightDirectional}}},  // Kinds not in falling order.
      {{{4, kLightDirectional}}},                    // Beyond the first three slots.
      {{{1, kLightSpot}, {3, kLightPoint}, {5, kLightDirectional}}},
  };
  SetLightingEnable(1);
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(1, 1, 1));
  spec.meshes.push_back(Sphere(1, 12, 16));
  spec.meshes[0].cullMode = 1;
  const HandleValue model = Draw(spec);
  const auto middle = [&] { return Pixels()[static_cast<size_t>(32 * kSize + 32)] >> 24; };
  EXPECT_LT(middle(), 0x10u) << "no light enabled";
  for (const Setup& setup : setups) {
    for (const auto& [slot, kind] : setup.lights) {
      LIGHTPARAM light{};
      light.type = kind;
      light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = light.diffuse[3] = 1.0f / setup.lights.size();
      light.position[2] = -10;  // Behind the camera, shining along +z.
      light.direction[2] = 1;
      light.range = 100;
      light.attenuation[0] = 1;
      light.outerAngle = light.innerAngle = 1.0f;
      Graphics_D3D11_StateCache_SetLight(slot, light);
      Graphics_D3D11_StateCache_SetLightEnable(slot, 1);
    }
    Redraw(model);
    EXPECT_GT(middle(), 0xC0u) << "lights starting at slot " << setup.lights[0].first;
    for (const auto& [slot, kind] : setup.lights) Graphics_D3D11_StateCache_SetLightEnable(slot, 0);
  }
}

// A box that a physics world lets fall onto the ground comes to rest on it, and drawn where the world holds it, it
// has the silhouette of the box so placed.
TEST_F(ModelDrawing, ARigidBodyThatFellOntoTheGroundIsDrawnWhereTheWorldHoldsIt) {
  SetCamera({0, 2, -6}, {0, 0.5f, 0}, 60, kSize, kSize, true);
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(1, 0.5f, 0));
  spec.meshes.push_back(Cube(0.5f));
  spec.meshes[0].cullMode = 1;
  spec.rigidBodies = 1;
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  AddPhysics(model);
  StepPhysics(model, 240);
  const Rows placement = BodyPlacement(model, 0);
  EXPECT_NEAR(placement[1][3], 0.5, 0.05) << "at rest on the ground";
  SetFrameMatrix(Model(model)->frames[0], placement);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  Redraw(model);
  const Silhouette expected = Project(Placed(spec.meshes[0], placement), spec.meshes[0].indices, kSize);
  ASSERT_GT(Count(expected.covered), 100);
  EXPECT_EQ(Mismatches(Pixels(), expected), 0);
}

// A box above the ground, drawn with the ground into a shadow map from a light straight above, shadows the ground
// under it: drawn with the map in use, the ground that the box covers from the light is dark and the rest lit.
TEST_F(ModelDrawing, ABoxDrawnIntoAShadowMapShadowsTheGroundUnderIt) {
  Graphics_D3D11_TextureFormat_Survey(32);  // The formats a shadow map is made in.
  ASSERT_EQ(RegisterShadowMapHandleType(), 0);
  const HandleValue handle = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(handle, 1);
  ASSERT_NE(map, nullptr);
  struct Release {
    SHADOWMAPDATA* map;
    HandleValue handle;
    ~Release() {
      g_ShadowMaps.use[0] = 0;
      Graphics_D3D11_ShadowMap_ReleaseTexture(map);
      DeleteHandle(handle);
      TermHandleType(kHandleTypeShadowMap);
    }
  } release{map, handle};
  map->width = map->height = static_cast<int>(kSize);
  map->bitDepth = 32;
  ASSERT_EQ(Graphics_D3D11_ShadowMap_CreateTexture(map, 0), 0);
  // The light looks down from y = 10 with z up on its picture: x' = x, y' = z, depth (9 - y) / 19, over 4 x 4.
  Matrix4 lightView{}, lightProjection{};
  lightView.m[0][0] = lightView.m[2][1] = lightView.m[3][3] = 1;
  lightView.m[1][2] = -1;
  lightView.m[3][2] = 10;
  lightProjection.m[0][0] = lightProjection.m[1][1] = 0.5f;
  lightProjection.m[2][2] = 1.0f / 19;
  lightProjection.m[3][2] = -1.0f / 19;
  lightProjection.m[3][3] = 1;
  MultiplyMatrixFloat(&map->lightViewProjection, lightView, lightProjection);

  ModelSpec spec;
  Rows flat = kIdentity;
  flat[0][0] = flat[2][2] = 3;
  flat[1][1] = 0.05f;
  spec.frames = {{-1, flat, {-1, -1, -1}, {1, 1, 1}}, {-1, Turn(0, 0, 0, 2, 0)}};
  spec.materials.push_back(PlainMaterial(1, 1, 1));
  spec.meshes.push_back(Cube(1, 0));
  spec.meshes.push_back(Cube(0.5f, 1));
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);

  // Into the map, without a depth test: the box, drawn after the ground, leaves its own depth.
  ASSERT_EQ(Graphics_D3D11_SetDrawScreen(nullptr, nullptr, map), 0);
  Graphics_D3D11_StateCache_SetViewMatrix(lightView);
  Graphics_D3D11_StateCache_SetProjectionMatrix(lightProjection);
  Model(model)->zEnable = 0;
  g_ShadowMaps.drawingActive = 1;
  MV1_SetPendingMeshDraw(Model(model));
  ASSERT_EQ(MV1_FlushPendingMeshDraw(), 0);
  g_ShadowMaps.drawingActive = 0;

  // Onto the screen with the map in use, lit from above.
  ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
  ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(g_D3D11DepthBuffer.texture, g_D3D11DepthBuffer.view), 0);
  SetCamera({0, 4, -6}, {0, 0, 0}, 60, kSize, kSize, true);
  SetLightingEnable(1);
  LIGHTPARAM light{};
  light.type = kLightDirectional;
  light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = light.diffuse[3] = 1;
  light.direction[1] = -1;
  Graphics_D3D11_StateCache_SetLight(0, light);
  Graphics_D3D11_StateCache_SetLightEnable(0, 1);
  Model(model)->zEnable = 1;
  g_ShadowMaps.use[0] = handle;
  Redraw(model);
  const auto pixels = Pixels();

  // The box's footprint on the ground's top, and the box itself, as the camera sees them.
  MeshSpec footprint;
  for (const auto& [x, z] : {std::pair{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}) {
    Vertex v{};
    v.position[0] = x, v.position[1] = 0.05f, v.position[2] = z;
    footprint.vertices.push_back(v);
  }
  footprint.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  const Silhouette shadow = Project(Placed(footprint, kIdentity), footprint.indices, kSize);
  const Silhouette box = Project(Placed(spec.meshes[1], spec.frames[1].matrix), spec.meshes[1].indices, kSize);
  const Silhouette ground = Project(Placed(spec.meshes[0], flat), spec.meshes[0].indices, kSize);
  int shaded = 0, dark = 0, open = 0, bright = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!ground.covered[i] || ground.edge[i] || box.covered[i] || box.edge[i] || shadow.edge[i]) continue;
    const uint32_t red = pixels[i] >> 24;
    if (shadow.covered[i]) {
      ++shaded, dark += red < 0x20;
    } else {
      ++open, bright += red > 0x80;
    }
  }
  ASSERT_GT(shaded, 10);
  EXPECT_EQ(dark, shaded) << "the ground under the box is in its shadow";
  EXPECT_EQ(bright, open) << "the rest of the ground is lit";
}

// Ten million units from the origin a float has a step of one unit; the frame and the camera there are only
// drawn right when the frame's matrix is combined with the view in doubles before the GPU sees it.
TEST_F(ModelDrawing, ACubeFarFromTheOriginDrawsRightInDoublePrecision) {
  constexpr double kFar = 1e7 + 0.3;
  g_DrawSettings.useDoublePrecision = 1;
  SetCamera({static_cast<float>(kFar), 0.5f, -6}, {static_cast<float>(kFar), 0.5f, 0}, 60, kSize, kSize, true);
  // The camera's own place in doubles, as a caller in double precision gives it.
  Matrix4D view;
  MakeLookAtMatrixDouble(&view, {kFar, 0.5, -6}, {kFar, 0.5, 0}, {0, 1, 0});
  SetViewMatrixD(view);
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(0.55f));
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  MATRIX3X4& m = Model(model)->frames[0].matrix;
  m = {};
  m.d[0][0] = m.d[1][1] = m.d[2][2] = 1;
  m.d[0][3] = kFar;
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  Redraw(model);
  g_DrawSettings.useDoublePrecision = 0;
  // The same cube seen from the same offset, near the origin, in plain floats.
  SetCamera({0, 0.5f, -6}, {0, 0.5f, 0}, 60, kSize, kSize, false);
  const Silhouette expected = Project(Placed(spec.meshes[0], kIdentity), spec.meshes[0].indices, kSize);
  EXPECT_EQ(Mismatches(Pixels(), expected), 0);
}

// The palette holds 54 matrices: a GPU-skinned list with more bones is refused, not drawn with wrapped indices.
TEST_F(ModelDrawing, AListWithMoreBonesThanThePaletteHoldsIsNotDrawn) {
  for (uint16_t kind : {kModelVertexSkin4, kModelVertexSkinFree}) {
    ModelSpec spec;
    spec.frames.push_back({-1, kIdentity, {-2, -1, -1}, {2, 1, 1}, {}});
    for (int bone = 0; bone < 60; ++bone) {
      spec.frames[0].boneFrames.push_back(bone + 1);
      spec.frames.push_back({});
    }
    spec.materials.push_back(PlainMaterial());
    spec.meshes.push_back(Arm(kind));
    for (int bone = 2; bone < 60; ++bone) spec.meshes[0].bones.push_back(bone);
    const int64_t before = MV1_D3D11_DrawCount();
    const HandleValue model = Draw(spec);
    EXPECT_EQ(MV1_D3D11_DrawCount() - before, kind == kModelVertexSkinFree ? 1 : 0) << "kind " << kind;
    DeleteHandle(model);
  }
}

// Each mesh sets its material's add colour for its own draw; the caller's add colour is back once the model is drawn.
TEST_F(ModelDrawing, TheCallersAddColourIsBackAfterAMeshSetItsOwn) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.materials[0].addColour[0] = 40;
  spec.materials[0].addColour[1] = 50;
  spec.materials[0].addColour[2] = 60;
  spec.meshes.push_back(Cube(1));
  SetAddColor(1, 2, 3);
  const int64_t before = MV1_D3D11_DrawCount();
  Draw(spec);
  ASSERT_GT(MV1_D3D11_DrawCount(), before) << "the mesh was drawn";
  int r, g, b;
  GetAddColor(&r, &g, &b);
  EXPECT_EQ((std::array{r, g, b}), (std::array{1, 2, 3}));
  SetAddColor(0, 0, 0);
}

TEST_F(ModelDrawing, AMaterialWithoutAlphaIssuesNoDraw) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(1, 1, 1, 0));
  spec.meshes.push_back(Cube(1));
  const int64_t before = MV1_D3D11_DrawCount();
  Draw(spec);
  EXPECT_EQ(MV1_D3D11_DrawCount(), before);
}

}  // namespace
}  // namespace ReZev::model_test
