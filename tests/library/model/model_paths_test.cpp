// What every drawing path of the model module draws alike, each test on Direct3D 11 and on Direct3D 9 with and
// without the model shaders. Where a path differs, the test says how.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "library/base/matrix.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/d3d9/d3d9_user_objects.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "tests/library/model/model_paths_fixture.h"
#include "tests/library/model/model_scenes.h"
#include "tests/library/model/shading_reference.h"
#include "tests/library/model/silhouette.h"

namespace ReZev::model_test {
namespace {

using ModelDrawingPaths = ModelPaths;

// Every scene of the table has the silhouette of its projection; the textured one shows its texture's colours and
// not the white default texture, and GPU and CPU skinning draw the arm alike. The shaders draw packed copies in
// batches of what one draw may hold; the fixed-function stages place them one by one.
TEST_P(ModelDrawingPaths, EverySceneHasTheSilhouetteOfItsProjection) {
  std::vector<std::vector<uint32_t>> arms;
  for (const SilhouetteScene& scene : SilhouetteScenes(Checker())) {
    SCOPED_TRACE(scene.name);
    const HandleValue base = MakeModelBase(scene.spec);
    if (scene.copiesPerBatch) MV1_GetModelBase(base)->triLists[0].copiesPerBatch = scene.copiesPerBatch;
    const HandleValue model = MakeModel(base, scene.spec);
    ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    const int64_t before = DrawCount();
    Redraw(model);
    if (scene.batchedDraws) {
      EXPECT_EQ(DrawCount() - before, Shaders() ? scene.batchedDraws : scene.spec.packedCopies);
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
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
  ASSERT_EQ(arms.size(), 3u);
  int differ = 0;
  for (size_t i = 0; i < arms[0].size(); ++i)
    differ += Lit(arms[0][i]) != Lit(arms[2][i]) || Lit(arms[1][i]) != Lit(arms[2][i]);
  EXPECT_LE(differ, 2) << "GPU and CPU skinning agree";
}

// One shared record holds fewer than 393,216 vertices: two lists that stay below share one, one vertex more starts a
// second record in the same list of records. Every vertex of the long lists is the mesh's first. Direct3D 9 counts
// one coordinate set as two, in its list 2 of records.
TEST_P(ModelDrawingPaths, ListsPastTheRecordLimitStartASecondRecord) {
  const size_t recordList = OnD3D11() ? 0 : 2;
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
    EXPECT_EQ(b.listCounts[recordList], records) << second;
    EXPECT_EQ(b.triLists[1].buffer == b.triLists[0].buffer, records == 1);
    EXPECT_EQ(b.triLists[1].firstVertex, records == 1 ? 196608 : 0);
    ASSERT_EQ(MV1_ReleaseAllModelVertexBuffers(), 0);
    (void)DeleteHandle(base);  // the handle goes either way; it fails only when already gone
  }
}

// A packed copy's bones read the matrices of the frames behind them, with the shaders and, blended on the CPU copy by
// copy, without them: every copy shows. A free-bone list is blended once, in the Model's own pose. Direct3D 9 also
// blends on the CPU a list with more bones than a palette holds, copy by copy (Direct3D 11 refuses it:
// AListWithMoreBonesThanThePaletteHoldsIsNotDrawn).
TEST_P(ModelDrawingPaths, PackedSkinnedCopiesTakeTheirBonesFramesAndACpuSkinDrawsOnce) {
  std::vector<std::pair<uint16_t, size_t>> cases{
      {kModelVertexSkin4, 2}, {kModelVertexSkin8, 2}, {kModelVertexSkinFree, 2}};
  if (OnD3D9()) cases.emplace_back(kModelVertexSkin4, 60);
  for (const auto& [kind, bones] : cases) {
    PackedArmScene scene = PackedArms(kind);
    scene.spec.meshes[0].bones.resize(bones, 1);  // The further bones repeat the elbow's; no vertex names them.
    const HandleValue model = Draw(scene.spec);
    const Silhouette expected = kind == kModelVertexSkinFree ? Project(scene.own, scene.spec.meshes[0].indices, kSize)
                                                             : Project(scene.copies, scene.copyIndices, kSize);
    EXPECT_GT(Count(expected.covered), 50);
    EXPECT_EQ(Mismatches(Pixels(), expected), 0) << "kind " << kind << ", " << bones << " bones";
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
}

// Into a shadow map a model leaves what the light sees of it: no culling, no blending and no outline; the shaders
// write each texel's depth, nearer texels smaller.
TEST_P(ModelDrawingPaths, AToonSphereDrawnIntoAShadowMapLeavesItsDepthAndNoOutline) {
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
  if (Shaders()) {
    const auto depth = [&](int x, int y) { return pixels[static_cast<size_t>(y * kSize + x)] >> 24; };
    EXPECT_EQ(pixels[static_cast<size_t>(32 * kSize + 32)] & 0xFFFF00, 0u) << "depth alone, in red";
    EXPECT_LT(depth(32, 32), depth(32 + 6, 32)) << "the sphere's middle is nearest";
  }
}

// A box that a physics world lets fall onto the ground comes to rest on it, and drawn where the world holds it, it
// has the silhouette of the box so placed.
TEST_P(ModelDrawingPaths, ARigidBodyThatFellOntoTheGroundIsDrawnWhereTheWorldHoldsIt) {
  Camera({0, 2, -6}, {0, 0.5f, 0});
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
// under it: drawn with the map in use, the ground that the box covers from the light is dark and the rest lit. The
// fixed-function stages take no shadows.
TEST_P(ModelDrawingPaths, ABoxDrawnIntoAShadowMapShadowsTheGroundUnderIt) {
  if (!Shaders()) GTEST_SKIP() << "no shadows without shaders";
  if (OnD3D11()) {
    Graphics_D3D11_TextureFormat_Survey(32);  // The formats a shadow map is made in.
  } else {
    ASSERT_EQ(Graphics_D3D9_SurveyFormats(D3DFORMAT::X8R8G8B8), 0);
  }
  ASSERT_EQ(RegisterShadowMapHandleType(), 0);
  const HandleValue handle = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(handle, 1);
  ASSERT_NE(map, nullptr);
  struct Release {
    SHADOWMAPDATA* map;
    HandleValue handle;
    bool d3d11;
    ~Release() {
      g_ShadowMaps.use[0] = 0;
      g_ShadowMaps.useCount = 0;
      if (d3d11) {
        (void)Graphics_D3D11_ShadowMap_ReleaseTexture(map);  // Not what this test checks.
      } else {
        EXPECT_EQ(Graphics_D3D9_ShadowMap_ReleaseTexture(map), 0);
      }
      (void)DeleteHandle(handle);                  // the handle goes either way; it fails only when already gone
      (void)TermHandleType(kHandleTypeShadowMap);  // fails only for a type never set up
    }
  } release{map, handle, OnD3D11()};
  map->width = map->height = kSize;
  map->bitDepth = 32;
  ASSERT_EQ(OnD3D11() ? Graphics_D3D11_ShadowMap_CreateTexture(map, 0) : Graphics_D3D9_ShadowMap_CreateTexture(map, 0),
            0);
  // The light looks down from y = 10 with z up on its picture: x' = x, y' = z, depth (9 - y) / 19, over 4 x 4.
  Matrix4 lightView{}, lightProjection{};
  lightView.m[0][0] = lightView.m[2][1] = lightView.m[3][3] = 1;
  lightView.m[1][2] = -1;
  lightView.m[3][2] = 10;
  lightProjection.m[0][0] = lightProjection.m[1][1] = 0.5f;
  lightProjection.m[2][2] = 1.0f / 19;
  lightProjection.m[3][2] = -1.0f / 19;
  lightProjection.m[3][3] = 1;
  (void)MultiplyMatrixFloat(&map->lightViewProjection, lightView,
                            lightProjection);  // writes its output; 0 for a real one

  ShadowScene scene = BoxOverGround();
  ModelSpec& spec = scene.spec;
  if (OnD3D9()) spec.meshes[0].cullMode = spec.meshes[1].cullMode = 1;  // Its screen here has no depth buffer.
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);

  // Into the map, without a depth test: the box, drawn after the ground, leaves its own depth.
  ASSERT_EQ(OnD3D11() ? Graphics_D3D11_SetDrawScreen(nullptr, nullptr, map)
                      : Graphics_D3D9_SetDrawScreen(0, nullptr, nullptr, map),
            0);
  DeviceTransforms(lightView, lightProjection);
  Model(model)->zEnable = 0;
  g_ShadowMaps.drawingActive = 1;
  if (OnD3D9()) Select();
  MV1_SetPendingMeshDraw(Model(model));
  ASSERT_EQ(MV1_FlushPendingMeshDraw(), 0);
  g_ShadowMaps.drawingActive = 0;

  // Onto the screen with the map in use, lit from above.
  if (OnD3D11()) {
    ASSERT_EQ(Graphics_D3D11_StateCache_SetRenderTarget(target_, view_, 0), 0);
    ASSERT_EQ(Graphics_D3D11_StateCache_SetDepthStencil(g_D3D11DepthBuffer.texture, g_D3D11DepthBuffer.view), 0);
  } else {
    ASSERT_EQ(D3D9Api_SetRenderTarget(0, back_), kD3D_OK);
    EXPECT_EQ(D3D9Api_SetDepthStencilSurface(nullptr), kD3D_OK);
    DeviceStates();
  }
  Camera({0, 4, -6}, {0, 0, 0});
  // A light as the graphics core makes one: white, with a third of ambient.
  LIGHTPARAM light{};
  light.type = kLightDirectional;
  for (int k = 0; k < 4; ++k) light.diffuse[k] = light.specular[k] = 1, light.ambient[k] = 0.33f;
  light.direction[1] = -1;
  ASSERT_GE(AddLight(light), 0);
  Model(model)->zEnable = 1;
  g_ShadowMaps.use[0] = handle;
  // As setting a map for use counts it: the blend refresh of Direct3D 9 binds the maps counted.
  if (OnD3D9()) g_ShadowMaps.useCount = 1;
  Redraw(model);
  const auto pixels = Pixels();
  if (OnD3D9()) {
    const D3D9SAMPLERSTATE& read = g_D3D9DeviceState.samplers[8];
    EXPECT_EQ((std::array{read.mag_filter, read.min_filter}), (std::array{D3DTEXF::LINEAR, D3DTEXF::LINEAR}))
        << "the map is read linearly";
  }

  // The box's footprint on the ground's top, and the box itself, as the camera sees them.
  const ShadowCounts counts = CountShadow(pixels, scene, kSize);
  ASSERT_GT(counts.shaded, 10);
  EXPECT_EQ(counts.dark, counts.shaded) << "the ground under the box is in its shadow";
  EXPECT_EQ(counts.bright, counts.open) << "the rest of the ground is lit";
}

// Ten million units from the origin a float has a step of one unit; the frame and the camera there are only drawn
// right when the shaders get the frame's matrix combined with the view in doubles, relative to the camera. The
// fixed-function stages take float matrices and are not asked to.
TEST_P(ModelDrawingPaths, ACubeFarFromTheOriginDrawsRightInDoublePrecision) {
  if (!Shaders()) GTEST_SKIP() << "float matrices only";
  constexpr double kFar = 1e7 + 0.3;
  g_DrawSettings.useDoublePrecision = 1;
  Camera({static_cast<float>(kFar), 0.5f, -6}, {static_cast<float>(kFar), 0.5f, 0});
  // The camera's own place in doubles, as a caller in double precision gives it.
  Matrix4D view;
  (void)MakeLookAtMatrixDouble(&view, {kFar, 0.5, -6}, {kFar, 0.5, 0},
                               {0, 1, 0});  // writes its output; 0 for a real one
  EXPECT_EQ(SetViewMatrixD(view), 0);
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(0.55f));
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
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
TEST_P(ModelDrawingPaths, ALightFarFromTheOriginLightsInDoublePrecision) {
  if (!Shaders()) GTEST_SKIP() << "float matrices only";
  const auto middle = [&](double x, bool doubles) {
    g_DrawSettings.useDoublePrecision = doubles ? 1 : 0;
    Camera({static_cast<float>(x), 0, -6}, {static_cast<float>(x), 0, 0});
    Matrix4D view;
    (void)MakeLookAtMatrixDouble(&view, {x, 0, -6}, {x, 0, 0}, {0, 1, 0});  // writes its output; 0 for a real one
    EXPECT_EQ(SetViewMatrixD(view), 0);
    LIGHTPARAM light{};
    light.type = kLightPoint;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = light.diffuse[3] = 1;
    light.position[0] = static_cast<float>(x);
    light.position[2] = -6;
    light.range = 1000;
    light.attenuation[0] = 1;
    EXPECT_GE(AddLight(light), 0);
    // Direct3D 11 places its lights by the camera that its state cache holds.
    // The device made by the fixture is there.
    if (OnD3D11()) (void)Graphics_D3D11_StateCache_SetViewMatrix(g_Transform.viewF);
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
      m.d[0][3] = x;
    }
    EXPECT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    Redraw(model);
    const uint32_t pixel = Pixels()[static_cast<size_t>(32 * kSize + 32)];
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
    ClearLights();
    g_DrawSettings.useDoublePrecision = 0;
    return static_cast<int>(pixel >> 24);
  };
  const int near = middle(0, false);
  EXPECT_GT(near, 0xC0) << "lit near the origin";
  EXPECT_NEAR(middle(1e7, true), near, 8) << "lit the same far away";
}

// A panel facing a light from behind the camera is fully lit where its normal map is flat; where the map leans the
// normal 60 degrees along u, the shaders give it the Lambert factor of its texel. Every vertex kind carries the
// tangent space to the shaders, but for free-bone lists on Direct3D 9, which are blended on the CPU and lit by the
// fixed-function stages, as every list without shaders: those are lit by their stored normals alone.
TEST_P(ModelDrawingPaths, ANormalMapBendsTheLitNormal) {
  ASSERT_GE(LightFromBehindTheCamera({1, 1, 1}), 0);
  const auto flat = LeaningTexel(0), leaning = LeaningTexel(60);
  const auto word = [](const std::array<uint8_t, 3>& t) {
    return 0xFF000000u | uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[2];
  };
  const HandleValue map = MakeGraph(4, 1, {word(flat), word(flat), word(leaning), word(leaning)});
  const Vector tangent{1, 0, 0}, binormal{0, -1, 0}, normal{0, 0, -1}, along{0, 0, 1};
  const double left = 255 * NormalMappedLambert(flat, tangent, binormal, normal, along);
  const double leant = 255 * NormalMappedLambert(leaning, tangent, binormal, normal, along);
  ASSERT_NEAR(leant, 128, 4) << "the reference leans the normal by 60 degrees";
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
    const double right = FixedFunctionLit(kind) ? left : leant;
    EXPECT_NEAR(RedAt(pixels, {-0.9f, 0, -1.5f}), left, 4) << "kind " << kind;
    EXPECT_NEAR(RedAt(pixels, {0.9f, 0, -1.5f}), right, 4) << "kind " << kind;
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
}

// With the shaders a toon material of the first type takes the lights' hue at full brightness, shaded by its
// diffuse gradation, and its highlight through the specular gradation read by the highlight's strength: a light of
// (0.6, 0.3, 0) gives (1, 0.5, 0), the full highlight adds the gradation's blue and a faint one its black. (Without
// the shaders the gradations are texture stages over the CPU's lighting: AToonSphereIsLitThroughItsRamp.)
TEST_P(ModelDrawingPaths, AToonHighlightComesThroughTheSpecularGradation) {
  if (!Shaders()) GTEST_SKIP() << "the fixed-function gradations are texture stages";
  ASSERT_GE(LightFromBehindTheCamera({0.6f, 0.3f, 0}, {1, 1, 1}), 0);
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
  spec.textures.push_back(MakeGraph(2, 1, {0xFF000000, 0xFF0000FF}));  // Black, then blue.
  spec.meshes.push_back(Sphere(2, 24, 32));
  spec.meshes[0].cullMode = 1;
  Draw(spec);
  const auto pixels = Pixels();
  const uint32_t middle = pixels[32 * kSize + 32] >> 8;
  EXPECT_NEAR(middle >> 16 & 0xFF, 255, 4);
  EXPECT_NEAR(middle >> 8 & 0xFF, 128, 6);
  EXPECT_NEAR(middle & 0xFF, 255, 8) << "the full highlight adds the gradation's blue";
  const uint32_t rim = At(pixels, {-1.5f, 0, -1.32f}) >> 8;  // Three quarters out, on the sphere's near side.
  EXPECT_NEAR(rim >> 16 & 0xFF, 255, 4);
  EXPECT_NEAR(rim >> 8 & 0xFF, 128, 6);
  EXPECT_LT(rim & 0xFF, 0x20u) << "a faint highlight reads the gradation's black";
}

// A toon material of the second type adds its sphere map, read by the normal as the camera sees it: the map's right
// half is red, so the sphere's right side takes red over the lights' blue and its left side does not.
TEST_P(ModelDrawingPaths, AToonSphereMapIsReadByTheSeenNormal) {
  ASSERT_GE(LightFromBehindTheCamera({0, 0, 0.5f}), 0);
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
  spec.textures.push_back(MakeGraph(4, 1, {0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFFF0000}));
  spec.meshes.push_back(Sphere(2, 24, 32));
  spec.meshes[0].cullMode = 1;
  Draw(spec);
  const auto pixels = Pixels();
  EXPECT_LT(RedAt(pixels, {-1.2f, 0, -1.6f}), 0x10u) << "the left side reads the map's black";
  EXPECT_GT(RedAt(pixels, {1.2f, 0, -1.6f}), 0xF0u) << "the right side reads its red";
}

// A standard material's second texture goes over its lit colour by the material's mode: grey 0.5 and a texel of
// (1, 0.5, 0) with alpha 0.5 add, modulate, modulate twice, or blend by that alpha.
TEST_P(ModelDrawingPaths, ASecondTextureGoesOverTheColourByItsMode) {
  ASSERT_GE(LightFromBehindTheCamera({1, 1, 1}), 0);
  struct Case {
    int mode;
    uint32_t rgb;
  };
  const Case cases[] = {{1, 0xFFFF80}, {2, 0x804000}, {3, 0xFF8000}, {0, 0xBF8040}};
  const HandleValue white = MakeGraph(1, 1, {0xFFFFFFFF}), second = MakeGraph(1, 1, {0x80FF8000});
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
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
}

// A mesh's opacity is a factor that a model's frames multiply as they inherit it, so it may grow past what the alpha
// factor holds: white over black stays white, however large the product of opacity and blend parameter.
TEST_P(ModelDrawingPaths, AnOpacityFarBeyondOneDrawsTheMeshOpaque) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Panel(1.5f));
  const HandleValue base = MakeModelBase(spec);
  const HandleValue model = MakeModel(base, spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  for (const float opacity : {1e10f, std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(opacity);
    MODELMESH& mesh = Model(model)->meshes[0];
    mesh.ownOpacity = mesh.opacity = opacity;
    mesh.semiTransparentEvaluated = 0;
    Redraw(model);
    EXPECT_EQ(Pixels()[32 * kSize + 32] >> 8, 0xFFFFFFu);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelDrawingPaths,
                         ::testing::Values(DrawingPath::D3D11, DrawingPath::D3D9Shaders,
                                           DrawingPath::D3D9FixedFunction),
                         PathName);

}  // namespace
}  // namespace ReZev::model_test
