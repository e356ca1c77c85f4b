// Model drawing on Direct3D 9. A triangle list with shared buffers draws through the back end's model shaders when
// it has a pair for the list's codes; every other list takes the fixed-function path: system-memory vertices
// (skinned on the CPU where the list has bones), the device's material, lights and texture stages. Toon materials
// get an outline pass on either path.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "library/base/memory.h"
#include "library/base/numeric.h"
#include "library/base/sin_cos.h"
#include "library/d3d9/d3d9_blend_programs.h"
#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/d3d9/d3d9_resources.h"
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
#include "library/graphics/mask.h"
#include "library/graphics/shadow_map.h"
#include "library/graphics/transform.h"
#include "library/model/model_back_end.h"
#include "library/model/model_buffer_lists.h"
#include "library/model/model_d3d11.h"
#include "library/model/model_d3d9.h"
#include "library/model/model_draw.h"
#include "library/model/model_state.h"

namespace ReZev {
namespace {

constexpr float kInvisibleAlpha = 1e-7f;
constexpr uint32_t kLitFvf = D3DFVF::XYZ | D3DFVF::NORMAL | D3DFVF::DIFFUSE | D3DFVF::SPECULAR;  // 0xD2
constexpr uint32_t kOutlineFvf = D3DFVF::XYZ | D3DFVF::DIFFUSE;                                  // 0x42
constexpr int kExtraSets = 2;  // Two more sets follow the mesh's own, as the vertex layout keeps them.

// One system-memory vertex: position, normal, diffuse, specular, then sets of four floats.
struct SysVertexHead {
  float position[3];
  float normal[3];
  uint32_t diffuse, specular;  // 0xAARRGGBB
};
// One outline vertex: position and diffuse colour (0xAARRGGBB).
struct OutlineVertex {
  float position[3];
  uint32_t diffuse;
};
static_assert(sizeof(OutlineVertex) == 16);

[[nodiscard]] int SetCount(const MODELMESHDEF& mesh) { return std::clamp(mesh.texCoordSets, 0, 6); }
[[nodiscard]] int SysStride(const MODELMESHDEF& mesh) { return (SetCount(mesh) + 4) * 16; }
[[nodiscard]] float* Sets(uint8_t* vertex) { return reinterpret_cast<float*>(vertex + sizeof(SysVertexHead)); }

[[nodiscard]] uint32_t Bgra(const uint8_t bgra[4]) {
  return uint32_t{bgra[3]} << 24 | uint32_t{bgra[2]} << 16 | uint32_t{bgra[1]} << 8 | bgra[0];
}

// A value of 0 to 255 as a byte, cut to that range; NaN, from whatever the colours or factors hold, counts as 0.
[[nodiscard]] uint32_t ByteOf(float v) { return v > 0.0f ? static_cast<uint32_t>(std::min(v, 255.0f)) : 0u; }
[[nodiscard]] uint32_t Byte(float v) { return ByteOf(v * 255.0f); }
[[nodiscard]] uint32_t Argb(float r, float g, float b, float a) {
  return Byte(a) << 24 | Byte(r) << 16 | Byte(g) << 8 | Byte(b);
}

// The device's matrices are row-vector 4 x 4, sixteen floats row by row.
[[nodiscard]] D3DMATRIX Identity() {
  D3DMATRIX m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
  return m;
}

[[nodiscard]] D3DMATRIX FromMatrix(const Matrix4& in) {
  D3DMATRIX m;
  std::memcpy(m.m.data(), in.m, sizeof m.m);
  return m;
}

// A packed copy's matrix, kept in floats whatever the precision setting.
[[nodiscard]] D3DMATRIX FromRows(const float rows[3][4]) {
  MATRIX3X4 floats;
  std::memcpy(floats.f, rows, sizeof floats.f);
  Matrix4 m;
  return FromMatrix(*Matrix3x4FloatTo4x4(&m, floats));
}

// The device's world goes through the state cache; the identity is set once until something else replaces it.
void SetWorld(const D3DMATRIX& world) {
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetWorldMatrix(world);
  g_Model.identityWorldSet = 0;
}

void SetIdentityWorld() {
  if (g_Model.identityWorldSet) return;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetWorldMatrix(Identity());
  g_Model.identityWorldSet = 1;
}

// The built-in shaders' variant numbers as the mesh's draw found them: the model shaders light toon meshes with the
// lights of these, though the device's own lighting is off for such meshes while they draw.
struct LightVariants {
  int litVertex = 0, pixel = 0, sm3Vertex = 0, sm3Pixel = 0;
} g_MeshVariants;

// What the texture stages and the blending of one pass hand to the blend refresh, and the texture of each stage.
// The description carries no texture pointers: they are bound afterwards, and the refresh's record of each stage
// follows, so that the next ordinary draw binds its own again.
struct MODELBLENDSTAGES {
  D3D9USERBLEND blend;
  std::array<IDirect3DBaseTexture9*, kD3D9MaxStages> textures{};
};

struct PreparedMaterial {
  D3DMATERIAL9 device;
  bool toon;
  bool specular;
  int blendMode;
  MODELBLENDSTAGES stages;
};

// Blending by the model's blend mode: enable, source, destination and operation; -1 keeps the device's value.
struct ModelBlend {
  int enable, src, dest, op;
};

[[nodiscard]] ModelBlend MeshBlend(int mode, bool multiplyAlpha) {
  const int source = multiplyAlpha ? D3DBLEND::ONE : D3DBLEND::SRCALPHA;
  const D3D9BlendRow& none = D3D9BlendTableRow(0);
  switch (mode) {
    case 0:
      return {0, none.src, none.dest, none.op};
    case 1:
      return {1, source, D3DBLEND::INVSRCALPHA, D3DBLENDOP::ADD};
    case 2:
      return {1, source, D3DBLEND::ONE, D3DBLENDOP::ADD};
    case 3:
      return {1, source, D3DBLEND::ONE, D3DBLENDOP::REVSUBTRACT};
    case 4:
    case 11:
      return {1, D3DBLEND::ZERO, D3DBLEND::SRCCOLOR, D3DBLENDOP::ADD};
    case 10:
      return {1, D3DBLEND::SRCALPHA, D3DBLEND::INVSRCALPHA, D3DBLENDOP::ADD};
    case 14:
      return {1, D3DBLEND::ONE, D3DBLEND::ZERO, D3DBLENDOP::ADD};
    default:
      return {-1, -1, -1, -1};
  }
}

// The outline has a blend table of its own: it never premultiplies; modes it does not name keep the mesh pass's.
[[nodiscard]] ModelBlend OutlineBlend(int mode) {
  switch (mode) {
    case 0:
      return MeshBlend(0, false);
    case 1:
    case 10:
      return {1, D3DBLEND::SRCALPHA, D3DBLEND::INVSRCALPHA, D3DBLENDOP::ADD};
    case 2:
      return {1, D3DBLEND::SRCALPHA, D3DBLEND::ONE, D3DBLENDOP::ADD};
    case 4:
    case 11:
      return {1, D3DBLEND::ZERO, D3DBLEND::SRCCOLOR, D3DBLENDOP::ADD};
    default:
      return {-1, -1, -1, -1};
  }
}

// The blend parameter times the mesh's opacity, 0-255: the alpha of the texture factor.
[[nodiscard]] uint32_t AlphaFactor(const MODELMESH& mesh) {
  return ByteOf(static_cast<float>(MV1_MeshBlendParam(mesh)) * mesh.opacity);
}

// The material's blend colour factor (0-255 each) tints what the fixed-function stages draw; unset (all 0) and white
// change nothing.
[[nodiscard]] bool BlendColourInUse(const MODELMATERIALDEF& m) {
  const auto& c = m.blendColour;
  const bool unset = c[0] == 0 && c[1] == 0 && c[2] == 0;
  const bool white = c[0] >= 255 && c[1] >= 255 && c[2] >= 255;
  return !unset && !white;
}

[[nodiscard]] uint32_t BlendColourFactor(const MODELMATERIALDEF& m) {
  if (!BlendColourInUse(m)) return 0xFFFFFFu;
  const auto channel = [&](int i) { return static_cast<uint32_t>(std::clamp(m.blendColour[i], 0, 255)); };
  return channel(0) << 16 | channel(1) << 8 | channel(2);
}

// The blend part of a pass's description: the mode's factors and the texture factor, whose top byte is the alpha
// factor, (int)(blend parameter x mesh opacity), and whose lower three the blend colour factor (255 each when it is
// not in use). The alpha test stays as the ordinary drawing left it.
[[nodiscard]] D3D9USERBLEND BlendDescription(const MODELMESH& mesh, const ModelBlend& blend) {
  D3D9USERBLEND out{};
  out.alpha_test_enable = out.alpha_ref = out.alpha_func = -1;
  out.separate_alpha = -1;
  out.blend_enable = blend.enable;
  out.src = blend.src, out.dest = blend.dest, out.op = blend.op;
  out.texture_factor = static_cast<int32_t>(AlphaFactor(mesh) << 24 | BlendColourFactor(*mesh.material));
  return out;
}

[[nodiscard]] bool MV1_D3D9_BuildSysMemVertices(MODELTRILISTDEF& list) {
  if (list.sysMemVertices) return true;
  const MODELMESHDEF& mesh = *list.mesh;
  const int stride = SysStride(mesh);
  auto* block = static_cast<uint8_t*>(MemAllocZero(static_cast<size_t>(list.vertexCount) * stride));
  if (!block) return false;
  list.sysMemStride = static_cast<uint16_t>(stride);
  for (int v = 0; v < list.vertexCount; ++v) {
    uint8_t* out = block + static_cast<size_t>(v) * stride;
    const MODELMESHVERTEX& vertex = mesh.vertices[list.vertexIndices[v]];
    auto* head = reinterpret_cast<SysVertexHead*>(out);
    head->diffuse = Bgra(vertex.diffuse);
    head->specular = Bgra(vertex.specular);
    float* sets = Sets(out);
    for (int s = 0; s < SetCount(mesh); ++s) {
      const float* uv = vertex.uv[std::min(s, 1)];
      sets[s * 4 + 0] = uv[0];
      sets[s * 4 + 1] = uv[1];
      sets[s * 4 + 2] = sets[s * 4 + 3] = 1.0f;
    }
    if (list.kind == kModelVertexRigid) {
      std::memcpy(head->position, mesh.positions[vertex.position].position, 12);
      std::memcpy(head->normal, mesh.normals[vertex.normal].normal, 12);
    }
  }
  list.sysMemVertices = block;
  return true;
}

[[nodiscard]] bool MV1_D3D9_PrepareMaterial(MODELMESH& mesh, PreparedMaterial* out) {
  const MODELMATERIALDEF& m = *mesh.material;
  const auto scaled = [&](const ColourF& c, const ColourF& s) {
    return mesh.colourSet ? std::array<float, 4>{c.r * s.r, c.g * s.g, c.b * s.b, c.a * s.a}
                          : std::array<float, 4>{c.r, c.g, c.b, c.a};
  };
  out->device.Diffuse = scaled(m.diffuse, mesh.colour.diffuse);
  out->device.Ambient = scaled(m.ambient, mesh.colour.ambient);
  out->device.Specular = scaled(m.specular, mesh.colour.specular);
  out->device.Emissive = scaled(m.emissive, mesh.colour.emissive);
  out->device.Power = m.power;
  if (out->device.Diffuse[3] <= kInvisibleAlpha) return false;
  out->toon = m.type == 1 || m.type == 2;
  // The material's global ambient colour goes with it: the state cache compares and sends both.
  const float global[4] = {m.globalAmbient.r, m.globalAmbient.g, m.globalAmbient.b, m.globalAmbient.a};
  std::copy_n(global, 4, g_GraphicsCore.globalAmbient);
  g_GraphicsCore.materialChanged = 1;  // The next ordinary draw sends the core's own material again.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetMaterial(out->device);
  (void)Graphics_D3D9_StateCache_SetCullMode(g_ShadowMaps.drawingActive ? 0 : mesh.def->cullMode);
  (void)SetAddColor(m.addColour[0], m.addColour[1], m.addColour[2]);  // Never refused: the colour is stored as given.
  const int mode = MV1_MeshBlendMode(mesh);
  out->blendMode = mode;
  out->stages.blend = BlendDescription(mesh, MeshBlend(mode, mesh.frame->model->multiplyAlpha != 0));
  const bool specular = mesh.def->usesVertexSpecular || out->device.Specular[0] > 1e-5f ||
                        out->device.Specular[1] > 1e-5f || out->device.Specular[2] > 1e-5f;
  out->specular = specular;
  // Without the model shaders, toon highlights come only from the specular gradation's stage.
  const bool toonWithoutShaders = out->toon && !g_GraphicsCore.GraphicsShaderValid;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetSpecularEnable(specular && !toonWithoutShaders ? 1 : 0);
  // Toon vertices carry the colour their lighting on the CPU gave them.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetDiffuseMaterialSource(mesh.def->usesVertexDiffuse || toonWithoutShaders ? 1 : 0);
  (void)Graphics_D3D9_StateCache_SetSpecularMaterialSource(mesh.def->usesVertexSpecular ? 1 : 0);
  // Toon materials are lit on the CPU, the special types not at all.
  const bool lit = m.type == 0 || m.type > 8;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetLightingEnable(lit && !g_GraphicsCore.lightingOff ? 1 : 0);
  return true;
}

// The device texture of a graph, or null.
[[nodiscard]] IDirect3DBaseTexture9* TextureOf(HandleValue graph) {
  const GRAPHTEXTILE* tile = MV1_GraphFirstTile(graph);
  const D3D9GRAPHTEXTURE* objects = tile ? Graphics_D3D9_GraphTexture(*tile) : nullptr;
  return objects ? objects->texture : nullptr;
}

// Appends one fixed-function stage: its texture, colour operation and arguments, and the coordinate set it reads;
// the alpha is the texture's times what came before.
void Stage(MODELBLENDSTAGES& stages, IDirect3DBaseTexture9* texture, int op, int arg1, int arg2, int coordinates) {
  const auto index = static_cast<size_t>(stages.blend.stage_count++);
  D3D9USERBLENDSTAGE& s = stages.blend.stages[index];
  s.texture = 0;
  s.texcoord_index = coordinates;
  s.result_temp = 0;
  s.colour_op = static_cast<int16_t>(op);
  s.colour_arg1 = static_cast<int16_t>(arg1);
  s.colour_arg2 = static_cast<int16_t>(arg2);
  s.alpha_op = D3DTOP::MODULATE;
  s.alpha_arg1 = D3DTA::TEXTURE;
  s.alpha_arg2 = D3DTA::CURRENT;
  stages.textures[index] = texture;
}

// The last stages: one takes the alpha factor (blend parameter and mesh opacity) into the alpha and applies the blend
// colour factor when it is in use, else passes the colour on. A multiply that heeds the alpha (blend mode 11) then
// moves the colour towards white as the alpha falls, 1 - (1 - colour) x alpha, since its blend reads no alpha.
void FactorStages(MODELBLENDSTAGES& stages, const MODELMATERIALDEF& m, int blendMode) {
  const auto last = [&]() -> D3D9USERBLENDSTAGE& {
    return stages.blend.stages[static_cast<size_t>(stages.blend.stage_count - 1)];
  };
  const int op = BlendColourInUse(m) ? D3DTOP::MODULATE : D3DTOP::SELECTARG1;
  Stage(stages, nullptr, op, D3DTA::CURRENT, D3DTA::TFACTOR, 0);
  last().alpha_arg1 = D3DTA::CURRENT;
  last().alpha_arg2 = D3DTA::TFACTOR;
  if (blendMode != 11) return;
  const auto keepAlpha = [&] {
    last().alpha_op = D3DTOP::SELECTARG1;
    last().alpha_arg1 = D3DTA::CURRENT;
  };
  Stage(stages, nullptr, D3DTOP::MODULATE, D3DTA::CURRENT | D3DTA::COMPLEMENT, D3DTA::CURRENT | D3DTA::ALPHAREPLICATE,
        0);
  keepAlpha();
  Stage(stages, nullptr, D3DTOP::SELECTARG1, D3DTA::CURRENT | D3DTA::COMPLEMENT, D3DTA::CURRENT, 0);
  keepAlpha();
}

// Hands the stages, their textures and the blending to the blend refresh, which records what reaches the device and
// makes the next ordinary draw refresh again. `texturesOnly` leaves the stage operations alone (the model shaders read
// the textures themselves).
void SubmitStages(const MODELBLENDSTAGES& stages, bool texturesOnly) {
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetUserBlend(&stages.blend, texturesOnly ? 1 : 0, 0, 0, &stages.textures);
}

// The texture-coordinate transform of the fixed-function stages 0 to 3: the frame's (its diagonal scaled by the
// diffuse texture's scale), or the identity scaled, or none. Only stages that read the mesh's own coordinates take
// it: the gradations and the sphere map are read by what the lighting wrote, which no transform may move.
void SetStageTransforms(const MODELMESH& mesh, int ownStages) {
  const MODELTEXTUREDEF* def = MV1_DiffuseTextureDef(mesh);
  const float su = def ? def->scaleU : 1.0f, sv = def ? def->scaleV : 1.0f;
  const bool use = mesh.frame->textureTransformUse || std::fabs(su - 1.0f) > 1e-4f || std::fabs(sv - 1.0f) > 1e-4f;
  D3DMATRIX t = Identity();
  if (mesh.frame->textureTransformUse) std::memcpy(t.m.data(), mesh.frame->textureTransform, sizeof t.m);
  t.m[0] *= su;
  t.m[5] *= sv;
  for (int stage = 0; stage < 4; ++stage)
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetTextureTransform(use && stage < ownStages ? 1 : 0, t, stage);
  // The device's transforms are no longer the cached ones: the next ordinary draw sets them again.
  g_Transform.textureTransformApplied = 0;
  g_Transform.setUp3D = 0;
}

void FixedFunctionStages(MODELMESH& mesh, MODELBLENDSTAGES stages, int blendMode) {
  const MODELMATERIALDEF& m = *mesh.material;
  const MODELHANDLE& model = *mesh.frame->model;
  const auto slot = [&](int index) -> IDirect3DBaseTexture9* {
    if (!model.textures || index < 0 || index >= model.base->textureCount) return nullptr;
    const MODELTEXTURE& t = model.textures[index];
    return TextureOf(MV1_SlotGraph(t));
  };
  IDirect3DBaseTexture9* diffuse = m.textureCount > 0 ? slot(m.texture) : nullptr;
  if (!diffuse) diffuse = TextureOf(MV1_WhiteTexture());
  Stage(stages, diffuse, D3DTOP::MODULATE, D3DTA::TEXTURE, D3DTA::DIFFUSE, 0);
  const bool toon = m.type == 1 || m.type == 2;
  if (!toon && m.textureCount >= 2) {  // A toon material's next stages are its gradations and sphere map.
    const int op = m.subTextureMode == 1   ? D3DTOP::ADD
                   : m.subTextureMode == 2 ? D3DTOP::MODULATE
                   : m.subTextureMode == 3 ? D3DTOP::MODULATE2X
                                           : D3DTOP::BLENDTEXTUREALPHA;
    Stage(stages, slot(m.subTexture), op, D3DTA::TEXTURE, D3DTA::CURRENT, 0);
  }
  SetStageTransforms(mesh, stages.blend.stage_count);
  if (toon && !g_GraphicsCore.lightingOff) {
    // The ramps are read by the strengths the CPU lighting writes into the two sets after the mesh's own.
    const int extra = SetCount(*mesh.def);
    if (m.type == 2 && m.sphereMap >= 0 && m.sphereMode != 3)
      Stage(stages, slot(m.sphereMap), m.sphereMode == 1 ? D3DTOP::ADD : D3DTOP::MODULATE, D3DTA::TEXTURE,
            D3DTA::CURRENT, extra + 1);
    const auto ramp = [&](int index) {
      return index >= 0 ? slot(index) : TextureOf(MV1_GetRampTexture(index == -2 ? -2 : -1));
    };
    const auto rampStage = [&](int index, int blendMode, int coordinates) {
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::CLAMP, stages.blend.stage_count);
      Stage(stages, ramp(index), blendMode == 2 ? D3DTOP::MODULATE : D3DTOP::BLENDTEXTUREALPHA, D3DTA::TEXTURE,
            D3DTA::CURRENT, coordinates);
    };
    rampStage(m.toonDiffuseGradation, m.toonDiffuseBlendMode, extra);
    if (m.type == 1) rampStage(m.toonSpecularGradation, m.toonSpecularBlendMode, extra + 1);
  }
  FactorStages(stages, m, blendMode);
  SubmitStages(stages, false);
}

// Blends a free-bone or skinned list's vertices on the CPU into its system-memory array, with the frame's bone
// matrices or, given the frames behind the list's bones, with those of packed copy `copy`.
// True when a blended matrix scales an axis (squared length outside 0.999 to 1.001): its normals need normalising.
[[nodiscard]] bool BlendOnCpu(const MODELFRAME& frame, const MODELMESH& owner, MODELTRILISTDEF& list,
                              const int* copyFrames = nullptr, int copy = 0) {
  const MODELMESHDEF& mesh = *list.mesh;
  const MODELHANDLE& model = *frame.model;
  bool scaled = false;
  const auto add = [&](int bone, double weight, double m[3][4]) {
    if (!copyFrames) return MV1_AddFrameBone(frame, list, bone, weight, m);
    if (bone < 0 || bone >= list.boneCount) return;
    // A copy's matrices are floats, kept by frame.
    const float(&b)[3][4] = model.packedMatrices[copy * model.base->frameCount + copyFrames[bone]];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) m[r][c] += weight * b[r][c];
  };
  for (int v = 0; v < list.vertexCount; ++v) {
    const MODELMESHVERTEX& vertex = mesh.vertices[list.vertexIndices[v]];
    const MODELPOSITION& place = mesh.positions[vertex.position];
    double m[3][4];
    MV1_BlendVertexMatrix(list, place, m, add);
    auto* head = reinterpret_cast<SysVertexHead*>(static_cast<uint8_t*>(list.sysMemVertices) +
                                                  static_cast<size_t>(v) * list.sysMemStride);
    const float* p = owner.shapePositions ? owner.shapePositions[vertex.position] : place.position;
    const float* n = owner.shapeNormals ? owner.shapeNormals[vertex.normal] : mesh.normals[vertex.normal].normal;
    MV1_PlaceVertex(m, p, n, head->position, head->normal);
    for (int axis = 0; axis < 3 && !scaled; ++axis) {
      const double length = m[0][axis] * m[0][axis] + m[1][axis] * m[1][axis] + m[2][axis] * m[2][axis];
      scaled = length < 0.999 || length > 1.001;
    }
  }
  return scaled;
}

