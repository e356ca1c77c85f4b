#include "library/model/model_d3d11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/lights.h"
#include "library/model/model_back_end.h"
#include "library/model/model_draw.h"
#include "library/model/model_state.h"
#include "library/model/model_system.h"
#include "support/files.h"
#include "tests/library/model/model_paths_fixture.h"
#include "tests/library/model/model_scenes.h"
#include "tests/library/model/silhouette.h"

namespace ReZev::model_test {
namespace {

using namespace ::test::model;

// What drawing on Direct3D 11 alone does: its buffer layout, its palette and light slots, its shader families.
class ModelDrawing : public ModelPaths {};

// A rigid list of a base that packs 4 copies is stored 4 times in the four-weight layout (84 bytes a vertex): copy c
// names palette row 3c with weight 1, and its indices follow the copies before it.
TEST_P(ModelDrawing, APackedRigidListStoresEachCopyOnItsOwnPaletteRow) {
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

// The 16-bit indices and the 54-matrix palette bound what one draw of packed copies may take.
TEST_P(ModelDrawing, PackedBatchesStayWithinSixteenBitIndicesAndThePalette) {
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

TEST_P(ModelDrawing, ANegativeShapeWeightIsSkipped) {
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

TEST_P(ModelDrawing, ReleasingAndRemakingTheBuffersKeepsThePicture) {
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

TEST_P(ModelDrawing, TheModelModuleEndReleasesItsShadersWhileTheDeviceLives) {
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

TEST_P(ModelDrawing, AToonSphereDrawsItsOutlineAroundIt) {
  EXPECT_EQ(SetLightingEnable(1), 0);
  LIGHTPARAM light{};
  light.type = kLightDirectional;
  light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = light.diffuse[3] = 1;
  light.direction[2] = 1;
  // The device made by the fixture is there.
  (void)Graphics_D3D11_StateCache_SetLight(0, light);
  (void)Graphics_D3D11_StateCache_SetLightEnable(0, 1);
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
  const auto [outer, inner] = Outlined(spec.meshes[0], material.outlineWidth, kSize);
  EXPECT_EQ(Mismatches(pixels, outer), 0);
  EXPECT_GT(RedInRing(pixels, {outer, inner}), 50) << "the ring around the sphere is the outline colour";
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

// A lit shader lights by every enabled slot, whatever kinds the slots hold in whatever order and however many there
// are: the sphere's middle, facing the camera, is lit by a light behind the camera in each of these set-ups.
TEST_P(ModelDrawing, EveryEnabledLightSlotLightsTheModel) {
  struct Setup {
    std::vector<std::pair<int, int>> lights;  // Slot and kind.
  };
  const Setup setups[] = {
      {{{0, kLightDirectional}}},
      {{{0, kLightPoint}, {1, kLightDirectional}}},  // Kinds not in falling order.
      {{{4, kLightDirectional}}},                    // Beyond the first three slots.
      {{{1, kLightSpot}, {3, kLightPoint}, {5, kLightDirectional}}},
  };
  EXPECT_EQ(SetLightingEnable(1), 0);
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
      // The device made by the fixture is there.
      (void)Graphics_D3D11_StateCache_SetLight(slot, light);
      (void)Graphics_D3D11_StateCache_SetLightEnable(slot, 1);
    }
    Redraw(model);
    EXPECT_GT(middle(), 0xC0u) << "lights starting at slot " << setup.lights[0].first;
    // The device made by the fixture is there.
    for (const auto& [slot, kind] : setup.lights) (void)Graphics_D3D11_StateCache_SetLightEnable(slot, 0);
  }
}

// With a light beyond the first three slots the draw takes the first family's pixel shaders, which light every slot;
// where that family has no shader for the keys, the second family's stands in (lighting the first three slots)
// rather than the list going undrawn with the first family's message.
TEST_P(ModelDrawing, WithoutAFirstFamilyShaderTheSecondFamilyLightsTheModel) {
  EXPECT_EQ(SetLightingEnable(1), 0);
  for (const int slot : {0, 4}) {
    LIGHTPARAM light{};
    light.type = kLightDirectional;
    light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = light.diffuse[3] = 0.5f;
    light.direction[2] = 1;  // Along +z, from behind the camera.
    // The device made by the fixture is there.
    (void)Graphics_D3D11_StateCache_SetLight(slot, light);
    (void)Graphics_D3D11_StateCache_SetLightEnable(slot, 1);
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

// The palette holds 54 matrices: a GPU-skinned list with more bones is refused, not drawn with wrapped indices.
TEST_P(ModelDrawing, AListWithMoreBonesThanThePaletteHoldsIsNotDrawn) {
  for (const auto& [kind, packed] : {std::pair{kModelVertexSkin4, false}, std::pair{kModelVertexSkinFree, false},
                                     std::pair{kModelVertexSkin4, true}, std::pair{kModelVertexSkinFree, true}}) {
    const ModelSpec spec = SixtyBoneArm(kind, packed);
    const int64_t before = MV1_D3D11_DrawCount();
    const HandleValue model = Draw(spec);
    EXPECT_EQ(MV1_D3D11_DrawCount() - before, kind == kModelVertexSkinFree ? 1 : 0) << "kind " << kind << packed;
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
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
TEST_P(ModelDrawing, TheCallersAddColourIsBackAfterAMeshSetItsOwn) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.materials[0].addColour[0] = 40;
  spec.materials[0].addColour[1] = 50;
  spec.materials[0].addColour[2] = 60;
  spec.meshes.push_back(Cube(1));
  EXPECT_EQ(SetAddColor(1, 2, 3), 0);
  const int64_t before = MV1_D3D11_DrawCount();
  Draw(spec);
  ASSERT_GT(MV1_D3D11_DrawCount(), before) << "the mesh was drawn";
  int r, g, b;
  EXPECT_EQ(GetAddColor(&r, &g, &b), 0);
  EXPECT_EQ((std::array{r, g, b}), (std::array{1, 2, 3}));
  EXPECT_EQ(SetAddColor(0, 0, 0), 0);
}

TEST_P(ModelDrawing, AMaterialWithoutAlphaIssuesNoDraw) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial(1, 1, 1, 0));
  spec.meshes.push_back(Cube(1));
  const int64_t before = MV1_D3D11_DrawCount();
  Draw(spec);
  EXPECT_EQ(MV1_D3D11_DrawCount(), before);
}

// The mesh's blend mode reaches the state cache in the back end's codes: with the multiply-alpha byte set, alpha and
// add take their premultiplied forms (17, 18); subtract is 16; the modes drawn as they are carry the
// keep-destination-alpha switch as 1, the others as it stands; the rest leave the blend state as they found it. The
// factor colour's alpha is the blend parameter times the mesh's opacity, and an opacity of 0 still draws.
TEST_P(ModelDrawing, TheBlendModeAndFactorReachTheCacheInTheBackEndsCodes) {
  struct Case {
    int mode;
    uint8_t multiplyAlpha;
    int keep;
    float opacity;
    int cachedMode, cachedKeep;
    float factorAlpha;
  } const cases[] = {
      {1, 0, 0, 1, 1, 0, 1},  {1, 1, 0, 1, 17, 0, 1}, {2, 0, 0, 1, 2, 0, 1},       {2, 1, 0, 1, 18, 0, 1},
      {3, 1, 0, 1, 16, 0, 1}, {4, 0, 2, 1, 4, 1, 1},  {14, 0, 2, 1, 14, 1, 1},     {1, 0, 2, 1, 1, 2, 1},
      {5, 0, 0, 1, 10, 0, 1}, {9, 1, 0, 1, 10, 0, 1}, {1, 0, 0, 0.5f, 1, 0, 0.5f}, {1, 0, 0, 0, 1, 0, 0},
  };
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(1));
  const HandleValue model = Draw(spec);
  MODELHANDLE* m = Model(model);
  MODELMESH& mesh = m->meshes[0];
  const int keep = g_DrawSettings.keepDestAlpha;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " opacity " << c.opacity);
    (void)Graphics_D3D11_StateCache_SetBlend(10, 0, 0, 0, 0, 0, 0, 0, 0);  // The device made by the fixture is there.
    m->multiplyAlpha = c.multiplyAlpha;
    g_DrawSettings.keepDestAlpha = c.keep;
    mesh.material->blendMode = c.mode;
    mesh.opacity = c.opacity;
    const int64_t before = MV1_D3D11_DrawCount();
    ASSERT_EQ(MV1_BackEnd_BeginDraw(m), 0);
    (void)MV1_BackEnd_DrawMesh(&mesh, -1);  // Not what this test checks.
    ASSERT_EQ(MV1_BackEnd_EndDraw(), 0);
    EXPECT_EQ(MV1_D3D11_DrawCount() - before, 1);
    EXPECT_EQ(g_D3D11DeviceState.blend.mode, c.cachedMode);
    EXPECT_EQ(g_D3D11DeviceState.blend.keepDestinationAlpha, c.cachedKeep);
    EXPECT_FLOAT_EQ(D3D11ConstantBuffer(D3D11_CB_PS_BASE)->Register(kPsBaseFactor)[3], c.factorAlpha);
  }
  g_DrawSettings.keepDestAlpha = keep;
}

// A shape that moves a panel right by 0.5 and leans its normals 60 degrees about y is drawn moved and lit by the
// leaned normals, Lambert cos 60 = 0.5 of a light from behind the camera, whether the panel is rigid, skinned on the
// GPU or skinned on the CPU.
TEST_P(ModelDrawing, AMorphedMeshIsLitByItsMorphedNormalsOnEveryVertexKind) {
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
    (void)DeleteHandle(model);  // the handle goes either way; it fails only when already gone
  }
}

INSTANTIATE_TEST_SUITE_P(Path, ModelDrawing, ::testing::Values(DrawingPath::D3D11), PathName);

}  // namespace
}  // namespace ReZev::model_test
