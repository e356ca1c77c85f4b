#include "library/d3d9/d3d9_api.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "library/base/log.h"
#include "library/d3d11/main_thread_call.h"
#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/screen_mode.h"
#include "library/window/window_control.h"
#include "library/window/window_state.h"
#include "platform/gpu/gpu.h"

namespace ReZev {
namespace {

struct D3D9SYSTEM {
  bool loaded = false;
  bool direct3d = false;
  bool direct3d_ex = false;
  bool device = false;
  bool no_ex = false;
  bool hardware_vertex_processing = false;
  uint32_t vertex_shader_version = 0;  // The device's, as it was made.
};

D3D9SYSTEM g_D3D9System;
int g_FailingDeviceAttempts = 0;

[[nodiscard]] bool GpuKeeps(D3DFORMAT format) {
  switch (format) {
    case D3DFORMAT::A8R8G8B8:
    case D3DFORMAT::X8R8G8B8:
    case D3DFORMAT::R5G6B5:  // The 16-bit kinds are widened to four bytes on their way to the GPU.
    case D3DFORMAT::X1R5G5B5:
    case D3DFORMAT::A1R5G5B5:
    case D3DFORMAT::A4R4G4B4:
    case D3DFORMAT::A8:
    case D3DFORMAT::D16:
    case D3DFORMAT::D24S8:
    case D3DFORMAT::D24X8:
    case D3DFORMAT::D32:
    case D3DFORMAT::A16B16G16R16F:
    case D3DFORMAT::R32F:
    case D3DFORMAT::A32B32G32R32F:
      return true;
    default:
      return false;  // Palettes, luminance, block compression and the like: the survey falls back.
  }
}

}  // namespace

IDirect3DBuffer9::~IDirect3DBuffer9() { platform::gpu::DestroyBuffer(gpu); }

int D3D9Api_LoadD3D9DLL() {
  g_D3D9System.loaded = true;  // The drawing service is part of the program.
  return 0;
}

int D3D9Api_FreeD3D9DLL() {
  if (!g_D3D9System.loaded) return 0;
  (void)LogWriteUtf16(u"d3d9.dll の解放 1\n");
  g_D3D9System.loaded = false;
  return 0;
}

int D3D9Api_CreateDirect3D9() {
  (void)D3D9Api_ReleaseDirect3D9();  // Tear-down goes on whatever one release reports.
  if (!g_D3D9System.loaded) return -1;
  // The system object stands for the GPU service: without OpenGL 3.3 there is none, and drawing falls back to
  // software as it does when the system library is missing.
  if (!g_D3D9System.no_ex) {
    (void)LogWriteUtf16(u"IDirect3D9Ex オブジェクトを取得します.... ");
    if (platform::gpu::Open()) g_D3D9System.direct3d = g_D3D9System.direct3d_ex = true;
  }
  if (!g_D3D9System.direct3d) {
    (void)LogWriteUtf16(u"IDirect3D9 オブジェクトを取得します.... ");
    if (!platform::gpu::Open()) {
      (void)LogWriteUtf16(u"IDirect3D9 オブジェクトの取得に失敗しました\n");
      return -1;
    }
    g_D3D9System.direct3d = true;
  }
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

int D3D9Api_ReleaseDirect3D9() {
  if (g_D3D9System.direct3d && !g_D3D9System.device) platform::gpu::Close();
  g_D3D9System.direct3d = g_D3D9System.direct3d_ex = false;
  return 0;
}

namespace {

// One attempt at the device; the GPU context is open afterwards only when it succeeded.
[[nodiscard]] bool OpenDevice(int width, int height) {
  if (g_FailingDeviceAttempts > 0) {
    --g_FailingDeviceAttempts;
    return false;
  }
  if (!platform::gpu::Open()) return false;
  if (D3D9Device_Open(width, height)) return true;
  platform::gpu::Close();
  return false;
}

}  // namespace

int D3D9Api_CreateDevice() {
  auto& s = g_D3D9System;
  if (!s.direct3d) return -1;
  int width = 0, height = 0;
  (void)GetMainScreenSizeSetting(&width, &height);  // Always 0.
  // In full screen the back buffer has the display mode's size; the flip letterboxes the screen into it.
  if (!g_WindowModuleState.windowed) {
    (void)DecideFullScreenDisplayMode();  // Always 0.
    const DISPLAYMODE& chosen = g_ScreenModeSettings.chosen_mode;
    if (chosen.width > 0 && chosen.height > 0) width = chosen.width, height = chosen.height;
  }
  if (!g_WindowModuleState.windowed && GetFullScreenResModeInUse() != 0) {
    // The display changes to the chosen mode, whose depth must be one a back buffer can have.
    const DISPLAYMODE& chosen = g_ScreenModeSettings.chosen_mode;
    if (chosen.color_bits > 0 && chosen.color_bits != 16 && chosen.color_bits != 32) {
      (void)LogWriteUtf16(u"非対応のバックバッファービット深度が指定されました\n");
      return -1;
    }
    (void)LogPrintfUtf16(u"画面解像度を %u x %u  リフレッシュレートを %dHz に変更します", static_cast<unsigned>(width),
                         static_cast<unsigned>(height), chosen.refresh_rate);
    (void)SetDesktopComposition(0);  // A store: always 0.
  } else {
    // In a window, or full screen at the desktop's own mode, the screen takes the desktop's depth, which is that
    // of the GPU service's back buffer: 32 bits.
    g_GraphicsSystem.colorBits = 32;
    (void)MemImg_SetScreenColorType(1);  // A store: always 0.
    (void)SetDesktopComposition(1);      // A store: always 0.
  }
  // Vertices are processed on the GPU when both shader kinds reach version 2.0; the second attempt is the one
  // without.
  s.vertex_shader_version = D3D9Api_AdapterShaderVersion();
  s.hardware_vertex_processing = s.vertex_shader_version >= 0x200;
  (void)LogWriteUtf16(s.direct3d_ex ? u"IDirect3DDevice9Ex オブジェクトを取得します.... "
                                    : u"IDirect3DDevice9 オブジェクトを取得します.... ");
  bool made = OpenDevice(width, height);
  if (!made) {
    s.hardware_vertex_processing = false;
    made = OpenDevice(width, height);
  }
  if (!made) {
    if (s.direct3d_ex) {
      s.no_ex = true;
      (void)LogWriteUtf16(u"Direct3DDevice9Ex の作成に失敗しました\n");
      return -2;
    }
    (void)LogWriteUtf16(u"Direct3DDevice9 の作成に失敗しました\n");
    return -1;
  }
  (void)LogWriteUtf16(s.hardware_vertex_processing ? u"ハードウエア頂点演算を使用します\n"
                                                   : u"ソフトウエア頂点演算を使用します\n");
  s.device = true;
  // The window shows the background colour from the start: cleared, shown three times, cleared again.
  const uint32_t background = g_WindowModuleState.windowed || GetFullScreenResModeInUse() == 2
                                  ? 0xff000000u | (static_cast<uint32_t>(g_GraphicsSystem.backgroundRed & 0xff) << 16) |
                                        (static_cast<uint32_t>(g_GraphicsSystem.backgroundGreen & 0xff) << 8) |
                                        static_cast<uint32_t>(g_GraphicsSystem.backgroundBlue & 0xff)
                                  : 0u;
  (void)D3D9Api_SetRenderState(D3DRS::ZENABLE, 1);  // The device refuses only once it is gone, or a stage out of range.
  // Only the window's first look: a device that cannot clear or show is found lost at the first flip.
  for (int i = 0; i < 3; ++i) {
    (void)D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, background, 1.0f, 0);
    (void)D3D9Api_SwapChain_Present(nullptr, nullptr);
  }
  (void)D3D9Api_Clear(0, nullptr, kD3DCLEAR_TARGET, background, 1.0f, 0);
  const std::u16string_view name = u"DirectX 9";
  std::copy(name.begin(), name.end(), g_GraphicsDeviceCaps.systemName);
  g_GraphicsDeviceCaps.systemName[name.size()] = 0;
  return 0;
}

void D3D9Api_FailDeviceAttempts(int count) { g_FailingDeviceAttempts = count; }

int D3D9Api_ReleaseDevice() {
  if (!g_D3D9System.device) return 0;
  (void)LogWriteUtf16(u"Direct3DDevice9 の解放 2\n");
  D3D9Device_Close();
  platform::gpu::Close();
  g_D3D9System.device = false;
  return 0;
}

int D3D9Api_IsDirect3D9Created() { return g_D3D9System.direct3d ? 1 : 0; }
int D3D9Api_IsDirect3D9ExCreated() { return g_D3D9System.direct3d_ex ? 1 : 0; }
int D3D9Api_IsDeviceCreated() { return g_D3D9System.device ? 1 : 0; }
void D3D9Api_SetNoExFlag(int flag) { g_D3D9System.no_ex = flag != 0; }
int D3D9Api_GetNoExFlag() { return g_D3D9System.no_ex ? 1 : 0; }
int D3D9Api_IsHardwareVertexProcessing() { return g_D3D9System.hardware_vertex_processing ? 1 : 0; }

HRESULT D3D9Api_CheckDeviceFormat(D3DFORMAT format) {
  return g_D3D9System.direct3d && GpuKeeps(format) ? kD3D_OK : kD3DERR_NOTAVAILABLE;
}

HRESULT D3D9Api_CheckDeviceMultiSampleTypeRaw(D3DFORMAT format, uint32_t samples, uint32_t* levels) {
  if (levels) *levels = 0;
  if (!g_D3D9System.device || !GpuKeeps(format)) return kD3DERR_NOTAVAILABLE;
  const auto most = static_cast<uint32_t>(platform::gpu::MaxSamples());
  // The plain surface, and the powers of two up to the driver's limit.
  if (samples != 0 && (samples < 2 || samples > most || (samples & (samples - 1)) != 0)) return kD3DERR_NOTAVAILABLE;
  if (levels) *levels = 1;
  return kD3D_OK;
}

namespace {

[[nodiscard]] std::optional<uint32_t> Supported(D3DFORMAT format, uint32_t* samples, bool strict) {
  for (; *samples > 0; --*samples) {
    uint32_t levels = 0;
    if (D3D9Api_CheckDeviceMultiSampleTypeRaw(format, *samples, &levels) == kD3D_OK) return levels;
    if (strict) return std::nullopt;
  }
  return 0u;
}

}  // namespace

int D3D9Api_CheckDeviceMultiSampleType(D3DFORMAT format, uint32_t* samples, uint32_t* quality, int strict) {
  if (!samples || !quality) return -1;
  const auto colour = Supported(format, samples, strict != 0);
  if (!colour || *samples == 0) {
    *quality = 0;
    return colour ? 0 : -1;
  }
  const auto depth = Supported(D3DFORMAT::D16, samples, strict != 0);
  if (!depth || *samples == 0) {
    *quality = 0;
    return depth ? 0 : -1;
  }
  const uint32_t most = std::min(*colour, *depth) - 1;
  if (*quality > most) *quality = most;
  return 0;
}

int D3D9Api_CheckDeviceMultiSampleType_ASync(D3DFORMAT format, uint32_t* samples, uint32_t* quality, int strict,
                                             int async) {
  return CallOrPost<D3D9Api_CheckDeviceMultiSampleType>(async, format, samples, quality, strict);
}

namespace {

[[nodiscard]] int CreateBuffer(bool index, uint32_t length, uint32_t usage, uint32_t fvf, D3DFORMAT format,
                               D3DPOOL pool, IDirect3DBuffer9** out) {
  if (!out) return -1;
  *out = nullptr;
  if (!g_D3D9System.device || length == 0) return -1;
  if (index && format != D3DFORMAT::INDEX16 && format != D3DFORMAT::INDEX32) return -1;
  auto buffer = std::make_unique<IDirect3DBuffer9>();
  buffer->index = index;
  buffer->format = format;
  buffer->usage = usage;
  buffer->fvf = fvf;
  buffer->pool = pool;
  buffer->memory.assign(length, std::byte{0});
  if (pool != D3DPOOL::SYSTEMMEM && pool != D3DPOOL::SCRATCH) {
    buffer->gpu = platform::gpu::CreateBuffer(
        index ? platform::gpu::BufferKind::Index : platform::gpu::BufferKind::Vertex, length, {});
    if (buffer->gpu < 0) return -1;
  }
  *out = buffer.release();
  return 0;
}

[[nodiscard]] int CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** out) {
  return CreateBuffer(false, length, usage, fvf, D3DFORMAT::UNKNOWN, pool, out);
}

[[nodiscard]] int CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** out) {
  return CreateBuffer(true, length, usage, 0, format, pool, out);
}

}  // namespace