// Lights a toon list's vertices on the CPU as the fixed-function pipeline would, from the graphics core's lights:
// the colours go into the vertices, the strengths into the first extra coordinate set (diffuse ramp) and, for
// type 1, the second (specular ramp). `world` places the stored positions and normals (identity once blended).
void MV1_D3D9_LightVerticesInSoftware(const MODELMESH& owner, MODELTRILISTDEF& list, const D3DMATRIX& world,
                                      bool normalise, const PreparedMaterial& material) {
  const MODELMESHDEF& mesh = *list.mesh;
  const MODELMATERIALDEF& m = *owner.material;
  const LIGHTPARAM* lights[kMaxDeviceLights];
  const int lightCount = GetEnabledLights(lights, kMaxDeviceLights);
  float innerCos[kMaxDeviceLights], outerCos[kMaxDeviceLights];
  for (int i = 0; i < lightCount; ++i) {
    float sine;
    SinCosExact(lights[i]->innerAngle * 0.5f, &sine, &innerCos[i]);
    SinCosExact(lights[i]->outerAngle * 0.5f, &sine, &outerCos[i]);
  }
  // The eye in world space: the view matrix's rotation undone on its translation.
  const auto& v = g_Transform.view.m;
  float eye[3];
  for (int j = 0; j < 3; ++j) eye[j] = static_cast<float>(-(v[3][0] * v[j][0] + v[3][1] * v[j][1] + v[3][2] * v[j][2]));
  const auto place = [&](const float in[3], bool point, float out[3]) {
    for (int c = 0; c < 3; ++c)
      out[c] = in[0] * world.m[static_cast<size_t>(c)] + in[1] * world.m[static_cast<size_t>(4 + c)] +
               in[2] * world.m[static_cast<size_t>(8 + c)] + (point ? world.m[static_cast<size_t>(12 + c)] : 0.0f);
  };
  const auto normalised = [](float a[3]) {
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (length > 1e-20f)
      for (int k = 0; k < 3; ++k) a[k] /= length;
  };
  const int extra = SetCount(mesh);
  for (int vi = 0; vi < list.vertexCount; ++vi) {
    uint8_t* out = static_cast<uint8_t*>(list.sysMemVertices) + static_cast<size_t>(vi) * list.sysMemStride;
    auto* head = reinterpret_cast<SysVertexHead*>(out);
    const MODELMESHVERTEX& vertex = mesh.vertices[list.vertexIndices[vi]];
    if (g_GraphicsCore.lightingOff) {  // Unlit: the vertices show their own colours, as without toon.
      head->diffuse = Bgra(vertex.diffuse);
      head->specular = Bgra(vertex.specular);
      continue;
    }
    float n[3], p[3];
    place(head->normal, false, n);
    if (normalise) normalised(n);
    place(head->position, true, p);
    float toEye[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
    normalised(toEye);
    float strength = 0, diffuse[3] = {}, specular[3] = {}, ambient[3] = {};
    for (int i = 0; i < lightCount; ++i) {
      const LIGHTPARAM& light = *lights[i];
      float l[3], scale = 1.0f;
      if (light.type == kLightDirectional) {
        for (int k = 0; k < 3; ++k) l[k] = -light.direction[k];
        normalised(l);
      } else {
        for (int k = 0; k < 3; ++k) l[k] = light.position[k] - p[k];
        const float d = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        normalised(l);
        const float a = light.attenuation[0] + light.attenuation[1] * d + light.attenuation[2] * d * d;
        scale = a > 1e-20f ? 1.0f / a : 0.0f;
        if (light.type == kLightSpot) {
          float axis[3] = {light.direction[0], light.direction[1], light.direction[2]};
          normalised(axis);
          const float rho = -(axis[0] * l[0] + axis[1] * l[1] + axis[2] * l[2]);
          const float span = std::max(innerCos[i] - outerCos[i], 1e-7f);
          scale *= rho <= outerCos[i] ? 0.0f : rho > innerCos[i] ? 1.0f : (rho - outerCos[i]) / span;
        }
      }
      for (int k = 0; k < 3; ++k) ambient[k] += light.ambient[k];
      const float lambert = std::max(0.0f, n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) * scale;
      strength += lambert;
      for (int k = 0; k < 3; ++k) diffuse[k] += light.diffuse[k] * (m.type == 1 ? lambert : 1.0f);
      float h[3] = {l[0] + toEye[0], l[1] + toEye[1], l[2] + toEye[2]};
      normalised(h);
      const float nh = std::max(0.0f, n[0] * h[0] + n[1] * h[1] + n[2] * h[2]);
      const float shine = nh > 0.0f ? PowFloat(nh, material.device.Power) * scale : 0.0f;
      for (int k = 0; k < 3; ++k) specular[k] += light.specular[k] * shine;
    }
    const bool vertexColours = mesh.usesVertexDiffuse != 0;
    float base[4], shine[3];
    for (int k = 0; k < 3; ++k) {
      base[k] = vertexColours ? vertex.diffuse[2 - k] / 255.0f : material.device.Diffuse[static_cast<size_t>(k)];
      shine[k] = vertexColours ? vertex.specular[2 - k] / 255.0f : material.device.Specular[static_cast<size_t>(k)];
    }
    base[3] = vertexColours ? vertex.diffuse[3] / 255.0f : material.device.Diffuse[3];
    const float global[3] = {m.globalAmbient.r, m.globalAmbient.g, m.globalAmbient.b};
    float outDiffuse[3], outSpecular[3], diffuseRamp = strength, specularRamp = 0.0f;
    if (m.type == 1) {
      float full[3], fullSpecular[3];
      ColorToFullValue(diffuse[0], diffuse[1], diffuse[2], &full[0], &full[1], &full[2]);
      ColorToFullValue(specular[0], specular[1], specular[2], &fullSpecular[0], &fullSpecular[1], &fullSpecular[2]);
      diffuseRamp = specularRamp = 0.0f;
      for (int k = 0; k < 3; ++k) {
        outDiffuse[k] = full[k] * base[k];
        outSpecular[k] = fullSpecular[k] * shine[k];
        diffuseRamp = std::max(diffuseRamp, global[k] + ambient[k] + diffuse[k]);
        specularRamp = std::max(specularRamp, specular[k]);
      }
    } else {
      for (int k = 0; k < 3; ++k) {
        outDiffuse[k] = global[k] + ambient[k] + base[k] * diffuse[k];
        outSpecular[k] = std::min(specular[k], 1.0f) * shine[k];
      }
    }
    head->diffuse = Argb(outDiffuse[0], outDiffuse[1], outDiffuse[2], base[3]);
    head->specular = Argb(outSpecular[0], outSpecular[1], outSpecular[2], 1.0f);
    float* sets = Sets(out);
    sets[extra * 4 + 0] = diffuseRamp;
    sets[extra * 4 + 1] = 0.5f;
    sets[(extra + 1) * 4 + 0] = specularRamp;
    sets[(extra + 1) * 4 + 1] = 0.5f;
    if (m.type == 2 && m.sphereMap >= 0) {
      // The sphere map is read by the normal as the camera sees it.
      float seen[3];
      for (int c = 0; c < 3; ++c) seen[c] = static_cast<float>(n[0] * v[0][c] + n[1] * v[1][c] + n[2] * v[2][c]);
      sets[(extra + 1) * 4 + 0] = seen[0] * 0.5f + 0.5f;
      sets[(extra + 1) * 4 + 1] = 0.5f - seen[1] * 0.5f;
    }
  }
}

[[nodiscard]] bool NeedsNormalising(const D3DMATRIX& world) {
  for (int r = 0; r < 3; ++r) {
    const float* a = &world.m[static_cast<size_t>(r * 4)];
    const float length = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    if (length < 0.999f || length > 1.001f) return true;
  }
  return false;
}

// A rigid list of a shape mesh takes the morphed positions and normals; colours and coordinates stay.
void CopyMorphed(const MODELMESH& mesh, MODELTRILISTDEF& list) {
  for (int v = 0; v < list.vertexCount; ++v) {
    const MODELMESHVERTEX& vertex = mesh.def->vertices[list.vertexIndices[v]];
    auto* head = reinterpret_cast<SysVertexHead*>(static_cast<uint8_t*>(list.sysMemVertices) +
                                                  static_cast<size_t>(v) * list.sysMemStride);
    std::copy_n(mesh.shapePositions[vertex.position], 3, head->position);
    std::copy_n(mesh.shapeNormals[vertex.normal], 3, head->normal);
  }
}

// Draws a list's triangles from system memory through 16-bit indices; a list that names a vertex it does not have
// is refused by the device rather than read past its vertices.
void DrawFromMemory(const void* vertices, int vertexCount, int stride, const uint16_t* indices, int count,
                    uint32_t fvf) {
  if (count < 3 || vertexCount <= 0) return;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_ClearVertexShader(0);
  (void)Graphics_D3D9_StateCache_ClearPixelShader(0);
  (void)Graphics_D3D9_StateCache_SetFVF(fvf);
  if (D3D9Api_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLELIST, 0, static_cast<uint32_t>(vertexCount),
                                     static_cast<uint32_t>(count / 3), indices, D3DFORMAT::INDEX16, vertices,
                                     static_cast<uint32_t>(stride)) == kD3D_OK)
    ++g_GraphicsSystem.drawCallCount;
}

