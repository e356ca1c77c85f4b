#include "library/model/model_d3d9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>
#include <utility>

#include "library/base/matrix.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_draw_screen.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_shaders.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/d3d9/d3d9_user_objects.h"
#include "library/d3d9/d3d9_vertex_formats.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/lights.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "tests/library/d3d9/d3d9_fixture.h"
#include "tests/library/model/model_scenes.h"
#include "tests/library/model/shading_reference.h"
#include "tests/library/model/silhouette.h"

namespace ReZev::model_test {
namespace {

// Each scene on Direct3D 9 with the model shaders (true), and without them (false), where every list takes the
// fixed-function path.
class ModelDrawingD3D9 : public d3d9_test::D3D9DeviceFixture<::testing::TestWithParam<bool>> {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    if (!Ready()) return;
    ASSERT_EQ(D3D9Api_GetBackBuffer(0, 0, 0, &back_), kD3D_OK);
    g_GraphicsSystem.noHardware = 0;
    if (Shaders()) {
      g_GraphicsCore.programmableShadersInUse = 1;
      ASSERT_EQ(Graphics_D3D9_ShaderCode_Base_Unpack(), 1);
      ASSERT_EQ(Graphics_D3D9_VertexDecls_Create(), 0);
    }
    ASSERT_EQ(MV1_StartUp(), 0);
    g_ActiveGraphicsSystem = 1;
    // The white default texture, as a graph whose texture this fixture made.
    ASSERT_EQ(D3D9Api_CreateTexture(1, 1, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &white_), kD3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D9Api_Texture_LockRect_ASync(white_, 0, &locked, nullptr, 0, 0), kD3D_OK);
    std::memset(locked.pBits, 0xFF, 4);
    ASSERT_EQ(D3D9Api_Texture_UnlockRect_ASync(white_, 0, 0), kD3D_OK);
    ASSERT_EQ(InitHandleType(kHandleTypeGraph, sizeof(GRAPHDATA), 8, nullptr, nullptr, u"Graph"), 0);
    whiteObjects_.texture = white_;
    record_.objects[0] = &whiteObjects_;  // As the back end keeps a graph's texture.
    tile_.texture = &record_;
    orig_.tileCount = 1;
    orig_.tiles = &tile_;
    orig_.movieHandle = -1;
    g_Model.whiteTexture = CreateHandle(kHandleTypeGraph, 0, -1);
    reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(g_Model.whiteTexture))->orig = &orig_;
    DeviceStates();
  }
  void TearDown() override {
    if (back_) {
      MV1_ShutDown();
      g_ActiveGraphicsSystem = 0;
      g_GraphicsCore.lightingOff = 0;
      TermHandleType(kHandleTypeGraph);
      for (Texture& t : textures_) D3DApi_Release(t.texture);
      if (Shaders()) {
        Graphics_D3D9_Shader_ReleaseAll();
        Graphics_D3D9_VertexDecls_Release();
        Graphics_D3D9_ShaderCode_Base_Release();
        g_GraphicsCore.programmableShadersInUse = 0;
      }
      D3D9Api_SetTexture(0, nullptr);
      if (white_) D3DApi_Release(white_);
      D3DApi_Release(back_);
    }
    D3D9DeviceFixture::TearDown();
  }

  // The device's states as the back end sets them at every device start.
  void DeviceStates() {
    std::array<std::array<int, 3>, kD3D9CacheSamplers> address{};
    EXPECT_EQ(Graphics_D3D9_StateCache_SetDefault(kSize, kSize, back_, address), 0);
    SetCamera({0, 0, -6}, {0, 0, 0}, 60, kSize, kSize, false);
    D3DMATRIX view, projection;
    for (int i = 0; i < 16; ++i) {
      view.m[static_cast<size_t>(i)] = static_cast<float>(g_Transform.view.m[i / 4][i % 4]);
      projection.m[static_cast<size_t>(i)] = static_cast<float>(g_Transform.projection.m[i / 4][i % 4]);
    }
    D3D9Api_SetTransform(kD3DTS_VIEW, &view);
    D3D9Api_SetTransform(kD3DTS_PROJECTION, &projection);
    Graphics_D3D9_StateCache_SetLightingEnable(0);
    g_GraphicsCore.lightingOff = 1;
    Select();
    // The scenes are drawn into the top left 64 x 64 pixels of the back buffer.
    D3DVIEWPORT9 viewport{0, 0, kSize, kSize, 0, 1};
    EXPECT_EQ(D3D9Api_SetViewport(&viewport), kD3D_OK);
  }

