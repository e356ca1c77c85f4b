// Model drawing on Direct3D 11: material, textures and the shader pair of every triangle list, then one world
// matrix, a bone palette or vertices skinned on the CPU, and indexed draws from the shared buffers; toon materials
// get an outline pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_targets.h"
#include "library/d3d11/d3d11_shaders.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_state_objects.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/d3d11/d3d11_transfer.h"
#include "library/d3d11/d3d11_vertex_batch.h"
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
#include "library/model/model_d3d11_shader_layout.h"
#include "library/model/model_draw.h"
#include "library/model/model_state.h"

namespace ReZev {
namespace {

constexpr float kInvisibleAlpha = 1e-7f;
constexpr float kMinOutline = 1e-6f;
constexpr int kPixelSlots = 11;

struct ModelShaders {
  std::unordered_map<int, ID3D11VertexShader*> vertex;
  std::unordered_map<int, ID3D11PixelShader*> pixel;
  int64_t draws = 0;
};
ModelShaders g_Shaders;

[[nodiscard]] bool DeviceMissing() { return !D3D11Api_IsDeviceCreated(); }

void CountDraw() {
  ++g_Shaders.draws;
  ++g_GraphicsSystem.drawCallCount;
}

// The three rows of a 3 x 4 matrix in floats.
struct FloatRows {
  float m[3][4];
};

[[nodiscard]] FloatRows FrameRows(const MATRIX3X4& matrix, bool shadowFlag, bool* viewReplaced) {
  FloatRows rows;
  MV1_CameraRelativeRows(matrix, shadowFlag, rows.m, viewReplaced);
  return rows;
}

void WriteWorld(const FloatRows& rows) {
  D3D11CONSTANTBUFFER* base = D3D11ConstantBuffer(D3D11_CB_VS_BASE);
  if (!base) return;
  for (int r = 0; r < 3; ++r) std::memcpy(base->Register(kVsBaseWorld + r), rows.m[r], 16);
  base->changed = 1;
}

void WritePalette(int slot, const FloatRows& rows) {
  D3D11CONSTANTBUFFER* skin = D3D11ConstantBuffer(D3D11_CB_VS_SKIN);
  if (!skin || slot < 0 || slot >= kModelPaletteMatrices) return;
  for (int r = 0; r < 3; ++r) std::memcpy(skin->Register(slot * 3 + r), rows.m[r], 16);
  skin->changed = 1;
}

// The GPU's view becomes the identity while the rows carry the camera; the lights stay placed by the camera, as the
// vertices now are: the camera's view places them, then the identity takes the view's rows.
void SetIdentityView(bool replaced) {
  if (!replaced) return;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetViewMatrix(g_Transform.viewF);
  D3D11CONSTANTBUFFER* base = D3D11ConstantBuffer(D3D11_CB_VS_BASE);
  if (!base) return;
  for (int c = 0; c < 3; ++c) {
    float* r = base->Register(kVsBaseView + c);
    for (int k = 0; k < 4; ++k) r[k] = k == c ? 1.0f : 0.0f;
  }
  base->changed = 1;
}

void RestoreView(bool replaced) {
  // The cache refuses only without a device, when there is nothing to draw.
  if (replaced) (void)Graphics_D3D11_StateCache_SetViewMatrix(g_Transform.viewF);
}

[[nodiscard]] int BlendModeFor(const MODELMESH& mesh, const MODELHANDLE& model, int* companion) {
  *companion = g_DrawSettings.keepDestAlpha;
  const int mode = MV1_MeshBlendMode(mesh);
  switch (mode) {
    case 0:
    case 4:
    case 10:
    case 11:
    case 14:
      if (*companion) *companion = 1;
      return mode;
    case 1:
      return model.multiplyAlpha ? 17 : 1;
    case 2:
      return model.multiplyAlpha ? 18 : 2;
    case 3:
      return 16;
    default:
      return -1;  // Leaves the blend state as it is.
  }
}

void SetFactorAddBlend(const MODELMESH& mesh, const MODELHANDLE& model) {
  const float factor[4] = {1.0f, 1.0f, 1.0f, static_cast<float>(MV1_MeshBlendParam(mesh)) * mesh.opacity / 255.0f};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetFactorColor(factor);
  (void)SetAddColor(mesh.material->addColour[0], mesh.material->addColour[1], mesh.material->addColour[2]);
  int companion = 0;
  const int mode = BlendModeFor(mesh, model, &companion);
  // The cache refuses only without a device, when there is nothing to draw.
  if (mode >= 0) (void)Graphics_D3D11_StateCache_SetBlend(mode, 0, 0, 0, 0, 0, 0, 0, companion);
}

[[nodiscard]] D3D11COLOR Colour(const ColourF& c) { return {c.r, c.g, c.b, c.a}; }
[[nodiscard]] D3D11COLOR Scaled(const ColourF& c, const ColourF& s) {
  return {c.r * s.r, c.g * s.g, c.b * s.b, c.a * s.a};
}

[[nodiscard]] ID3D11ShaderResourceView* ViewOfGraph(HandleValue graph) {
  const GRAPHTEXTILE* tile = MV1_GraphFirstTile(graph);
  D3D11GRAPHTEXTURE* texture = tile ? Graphics_D3D11_GraphTexture(*tile) : nullptr;
  return texture ? texture->view : nullptr;
}

}  // namespace

int64_t MV1_D3D11_DrawCount() { return g_Shaders.draws; }

namespace {

[[nodiscard]] ID3D11ShaderResourceView* MV1_D3D11_GraphTextureView(int graph) { return ViewOfGraph(graph); }
[[nodiscard]] ID3D11ShaderResourceView* MV1_D3D11_WhiteTextureView() { return ViewOfGraph(MV1_WhiteTexture()); }
[[nodiscard]] ID3D11ShaderResourceView* MV1_D3D11_ModelTextureView(const MODELTEXTURE& slot) {
  return ViewOfGraph(MV1_SlotGraph(slot));
}

}  // namespace

void MV1_D3D11_ReleaseShaderObjects() {
  // The reference count left is the other holders' business.
  for (auto& [key, shader] : g_Shaders.vertex) (void)D3D11Api_ReleaseVertexShader(shader);
  for (auto& [key, shader] : g_Shaders.pixel) (void)D3D11Api_ReleasePixelShader(shader);
  g_Shaders.vertex.clear();
  g_Shaders.pixel.clear();
}

namespace {

enum class PixelFamily { Unlit, Lit, Outline, ShadowMap };

struct ShaderKeys {
  int kind;  // 0 to 2.
  int normalMap;
  int outline;
  int fog;
  PixelFamily family;
  int toon;
  int alphaTest;
  int lights[kD3D11Lights];
  int shadow;  // Lit with shadow maps in use: receives their shadows.
};

using Group = ModelD3D11ShaderGroup;
constexpr int kVertexCodeStart = ModelD3D11ShaderGroupStart(Group::Vertex);
constexpr int kVertexShadowStart = ModelD3D11ShaderGroupStart(Group::VertexShadow);

// The input layout of a pair is checked against the pair's first vertex shader.
[[nodiscard]] int VertexSlot(const ShaderKeys& k) {
  const int pair = k.normalMap * 3 + k.kind;
  if (k.shadow) return kVertexShadowStart + pair * kModelD3D11VertexShadowPerPair + k.fog;
  return kVertexCodeStart + pair * kModelD3D11VertexPerPair + k.outline * 4 + k.fog;
}

constexpr int kPixelOutline = ModelD3D11ShaderGroupStart(Group::PixelOutline),
              kPixelShadowMap = ModelD3D11ShaderGroupStart(Group::PixelShadowMap),
              kPixelSpecial = ModelD3D11ShaderGroupStart(Group::PixelSpecial),
              kPixelUnlit = ModelD3D11ShaderGroupStart(Group::PixelUnlit),
              kPixelLitByClass = ModelD3D11ShaderGroupStart(Group::PixelLitByClass),
              kPixelLitByMask = ModelD3D11ShaderGroupStart(Group::PixelLitByMask);
// The two lit groups again for receiving shadows, in the same order.
constexpr int kPixelShadowOffset = ModelD3D11ShaderGroupStart(Group::PixelShadowByClass) - kPixelLitByClass;
static_assert(ModelD3D11ShaderGroupStart(Group::PixelShadowByMask) - kPixelLitByMask == kPixelShadowOffset);
static_assert(kModelD3D11ShaderGroupsEnd <= kD3D11ModelShaderCount);

// `byClass` takes the family keyed by the classes of the first three lights even where a later slot is lit.
[[nodiscard]] int PixelSlot(const ShaderKeys& k, int materialType, bool byClass = false) {
  const int tail = k.toon * 2 + k.alphaTest;
  switch (k.family) {
    case PixelFamily::Outline:
      return kPixelOutline + k.alphaTest;
    case PixelFamily::ShadowMap:
      return kPixelShadowMap + tail;
    case PixelFamily::Unlit:
      return materialType >= 3 && materialType <= 8 ? kPixelSpecial + (materialType - 3) * 2 + k.alphaTest
                                                    : kPixelUnlit + tail;
    case PixelFamily::Lit:
      break;
  }
  if (!byClass && (k.lights[3] || k.lights[4] || k.lights[5])) {
    int mask = 0;
    for (int i = 0; i < kD3D11Lights; ++i) mask |= k.lights[i] ? 1 << i : 0;
    return kPixelLitByMask + mask * kModelD3D11PixelVariants + tail + (k.shadow ? kPixelShadowOffset : 0);
  }
  const auto lightClass = [](int kind) { return kind == 3 ? 2 : kind == 0 ? 0 : 1; };
  const int classes = lightClass(k.lights[0]) * 9 + lightClass(k.lights[1]) * 3 + lightClass(k.lights[2]);
  return kPixelLitByClass + classes * kModelD3D11PixelVariants + tail + (k.shadow ? kPixelShadowOffset : 0);
}

[[nodiscard]] ShaderKeys Keys(const MODELMESH& mesh, int kind, int pass) {
  const MODELMATERIALDEF& material = *mesh.material;
  const D3D11DEVICESTATE& state = g_D3D11DeviceState;
  ShaderKeys k{};
  k.kind = kind == kModelVertexSkinFree ? 0 : kind;
  k.normalMap = material.normalMapCount > 0 ? 1 : 0;
  k.outline = pass;
  k.fog = state.fog ? std::clamp(state.fogMode, 0, 3) : 0;
  k.alphaTest = Graphics_D3D11_NeedAlphaTestShader(material.alphaTest, material.alphaFunction);
  if (g_ShadowMaps.drawingActive) {
    k.family = PixelFamily::ShadowMap;
    k.fog = 0;
  } else if (pass) {
    k.family = PixelFamily::Outline;
  } else if (material.type >= 3) {
    k.family = PixelFamily::Unlit;
    k.fog = 0;
  } else if (state.lighting) {
    k.family = PixelFamily::Lit;
    k.toon = material.type == 1 || material.type == 2 ? material.type : 0;
    for (int i = 0; i < kD3D11Lights; ++i)
      k.lights[i] =
          state.lightEnabled[static_cast<size_t>(i)] ? std::clamp(state.lights[static_cast<size_t>(i)].type, 0, 3) : 0;
    k.shadow = MV1_ShadowMapsSet() ? 1 : 0;
  } else {
    k.family = PixelFamily::Unlit;
  }
  return k;
}

[[nodiscard]] int MV1_D3D11_ShaderSetup(const MODELMESH& mesh, int kind, int pass) {
  const MODELMATERIALDEF& material = *mesh.material;
  if (material.alphaTest) {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetAlphaTestRef(material.alphaReference);
    (void)Graphics_D3D11_StateCache_SetAlphaTestMode(static_cast<D3D11_COMPARISON_FUNC>(material.alphaFunction));
  } else {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetAlphaTestRef(-1);
  }
  const ShaderKeys keys = Keys(mesh, kind, pass);
  // The first family: a light beyond the first three slots.
  const bool perPixelFamily =
      keys.family == PixelFamily::Lit && (keys.lights[3] != 0 || keys.lights[4] != 0 || keys.lights[5] != 0);
  ID3D11VertexShader*& vertex = g_Shaders.vertex[VertexSlot(keys)];
  if (!vertex) {
    const bool unpacked = Graphics_D3D11_ShaderCode_Model_Unpack() != 0;
    const SHADERCODEINFO& code = g_D3D11ModelShaderCode[static_cast<size_t>(VertexSlot(keys))];
    if (!unpacked || code.size == 0 || D3D11Api_CreateVertexShader(code.code, code.size, nullptr, &vertex) != kS_OK) {
      vertex = nullptr;
      (void)LogWriteUtf16(perPixelFamily ? u"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その１\n"
                                         : u"MV1_D3D11_ShaderSetup で頂点シェーダーの作成に失敗しました その２\n");
      return 0;
    }
  }
  int pixelSlot = PixelSlot(keys, material.type);
  // A lit draw whose first family has no pixel shader for the keys takes the second family's.
  const bool unpacked = Graphics_D3D11_ShaderCode_Model_Unpack() != 0;
  if (perPixelFamily && unpacked && g_D3D11ModelShaderCode[static_cast<size_t>(pixelSlot)].size == 0)
    pixelSlot = PixelSlot(keys, material.type, true);
  const bool secondFamily = perPixelFamily && pixelSlot == PixelSlot(keys, material.type, true);
  ID3D11PixelShader*& pixel = g_Shaders.pixel[pixelSlot];
  if (!pixel) {
    const SHADERCODEINFO& code = g_D3D11ModelShaderCode[static_cast<size_t>(pixelSlot)];
    if (!unpacked || code.size == 0 || D3D11Api_CreatePixelShader(code.code, code.size, nullptr, &pixel) != kS_OK) {
      pixel = nullptr;
      (void)LogWriteUtf16(perPixelFamily && !secondFamily
                              ? u"MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その１\n"
                              : u"MV1_D3D11_ShaderSetup でピクセルシェーダーの作成に失敗しました その２\n");
      return 0;
    }
  }
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetVertexShader(vertex, 1);
  (void)Graphics_D3D11_StateCache_ClearGeometryShader();
  (void)Graphics_D3D11_StateCache_SetPixelShader(pixel, 1);
  if (Graphics_D3D11_InputLayout_Model_Create(keys.normalMap, keys.kind) != 0) return 0;
  ID3D11InputLayout* layout = Graphics_D3D11_InputLayout_Model(keys.normalMap, keys.kind);
  if (!layout) return 0;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetInputLayout(layout);
  return 1;
}

// The pixel shaders read, beside the vertex-colour switches, how a toon material's gradations and sphere map apply
// (z the gradations' modes: 1 the diffuse one modulates, 2 the specular one; w the sphere map's: 1 add, 2 modulate),
// or a standard material's second texture (w: 1 add, 2 modulate, 3 modulate twice, 4 blend by its alpha).
void SetSurfaceSwitches(const MODELMATERIALDEF& material) {
  D3D11CONSTANTBUFFER* base = D3D11ConstantBuffer(D3D11_CB_VS_BASE);
  if (!base) return;
  float* r = base->Register(kVsBaseMaterialSources);
  int modes = 0, mode = 0;
  if (material.type == 1 || material.type == 2) {
    modes = (material.toonDiffuseBlendMode == 2 ? 1 : 0) |
            (material.type == 1 && material.toonSpecularBlendMode == 2 ? 2 : 0);
    if (material.type == 2 && material.sphereMap >= 0 && material.sphereMode >= 1 && material.sphereMode <= 2)
      mode = material.sphereMode;
  } else if (material.textureCount >= 2) {
    mode = material.subTextureMode >= 1 && material.subTextureMode <= 3 ? material.subTextureMode : 4;
  }
  if (r[2] == static_cast<float>(modes) && r[3] == static_cast<float>(mode)) return;
  r[2] = static_cast<float>(modes);
  r[3] = static_cast<float>(mode);
  base->changed = 1;
}

[[nodiscard]] bool MV1_D3D11_SetMeshMaterial(const MODELMESH& mesh) {
  const MODELMATERIALDEF& material = *mesh.material;
  const MODELHANDLE& model = *mesh.frame->model;
  D3D11MATERIAL out{};
  float alpha = material.diffuse.a;
  if (mesh.colourSet) {
    out = {Scaled(material.diffuse, mesh.colour.diffuse), Scaled(material.ambient, mesh.colour.ambient),
           Scaled(material.specular, mesh.colour.specular), Scaled(material.emissive, mesh.colour.emissive),
           material.power};
    alpha *= mesh.colour.diffuse.a;
  } else {
    out = {Colour(material.diffuse), Colour(material.ambient), Colour(material.specular), Colour(material.emissive),
           material.power};
  }
  if (alpha <= kInvisibleAlpha) return false;
  const ColourF& global = material.globalAmbient;
  const float ambient[4] = {global.r, global.g, global.b, global.a};
  std::copy_n(ambient, 4, g_GraphicsCore.globalAmbient);
  g_GraphicsCore.materialChanged = 1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetMaterial(out);
  g_D3D11DeviceState.changed = 1;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetCullMode(g_ShadowMaps.drawingActive ? 0 : mesh.def->cullMode);
  SetFactorAddBlend(mesh, model);
  const bool specular =
      mesh.def->usesVertexSpecular || out.specular.r > 1e-5f || out.specular.g > 1e-5f || out.specular.b > 1e-5f;
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetSpecularEnable(specular ? 1 : 0);
  (void)Graphics_D3D11_StateCache_SetDiffuseMaterialSource(mesh.def->usesVertexDiffuse ? 1 : 0);
  (void)Graphics_D3D11_StateCache_SetSpecularMaterialSource(mesh.def->usesVertexSpecular ? 1 : 0);
  SetSurfaceSwitches(material);
  return true;
}

// The sampler of a model texture's slot follows the slot's own addressing and filter.
void SetSampler(int slot, const MODELTEXTUREDEF* def) {
  if (!def) return;
  static constexpr uint32_t kFilters[] = {kD3D11_FILTER_MIN_MAG_MIP_POINT, kD3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                          kD3D11_FILTER_ANISOTROPIC};
  const auto address = [](int mode) {
    return mode >= 1 && mode <= 5 ? static_cast<D3D11_TEXTURE_ADDRESS_MODE>(mode) : D3D11_TEXTURE_ADDRESS_MODE::WRAP;
  };
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetTextureAddressUVW(address(def->addressU), address(def->addressV),
                                                       D3D11_TEXTURE_ADDRESS_MODE::CLAMP, slot);
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetSamplerFilter(kFilters[std::clamp(def->filter, 0, 2)], slot);
}

[[nodiscard]] ID3D11ShaderResourceView* ModelSlotView(const MODELHANDLE& model, int index, int slot) {
  if (!model.textures || index < 0 || index >= model.base->textureCount) return nullptr;
  const MODELTEXTURE& texture = model.textures[index];
  SetSampler(slot, texture.def);
  return MV1_D3D11_ModelTextureView(texture);
}

[[nodiscard]] ID3D11ShaderResourceView* RampView(const MODELHANDLE& model, int index, int slot, bool rampForNegative) {
  if (index >= 0) return ModelSlotView(model, index, slot);
  return rampForNegative ? MV1_D3D11_GraphTextureView(MV1_GetRampTexture(index == -2 ? -2 : -1))
                         : MV1_D3D11_WhiteTextureView();
}

void MV1_D3D11_SetMeshTextures(const MODELMESH& mesh) {
  const MODELMATERIALDEF& material = *mesh.material;
  const MODELHANDLE& model = *mesh.frame->model;
  ID3D11ShaderResourceView* views[kPixelSlots] = {};
  const MODELTEXTUREDEF* diffuseDef = MV1_DiffuseTextureDef(mesh);
  const float scaleU = diffuseDef ? diffuseDef->scaleU : 1.0f, scaleV = diffuseDef ? diffuseDef->scaleV : 1.0f;
  Matrix4 transform;
  (void)SetMatrixIdentity(&transform);  // writes its output; 0 for a real one
  const bool scaled = std::fabs(scaleU - 1.0f) > 1e-4f || std::fabs(scaleV - 1.0f) > 1e-4f;
  if (mesh.frame->textureTransformUse || scaled) {
    if (mesh.frame->textureTransformUse) std::memcpy(transform.m, mesh.frame->textureTransform, sizeof transform.m);
    transform.m[0][0] *= scaleU;
    transform.m[1][1] *= scaleV;
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetTextureTransform(1, transform);
  } else {
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetTextureTransform(0, transform);
  }
  g_Transform.textureTransformApplied = 0;  // The next ordinary draw sends its own transform again.
  views[0] = material.textureCount > 0 ? ModelSlotView(model, material.texture, 0) : MV1_D3D11_WhiteTextureView();
  if (!views[0]) views[0] = MV1_D3D11_WhiteTextureView();
  if (material.normalMapCount > 0) views[1] = ModelSlotView(model, material.normalMap, 1);
  views[2] =
      material.specularMapCount > 0 ? ModelSlotView(model, material.specularMap, 2) : MV1_D3D11_WhiteTextureView();
  if (material.type == 1 || material.type == 2) {
    views[3] = RampView(model, material.toonDiffuseGradation, 3, material.type == 1);
    views[4] = RampView(model, material.toonSpecularGradation, 4, true);
    if (material.sphereMap >= 0) {
      views[5] = ModelSlotView(model, material.sphereMap, 5);
      if (!views[5])
        views[5] =
            material.sphereMode == 2 ? MV1_D3D11_WhiteTextureView() : MV1_D3D11_GraphTextureView(MV1_BlackTexture());
    }
    // Both gradations are read by a strength from 0 to 1, which wrapping would blend with the other end.
    for (int slot = 3; slot <= 4; ++slot) {
      // The cache refuses only without a device, when there is nothing to draw.
      (void)Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE::CLAMP, slot);
      (void)Graphics_D3D11_StateCache_SetSamplerFilter(kD3D11_FILTER_MIN_MAG_MIP_LINEAR, slot);
    }
    // The volume that brings a colour to full brightness with its hue and saturation kept.
    views[6] = Graphics_D3D11_MaxBrightVolumeTextureView();
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetTextureAddressUVW(
        D3D11_TEXTURE_ADDRESS_MODE::CLAMP, D3D11_TEXTURE_ADDRESS_MODE::CLAMP, D3D11_TEXTURE_ADDRESS_MODE::CLAMP, 6);
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetSamplerFilter(kD3D11_FILTER_MIN_MAG_MIP_LINEAR, 6);
  }
  if (material.textureCount >= 2) views[7] = ModelSlotView(model, material.subTexture, 7);
  for (int i = 0; i < kShadowMapUseSlots; ++i) {
    SHADOWMAPDATA* shadow = g_ShadowMaps.use[i] > 0 ? GetShadowMapData(g_ShadowMaps.use[i]) : nullptr;
    if (!shadow || g_ShadowMaps.drawingActive) continue;
    views[8 + i] = Graphics_D3D11_ShadowMap_TextureView(shadow);
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetTextureAddressUVW(
        D3D11_TEXTURE_ADDRESS_MODE::CLAMP, D3D11_TEXTURE_ADDRESS_MODE::CLAMP, D3D11_TEXTURE_ADDRESS_MODE::CLAMP, 8 + i);
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetSamplerFilter(kD3D11_FILTER_MIN_MAG_MIP_LINEAR, 8 + i);
  }
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetPSShaderResources(0, kPixelSlots, views);
}

void MV1_D3D11_SetFrameWorldMatrix(const MATRIX3X4& matrix, bool shadowFlag, bool* viewReplaced) {
  WriteWorld(FrameRows(matrix, shadowFlag, viewReplaced));
  SetIdentityView(*viewReplaced);
}

void MV1_D3D11_SetSkinMatrices(const MODELFRAME& frame, const MODELTRILISTDEF& list, bool shadowFlag,
                               bool* viewReplaced) {
  for (int b = 0; b < list.boneCount && b < kModelPaletteMatrices; ++b) {
    const int index = list.bones[b];
    if (!frame.boneMatrices || index < 0 || index >= frame.def->boneCount) continue;
    WritePalette(b, FrameRows(*frame.boneMatrices[index], shadowFlag, viewReplaced));
  }
  SetIdentityView(*viewReplaced);
}

[[nodiscard]] int MV1_D3D11_SoftwareSkin(const MODELMESH& owner, MODELTRILISTDEF& list, const MODELTRILISTBUFFER* own) {
  if (list.skinnedThisDraw) return 0;
  const MODELFRAME& frame = *owner.frame;
  const MODELMESHDEF& mesh = *list.mesh;
  const MODELBASEHANDLE& base = *frame.model->base;
  const int stride = MV1_D3D11_VertexStride(MV1_D3D11_NormalMapped(base, list) ? 1 : 0, 0);
  if (!list.skinVertexBlock) {
    list.skinVertexBlock = MemAlloc(static_cast<size_t>(list.vertexCount) * stride);
    if (!list.skinVertexBlock) return -1;
    (void)MV1_D3D11_WriteListVertices(static_cast<uint8_t*>(list.skinVertexBlock), base, list, 0, 0, nullptr,
                                      nullptr);  // The block holds exactly the list.
  }
  // A morphed mesh is skinned from its morphed positions and normals alike.
  const auto* morphed = own && own->positions ? static_cast<const float(*)[3]>(own->positions) : nullptr;
  const float(*morphedNormals)[3] = morphed ? owner.shapeNormals : nullptr;
  const auto add = [&](int bone, double weight, double m[3][4]) { MV1_AddFrameBone(frame, list, bone, weight, m); };
  for (int v = 0; v < list.vertexCount; ++v) {
    const MODELMESHVERTEX& vertex = mesh.vertices[list.vertexIndices[v]];
    const MODELPOSITION& place = mesh.positions[vertex.position];
    double blended[3][4];
    MV1_BlendVertexMatrix(list, place, blended, add);
    const float* p = morphed ? morphed[v] : place.position;
    const float* n = morphedNormals ? morphedNormals[vertex.normal] : mesh.normals[vertex.normal].normal;
    float out[6];
    MV1_PlaceVertex(blended, p, n, out, out + 3);
    std::memcpy(static_cast<uint8_t*>(list.skinVertexBlock) + static_cast<size_t>(v) * stride, out, sizeof out);
  }
  list.skinnedThisDraw = 1;
  auto* objects = list.buffer ? static_cast<MODELD3D11BUFFERS*>(list.buffer->objects) : nullptr;
  if (objects && objects->vertices) {
    const auto first = static_cast<uint32_t>(static_cast<size_t>(list.firstVertex) * stride);
    const D3D11_BOX box{first, 0, 0, first + static_cast<uint32_t>(static_cast<size_t>(list.vertexCount) * stride),
                        1,     1};
    D3D11Api_UpdateSubresource(objects->vertices, 0, &box, list.skinVertexBlock, 0, 0);
  }
  return 0;
}

void MV1_D3D11_SetOutlineMaterial(const MODELMESH& mesh, float width) {
  const MODELMATERIALDEF& material = *mesh.material;
  g_GraphicsCore.materialChanged = 1;
  const D3D11COLOR outline{material.outlineColour.r, material.outlineColour.g, material.outlineColour.b, 1.0f};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetMaterial({outline, {}, {}, {}, 0.0f});
  (void)Graphics_D3D11_StateCache_SetOutlineWidth(width);
  (void)Graphics_D3D11_StateCache_SetCullMode(2);  // Front faces culled: the enlarged back faces form the outline.
  SetFactorAddBlend(mesh, *mesh.frame->model);
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetSpecularEnable(0);
}

}  // namespace