[[nodiscard]] uint32_t SysFvf(const MODELMESHDEF& mesh) {
  // Each set is four floats wide; the layer reads the first two of each.
  const uint32_t sets = static_cast<uint32_t>(SetCount(mesh) + kExtraSets);
  uint32_t fvf = kLitFvf | sets << D3DFVF::TEXCOUNT_SHIFT;
  for (uint32_t s = 0; s < sets; ++s) fvf |= 2u << (s * 2 + 16);  // Four-float coordinate sets.
  return fvf;
}

// The world placements of a list's draws: the frame's, or one per packed copy.
[[nodiscard]] std::vector<D3DMATRIX> Placements(const MODELFRAME& frame, const MODELTRILISTDEF& list) {
  const MODELHANDLE& model = *frame.model;
  std::vector<D3DMATRIX> out;
  if (list.kind != kModelVertexRigid) return {Identity()};
  if (model.base->copiesPerDraw > 0 && model.packedMatrices) {
    const int f = static_cast<int>(&frame - model.frames);
    for (int c = 0; c < model.packedCopies; ++c)
      out.push_back(FromRows(model.packedMatrices[c * model.base->frameCount + f]));
    return out;
  }
  Matrix4 world;
  return {FromMatrix(*Matrix3x4To4x4Float(&world, frame.matrix))};
}

