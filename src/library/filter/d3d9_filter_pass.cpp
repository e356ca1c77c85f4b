/*
 * Draws one filter or blend pass as a single textured quad through a Direct3D 9 pixel shader. A
 * pass first picks its shader, then fetches it from a cache keyed by shader descriptor, works out
 * source, destination and second-texture rectangles, uploads its constants and draws a
 * two-triangle strip. Checks that can refuse a pass come before the first change of device state,
 * and the draw result is returned only after the textures, shader and constants have been cleared.
 * The cached shaders live across passes until the release function empties the map.
 */
#include "library/filter/d3d9_filter_pass.h"

#include <map>
#include <string>
#include <utility>

#include "library/base/log.h"
#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/d3d9/d3d9_state_cache.h"
#include "library/d3d9/d3d9_types.h"
#include "library/filter/graph_filter.h"
#include "library/filter/shader_constants.h"
#include "library/graphics/graphics_back_end.h"

namespace ReZev {
namespace {

constexpr int kPixelFloat = 3, kFilterLayer = 1, kBothLayers = 3;
// The flags must describe the matching vertex struct field by field: here 16 bytes of position and
// rhw, two 4-byte colours and two pairs of 8 bytes, 40 in all.
constexpr uint32_t kBuiltFvf = D3DFVF::XYZRHW | D3DFVF::DIFFUSE | D3DFVF::SPECULAR | (2u << D3DFVF::TEXCOUNT_SHIFT);
constexpr uint32_t kExplicitFvf = D3DFVF::XYZRHW | D3DFVF::DIFFUSE | (8u << D3DFVF::TEXCOUNT_SHIFT);

// The built vertex: position, rhw, two colours and two coordinate pairs.
struct BuiltVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
// The struct size is also the stride handed to the draw call, so padding or an added field would
// shift what the device reads for every vertex after the first.
static_assert(sizeof(BuiltVertex) == 40);
// The explicit vertex: position, rhw, one colour and eight coordinate pairs.
struct ExplicitVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float uv[8][2];
};
static_assert(sizeof(ExplicitVertex) == 84);

// Each entry owns one shader reference, given up in Graphics_D3D9_Filter_ReleaseShaders.
std::map<std::string, IDirect3DPixelShader9*> g_D3D9FilterShaders;

// The file name serves only the log message. A failure is not cached, so the next pass with the
// same descriptor tries, and logs, again.
IDirect3DPixelShader9* PixelShader(const std::string& descriptor, const std::string& fileName) {
  if (auto found = g_D3D9FilterShaders.find(descriptor); found != g_D3D9FilterShaders.end()) return found->second;
  IDirect3DPixelShader9* shader = nullptr;
  if (descriptor.empty() || D3D9Api_CreatePixelShader(descriptor.data(), descriptor.size(), &shader) != kD3D_OK) {
    const std::u16string wide(fileName.begin(), fileName.end());
    LogPrintfUtf16(u"フィルター用シェーダーの作成に失敗しました %s", wide.c_str());
    return nullptr;
  }
  g_D3D9FilterShaders.emplace(descriptor, shader);
  return shader;
}

struct PassShader {
  std::string file, descriptor;
  // When set, the shader expects the two textures in exchanged order, and their coordinates have
  // to be exchanged with them.
  bool swap = false;
  GRAPHFILTERARGS args;
};

// An empty descriptor in the result means that no shader serves the request. Channel mixes take
// their own path because their shader depends on the four selectors, which may come back
// rewritten.
PassShader ChooseShader(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  PassShader out;
  out.args = args;
  const bool mix = info.blend && (info.type == kGraphBlendRgbaMix ||
                                  info.type == kGraphBlendRgbaMix + kGraphBlendPremultipliedOffset);
  if (mix) {
    const int selectors[4] = {args.values[0], args.values[1], args.values[2], args.values[3]};
    const ChannelMixShader choice = ChooseChannelMixShader(selectors, args.premultiplied != 0);
    out.swap = choice.swap;
    for (int i = 0; i < 4; ++i) out.args.values[i] = choice.selectors[i];
    // A choice without a name is identified by its code index: index 12 gives the file label
    // "RGBAMix_12".
    out.file = choice.name.empty() ? "RGBAMix_" + std::to_string(choice.codeIndex) : choice.name;
    out.descriptor = choice.name.empty() ? ChannelMixDescriptor(choice.codeIndex) : FilterShaderDescriptor(choice.name);
    return out;
  }
  if (const char* name = GraphFilterShaderName(kGraphicsD3D9, info, args)) {
    out.file = name;
    out.descriptor = FilterShaderDescriptor(name);
  }
  return out;
}

struct Rect {
  float x1, y1, x2, y2;
};

// The render states a pass needs off, put back as they were afterwards.
class PlainWrites {
 public:
  PlainWrites() {
    for (auto& [state, value] : saved_) {
      // The old value has to be read before the state is cleared, or the destructor would put back
      // 0.
      value = D3D9Api_GetRenderState(state);
      D3D9Api_SetRenderState(state, 0);
    }
  }
  ~PlainWrites() {
    for (const auto& [state, value] : saved_) D3D9Api_SetRenderState(state, value);
  }
  PlainWrites(const PlainWrites&) = delete;
  PlainWrites& operator=(const PlainWrites&) = delete;