  bool Shaders() const { return GetParam(); }

  /// A graph of `width` x `height` texels (0xAARRGGBB, row 0 on top) whose texture this fixture made.
  HandleValue MakeGraph(int width, int height, const std::vector<uint32_t>& texels) {
    Texture& t = textures_.emplace_back();  // A deque keeps every record where it is.
    EXPECT_EQ(D3D9Api_CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0,
                                    D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &t.texture),
              kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Texture_LockRect_ASync(t.texture, 0, &locked, nullptr, 0, 0), kD3D_OK);
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[static_cast<size_t>(y * width)],
                  static_cast<size_t>(width) * 4);
    EXPECT_EQ(D3D9Api_Texture_UnlockRect_ASync(t.texture, 0, 0), kD3D_OK);
    t.objects.texture = t.texture;
    t.record.objects[0] = &t.objects;
    t.tile.texture = &t.record;
    t.orig.tileCount = 1;
    t.orig.tiles = &t.tile;
    t.orig.movieHandle = -1;
    const HandleValue graph = CreateHandle(kHandleTypeGraph, 0, -1);
    reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(graph))->orig = &t.orig;
    return graph;
  }

  // The shader variants follow the lights, as the back end works them out after every light change.
  void Select() {
    D3D9ShaderSelectionInput input;
    input.lighting = g_GraphicsCore.lightingOff ? 0 : 1;
    const LIGHTPARAM* lights[kMaxDeviceLights];
    const int count = GetEnabledLights(lights, kMaxDeviceLights);
    for (int i = 0; i < count && i < 6; ++i) input.kinds[static_cast<size_t>(i)] = lights[i]->type;
    input.drawing_shadow_map = g_ShadowMaps.drawingActive;
    input.shadow_maps = g_ShadowMaps.use[0] > 0 || g_ShadowMaps.use[1] > 0 || g_ShadowMaps.use[2] > 0;
    Graphics_D3D9_Shader_UpdateSelection(input);
  }

  // Model shaders made so far: with shaders every scene here draws through them.
  static int ModelShadersMade() {
    int made = 0;
    for (const auto& table : g_D3D9ModelShaders.objects)
      for (const auto* shader : table) made += shader != nullptr;
    return made;
  }

  HandleValue Draw(const ModelSpec& spec) {
    const HandleValue model = MakeModel(MakeModelBase(spec), spec);
    EXPECT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    Redraw(model);
    if (Shaders()) {
      EXPECT_GT(ModelShadersMade(), 0) << "drawn through the model shaders";
    }
    return model;
  }

  void Redraw(HandleValue model) {
    Select();
    D3D9Api_Clear(0, nullptr, 3, 0xFF000000, 1.0f, 0);  // Target and depth, inside the viewport.
    MV1_SetPendingMeshDraw(Model(model));
    EXPECT_EQ(MV1_FlushPendingMeshDraw(), 0);
  }

  // The back buffer as 0xRRGGBBAA words, row 0 on top.
  std::vector<uint32_t> Pixels() {
    IDirect3DSurface9* copy = nullptr;
    D3DSURFACE_DESC desc;
    EXPECT_EQ(D3DApi_GetDesc(back_, &desc), kD3D_OK);
    EXPECT_EQ(D3D9Api_CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL::SYSTEMMEM, &copy),
              kD3D_OK);
    EXPECT_EQ(D3D9Api_GetRenderTargetData(back_, copy), kD3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D9Api_Surface_LockRect(copy, &locked, nullptr, kD3DLOCK_READONLY), kD3D_OK);
    std::vector<uint32_t> out;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint8_t* p = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
        out.push_back(uint32_t{p[2]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 8 | 0xFF);
      }
    D3D9Api_Surface_UnlockRect(copy);
    D3DApi_Release(copy);
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    Save(out, "d3d9_" + name + "_" + std::to_string(++pictures_), kSize);
    return out;
  }

  IDirect3DSurface9* back_ = nullptr;
  IDirect3DTexture9* white_ = nullptr;
  D3D9GRAPHTEXTURE whiteObjects_{};
  GraphTextureRecord record_{};
  GRAPHTEXTILE tile_{};
  GRAPHORIG orig_{};
  int pictures_ = 0;

 private:
  struct Texture {
    IDirect3DTexture9* texture = nullptr;
    D3D9GRAPHTEXTURE objects{};
    GraphTextureRecord record{};
    GRAPHTEXTILE tile{};
    GRAPHORIG orig{};
  };
  std::deque<Texture> textures_;
};