// The packed copies that a skinned list blended on the CPU draws one by one, each with its own bones, and the frames
// behind those bones (as many as the list has: no palette bounds them here); 0 when the list is drawn once (not
// packed, free-bone, or bones the copies' table cannot name).
[[nodiscard]] int PackedCpuCopies(const MODELFRAME& frame, const MODELTRILISTDEF& list, std::vector<int>& copyFrames) {
  const MODELHANDLE& model = *frame.model;
  if (list.kind != kModelVertexSkin4 && list.kind != kModelVertexSkin8) return 0;
  if (model.base->copiesPerDraw <= 0 || !model.packedMatrices || list.boneCount < 0) return 0;
  copyFrames.resize(static_cast<size_t>(list.boneCount));
  return MV1_PackedMatrixFrames(frame, list, copyFrames) < 0 ? 0 : model.packedCopies;
}

// The shader path. Vertex codes add to the back end's lit base 160 for a normal map and 320 x the vertex-kind key;
// pixel codes add to its pixel base the model's digits (see the back end's model shader set-up).
constexpr int kWorldRegister = 94, kTextureTransformRegister = 88, kOutlineWidthRegister = 42;
constexpr int kToonRegister = 6, kModelSwitchRegister = 22;
constexpr int kVertexFloats = 0, kPixelFloats = 3, kModelLayer = 2;
// The state cache's names of a sampler's three filters.
constexpr int kSamplerMagFilter = 16, kSamplerMinFilter = 17, kSamplerMipFilter = 18;

