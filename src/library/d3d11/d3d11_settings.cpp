#include "library/d3d11/d3d11_settings.h"

#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_buffers.h"
#include "library/d3d11/d3d11_draw_settings.h"
#include "library/d3d11/d3d11_pipeline.h"
#include "library/d3d11/d3d11_state_cache.h"
#include "library/d3d11/d3d11_textures.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/screen_flip.h"
#include "library/graphics/shaders.h"
#include "library/graphics/transform.h"
#include "library/window/window_state.h"

namespace ReZev {

namespace {

constexpr uint32_t kFeatureLevel9_1 = 0x9100, kFeatureLevel9_3 = 0x9300;
constexpr uint32_t kFeatureLevel10_0 = 0xa000, kFeatureLevel10_1 = 0xa100;
constexpr uint32_t kFeatureLevel11_0 = 0xb000, kFeatureLevel11_1 = 0xb100;

uint32_t g_DrawColor = 0xFFFFFFFF;

[[nodiscard]] bool NoDevice() { return !D3D11Api_IsDeviceCreated(); }

[[nodiscard]] ID3D11Buffer*& DeviceBufferOf(USERBUFFERDATA& buffer) {
  return reinterpret_cast<ID3D11Buffer*&>(buffer.platform->objects[0]);
}

// The block kinds a texture can keep as they are, with the device format each needs: DXT1, DXT3, DXT5, BC7 and
// BC7 sRGB. DXT2 and DXT4 (premultiplied) have no device format.
[[nodiscard]] DXGI_FORMAT BlockFormatOf(int type) {
  switch (type) {
    case 1:
      return DXGI_FORMAT::BC1_UNORM;
    case 3:
      return DXGI_FORMAT::BC2_UNORM;
    case 5:
      return DXGI_FORMAT::BC3_UNORM;
    case 6:
      return DXGI_FORMAT::BC7_UNORM;
    case 7:
      return DXGI_FORMAT::BC7_UNORM_SRGB;
    default:
      return DXGI_FORMAT::UNKNOWN;
  }
}

[[nodiscard]] int ConversionFlag(const GRAPHORIG* orig, int type) {
  if (type < 1 || type > 7) return 0;
  if (!orig || !orig->format.textureFlag) return 1;
  const DXGI_FORMAT wanted = BlockFormatOf(type);
  if (wanted == DXGI_FORMAT::UNKNOWN) return 1;
  const int index = orig->formatIndex;
  const bool in_table = index >= 0 && index < kD3D11FormatIndexes;
  return in_table && g_D3D11TextureFormats.formats[static_cast<size_t>(index)] == wanted ? 0 : 1;
}

}  // namespace

uint32_t Graphics_D3D11_CalcDiffuseColor() {
  const DRAWSETTINGS& s = g_DrawSettings;
  const uint32_t alpha = s.blendMode != kBlendNone ? static_cast<uint32_t>(s.blendParam) & 0xFF : 255;
  const uint32_t red = (s.brightColor >> 16) & 0xFF, green = (s.brightColor >> 8) & 0xFF, blue = s.brightColor & 0xFF;
  if (g_GraphicsCore.vertexColorBGRA) return alpha << 24 | red << 16 | green << 8 | blue;
  return alpha << 24 | blue << 16 | green << 8 | red;
}

uint32_t Graphics_D3D11_DrawColor() { return g_DrawColor; }

int Graphics_D3D11_UpdateBaseDiffuseColor() {
  g_DrawColor = Graphics_D3D11_CalcDiffuseColor();
  return 0;
}

int Graphics_D3D11_SetDrawArea() {
  if (NoDevice()) return -1;
  const int32_t* area = g_DrawSettings.drawArea;
  const int left = area[0], top = area[1], right = area[2], bottom = area[3];
  if (right == left || bottom == top) return -1;
  const D3D11_VIEWPORT viewport{static_cast<float>(left),
                                static_cast<float>(top),
                                static_cast<float>(right - left),
                                static_cast<float>(bottom - top),
                                0.0f,
                                1.0f};
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetViewport(viewport);
  (void)Graphics_D3D11_SetProjection();
  (void)Graphics_D3D11_StateCache_SetAntiViewportMatrix(g_Transform.drawAreaMatrixInverseF);
  return 0;
}

int Graphics_D3D11_SetProjection() {
  const TransformState& t = g_Transform;
  Matrix4 m;
  (void)SetMatrixIdentity(&m);  // writes its output; 0 for a real one
  if (!g_DrawSettings.transform2DActive)
    (void)MultiplyMatrixFloat(&m, t.projectionF, t.viewportF);  // writes its output; 0 for a real one
  Matrix4 result;
  (void)MultiplyMatrixFloat(&result, m, t.drawAreaMatrixInverseF);  // writes its output; 0 for a real one
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetProjectionMatrix(result);
  return 0;
}

int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue) {
  if (NoDevice()) return -1;
  D3D11CONSTANTBUFFER* buffer = D3D11ConstantBuffer(D3D11_CB_PS_BASE);
  if (!buffer) return -1;
  Graphics_D3D11_StateCache_FlushPending();
  float* add = buffer->Register(kPsBaseAddColour);
  add[0] = static_cast<float>(red) / 255;
  add[1] = static_cast<float>(green) / 255;
  add[2] = static_cast<float>(blue) / 255;
  add[3] = 0;
  buffer->changed = 1;
  return 0;
}