// Every scene of the table has the silhouette of its projection on both paths; the textured one shows its
// texture's colours. The shaders draw packed copies in batches; the fixed-function stages place them one by one.
TEST_P(ModelDrawingD3D9, EverySceneHasTheSilhouetteOfItsProjection) {
  const HandleValue texture = MakeGraph(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00});
  for (const SilhouetteScene& scene : SilhouetteScenes(texture)) {
    SCOPED_TRACE(scene.name);
    const HandleValue base = MakeModelBase(scene.spec);
    if (scene.copiesPerBatch) MV1_GetModelBase(base)->triLists[0].copiesPerBatch = scene.copiesPerBatch;
    const HandleValue model = MakeModel(base, scene.spec);
    ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    const int64_t before = g_GraphicsSystem.drawCallCount;
    Redraw(model);
    if (scene.batchedDraws) {
      EXPECT_EQ(g_GraphicsSystem.drawCallCount - before, Shaders() ? scene.batchedDraws : scene.spec.packedCopies);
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
    }
    DeleteHandle(model);
  }
}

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
  MeshSpec outline = spec.meshes[0];
  for (Vertex& v : outline.vertices)
    for (int k = 0; k < 3; ++k) v.position[k] += v.normal[k] * material.outlineWidth;
  const auto pixels = Pixels();
  const Silhouette outer = Project(Placed(outline, kIdentity), outline.indices, kSize);
  const Silhouette inner = Project(Placed(spec.meshes[0], kIdentity), spec.meshes[0].indices, kSize);
  EXPECT_EQ(Mismatches(pixels, outer), 0);
  int red = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    if (outer.covered[i] && !inner.covered[i] && !outer.edge[i] && !inner.edge[i])
      red += (pixels[i] >> 24) > 0xC0 && (pixels[i] >> 8 & 0xFFFF) < 0x4040;
  EXPECT_GT(red, 50) << "the ring is the outline colour";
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
  MeshSpec outline = spec.meshes[0];
  for (Vertex& v : outline.vertices)
    for (int k = 0; k < 3; ++k) v.position[k] += v.normal[k] * material.outlineWidth;
  const auto pixels = Pixels();
  const Silhouette outer = Project(Placed(outline, kIdentity), outline.indices, kSize);
  const Silhouette inner = Project(Placed(spec.meshes[0], kIdentity), spec.meshes[0].indices, kSize);
  int ring = 0, half = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (!outer.covered[i] || inner.covered[i] || outer.edge[i] || inner.edge[i]) continue;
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
  IDirect3DTexture9* ramp = nullptr;
  ASSERT_EQ(D3D9Api_CreateTexture(2, 1, 1, 0, D3DFORMAT::A8R8G8B8, D3DPOOL::DEFAULT, &ramp), kD3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D9Api_Texture_LockRect_ASync(ramp, 0, &locked, nullptr, 0, 0), kD3D_OK);
  const uint32_t texels[2] = {0xFF000000, 0xFFFFFFFF};
  std::memcpy(locked.pBits, texels, sizeof texels);
  ASSERT_EQ(D3D9Api_Texture_UnlockRect_ASync(ramp, 0, 0), kD3D_OK);
  D3D9GRAPHTEXTURE objects{};
  objects.texture = ramp;
  GraphTextureRecord record{};
  record.objects[0] = &objects;
  GRAPHTEXTILE tile{};
  tile.texture = &record;
  GRAPHORIG orig{};
  orig.tileCount = 1;
  orig.tiles = &tile;
  orig.movieHandle = -1;
  const HandleValue rampGraph = CreateHandle(kHandleTypeGraph, 0, -1);
  reinterpret_cast<GRAPHDATA*>(LookupHandleNoLock(rampGraph))->orig = &orig;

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
  DeleteAllLights();
  DeleteHandle(model);
  D3DApi_Release(ramp);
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

