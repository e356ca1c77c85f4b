#include "library/model/model_d3d9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/d3d9/d3d9_user_objects.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/transform.h"
#include "library/model/model_back_end.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "tests/library/model/model_paths_fixture.h"
#include "tests/library/model/model_scenes.h"
#include "tests/library/model/silhouette.h"

namespace ReZev::model_test {
namespace {

// What drawing on Direct3D 9 alone does, with the model shaders and without them, where every list takes the
// fixed-function stages.
class ModelDrawingD3D9 : public ModelPaths {};

TEST_P(ModelDrawingD3D9, AToonSphereGetsItsOutline) {
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(0, 0, 1);
  material.type = 2;
  material.outlineColour = {1, 0, 0, 1};
  material.outlineWidth = 0.3f;
  material.outlineDotWidth = 0.5f;
  spec.materials.push_back(material);
  spec.meshes.push_back(Sphere(1, 12, 16));
  spec.meshes[0].cullMode = 1;
  const HandleValue model = Draw(spec);
  // The model's constants (outline width, toon colours, coordinate transform) take part only while it draws.
  EXPECT_EQ(g_D3D9ShaderConstStore.active_mask, 1u) << "the back end's own layer alone is active again";
  const auto pixels = Pixels();
  const OutlineSilhouettes ring = Outlined(spec.meshes[0], material.outlineWidth, kSize);
  const Silhouette& inner = ring.inner;
  EXPECT_EQ(Mismatches(pixels, ring.outer), 0);
  EXPECT_GT(RedInRing(pixels, ring), 50) << "the ring is the outline colour";
  Model(model)->noOutline = 1;
  Redraw(model);
  const auto plain = Pixels();
  EXPECT_EQ(Mismatches(plain, inner), 0) << "without the outline only the sphere is drawn";
  // Without lighting the fixed-function stages show the vertex colour, the shaders the material's (as the newer
  // back end does).
  const uint32_t shown = Shaders() ? 0x0000FFFF : 0xFFFFFFFF;
  int same = 0, inside = 0;
  for (size_t i = 0; i < plain.size(); ++i)
    if (inner.covered[i] && !inner.edge[i]) ++inside, same += plain[i] == shown;
  EXPECT_EQ(same, inside);
}

// A mesh whose resulting diffuse alpha (the material's times the mesh's diffuse scale) is 1e-7 or less draws nothing,
// its outline included.
TEST_P(ModelDrawingD3D9, AnInvisibleMeshDrawsNoOutlineEither) {
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(0, 0, 1);
  material.type = 2;
  material.outlineWidth = 0.3f;
  spec.materials.push_back(material);
  spec.meshes.push_back(Sphere(1, 12, 16));
  const HandleValue model = Draw(spec);
  MODELHANDLE* m = Model(model);
  MODELMESH& mesh = m->meshes[0];
  const auto draws = [&] {
    const int64_t before = g_GraphicsSystem.drawCallCount;
    // Not what this test checks.
    (void)MV1_BackEnd_BeginDraw(m);
    (void)MV1_BackEnd_DrawMesh(&mesh, -1);
    (void)MV1_BackEnd_EndDraw();
    return g_GraphicsSystem.drawCallCount - before;
  };
  ASSERT_EQ(draws(), 2) << "the sphere and its outline";
  struct Case {
    float materialAlpha, scaleAlpha;
    int64_t draws;
  } const cases[] = {{0, 1, 0}, {1, 1e-8f, 0}, {1, 1e-6f, 2}};
  for (const Case& c : cases) {
    mesh.material->diffuse.a = c.materialAlpha;
    mesh.colourSet = 1;
    mesh.colour = {{1, 1, 1, c.scaleAlpha}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    EXPECT_EQ(draws(), c.draws) << c.materialAlpha << " x " << c.scaleAlpha;
  }
  (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
}

// The outline blends by the factors of its own mode, not by those the mesh's pass left: with the model's
// multiply-alpha switch on the mesh's source factor is one, the outline's its alpha. Without shaders the blend
// parameter takes that alpha down to 128 / 255, so the red ring over black is half red.
TEST_P(ModelDrawingD3D9, TheOutlineBlendsByItsOwnFactors) {
  if (Shaders()) GTEST_SKIP() << "the outline shaders draw at full alpha, where both factors agree";
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(0, 0, 1);
  material.type = 2;
  material.outlineColour = {1, 0, 0, 1};
  material.outlineWidth = 0.3f;
  material.outlineDotWidth = 0.5f;
  material.blendParam = 128;
  spec.materials.push_back(material);
  spec.meshes.push_back(Sphere(1, 12, 16));
  spec.meshes[0].cullMode = 1;
  const HandleValue model = Draw(spec);
  Model(model)->multiplyAlpha = 1;
  Redraw(model);
  const auto pixels = Pixels();
  const OutlineSilhouettes outlined = Outlined(spec.meshes[0], material.outlineWidth, kSize);
  int ring = 0, half = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!outlined.InRing(i)) continue;
    const uint32_t red = pixels[i] >> 24;
    ++ring, half += red >= 0x7C && red <= 0x84;
  }
  ASSERT_GT(ring, 50);
  EXPECT_EQ(half, ring) << "red at 128 / 255 over black";
}

// A toon material is lit by the graphics core's lights (on the CPU without shaders): the strength picks the texel of
// the ramp, here black below one half and white above: the sphere's middle shows blue while it faces the light and
// turns dark when the light comes from behind.
TEST_P(ModelDrawingD3D9, AToonSphereIsLitThroughItsRamp) {
  const HandleValue rampGraph = MakeGraph(2, 1, {0xFF000000, 0xFFFFFFFF});
  ASSERT_GE(rampGraph, 0);

  g_GraphicsCore.lightingOff = 0;
  const int light = CreateDirectionalLight(0, 0, 1);  // Away from the camera: the faces it sees are lit.
  ASSERT_GE(light, 0);
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(0, 0, 1);
  material.type = 2;
  material.toonDiffuseGradation = 0;
  material.toonDiffuseBlendMode = 2;  // Modulated by the ramp.
  spec.materials.push_back(material);
  spec.textures.push_back(rampGraph);
  spec.meshes.push_back(Sphere(1, 12, 16));
  spec.meshes[0].cullMode = 1;
  const HandleValue model = Draw(spec);
  const Silhouette inner = Project(Placed(spec.meshes[0], kIdentity), spec.meshes[0].indices, kSize);
  const auto inMiddle = [](int i) {
    const double x = (i % kSize + 0.5) - kSize / 2.0, y = (i / kSize + 0.5) - kSize / 2.0;
    return std::sqrt(x * x + y * y);
  };
  double radius = 0;
  for (int i = 0; i < kSize * kSize; ++i)
    if (inner.covered[static_cast<size_t>(i)]) radius = std::max(radius, inMiddle(i));
  ASSERT_GT(radius, 5);
  // Pixels of the middle that are blue (or dark).
  const auto count = [&](const std::vector<uint32_t>& pixels, bool blue) {
    int n = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
      const double r = inMiddle(i) / radius;
      if (!inner.covered[static_cast<size_t>(i)] || inner.edge[static_cast<size_t>(i)]) continue;
      if (r > 0.6) continue;
      const uint32_t p = pixels[static_cast<size_t>(i)];
      // The light's ambient greys the blue a little.
      n += blue ? (p >> 8 & 0xFF) > 0xC0 && (p >> 24) < 0x80 && (p >> 16 & 0xFF) < 0x80 : (p >> 8 & 0xFF) < 0x80;
    }
    return n;
  };
  const auto lit = Pixels();
  EXPECT_GT(count(lit, true), 20) << "the middle faces the light";
  EXPECT_EQ(count(lit, false), 0);