 private:
  std::pair<int, uint32_t> saved_[3] = {{D3DRS::ALPHABLENDENABLE, 0}, {D3DRS::ALPHATESTENABLE, 0}, {D3DRS::ZENABLE, 0}};
};

}  // namespace

int Graphics_D3D9_Filter_DrawSurfaces(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                      const D3D9FilterPassSurfaces& s) {
  if (D3D9Api_IsDeviceCreated() <= 0) return -1;
  const PassShader shader = ChooseShader(info, args);
  // An empty descriptor is turned away here, before PixelShader could log it as a failed creation.
  if (shader.descriptor.empty() || !FilterPassArgumentsValid(info, args)) return -1;
  IDirect3DPixelShader9* pixel = PixelShader(shader.descriptor, shader.file);
  if (!pixel || !s.source.texture || !s.destination.surface) return -1;
  const bool blend = info.blend != 0;
  if (blend && !s.second.texture) return -1;
  const int base = blend                               ? info.type % kGraphBlendPremultipliedOffset
                   : info.type >= kFilterBrightClipPma ? info.type - kFilterPremultipliedOffset
                                                       : info.type;

  // Where the pass reads, in texture coordinates, and where it writes, in pixels less half a pixel.
  const float tw = static_cast<float>(s.textures.sourceWidth), th = static_cast<float>(s.textures.sourceHeight);
  const PassRect r = GraphFilterPassSourceRect(info);
  Rect from{(r.x1 + s.source.x) / tw, (r.y1 + s.source.y) / th, (r.x2 + s.source.x) / tw, (r.y2 + s.source.y) / th};
  // A factor of 0 or less counts as 1, which keeps the divisions below defined. With factor 4, a
  // source 640 wide is written 160 wide.
  const int d = info.factor > 0 ? info.factor : 1;
  // Direct3D 9 puts pixel centres on whole coordinates but texel centres on halves. Starting at
  // 9.5 for destination 10 makes pixel 10 sample the centre of the first texel instead of the edge
  // between two.
  const float dx = static_cast<float>(info.destX + s.destination.x) - 0.5f;
  const float dy = static_cast<float>(info.destY + s.destination.y) - 0.5f;
  const Rect to{dx, dy, dx + static_cast<float>((info.x2 - info.x1) / d),
                dy + static_cast<float>((info.y2 - info.y1) / d)};
  Rect with{};
  if (s.second.texture) {
    const D3D9Level& level = s.second.texture->level.front();
    const float sw = static_cast<float>(level.width), sh = static_cast<float>(level.height);
    // The whole second picture is the default. A blend position replaces it, with the far corner
    // either given or derived from the source size: blendX 32 and a source 100 wide end at 132.
    int x1 = 0, y1 = 0, x2 = s.textures.secondWidth, y2 = s.textures.secondHeight;
    if (blend && info.blendPosition) {
      x1 = info.blendX, y1 = info.blendY;
      x2 = info.blendRectangle ? info.blendX2 : info.blendX + (info.x2 - info.x1);
      y2 = info.blendRectangle ? info.blendY2 : info.blendY + (info.y2 - info.y1);
    }
    with = {(x1 + s.second.x) / sw, (y1 + s.second.y) / sh, (x2 + s.second.x) / sw, (y2 + s.second.y) / sh};
  }
  IDirect3DTexture9* first = s.source.texture;
  IDirect3DTexture9* other = s.second.texture;
  if (shader.swap) std::swap(first, other), std::swap(from, with);

  // Built from the shader's own copy of the arguments, since a channel mix may have changed the
  // selectors there.
  const FilterPassConstants constants = MakeFilterPassConstants(info, shader.args, s.textures);
  D3D9SHADERCONSTSTORE& store = g_D3D9ShaderConstStore;
  Graphics_D3D9_ShaderConst_SetActiveLayers(store, kBothLayers);
  Graphics_D3D9_ShaderConst_Set(store, kPixelFloat, kFilterLayer, 0, constants.values.data(), constants.registers, 1);

  // Lives to the end of the function, so the saved render states return after the draw on either
  // branch.
  const PlainWrites plain;
  Graphics_D3D9_StateCache_SetRenderTarget(s.destination.surface, 0);
  Graphics_D3D9_StateCache_SetPixelShader(pixel, 1);
  D3D9Api_SetTexture(0, first);
  D3D9Api_SetTexture(1, other);
  HRESULT drawn = kD3D_OK;
  if (!blend && (base == kFilterBicubic || base == kFilterLanczos3)) {
    const auto corners =
        base == kFilterBicubic
            ? MakeBicubicVertices(args.values[0], args.values[1], s.textures.sourceWidth, s.textures.sourceHeight, true)
            : MakeLanczosVertices(args.values[0], args.values[1], s.textures.sourceWidth, s.textures.sourceHeight,
                                  true);
    ExplicitVertex v[4]{};
    for (int i = 0; i < 4; ++i) {
      const GRAPHFILTERVERTEX& c = corners[static_cast<size_t>(i)];
      // The scalers' corners come from the requested size in the first two values, not from the
      // rectangle computed above, so the surface's offset is added here.
      v[i] = {c.x + static_cast<float>(s.destination.x), c.y + static_cast<float>(s.destination.y), 0.0f, 1.0f, 0, {}};
      std::copy(&c.uv[0][0], &c.uv[0][0] + 16, &v[i].uv[0][0]);
    }
    Graphics_D3D9_StateCache_SetFVF(kExplicitFvf);
    drawn = D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, v, sizeof(ExplicitVertex));
  } else {
    // Strip order: top left, top right, bottom left, bottom right. The positions are already in
    // screen space, so rhw is 1 and no transform applies.
    const BuiltVertex v[4] = {{to.x1, to.y1, 0, 1, 0, 0, from.x1, from.y1, with.x1, with.y1},
                              {to.x2, to.y1, 0, 1, 0, 0, from.x2, from.y1, with.x2, with.y1},
                              {to.x1, to.y2, 0, 1, 0, 0, from.x1, from.y2, with.x1, with.y2},
                              {to.x2, to.y2, 0, 1, 0, 0, from.x2, from.y2, with.x2, with.y2}};
    Graphics_D3D9_StateCache_SetFVF(kBuiltFvf);
    drawn = D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE::TRIANGLESTRIP, 2, v, sizeof(BuiltVertex));
  }
  // A bound texture keeps a device reference and could clash with a later pass that draws into it,
  // so both stages are emptied.
  D3D9Api_SetTexture(0, nullptr);
  D3D9Api_SetTexture(1, nullptr);
  Graphics_D3D9_StateCache_ClearPixelShader(0);
  Graphics_D3D9_ShaderConst_Reset(store, kPixelFloat, kFilterLayer, 0, constants.registers);
  return drawn == kD3D_OK ? 0 : -1;
}

// Passes over graph handles wait for the back end's graph textures: until then the table has no pass, and a
// request fails with -1 and leaves its destination.
GraphFilterBackEnd g_D3D9FilterBackEnd{nullptr, nullptr, nullptr, nullptr, &Graphics_D3D9_Filter_ReleaseShaders};

// Clearing the map along with the references leaves no dangling pointer to be found, and the next
// pass creates its shader anew.
void Graphics_D3D9_Filter_ReleaseShaders() {
  for (auto& [descriptor, shader] : g_D3D9FilterShaders) D3DApi_Release(shader);
  g_D3D9FilterShaders.clear();
}

}  // namespace ReZev