// A packed copy's bones read the matrices of the frames behind them, with the shaders and, blended on the CPU copy by
// copy, without them: every copy shows, also when the list has more bones than a palette holds (blended on the CPU on
// both paths). A free-bone list is blended once, in the Model's own pose.
TEST_P(ModelDrawingD3D9, PackedSkinnedCopiesTakeTheirBonesFramesAndACpuSkinDrawsOnce) {
  for (const auto& [kind, bones] : std::vector<std::pair<uint16_t, size_t>>{
           {kModelVertexSkin4, 2}, {kModelVertexSkin8, 2}, {kModelVertexSkin4, 60}, {kModelVertexSkinFree, 2}}) {
    PackedArmScene scene = PackedArms(kind);
    scene.spec.meshes[0].bones.resize(bones, 1);  // The further bones repeat the elbow's; no vertex names them.
    const HandleValue model = Draw(scene.spec);
    const Silhouette expected = kind == kModelVertexSkinFree ? Project(scene.own, scene.spec.meshes[0].indices, kSize)
                                                             : Project(scene.copies, scene.copyIndices, kSize);
    EXPECT_GT(Count(expected.covered), 50);
    EXPECT_EQ(Mismatches(Pixels(), expected), 0) << "kind " << kind << ", " << bones << " bones";
    DeleteHandle(model);
  }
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
  DeleteHandle(model);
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

// A shared record holds fewer than 393,216 vertices: two lists that stay below share one, one vertex more starts a
// second record in the same list of records (one coordinate set counts as two: list 2). Every vertex of the long
// lists is the mesh's first.
TEST_P(ModelDrawingD3D9, ListsPastTheRecordLimitStartASecondRecord) {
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
    EXPECT_EQ(b.listCounts[2], records) << second;
    EXPECT_EQ(b.triLists[1].buffer == b.triLists[0].buffer, records == 1);
    EXPECT_EQ(b.triLists[1].firstVertex, records == 1 ? 196608 : 0);
    ASSERT_EQ(MV1_ReleaseAllModelVertexBuffers(), 0);
    DeleteHandle(base);
  }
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
    Graphics_D3D9_Shader_ReleaseAll();
    Graphics_D3D9_VertexDecls_Release();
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

// Into a shadow map a model leaves what the light sees of it: no culling, no blending and no outline; the shaders
// write each texel's depth, nearer texels smaller.
TEST_P(ModelDrawingD3D9, AToonSphereDrawnIntoAShadowMapLeavesItsDepthAndNoOutline) {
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
  const Silhouette sphere = Project(Placed(spec.meshes[0], kIdentity), spec.meshes[0].indices, kSize);
  EXPECT_EQ(Mismatches(pixels, sphere), 0);
  if (Shaders()) {
    const auto depth = [&](int x, int y) { return pixels[static_cast<size_t>(y * kSize + x)] >> 24; };
    EXPECT_EQ(pixels[static_cast<size_t>(32 * kSize + 32)] & 0xFFFF00, 0u) << "depth alone, in red";
    EXPECT_LT(depth(32, 32), depth(32 + 6, 32)) << "the sphere's middle is nearest";
  }
}

// A box that a physics world lets fall onto the ground comes to rest on it, and drawn where the world holds it, it
// has the silhouette of the box so placed.
TEST_P(ModelDrawingD3D9, ARigidBodyThatFellOntoTheGroundIsDrawnWhereTheWorldHoldsIt) {
  SetCamera({0, 2, -6}, {0, 0.5f, 0}, 60, kSize, kSize, false);
  D3DMATRIX view;
  for (int i = 0; i < 16; ++i) view.m[static_cast<size_t>(i)] = static_cast<float>(g_Transform.view.m[i / 4][i % 4]);
  D3D9Api_SetTransform(kD3DTS_VIEW, &view);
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

// Ten million units from the origin a float has a step of one unit: the shaders get the frame's matrix combined
// with the view in doubles, relative to the camera. The fixed-function stages take float matrices and are not
// asked to.
TEST_P(ModelDrawingD3D9, ACubeFarFromTheOriginDrawsRightInDoublePrecisionWithShaders) {
  if (!Shaders()) GTEST_SKIP() << "float matrices only";
  constexpr double kFar = 1e7 + 0.3;
  g_DrawSettings.useDoublePrecision = 1;
  Matrix4D view;
  MakeLookAtMatrixDouble(&view, {kFar, 0.5, -6}, {kFar, 0.5, 0}, {0, 1, 0});
  SetViewMatrixD(view);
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

// A box above the ground, drawn with the ground into a shadow map from a light straight above, shadows the ground
// under it: drawn with the map in use, the ground that the box covers from the light is dark and the rest lit. The
// fixed-function stages take no shadows.
TEST_P(ModelDrawingD3D9, ABoxDrawnIntoAShadowMapShadowsTheGroundUnderItWithShaders) {
  if (!Shaders()) GTEST_SKIP() << "no shadows without shaders";
  ASSERT_EQ(Graphics_D3D9_SurveyFormats(D3DFORMAT::X8R8G8B8), 0);
  ASSERT_EQ(RegisterShadowMapHandleType(), 0);
  const HandleValue handle = CreateHandle(kHandleTypeShadowMap, 0, -1);
  SHADOWMAPDATA* map = GetShadowMapData(handle, 1);
  ASSERT_NE(map, nullptr);
  struct Release {
    SHADOWMAPDATA* map;
    HandleValue handle;
    ~Release() {
      g_ShadowMaps.use[0] = 0;
      g_ShadowMaps.useCount = 0;
      Graphics_D3D9_ShadowMap_ReleaseTexture(map);
      DeleteHandle(handle);
      TermHandleType(kHandleTypeShadowMap);
      DeleteAllLights();
    }
  } release{map, handle};
  map->width = map->height = kSize;
  map->bitDepth = 32;
  ASSERT_EQ(Graphics_D3D9_ShadowMap_CreateTexture(map, 0), 0);
  // The light looks down from y = 10 with z up on its picture: x' = x, y' = z, depth (9 - y) / 19, over 4 x 4.
  D3DMATRIX lightView, lightProjection;
  lightView.m = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 10, 1};
  lightProjection.m = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1.0f / 19, 0, 0, 0, -1.0f / 19, 1};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += lightView.m[static_cast<size_t>(r * 4 + k)] * lightProjection.m[static_cast<size_t>(k * 4 + c)];
      map->lightViewProjection.m[r][c] = sum;
    }

  ShadowScene scene = BoxOverGround();
  ModelSpec& spec = scene.spec;
  spec.meshes[0].cullMode = spec.meshes[1].cullMode = 1;  // The screen here has no depth buffer.
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);

  // Into the map, without a depth test: the box, drawn after the ground, leaves its own depth.
  ASSERT_EQ(Graphics_D3D9_SetDrawScreen(0, nullptr, nullptr, map), 0);
  D3D9Api_SetTransform(kD3DTS_VIEW, &lightView);
  D3D9Api_SetTransform(kD3DTS_PROJECTION, &lightProjection);
  Model(model)->zEnable = 0;
  g_ShadowMaps.drawingActive = 1;
  Select();
  MV1_SetPendingMeshDraw(Model(model));
  ASSERT_EQ(MV1_FlushPendingMeshDraw(), 0);
  g_ShadowMaps.drawingActive = 0;

  // Onto the screen with the map in use, lit from above.
  ASSERT_EQ(D3D9Api_SetRenderTarget(0, back_), kD3D_OK);
  D3D9Api_SetDepthStencilSurface(nullptr);
  DeviceStates();
  SetCamera({0, 4, -6}, {0, 0, 0}, 60, kSize, kSize, false);
  D3DMATRIX view, projection;
  for (int i = 0; i < 16; ++i) {
    view.m[static_cast<size_t>(i)] = static_cast<float>(g_Transform.view.m[i / 4][i % 4]);
    projection.m[static_cast<size_t>(i)] = static_cast<float>(g_Transform.projection.m[i / 4][i % 4]);
  }
  D3D9Api_SetTransform(kD3DTS_VIEW, &view);
  D3D9Api_SetTransform(kD3DTS_PROJECTION, &projection);
  g_GraphicsCore.lightingOff = 0;
  ASSERT_GE(CreateDirectionalLight(0, -1, 0), 0);
  Model(model)->zEnable = 1;
  g_ShadowMaps.use[0] = handle;
  g_ShadowMaps.useCount = 1;  // As setting a map for use counts it: the blend refresh binds the maps counted.
  Redraw(model);
  const auto pixels = Pixels();

  // The box's footprint on the ground's top, and the box itself, as the camera sees them.
  const ShadowCounts counts = CountShadow(pixels, scene, static_cast<int>(kSize));
  ASSERT_GT(counts.shaded, 10);
  EXPECT_EQ(counts.dark, counts.shaded) << "the ground under the box is in its shadow";
  EXPECT_EQ(counts.bright, counts.open) << "the rest of the ground is lit";
}

