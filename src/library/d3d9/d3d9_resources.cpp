/*
 * Builds the device-wide objects that the rest of the Direct3D 9 back end draws with, and keeps
 * them in one shared record, g_D3D9Resources. The volume texture and the depth buffer are made
 * anew on each call, their old object released first, so both need a created device. The staging
 * creators fill one pool entry handed in by the caller and read the whole pool only to log it
 * after a failure. The wait loop knows nothing of the pools: it reaches them through the caller's
 * callbacks. Failures come back as -1, with most of them logged.
 */
#include "library/d3d9/d3d9_resources.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/graphics/graphics_back_end.h"
#include "library/graphics/max_bright.h"

namespace ReZev {

D3D9RESOURCES g_D3D9Resources;

// Bakes ConvertRGBToMaxBright into a 128-cube lookup, with red along x, green along y and blue
// along z. The texels are written to a system-memory copy and then uploaded, because a
// default-pool texture without dynamic usage cannot be locked.
int Graphics_D3D9_MaxBrightVolumeTexture_Create() {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  auto& r = g_D3D9Resources;
  if (r.max_bright) (void)D3DApi_Release(r.max_bright);  // The reference count left is the other holders' business.
  // Cleared before anything can fail, so every early return leaves null here, not a pointer whose
  // reference was given up.
  r.max_bright = nullptr;
  IDirect3DVolumeTexture9* texture = nullptr;
  IDirect3DVolumeTexture9* source = nullptr;
  if (D3D9Api_CreateVolumeTexture(128, 128, 128, 1, 0, D3DFORMAT::X8R8G8B8, D3DPOOL::DEFAULT, &texture) != kD3D_OK) {
    (void)LogWriteUtf16(u"RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
    return -1;
  }
  if (D3D9Api_CreateVolumeTexture(128, 128, 128, 1, 0, D3DFORMAT::X8R8G8B8, D3DPOOL::SYSTEMMEM, &source) != kD3D_OK) {
    (void)LogWriteUtf16(
        u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n");
    (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
    return -1;
  }
  D3DLOCKED_BOX box;
  if (D3D9Api_VolumeTexture_LockBox(source, 0, &box) != kD3D_OK) {
    (void)LogWriteUtf16(
        u"RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n");
    // The reference count left is the other holders' business.
    (void)D3DApi_Release(source);
    (void)D3DApi_Release(texture);
    return -1;
  }
  auto* bytes = static_cast<uint8_t*>(box.pBits);
  for (int z = 0; z < 128; ++z)
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        // Rows and slices may be padded, so the offset uses the pitches returned by the lock and
        // not 128 * 4. For x=64, y=32, z=0 it is 32 * RowPitch + 256.
        uint8_t* texel = bytes + z * box.SlicePitch + y * box.RowPitch + x * 4;
        // All three indices must be below 8, which means channels of 0 to 14. A texel such as x=8,
        // y=0, z=0 is already converted, from 16,0,0.
        if (x < 8 && y < 8 && z < 8) {
          texel[0] = texel[1] = texel[2] = 255;  // Near black the hue is noise: white.
        } else {
          // Doubling spreads the indices 0..127 over the channel values 0..254. X8R8G8B8 lies in
          // memory as blue, green, red, unused, hence red goes to texel[2] and blue to texel[0].
          ConvertRGBToMaxBright(2 * x, 2 * y, 2 * z, &texel[2], &texel[1], &texel[0]);
        }
        texel[3] = 255;
      }
  (void)D3D9Api_VolumeTexture_UnlockBox(source, 0);  // After a lock that succeeded.
  const HRESULT result = D3D9Api_UpdateTexture(source, texture);
  (void)D3DApi_Release(source);  // The reference count left is the other holders' business.
  if (result != kD3D_OK) {
    (void)D3DApi_Release(texture);  // The reference count left is the other holders' business.
    return -1;
  }
  // Stored only once the upload has succeeded, so a non-null pointer means a filled texture; the
  // record now holds the creation reference.
  r.max_bright = texture;
  return 0;
}

void Graphics_D3D9_BeginScene() {
  auto& r = g_D3D9Resources;
  // A second begin while the scene is open does nothing, and so keeps the preparation flags of the
  // drawing already under way.
  if (!D3D9Api_IsDirect3D9Created() || r.scene_open == 1) return;
  // The scene is marked open either way, so that its end pairs with this begin.
  (void)D3D9Api_BeginScene();
  r.scene_open = 1;
  r.last_flags = 0;
}

int Graphics_D3D9_CheckDepthStencilFormat(D3DFORMAT, D3DFORMAT, D3DFORMAT depth_format) {
  return D3D9Api_CheckDeviceFormat(depth_format) == kD3D_OK ? 0 : -1;
}

int Graphics_D3D9_ZBuffer_Create(int screen_width, int screen_height) {
  if (!D3D9Api_IsDeviceCreated()) return -1;
  auto& r = g_D3D9Resources;
  if (r.z_buffer) (void)D3DApi_Release(r.z_buffer);  // The reference count left is the other holders' business.
  r.z_buffer = nullptr;
  (void)LogWriteUtf16(u"Ｚバッファを作成します.... ");
  // Each side is rounded up on its own: a 640 x 480 screen gets 1024 x 512. A negative result
  // means that no size fits.
  r.z_width = PowerOfTwoHolding(screen_width), r.z_height = PowerOfTwoHolding(screen_height), r.z_bits = 16;
  if (r.z_width < 0 || r.z_height < 0) {
    // A screen wider or taller than 2^30 has no power-of-two depth buffer.
    r.z_width = r.z_height = 0;
    (void)LogWriteUtf16(u"Ｚバッファの作成に失敗しました\n");
    return -1;
  }
  // Prefers the 16-bit depth format found by the format survey and falls back to D16 when that
  // entry is UNKNOWN.
  const D3DFORMAT format = g_D3D9Formats.depth16 != D3DFORMAT::UNKNOWN ? g_D3D9Formats.depth16 : D3DFORMAT::D16;
  if (D3D9Api_CreateDepthStencilSurface(static_cast<uint32_t>(r.z_width), static_cast<uint32_t>(r.z_height), format, 0,
                                        0, 1, &r.z_buffer) != kD3D_OK) {
    (void)LogWriteUtf16(u"Ｚバッファの作成に失敗しました\n");
    return -1;
  }
  (void)D3D9Api_SetDepthStencilSurface(
      r.z_buffer);  // The device refuses only once it is gone, or a stage out of range.
  // A new Z buffer's first clear; every scene that tests depth clears it again.
  (void)D3D9Api_Clear(0, nullptr, kD3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

void Graphics_D3D9_Texture_NeedsConversion(D3DFORMAT block_texture, int image_kind, int* out_image, int alpha_kind,
                                           int* out_alpha) {
  // Answers 1 when an image of this kind must be converted for the texture, else 0; negative
  // kinds, meaning no image, give 0.
  auto needs = [&](int kind) {
    if (kind < 0) return 0;
    if (block_texture != D3DFORMAT::UNKNOWN) {
      // The constant is the FourCC "DXT0" in little-endian order, and adding the kind to its top
      // byte gives the matching format: kind 1 yields 0x31545844, "DXT1". Blocks of that same
      // format can go in as they are, while DXT1 blocks for a DXT5 texture need converting.
      return kind >= 1 && kind <= 5 &&
                     static_cast<uint32_t>(block_texture) != 0x30545844u + (static_cast<uint32_t>(kind) << 24)
                 ? 1
                 : 0;
    }
    // An uncompressed texture cannot take block data, so here kinds 1 to 5 convert whatever their
    // number.
    return kind >= 1 && kind <= 7 ? 1 : 0;
  };
  // Either output may be null when the caller does not need that answer.
  if (out_image) *out_image = needs(image_kind);
  if (out_alpha) *out_alpha = alpha_kind < 0 ? 0 : needs(alpha_kind);
}

int Graphics_D3D9_SysMemSurface_Create(D3D9SYSMEMSURFACE& entry) {
  const HRESULT result =
      D3D9Api_CreateOffscreenPlainSurface(static_cast<uint32_t>(entry.width), static_cast<uint32_t>(entry.height),
                                          static_cast<D3DFORMAT>(entry.format), D3DPOOL::SYSTEMMEM, &entry.surface);
  // Only the surface pointer is filled in; the valid and in_use marks of the entry are left to the
  // caller.
  if (result == kD3D_OK) return 0;
  const int count = GetMemAllocCount(), bytes = GetMemTotalSize();
  const char16_t* line =
      u"メモリサーフェスの作成に失敗しました PosNo.%d  エラーコード:0x%08x SizeX:%d SizeY:%d Format:%d "
      u"総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)";
  (void)LogPrintfUtf16(line, 1, static_cast<unsigned>(result), entry.width, entry.height, entry.format, count, bytes,
                       bytes / 1024);
  auto& r = g_D3D9Resources;
  if (!r.surface_dumped) {
    // Set before the listing, which can run to 2048 lines, so later failures log just the single
    // line with PosNo.1.
    r.surface_dumped = true;
    (void)LogPrintfUtf16(line, 2, static_cast<unsigned>(result), entry.width, entry.height, entry.format, count, bytes,
                         bytes / 1024);
    const auto valid = std::count_if(r.surfaces.begin(), r.surfaces.end(), [](const auto& e) { return e.valid; });
    (void)LogPrintfUtf16(u"非管理テクスチャへのデータ転送用システムメモリ配置サーフェスの数：%d",
                         static_cast<int>(valid));
    for (int i = 0; i < kD3D9StagingPool; ++i) {
      const auto& e = r.surfaces[static_cast<size_t>(i)];
      if (!e.valid) continue;
      (void)LogPrintfUtf16(u"No%d. UseFlag:%d UseCount:%d SizeX:%d SizeY:%d Format:%d", i, e.in_use, e.use_count,
                           e.width, e.height, e.format);
    }
  }
  return -1;
}

int Graphics_D3D9_SysMemTexture_Create(D3D9SYSMEMTEXTURE& entry) {
  // The entry holds a table index, unlike a surface entry, which holds the D3DFORMAT itself. An
  // index outside the table becomes UNKNOWN.
  const auto format = entry.format >= 0 && entry.format < kD3D9TextureFormats
                          ? g_D3D9Formats.texture[static_cast<size_t>(entry.format)]
                          : D3DFORMAT::UNKNOWN;
  const auto w = static_cast<uint32_t>(entry.width), h = static_cast<uint32_t>(entry.height);
  // A cube has one edge length, so only the width counts for it.
  const HRESULT result =
      entry.cube
          ? D3D9Api_CreateCubeTexture(w, entry.levels, kD3DUSAGE_DYNAMIC, format, D3DPOOL::SYSTEMMEM, &entry.texture)
          : D3D9Api_CreateTexture(w, h, entry.levels, kD3DUSAGE_DYNAMIC, format, D3DPOOL::SYSTEMMEM, &entry.texture);
  if (result == kD3D_OK) return 0;
  const int count = GetMemAllocCount(), bytes = GetMemTotalSize();
  const char16_t* line = entry.cube
                             ? u"メモリキューブマップテクスチャの作成に失敗しました  エラーコード:0x%08x "
                               u"SizeX:%d SizeY:%d Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)"
                             : u"メモリテクスチャの作成に失敗しました  エラーコード:0x%08x SizeX:%d SizeY:%d "
                               u"Format:%d 総メモリ確保数:%d 総確保メモリサイズ:%dByte(%dKByte)";
  // The failure line logs the translated D3DFORMAT, whereas the pool listing below logs the table
  // index, so the two Format numbers are not comparable.
  const auto code = static_cast<int>(format);
  (void)LogPrintfUtf16(line, static_cast<unsigned>(result), entry.width, entry.height, code, count, bytes,
                       bytes / 1024);
  auto& r = g_D3D9Resources;
  // A cube failure neither lists the pool nor uses up the one listing, which stays available for
  // the first plain texture that fails.
  if (!entry.cube && !r.texture_dumped) {
    r.texture_dumped = true;
    (void)LogPrintfUtf16(line, static_cast<unsigned>(result), entry.width, entry.height, code, count, bytes,
                         bytes / 1024);
    const auto valid = std::count_if(r.textures.begin(), r.textures.end(), [](const auto& e) { return e.valid; });
    (void)LogPrintfUtf16(u"非管理テクスチャへのデータ転送用システムメモリ配置テクスチャの数：%d",
                         static_cast<int>(valid));
    for (int i = 0; i < kD3D9StagingPool; ++i) {
      const auto& e = r.textures[static_cast<size_t>(i)];
      if (!e.valid) continue;
      (void)LogPrintfUtf16(u"No%d. UseFlag:%d UseCount:%d CubeMap:%d SizeX:%d SizeY:%d MipMapCount:%d Format:%d", i,
                           e.in_use, e.use_count, e.cube, e.width, e.height, e.levels, e.format);
    }
  }
  return -1;
}

int Graphics_D3D9_WaitForStaging(int (*find)(void*), bool (*lent)(void*), int (*pump)(), void* context) {
  for (;;) {
    // Tried before any waiting, so an object that is free at once costs no sleep. Zero is a valid
    // result; only negative values mean none was found.
    const int found = find(context);
    if (found >= 0) return found;
    if (!lent(context)) return -1;  // A creation failed with nothing out to wait for: waiting would never end.
    // The message step runs on the waiting thread between tries and may be null. There is no time
    // limit: the loop ends through find, lent or this step.
    if (pump && pump() < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace ReZev