[[nodiscard]] int KindKey(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list) {
  if (list.kind == kModelVertexRigid) return base.copiesPerDraw > 0 ? 1 : 0;
  return list.kind;
}

// The model's digits of a pixel code, for the ordinary pair and for the shader-model-3 one.
struct PixelCodes {
  int ordinary, sm3;
};

[[nodiscard]] PixelCodes PixelCode(const MODELMESH& mesh, bool normalMap, bool specular) {
  const MODELMATERIALDEF& m = *mesh.material;
  const int base = g_MeshVariants.pixel, sm3 = g_MeshVariants.sm3Pixel;
  const int w = specular ? 1 : 0, u = normalMap ? 1 : 0, specularMap = m.specularMapCount > 0 ? 1 : 0;
  const bool toon = m.type == 1 || m.type == 2;
  if (m.type >= 3 && m.type <= 8 && !g_ShadowMaps.drawingActive) return {base + 230400 * m.type, -1};
  const bool lit = base / 2 % 10 != 0;
  if (!toon && lit) {
    // Standard materials lit: their own family, by the sub texture's mode (0 none, 1 add, 2 modulate, 3 modulate
    // twice, 4 blend by its alpha).
    int sub = 0;
    if (m.textureCount >= 2) sub = m.subTextureMode >= 1 && m.subTextureMode <= 3 ? m.subTextureMode : 4;
    return {base + w + 20 * specularMap + 40 * u + 3840 * sub, sm3 + w + 168 * specularMap + 336 * u + 16128 * sub};
  }
  // Toon materials, and every material unlit or drawn into a shadow map: v is the sub texture of a standard
  // material and the diffuse gradation's mode of a toon one; mode the sub texture's (0 blend, 1 add, 2 modulate),
  // the sphere map's or the specular gradation's.
  int mode = 0, v = 0;
  if (toon) {
    v = m.toonDiffuseBlendMode == 2 ? 1 : 0;
    if (m.type == 2 && m.sphereMap >= 0) mode = m.sphereMode == 1 ? 1 : m.sphereMode == 2 ? 2 : 0;
    if (m.type == 1) mode = m.toonSpecularBlendMode == 2 ? 1 : 0;
  } else if (m.textureCount >= 2) {
    v = 1;
    mode = m.subTextureMode == 1 ? 1 : m.subTextureMode == 2 ? 2 : 0;
  }
  const int second = m.type == 2 ? 1 : 0, isToon = toon ? 1 : 0;
  return {base + w + 20 * v + 40 * u + 80 * second + 160 * isToon + 320 * mode + 960 * specularMap + 1920,
          sm3 + 161280 + w + 168 * v + 336 * u + 672 * second + 1344 * isToon + 2688 * mode + 8064 * specularMap};
}

void SetRegisters(int kind, int layer, int first, const float* values, int count) {
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_Set(g_D3D9ShaderConstStore, kind, layer, first, values, count, 1);
}

