#include "library/model/model_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numbers>
#include <span>

#include "library/base/matrix.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "support/files.h"
#include "tests/library/graphics/graphics_fixture.h"
#include "tests/library/model/model_fixture.h"

namespace ReZev {
extern const unsigned char g_ModelWhiteTextureTga[84];
extern const unsigned char g_ModelBlackTextureTga[76];
extern const unsigned char g_ModelSteppedRampTga[172];
}  // namespace ReZev

namespace ReZev::model_test {
namespace {

using namespace ::test::model;

// A camera at z = -10 looking at the origin with a 60-degree view.
void LookAtOrigin() { SetCamera({0, 0, -10}, {0, 0, 0}, 60, 64, 64, false); }

Rows Translation(float x, float y, float z) { return {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}}; }

class ModelDraw : public ModelModule {
 protected:
  void SetUp() override {
    ModelModule::SetUp();
    LookAtOrigin();
  }
  // The first `count` meshes of list `list` of the last draw, as mesh indexes.
  std::vector<int> Listed(const MODELHANDLE* model, int list, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
      MODELMESH* mesh = g_Model.meshOrder[list * g_Model.meshOrderCapacity + i];
      out.push_back(mesh ? static_cast<int>(mesh - model->meshes) : -1);
    }
    return out;
  }
};

TEST_F(ModelDraw, SortedByMaterialKeepsTheOrderOfEqualMaterialsAndSkipsTheTransparencyTest) {
  ModelSpec spec;
  spec.frames.push_back({});
  for (float alpha : {1.0f, 0.5f, 1.0f}) spec.materials.push_back(PlainMaterial(1, 1, 1, alpha));
  for (int material : {2, 0, 1, 0}) spec.meshes.push_back(Cube(1, 0, material));
  spec.sortByMaterial = 1;
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  ASSERT_EQ(MV1_DrawModelMeshes(Model(model)), 0);
  EXPECT_EQ(Listed(Model(model), 0, 4), (std::vector<int>{1, 3, 2, 0}));
  EXPECT_EQ(Model(model)->meshes[2].semiTransparentEvaluated, 0);
}

TEST_F(ModelDraw, OpaqueMeshesComeFirstThenTheTwoSemiTransparentLists) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials = {PlainMaterial(), PlainMaterial(1, 1, 1, 0.5f)};
  spec.meshes = {Cube(1, 0, 1), Cube(1, 0, 0), Cube(1, 0, 1), Cube(1, 0, 0)};
  spec.meshes[2].secondList = true;
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  ASSERT_EQ(MV1_DrawModelMeshes(Model(model)), 0);
  EXPECT_EQ(Listed(Model(model), 0, 2), (std::vector<int>{1, 3}));
  EXPECT_EQ(Listed(Model(model), 1, 1), (std::vector<int>{0}));
  EXPECT_EQ(Listed(Model(model), 2, 1), (std::vector<int>{2}));
}

// Frames that together list more meshes than the base holds (a frame's meshes overlapping another's) fill each
// list to the base's mesh count and no further: the meshes past that are left out, and no list runs into the next.
TEST_F(ModelDraw, FramesListingMoreMeshesThanTheBaseHoldsNeverOverrunAList) {
  ModelSpec spec;
  spec.frames.push_back({});
  spec.materials = {PlainMaterial(), PlainMaterial(1, 1, 1, 0.5f)};
  spec.meshes = {Cube(1, 0, 1), Cube(1, 0, 0), Cube(1, 0, 0), Cube(1, 0, 1)};
  spec.meshes[3].secondList = true;
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  Model(model)->base->meshCount = 1;  // The frame still lists its four.
  ASSERT_EQ(MV1_DrawModelMeshes(Model(model)), 0);
  ASSERT_EQ(g_Model.meshOrderCapacity, 1);
  EXPECT_EQ(Listed(Model(model), 0, 1), (std::vector<int>{1}));
  EXPECT_EQ(Listed(Model(model), 1, 1), (std::vector<int>{0}));
  EXPECT_EQ(Listed(Model(model), 2, 1), (std::vector<int>{3}));
  Model(model)->base->meshCount = 4;  // Released as made.
}

