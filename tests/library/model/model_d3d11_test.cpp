#include "library/model/model_d3d11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library/base/matrix.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/model/model_back_end.h"
#include "library/model/model_draw.h"
#include "support/files.h"
#include "tests/library/model/model_scenes.h"
#include "tests/library/model/model_screen_fixture.h"
#include "tests/library/model/shading_reference.h"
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

// Every scene of the table has the silhouette of its projection; the textured one shows its texture's colours, GPU
// and CPU skinning draw the arm alike, and packed copies go in batches of what one draw may hold.
TEST_F(ModelDrawing, EverySceneHasTheSilhouetteOfItsProjection) {
  std::vector<std::vector<uint32_t>> arms;
  for (const SilhouetteScene& scene : SilhouetteScenes(Checker())) {
    SCOPED_TRACE(scene.name);
    const HandleValue base = MakeModelBase(scene.spec);
    if (scene.copiesPerBatch) MV1_GetModelBase(base)->triLists[0].copiesPerBatch = scene.copiesPerBatch;
    const HandleValue model = MakeModel(base, scene.spec);
    ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    const int64_t before = MV1_D3D11_DrawCount();
    Redraw(model);
    if (scene.batchedDraws) {
      EXPECT_EQ(MV1_D3D11_DrawCount() - before, scene.batchedDraws);
    }
    const auto pixels = Pixels();
    const Silhouette expected = Project(scene.world, scene.indices, kSize);
    ASSERT_GT(Count(expected.covered), 50);
    EXPECT_EQ(Mismatches(pixels, expected), 0);
    if (scene.textured) {
      std::set<uint32_t> colours;
      for (uint32_t p : pixels)
        if (Lit(p)) colours.insert(p);
      EXPECT_GE(colours.size(), 4u) << "the texture's four colours show on the faces";
      EXPECT_EQ(colours.count(0xFFFFFFFF), 0u) << "not the white default texture";
    }
    if (scene.skinnedArm) arms.push_back(pixels);
    DeleteHandle(model);
  }
  ASSERT_EQ(arms.size(), 3u);
  int differ = 0;
  for (size_t i = 0; i < arms[0].size(); ++i)
    differ += Lit(arms[0][i]) != Lit(arms[2][i]) || Lit(arms[1][i]) != Lit(arms[2][i]);
  EXPECT_LE(differ, 2) << "GPU and CPU skinning agree";
}

// A rigid list of a base that packs 4 copies is stored 4 times in the four-weight layout (84 bytes a vertex): copy c
// names palette row 3c with weight 1, and its indices follow the copies before it.
TEST_F(ModelDrawing, APackedRigidListStoresEachCopyOnItsOwnPaletteRow) {
  ModelSpec spec = PackedCubeGrid(2, 0.3f, 1.0f);
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  const MODELTRILISTDEF& list = Model(model)->base->triLists[0];
  ASSERT_NE(list.buffer, nullptr);
  ASSERT_EQ(list.buffer->stride, 84);
  const auto* objects = static_cast<MODELD3D11BUFFERS*>(list.buffer->objects);
  const auto* vertices = reinterpret_cast<const uint8_t*>(objects->vertices->memory.data());
  const auto* indices = reinterpret_cast<const uint16_t*>(objects->indices->memory.data());
  ASSERT_EQ(list.buffer->vertexCount, 4 * list.vertexCount);
  for (int c = 0; c < 4; ++c) {
    const uint8_t* vertex = vertices + static_cast<size_t>(list.firstVertex + c * list.vertexCount) * 84;
    float weight;
    std::memcpy(&weight, vertex + 68, 4);
    EXPECT_EQ(vertex[64], 3 * c) << "copy " << c;
    EXPECT_EQ(weight, 1.0f);
    EXPECT_EQ(indices[list.firstIndex + c * list.indexCount], list.indices[0] + c * list.vertexCount);
  }
}