// The palette holds 54 matrices: a skinned list with 60 bones is blended on the CPU instead, and still has the
// shape its bones give it.
TEST_P(ModelDrawingD3D9, AListWithMoreBonesThanThePaletteHoldsIsBlendedOnTheCpu) {
  for (bool packed : {false, true}) {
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
    spec.meshes.push_back(Arm(kModelVertexSkin4));
    for (int bone = 2; bone < 60; ++bone) spec.meshes[0].bones.push_back(bone);
    const int made = ModelShadersMade();
    const HandleValue model = MakeModel(MakeModelBase(spec), spec);
    ASSERT_EQ(MV1_CreateAllModelBaseVertexBuffers(0), 0);
    Redraw(model);
    EXPECT_EQ(ModelShadersMade(), made) << "no model shader drew it" << (packed ? ", packed" : "");
    // Every bone is the identity: the arm lies as its vertices say.
    std::vector<std::array<float, 3>> world;
    for (const Vertex& v : spec.meshes[0].vertices) world.push_back({v.position[0], v.position[1], v.position[2]});
    EXPECT_EQ(Mismatches(Pixels(), Project(world, spec.meshes[0].indices, kSize)), 0);
    DeleteHandle(model);
  }
}

// A directional light of the graphics core shining along +z, from behind the camera onto what faces it, of the
// given colours and no ambient.
int LightFromBehindTheCamera(const float (&diffuse)[3], const float (&specular)[3] = {0, 0, 0}) {
  g_GraphicsCore.lightingOff = 0;
  const int handle = CreateDirectionalLight(0, 0, 1);
  auto* light = const_cast<LIGHTDATA*>(GetLightData(handle));
  if (!light) return -1;
  for (int k = 0; k < 3; ++k) {
    light->param.diffuse[k] = diffuse[k];
    light->param.specular[k] = specular[k];
    light->param.ambient[k] = 0;
  }
  light->changed = 1;
  return handle;
}