  ASSERT_EQ(DeleteLight(light), 0);
  ASSERT_GE(CreateDirectionalLight(0, 0, -1), 0);  // Now from behind.
  Redraw(model);
  EXPECT_EQ(count(Pixels(), true), 0) << "lit from behind, the side the camera sees is dark";
  EXPECT_EQ(DeleteAllLights(), 0);
  (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
}

// Each packed copy of a skinned list reads its own bone matrices: its blend-index bytes are raised by the copy's
// first register. Skinned lists have buffers only for the shaders.
TEST_P(ModelDrawingD3D9, PackedSkinnedCopiesReadTheirOwnMatrices) {
  ModelSpec spec;
  spec.frames = {{-1, kIdentity, {-2, -1, -1}, {2, 1, 1}, {1, 2, 3}}, {}, {}, {}};
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Arm(kModelVertexSkin4));
  spec.meshes[0].bones = {0, 1, 2};
  spec.copiesPerDraw = 4;
  spec.packedCopies = 4;
  spec.packedMatrices.assign(16, kIdentity);
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  const MODELTRILISTDEF& list = Model(model)->base->triLists[0];
  if (!Shaders()) {
    EXPECT_EQ(list.buffer, nullptr) << "without shaders the list is blended on the CPU";
    return;
  }
  ASSERT_NE(list.buffer, nullptr);
  ASSERT_EQ(list.boneCount, 3);
  const auto* buffer = static_cast<MODELD3D9BUFFERS*>(list.buffer->objects)->vertices;
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer->memory.data());
  const MODELMESHDEF& mesh = *list.mesh;
  const int bone = mesh.positions[mesh.vertices[list.vertexIndices[0]].position].bones[0];
  for (int c = 0; c < 4; ++c) {
    const size_t at = static_cast<size_t>(list.firstVertex + c * list.vertexCount) * list.buffer->stride + 12;
    EXPECT_EQ(bytes[at], bone * 3 + 9 * c) << "copy " << c;
  }
  EXPECT_EQ(list.buffer->stride, 52 + 2 * 16) << "four weights, two coordinate sets";
}