int MV1_D3D11_BeginDraw(MODELHANDLE* model) {
  static constexpr ModelDrawStates kStates{
      nullptr,
      Graphics_D3D11_StateCache_SetZEnable,
      Graphics_D3D11_StateCache_SetZWriteEnable,
      [](int function) { return Graphics_D3D11_StateCache_SetZFunc(static_cast<D3D11_COMPARISON_FUNC>(function)); },
      Graphics_D3D11_StateCache_SetDepthBias,
      nullptr,
      Graphics_D3D11_StateCache_SetMaxAnisotropy,
      [](int mode) { return Graphics_D3D11_StateCache_SetFillMode(static_cast<D3D11_FILL_MODE>(mode)); },
      [] {
        g_D3D11DeviceState.drawMode = 3;
        g_D3D11DrawCache.alphaTestMode = -1;
        g_D3D11DrawCache.alphaTestRef = 0;
        g_D3D11DeviceState.changed = 1;
      },
  };
  MV1_BeginModelDraw(*model, kStates);
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetPSModelSwitch(model->multiplyAlpha ? 1 : 0);
  if (MV1_ShadowMapsSet()) {  // The light's matrices and allowances of the maps that the draw reads.
    Graphics_D3D11_ShadowMap_SetVertexConstants();
    Graphics_D3D11_ShadowMap_SetPixelConstants();
  }
  return 0;
}