int Graphics_D3D11_SetBlendGraphTexture(GRAPHDATA* graph, int kind, const int* params) {
  if (NoDevice()) return -1;
  D3D11DRAWCACHE& cache = g_D3D11DrawCache;
  const D3D11GRAPHTEXTURE* texture = nullptr;
  if (graph && graph->orig && graph->orig->format.textureFlag && graph->drawTileCount > 0) {
    const GRAPHDRAWTILE& tile = GraphDrawTiles(graph)[0];
    if (tile.tile) texture = Graphics_D3D11_GraphTexture(*tile.tile);
  }
  if (texture && texture->view) {
    const GRAPHTEXTILE& tile = *GraphDrawTiles(graph)[0].tile;
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_SetDrawBlendTexture(texture->view, texture->texture, tile.textureWidth, tile.textureHeight);
    (void)Graphics_D3D11_SetDrawBlendGraphParam(kind, params);
    return 0;
  }
  g_DrawSettings.blendGraph = -1;
  if (!g_D3D11DeviceState.force && !cache.blendTexture) return 0;
  if (!g_D3D11DeviceState.force) Graphics_D3D11_StateCache_FlushPending();
  if (cache.blendTexture) cache.shaderRefresh = 1;
  cache.textureChanged = 1;
  g_D3D11DeviceState.changed = 1;
  cache.blendTexture = nullptr;
  cache.blendTextureResource = nullptr;
  return 0;
}

int Graphics_D3D11_SetDrawMode(int mode) {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetDrawMode(mode);
  return 0;
}

int Graphics_D3D11_SetFogColor(uint32_t colour) {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetFogColor(colour);
  return 0;
}

int Graphics_D3D11_SetFogEnable(int enable) {
  // The state cache compares before it flushes, and does nothing without a device.
  (void)Graphics_D3D11_StateCache_SetFogEnable(enable);
  return 0;
}

int Graphics_D3D11_SetFogMode(int mode) {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetFogMode(mode);
  return 0;
}

int Graphics_D3D11_SetFogStartEnd(float start, float end) {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetFogStartEnd(start, end);
  return 0;
}

int Graphics_D3D11_ApplyFogEnable() {
  if (g_DrawSettings.fogEnable != g_D3D11DeviceState.fog)
    // The cache refuses only without a device, when there is nothing to draw.
    (void)Graphics_D3D11_StateCache_SetFogEnable(g_DrawSettings.fogEnable);
  return 0;
}

int Graphics_D3D11_SetLightEnable(int index, int enable) {
  return Graphics_D3D11_StateCache_SetLightEnable(index, enable);
}

int Graphics_D3D11_SetLight(int index, const LIGHTPARAM* light) {
  if (!light) return -1;
  return Graphics_D3D11_StateCache_SetLight(index, *light);
}

int Graphics_D3D11_SetTextureAddressUV(int u, int v, int slot) {
  // 0 whatever the cache says: without a device, or for a slot above 15, there is no sampler to set.
  (void)Graphics_D3D11_StateCache_SetTextureAddressU(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(u), slot);
  (void)Graphics_D3D11_StateCache_SetTextureAddressV(static_cast<D3D11_TEXTURE_ADDRESS_MODE>(v), slot);
  return 0;
}