// The outline of a packed skinned toon sphere goes around every copy where its bones place it, on both paths: drawn
// alone, it covers the spheres grown by the outline width, one above and one below the Model's own place.
TEST_P(ModelDrawingD3D9, EveryPackedSkinnedCopyGetsItsOutline) {
  ModelSpec spec;
  spec.frames = {{-1, kIdentity, {-1, -3, -1}, {1, 3, 1}, {1}}, {-1, kIdentity}};
  MODELMATERIALDEF material = PlainMaterial(0, 0, 1);
  material.type = 2;
  material.outlineColour = {1, 0, 0, 1};
  material.outlineWidth = 0.2f;
  spec.materials.push_back(material);
  spec.meshes.push_back(Sphere(0.5f, 12, 16));
  MeshSpec& sphere = spec.meshes[0];
  sphere.kind = kModelVertexSkin4;
  sphere.bones = {0};
  sphere.cullMode = 1;
  sphere.outlineIndices = sphere.indices;
  for (Vertex& v : sphere.vertices) v.bones[0] = 0, v.weights[0] = 1;
  spec.copiesPerDraw = spec.packedCopies = 2;
  MeshSpec grown = sphere;
  for (Vertex& v : grown.vertices)
    for (int k = 0; k < 3; ++k) v.position[k] += v.normal[k] * material.outlineWidth;
  std::vector<std::array<float, 3>> copies;
  std::vector<uint16_t> indices;
  for (const float shift : {1.5f, -1.5f}) {
    Rows far = kIdentity, moved = kIdentity;
    far[0][3] = 50;
    moved[1][3] = shift;
    spec.packedMatrices.insert(spec.packedMatrices.end(), {far, moved});
    const auto start = static_cast<uint16_t>(copies.size());
    for (const auto& p : Placed(grown, moved)) copies.push_back(p);
    for (uint16_t i : grown.indices) indices.push_back(static_cast<uint16_t>(start + i));
  }
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  Model(model)->outlineOnly = 1;
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  Redraw(model);
  const Silhouette expected = Project(copies, indices, kSize);
  EXPECT_GT(Count(expected.covered), 100);
  EXPECT_EQ(Mismatches(Pixels(), expected), 0);
  (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
}

// The model data keeps two coordinate sets: the shared buffer's further sets repeat the second, on both paths.
TEST_P(ModelDrawingD3D9, CoordinateSetsBeyondTheStoredTwoRepeatTheSecond) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].texCoordSets = 4;
  const HandleValue base = MakeModelBase(spec);
  MODELMESHDEF& mesh = MV1_GetModelBase(base)->meshes[0];
  for (int v = 0; v < mesh.vertexCount; ++v) mesh.vertices[v].uv[1][0] = 0.25f, mesh.vertices[v].uv[1][1] = 0.75f;
  const HandleValue model = MakeModel(base, spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  const MODELTRILISTDEF& list = Model(model)->base->triLists[0];
  ASSERT_NE(list.buffer, nullptr);
  ASSERT_EQ(list.buffer->stride, 64 + 4 * 16) << "rigid, four sets";
  const auto* bytes =
      reinterpret_cast<const uint8_t*>(static_cast<MODELD3D9BUFFERS*>(list.buffer->objects)->vertices->memory.data());
  for (int v = 0; v < list.vertexCount; ++v)
    for (int set = 1; set < 4; ++set) {
      float uv[4];
      std::memcpy(uv, bytes + static_cast<size_t>(list.firstVertex + v) * list.buffer->stride + 32 + set * 16, 16);
      EXPECT_EQ(uv[0], 0.25f) << "vertex " << v << " set " << set;
      EXPECT_EQ(uv[1], 0.75f) << "vertex " << v << " set " << set;
      EXPECT_EQ(uv[3], 1.0f);
    }
}