TEST_F(ModelDraw, AFrameOutsideTheFrustumListsNothingButTheAddColourIsRestored) {
  ModelSpec spec;
  spec.frames.push_back({-1, Translation(0, 0, -50)});  // Behind the camera.
  spec.frames.push_back({-1, Translation(0, 0, 0)});
  spec.frames[1].boxMin[0] = 1000;  // A box that lies far off to the side.
  spec.frames[1].boxMax[0] = 1001;
  spec.materials.push_back(PlainMaterial());
  spec.meshes = {Cube(1, 0), Cube(1, 1)};
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  // Not what this test checks.
  (void)MV1_DrawModelMeshes(Model(model));  // Grows the order buffer.
  g_Model.meshOrder[0] = nullptr;
  EXPECT_EQ(SetAddColor(10, 20, 30), 0);
  ASSERT_EQ(MV1_DrawModelMeshes(Model(model)), 0);
  EXPECT_EQ(g_Model.meshOrder[0], nullptr);
  int r, g, b;
  EXPECT_EQ(GetAddColor(&r, &g, &b), 0);
  EXPECT_EQ((std::array{r, g, b}), (std::array{10, 20, 30}));
  spec.frames[0].matrix = Translation(0, 0, 0);
  Model(model)->frames[0].matrix.f[2][3] = 0;
  ASSERT_EQ(MV1_DrawModelMeshes(Model(model)), 0);
  EXPECT_EQ(Listed(Model(model), 0, 1), (std::vector<int>{0})) << "the frame in view is listed";
}

// The frustum test is left out for a frame that asks for it, for a base that draws packed copies (each copy stands
// elsewhere) and while a shadow map is drawn (the light sees what the camera does not).
TEST_F(ModelDraw, AFrameOutsideTheFrustumIsKeptWhenCullingDoesNotApply) {
  struct Case {
    const char* what;
    int noCull, copiesPerDraw, shadowMap;
    bool listed;
  };
  const Case cases[] = {
      {"culled", 0, 0, 0, false},
      {"no-cull frame", 1, 0, 0, true},
      {"packed copies", 0, 4, 0, true},
      {"shadow map", 0, 0, 1, true},
  };
  for (const Case& c : cases) {
    ModelSpec spec;
    spec.frames.push_back({-1, Translation(0, 0, -50)});  // Behind the camera.
    spec.materials.push_back(PlainMaterial());
    spec.meshes.push_back(Cube(1));
    spec.copiesPerDraw = c.copiesPerDraw;
    const HandleValue base = MakeModelBase(spec);
    const HandleValue model = MakeModel(base, spec);
    MV1_GetModelBase(base)->frames[0].noCull = c.noCull;
    g_ShadowMaps.drawingActive = c.shadowMap;
    // Not what this test checks.
    (void)MV1_DrawModelMeshes(Model(model));  // Grows the order buffer.
    g_Model.meshOrder[0] = nullptr;
    ASSERT_EQ(MV1_DrawModelMeshes(Model(model)), 0);
    g_ShadowMaps.drawingActive = 0;
    EXPECT_EQ(g_Model.meshOrder[0] != nullptr, c.listed) << c.what;
    // the handle goes either way; it fails only when already gone
    (void)DeleteHandle(model);
    (void)DeleteHandle(base);
  }
}

struct TransparencyCase {
  const char* what;
  int blendMode, blendParam;
  float diffuseAlpha, opacity;
  int usesVertexColours, vertexAlpha;
  int expected;
};