// The texture stages and constants that the model pixel shaders read; the blending of `stages` goes with them.
void ShaderPathStages(const MODELMESH& mesh, MODELBLENDSTAGES stages) {
  const MODELMATERIALDEF& m = *mesh.material;
  const MODELHANDLE& model = *mesh.frame->model;
  const auto slot = [&](int index) -> IDirect3DBaseTexture9* {
    if (!model.textures || index < 0 || index >= model.base->textureCount) return nullptr;
    const MODELTEXTURE& t = model.textures[index];
    return TextureOf(MV1_SlotGraph(t));
  };
  // Every stage the shaders read is in the description, with its operations left alone.
  stages.blend.stage_count = kD3D9ModelTextureStages;
  for (int i = 0; i < kD3D9ModelTextureStages; ++i) stages.blend.stages[static_cast<size_t>(i)].texture = 0;
  const auto bind = [&](int stage, IDirect3DBaseTexture9* texture) {
    stages.textures[static_cast<size_t>(stage)] = texture;
  };
  IDirect3DBaseTexture9* white = TextureOf(MV1_WhiteTexture());
  const bool toon = m.type == 1 || m.type == 2;
  IDirect3DBaseTexture9* diffuse = m.textureCount > 0 ? slot(m.texture) : nullptr;
  bind(0, diffuse ? diffuse : white);
  if (m.normalMapCount > 0) bind(1, slot(m.normalMap));
  IDirect3DBaseTexture9* specularMap = m.specularMapCount > 0 ? slot(m.specularMap) : nullptr;
  bind(2, specularMap ? specularMap : white);
  if (toon) {
    // A gradation without texture is a ramp; type 2's diffuse one is white.
    const auto ramp = [&](int index, bool rampForNegative) {
      if (index >= 0) return slot(index);
      return rampForNegative ? TextureOf(MV1_GetRampTexture(index == -2 ? -2 : -1)) : white;
    };
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::CLAMP, 3);
    (void)Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::CLAMP, 4);
    bind(3, ramp(m.toonDiffuseGradation, m.type == 1));
    bind(4, ramp(m.toonSpecularGradation, true));
    if (m.sphereMap >= 0) {
      IDirect3DBaseTexture9* sphere = slot(m.sphereMap);
      bind(5, sphere ? sphere : m.sphereMode == 2 ? white : TextureOf(MV1_BlackTexture()));
    }
    const float toonValues[8] = {
        m.outlineColour.r, m.outlineColour.g, m.outlineColour.b, m.outlineColour.a, 0, 0, 0, 0};
    float reciprocal = m.outlineWidth > 1e-20f ? 1.0f / m.outlineWidth : 0.0f;
    float values[8];
    std::copy_n(toonValues, 4, values);
    std::fill_n(values + 4, 4, reciprocal);
    SetRegisters(kPixelFloats, kModelLayer, kToonRegister, values, 2);
  }
  if (m.textureCount >= 2) bind(7, slot(m.subTexture));
  for (int i = 0; i < kShadowMapUseSlots; ++i) {
    SHADOWMAPDATA* shadow = g_ShadowMaps.use[i] > 0 ? GetShadowMapData(g_ShadowMaps.use[i]) : nullptr;
    if (!shadow || g_ShadowMaps.drawingActive) continue;
    const int stage = 8 + i;
    bind(stage, Graphics_D3D9_ShadowMap_Texture(shadow));
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetTextureAddress(D3DTADDRESS::CLAMP, stage);
    for (const int kind : {kSamplerMagFilter, kSamplerMinFilter, kSamplerMipFilter})
      // The caches refuse only without a device, and then nothing is drawn.
      (void)Graphics_D3D9_StateCache_SetSamplerFilter(stage, kind, D3DTEXF::LINEAR);
  }
  SubmitStages(stages, true);
  // Texture-coordinate transform rows: the frame's, else identity, scaled by the diffuse texture's scale.
  const MODELTEXTUREDEF* def = MV1_DiffuseTextureDef(mesh);
  float t[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  if (mesh.frame->textureTransformUse) std::memcpy(t, mesh.frame->textureTransform, sizeof t);
  const float su = def ? def->scaleU : 1.0f, sv = def ? def->scaleV : 1.0f;
  const float rows[8] = {t[0][0] * su, t[1][0] * su, t[2][0] * su, t[3][0] * su,
                         t[0][1] * sv, t[1][1] * sv, t[2][1] * sv, t[3][1] * sv};
  SetRegisters(kVertexFloats, kModelLayer, kTextureTransformRegister, rows, 2);
  // The add colour's register also carries the model's multiply-alpha switch.
  const auto& add = g_DrawSettings.addColorF;
  const float switches[4] = {model.multiplyAlpha ? 1.0f : 0.0f, add[0], add[1], add[2]};
  SetRegisters(kPixelFloats, 0, kModelSwitchRegister, switches, 1);
}

// The stages of a mesh's material for the shader path or the fixed-function path.
void MV1_D3D9_PrepareStages(MODELMESH& mesh, const MODELBLENDSTAGES& stages, bool shaderPath, int blendMode = 0) {
  if (shaderPath)
    ShaderPathStages(mesh, stages);
  else
    FixedFunctionStages(mesh, stages, blendMode);
}

// While a double-precision draw places its vertices relative to the camera under an identity view, the device's
// lights are placed the same way: each enabled light's position and direction go through the camera's view (in
// doubles) for the draw, and the lights as the state cache holds them come back afterwards.
class CameraRelativeLights {
 public:
  CameraRelativeLights() {
    const auto& v = g_Transform.view.m;
    const D3D9DEVICESTATE& s = g_D3D9DeviceState;
    for (int i = 0; i <= s.highest_light && i < kD3D9CacheLights; ++i) {
      if (!s.light_enabled[static_cast<size_t>(i)]) continue;
      const D3DLIGHT9& light = s.lights[static_cast<size_t>(i)];
      D3DLIGHT9 seen = light;
      for (int c = 0; c < 3; ++c) {
        const auto k = static_cast<size_t>(c);
        seen.Position[k] = static_cast<float>(light.Position[0] * v[0][c] + light.Position[1] * v[1][c] +
                                              light.Position[2] * v[2][c] + v[3][c]);
        seen.Direction[k] = static_cast<float>(light.Direction[0] * v[0][c] + light.Direction[1] * v[1][c] +
                                               light.Direction[2] * v[2][c]);
      }
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetLight(static_cast<uint32_t>(i), &seen);
      replaced_.push_back(i);
    }
  }
  ~CameraRelativeLights() {
    for (const int i : replaced_)
      // The device refuses only once it is gone, or a stage out of range.
      (void)D3D9Api_SetLight(static_cast<uint32_t>(i), &g_D3D9DeviceState.lights[static_cast<size_t>(i)]);
  }
  CameraRelativeLights(const CameraRelativeLights&) = delete;
  CameraRelativeLights& operator=(const CameraRelativeLights&) = delete;

 private:
  std::vector<int> replaced_;
};