int Graphics_D3D11_SetTextureTransform(int use, const Matrix4& matrix) {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetTextureTransform(use, matrix);
  return 0;
}

int Graphics_D3D11_SetViewMatrix(const Matrix4& matrix) {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetViewMatrix(matrix);
  return 0;
}

int Graphics_D3D11_SetWorldMatrix(const Matrix4& matrix) {
  // The cache refuses only without a device, when there is nothing to draw.
  (void)Graphics_D3D11_StateCache_SetWorldMatrix(matrix);
  return 0;
}

int Graphics_D3D11_UserBuffer_SetData(USERBUFFERDATA* buffer, int first, const void* data, int count, int index) {
  if (!buffer || !buffer->platform || !data || count <= 0) return buffer ? 0 : -1;
  // A loader thread may set the data; the device is only ever touched on the main thread.
  const int async = IsASyncLoadThread();
  ID3D11Buffer*& device_buffer = DeviceBufferOf(*buffer);
  if (!device_buffer) {
    const D3D11_BUFFER_DESC desc{static_cast<uint32_t>(buffer->stride) * static_cast<uint32_t>(buffer->count),
                                 D3D11_USAGE::DEFAULT, index ? kD3D11_BIND_INDEX_BUFFER : kD3D11_BIND_VERTEX_BUFFER, 0};
    if (D3D11Api_CreateBuffer_ASync(&desc, nullptr, &device_buffer, async) != kS_OK) {
      (void)LogWriteUtf16(index ? u"インデックスバッファハンドル用のインデックスバッファの作成に失敗しました\n"
                                : u"頂点バッファハンドル用の頂点バッファの作成に失敗しました\n");
      device_buffer = nullptr;
      return -1;
    }
  }
  const auto stride = static_cast<uint32_t>(buffer->stride);
  const D3D11_BOX box{static_cast<uint32_t>(first) * stride, 0, 0, static_cast<uint32_t>(first + count) * stride, 1, 1};
  // A posted write that the main thread could not take leaves the buffer as it was.
  return D3D11Api_UpdateSubresource_ASync(device_buffer, 0, &box, data, 0, 0, async) < 0 ? -1 : 0;
}

int Graphics_D3D11_UserBuffer_Release(USERBUFFERDATA* buffer) {
  if (!buffer || !buffer->platform) return 0;
  ID3D11Buffer*& device_buffer = DeviceBufferOf(*buffer);
  // The reference count left is the other holders' business.
  if (device_buffer) (void)D3D11Api_ReleaseBuffer(device_buffer);
  device_buffer = nullptr;
  return 0;
}

int Graphics_D3D11_ShaderConstantBuffer_Release(void* handleObject) {
  auto* handle = static_cast<SHADERCONSTANTBUFFERDATA*>(handleObject);
  if (!handle || !handle->platform) return 0;
  auto*& record = reinterpret_cast<D3D11CONSTANTBUFFER*&>(handle->platform->objects[0]);
  if (record) (void)Graphics_D3D11_ConstantBuffer_Release(record);  // Tear-down goes on whatever one step reports.
  record = nullptr;
  return 0;
}

int Graphics_D3D11_Texture_NeedsConversion(const GRAPHORIG* orig, int colourType, int* convertColour, int alphaType,
                                           int* convertAlpha) {
  if (convertColour) *convertColour = ConversionFlag(orig, colourType);
  if (convertAlpha) *convertAlpha = alphaType < 0 ? 0 : ConversionFlag(orig, alphaType);
  return 0;
}

int Graphics_D3D11_GetShaderModelVersion() {
  const uint32_t level = D3D11Api_GetFeatureLevel();
  if (level >= kFeatureLevel9_1 && level <= kFeatureLevel9_3) return 200;
  if (level == kFeatureLevel10_0 || level == kFeatureLevel10_1) return 400;
  if (level == kFeatureLevel11_0 || level == kFeatureLevel11_1) return 500;
  return 0;
}

int Graphics_D3D11_SetDrawScreenPost(int target) {
  // The swap chain presents only at a flip, so the front screen is kept shown by the graphics core's timer.
  if (target == kDrawTargetFrontScreen && g_WindowModuleState.main_window) StartFrontScreenFlipTimer();
  return 0;
}

}  // namespace ReZev