TEST_F(ModelDraw, SemiTransparencyFollowsBlendModeParameterAlphaAndOpacity) {
  const TransparencyCase cases[] = {
      {"plain", 1, 255, 1.0f, 1.0f, 0, 0, 0},          {"additive", 2, 255, 1.0f, 1.0f, 0, 0, 1},
      {"no blending", 0, 255, 1.0f, 1.0f, 0, 0, 1},    {"parameter 254", 1, 254, 1.0f, 1.0f, 0, 0, 1},
      {"diffuse 0.5", 1, 255, 0.5f, 1.0f, 0, 0, 1},    {"opacity 0.999", 1, 255, 1.0f, 0.999f, 0, 0, 1},
      {"vertex colours", 1, 255, 0.5f, 1.0f, 1, 0, 0}, {"vertex alpha", 1, 255, 1.0f, 1.0f, 1, 1, 1},
  };
  for (const TransparencyCase& c : cases) {
    ModelSpec spec;
    spec.frames.push_back({});
    MODELMATERIALDEF material = PlainMaterial(1, 1, 1, c.diffuseAlpha);
    material.blendMode = c.blendMode;
    material.blendParam = c.blendParam;
    spec.materials.push_back(material);
    spec.meshes.push_back(Cube(1));
    const HandleValue base = MakeModelBase(spec);
    const HandleValue model = MakeModel(base, spec);
    MV1_GetModelBase(base)->meshes[0].usesVertexColours = c.usesVertexColours;
    MV1_GetModelBase(base)->meshes[0].vertexColoursAlpha = c.vertexAlpha;
    Model(model)->meshes[0].ownOpacity = c.opacity;
    EXPECT_EQ(MV1_IsMeshSemiTransparent(model, 0), c.expected) << c.what;
    // the handle goes either way; it fails only when already gone
    (void)DeleteHandle(model);
    (void)DeleteHandle(base);
  }
}

// A textured material's alpha is the user graph's when the slot has one, else the slot's own graph's when it has
// one, else the definition's flag for the image kind it names. An index outside the slots names no texture, as the
// back ends draw it.
TEST_F(ModelDraw, ATexturesAlphaIsJudgedByTheGraphTheSlotDrawsWith) {
  struct Case {
    const char* what;
    int userGraphFlag, userAlpha;
    HandleValue ownGraph;
    int ownAlpha, kind, definitionAlpha[2];
    int expected;
    int texture = 0;
  };
  const Case cases[] = {
      {"definition, first kind", 0, 0, 0, 1, 0, {0, 1}, 0},
      {"definition, second kind", 0, 0, 0, 0, 1, {0, 1}, 1},
      {"own graph", 0, 0, 77, 1, 0, {0, 0}, 1},
      {"own graph without alpha", 0, 0, 77, 0, 0, {1, 1}, 0},
      {"user graph", 1, 1, 77, 0, 0, {0, 0}, 1},
      {"user graph without alpha", 1, 0, 77, 1, 0, {1, 1}, 0},
      {"an index past the slots", 1, 1, 0, 1, 0, {1, 1}, 0, 1 << 24},
      {"a negative index", 1, 1, 0, 1, 0, {1, 1}, 0, -(1 << 24)},
  };
  for (const Case& c : cases) {
    ModelSpec spec;
    spec.frames.push_back({});
    spec.materials.push_back(PlainMaterial());
    spec.materials[0].textureCount = 1;
    spec.textures = {-1};
    spec.meshes.push_back(Cube(1));
    const HandleValue base = MakeModelBase(spec);
    const HandleValue model = MakeModel(base, spec);
    MV1_GetModelBase(base)->materials[0].texture = c.texture;
    MODELTEXTURE& slot = Model(model)->textures[0];
    slot.userGraphFlag = c.userGraphFlag;
    slot.userAlpha = c.userAlpha;
    slot.ownGraph = c.ownGraph;
    slot.ownAlpha = c.ownAlpha;
    slot.def->kind = c.kind;
    slot.def->alpha[0] = c.definitionAlpha[0];
    slot.def->alpha[1] = c.definitionAlpha[1];
    EXPECT_EQ(MV1_IsMeshSemiTransparent(model, 0), c.expected) << c.what;
    slot.ownGraph = 0;  // The slot never held a graph of its own to delete.
    // the handle goes either way; it fails only when already gone
    (void)DeleteHandle(model);
    (void)DeleteHandle(base);
  }
}