namespace {

struct ListDraw {
  ID3D11Buffer* vertices;
  int baseVertex;
};

// Binds the index buffer and the vertex buffer the list draws from: the Model's own (shapes) or the shared one.
[[nodiscard]] ListDraw BindListBuffers(const MODELHANDLE& model, int index, const MODELTRILISTDEF& list) {
  auto* objects = static_cast<MODELD3D11BUFFERS*>(list.buffer->objects);
  const MODELTRILISTBUFFER* own = model.triListBuffers ? &model.triListBuffers[index] : nullptr;
  ListDraw draw{objects->vertices, list.firstVertex};
  if (own && own->vertexBuffer) draw = {static_cast<ID3D11Buffer*>(own->vertexBuffer), 0};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetIndexBuffer(objects->indices, DXGI_FORMAT::R16_UINT);
  (void)Graphics_D3D11_StateCache_SetVertexBuffer(draw.vertices, static_cast<uint32_t>(list.buffer->stride));
  return draw;
}

void Draw(int indexCount, int firstIndex, int baseVertex) {
  (void)Graphics_D3D11_StateCache_Commit();  // Always 0: it builds what is dirty before the draw.
  D3D11Api_DrawIndexed(static_cast<uint32_t>(indexCount), static_cast<uint32_t>(firstIndex), baseVertex);
  CountDraw();
}

// Draws every (or the one asked) triangle list of the mesh in one pass: 0 ordinary, 1 outline.
void DrawLists(MODELMESH& mesh, int only, int pass, bool shadowFlag) {
  MODELHANDLE& model = *mesh.frame->model;
  MODELBASEHANDLE& base = *model.base;
  MODELFRAME& frame = *mesh.frame;
  for (int t = 0; t < mesh.def->triListCount; ++t) {
    if (only >= 0 && t != only) continue;
    const int index = mesh.def->firstTriList + t;
    MODELTRILISTDEF& list = base.triLists[index];
    if (!list.buffer) continue;
    const int count = pass ? list.outlineIndexCount : list.indexCount;
    if (count <= 0) continue;
    const bool packed = base.copiesPerDraw > 0 && list.kind != kModelVertexSkinFree;
    // A list whose bones do not fit the palette is refused rather than drawn with wrapped indices, packed or not.
    if (list.kind != kModelVertexRigid && list.kind != kModelVertexSkinFree && list.boneCount > kModelPaletteMatrices)
      continue;
    int copyFrames[kModelPaletteMatrices];
    const int perCopy = packed ? MV1_PackedMatrixFrames(frame, list, copyFrames) : 0;
    if (packed && (perCopy < 0 || !model.packedMatrices)) continue;
    const int kind = list.kind == kModelVertexRigid && base.copiesPerDraw > 0 ? int{kModelVertexSkin4} : int{list.kind};
    if (!MV1_D3D11_ShaderSetup(mesh, kind, pass)) continue;
    const ListDraw bound = BindListBuffers(model, index, list);
    const int first = pass ? list.firstOutlineIndex : list.firstIndex;
    bool viewReplaced = false;
    if (packed) {
      // Packed copies: a batch never passes what the buffer stores; a Model's own shape buffer holds one copy.
      const int batch =
          bound.baseVertex == 0 && bound.vertices != static_cast<MODELD3D11BUFFERS*>(list.buffer->objects)->vertices
              ? 1
              : MV1_PackedBatch(base, list);
      for (int done = 0; done < model.packedCopies;) {
        const int n = std::min(model.packedCopies - done, batch);
        for (int c = 0; c < n; ++c) {
          for (int b = 0; b < perCopy; ++b) {
            const float(&m)[3][4] = model.packedMatrices[(done + c) * base.frameCount + copyFrames[b]];
            FloatRows rows;
            std::memcpy(rows.m, m, sizeof rows.m);
            WritePalette(c * perCopy + b, rows);
          }
        }
        Draw(n * count, first, bound.baseVertex);
        done += n;
      }
      continue;
    }
    switch (list.kind) {
      case kModelVertexRigid:
        MV1_D3D11_SetFrameWorldMatrix(frame.matrix, shadowFlag, &viewReplaced);
        break;
      case kModelVertexSkin4:
      case kModelVertexSkin8:
        MV1_D3D11_SetSkinMatrices(frame, list, shadowFlag, &viewReplaced);
        break;
      default: {
        FloatRows identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        WriteWorld(identity);
        // Without its vertex block the list is drawn from the GPU buffer with its last contents.
        (void)MV1_D3D11_SoftwareSkin(mesh, list, model.triListBuffers ? &model.triListBuffers[index] : nullptr);
        break;
      }
    }
    Draw(count, first, bound.baseVertex);
    RestoreView(viewReplaced);
  }
}

}  // namespace