// The blend parameter (times the mesh's opacity) takes the alpha down on both paths.
TEST_P(ModelDrawingD3D9, TheBlendParameterHalvesTheAlphaOnBothPaths) {
  ModelSpec spec;
  spec.frames.push_back({-1, Turn(30, 20)});
  MODELMATERIALDEF material = PlainMaterial();
  material.blendParam = 128;
  spec.materials.push_back(material);
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].cullMode = 1;
  Draw(spec);
  const auto pixels = Pixels();
  const Silhouette expected = Project(Placed(spec.meshes[0], spec.frames[0].matrix), spec.meshes[0].indices, kSize);
  int inside = 0, half = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!expected.covered[i] || expected.edge[i]) continue;
    const uint32_t red = pixels[i] >> 24;
    ++inside, half += red >= 0x7C && red <= 0x84;
  }
  ASSERT_GT(inside, 200);
  EXPECT_EQ(half, inside) << "white at 128 / 255 over black";
}

// Without shaders the material's blend colour factor tints the mesh (unset or white it changes nothing), and a
// multiply that heeds the alpha (blend mode 11) multiplies by the colour moved towards white as the alpha falls: a
// red-tinted panel at half alpha over white leaves (255, 127, 127) where the plain multiply (mode 4) leaves red. The
// panel's unlit vertices are white.
TEST_P(ModelDrawingD3D9, WithoutShadersTheBlendColourTintsAndModeElevenHeedsTheAlpha) {
  if (Shaders()) GTEST_SKIP() << "fixed-function stages";
  struct Case {
    std::array<int, 3> blendColour;
    int mode, param;
    uint32_t background, expected;  // 0xAARRGGBB and 0xRRGGBB.
  } const cases[] = {
      {{0, 0, 0}, 0, 255, 0xFF000000, 0xFFFFFF},     {{255, 255, 255}, 0, 255, 0xFF000000, 0xFFFFFF},
      {{255, 128, 0}, 0, 255, 0xFF000000, 0xFF8000}, {{255, 0, 0}, 4, 128, 0xFFFFFFFF, 0xFF0000},
      {{255, 0, 0}, 11, 128, 0xFFFFFFFF, 0xFF7F7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ModelSpec spec;
    spec.frames.push_back({});
    MODELMATERIALDEF material = PlainMaterial();
    std::copy(c.blendColour.begin(), c.blendColour.end(), material.blendColour);
    material.blendMode = c.mode;
    material.blendParam = c.param;
    spec.materials.push_back(material);
    spec.meshes.push_back(Panel(1.5f));
    const HandleValue model = MakeModel(MakeModelBase(spec), spec);
    ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    Select();
    EXPECT_EQ(D3D9Api_Clear(0, nullptr, 3, c.background, 1.0f, 0), kD3D_OK);
    MV1_SetPendingMeshDraw(Model(model));
    ASSERT_EQ(MV1_FlushPendingMeshDraw(), 0);
    const uint32_t middle = Pixels()[32 * kSize + 32] >> 8;
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>(middle >> shift & 0xFF), static_cast<int>(c.expected >> shift & 0xFF), 2)
          << std::hex << middle;
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
}

// Only standard materials lay a second texture over their colour; a toon material's stages after its texture are
// its gradations and sphere map, on both paths: a red second texture that would modulate leaves the panel white.
TEST_P(ModelDrawingD3D9, AToonMaterialDrawsNoSecondTexture) {
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(1, 1, 1);
  material.type = 2;
  material.outlineWidth = material.outlineDotWidth = 0;
  material.textureCount = 2;
  material.texture = 0;
  material.subTexture = 1;
  material.subTextureMode = 2;  // Modulating.
  spec.materials.push_back(material);
  spec.textures = {MakeGraph(1, 1, {0xFFFFFFFF}), MakeGraph(1, 1, {0xFFFF0000})};
  spec.meshes.push_back(Panel(1.5f));
  const HandleValue model = Draw(spec);
  EXPECT_EQ(Pixels()[32 * kSize + 32] >> 8, 0xFFFFFFu);
  (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
}

// From system memory a list whose indices name a vertex it does not have is refused whole, not read past its
// vertices (the shader path draws from the shared buffers instead).
TEST_P(ModelDrawingD3D9, WithoutShadersAListNamingAVertexItLacksIsNotDrawn) {
  if (Shaders()) GTEST_SKIP() << "drawn from the shared buffers";
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].indices.back() = 5000;
  const int64_t before = g_GraphicsSystem.drawCallCount;
  Draw(spec);
  EXPECT_EQ(g_GraphicsSystem.drawCallCount, before);
  const auto pixels = Pixels();
  EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), Lit), 0);
}