TEST_F(ModelDraw, AFrameColourReachesItsSubtreeOnlyAtTheNextRefresh) {
  ModelSpec spec;
  spec.frames = {{}, {0}, {1}, {}};  // 0 > 1 > 2, and 3 beside them.
  spec.materials.push_back(PlainMaterial());
  spec.meshes = {Cube(1, 2), Cube(1, 3)};
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  MODELHANDLE* m = Model(model);
  ASSERT_EQ(MV1_DrawModelMeshes(m), 0);  // Everything starts changed.
  EXPECT_EQ(m->changeWords[0] & ~1u, 0u);
  m->frames[1].ownColourSet = 1;
  m->frames[1].ownColour = {{0.5f, 0.5f, 0.5f, 0.25f}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  m->frames[1].ownOpacity = 0.5f;
  MV1_SetChangeBits(m->frames[1].change, m->changeWords);
  EXPECT_TRUE(MV1_IsChanged(m->meshes[0].change, m->changeWords)) << "the frame's mask covers its subtree's meshes";
  EXPECT_FALSE(MV1_IsChanged(m->meshes[1].change, m->changeWords));
  ASSERT_EQ(MV1_DrawModelMeshes(m), 0);
  EXPECT_FLOAT_EQ(m->meshes[0].opacity, 0.5f);
  EXPECT_FLOAT_EQ(m->meshes[0].colour.diffuse.a, 0.25f);
  EXPECT_EQ(m->meshes[0].colourSet, 1);
  EXPECT_EQ(m->meshes[1].colourSet, 0) << "the frame beside is left alone";
  EXPECT_EQ(MV1_IsMeshSemiTransparent(model, 0), 1);
  m->frames[0].ownVisible = 0;
  MV1_SetChangeBits(m->frames[0].change, m->changeWords);
  ASSERT_EQ(MV1_DrawModelMeshes(m), 0);
  EXPECT_EQ(m->meshes[0].visible, 0);
  EXPECT_EQ(m->meshes[1].visible, 1);
}

// Asked before the next draw, the query takes a mesh's results from its changed ancestors, not from the stale ones of
// its frame: a parent frame made half opaque makes the mesh semi-transparent at once.
TEST_F(ModelDraw, ASemiTransparencyQuerySeesAChangeOfAnAncestorFrame) {
  ModelSpec spec;
  spec.frames = {{}, {0}};  // 0 > 1, the mesh on 1.
  spec.materials.push_back(PlainMaterial());
  spec.meshes = {Cube(1, 1)};
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  MODELHANDLE* m = Model(model);
  ASSERT_EQ(MV1_DrawModelMeshes(m), 0);  // Everything starts changed.
  ASSERT_EQ(MV1_IsMeshSemiTransparent(model, 0), 0);
  m->frames[0].ownOpacity = 0.5f;
  MV1_SetChangeBits(m->frames[0].change, m->changeWords);
  EXPECT_EQ(MV1_IsMeshSemiTransparent(model, 0), 1);
  EXPECT_FLOAT_EQ(m->meshes[0].opacity, 0.5f);
  EXPECT_FALSE(MV1_IsChanged(m->frames[0].change, m->changeWords)) << "the subtree is refreshed, its marks cleared";
  ASSERT_EQ(MV1_DrawModelMeshes(m), 0);
  EXPECT_EQ(Listed(m, 1, 1), (std::vector<int>{0}));
}

// A child listed before its parent: the whole-model refresh still starts at the first top frame and walks its siblings.
TEST_F(ModelDraw, AWholeModelRefreshReachesEveryTopFrameWhateverTheFrameOrder) {
  ModelSpec spec;
  spec.frames = {{2}, {}, {}};  // Frame 0 under frame 2; frames 1 and 2 at the top.
  spec.materials.push_back(PlainMaterial());
  spec.meshes = {Cube(1, 0), Cube(1, 1)};
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  MODELHANDLE* m = Model(model);
  for (MODELFRAME* frame : {&m->frames[1], &m->frames[2]}) frame->ownOpacity = 0.5f;
  MV1_RefreshDrawColours(&m->frames[0], nullptr);  // Every change word is set: the whole model.
  EXPECT_FLOAT_EQ(m->frames[1].opacity, 0.5f);
  EXPECT_FLOAT_EQ(m->meshes[1].opacity, 0.5f);
  EXPECT_FLOAT_EQ(m->frames[0].opacity, 0.5f) << "inherited from frame 2";
}

// Every level of the hierarchy leaves a sibling waiting, so the refresh's stack grows with the depth; past its 1,024
// entries the deeper levels are left out rather than written beyond them, and the waiting siblings are still done.
TEST_F(ModelDraw, AHierarchyDeeperThanTheRefreshStackIsRefusedWithoutOverrun) {
  ModelSpec spec;
  constexpr int kLevels = 1100;
  spec.frames.push_back({});
  int chain = 0;
  for (int level = 0; level < kLevels; ++level) {
    spec.frames.push_back({chain});  // The next link, visited first.
    spec.frames.push_back({chain});  // Its sibling, left on the stack.
    chain = static_cast<int>(spec.frames.size()) - 2;
  }
  spec.materials.push_back(PlainMaterial());
  spec.meshes.push_back(Cube(1, 0));
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  MODELHANDLE* m = Model(model);
  m->frames[0].ownOpacity = 0.5f;
  MV1_RefreshDrawColours(&m->frames[0], nullptr);
  EXPECT_FLOAT_EQ(m->frames[1].opacity, 0.5f) << "the levels the stack holds are refreshed";
  EXPECT_FLOAT_EQ(m->frames[2 * kLevels - 1].opacity, 1.0f) << "the deepest levels are left as they were";
  EXPECT_FLOAT_EQ(m->frames[2].opacity, 0.5f) << "the first level's waiting sibling";
  EXPECT_FLOAT_EQ(m->frames[2 * 1000].opacity, 0.5f) << "a waiting sibling deep in the stack";
}

// Frame links that loop back (a sibling or a child naming a frame already walked) end the refresh once every frame
// has been visited, each refreshed.
TEST_F(ModelDraw, FrameLinksThatLoopBackEndTheRefresh) {
  for (const bool throughChild : {false, true}) {
    ModelSpec spec;
    spec.frames = {{}, {}};  // Two top frames.
    spec.materials.push_back(PlainMaterial());
    spec.meshes = {Cube(1, 0), Cube(1, 1)};
    const HandleValue model = MakeModel(MakeModelBase(spec), spec);
    MODELHANDLE* m = Model(model);
    MODELFRAME*& link = throughChild ? m->frames[1].firstChild : m->frames[1].nextSibling;
    link = &m->frames[0];
    for (MODELFRAME& frame : std::span(m->frames, 2)) frame.ownOpacity = 0.5f;
    MV1_RefreshDrawColours(&m->frames[0], nullptr);  // Every change word is set: the whole model.
    EXPECT_FLOAT_EQ(m->meshes[0].opacity, 0.5f) << throughChild;
    EXPECT_FLOAT_EQ(m->meshes[1].opacity, 0.5f) << throughChild;
    link = nullptr;
  }
  // Parents that name each other: the walk up to the highest changed frame ends too.
  ModelSpec spec;
  spec.frames = {{}, {0}};
  spec.materials.push_back(PlainMaterial());
  spec.meshes = {Cube(1, 1)};
  const HandleValue model = MakeModel(MakeModelBase(spec), spec);
  MODELHANDLE* m = Model(model);
  ASSERT_EQ(MV1_DrawModelMeshes(m), 0);  // Clears the whole-model mark.
  m->frames[0].parent = &m->frames[1];
  m->frames[1].ownOpacity = 0.5f;
  MV1_SetChangeBits(m->frames[0].change, m->changeWords);
  MV1_RefreshDrawColours(&m->frames[1], nullptr);
  EXPECT_FLOAT_EQ(m->meshes[0].opacity, 0.5f);
  m->frames[0].parent = nullptr;
}

// The three built-in images, read by an outside decoder: each ends in the 2.0 footer at its stated size and holds the
// stated pixels (the stepped ramp's rows are four runs of 64 greys).
TEST(ModelTextures, TheBuiltInImagesDecodeToTheirStatedPixels) {
  struct Image {
    const char* name;
    const unsigned char* bytes;
    size_t size;
    int width;
    uint8_t (*grey)(int x);  // Every pixel's red, green and blue; alpha is opaque.
  };
  const Image images[] = {
      {"white", g_ModelWhiteTextureTga, sizeof g_ModelWhiteTextureTga, 8, [](int) -> uint8_t { return 0xFF; }},
      {"black", g_ModelBlackTextureTga, sizeof g_ModelBlackTextureTga, 8, [](int) -> uint8_t { return 0x00; }},
      {"stepped", g_ModelSteppedRampTga, sizeof g_ModelSteppedRampTga, 256,
       [](int x) -> uint8_t { return static_cast<uint8_t>(0x55 * (x / 64)); }},
  };
  for (const Image& image : images) {
    const std::string footer(reinterpret_cast<const char*>(image.bytes) + image.size - 18, 18);
    EXPECT_EQ(footer, std::string("TRUEVISION-XFILE.\0", 18)) << image.name;
    const std::string file = std::string(image.name) + ".tga";
    ::test::WriteFile(file, std::as_bytes(std::span{image.bytes, image.size}));
    EXPECT_EQ(::test::RunCommand("identify -format %wx%h " + file), std::to_string(image.width) + "x8") << image.name;
    ::test::RunCommand("convert " + file + " -depth 8 rgba:" + image.name + ".rgba");
    const ::test::Bytes pixels = ::test::ReadFile(std::string(image.name) + ".rgba");
    ASSERT_EQ(pixels.size(), static_cast<size_t>(image.width) * 8 * 4) << image.name;
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      const uint8_t grey = image.grey(static_cast<int>(i / 4 % static_cast<size_t>(image.width)));
      const uint8_t expected[4] = {grey, grey, grey, 0xFF};
      for (int c = 0; c < 4; ++c) wrong += std::to_integer<uint8_t>(pixels[i + static_cast<size_t>(c)]) != expected[c];
    }
    EXPECT_EQ(wrong, 0) << image.name;
  }
  EXPECT_EQ(MV1_GetRampTexture(0), -1) << "only -1 and -2 name a ramp";
}