// The model shaders made so far from one table.
int MadeIn(D3D9ModelTable table) {
  const auto& objects = g_D3D9ModelShaders.objects[static_cast<size_t>(table)];
  return static_cast<int>(std::count_if(objects.begin(), objects.end(), [](const auto* s) { return s != nullptr; }));
}

uint32_t At(const std::vector<uint32_t>& pixels, const float (&point)[3]) {
  const auto at = ::test::model::Project(point);
  return pixels[static_cast<size_t>(static_cast<int>(at[1]) * 64 + static_cast<int>(at[0]))];
}

// In double precision the shaders see the scene relative to the camera, and so do the lights: a point light at the
// far camera lights the cube it looks at, as a light at the camera near the origin lights the same cube.
TEST_P(ModelDrawingD3D9, ALightFarFromTheOriginLightsInDoublePrecisionWithShaders) {
  if (!Shaders()) GTEST_SKIP() << "float matrices only";
  constexpr double kFar = 1e7;
  const auto middle = [&](double x, bool doubles) {
    g_DrawSettings.useDoublePrecision = doubles ? 1 : 0;
    if (doubles) {  // The model's own placement carries the camera; near the origin the fixture's camera stands.
      Matrix4D view;
      MakeLookAtMatrixDouble(&view, {x, 0, -6}, {x, 0, 0}, {0, 1, 0});
      SetViewMatrixD(view);
    }
    const int handle = LightFromBehindTheCamera({1, 1, 1});
    auto* light = const_cast<LIGHTDATA*>(GetLightData(handle));
    light->param.type = kLightPoint;
    light->param.position[0] = static_cast<float>(x);
    light->param.position[2] = -6;
    light->param.range = 1000;
    light->param.attenuation[0] = 1;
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
    const uint32_t pixel = Pixels()[32 * kSize + 32];
    DeleteHandle(model);
    DeleteAllLights();
    g_DrawSettings.useDoublePrecision = 0;
    return static_cast<int>(pixel >> 24);
  };
  const int near = middle(0, false);
  EXPECT_GT(near, 0xC0) << "lit near the origin";
  EXPECT_NEAR(middle(kFar, true), near, 8) << "lit the same far away";
}