// A device that goes and comes back takes the model buffers, shaders and declarations with it.
TEST_P(ModelDrawingD3D9, RemakingTheDeviceObjectsKeepsThePicture) {
  ModelSpec spec;
  spec.frames.push_back({-1, Turn(30, 20)});
  spec.materials.push_back(PlainMaterial(1, 1, 0));
  spec.meshes.push_back(Cube(1));
  spec.meshes[0].cullMode = 1;
  const HandleValue model = Draw(spec);
  const auto before = Pixels();
  ASSERT_EQ(MV1_ReleaseAllModelVertexBuffers(), 0);
  EXPECT_EQ(Model(model)->base->vertexBuffersSetUp, 0);
  if (Shaders()) {
    EXPECT_EQ(Graphics_D3D9_Shader_ReleaseAll(), 0);
    EXPECT_EQ(Graphics_D3D9_VertexDecls_Release(), 0);
    ASSERT_EQ(Graphics_D3D9_VertexDecls_Create(), 0);
  }
  DeviceStates();
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  const MODELVERTEXBUFFER* made = Model(model)->base->triLists[0].buffer;
  const int live = D3D9Api_LiveObjects();
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  EXPECT_EQ(Model(model)->base->triLists[0].buffer, made) << "a second call makes nothing new";
  EXPECT_EQ(D3D9Api_LiveObjects(), live);
  Redraw(model);
  EXPECT_EQ(Pixels(), before);
}