// The default textures as graphs (here in software drawing): made once on first request, marked internal, and their
// slots back at -1 when the graphs go.
class ModelDefaultTextures : public ReZev::testing::SoftwareGraphics {};

TEST_F(ModelDefaultTextures, AreMadeOnceWithTheirPixelsAndForgottenWithTheirGraphs) {
  g_Model.whiteTexture = g_Model.blackTexture = g_Model.steppedRamp = g_Model.smoothRamp = -1;
  const HandleValue stepped = MV1_GetRampTexture(-1);
  const HandleValue smooth = MV1_GetRampTexture(-2);
  ASSERT_GE(stepped, 0);
  ASSERT_GE(smooth, 0);
  EXPECT_EQ(MV1_GetRampTexture(-1), stepped) << "made once";
  EXPECT_EQ(MV1_GetRampTexture(-2), smooth);
  ASSERT_EQ(MV1_CreateWhiteBlackTextures(), 0);
  for (const HandleValue graph : {stepped, smooth, g_Model.whiteTexture, g_Model.blackTexture})
    EXPECT_TRUE(GetGraphData(graph)->internal) << graph;
  int wrong = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 256; ++x) {
      wrong += Pixel(stepped, x, y) != 0x555555u * static_cast<uint32_t>(x / 64);
      wrong += Pixel(smooth, x, y) != 0x010101u * static_cast<uint32_t>(x);
    }
    for (int x = 0; x < 8; ++x) {
      wrong += Pixel(g_Model.whiteTexture, x, y) != 0xFFFFFFu;
      wrong += Pixel(g_Model.blackTexture, x, y) != 0u;
    }
  }
  EXPECT_EQ(wrong, 0);
  (void)DeleteGraphHandle(stepped);               // A handle already gone is nothing to delete.
  (void)DeleteGraphHandle(g_Model.whiteTexture);  // A handle already gone is nothing to delete.
  EXPECT_EQ(g_Model.steppedRamp, -1);
  EXPECT_EQ(g_Model.whiteTexture, -1);
  EXPECT_EQ(g_Model.smoothRamp, smooth);
  EXPECT_NE(MV1_GetRampTexture(-1), stepped) << "made again after its graph went";
}