// Draws one list (pass 0) or its outline (pass 1) through the model shaders; false when the list takes the
// fixed-function path instead.
// `stagesReady` says the shader path's stages of this mesh and pass are set already; the set-up sets it.
[[nodiscard]] bool DrawWithShaders(MODELMESH& mesh, int index, int pass, bool specular, const MODELBLENDSTAGES& stages,
                                   bool* stagesReady) {
  if (!g_GraphicsCore.GraphicsShaderValid) return false;
  MODELHANDLE& model = *mesh.frame->model;
  MODELBASEHANDLE& base = *model.base;
  MODELFRAME& frame = *mesh.frame;
  MODELTRILISTDEF& list = base.triLists[index];
  if (list.kind > kModelVertexSkin8 || !list.buffer || !list.buffer->objects) return false;
  auto* objects = static_cast<MODELD3D9BUFFERS*>(list.buffer->objects);
  if (!objects->vertices || !objects->indices) return false;
  const bool packed = base.copiesPerDraw > 0 && model.packedMatrices;
  const int kindKey = KindKey(base, list);
  // A palette holds 54 matrices: a list with more bones is blended on the CPU rather than drawn wrapped, packed or
  // not.
  if (list.kind != kModelVertexRigid && list.boneCount > kModelPaletteMatrices) return false;
  int copyFrames[kModelPaletteMatrices];
  const int perCopy = packed ? MV1_PackedMatrixFrames(frame, list, copyFrames) : 0;
  if (packed && perCopy < 0) return false;
  const bool normalMap = MV1_D3D11_NormalMapped(base, list);
  const int fog = g_D3D9DeviceState.fog ? g_D3D9DeviceState.fog_vertex_mode & 3 : 0;
  // Material types 3 to 8 are not lit: their vertex code leaves out the light combination.
  const int litBase = g_MeshVariants.litVertex;
  const bool special = mesh.material->type >= 3 && mesh.material->type <= 8;
  const int vertexBase = special ? litBase - 2 * (litBase / 2 % 20) : litBase;
  const int vertexCode =
      pass ? (fog + 192) * 40 + 320 * kindKey : vertexBase + 160 * (normalMap ? 1 : 0) + 320 * kindKey;
  const PixelCodes pixel = pass ? PixelCodes{0, -1} : PixelCode(mesh, normalMap, specular);
  const int sm3Vertex = pass ? -1 : g_MeshVariants.sm3Vertex + 4 * ((normalMap ? 1 : 0) + 2 * kindKey);
  if (!Graphics_D3D9_Shader_SetupModel(vertexCode, sm3Vertex, pixel.ordinary, pixel.sm3)) return false;
  if (Graphics_D3D9_StateCache_SetVertexDeclarationOfKind(normalMap, kindKey, pass ? 1 : 2) != 0) return false;
  // The shaders light toon materials themselves: their colour is the vertex's only where the mesh says so.
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetDiffuseMaterialSource(mesh.def->usesVertexDiffuse ? 1 : 0);
  const MODELTRILISTBUFFER* own = model.triListBuffers ? &model.triListBuffers[index] : nullptr;
  auto* vertices =
      own && own->vertexBuffer ? static_cast<IDirect3DVertexBuffer9*>(own->vertexBuffer) : objects->vertices;
  const int baseVertex = vertices == objects->vertices ? list.firstVertex : 0;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetVertexBuffer(vertices, static_cast<uint32_t>(list.buffer->stride));
  (void)Graphics_D3D9_StateCache_SetIndexBuffer(objects->indices);
  if (!*stagesReady) {
    if (pass == 0)
      MV1_D3D9_PrepareStages(mesh, stages, true);
    else
      SubmitStages(stages, true);
    *stagesReady = true;
  }
  // The model programs place vertices by the registers alone; the device's world stays the identity.
  const D3DMATRIX identity = Identity();
  SetIdentityWorld();
  const int count = pass ? list.outlineIndexCount : list.indexCount;
  const int first = pass ? list.firstOutlineIndex : list.firstIndex;
  const auto draw = [&](int copies) {
    // A mesh's draw reports the lighting it puts back, not its draws; a device that cannot draw is found lost at
    // the flip.
    (void)D3D9Api_DrawIndexedPrimitive(D3DPRIMITIVETYPE::TRIANGLELIST, baseVertex, 0,
                                       static_cast<uint32_t>(list.vertexCount * copies), static_cast<uint32_t>(first),
                                       static_cast<uint32_t>(count * copies / 3));
    ++g_GraphicsSystem.drawCallCount;
  };
  if (packed) {
    // A Model's own shape buffer holds one copy; the shared one holds a batch.
    const int batch = vertices == objects->vertices ? MV1_PackedBatch(base, list) : 1;
    for (int done = 0; done < model.packedCopies;) {
      const int n = std::min(model.packedCopies - done, batch);
      std::vector<float> rows(static_cast<size_t>(n * perCopy * 12));
      for (int c = 0; c < n; ++c)
        for (int b = 0; b < perCopy; ++b)
          std::memcpy(&rows[static_cast<size_t>((c * perCopy + b) * 12)],
                      model.packedMatrices[(done + c) * base.frameCount + copyFrames[b]], 48);
      SetRegisters(kVertexFloats, 0, kWorldRegister, rows.data(), n * perCopy * 3);
      draw(n);
      done += n;
    }
    return true;
  }
  const bool shadowMaps = MV1_DoublePrecisionShadowMaps();
  bool viewReplaced = false;
  if (list.kind == kModelVertexRigid) {
    float rows[3][4];
    MV1_CameraRelativeRows(frame.matrix, shadowMaps, rows, &viewReplaced);
    SetRegisters(kVertexFloats, 0, kWorldRegister, &rows[0][0], 3);
  } else {
    std::vector<float> rows(static_cast<size_t>(list.boneCount * 12));
    for (int b = 0; b < list.boneCount; ++b) {
      const int bone = list.bones[b];
      if (!frame.boneMatrices || bone < 0 || bone >= frame.def->boneCount) continue;
      float m[3][4];
      MV1_CameraRelativeRows(*frame.boneMatrices[bone], shadowMaps, m, &viewReplaced);
      std::memcpy(&rows[static_cast<size_t>(b * 12)], m, 48);
    }
    if (list.boneCount > 0) SetRegisters(kVertexFloats, 0, kWorldRegister, rows.data(), list.boneCount * 3);
  }
  if (viewReplaced) {
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetViewMatrix(identity);
    const CameraRelativeLights lights;
    draw(1);
  } else {
    draw(1);
  }
  if (viewReplaced) {
    D3DMATRIX view;
    for (int i = 0; i < 16; ++i) view.m[static_cast<size_t>(i)] = static_cast<float>(g_Transform.view.m[i / 4][i % 4]);
    // The caches refuse only without a device, and then nothing is drawn.
    (void)Graphics_D3D9_StateCache_SetViewMatrix(view);
  }
  return true;
}

// The outline array of a list, made once and kept: each pass writes its pushed-out positions and colour into it.
[[nodiscard]] bool MV1_D3D9_BuildOutlineVertices(MODELTRILISTDEF& list) {
  if (list.outlinePositions) return true;
  list.outlinePositions = MemAllocZero(static_cast<size_t>(list.vertexCount) * sizeof(OutlineVertex));
  return list.outlinePositions != nullptr;
}

// The outline pass's material: its colour alone, unlit, back faces drawn, the pass width in its register.
void MV1_D3D9_PrepareOutlineMaterial(const MODELMESH& mesh, float width) {
  const MODELMATERIALDEF& m = *mesh.material;
  D3DMATERIAL9 outline{};
  outline.Diffuse = {m.outlineColour.r, m.outlineColour.g, m.outlineColour.b, 1};
  g_GraphicsCore.materialChanged = 1;
  // The caches refuse only without a device, and then nothing is drawn.
  (void)Graphics_D3D9_StateCache_SetMaterial(outline);
  (void)Graphics_D3D9_StateCache_SetCullMode(2);  // Clockwise culled: the enlarged back faces form the outline.
  (void)Graphics_D3D9_StateCache_SetLightingEnable(0);
  (void)Graphics_D3D9_StateCache_SetSpecularEnable(0);
  (void)SetAddColor(m.addColour[0], m.addColour[1], m.addColour[2]);  // Never refused: the colour is stored as given.
  const float widths[4] = {width, width, width, width};
  SetRegisters(kVertexFloats, kModelLayer, kOutlineWidthRegister, widths, 1);
}

// The outline pass's stages: one with the white texture for the shaders; without them the vertices' colour passed
// on, then the factor stages.
[[nodiscard]] MODELBLENDSTAGES MV1_D3D9_PrepareOutlineStages(const MODELMESH& mesh, bool shaderPath) {
  MODELBLENDSTAGES stages{BlendDescription(mesh, OutlineBlend(MV1_MeshBlendMode(mesh))), {}};
  if (shaderPath) {
    stages.blend.stage_count = 1;
    stages.blend.stages[0].texture = 0;
    stages.textures[0] = TextureOf(MV1_WhiteTexture());
    return stages;
  }
  Stage(stages, nullptr, D3DTOP::SELECTARG1, D3DTA::DIFFUSE, D3DTA::CURRENT, 0);
  stages.blend.stages[0].alpha_op = D3DTOP::SELECTARG1;
  stages.blend.stages[0].alpha_arg1 = D3DTA::DIFFUSE;
  FactorStages(stages, *mesh.material, MV1_MeshBlendMode(mesh));
  return stages;
}