// The palette holds 54 matrices: a skinned list with 60 bones is blended on the CPU instead, and still has the
// shape its bones give it.
TEST_P(ModelDrawingD3D9, AListWithMoreBonesThanThePaletteHoldsIsBlendedOnTheCpu) {
  for (bool packed : {false, true}) {
    const ModelSpec spec = SixtyBoneArm(kModelVertexSkin4, packed);
    const int made = ModelShadersMade();
    const HandleValue model = MakeModel(MakeModelBase(spec), spec);
    ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    Redraw(model);
    EXPECT_EQ(ModelShadersMade(), made) << "no model shader drew it" << (packed ? ", packed" : "");
    // Every bone is the identity: the arm lies as its vertices say.
    std::vector<std::array<float, 3>> world;
    for (const Vertex& v : spec.meshes[0].vertices) world.push_back({v.position[0], v.position[1], v.position[2]});
    EXPECT_EQ(Mismatches(Pixels(), Project(world, spec.meshes[0].indices, kSize)), 0);
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
}

// The model shaders made so far from one table.
int MadeIn(D3D9ModelTable table) {
  const auto& objects = g_D3D9ModelShaders.objects[static_cast<size_t>(table)];
  return static_cast<int>(std::count_if(objects.begin(), objects.end(), [](const auto* s) { return s != nullptr; }));
}

// A toon list lit on the CPU is lit by normalised normals wherever its matrices scale it: blended from bones that
// scale, or placed by a scaling world matrix, the gradation reads the same strength in the middle of the arm as
// without the scale.
TEST_P(ModelDrawingD3D9, ToonLightingOnTheCpuNormalisesNormalsOfScalingMatrices) {
  if (Shaders()) GTEST_SKIP() << "the shaders light per pixel with normalised normals";
  const int light = LightFromBehindTheCamera({0.5f, 0.5f, 0.5f});
  ASSERT_GE(light, 0);
  // Slanted so that the arm facing the camera takes a strength of 0.4, twice that by unnormalised normals.
  auto* slanted = const_cast<LIGHTDATA*>(GetLightData(light));
  slanted->param.direction[0] = std::sqrt(1.0f - 0.4f * 0.4f);
  slanted->param.direction[2] = 0.4f;
  const HandleValue ramp = MakeGraph(4, 1, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF});
  const auto middle = [&](uint16_t kind, float scale) {
    ModelSpec spec;
    Rows scaled = kIdentity;
    for (int k = 0; k < 3; ++k) scaled[static_cast<size_t>(k)][static_cast<size_t>(k)] = scale;
    if (kind == kModelVertexRigid) {
      spec.frames = {{-1, scaled}};
    } else {
      spec.frames = {{-1, kIdentity, {-3, -1, -1}, {3, 1, 1}, {1, 2}}, {0, scaled}, {0, scaled}};
    }
    MODELMATERIALDEF material = PlainMaterial(1, 1, 1);
    material.type = 2;
    material.toonDiffuseGradation = 0;
    material.toonDiffuseBlendMode = 2;  // Modulated by the gradation.
    material.outlineWidth = material.outlineDotWidth = 0;
    spec.materials.push_back(material);
    spec.textures.push_back(ramp);
    spec.meshes.push_back(Arm(kind));
    if (kind == kModelVertexRigid) spec.meshes[0].bones.clear();
    const HandleValue model = Draw(spec);
    const uint32_t pixel = Pixels()[32 * kSize + 32];
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
    return static_cast<int>(pixel >> 24);
  };
  for (const uint16_t kind : {kModelVertexSkinFree, kModelVertexRigid}) {
    SCOPED_TRACE(kind);
    const int plain = middle(kind, 1);
    EXPECT_GT(plain, 0x10) << "lit";
    EXPECT_NEAR(middle(kind, 2), plain, 3) << "scaled, the same strength";
  }
  EXPECT_EQ(DeleteAllLights(), 0);
}