// The white and black graphs go one at a time too: the one that went is made again, the other is kept, and the
// slots follow their own graphs.
TEST_F(ModelDefaultTextures, OnlyTheDefaultTextureThatWentIsMadeAgain) {
  g_Model.whiteTexture = g_Model.blackTexture = -1;
  ASSERT_EQ(MV1_CreateWhiteBlackTextures(), 0);
  const HandleValue white = g_Model.whiteTexture, black = g_Model.blackTexture;
  (void)DeleteGraphHandle(black);  // A handle already gone is nothing to delete.
  const HandleValue newBlack = MV1_BlackTexture();
  ASSERT_GE(newBlack, 0) << "the black graph is made again while the white one lives";
  EXPECT_EQ(Pixel(newBlack, 3, 3), 0u);
  EXPECT_EQ(MV1_WhiteTexture(), white);
  (void)DeleteGraphHandle(white);  // A handle already gone is nothing to delete.
  const HandleValue newWhite = MV1_WhiteTexture();
  ASSERT_GE(newWhite, 0);
  EXPECT_EQ(MV1_BlackTexture(), newBlack) << "the black graph in its slot is kept";
  (void)DeleteGraphHandle(newBlack);  // A handle already gone is nothing to delete.
  EXPECT_EQ(g_Model.blackTexture, -1);
  EXPECT_EQ(g_Model.whiteTexture, newWhite);
  (void)DeleteGraphHandle(newWhite);  // A handle already gone is nothing to delete.
}