// One shared record holds at most 393,215 vertices: two lists that reach it share one, one vertex more starts a
// second record in the same list of records. Every vertex of the long lists is the mesh's first.
TEST_F(ModelDrawing, ListsPastTheRecordLimitStartASecondRecord) {
  for (const auto& [second, records] : {std::pair{196607, 1}, std::pair{196608, 2}}) {
    ModelSpec spec;
    spec.frames.push_back({});
    spec.materials.push_back(PlainMaterial());
    spec.meshes = {Cube(1), Cube(1)};
    const HandleValue base = MakeModelBase(spec);
    MODELBASEHANDLE& b = *MV1_GetModelBase(base);
    std::vector<int32_t> firsts(196608, 0);
    const int counts[2] = {196608, second};
    for (int l = 0; l < 2; ++l) {
      b.triLists[l].vertexCount = counts[l];
      b.triLists[l].vertexIndices = firsts.data();
    }
    ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    EXPECT_EQ(b.listCounts[0], records) << second;
    EXPECT_EQ(b.triLists[1].buffer == b.triLists[0].buffer, records == 1);
    EXPECT_EQ(b.triLists[1].firstVertex, records == 1 ? 196608 : 0);
    ASSERT_EQ(MV1_ReleaseAllModelVertexBuffers(), 0);
    DeleteHandle(base);
  }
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

// A packed copy's bones read the matrices of the frames behind them; a list skinned on the CPU is drawn once, in
// the Model's own pose.
TEST_F(ModelDrawing, PackedSkinnedCopiesTakeTheirBonesFramesAndACpuSkinDrawsOnce) {
  for (uint16_t kind : {kModelVertexSkin4, kModelVertexSkin8, kModelVertexSkinFree}) {
    const PackedArmScene scene = PackedArms(kind);
    const HandleValue model = Draw(scene.spec);
    const Silhouette expected = kind == kModelVertexSkinFree ? Project(scene.own, scene.spec.meshes[0].indices, kSize)
                                                             : Project(scene.copies, scene.copyIndices, kSize);
    EXPECT_GT(Count(expected.covered), 50);
    EXPECT_EQ(Mismatches(Pixels(), expected), 0) << "kind " << kind;
    DeleteHandle(model);
  }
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

TEST_F(ModelDrawing, TheModelModuleEndReleasesItsShadersWhileTheDeviceLives) {
  // The device's end no longer reaches the model module once it has ended: its shaders must go with it.
  const int pixel_shaders = D3D11Api_GetObjectCount(D3D11ObjectKind::PixelShader);
  ModelSpec spec;
  spec.frames.push_back({-1, Turn(30, 20)});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(1));
  Draw(spec);
  ASSERT_GT(D3D11Api_GetObjectCount(D3D11ObjectKind::PixelShader), pixel_shaders);
  ASSERT_EQ(MV1_ShutDown(), 0);
  EXPECT_EQ(D3D11Api_GetObjectCount(D3D11ObjectKind::PixelShader), pixel_shaders);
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
  material.toonDiffuseBlendMode = 2;  // Modulated by the gradation.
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

// With a light beyond the first three slots the draw takes the first family's pixel shaders, which light every slot;
// where that family has no shader for the keys, the second family's stands in (lighting the first three slots)
// rather than the list going undrawn with the first family's message.
TEST_F(ModelDrawing, WithoutAFirstFamilyShaderTheSecondFamilyLightsTheModel) {
  SetLightingEnable(1);
  for (const int slot : {0, 4}) {
    LIGHTPARAM light{};
    light.type = kLightDirectional;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = light.diffuse[3] = 0.5f;
    light.direction[2] = 1;  // Along +z, from behind the camera.
    Graphics_D3D11_StateCache_SetLight(slot, light);
    Graphics_D3D11_StateCache_SetLightEnable(slot, 1);
  }
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(1, 1, 1));
  spec.meshes.push_back(Sphere(1, 12, 16));
  spec.meshes[0].cullMode = 1;
  const HandleValue model = Draw(spec);
  const auto middle = [&] { return Pixels()[static_cast<size_t>(32 * kSize + 32)] >> 24; };
  EXPECT_GT(middle(), 0xF0u) << "both lights";
  // The first family, keyed by the mask of the six enabled slots, follows the second in the code table.
  constexpr size_t kFirstFamily = 238, kFirstFamilyEnd = 238 + 64 * 6;
  const auto saved = g_D3D11ModelShaderCode;
  for (size_t i = kFirstFamily; i < kFirstFamilyEnd; ++i) g_D3D11ModelShaderCode[i].size = 0;
  MV1_D3D11_ReleaseShaderObjects();
  const int64_t before = MV1_D3D11_DrawCount();
  Redraw(model);
  g_D3D11ModelShaderCode = saved;
  EXPECT_EQ(MV1_D3D11_DrawCount() - before, 1);
  EXPECT_NEAR(static_cast<int>(middle()), 0x80, 8) << "the first slot's light alone";
  const std::string log = std::filesystem::exists("Log.txt") ? ::test::ReadText("Log.txt") : std::string{};
  EXPECT_EQ(log.find("その１"), std::string::npos) << log;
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

  ShadowScene scene = BoxOverGround();
  ModelSpec& spec = scene.spec;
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
  const ShadowCounts counts = CountShadow(pixels, scene, static_cast<int>(kSize));
  ASSERT_GT(counts.shaded, 10);
  EXPECT_EQ(counts.dark, counts.shaded) << "the ground under the box is in its shadow";
  EXPECT_EQ(counts.bright, counts.open) << "the rest of the ground is lit";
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

// In double precision the shaders see the scene relative to the camera, and so do the lights: a point light at the
// far camera lights the cube it looks at, as a light at the camera near the origin lights the same cube.
TEST_F(ModelDrawing, ALightFarFromTheOriginLightsInDoublePrecision) {
  SetLightingEnable(1);
  const auto middle = [&](double x, bool doubles) {
    g_DrawSettings.useDoublePrecision = doubles ? 1 : 0;
    SetCamera({static_cast<float>(x), 0, -6}, {static_cast<float>(x), 0, 0}, 60, kSize, kSize, true);
    Matrix4D view;
    MakeLookAtMatrixDouble(&view, {x, 0, -6}, {x, 0, 0}, {0, 1, 0});
    SetViewMatrixD(view);
    LIGHTPARAM light{};
    light.type = kLightPoint;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = light.diffuse[3] = 1;
    light.position[0] = static_cast<float>(x);
    light.position[2] = -6;
    light.range = 1000;
    light.attenuation[0] = 1;
    Graphics_D3D11_StateCache_SetLight(0, light);
    Graphics_D3D11_StateCache_SetLightEnable(0, 1);
    Graphics_D3D11_StateCache_SetViewMatrix(g_Transform.viewF);  // The lights placed by the camera.
    ModelSpec spec;
    spec.frames.push_back({});
    spec.materials.push_back(PlainMaterial());
    spec.meshes.push_back(Cube(1));
    spec.meshes[0].cullMode = 1;
    const HandleValue model = MakeModel(MakeModelBase(spec), spec);
    MATRIX3X4& m = Model(model)->frames[0].matrix;
    if (doubles) {
      m = {};
      m.d[0][0] = m.d[1][1] = m.d[2][2] = 1;
    }
    if (doubles) m.d[0][3] = x;
    EXPECT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    Redraw(model);
    const uint32_t pixel = Pixels()[static_cast<size_t>(32 * kSize + 32)];
    DeleteHandle(model);
    Graphics_D3D11_StateCache_SetLightEnable(0, 0);
    g_DrawSettings.useDoublePrecision = 0;
    return static_cast<int>(pixel >> 24);
  };
  const int near = middle(0, false);
  EXPECT_GT(near, 0xC0) << "lit near the origin";
  EXPECT_NEAR(middle(1e7, true), near, 8) << "lit the same far away";
}

// The palette holds 54 matrices: a GPU-skinned list with more bones is refused, not drawn with wrapped indices.
TEST_F(ModelDrawing, AListWithMoreBonesThanThePaletteHoldsIsNotDrawn) {
  for (const auto& [kind, packed] : {std::pair{kModelVertexSkin4, false}, std::pair{kModelVertexSkinFree, false},
                                     std::pair{kModelVertexSkin4, true}, std::pair{kModelVertexSkinFree, true}}) {
    ModelSpec spec;
    if (packed) {  // One copy per draw would still hold more matrices than the palette.
      spec.copiesPerDraw = spec.packedCopies = 2;
      spec.packedMatrices.assign(2 * 61, kIdentity);
    }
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
    EXPECT_EQ(MV1_D3D11_DrawCount() - before, kind == kModelVertexSkinFree ? 1 : 0) << "kind " << kind << packed;
    DeleteHandle(model);
  }
}

// Seen from 6 units away through a 60 degree view over 64 pixels, a unit at the origin spans 32 / (6 tan 30)
// pixels: an outline narrower on screen than its dot width (1.125 pixels unset) is widened to it.
TEST(ModelOutline, AWidthThatProjectsBelowTheDotWidthIsScaledUpToIt) {
  SetCamera({0, 0, -6}, {0, 0, 0}, 60, 64, 64, false);
  const double pixelsPerUnit = 32 / (6 * std::tan(std::numbers::pi / 6));
  struct Case {
    float width, dots, expected;
  } const cases[] = {
      {0.3f, 0.5f, 0.3f},                                                      // wide enough already
      {0.01f, 2.0f, static_cast<float>(0.01 * 2.0 / (0.01 * pixelsPerUnit))},  // 0.09 pixels widened to 2
      {0.01f, 0.0f, static_cast<float>(1.125 / pixelsPerUnit)},                // to the unset dot width
      {0.0f, 2.0f, 0.0f},                                                      // the dot width makes no width
      {1e-10f, 0.0f, 1e-3f},                                                   // projects to nothing: times 1e7
  };
  MODELFRAME frame{};
  frame.matrix.f[0][0] = frame.matrix.f[1][1] = frame.matrix.f[2][2] = 1;
  MODELMATERIALDEF material{};
  MODELMESH mesh{};
  mesh.frame = &frame;
  mesh.material = &material;
  for (const Case& c : cases) {
    material.outlineWidth = c.width;
    material.outlineDotWidth = c.dots;
    EXPECT_NEAR(MV1_OutlineWidth(mesh), c.expected, 1e-4 * std::max(c.expected, 1e-3f)) << c.width << " " << c.dots;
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

// A directional light shining along +z, from behind the camera onto what faces it.
void LightFromBehindTheCamera(const float (&diffuse)[3], const float (&specular)[3] = {0, 0, 0}) {
  SetLightingEnable(1);
  LIGHTPARAM light{};
  light.type = kLightDirectional;
  std::copy_n(diffuse, 3, light.diffuse);
  std::copy_n(specular, 3, light.specular);
  light.diffuse[3] = light.specular[3] = 1;
  light.direction[2] = 1;
  Graphics_D3D11_StateCache_SetLight(0, light);
  Graphics_D3D11_StateCache_SetLightEnable(0, 1);
}

// The red channel of the pixel where a world point lands.
uint32_t RedAt(const std::vector<uint32_t>& pixels, const float (&point)[3]) {
  const auto at = ::test::model::Project(point);
  return pixels[static_cast<size_t>(static_cast<int>(at[1]) * 64 + static_cast<int>(at[0]))] >> 24;
}

// A panel facing a light from behind the camera is fully lit where its normal map is flat; where the map leans the
// normal 60 degrees along u it takes the Lambert factor that its texel gives.
TEST_F(ModelDrawing, ANormalMapBendsTheLitNormal) {
  LightFromBehindTheCamera({1, 1, 1});
  const auto flat = LeaningTexel(0), leaning = LeaningTexel(60);
  const auto word = [](const std::array<uint8_t, 3>& t) {
    return 0xFF000000u | uint32_t{t[2]} << 16 | uint32_t{t[1]} << 8 | t[0];
  };
  const HandleValue map = MakeGraph(4, 1, {word(flat), word(flat), word(leaning), word(leaning)});
  const Vector tangent{1, 0, 0}, binormal{0, -1, 0}, normal{0, 0, -1}, along{0, 0, 1};
  const double left = 255 * NormalMappedLambert(flat, tangent, binormal, normal, along);
  const double right = 255 * NormalMappedLambert(leaning, tangent, binormal, normal, along);
  ASSERT_NEAR(right, 128, 4) << "the reference leans the normal by 60 degrees";
  // Every vertex kind carries the tangent space: rigid, skinned on the GPU, and skinned on the CPU.
  for (uint16_t kind : {kModelVertexRigid, kModelVertexSkin4, kModelVertexSkin8, kModelVertexSkinFree}) {
    ModelSpec spec;
    spec.frames = {{-1, kIdentity, {-2, -2, -2}, {2, 2, 2}, {1}}, {}};
    MODELMATERIALDEF material = PlainMaterial(1, 1, 1);
    material.normalMapCount = 1;
    material.normalMap = 0;
    spec.materials.push_back(material);
    spec.textures.push_back(map);
    spec.meshes.push_back(Panel(1.5f));
    spec.meshes[0].kind = kind;
    if (kind != kModelVertexRigid) spec.meshes[0].bones = {0};
    const HandleValue model = Draw(spec);
    const auto pixels = Pixels();
    EXPECT_NEAR(RedAt(pixels, {-0.9f, 0, -1.5f}), left, 4) << "kind " << kind;
    EXPECT_NEAR(RedAt(pixels, {0.9f, 0, -1.5f}), right, 4) << "kind " << kind;
    DeleteHandle(model);
  }
}

// A shape that moves a panel right by 0.5 and leans its normals 60 degrees about y is drawn moved and lit by the
// leaned normals, Lambert cos 60 = 0.5 of a light from behind the camera, whether the panel is rigid, skinned on the
// GPU or skinned on the CPU.
TEST_F(ModelDrawing, AMorphedMeshIsLitByItsMorphedNormalsOnEveryVertexKind) {
  LightFromBehindTheCamera({1, 1, 1});
  const double a = 60 * std::numbers::pi / 180;
  const float leaned[3] = {static_cast<float>(std::sin(a)), 0, static_cast<float>(1 - std::cos(a))};
  for (uint16_t kind : {kModelVertexRigid, kModelVertexSkin4, kModelVertexSkinFree}) {
    ModelSpec spec;
    spec.frames = {{-1, kIdentity, {-3, -3, -3}, {3, 3, 3}, {1}}, {}};
    spec.materials.push_back(PlainMaterial(1, 1, 1));
    spec.meshes.push_back(Panel(1.5f));
    spec.meshes[0].kind = kind;
    spec.meshes[0].shapeMesh = true;
    if (kind != kModelVertexRigid) spec.meshes[0].bones = {0};
    ShapeSpec shape;
    for (int v = 0; v < 4; ++v) shape.offsets.push_back({v, {0.5f, 0, 0}, {leaned[0], leaned[1], leaned[2]}});
    spec.shapes.push_back(shape);
    const HandleValue model = Draw(spec);
    const auto pixels = Pixels();
    EXPECT_NEAR(RedAt(pixels, {0.5f, 0, -1.5f}), 127.5, 4) << "kind " << kind;
    EXPECT_EQ(RedAt(pixels, {-1.3f, 0, -1.5f}), 0u) << "moved off its base place, kind " << kind;
    EXPECT_NEAR(RedAt(pixels, {1.8f, 0, -1.5f}), 127.5, 4) << "moved onto it, kind " << kind;
    DeleteHandle(model);
  }
}

// A toon material of the first type takes the lights' hue at full brightness, shaded by its diffuse gradation, and
// its highlight through the specular gradation read by the highlight's strength: a light of (0.6, 0.3, 0) gives
// (1, 0.5, 0), and where the highlight is full the gradation's blue is added; away from it the gradation is black.
TEST_F(ModelDrawing, AToonHighlightComesThroughTheSpecularGradation) {
  LightFromBehindTheCamera({0.6f, 0.3f, 0}, {1, 1, 1});
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(1, 1, 1);
  material.type = 1;
  material.specular = {1, 1, 1, 1};
  material.power = 20;
  material.toonDiffuseGradation = 0;
  material.toonDiffuseBlendMode = 2;
  material.toonSpecularGradation = 1;
  material.toonSpecularBlendMode = 2;
  material.outlineWidth = material.outlineDotWidth = 0;
  spec.materials.push_back(material);
  spec.textures.push_back(MakeGraph(1, 1, {0xFFFFFFFF}));
  spec.textures.push_back(MakeGraph(2, 1, {0xFF000000, 0xFFFF0000}));  // Black, then blue.
  spec.meshes.push_back(Sphere(2, 24, 32));
  spec.meshes[0].cullMode = 1;
  Draw(spec);
  const auto pixels = Pixels();
  const uint32_t middle = pixels[32 * kSize + 32] >> 8;
  EXPECT_NEAR(middle >> 16 & 0xFF, 255, 4);
  EXPECT_NEAR(middle >> 8 & 0xFF, 128, 6);
  EXPECT_NEAR(middle & 0xFF, 255, 8) << "the full highlight adds the gradation's blue";
  const auto aside = ::test::model::Project({-1.5f, 0, -1.32f});  // Three quarters out, on the sphere's near side.
  const uint32_t rim =
      pixels[static_cast<size_t>(static_cast<int>(aside[1]) * kSize + static_cast<int>(aside[0]))] >> 8;
  EXPECT_NEAR(rim >> 16 & 0xFF, 255, 4);
  EXPECT_NEAR(rim >> 8 & 0xFF, 128, 6);
  EXPECT_LT(rim & 0xFF, 0x20u) << "a faint highlight reads the gradation's black";
}

// A toon material of the second type adds its sphere map, read by the normal as the camera sees it: the map's right
// half is red, so the sphere's right side takes red over the lights' blue and its left side does not.
TEST_F(ModelDrawing, AToonSphereMapIsReadByTheSeenNormal) {
  LightFromBehindTheCamera({0, 0, 0.5f});
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(1, 1, 1);
  material.type = 2;
  material.toonDiffuseGradation = 0;
  material.toonDiffuseBlendMode = 2;
  material.sphereMap = 1;
  material.sphereMode = 1;  // Added.
  material.outlineWidth = material.outlineDotWidth = 0;
  spec.materials.push_back(material);
  spec.textures.push_back(MakeGraph(1, 1, {0xFFFFFFFF}));
  spec.textures.push_back(MakeGraph(4, 1, {0xFF000000, 0xFF000000, 0xFF0000FF, 0xFF0000FF}));
  spec.meshes.push_back(Sphere(2, 24, 32));
  spec.meshes[0].cullMode = 1;
  Draw(spec);
  const auto pixels = Pixels();
  EXPECT_LT(RedAt(pixels, {-1.2f, 0, -1.6f}), 0x10u) << "the left side reads the map's black";
  EXPECT_GT(RedAt(pixels, {1.2f, 0, -1.6f}), 0xF0u) << "the right side reads its red";
}

// A standard material's second texture goes over its lit colour by the material's mode: grey 0.5 and a texel of
// (1, 0.5, 0) with alpha 0.5 add, modulate, modulate twice, or blend by that alpha.
TEST_F(ModelDrawing, ASecondTextureGoesOverTheColourByItsMode) {
  LightFromBehindTheCamera({1, 1, 1});
  struct Case {
    int mode;
    uint32_t rgb;
  };
  const Case cases[] = {{1, 0xFFFF80}, {2, 0x804000}, {3, 0xFF8000}, {0, 0xBF8040}};
  const HandleValue white = MakeGraph(1, 1, {0xFFFFFFFF}), second = MakeGraph(1, 1, {0x800080FF});
  for (const Case& c : cases) {
    ModelSpec spec;
    spec.frames.push_back({});
    MODELMATERIALDEF material = PlainMaterial(0.5f, 0.5f, 0.5f);
    material.blendMode = 0;
    material.textureCount = 2;
    material.texture = 0;
    material.subTexture = 1;
    material.subTextureMode = c.mode;
    spec.materials.push_back(material);
    spec.textures = {white, second};
    spec.meshes.push_back(Panel(1.5f));
    const HandleValue model = Draw(spec);
    const uint32_t middle = Pixels()[32 * kSize + 32] >> 8;
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(middle >> shift & 0xFF, c.rgb >> shift & 0xFF, 3) << "mode " << c.mode << ", shift " << shift;
    DeleteHandle(model);
  }
}

}  // namespace
}  // namespace ReZev::model_test