// Material types 3 to 8 are not lit: under a light that leaves the cube's front in the dark, each shows its colour,
// through its own slot of the material-type table with the shaders.
TEST_P(ModelDrawingD3D9, MaterialTypesThreeToEightDrawTheirColourUnlit) {
  g_GraphicsCore.lightingOff = 0;
  ASSERT_GE(CreateDirectionalLight(0, 0, -1), 0);  // Towards the camera: the faces it sees are unlit.
  for (int type = 3; type <= 8; ++type) {
    ModelSpec spec;
    spec.frames.push_back({});
    MODELMATERIALDEF material = PlainMaterial(0, 0, 1);
    material.type = type;
    material.outlineWidth = material.outlineDotWidth = 0;
    spec.materials.push_back(material);
    spec.meshes.push_back(Cube(1));
    spec.meshes[0].cullMode = 1;
    const HandleValue model = Draw(spec);
    const uint32_t middle = Pixels()[32 * kSize + 32];
    EXPECT_GT(middle >> 8 & 0xFF, 0xF0u) << "type " << type;
    // The device shows unlit vertices in their own colour, white here; the shader takes the material's.
    EXPECT_EQ(middle >> 16, Shaders() ? 0u : 0xFFFFu) << "type " << type;
    if (Shaders()) {
      EXPECT_NE(g_D3D9ModelShaders.objects[static_cast<size_t>(D3D9ModelTable::MaterialPixel)][type], nullptr)
          << "type " << type;
    }
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
  EXPECT_EQ(DeleteAllLights(), 0);
}

// Lit standard materials draw through their own family of pixel shaders, which light with the first three lights.
// A light beyond those switches the draw to the shader-model-3 pair, which lights with six: the fourth light's red
// joins the green of the first three.
TEST_P(ModelDrawingD3D9, ALightBeyondTheFirstThreeTakesTheShaderModelThreePair) {
  if (!Shaders()) GTEST_SKIP() << "a choice between shaders";
  for (int i = 0; i < 3; ++i) ASSERT_GE(LightFromBehindTheCamera({0, 0.25f, 0}), 0);
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(1, 1, 1));
  spec.meshes.push_back(Panel(1.5f));
  const HandleValue model = Draw(spec);
  uint32_t middle = Pixels()[32 * kSize + 32];
  EXPECT_LT(middle >> 24, 0x08u);
  EXPECT_NEAR(middle >> 16 & 0xFF, 191, 4);
  EXPECT_GT(MadeIn(D3D9ModelTable::StandardLitPixel), 0);
  EXPECT_EQ(MadeIn(D3D9ModelTable::Sm3StandardPixel), 0);
  ASSERT_GE(LightFromBehindTheCamera({1, 0, 0}), 0);
  Redraw(model);
  middle = Pixels()[32 * kSize + 32];
  EXPECT_GT(middle >> 24, 0xF8u) << "the fourth light reaches the panel";
  EXPECT_NEAR(middle >> 16 & 0xFF, 191, 4);
  EXPECT_GT(MadeIn(D3D9ModelTable::Sm3Vertex), 0);
  EXPECT_GT(MadeIn(D3D9ModelTable::Sm3StandardPixel), 0);
  EXPECT_EQ(DeleteAllLights(), 0);
}