TEST(ModelMaths, ColourToFullValueKeepsHueAndSaturation) {
  const float cases[][6] = {
      {0.5f, 0.25f, 0, 1, 0.5f, 0}, {0, 0, 0, 1, 1, 1}, {0.3f, 0.3f, 0.3f, 1, 1, 1}, {0, 0.2f, 0.4f, 0, 0.5f, 1}};
  for (const auto& c : cases) {
    float r, g, b;
    ColorToFullValue(c[0], c[1], c[2], &r, &g, &b);
    EXPECT_NEAR(r, c[3], 1e-6);
    EXPECT_NEAR(g, c[4], 1e-6);
    EXPECT_NEAR(b, c[5], 1e-6);
  }
}

// The product of two 3 x 4 placements is the placement that applies the first, then the second.
TEST(ModelMaths, TheProductOfPlacementsAppliesTheFirstThenTheSecond) {
  MATRIX3X4 a{}, b{}, product;
  const double ad[3][4] = {{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}};  // A quarter turn, then (1, 2, 3).
  const double bd[3][4] = {{2, 0, 0, -1}, {0, 2, 0, 0}, {0, 0, 2, 5}};  // Twice the size, then (-1, 0, 5).
  std::memcpy(a.d, ad, sizeof ad);
  std::memcpy(b.d, bd, sizeof bd);
  ASSERT_EQ(MultiplyMatrix3x4Double(&product, a, b), &product);
  const double p[3] = {1, 1, 1};
  double viaA[3], viaB[3], direct[3];
  for (int r = 0; r < 3; ++r) viaA[r] = ad[r][0] * p[0] + ad[r][1] * p[1] + ad[r][2] * p[2] + ad[r][3];
  for (int r = 0; r < 3; ++r) viaB[r] = bd[r][0] * viaA[0] + bd[r][1] * viaA[1] + bd[r][2] * viaA[2] + bd[r][3];
  for (int r = 0; r < 3; ++r)
    direct[r] = product.d[r][0] * p[0] + product.d[r][1] * p[1] + product.d[r][2] * p[2] + product.d[r][3];
  for (int r = 0; r < 3; ++r) EXPECT_DOUBLE_EQ(direct[r], viaB[r]);
  Matrix4 four;
  MATRIX3X4 floats;
  ASSERT_EQ(Matrix3x4DoubleToFloat(&floats, a), &floats);
  ASSERT_EQ(Matrix3x4FloatTo4x4(&four, floats), &four);
  EXPECT_FLOAT_EQ(four.m[3][0], 1.0f) << "the translation is the fourth row";
  EXPECT_FLOAT_EQ(four.m[0][1], 1.0f) << "element [r][c] is M[c][r]";
  EXPECT_FLOAT_EQ(four.m[3][3], 1.0f);

  // The row-vector 4 x 4 of a placement turns back into that placement; kept in doubles, it reads the doubles.
  Matrix4D wide{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) wide.m[r][c] = ad[c][r];
  wide.m[3][3] = 1;
  MATRIX3X4 back;
  ASSERT_EQ(Matrix4x4DoubleTo3x4(&back, wide), &back);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(back.d[r][c], ad[r][c]) << r << c;
  g_DrawSettings.useDoublePrecision = 1;
  Matrix4 fromDoubles;
  EXPECT_EQ(Matrix3x4To4x4Float(&fromDoubles, a), &fromDoubles);
  g_DrawSettings.useDoublePrecision = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(fromDoubles.m[r][c], four.m[r][c]) << r << c;
}

}  // namespace
}  // namespace ReZev::model_test
