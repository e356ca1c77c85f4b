#include "library/d3d9/d3d9_start.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/base/clock.h"
#include "library/base/log.h"
#include "library/d3d9/d3d9_format_survey.h"
#include "library/d3d9/d3d9_resources.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/screen_mode.h"
#include "library/graphics/software_presenter.h"

namespace ReZev {

D3D9STARTSTATE g_D3D9Start;

namespace {

void CopyName(char16_t (&to)[512], const char16_t* from) {
  std::u16string_view text(from);
  const size_t n = std::min(text.size(), size_t{511});
  std::copy_n(text.begin(), n, to);
  to[n] = 0;
}

void PublishCaps(const D3DCAPS9& caps) {
  auto& c = g_GraphicsDeviceCaps;
  auto& s = g_D3D9Start;
  c.renderTargetCount = static_cast<int>(std::min<uint32_t>(caps.NumSimultaneousRTs, 8));
  c.noHalfPixelOffset = 0;
  c.colorCalculation = 1;
  c.graphCreationFlag = 1;
  s.texture_stages = static_cast<int>(caps.MaxTextureBlendStages);
  s.stage_temp_register = (caps.PrimitiveMiscCaps & 0x400) ? 1 : 0;
  const uint32_t vs = caps.VertexShaderVersion & 0xffff, ps = caps.PixelShaderVersion & 0xffff;
  s.shader20 = vs >= 0x200 && ps >= 0x200;
  s.shader30 = vs >= 0x300 && ps >= 0x300;
  c.blendOperationSupported = (caps.PrimitiveMiscCaps & 0x800) ? 1 : 0;
  c.powerOfTwoOnly = (caps.TextureCaps & 0x2) ? 1 : 0;
  c.squareOnly = (caps.TextureCaps & 0x20) ? 1 : 0;
  c.conditionalNonPowerOfTwo = (caps.TextureCaps & 0x100) ? 1 : 0;
  c.maxTextureWidth = caps.MaxTextureWidth ? static_cast<int>(caps.MaxTextureWidth) : 256;
  c.maxTextureHeight = caps.MaxTextureHeight ? static_cast<int>(caps.MaxTextureHeight) : 256;
  c.maxTextureSize = std::min(c.maxTextureWidth, c.maxTextureHeight);
  c.maxPrimitiveCount = static_cast<int>(caps.MaxPrimitiveCount);
  c.maxVertexIndex = static_cast<int>(caps.MaxVertexIndex);
}

[[nodiscard]] const char16_t* ScreenName(D3DFORMAT f) {
  switch (f) {
    case D3DFORMAT::X8R8G8B8:
      return u"D3DFMT_X8R8G8B8";
    case D3DFORMAT::R5G6B5:
      return u"D3DFMT_R5G6B5";
    case D3DFORMAT::X1R5G5B5:
      return u"D3DFMT_X1R5G5B5";
    default:
      return nullptr;
  }
}

void LogVertexTextureFetch() {
  const std::pair<D3DFORMAT, const char16_t*> formats[] = {{D3DFORMAT::A8R8G8B8, u"A8R8G8B8"},
                                                           {D3DFORMAT::X8R8G8B8, u"X8R8G8B8"},
                                                           {D3DFORMAT::R5G6B5, u"R5G6B5"},
                                                           {D3DFORMAT::A1R5G5B5, u"A1R5G5B5"},
                                                           {D3DFORMAT::X1R5G5B5, u"X1R5G5B5"}};
  // Vertex programs read no textures on the GPU service.
  for (const auto& [format, name] : formats)
    (void)LogPrintfUtf16(u"%s カラーフォーマットは頂点テクスチャフェッチに使用できません", name);
}

void LogSummary() {
  const auto& c = g_GraphicsDeviceCaps;
  const auto& s = g_D3D9Start;
  (void)LogPrintfUtf16(u"一度に描画できるプリミティブの最大数:%d", c.maxPrimitiveCount);
  (void)LogPrintfUtf16(u"対応している最大頂点インデックス:%d", c.maxVertexIndex);
  (void)LogPrintfUtf16(u"同時にレンダリングできるバッファの数:%d", c.renderTargetCount);
  (void)LogPrintfUtf16(u"最大テクスチャサイズ　幅:%d 高さ:%d", c.maxTextureWidth, c.maxTextureHeight);
  (void)LogPrintfUtf16(u"テクスチャステージテンポラリレジスタ：%s", s.stage_temp_register ? u"使用可" : u"使用不可");
  (void)LogPrintfUtf16(u"減算合成のハードウェア対応：%s", c.blendOperationSupported ? u"ネイティブ" : u"エミュレート");
  // Without vertex processing on the GPU the vertex shaders run emulated at the device's version, and the
  // hardware's own is the one the adapter reported before the device was made.
  if (D3D9Api_IsHardwareVertexProcessing()) {
    (void)LogPrintfUtf16(u"ハードウェア頂点シェーダーバージョンコード：%x", s.caps.VertexShaderVersion & 0xffff);
    (void)LogWriteUtf16(u"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\n");
  } else {
    (void)LogPrintfUtf16(u"ハードウェア頂点シェーダーバージョンコード：%x", D3D9Api_AdapterShaderVersion() & 0xffff);
    (void)LogPrintfUtf16(u"エミュレーション頂点シェーダーバージョンコード：%x", s.caps.VertexShaderVersion & 0xffff);
  }
  (void)LogPrintfUtf16(u"ピクセルシェーダーバージョンコード：%x", s.caps.PixelShaderVersion & 0xffff);
}

// Reads an s x s corner of the back buffer both ways, three times, and keeps the last timing.
void BackBufferLockTest(int screen_width, int screen_height) {
  auto& s = g_D3D9Start;
  int side = 256;
  while (side > screen_width || side > screen_height) side /= 2;
  const auto bytes = static_cast<size_t>(D3D9FormatBytes(s.screen_format));
  const RECT area{0, 0, side, side};
  int64_t lock_time = -1, target_time = -1;
  for (int pass = 0; pass < 3; ++pass) {
    lock_time = target_time = -1;
    IDirect3DSurface9* system = nullptr;
    if (D3D9Api_CreateOffscreenPlainSurface(side, side, s.screen_format, D3DPOOL::SYSTEMMEM, &system) != kD3D_OK)
      continue;
    D3DLOCKED_RECT into;
    if (D3D9Api_Surface_LockRect(system, &into, &area, kD3DLOCK_READONLY) == kD3D_OK) {
      uint64_t start = GetPerfCounter();
      D3DLOCKED_RECT from;
      if (D3D9Api_Surface_LockRect(s.back_buffer, &from, &area, kD3DLOCK_READONLY) == kD3D_OK) {
        for (int y = 0; y < side; ++y)
          std::memcpy(static_cast<std::byte*>(into.pBits) + y * into.Pitch,
                      static_cast<std::byte*>(from.pBits) + y * from.Pitch, side * bytes);
        (void)D3D9Api_Surface_UnlockRect(s.back_buffer);  // After a lock that succeeded.
        lock_time = static_cast<int64_t>(GetPerfCounter() - start);
      }
      start = GetPerfCounter();
      IDirect3DSurface9* target = nullptr;
      IDirect3DSurface9* second = nullptr;
      D3DLOCKED_RECT copy;
      if (D3D9Api_CreateRenderTarget(side, side, s.screen_format, 0, 0, 0, &target) == kD3D_OK &&
          D3D9Api_CreateOffscreenPlainSurface(side, side, s.screen_format, D3DPOOL::SYSTEMMEM, &second) == kD3D_OK &&
          D3D9Api_StretchRect(s.back_buffer, &area, target, nullptr, D3DTEXF::NONE) == kD3D_OK &&
          D3D9Api_GetRenderTargetData(target, second) == kD3D_OK &&
          D3D9Api_Surface_LockRect(second, &copy, nullptr, kD3DLOCK_READONLY) == kD3D_OK) {
        for (int y = 0; y < side; ++y)
          std::memcpy(static_cast<std::byte*>(into.pBits) + y * into.Pitch,
                      static_cast<std::byte*>(copy.pBits) + y * copy.Pitch, side * bytes);
        (void)D3D9Api_Surface_UnlockRect(second);  // After a lock that succeeded.
        target_time = static_cast<int64_t>(GetPerfCounter() - start);
      }
      // The reference count left is the other holders' business.
      if (second) (void)D3DApi_Release(second);
      if (target) (void)D3DApi_Release(target);
      (void)D3D9Api_Surface_UnlockRect(system);  // After a lock that succeeded.
    }
    (void)D3DApi_Release(system);  // The reference count left is the other holders' business.
  }
  if (lock_time < 0 || target_time < 0) {
    (void)LogWriteUtf16(u"バックバッファはロックできません\n");
    s.back_buffer_lock = 0;
    return;
  }
  (void)LogPrintfUtf16(u"バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                       static_cast<int>(PerfCountToNanoSeconds(static_cast<uint64_t>(lock_time))),
                       static_cast<int>(PerfCountToNanoSeconds(static_cast<uint64_t>(target_time))));
  s.back_buffer_lock = lock_time < target_time ? 1 : 0;
  (void)LogWriteUtf16(s.back_buffer_lock ? u"バックバッファロックを使用します\n"
                                         : u"バックバッファロックを使用しません\n");
}

}  // namespace

int Graphics_D3D9_StartDevice() {
  auto& s = g_D3D9Start;
  if (!D3D9Api_IsDirect3D9Created()) return -1;
  Graphics_D3D9_EndDevice();
  g_D3D9Resources.scene_open = 0;
  // A device that cannot be made is tried again with a 32-bit screen, then at 800 x 600, then at 1024 x 768; the
  // screen keeps what the last attempt used. -2 (the Ex object made none) goes out as it is, so that the start-up
  // makes the plain object and starts again.
  int made = D3D9Api_CreateDevice();
  if (made != 0) {
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    made = D3D9Api_CreateDevice();
  }
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{1024, 768}}) {
    if (made == 0) break;
    (void)SetMainScreenSizeValue(width, height);  // A store: always 0.
    made = D3D9Api_CreateDevice();
  }
  if (made != 0) return made == -2 ? -2 : -1;
  // The display's blanks come from the graphics core's presenter, which paces to a grid at the display's rate.
  Graphics_DDraw_MeasureVSyncInterval();
  if (D3D9Api_GetBackBuffer(0, 0, 0, &s.back_buffer) != kD3D_OK) {
    Graphics_D3D9_EndDevice();
    return -1;
  }
  (void)LogWriteUtf16(u"成功\n");
  (void)D3D9Api_Device_GetDeviceCaps(&s.caps);  // The device was just made.
  PublishCaps(s.caps);
  CopyName(g_GraphicsDeviceCaps.driverName, u"OpenGL");
  CopyName(g_GraphicsDeviceCaps.deviceName, u"GPU drawing service");
  (void)LogWriteUtf16(u"Driver:OpenGL  Description:GPU drawing service\n");
  D3DSURFACE_DESC desc;
  (void)D3DApi_GetDesc(s.back_buffer, &desc);  // Of the back buffer in hand.
  s.screen_format = desc.Format;
  if (const char16_t* name = ScreenName(s.screen_format)) {
    (void)LogPrintfUtf16(u"画面のフォーマットは %s です", name);
  } else {
    (void)LogPrintfUtf16(u"バックバッファが対応していないフォーマット %d です", static_cast<int>(s.screen_format));
  }
  if (Graphics_D3D9_SurveyFormats(s.screen_format) != 0) {
    Graphics_D3D9_EndDevice();
    return -1;
  }
  LogVertexTextureFetch();
  LogSummary();
  BackBufferLockTest(static_cast<int>(desc.Width), static_cast<int>(desc.Height));
  return 0;
}

void Graphics_D3D9_EndDevice() {
  auto& s = g_D3D9Start;
  if (s.back_buffer) (void)D3DApi_Release(s.back_buffer);  // The reference count left is the other holders' business.
  s.back_buffer = nullptr;
  (void)D3D9Api_ReleaseDevice();  // Tear-down goes on whatever one release reports.
}

int Graphics_D3D9_GetShaderModelVersion() {
  if (!D3D9Api_IsDeviceCreated() || !g_GraphicsCore.GraphicsShaderValid) return 0;
  D3DCAPS9 caps;
  if (D3D9Api_Device_GetDeviceCaps(&caps) != kD3D_OK) return 0;
  const uint32_t vs = caps.VertexShaderVersion & 0xffff, ps = caps.PixelShaderVersion & 0xffff;
  if (vs >= 0x300 && ps >= 0x300) return 300;
  return vs >= 0x200 || ps >= 0x200 ? 200 : 0;
}

}  // namespace ReZev