int MV1_D3D11_DrawMesh(MODELMESH* mesh, int triList) {
  if (DeviceMissing()) return 0;
  const bool shadowFlag = MV1_DoublePrecisionShadowMaps();
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY::TRIANGLELIST);
  if (!MV1_D3D11_SetMeshMaterial(*mesh)) return 0;
  MV1_D3D11_SetMeshTextures(*mesh);
  MODELHANDLE& model = *mesh->frame->model;
  for (int t = 0; t < mesh->def->triListCount; ++t)
    model.base->triLists[mesh->def->firstTriList + t].skinnedThisDraw = 0;
  if (!model.outlineOnly) DrawLists(*mesh, triList, 0, shadowFlag);
  const MODELMATERIALDEF& material = *mesh->material;
  if (!model.noOutline && (material.type == 1 || material.type == 2) && !g_ShadowMaps.drawingActive &&
      (material.outlineWidth > kMinOutline || material.outlineDotWidth > kMinOutline)) {
    MV1_D3D11_SetOutlineMaterial(*mesh, MV1_OutlineWidth(*mesh));
    ID3D11ShaderResourceView* white = MV1_D3D11_WhiteTextureView();
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetPSShaderResources(0, 1, &white);
    DrawLists(*mesh, triList, 1, shadowFlag);
  }
  return 0;
}

int MV1_D3D11_EndDraw() {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetWorldMatrix(g_Transform.worldF);
  return 0;
}

}  // namespace ReZev