// A toon list blended on the CPU from bones that scale it is lit by normalised normals, as the same list from bones
// that do not: the gradation reads the same strength in the middle of the arm either way.
TEST_P(ModelDrawingD3D9, ToonLightingOnTheCpuNormalisesNormalsOfScalingBones) {
  if (Shaders()) GTEST_SKIP() << "the shaders light per pixel with normalised normals";
  const int light = LightFromBehindTheCamera({0.5f, 0.5f, 0.5f});
  ASSERT_GE(light, 0);
  // Slanted so that the arm facing the camera takes a strength of 0.4, twice that by unnormalised normals.
  auto* slanted = const_cast<LIGHTDATA*>(GetLightData(light));
  slanted->param.direction[0] = std::sqrt(1.0f - 0.4f * 0.4f);
  slanted->param.direction[2] = 0.4f;
  const HandleValue ramp = MakeGraph(4, 1, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF});
  const auto middle = [&](float scale) {
    ModelSpec spec;
    Rows bone = kIdentity;
    for (int k = 0; k < 3; ++k) bone[static_cast<size_t>(k)][static_cast<size_t>(k)] = scale;
    spec.frames = {{-1, kIdentity, {-3, -1, -1}, {3, 1, 1}, {1, 2}}, {0, bone}, {0, bone}};
    MODELMATERIALDEF material = PlainMaterial(1, 1, 1);
    material.type = 2;
    material.toonDiffuseGradation = 0;
    material.toonDiffuseBlendMode = 2;  // Modulated by the gradation.
    material.outlineWidth = material.outlineDotWidth = 0;
    spec.materials.push_back(material);
    spec.textures.push_back(ramp);
    spec.meshes.push_back(Arm(kModelVertexSkinFree));
    const HandleValue model = Draw(spec);
    const uint32_t pixel = Pixels()[32 * kSize + 32];
    DeleteHandle(model);
    return static_cast<int>(pixel >> 24);
  };
  const int plain = middle(1);
  EXPECT_GT(plain, 0x10) << "lit";
  EXPECT_NEAR(middle(2), plain, 3) << "scaled bones, the same strength";
  DeleteAllLights();
}