// A frame's texture transform moves the coordinates its texture is read by, on both paths: halving u shows the red
// left half of the texture across the whole panel. The material and the transform go through the state cache, so
// that it knows what the device holds.
TEST_P(ModelDrawingD3D9, AFrameTextureTransformMovesTheCoordinates) {
  ModelSpec spec;
  spec.frames.push_back({});
  MODELMATERIALDEF material = PlainMaterial(1, 1, 1);
  material.textureCount = 1;
  material.texture = 0;
  spec.materials.push_back(material);
  spec.textures.push_back(MakeGraph(4, 1, {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00}));
  spec.meshes.push_back(Panel(1.5f));
  const HandleValue model = Draw(spec);
  EXPECT_EQ(At(Pixels(), {0.9f, 0, -1.5f}) >> 8, 0x00FF00u) << "untransformed, the right half is green";
  MODELFRAME& frame = Model(model)->frames[0];
  frame.textureTransformUse = 1;
  const float halved[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  std::memcpy(frame.textureTransform, halved, sizeof halved);
  Redraw(model);
  const auto pixels = Pixels();
  EXPECT_EQ(At(pixels, {-0.9f, 0, -1.5f}) >> 8, 0xFF0000u);
  EXPECT_EQ(At(pixels, {0.9f, 0, -1.5f}) >> 8, 0xFF0000u) << "u halved reads the red half";
  EXPECT_EQ(g_D3D9DeviceState.material.Diffuse, (std::array<float, 4>{1, 1, 1, 1}));
  if (!Shaders()) {
    EXPECT_EQ(g_D3D9DeviceState.texture_transform_use[0], 1);
  }
}

// A model's blending and texture stages go through the blend refresh, so that its record of what the device holds
// stays true and the next ordinary draw refreshes: otherwise that draw keeps the model's blending or stages wherever
// the record says its own are already there. A frame's texture transform on the fixed-function stages leaves the
// graphics core's cached transform marked as not on the device, for the same reason.
TEST_P(ModelDrawingD3D9, TheBlendRefreshKnowsWhatAModelLeftOnTheDevice) {
  const HandleValue texture = MakeGraph(1, 1, {0xFFFFFFFF});
  for (const int mode : {0, 1, 2, 4, 10, 14}) {
    SCOPED_TRACE(mode);
    ModelSpec spec;
    spec.frames.push_back({});
    MODELMATERIALDEF material = PlainMaterial(1, 1, 1);
    material.blendMode = mode;
    material.textureCount = 1;
    material.texture = 0;
    spec.materials.push_back(material);
    spec.textures.push_back(texture);
    spec.meshes.push_back(Panel(1.5f));
    const HandleValue model = MakeModel(MakeModelBase(spec), spec);
    ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    MODELFRAME& frame = Model(model)->frames[0];
    frame.textureTransformUse = 1;
    const float halved[4][4] = {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(frame.textureTransform, halved, sizeof halved);
    // As an ordinary draw leaves them: refreshed with every state re-issued, so that the record and the device
    // agree, and the cached transform on the device.
    g_D3D9DeviceState.force = 1;
    // Set-up and tear-down: what a test checks it reads itself.
    (void)Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 0, 0);
    g_D3D9DeviceState.force = 0;
    g_D3D9DrawCache.shader_refresh = g_D3D9DrawCache.texture_changed = 0;
    g_Transform.textureTransformApplied = 1;
    Redraw(model);
    const D3D9APPLIEDBLEND& applied = g_D3D9AppliedBlend;
    EXPECT_EQ(applied.blend_enable, mode == 0 ? 0 : 1);
    const std::pair<int, int32_t> states[] = {{D3DRS::ALPHABLENDENABLE, applied.blend_enable},
                                              {D3DRS::SRCBLEND, applied.src},
                                              {D3DRS::DESTBLEND, applied.dest},
                                              {D3DRS::BLENDOP, applied.op},
                                              {D3DRS::TEXTUREFACTOR, applied.texture_factor}};
    for (const auto& [state, value] : states) {
      // A factor or operation of 0 was never set: blending off leaves them as they were.
      if (value == 0 && state != D3DRS::ALPHABLENDENABLE) continue;
      EXPECT_EQ(D3D9Api_GetRenderState(state), static_cast<uint32_t>(value)) << state;
    }
    for (uint32_t stage = 0; stage < 8; ++stage) {
      const D3D9USERBLENDSTAGE& s = applied.stages[stage];
      if (s.colour_op >= 0) {
        EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::COLOROP), static_cast<uint32_t>(s.colour_op)) << stage;
      }
      if (s.alpha_op >= 0) {
        EXPECT_EQ(D3D9Api_GetTextureStageState(stage, D3DTSS::ALPHAOP), static_cast<uint32_t>(s.alpha_op)) << stage;
      }
    }
    EXPECT_EQ(g_D3D9DrawCache.shader_refresh, 1) << "the next ordinary draw refreshes";
    if (!Shaders()) {
      EXPECT_EQ(g_Transform.textureTransformApplied, 0) << "the next ordinary draw sets its own transform";
    }
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
}

// A mesh that takes its specular colour from its vertices shows their highlight on both paths: a red panel with
// blue vertex specular, facing a light from behind the camera, turns magenta where the highlight is full.
TEST_P(ModelDrawingD3D9, VertexSpecularColoursLightTheHighlight) {
  ASSERT_GE(LightFromBehindTheCamera({1, 1, 1}, {1, 1, 1}), 0);
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(1, 0, 0));
  spec.meshes.push_back(Panel(1.5f));
  for (Vertex& v : spec.meshes[0].vertices) v.specular = 0xFF0000FF;
  const HandleValue base = MakeModelBase(spec);
  MV1_GetModelBase(base)->meshes[0].usesVertexSpecular = 1;
  const HandleValue model = MakeModel(base, spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
  Redraw(model);
  const uint32_t middle = Pixels()[32 * kSize + 32] >> 8;
  EXPECT_GT(middle >> 16, 0xF0u);
  EXPECT_LT(middle >> 8 & 0xFF, 0x10u);
  EXPECT_GT(middle & 0xFF, 0xE0u) << "the vertices' blue highlight";
  EXPECT_EQ(DeleteAllLights(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelDrawingD3D9,
                         ::testing::Values(DrawingPath::D3D9Shaders, DrawingPath::D3D9FixedFunction), PathName);

}  // namespace
}  // namespace ReZev::model_test