int D3D9Api_CreateVertexBuffer_ASync(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** out, int async) {
  if (!g_D3D9System.device) return -1;
  return CallOrPost<CreateVertexBuffer>(async, length, usage, fvf, pool, out) == 0 ? 0 : -1;
}

int D3D9Api_CreateIndexBuffer_ASync(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** out, int async) {
  if (!g_D3D9System.device) return -1;
  return CallOrPost<CreateIndexBuffer>(async, length, usage, format, pool, out) == 0 ? 0 : -1;
}

HRESULT D3D9Api_LockBuffer(IDirect3DBuffer9* buffer, uint32_t offset, uint32_t size, void** data, uint32_t) {
  if (!buffer || !data || buffer->locked || offset > buffer->memory.size()) return kD3DERR_INVALIDCALL;
  if (size == 0) size = static_cast<uint32_t>(buffer->memory.size()) - offset;
  if (size > buffer->memory.size() - offset) return kD3DERR_INVALIDCALL;
  buffer->locked = true;
  *data = buffer->memory.data() + offset;
  return kD3D_OK;
}

HRESULT D3D9Api_LockBuffer_ASync(IDirect3DBuffer9* buffer, uint32_t offset, uint32_t size, void** data, uint32_t flags,
                                 int async) {
  return CallOrPost<D3D9Api_LockBuffer>(async, buffer, offset, size, data, flags);
}

HRESULT D3D9Api_UnlockBuffer(IDirect3DBuffer9* buffer) {
  if (!buffer || !buffer->locked) return kD3DERR_INVALIDCALL;
  buffer->locked = false;
  if (buffer->gpu >= 0 && !platform::gpu::UpdateBuffer(buffer->gpu, 0, buffer->memory)) return kD3DERR_INVALIDCALL;
  return kD3D_OK;
}

HRESULT D3D9Api_UnlockBuffer_ASync(IDirect3DBuffer9* buffer, int async) {
  return CallOrPost<D3D9Api_UnlockBuffer>(async, buffer);
}

uint32_t D3D9Api_Release_ASync(D3D11Object* object, int async) {
  return static_cast<uint32_t>(CallOrPost<D3DApi_Release>(async, object));
}

int D3D9Api_TestCooperativeLevel() { return g_D3D9System.device && !platform::gpu::DeviceLost() ? 0 : 1; }

}  // namespace ReZev