void DrawOutline(MODELMESH& mesh, int only) {
  const MODELMATERIALDEF& m = *mesh.material;
  const float width = MV1_OutlineWidth(mesh);
  MV1_D3D9_PrepareOutlineMaterial(mesh, width);
  const MODELBLENDSTAGES shaderStages = MV1_D3D9_PrepareOutlineStages(mesh, true);
  const MODELBLENDSTAGES fixedStages = MV1_D3D9_PrepareOutlineStages(mesh, false);
  bool fixedSubmitted = false, shaderSubmitted = false;  // Each path's stages are set again after the other's.
  MODELFRAME& frame = *mesh.frame;
  const uint32_t colour = Argb(m.outlineColour.r, m.outlineColour.g, m.outlineColour.b, 1);
  for (int t = 0; t < mesh.def->triListCount; ++t) {
    if (only >= 0 && t != only) continue;
    MODELTRILISTDEF& list = frame.model->base->triLists[mesh.def->firstTriList + t];
    if (list.outlineIndexCount == 0) continue;
    if (DrawWithShaders(mesh, mesh.def->firstTriList + t, 1, false, shaderStages, &shaderSubmitted)) {
      fixedSubmitted = false;
      continue;
    }
    if (!fixedSubmitted) SubmitStages(fixedStages, false);
    fixedSubmitted = true;
    shaderSubmitted = false;
    if (!MV1_D3D9_BuildSysMemVertices(list) || !MV1_D3D9_BuildOutlineVertices(list)) continue;
    std::vector<int> copyFrames;
    const int copies = PackedCpuCopies(frame, list, copyFrames);
    for (int copy = 0; copy < std::max(copies, 1); ++copy) {
      if (list.kind != kModelVertexRigid)
        (void)BlendOnCpu(frame, mesh, list, copies > 0 ? copyFrames.data() : nullptr,
                         copy);  // Outlines are not lit: no normalise flag
      else if (mesh.shapePositions)
        CopyMorphed(mesh, list);
      auto* vertices = static_cast<OutlineVertex*>(list.outlinePositions);
      for (int v = 0; v < list.vertexCount; ++v) {
        const auto* head = reinterpret_cast<const SysVertexHead*>(static_cast<const uint8_t*>(list.sysMemVertices) +
                                                                  static_cast<size_t>(v) * list.sysMemStride);
        for (int k = 0; k < 3; ++k) vertices[v].position[k] = head->position[k] + head->normal[k] * width;
        vertices[v].diffuse = colour;
      }
      for (const D3DMATRIX& placement : Placements(frame, list)) {
        SetWorld(placement);
        DrawFromMemory(vertices, list.vertexCount, sizeof(OutlineVertex), list.outlineIndices, list.outlineIndexCount,
                       kOutlineFvf);
      }
    }
  }
}

}  // namespace

// The back end's own constants alone take part again.
int MV1_D3D9_EndDraw() {
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_SetActiveLayers(g_D3D9ShaderConstStore, 1);
  return 0;
}

int MV1_D3D9_BeginDraw(MODELHANDLE* model) {
  static constexpr ModelDrawStates kStates{
      Graphics_D3D9_BeginScene,
      Graphics_D3D9_StateCache_SetZEnable,
      Graphics_D3D9_StateCache_SetZWriteEnable,
      Graphics_D3D9_StateCache_SetZFunc,
      Graphics_D3D9_StateCache_SetDepthBias,
      Graphics_D3D9_StateCache_SetShadeMode,
      [](int value, int sampler) { return Graphics_D3D9_StateCache_SetMaxAnisotropy(value, sampler); },
      Graphics_D3D9_StateCache_SetFillMode,
      [] {
        // The next ordinary draw sets its own filtering and alpha test again, whatever the model left on the
        // samplers.
        g_D3D9DeviceState.draw_mode = 3;
        g_D3D9DrawCache.alpha_test_mode = -1;
        g_D3D9DrawCache.alpha_test_ref = 0;
        g_D3D9DeviceState.changed = 1;
      },
  };
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_SetActiveLayers(g_D3D9ShaderConstStore, 5);
  MV1_BeginModelDraw(*model, kStates);
  if (g_GraphicsCore.GraphicsShaderValid && MV1_ShadowMapsSet()) {
    // The light's matrices and allowances of the maps that the shaders read.
    Graphics_D3D9_ShadowMap_SetVertexConstants();
    Graphics_D3D9_ShadowMap_SetPixelConstants();
  }
  return 0;
}

int MV1_D3D9_DrawMesh(MODELMESH* mesh, int only) {
  if (!D3D9Api_IsDeviceCreated()) return 0;
  const D3D9BuiltInShaders& shaders = g_D3D9Shaders;
  g_MeshVariants = {shaders.lit_vertex_base, shaders.pixel_base, shaders.sm3_vertex_base, shaders.sm3_pixel_base};
  PreparedMaterial material{};
  if (!MV1_D3D9_PrepareMaterial(*mesh, &material)) return 0;
  MODELHANDLE& model = *mesh->frame->model;
  MODELFRAME& frame = *mesh->frame;
  if (!model.outlineOnly) {
    bool fixedStages = false, shaderStages = false;  // The stages are set again whenever a list switches paths.
    for (int t = 0; t < mesh->def->triListCount; ++t) {
      if (only >= 0 && t != only) continue;
      MODELTRILISTDEF& list = model.base->triLists[mesh->def->firstTriList + t];
      if (DrawWithShaders(*mesh, mesh->def->firstTriList + t, 0, material.specular, material.stages, &shaderStages)) {
        fixedStages = false;
        continue;
      }
      shaderStages = false;
      if (!fixedStages) {
        MV1_D3D9_PrepareStages(*mesh, material.stages, false, material.blendMode);
        // The caches refuse only without a device, and then nothing is drawn.
        (void)Graphics_D3D9_StateCache_SetDiffuseMaterialSource(mesh->def->usesVertexDiffuse || material.toon ? 1 : 0);
      }
      fixedStages = true;
      if (!MV1_D3D9_BuildSysMemVertices(list)) continue;
      std::vector<int> copyFrames;
      const int copies = PackedCpuCopies(frame, list, copyFrames);
      for (int copy = 0; copy < std::max(copies, 1); ++copy) {
        bool blendedScale = false;  // Blended lists sit under the identity: their own matrices say what scales.
        if (list.kind != kModelVertexRigid)
          blendedScale = BlendOnCpu(frame, *mesh, list, copies > 0 ? copyFrames.data() : nullptr, copy);
        else if (mesh->shapePositions)
          CopyMorphed(*mesh, list);
        for (const D3DMATRIX& placement : Placements(frame, list)) {
          SetWorld(placement);
          if (material.toon)
            MV1_D3D9_LightVerticesInSoftware(*mesh, list, placement, blendedScale || NeedsNormalising(placement),
                                             material);
          DrawFromMemory(list.sysMemVertices, list.vertexCount, list.sysMemStride, list.indices, list.indexCount,
                         SysFvf(*list.mesh));
        }
      }
    }
  }
  const MODELMATERIALDEF& m = *mesh->material;
  if (!model.noOutline && material.toon && !g_ShadowMaps.drawingActive &&
      (m.outlineWidth > 1e-6f || m.outlineDotWidth > 1e-6f))
    DrawOutline(*mesh, only);
  return Graphics_D3D9_StateCache_SetLightingEnable(g_GraphicsCore.lightingOff ? 0 : 1);
}

}  // namespace ReZev