// With the shaders a panel facing a light from behind the camera is fully lit where its normal map is flat and, where
// the map leans the normal 60 degrees along u, takes the Lambert factor that its texel gives. Without them a
// normal-mapped list has no buffers and is lit by its stored normals alone.
TEST_P(ModelDrawingD3D9, ANormalMapBendsTheLitNormal) {
  ASSERT_GE(LightFromBehindTheCamera({1, 1, 1}), 0);
  const auto flat = LeaningTexel(0), leaning = LeaningTexel(60);
  const auto word = [](const std::array<uint8_t, 3>& t) {
    return 0xFF000000u | uint32_t{t[0]} << 16 | uint32_t{t[1]} << 8 | t[2];
  };
  const HandleValue map = MakeGraph(4, 1, {word(flat), word(flat), word(leaning), word(leaning)});
  const Vector tangent{1, 0, 0}, binormal{0, -1, 0}, normal{0, 0, -1}, along{0, 0, 1};
  const double left = 255 * NormalMappedLambert(flat, tangent, binormal, normal, along);
  const double leant = 255 * NormalMappedLambert(leaning, tangent, binormal, normal, along);
  // Rigid and GPU-skinned kinds carry the tangent space to the shaders; free-bone lists are blended on the CPU and
  // lit by the fixed-function stages.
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
    const double right = Shaders() && kind != kModelVertexSkinFree ? leant : left;
    EXPECT_NEAR(At(pixels, {-0.9f, 0, -1.5f}) >> 24, left, 4) << "kind " << kind;
    EXPECT_NEAR(At(pixels, {0.9f, 0, -1.5f}) >> 24, right, 4) << "kind " << kind;
    DeleteHandle(model);
  }
  DeleteAllLights();
}

// With the shaders a toon material of the first type takes the lights' hue at full brightness, shaded by its
// diffuse gradation, and its highlight through the specular gradation read by the highlight's strength: a light of
// (0.6, 0.3, 0) gives (1, 0.5, 0), the full highlight adds the gradation's blue and a faint one its black. (Without
// the shaders the gradations are texture stages over the CPU's lighting: AToonSphereIsLitThroughItsRamp.)
TEST_P(ModelDrawingD3D9, AToonHighlightComesThroughTheSpecularGradation) {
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
  DeleteAllLights();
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
    DeleteHandle(model);
  }
  DeleteAllLights();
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
  DeleteAllLights();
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
    Graphics_D3D9_StateCache_RefreshBlendState(nullptr, 0, 0, 0);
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
    DeleteHandle(model);
  }
}

// A toon material of the second type adds its sphere map, read by the normal as the camera sees it: the map's right
// half is red, so the sphere's right side takes red over the lights' blue and its left side does not.
TEST_P(ModelDrawingD3D9, AToonSphereMapIsReadByTheSeenNormal) {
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
  EXPECT_LT(At(pixels, {-1.2f, 0, -1.6f}) >> 24, 0x10u) << "the left side reads the map's black";
  EXPECT_GT(At(pixels, {1.2f, 0, -1.6f}) >> 24, 0xF0u) << "the right side reads its red";
  DeleteAllLights();
}

// A standard material's second texture goes over its lit colour by the material's mode: grey 0.5 and a texel of
// (1, 0.5, 0) with alpha 0.5 add, modulate, modulate twice, or blend by that alpha.
TEST_P(ModelDrawingD3D9, ASecondTextureGoesOverTheColourByItsMode) {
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
    DeleteHandle(model);
  }
  DeleteAllLights();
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
  DeleteAllLights();
}

INSTANTIATE_TEST_SUITE_P(Paths, ModelDrawingD3D9, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Shaders" : "FixedFunction"; });

}  // namespace
}  // namespace ReZev::model_test
