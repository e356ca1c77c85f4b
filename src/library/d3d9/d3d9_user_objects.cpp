/*
 * Makes, fills, remakes and releases the device objects of user shaders, vertex and index buffers
 * and shadow maps, and sets the shader constants for the shadow maps in use. Each object lives in
 * a slot of its handle's platform part, and an empty slot means there is no device object. Shader
 * bytecode and buffer elements are kept in the handle itself, so they outlast the device object
 * and can rebuild it after a release. Shadow maps have no such copy: creating one again gives new,
 * undrawn surfaces.
 */
#include "library/d3d9/d3d9_user_objects.h"

#include <array>
#include <cstring>

#include "library/base/async_load.h"
#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/d3d9/d3d9_shader_constants.h"
#include "library/graphics/shaders.h"
#include "library/graphics/shadow_map.h"

namespace ReZev {
namespace {

/// Rows of the format table for a shadow map's one channel: 16-bit integer, 16-bit and 32-bit float.
constexpr int kShadowMapFormat16 = 42, kShadowMapFormatFloat16 = 43, kShadowMapFormat32 = 44;
/// Depth kinds of the format table: 16-bit and 32-bit.
constexpr int kShadowDepth16 = 0, kShadowDepth32 = 2;
/// Where the objects sit in a handle's platform part.
constexpr int kObject = 0;
constexpr uint32_t kD3DUSAGE_WRITEONLY = 0x8;
constexpr int kLibraryVertex3DBytes = 48;
// The sum of the format bits 0x2 (XYZ), 0x10 (NORMAL), 0x40 (DIFFUSE), 0x80 (SPECULAR) and 2 << 8
// (two coordinate sets). In bytes 12 + 12 + 4 + 4 + 2 x 8 = 48, so this and the size above must
// change together.
constexpr uint32_t kLibraryVertex3DFvf = 0x2D2;
// Slots of a shadow map's platform part, which holds three objects where shaders and buffers hold
// one.
constexpr int kShadowDepth = 0, kShadowSurface = 1, kShadowTexture = 2;

// Gives up the slot's one reference and clears it through the reference parameter, so a second
// call finds null and does nothing.
void Drop(void*& slot) {
  // The reference count left is the other holders' business.
  if (slot) (void)D3DApi_Release(static_cast<D3D11Object*>(slot));
  slot = nullptr;
}

// Takes every kind but the vertex one for a pixel shader, so the kind has to be checked before; a
// restore passes the kind that a successful creation stored.
[[nodiscard]] HRESULT MakeShader(int kind, const void* code, int size, IDirect3DShader9** out) {
  if (kind == kShaderVertex) return D3D9Api_CreateVertexShader(code, static_cast<size_t>(size), out);
  return D3D9Api_CreatePixelShader(code, static_cast<size_t>(size), out);
}

// Copies `count` elements to element `start` of the device buffer; both count elements, not bytes.
// With a stride of 12, start 10 and count 4 lock 48 bytes at offset 120. Without a device object
// there is nothing to fill, which counts as success.
[[nodiscard]] int SetData(USERBUFFERDATA* buffer, int start, const void* data, int count, const char16_t* failure) {
  if (!buffer || !buffer->platform || !buffer->platform->objects[kObject]) return 0;
  auto* device = static_cast<IDirect3DBuffer9*>(buffer->platform->objects[kObject]);
  void* into = nullptr;
  const auto offset = static_cast<uint32_t>(start) * static_cast<uint32_t>(buffer->stride);
  const auto bytes = static_cast<uint32_t>(count) * static_cast<uint32_t>(buffer->stride);
  // A loader thread may set the data; the device is only ever touched on the main thread.
  const int async = IsASyncLoadThread();
  if (D3D9Api_LockBuffer_ASync(device, offset, bytes, &into, 0, async) != kD3D_OK) {
    (void)LogWriteUtf16(failure);
    return -1;
  }
  std::memcpy(into, data, bytes);
  return D3D9Api_UnlockBuffer_ASync(device, async) == kD3D_OK ? 0 : -1;
}

}  // namespace

int Graphics_D3D9_UserShader_Create(int shaderHandle, int kind, const void* code, int codeSize, int freeCode,
                                    int async) {
  SHADERDATA* shader = GetShaderData(shaderHandle, async);
  if (!shader || !shader->platform) return -1;
  // Shared exit for failures once the handle is known: logs, frees the caller's code if it was
  // handed over, and yields -1.
  const auto fail = [&](const char16_t* message) {
    if (message) (void)LogWriteUtf16(message);
    if (freeCode) MemFree(const_cast<void*>(code));
    return -1;
  };
  if (kind != kShaderVertex && kind != kShaderPixel)
    return fail(u"対応していないタイプのシェーダーを作成しようとしました\n");
  IDirect3DShader9* made = nullptr;
  // Null or empty code stops here before the device sees it and is reported like code the device
  // refuses.
  if (!code || codeSize <= 0 || MakeShader(kind, code, codeSize, &made) != kD3D_OK)
    return fail(kind == kShaderVertex ? u"頂点シェーダーの作成に失敗しました\n"
                                      : u"ピクセルシェーダーの作成に失敗しました\n");
  // The handle is changed only after both the new shader and this copy exist, so a failure up to
  // here leaves the old shader working.
  void* copy = MemAllocZero(static_cast<size_t>(codeSize));
  if (!copy) {
    (void)D3DApi_Release(made);  // The reference count left is the other holders' business.
    return fail(u"メモリの確保に失敗しました");
  }
  std::memcpy(copy, code, static_cast<size_t>(codeSize));
  if (shader->code) MemFree(shader->code);
  shader->code = copy;
  shader->codeSize = codeSize;
  shader->kind = kind;
  // The old shader's reference must go before the slot is overwritten, or nothing could release it
  // any more.
  Drop(shader->platform->objects[kObject]);
  shader->platform->objects[kObject] = made;
  if (freeCode) MemFree(const_cast<void*>(code));
  return 0;
}

// Drops only the device object; the code, its size and its kind stay in the handle for a later
// restore.
int Graphics_D3D9_UserShader_Release(SHADERDATA* shader) {
  if (shader && shader->platform) Drop(shader->platform->objects[kObject]);
  return 0;
}

// Remakes the shader from the kept code. A handle that never got code, or whose shader still
// exists, is left alone with 0, so repeated calls do no harm.
int Graphics_D3D9_UserShader_Restore(SHADERDATA* shader) {
  if (!shader || !shader->platform || !shader->code || shader->platform->objects[kObject]) return 0;
  IDirect3DShader9* made = nullptr;
  if (MakeShader(shader->kind, shader->code, shader->codeSize, &made) != kD3D_OK) return -1;
  shader->platform->objects[kObject] = made;
  return 0;
}

int Graphics_D3D9_VertexBuffer_SetData(USERBUFFERDATA* buffer, int start, const void* data, int count) {
  return SetData(buffer, start, data, count, u"頂点バッファのロックに失敗しました\n");
}

int Graphics_D3D9_IndexBuffer_SetData(USERBUFFERDATA* buffer, int start, const void* data, int count) {
  return SetData(buffer, start, data, count, u"インデックスバッファのロックに失敗しました\n");
}

// Returns 0 without making anything when the object already exists or the stride or count is not
// positive. Buffers in the default pool must be released before a device reset and made again
// after it.
int Graphics_D3D9_UserBuffer_Create(USERBUFFERDATA* buffer, int index) {
  if (!buffer || !buffer->platform || buffer->platform->objects[kObject]) return 0;
  if (buffer->stride <= 0 || buffer->count <= 0) return 0;
  const auto bytes = static_cast<uint32_t>(buffer->stride) * static_cast<uint32_t>(buffer->count);
  if (index) {
    // Four-byte elements are 32-bit indices, any other size 16-bit ones.
    const D3DFORMAT format = buffer->stride == 4 ? D3DFORMAT::INDEX32 : D3DFORMAT::INDEX16;
    IDirect3DIndexBuffer9* made = nullptr;
    if (D3D9Api_CreateIndexBuffer_ASync(bytes, kD3DUSAGE_WRITEONLY, format, D3DPOOL::DEFAULT, &made, 0) != 0) {
      (void)LogWriteUtf16(u"インデックスバッファの作成に失敗しました\n");
      return -1;
    }
    buffer->platform->objects[kObject] = made;
  } else {
    // The library's 3D vertex (position, normal, diffuse, specular, two coordinate sets) by its flexible format;
    // any other layout is drawn through a declaration.
    const uint32_t fvf = buffer->stride == kLibraryVertex3DBytes ? kLibraryVertex3DFvf : 0;
    IDirect3DVertexBuffer9* made = nullptr;
    if (D3D9Api_CreateVertexBuffer_ASync(bytes, kD3DUSAGE_WRITEONLY, fvf, D3DPOOL::DEFAULT, &made, 0) != 0) {
      (void)LogWriteUtf16(u"頂点バッファの作成に失敗しました\n");
      return -1;
    }
    buffer->platform->objects[kObject] = made;
  }
  // The kept copy goes onto the new buffer.
  if (!buffer->elements) return 0;
  // SetData reaches the buffer through the slot, so the new object has to be stored before this
  // call.
  return SetData(buffer, 0, buffer->elements, buffer->count,
                 index ? u"インデックスバッファのロックに失敗しました\n" : u"頂点バッファのロックに失敗しました\n");
}

int Graphics_D3D9_UserBuffer_Release(USERBUFFERDATA* buffer) {
  if (buffer && buffer->platform) Drop(buffer->platform->objects[kObject]);
  return 0;
}

// Fills only the empty slots, so a repeated call keeps the depth surface and texture already
// there.
int Graphics_D3D9_ShadowMap_CreateTexture(SHADOWMAPDATA* shadowMap, int async) {
  if (!shadowMap || !shadowMap->platform || shadowMap->width <= 0 || shadowMap->height <= 0) return -1;
  const bool sixteen = shadowMap->bitDepth == 16;
  // The float flag matters only at 16 bits; any other depth takes the 32-bit row.
  shadowMap->formatIndex = !sixteen               ? kShadowMapFormat32
                           : shadowMap->floatFlag ? kShadowMapFormatFloat16
                                                  : kShadowMapFormat16;
  shadowMap->depthFormatIndex = sixteen ? kShadowDepth16 : kShadowDepth32;
  const D3DFORMAT format = g_D3D9Formats.texture[static_cast<size_t>(shadowMap->formatIndex)];
  if (format == D3DFORMAT::UNKNOWN) {
    (void)LogWriteUtf16(u"シャドウマップデータ用のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    return -1;
  }
  void** objects = shadowMap->platform->objects;
  const auto w = static_cast<uint32_t>(shadowMap->width), h = static_cast<uint32_t>(shadowMap->height);
  if (!objects[kShadowDepth]) {
    IDirect3DSurface9* depth = nullptr;
    // The depth surface has the texture's size and no multisampling, as Direct3D 9 wants a depth
    // buffer no smaller than its render target and of the same multisampling.
    const D3DFORMAT depth_format = sixteen ? g_D3D9Formats.depth16 : g_D3D9Formats.depth32;
    if (D3D9Api_CreateDepthStencilSurface_ASync(w, h, depth_format, 0, 0, 0, &depth, async) != kD3D_OK) {
      (void)LogWriteUtf16(u"シャドウマップ用深度サーフェスの作成に失敗しました\n");
      return -1;
    }
    objects[kShadowDepth] = depth;
  }
  if (!objects[kShadowTexture]) {
    IDirect3DTexture9* texture = nullptr;
    if (D3D9Api_CreateTexture_ASync(w, h, 1, kD3DUSAGE_RENDERTARGET, format, D3DPOOL::DEFAULT, &texture, async) !=
        kD3D_OK) {
      (void)LogWriteUtf16(u"シャドウマップ用テクスチャの作成に失敗しました\n");
      return -1;
    }
    objects[kShadowTexture] = texture;
    IDirect3DSurface9* surface = nullptr;
    // The level's surface comes with a reference of its own, which is why it has a slot and is
    // dropped separately from the texture.
    if (D3D9Api_Texture_GetSurfaceLevel_ASync(texture, 0, &surface, async) != kD3D_OK) {
      (void)LogWriteUtf16(u"シャドウマップ用テクスチャのサーフェスアドレスの取得に失敗しました\n");
      return -1;
    }
    objects[kShadowSurface] = surface;
  }
  return 0;
}

// The pointer is lent without an added reference and is null while no texture exists.
IDirect3DBaseTexture9* Graphics_D3D9_ShadowMap_Texture(SHADOWMAPDATA* shadowMap) {
  if (!shadowMap || !shadowMap->platform) return nullptr;
  return static_cast<IDirect3DBaseTexture9*>(shadowMap->platform->objects[kShadowTexture]);
}

int Graphics_D3D9_ShadowMap_ReleaseTexture(SHADOWMAPDATA* shadowMap) {
  if (!shadowMap || !shadowMap->platform) return 0;
  void** objects = shadowMap->platform->objects;
  Drop(objects[kShadowDepth]);
  Drop(objects[kShadowSurface]);
  Drop(objects[kShadowTexture]);
  return 0;
}

// Packs five floats per slot without padding into four rows of four: slot 0 fills floats 0 to 4,
// slot 1 floats 5 to 9, slot 2 floats 10 to 14. A slot therefore straddles rows, and the shaders
// must read the same packing.
void Graphics_D3D9_ShadowMap_SetPixelConstants() {
  constexpr int kFloatsPerSlot = 5;
  std::array<float, 16> values{};
  for (int slot = 0; slot < kShadowMapUseSlots; ++slot) {
    float* v = values.data() + kFloatsPerSlot * slot;
    v[2] = v[3] = v[4] = 1.0f;  // Every light casts the slot's shadow.
    if (const SHADOWMAPDATA* map = GetShadowMapData(g_ShadowMaps.use[slot])) {
      v[0] = map->adjustDepth;
      v[1] = map->gradation;
    } else {
      v[0] = 1.0f;
      v[1] = 0.0f;
    }
  }
  // The last float of the fourth row, just past the third slot's five, carries the specular
  // switch.
  values[15] = g_DrawSettings.specularOff ? 0.0f : 1.0f;
  // The store refuses only a kind or range out of bounds, none of which are passed here.
  (void)Graphics_D3D9_ShaderConst_Set(g_D3D9ShaderConstStore, 3, 0, 18, values.data(), 4, 1);
}

// Writes every slot, with or without a map, so no matrix of an earlier map stays behind. Each slot
// takes four rows from 44 on: slot 1 starts at 48, slot 2 at 52.
void Graphics_D3D9_ShadowMap_SetVertexConstants() {
  for (int slot = 0; slot < kShadowMapUseSlots; ++slot) {
    // Default for a slot without a map: a position with w = 1 gives -1 in all four components.
    std::array<float, 16> rows{0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1};
    if (const SHADOWMAPDATA* map = GetShadowMapData(g_ShadowMaps.use[slot])) {
      // Transposes the matrix, so that each row yields one component as a dot product with the
      // position; the translation in m[3][0], for example, lands in rows[3].
      for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
          rows[static_cast<size_t>(row * 4 + column)] = map->lightViewProjection.m[column][row];
    }
    // The store refuses only a kind or range out of bounds, none of which are passed here.
    (void)Graphics_D3D9_ShaderConst_Set(g_D3D9ShaderConstStore, 0, 0, 44 + 4 * slot, rows.data(), 4, 1);
  }
}

}  // namespace ReZev
