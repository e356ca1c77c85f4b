/*
 * Serves a subset of the Direct3D 11 and DXGI calls on top of `platform::gpu`. The steps build on
 * one another: the load calls set flags that the factory and the device test, and a swap chain
 * needs both of those. Buffers and textures are reference-counted objects that pair a GPU handle
 * with bytes in CPU memory; a view keeps its texture alive, and a bound slot keeps its view alive.
 * Pixels reach the GPU through create, update, copy or unmap, and Present shows the swap chain's
 * buffer. The `_ASync` functions hand the same work to `CallOrPost`. The flags, bound slots and
 * object counts sit in one global record without a lock of its own.
 */
#include "library/d3d11/d3d11_api.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <tuple>
#include <utility>

#include "library/base/log.h"
#include "library/d3d11/d3d11_device.h"
#include "library/d3d11/main_thread_call.h"
#include "library/graphics/screen_mode.h"
#include "library/window/window_control.h"
#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

namespace ReZev {
namespace {

// Direct3D's own number for feature level 11_0, with the major version 0xb = 11 in the top hex
// digit and the minor version in the next.
constexpr uint32_t kFeatureLevel11_0 = 0xb000;

// The load flags only record that a step was taken; no library handle stands behind them. Each
// non-null pointer in the slot arrays and in `depth_stencil` owns one reference, so a slot is
// changed through `Hold` and not by plain assignment, which would leak the old view or leave the
// new one unowned.
struct D3D11SYSTEM {
  bool d3d11_loaded = false;
  bool dxgi_loaded = false;
  bool factory = false;
  bool device = false;
  std::array<int, kD3D11ObjectKinds> counts{};
  uint32_t feature_level = 0;
  uint32_t adapter_index = 0;
  std::array<ID3D11RenderTargetView*, kD3D11RenderTargetSlots> render_targets{};
  std::array<ID3D11ShaderResourceView*, kD3D11ShaderResourceSlots> shader_resources{};
  ID3D11DepthStencilView* depth_stencil = nullptr;
};

D3D11SYSTEM g_D3D11System;

// Gives a reference so that callers can raise or lower the count in place. The kind is used
// directly as an index without a range check, so a new kind must stay below `kD3D11ObjectKinds`.
[[nodiscard]] int& Counter(D3D11ObjectKind kind) { return g_D3D11System.counts[static_cast<size_t>(kind)]; }

}  // namespace

void D3D11Api_CountCreated(D3D11ObjectKind kind) { ++Counter(kind); }
void D3D11Api_CountReleased(D3D11ObjectKind kind) { --Counter(kind); }

namespace {

// Lets the DXGI steps run silently: their `log` argument arrives as an int, and 0 drops the text
// while the step itself still happens.
void Log(bool on, const char16_t* text) {
  if (on) (void)LogWriteUtf16(text);
}

// The gate for formats: what gives nothing here is refused by texture creation, by the format
// check and by the multisample check. A new format therefore needs a line here before any of them
// accepts it.
[[nodiscard]] std::optional<platform::gpu::Format> GpuFormat(DXGI_FORMAT format) {
  using platform::gpu::Format;
  switch (format) {
    case DXGI_FORMAT::R8G8B8A8_UNORM:
      return Format::Rgba8;
    case DXGI_FORMAT::B8G8R8A8_UNORM:
      return Format::Bgra8;
    case DXGI_FORMAT::R8_UNORM:
      return Format::R8;
    case DXGI_FORMAT::R8G8_UNORM:
      return Format::Rg8;
    case DXGI_FORMAT::R16G16B16A16_FLOAT:
      return Format::Rgba16F;
    case DXGI_FORMAT::R32G32B32A32_FLOAT:
      return Format::Rgba32F;
    case DXGI_FORMAT::R32_FLOAT:
      return Format::R32F;
    case DXGI_FORMAT::D16_UNORM:
      return Format::Depth16;
    // In Direct3D the typeless form lets one texture serve as depth buffer and as shader input.
    // Both names share one GPU format here, so the support check reports the typeless one as a
    // depth format too.
    case DXGI_FORMAT::D24_UNORM_S8_UINT:
    case DXGI_FORMAT::R24G8_TYPELESS:
      return Format::Depth24S8;
    default:
      return std::nullopt;  // Block-compressed and unknown formats: the surveys fall back.
  }
}

}  // namespace

// Returns the count after the increment, and 0 for null, so `Hold` and the view functions may pass
// an empty pointer without a test.
uint32_t D3DApi_AddRef(D3D11Object* object) { return object ? ++object->references : 0; }

// Returns the references left; at 0 the object is gone and the pointer must not be used again. The
// create functions hand out new objects without an AddRef, so an object has to start life with one
// reference for the first release to delete it. Deleting through the base type depends on a
// virtual destructor, which frees the GPU handle or drops the texture a view holds.
uint32_t D3DApi_Release(D3D11Object* object) {
  if (!object) return 0;
  const uint32_t left = --object->references;
  if (left == 0) delete object;
  return left;
}

// Also runs when `D3D11Api_CreateBuffer` gives up after a failed GPU allocation, so
// `DestroyBuffer` is then handed the negative handle that came back.
ID3D11Buffer::~ID3D11Buffer() { platform::gpu::DestroyBuffer(gpu); }
ID3D11Texture2D::~ID3D11Texture2D() { platform::gpu::DestroyTexture(gpu); }

int D3D11Api_LoadD3D11DLL() {
  (void)LogWriteUtf16(u"d3d11.dll の読み込み.... ");
  g_D3D11System.d3d11_loaded = true;  // The drawing service is part of the program.
  (void)LogWriteUtf16(u"成功\n");
  return 0;
}

// A second call finds the flag down and returns 0 without logging, so the release line appears
// once per load. An existing device is left as it is; only a later `D3D11Api_CreateDevice` is
// refused.
int D3D11Api_FreeD3D11DLL() {
  if (!g_D3D11System.d3d11_loaded) return 0;
  (void)LogWriteUtf16(u"d3d11.dll の解放 1\n");
  g_D3D11System.d3d11_loaded = false;
  return 0;
}

int D3D11Api_LoadDXGIDLL(int log) {
  Log(log, u"dxgi.dll の読み込み.... ");
  g_D3D11System.dxgi_loaded = true;
  Log(log, u"成功\n");
  return 0;
}

int D3D11Api_FreeDXGIDLL(int log) {
  if (!g_D3D11System.dxgi_loaded) return 0;
  Log(log, u"dxgi.dll の解放 1\n");
  g_D3D11System.dxgi_loaded = false;
  return 0;
}

// An old factory is dropped before the loaded flag is tested. A call made after
// `D3D11Api_FreeDXGIDLL` thus returns -1 and also leaves no factory behind, rather than keeping
// the earlier one.
int D3D11Api_CreateDXGIFactory(int log) {
  if (g_D3D11System.factory) (void)D3D11Api_ReleaseDXGIFactory();  // Tear-down goes on whatever one step reports.
  if (!g_D3D11System.dxgi_loaded) return -1;
  Log(log, u"API CreateDXGIFactory2 のアドレスを取得します.... ");
  Log(log, u"成功\n");
  Log(log, u"IDXGIFactory2 を作成します.... ");
  g_D3D11System.factory = true;
  Log(log, u"成功\n");
  // One adapter and no preference order here: the plain enumeration stands.
  Log(log, u"API CreateDXGIFactory6 のアドレスを取得します.... ");
  // This failure is only logged and does not change the result: the function still returns 0, and
  // `D3D11Api_IsDXGIFactory6Created` answers 0 to match.
  Log(log, u"失敗\n");
  return 0;
}

int D3D11Api_ReleaseDXGIFactory() {
  g_D3D11System.factory = false;
  return 0;
}

int D3D11Api_IsDXGIFactoryCreated() { return g_D3D11System.factory ? 1 : 0; }
int D3D11Api_IsDXGIFactory6Created() { return 0; }

// Needs `D3D11Api_LoadD3D11DLL` first but not a factory. Opening the GPU service is the one step
// after that test whose failure is returned; the failed IDXGIAdapter1 line is just logged.
int D3D11Api_CreateDevice() {
  if (!g_D3D11System.d3d11_loaded) return -1;
  // The device presents through the desktop's composition, unless it takes the display over in a mode of its own.
  if (IsWindowMode() || GetFullScreenResModeInUse() == 0) (void)SetDesktopComposition(1);  // A store: always 0.
  (void)LogWriteUtf16(u"API D3D11CreateDevice のアドレスを取得します.... ");
  (void)LogWriteUtf16(u"成功\n");
  (void)LogWriteUtf16(u"IDXGIAdapter を取得します.... ");
  g_D3D11System.adapter_index = 0;  // The one adapter the drawing service offers.
  (void)LogWriteUtf16(u"成功\n");
  // It has none of the newer adapter views; the device needs none of them.
  (void)LogWriteUtf16(u"IDXGIAdapter1 を取得します.... ");
  (void)LogWriteUtf16(u"失敗\n");
  (void)LogWriteUtf16(u"Direct3D 11 FeatureLevel 11_0 以上を対象とします\n");
  (void)LogWriteUtf16(u"ID3D11Device オブジェクトを取得します.... ");
  if (!platform::gpu::Open()) {
    (void)LogWriteUtf16(u"失敗\n");
    return -1;
  }
  (void)LogWriteUtf16(u"成功\n");
  // Raised only once the service is open, because the create functions take this flag as their
  // leave to make GPU objects.
  g_D3D11System.device = true;
  g_D3D11System.feature_level = kFeatureLevel11_0;
  // The GPU service has no frame queue to limit; the step is logged as the start-up writes it.
  (void)LogWriteUtf16(u"IDXGIDevice1 を取得します.... ");
  (void)LogWriteUtf16(u"成功\n");
  (void)LogWriteUtf16(u"IDXGIDevice1->SetMaximunFrameLatency( 1 ); を実行しました\n");
  return 0;
}

namespace {

// Takes a reference to the new object before dropping the old, so that binding the same object again is safe.
template <typename Object>
void Hold(Object*& slot, Object* next) {
  (void)D3DApi_AddRef(next);                        // The new reference count is not needed.
  (void)D3DApi_Release(std::exchange(slot, next));  // The reference count left is the other holders' business.
}

}  // namespace

// Bound state and programs are let go before the service closes. The factory goes too while the
// DXGI flag stays up, so starting again needs `D3D11Api_CreateDXGIFactory` and
// `D3D11Api_CreateDevice` but no new load. Without a device the service is not closed, so a
// repeated call does no second close.
int D3D11Api_ReleaseDevice() {
  D3D11Api_ClearState();
  D3D11Api_ForgetPrograms();
  if (g_D3D11System.device) platform::gpu::Close();
  g_D3D11System.device = false;
  g_D3D11System.factory = false;
  return 0;
}

int D3D11Api_IsDeviceCreated() { return g_D3D11System.device ? 1 : 0; }

int D3D11Api_GetObjectCount(D3D11ObjectKind kind) { return Counter(kind); }
// The stored level outlives the device, since `D3D11Api_ReleaseDevice` does not reset it; the test
// of the device flag is what turns the answer into 0.
uint32_t D3D11Api_GetFeatureLevel() { return g_D3D11System.device ? g_D3D11System.feature_level : 0; }

int D3D11Api_DumpObjectCounts() {
  struct Line {
    D3D11ObjectKind kind;
    const char16_t* format;
  };
  // The geometry-shader counter is kept but not shown.
  static constexpr Line kLines[] = {
      {D3D11ObjectKind::Buffer, u"ID3D11Buffer : %d"},
      {D3D11ObjectKind::Texture1D, u"ID3D11Texture1D : %d"},
      {D3D11ObjectKind::Texture2D, u"ID3D11Texture2D : %d"},
      {D3D11ObjectKind::Texture3D, u"ID3D11Texture3D : %d"},
      {D3D11ObjectKind::ShaderResourceView, u"ID3D11ShaderResourceView : %d"},
      {D3D11ObjectKind::RenderTargetView, u"ID3D11RenderTargetView : %d"},
      {D3D11ObjectKind::DepthStencilView, u"ID3D11DepthStencilView : %d"},
      {D3D11ObjectKind::InputLayout, u"ID3D11InputLayout : %d"},
      {D3D11ObjectKind::VertexShader, u"ID3D11VertexShader : %d"},
      {D3D11ObjectKind::PixelShader, u"ID3D11PixelShader : %d"},
      {D3D11ObjectKind::BlendState, u"ID3D11BlendState : %d"},
      {D3D11ObjectKind::DepthStencilState, u"ID3D11DepthStencilState : %d"},
      {D3D11ObjectKind::RasterizerState, u"ID3D11RasterizerState : %d"},
      {D3D11ObjectKind::SamplerState, u"ID3D11SamplerState : %d"},
  };
  (void)LogWriteUtf16(u"Direct3D11 のオブジェクト数を出力\n");
  int total = 0;
  for (const Line& line : kLines) {
    const int count = Counter(line.kind);
    // Counts of 0 or less are neither printed nor added. With 3 buffers, 2 textures and a
    // blend-state count of -1, two lines appear and the total is 5, not 4.
    if (count <= 0) continue;
    (void)LogPrintfUtf16(line.format, count);
    total += count;
  }
  (void)LogPrintfUtf16(u"Direct3D11 のオブジェクト合計数 : %d", total);
  return 0;
}

// An unsupported sample count is no error: the result is kS_OK with 0 levels. A missing device or
// an unknown format gives kE_FAIL, so a caller has to look at both the result and `levels`.
HRESULT D3D11Api_CheckMultisampleQualityLevelsRaw(DXGI_FORMAT format, uint32_t samples, uint32_t* levels) {
  if (!levels) return kE_INVALIDARG;
  *levels = 0;
  if (!g_D3D11System.device || !GpuFormat(format)) return kE_FAIL;
  // `samples & (samples - 1)` clears the lowest set bit and is 0 just for powers of two. With a
  // limit of 8, the counts 1, 2, 4 and 8 get one quality level; 6 fails because 6 & 5 = 4, and 16
  // fails because it exceeds the limit.
  const auto most = static_cast<uint32_t>(platform::gpu::MaxSamples());
  // Counts the driver takes: 1, and the powers of two up to its limit.
  if (samples == 1 || (samples >= 2 && samples <= most && (samples & (samples - 1)) == 0)) *levels = 1;
  return kS_OK;
}

namespace {

// Lowers `samples` until `format` takes it; the quality levels found, or nothing when `strict` refuses.
[[nodiscard]] std::optional<uint32_t> SupportedSamples(DXGI_FORMAT format, uint32_t* samples, bool strict) {
  // Asking for 7 with a driver limit of 8 tries 7, 6, 5 and stops at 4. An unknown format or a
  // missing device fails at every count, so the loop runs down to 1 and the result is 0 levels.
  // With `strict` the first refusal ends the search and leaves `samples` as the caller gave it.
  for (; *samples > 1; --*samples) {
    uint32_t levels = 0;
    if (D3D11Api_CheckMultisampleQualityLevelsRaw(format, *samples, &levels) == kS_OK && levels > 0) return levels;
    if (strict) return std::nullopt;
  }
  return 0u;
}

}  // namespace

// Finds settings that the colour format and a D16 depth buffer both accept. `samples` and
// `quality` are read and written. Without `strict` a refusal ends in 1 sample, quality 0 and
// result 0; -1 comes only from `strict` or a null pointer.
int D3D11Api_CheckMultisampleQualityLevels(DXGI_FORMAT format, uint32_t* samples, uint32_t* quality, int strict) {
  if (!samples || !quality) return -1;
  // 0 or 1 sample means no multisampling, which needs neither a device nor a known format.
  // `samples` keeps its value, so a 0 stays 0.
  if (*samples <= 1) {
    *quality = 0;
    return 0;
  }
  const auto colour = SupportedSamples(format, samples, strict != 0);
  if (!colour || *samples <= 1) {
    *quality = 0;
    return colour ? 0 : -1;
  }
  // Direct3D wants a render target and its depth buffer to have the same sample count. The depth
  // search therefore starts from the count that the colour format has already accepted, through
  // the same variable, and can only lower it.
  const auto depth = SupportedSamples(DXGI_FORMAT::D16_UNORM, samples, strict != 0);
  if (!depth || *samples <= 1) {
    *quality = 0;
    return depth ? 0 : -1;
  }
  // Quality is an index from 0 to levels - 1. Both level counts are at least 1 here, as the exits
  // above have taken the results with 0 levels, so the subtraction can't wrap. With the single
  // level that the raw check reports, `most` is 0 and a requested quality of 3 becomes 0.
  const uint32_t most = std::min(*colour, *depth) - 1;
  if (*quality > most) *quality = most;
  return 0;
}

int D3D11Api_CheckMultisampleQualityLevels_ASync(DXGI_FORMAT format, uint32_t* samples, uint32_t* quality, int strict,
                                                 int async) {
  // `samples` and `quality` travel as pointers and are written by the call, so what they point to
  // must stay alive until it has run.
  return CallOrPost<D3D11Api_CheckMultisampleQualityLevels>(async, format, samples, quality, strict);
}

// The buffer stays in a `unique_ptr` until the end, so an early return frees it. The counter rises
// only once the object has been handed out, which keeps failed creations out of the dump.
HRESULT D3D11Api_CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** out) {
  if (!desc || !out || desc->ByteWidth == 0) return kE_INVALIDARG;
  *out = nullptr;
  if (!g_D3D11System.device) return kE_FAIL;
  auto buffer = std::make_unique<ID3D11Buffer>();
  buffer->desc = *desc;
  // The CPU copy is the full size of the buffer and starts as zeros, so a buffer made without data
  // has defined contents. Given data must hold at least `ByteWidth` bytes, as that many are read
  // from it.
  buffer->memory.assign(desc->ByteWidth, std::byte{0});
  if (data && data->pSysMem) std::memcpy(buffer->memory.data(), data->pSysMem, desc->ByteWidth);
  // A staging buffer lives in CPU memory alone and gets no GPU storage; the other functions
  // recognise this by its negative handle.
  if (desc->Usage != D3D11_USAGE::STAGING) {
    // The GPU service takes one kind per buffer, while the bind flags may be combined. Index wins
    // over constant, and whatever has neither flag is made as a vertex buffer.
    const auto kind = desc->BindFlags & kD3D11_BIND_INDEX_BUFFER      ? platform::gpu::BufferKind::Index
                      : desc->BindFlags & kD3D11_BIND_CONSTANT_BUFFER ? platform::gpu::BufferKind::Constant
                                                                      : platform::gpu::BufferKind::Vertex;
    buffer->gpu = platform::gpu::CreateBuffer(kind, desc->ByteWidth, buffer->memory);
    if (buffer->gpu < 0) return kE_FAIL;
  }
  *out = buffer.release();
  ++Counter(D3D11ObjectKind::Buffer);
  return kS_OK;
}

HRESULT D3D11Api_CreateBuffer_ASync(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                    ID3D11Buffer** out, int async) {
  return CallOrPost<D3D11Api_CreateBuffer>(async, desc, data, out);
}

// Follows the pattern of `D3D11Api_CreateBuffer`: the output is nulled before the device test, the
// object is owned locally until it is complete, and it is counted last.
HRESULT D3D11Api_CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                 ID3D11Texture2D** out) {
  if (!desc || !out || desc->Width == 0 || desc->Height == 0) return kE_INVALIDARG;
  *out = nullptr;
  if (!g_D3D11System.device) return kE_FAIL;
  const auto format = GpuFormat(desc->Format);
  if (!format) return kE_INVALIDARG;
  const int bytes = platform::gpu::BytesPerPixel(*format);
  auto texture = std::make_unique<ID3D11Texture2D>();
  texture->desc = *desc;
  // Rows are packed without padding: 256 pixels of a 4-byte format give a pitch of 1024.
  // `D3D11Api_UpdateSubresource` divides this pitch by the width to get the pixel size back, so
  // padding added here would break that.
  texture->row_pitch = desc->Width * static_cast<uint32_t>(bytes);
  // Room for level 0 of one face only, whatever number of levels, faces or samples the texture
  // has.
  texture->memory.assign(static_cast<size_t>(texture->row_pitch) * desc->Height, std::byte{0});
  if (desc->Usage != D3D11_USAGE::STAGING) {
    platform::gpu::TextureSpec spec;
    spec.format = *format;
    spec.width = static_cast<int>(desc->Width);
    spec.height = static_cast<int>(desc->Height);
    // A level count of 0 is taken as one level; `D3D11Api_UpdateSubresource` applies the same rule
    // when it splits a subresource number, and the two must agree.
    spec.levels = static_cast<int>(std::max(1u, desc->MipLevels));
    if (desc->MiscFlags & kD3D11_RESOURCE_MISC_TEXTURECUBE) spec.kind = platform::gpu::TextureKind::Cube;
    // Tested after the cube flag, so a description with both ends up as a multisample texture.
    if (desc->SampleCount > 1) {
      spec.kind = platform::gpu::TextureKind::Multisample;
      spec.samples = static_cast<int>(desc->SampleCount);
    }
    texture->gpu = platform::gpu::CreateTexture(spec);
    if (texture->gpu < 0) return kE_FAIL;
    if (data && data->pSysMem) {
      // The last row is counted without its padding, since the caller's block may end right after
      // its pixels. With a source pitch of 1100, a packed row of 1024 and 4 rows, that is 1100 x 3
      // + 1024 = 4324 bytes rather than 4400. These pixels go to the GPU only; the CPU copy keeps
      // its zeros until a read map or a later write fills it.
      const size_t size = static_cast<size_t>(data->SysMemPitch) * (desc->Height - 1) + texture->row_pitch;
      const std::span pixels(static_cast<const std::byte*>(data->pSysMem), size);
      if (!platform::gpu::Upload(texture->gpu, 0, {0, 0, spec.width, spec.height}, pixels,
                                 static_cast<int>(data->SysMemPitch)))
        return kE_INVALIDARG;
    }
  } else if (data && data->pSysMem) {
    // Copied row by row because the caller's pitch may be larger than the packed pitch of the CPU
    // copy.
    for (uint32_t y = 0; y < desc->Height; ++y) {
      std::memcpy(texture->memory.data() + static_cast<size_t>(y) * texture->row_pitch,
                  static_cast<const std::byte*>(data->pSysMem) + static_cast<size_t>(y) * data->SysMemPitch,
                  texture->row_pitch);
    }
  }
  *out = texture.release();
  ++Counter(D3D11ObjectKind::Texture2D);
  return kS_OK;
}

HRESULT D3D11Api_CreateTexture2D_ASync(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                       ID3D11Texture2D** out, int async) {
  return CallOrPost<D3D11Api_CreateTexture2D>(async, desc, data, out);
}

// The counter follows the callers' handles, not the objects' lifetimes: it drops by one here even
// when other references keep the buffer alive. A bare `D3DApi_Release` leaves it alone, so a
// handle that was counted has to come back through this function.
uint32_t D3D11Api_ReleaseBuffer(ID3D11Buffer* buffer) {
  --Counter(D3D11ObjectKind::Buffer);
  return D3DApi_Release(buffer);
}

uint32_t D3D11Api_ReleaseBuffer_ASync(ID3D11Buffer* buffer, int async) {
  return static_cast<uint32_t>(CallOrPost<D3D11Api_ReleaseBuffer>(async, buffer));
}

uint32_t D3D11Api_ReleaseTexture2D(ID3D11Texture2D* texture) {
  --Counter(D3D11ObjectKind::Texture2D);
  return D3DApi_Release(texture);
}

uint32_t D3D11Api_ReleaseTexture2D_ASync(ID3D11Texture2D* texture, int async) {
  return static_cast<uint32_t>(CallOrPost<D3D11Api_ReleaseTexture2D>(async, texture));
}

void D3D11Api_Texture2D_GetDesc(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc) {
  if (texture && desc) *desc = texture->desc;
}

namespace {

// Null for buffers and volume textures, which is how the functions below tell a 2D texture from
// the rest.
[[nodiscard]] ID3D11Texture2D* AsTexture(D3D11Resource* resource) { return dynamic_cast<ID3D11Texture2D*>(resource); }

}  // namespace

// Gives out the CPU copy itself, so only subresource 0 can be mapped, and only once until it is
// unmapped. The flags argument is ignored.
HRESULT D3D11Api_Map(D3D11Resource* resource, uint32_t subresource, D3D11_MAP type, uint32_t,
                     D3D11_MAPPED_SUBRESOURCE* mapped) {
  if (!resource || !mapped || subresource != 0 || resource->mapped) return kE_INVALIDARG;
  *mapped = {};
  ID3D11Texture2D* texture = AsTexture(resource);
  const bool reads = type == D3D11_MAP::READ || type == D3D11_MAP::READ_WRITE;
  // GPU drawing never touches the CPU copy, so a read first fetches the pixels. Staging textures
  // have no GPU side and their copy is already current. Buffers are not fetched either, because
  // the writes to them go through the CPU copy as well.
  if (texture && reads && texture->gpu >= 0) {
    const platform::gpu::Rect whole{0, 0, static_cast<int>(texture->desc.Width),
                                    static_cast<int>(texture->desc.Height)};
    if (!platform::gpu::Read(texture->gpu, whole, texture->memory, static_cast<int>(texture->row_pitch)))
      return kE_FAIL;
  }
  // Set only after the fetch has succeeded; a failed map thus leaves the resource unmapped and it
  // can be tried again.
  resource->mapped = true;
  resource->map_type = type;
  mapped->pData = resource->memory.data();
  mapped->RowPitch = texture ? texture->row_pitch : static_cast<uint32_t>(resource->memory.size());
  mapped->DepthPitch = static_cast<uint32_t>(resource->memory.size());
  return kS_OK;
}

HRESULT D3D11Api_Map_ASync(D3D11Resource* resource, uint32_t subresource, D3D11_MAP type, uint32_t flags,
                           D3D11_MAPPED_SUBRESOURCE* mapped, int async) {
  return CallOrPost<D3D11Api_Map>(async, resource, subresource, type, flags, mapped);
}

namespace {

// Sends the CPU copy back to the GPU unless the map was for reading or the resource is CPU-only.
// The entire level or buffer is sent, however little the caller changed. A call without a matching
// map does nothing.
void Unmap(D3D11Resource* resource, uint32_t subresource) {
  if (!resource || subresource != 0 || !resource->mapped) return;
  resource->mapped = false;
  if (resource->map_type == D3D11_MAP::READ || resource->gpu < 0) return;
  if (ID3D11Texture2D* texture = AsTexture(resource)) {
    const platform::gpu::Rect whole{0, 0, static_cast<int>(texture->desc.Width),
                                    static_cast<int>(texture->desc.Height)};
    // The device call this stands for reports nothing; a refusal shows as a lost device at the next present.
    (void)platform::gpu::Upload(texture->gpu, 0, whole, texture->memory, static_cast<int>(texture->row_pitch));
  } else {
    // A buffer whose storage is gone takes nothing.
    (void)platform::gpu::UpdateBuffer(resource->gpu, 0, resource->memory);
  }
}

}  // namespace

int D3D11Api_Unmap_ASync(D3D11Resource* resource, uint32_t subresource, int async) {
  return CallOrPost<Unmap>(async, resource, subresource);
}

namespace {

// A box of one level of a face of a 2D or cube texture, or slices of a volume texture. Only level 0 of the first
// face has a CPU copy (what Map hands out); the other subresources live on the GPU alone.
void UpdateTextureLevel(int gpu, uint32_t width, uint32_t height, uint32_t depth, int bytes, int layered, int level,
                        int layer, const D3D11_BOX* box, const std::byte* data, uint32_t row_pitch,
                        uint32_t depth_pitch) {
  const D3D11_BOX whole{0, 0, 0, width, height, depth};
  const D3D11_BOX& b = box ? *box : whole;
  // A box that is empty or reaches past the level is dropped as a whole, not clipped: clipping
  // would also have to shift the source pointer.
  if (b.right <= b.left || b.bottom <= b.top || b.right > width || b.bottom > height || b.back <= b.front ||
      b.back > depth)
    return;
  const uint32_t w = b.right - b.left, h = b.bottom - b.top;
  // Again the last row counts only its own pixels: a box 10 wide and 3 high with 4-byte pixels and
  // a pitch of 64 needs 64 x 2 + 40 = 168 bytes.
  const size_t size = static_cast<size_t>(row_pitch) * (h - 1) + static_cast<size_t>(w) * static_cast<uint32_t>(bytes);
  const platform::gpu::Rect rect{static_cast<int>(b.left), static_cast<int>(b.top), static_cast<int>(w),
                                 static_cast<int>(h)};
  if (depth > 1) {
    // The source begins with the box's front slice, hence `z - b.front`: for slices 2 to 4, slice
    // 2 is read at offset 0 and slice 3 at one `depth_pitch`. A volume of depth 1 takes the next
    // branch instead, where its caller passes `layered` 1 and layer 0.
    for (uint32_t z = b.front; z < b.back; ++z) {
      // The device call this stands for reports nothing; a refusal shows as a lost device at the next present.
      (void)platform::gpu::UploadLayer(gpu, level, static_cast<int>(z), rect,
                                       std::span(data + static_cast<size_t>(z - b.front) * depth_pitch, size),
                                       static_cast<int>(row_pitch));
    }
  } else if (layered) {
    // The device call this stands for reports nothing; a refusal shows as a lost device at the next present.
    (void)platform::gpu::UploadLayer(gpu, level, layer, rect, std::span(data, size), static_cast<int>(row_pitch));
  } else {
    // The device call this stands for reports nothing; a refusal shows as a lost device at the next present.
    (void)platform::gpu::Upload(gpu, level, rect, std::span(data, size), static_cast<int>(row_pitch));
  }
}

}  // namespace

void D3D11Api_UpdateSubresource(D3D11Resource* resource, uint32_t subresource, const D3D11_BOX* box, const void* data,
                                uint32_t row_pitch, uint32_t depth_pitch) {
  if (!resource || !data) return;
  const auto* bytes = static_cast<const std::byte*>(data);
  // Tested before the 2D case. A volume keeps no CPU copy, so its bytes go straight to the GPU,
  // and only its level 0 can be updated.
  if (auto* volume = dynamic_cast<ID3D11Texture3D*>(resource)) {
    const auto format = GpuFormat(volume->desc.Format);
    if (!format || volume->gpu < 0 || subresource != 0) return;
    UpdateTextureLevel(volume->gpu, volume->desc.Width, volume->desc.Height, volume->desc.Depth,
                       platform::gpu::BytesPerPixel(*format), 1, 0, 0, box, bytes, row_pitch, depth_pitch);
    return;
  }
  if (ID3D11Texture2D* texture = AsTexture(resource)) {
    const uint32_t levels = std::max(1u, texture->desc.MipLevels);
    const bool cube = (texture->desc.MiscFlags & kD3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    // Direct3D numbers subresources face by face, with the levels of one face together. With 4
    // levels, subresource 9 is level 1 of face 2.
    const uint32_t level = subresource % levels, face = subresource / levels;
    if (face >= (cube ? 6u : 1u)) return;
    const uint32_t pixel = texture->row_pitch / texture->desc.Width;
    // A level halves each side but never falls below one pixel: a width of 5 at level 3 shifts to
    // 0 and is taken as 1.
    const uint32_t width = std::max(1u, texture->desc.Width >> level);
    const uint32_t height = std::max(1u, texture->desc.Height >> level);
    const D3D11_BOX whole{0, 0, 0, width, height, 1};
    const D3D11_BOX& b = box ? *box : whole;
    // `UpdateTextureLevel` checks the box too, but the copy into CPU memory below comes first and
    // would run past the end of `memory` without this test.
    if (b.right <= b.left || b.bottom <= b.top || b.right > width || b.bottom > height) return;
    if (subresource == 0) {
      for (uint32_t y = 0; y < b.bottom - b.top; ++y) {
        std::memcpy(texture->memory.data() + static_cast<size_t>(b.top + y) * texture->row_pitch + b.left * pixel,
                    bytes + static_cast<size_t>(y) * row_pitch, static_cast<size_t>(b.right - b.left) * pixel);
      }
    }
    if (texture->gpu >= 0) {
      // The caller's front and back are replaced by 0 and 1, so a box with unset depth fields
      // still passes the depth test in `UpdateTextureLevel`.
      const D3D11_BOX flat{b.left, b.top, 0, b.right, b.bottom, 1};
      UpdateTextureLevel(texture->gpu, width, height, 1, static_cast<int>(pixel), cube ? 1 : 0, static_cast<int>(level),
                         static_cast<int>(face), &flat, bytes, row_pitch, 0);
    }
    return;
  }
  if (subresource != 0) return;
  // For a buffer the box's left and right are byte offsets and its other sides are ignored; no box
  // means the whole buffer. The data starts at the box's left edge, so left 16 and right 48 read
  // 32 bytes from its beginning.
  const size_t begin = box ? box->left : 0;
  const size_t end = box ? box->right : resource->memory.size();
  if (end <= begin || end > resource->memory.size()) return;
  std::memcpy(resource->memory.data() + begin, bytes, end - begin);
  // A buffer whose storage is gone takes nothing.
  if (resource->gpu >= 0) (void)platform::gpu::UpdateBuffer(resource->gpu, begin, std::span(bytes, end - begin));
}

int D3D11Api_UpdateSubresource_ASync(D3D11Resource* resource, uint32_t subresource, const D3D11_BOX* box,
                                     const void* data, uint32_t row_pitch, uint32_t depth_pitch, int async) {
  return CallOrPost<D3D11Api_UpdateSubresource>(async, resource, subresource, box, data, row_pitch, depth_pitch);
}

}  // namespace ReZev

namespace ReZev {

HRESULT D3D11Api_CheckFormatSupport(DXGI_FORMAT format, uint32_t* support) {
  if (!support) return kE_INVALIDARG;
  *support = 0;
  const auto kept = GpuFormat(format);
  if (!g_D3D11System.device || !kept) return kE_FAIL;
  // A format is reported either as a depth target or as a render target, not as both, and in each
  // case as usable for 2D textures.
  const bool depth = *kept == platform::gpu::Format::Depth16 || *kept == platform::gpu::Format::Depth24S8;
  *support = kD3D11_FORMAT_SUPPORT_TEXTURE2D |
             (depth ? kD3D11_FORMAT_SUPPORT_DEPTH_STENCIL : kD3D11_FORMAT_SUPPORT_RENDER_TARGET);
  return kS_OK;
}

// A view made here fills only one of the two pointers, and releasing the null one does nothing.
// When the caller has already let go of the texture, this release is the one that deletes it.
ID3D11View::~ID3D11View() {
  // The reference count left is the other holders' business.
  (void)D3DApi_Release(resource);
  (void)D3DApi_Release(volume);
}

namespace {

template <typename View, D3D11ObjectKind Kind, uint32_t Binding>
[[nodiscard]] HRESULT CreateView(ID3D11Texture2D* texture, View** out, const void* desc = nullptr) {
  if (!out) return kE_INVALIDARG;
  *out = nullptr;
  // The texture must have been created for this use, and staging textures are refused because a
  // view needs GPU storage.
  if (!texture || !(texture->desc.BindFlags & Binding) || texture->gpu < 0) return kE_INVALIDARG;
  auto* view = new View;
  (void)D3DApi_AddRef(texture);  // The new reference count is not needed.
  // The view owns a reference, so a caller may release the texture right after making the view.
  view->resource = texture;
  // `desc` comes untyped and is read as a `D3D11_VIEW_DESC`, so nothing else may be passed. Only
  // render-target and depth views pick a level; a shader view covers the whole texture. The slice
  // is taken over for cubes alone, where it selects the face.
  if (desc && (Binding == kD3D11_BIND_RENDER_TARGET || Binding == kD3D11_BIND_DEPTH_STENCIL)) {
    const auto* view_desc = static_cast<const D3D11_VIEW_DESC*>(desc);
    view->mipSlice = view_desc->MipSlice;
    if (texture->desc.MiscFlags & kD3D11_RESOURCE_MISC_TEXTURECUBE) view->arraySlice = view_desc->FirstArraySlice;
  }
  *out = view;
  ++Counter(Kind);
  return kS_OK;
}

}  // namespace

HRESULT D3D11Api_CreateRenderTargetView(ID3D11Texture2D* texture, const void* desc, ID3D11RenderTargetView** out) {
  return CreateView<ID3D11RenderTargetView, D3D11ObjectKind::RenderTargetView, kD3D11_BIND_RENDER_TARGET>(texture, out,
                                                                                                          desc);
}

HRESULT D3D11Api_CreateRenderTargetView_ASync(ID3D11Texture2D* texture, const void* desc, ID3D11RenderTargetView** out,
                                              int async) {
  return CallOrPost<D3D11Api_CreateRenderTargetView>(async, texture, desc, out);
}

HRESULT D3D11Api_CreateShaderResourceView(ID3D11Texture2D* texture, const void*, ID3D11ShaderResourceView** out) {
  return CreateView<ID3D11ShaderResourceView, D3D11ObjectKind::ShaderResourceView, kD3D11_BIND_SHADER_RESOURCE>(texture,
                                                                                                                out);
}

HRESULT D3D11Api_CreateShaderResourceView_ASync(ID3D11Texture2D* texture, const void* desc,
                                                ID3D11ShaderResourceView** out, int async) {
  // `D3D11Api_CreateShaderResourceView` has a second overload for volume textures. The typed
  // pointer selects the 2D one, since the bare name would be ambiguous as a template argument.
  constexpr HRESULT (*create)(ID3D11Texture2D*, const void*, ID3D11ShaderResourceView**) =
      D3D11Api_CreateShaderResourceView;
  return CallOrPost<create>(async, texture, desc, out);
}

uint32_t D3D11Api_ReleaseRenderTargetView(ID3D11RenderTargetView* view) {
  --Counter(D3D11ObjectKind::RenderTargetView);
  return D3DApi_Release(view);
}

uint32_t D3D11Api_ReleaseShaderResourceView(ID3D11ShaderResourceView* view) {
  --Counter(D3D11ObjectKind::ShaderResourceView);
  return D3DApi_Release(view);
}

// The caller gets a reference of its own, but the Texture2D counter is not raised, unlike in
// `D3D11Api_DXGISwapChain_GetBuffer`; `D3DApi_Release` returns it without touching the counter. A
// null view or a view of a volume gives null.
void D3D11Api_View_GetResource(ID3D11View* view, ID3D11Texture2D** resource) {
  if (!resource) return;
  *resource = view ? view->resource : nullptr;
  (void)D3DApi_AddRef(*resource);  // The new reference count is not needed.
}

void D3D11Api_OMSetRenderTargets(uint32_t count, ID3D11RenderTargetView* const* views,
                                 ID3D11DepthStencilView* depth_view) {
  // Replaces the whole set: slots from `count` upward are emptied, so binding one view also
  // unbinds whatever was in slot 1 and beyond. Nothing is sent to the GPU here.
  for (uint32_t slot = 0; slot < kD3D11RenderTargetSlots; ++slot) {
    Hold(g_D3D11System.render_targets[slot], views && slot < count ? views[slot] : nullptr);
  }
  Hold(g_D3D11System.depth_stencil, depth_view);
}

// Borrowed, without a new reference: the pointer is good only while the view stays bound or
// someone else holds it. The same goes for the other two getters of bound views.
ID3D11DepthStencilView* D3D11Api_GetBoundDepthStencil() { return g_D3D11System.depth_stencil; }

ID3D11ShaderResourceView* D3D11Api_GetBoundShaderResource(uint32_t slot) {
  return slot < kD3D11ShaderResourceSlots ? g_D3D11System.shader_resources[slot] : nullptr;
}

HRESULT D3D11Api_CreateDepthStencilView(ID3D11Texture2D* texture, const void* desc, ID3D11DepthStencilView** out) {
  return CreateView<ID3D11DepthStencilView, D3D11ObjectKind::DepthStencilView, kD3D11_BIND_DEPTH_STENCIL>(texture, out,
                                                                                                          desc);
}

HRESULT D3D11Api_CreateDepthStencilView_ASync(ID3D11Texture2D* texture, const void* desc, ID3D11DepthStencilView** out,
                                              int async) {
  return CallOrPost<D3D11Api_CreateDepthStencilView>(async, texture, desc, out);
}

uint32_t D3D11Api_ReleaseDepthStencilView(ID3D11DepthStencilView* view) {
  --Counter(D3D11ObjectKind::DepthStencilView);
  return D3DApi_Release(view);
}

uint32_t D3D11Api_ReleaseDepthStencilView_ASync(ID3D11DepthStencilView* view, int async) {
  return static_cast<uint32_t>(CallOrPost<D3D11Api_ReleaseDepthStencilView>(async, view));
}

void D3D11Api_ClearDepthStencilView(ID3D11DepthStencilView* view, uint32_t flags, float depth, uint8_t) {
  // Only depth is cleared. A call with just the stencil flag does nothing, and the stencil value
  // is ignored.
  if (!view || !(flags & kD3D11_CLEAR_DEPTH)) return;
  // A view whose texture is gone has nothing to clear.
  (void)platform::gpu::ClearLayer(view->resource->gpu, static_cast<int>(view->mipSlice), 0, nullptr, {depth, 0, 0, 0});
}

int D3D11Api_ClearDepthStencilView_ASync(ID3D11DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil,
                                         int async) {
  return CallOrPost<D3D11Api_ClearDepthStencilView>(async, view, flags, depth, stencil);
}

void D3D11Api_PSSetShaderResources(uint32_t first, uint32_t count, ID3D11ShaderResourceView* const* views) {
  // Unlike the render targets, slots outside the given range keep their views. Passing null for
  // `views` empties the `count` slots from `first`, and a range that runs past the last slot is
  // cut short.
  for (uint32_t i = 0; i < count && first + i < kD3D11ShaderResourceSlots; ++i) {
    Hold(g_D3D11System.shader_resources[first + i], views ? views[i] : nullptr);
  }
}

ID3D11RenderTargetView* D3D11Api_GetBoundRenderTarget(uint32_t slot) {
  return slot < kD3D11RenderTargetSlots ? g_D3D11System.render_targets[slot] : nullptr;
}

void D3D11Api_ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) {
  if (!view || !colour) return;
  // A view whose texture is gone has nothing to clear.
  (void)platform::gpu::ClearLayer(view->resource->gpu, static_cast<int>(view->mipSlice),
                                  static_cast<int>(view->arraySlice), nullptr,
                                  {colour[0], colour[1], colour[2], colour[3]});
}

void D3D11Api_ClearView(ID3D11RenderTargetView* view, const float colour[4], const int32_t rect[4]) {
  if (!view || !colour || !rect || !view->resource) return;
  // The rectangle holds left, top, right and bottom in pixels of the view's own level, and is
  // clipped to it. For a 256 x 128 texture at level 1 the limits are 128 x 64, so {-10, 20, 200,
  // 40} becomes an area at 0, 20 that is 128 wide and 20 high.
  const int width = std::max(1, static_cast<int>(view->resource->desc.Width >> view->mipSlice));
  const int height = std::max(1, static_cast<int>(view->resource->desc.Height >> view->mipSlice));
  const int x1 = std::clamp(rect[0], 0, width), y1 = std::clamp(rect[1], 0, height);
  const int x2 = std::clamp(rect[2], 0, width), y2 = std::clamp(rect[3], 0, height);
  if (x2 <= x1 || y2 <= y1) return;
  const platform::gpu::Rect area{x1, y1, x2 - x1, y2 - y1};
  // A view whose texture is gone has nothing to clear.
  (void)platform::gpu::ClearLayer(view->resource->gpu, static_cast<int>(view->mipSlice),
                                  static_cast<int>(view->arraySlice), &area,
                                  {colour[0], colour[1], colour[2], colour[3]});
}

int D3D11Api_ClearRenderTargetView_ASync(ID3D11RenderTargetView* view, const float colour[4], int async) {
  return CallOrPost<D3D11Api_ClearRenderTargetView>(async, view, colour);
}

void D3D11Api_CopyResource(D3D11Resource* target, D3D11Resource* source) {
  if (!target || !source || target == source || target->memory.size() != source->memory.size()) return;
  auto* to = AsTexture(target);
  auto* from = AsTexture(source);
  if (static_cast<bool>(to) != static_cast<bool>(from)) return;
  if (to) {
    // Equal byte counts are not enough for textures: 64 x 16 and 16 x 64 take the same memory but
    // have different rows.
    if (to->desc.Width != from->desc.Width || to->desc.Height != from->desc.Height ||
        to->desc.Format != from->desc.Format)
      return;
    const platform::gpu::Rect whole{0, 0, static_cast<int>(to->desc.Width), static_cast<int>(to->desc.Height)};
    // When both sides are on the GPU the copy stays there and neither CPU copy changes; a later
    // read map of the target fetches the result.
    if (to->gpu >= 0 && from->gpu >= 0) {
      // The device call this stands for reports nothing; a refusal shows as a lost device at the next present.
      (void)platform::gpu::Blit(from->gpu, whole, to->gpu, whole, false);
      return;
    }
    // A staging copy: the pixels pass through CPU memory.
    if (from->gpu >= 0 && !platform::gpu::Read(from->gpu, whole, from->memory, static_cast<int>(from->row_pitch)))
      return;
    // By now the source's CPU copy is current: it was just read from the GPU, or the source is a
    // staging texture whose pixels live there.
    to->memory = from->memory;
    // The device call this stands for reports nothing; a refusal shows as a lost device at the next present.
    if (to->gpu >= 0) (void)platform::gpu::Upload(to->gpu, 0, whole, to->memory, static_cast<int>(to->row_pitch));
    return;
  }
  target->memory = source->memory;
  // A buffer whose storage is gone takes nothing.
  if (target->gpu >= 0) (void)platform::gpu::UpdateBuffer(target->gpu, 0, target->memory);
}

void D3D11Api_CopySubresourceRegion(ID3D11Texture2D* target, uint32_t targetSubresource, uint32_t x, uint32_t y,
                                    uint32_t z, ID3D11Texture2D* source, uint32_t sourceSubresource,
                                    const D3D11_BOX* box) {
  // Only a whole subresource can be copied, and only into subresource 0 of the target. A box or an
  // offset makes the call do nothing rather than copy a part.
  if (!target || !source || target == source || targetSubresource != 0 || x != 0 || y != 0 || z != 0 || box ||
      source->gpu < 0 || target->desc.Format != source->desc.Format)
    return;
  const uint32_t levels = std::max(1u, source->desc.MipLevels);
  const uint32_t level = sourceSubresource % levels, layer = sourceSubresource / levels;
  const uint32_t width = std::max(1u, source->desc.Width >> level), height = std::max(1u, source->desc.Height >> level);
  // The target has to be exactly as large as the chosen level: level 2 of a 256 x 256 source needs
  // a 64 x 64 target.
  if (target->desc.Width != width || target->desc.Height != height) return;
  const bool cube = (source->desc.MiscFlags & kD3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
  if (layer >= (cube ? 6u : 1u)) return;
  const platform::gpu::Rect whole{0, 0, static_cast<int>(width), static_cast<int>(height)};
  // The level is read straight into the target's CPU memory, which completes the copy for a
  // staging target; one with GPU storage gets the same bytes uploaded afterwards. After a failed
  // read nothing is uploaded.
  const bool read = platform::gpu::ReadLayer(source->gpu, static_cast<int>(level), static_cast<int>(layer), whole,
                                             target->memory, static_cast<int>(target->row_pitch));
  if (read && target->gpu >= 0) {
    // The device call this stands for reports nothing; a refusal shows as a lost device at the next present.
    (void)platform::gpu::Upload(target->gpu, 0, whole, target->memory, static_cast<int>(target->row_pitch));
  }
}

}  // namespace ReZev

namespace ReZev {
namespace {

// Counts created swap chains, presents, resizes and full-screen switches that passed their first
// checks. Fetching the buffer or the description is not counted.
int g_SwapChainCalls = 0;

// Writes the new texture straight into `chain->buffer`, so the old one must have been released
// before. The buffer can be drawn to and sampled, and a sample count of 0 is taken as 1.
[[nodiscard]] HRESULT MakeBackBuffer(IDXGISwapChain* chain) {
  const D3D11_TEXTURE2D_DESC desc{chain->desc.Width,
                                  chain->desc.Height,
                                  1,
                                  1,
                                  chain->desc.Format,
                                  std::max(1u, chain->desc.SampleCount),
                                  chain->desc.SampleQuality,
                                  D3D11_USAGE::DEFAULT,
                                  kD3D11_BIND_RENDER_TARGET | kD3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  0};
  const HRESULT result = D3D11Api_CreateTexture2D(&desc, nullptr, &chain->buffer);
  if (result != kS_OK) return result;
  --Counter(D3D11ObjectKind::Texture2D);  // The swap chain's own buffer is not one of the caller's objects.
  return kS_OK;
}

}  // namespace

// The reference count left is the other holders' business.
IDXGISwapChain::~IDXGISwapChain() { (void)D3DApi_Release(buffer); }

HRESULT D3D11Api_DXGIFactory_CreateSwapChain(DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** out) {
  if (!desc || !out) return kE_INVALIDARG;
  *out = nullptr;
  if (!g_D3D11System.device || !g_D3D11System.factory) return kE_FAIL;
  if (desc->Width == 0 || desc->Height == 0) return kE_INVALIDARG;
  auto chain = std::make_unique<IDXGISwapChain>();
  chain->desc = *desc;
  // Only the flag is stored; no display mode is changed here.
  chain->fullscreen = desc->Windowed ? 0 : 1;
  if (const HRESULT result = MakeBackBuffer(chain.get()); result != kS_OK) return result;
  ++g_SwapChainCalls;
  *out = chain.release();
  return kS_OK;
}

// The factory made first is the newer one.
int D3D11Api_IsDXGIFactory2Created() { return g_D3D11System.factory ? 1 : 0; }

HRESULT D3D11Api_DXGIFactory2_CreateSwapChainForHwnd(void* window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGIOutput*,
                                                     IDXGISwapChain** out) {
  if (!desc || !out) return kE_INVALIDARG;
  // Joins the two newer descriptions into the older one, field by field in its order. Without a
  // full-screen part the chain is windowed and its refresh rate is 0/0, which `RefreshRateOf`
  // later reads as 60.
  DXGI_SWAP_CHAIN_DESC whole{desc->Width,
                             desc->Height,
                             fullscreen ? fullscreen->RefreshNumerator : 0,
                             fullscreen ? fullscreen->RefreshDenominator : 0,
                             desc->Format,
                             desc->SampleCount,
                             desc->SampleQuality,
                             desc->BufferUsage,
                             desc->BufferCount,
                             window,
                             fullscreen ? fullscreen->Windowed : 1,
                             desc->SwapEffect,
                             desc->Flags};
  return D3D11Api_DXGIFactory_CreateSwapChain(&whole, out);
}

// Accepts the request and records nothing, so callers that check the result can carry on.
HRESULT D3D11Api_DXGIFactory_MakeWindowAssociation(void*, uint32_t) { return kS_OK; }

// The caller's reference is counted as a texture and goes back through
// `D3D11Api_ReleaseTexture2D`. That has to happen before a resize, which refuses while anyone but
// the chain holds the buffer.
HRESULT D3D11Api_DXGISwapChain_GetBuffer(IDXGISwapChain* chain, uint32_t index, ID3D11Texture2D** out) {
  if (!chain || !out || index != 0 || !chain->buffer) return kE_INVALIDARG;
  *out = chain->buffer;
  (void)D3DApi_AddRef(*out);  // The new reference count is not needed.
  ++Counter(D3D11ObjectKind::Texture2D);
  return kS_OK;
}

// Makes a new output on each successful call, which the caller owns. It appears in none of the
// object counts.
HRESULT D3D11Api_DXGISwapChain_GetContainingOutput(IDXGISwapChain* chain, IDXGIOutput** out) {
  if (!chain || !out) return kE_INVALIDARG;
  *out = new IDXGIOutput;
  return kS_OK;
}

HRESULT D3DApi_GetDesc(IDXGISwapChain* chain, DXGI_SWAP_CHAIN_DESC* desc) {
  if (!chain || !desc) return kE_INVALIDARG;
  *desc = chain->desc;
  return kS_OK;
}

namespace {

// Counts ticks waited for, not frames: a present with interval 2 adds 2.
int g_VBlankWaits = 0;

// The GPU service has no swap interval of its own, so a frame waits for the next tick of a steady grid at the
// display rate: frames keep their pace whatever each one took. A rate above a billion refreshes a second leaves
// less than a nanosecond between ticks, which the clock counts as one.
void WaitForNextRefresh(uint32_t rate) {
  using Clock = std::chrono::steady_clock;
  // A rate of 0 falls back to 60, which gives 16,666,666 ns. The lower bound of 1 keeps the
  // remainder below from dividing by 0.
  const auto period = std::chrono::nanoseconds(std::max(1'000'000'000LL / (rate ? rate : 60), 1LL));
  const auto since = Clock::now().time_since_epoch();
  // Rounds up to the next multiple of the period: at 40,000,000 ns and 60 Hz the remainder is
  // 6,666,668, so the tick is at 49,999,998, three periods. A time exactly on a tick waits a full
  // period, so two waits in a row can't end on the same tick.
  const auto next = Clock::time_point(since - since % period + period);
  std::this_thread::sleep_until(next);
  ++g_VBlankWaits;
}

[[nodiscard]] uint32_t RefreshRateOf(const IDXGISwapChain& chain) {
  const uint32_t numerator = chain.desc.RefreshNumerator, denominator = chain.desc.RefreshDenominator;
  // Whole division drops the fraction: 60000/1001 gives 59. A fraction below 1 gives 0, which
  // `WaitForNextRefresh` turns into 60.
  return numerator && denominator ? numerator / denominator : 60;
}

}  // namespace

HRESULT D3D11Api_DXGISwapChain_Present(IDXGISwapChain* chain, uint32_t interval, uint32_t) {
  if (!chain || !chain->buffer) return kE_INVALIDARG;
  // Asked before anything is shown, because uploads and copies above drop their failures and rely
  // on this call to report a lost device.
  if (platform::gpu::DeviceLost()) return kDXGI_ERROR_DEVICE_REMOVED;
  ++g_SwapChainCalls;
  const platform::gpu::Rect whole{0, 0, static_cast<int>(chain->desc.Width), static_cast<int>(chain->desc.Height)};
  // The main window when it was made for GPU presenting, else the service's own window. While that one is hidden
  // the frame has nowhere to go, which is no failure: the present says so and keeps the frame's pace.
  void* window = platform::GpuPresentWindow();
  // A closed service does not count as hidden. The present is then attempted, and its failure
  // comes back as kE_FAIL instead of passing for an occluded window.
  const bool hidden = !window && !platform::gpu::OwnWindowShown() && platform::gpu::IsOpen();
  // The swap chain stretches its buffer over the whole client area, as made.
  const platform::gpu::PresentArea area{whole, platform::gpu::WindowArea(window), true};
  const bool shown = !hidden && (window ? platform::gpu::PresentOn(window, chain->buffer->gpu, area)
                                        : platform::gpu::Present(chain->buffer->gpu, area));
  if (!shown && !hidden) return kE_FAIL;
  // Waits after showing the frame, and also when the window is hidden, so a render loop does not
  // run flat out in the background. Interval 0 returns at once, 2 at 60 Hz gives 30 frames a
  // second, and a failed present has already returned without waiting.
  for (uint32_t i = 0; i < interval; ++i) WaitForNextRefresh(RefreshRateOf(*chain));
  return shown ? kS_OK : kDXGI_STATUS_OCCLUDED;
}

HRESULT D3D11Api_DXGIOutput_WaitForVBlank(IDXGIOutput* output, uint32_t rate) {
  if (!output) return kE_INVALIDARG;
  WaitForNextRefresh(rate);
  return kS_OK;
}

int D3D11Api_GetVBlankWaitCount() { return g_VBlankWaits; }

HRESULT D3D11Api_DXGISwapChain_ResizeBuffers(IDXGISwapChain* chain, uint32_t, uint32_t width, uint32_t height,
                                             DXGI_FORMAT format, uint32_t) {
  if (!chain || width == 0 || height == 0) return kE_INVALIDARG;
  // A view of the buffer holds a reference too, and so keeps the resize from going ahead, even
  // when the view survives only in a bound slot.
  if (chain->buffer && chain->buffer->references > 1) return kE_FAIL;  // Someone still holds the old buffer.
  ++g_SwapChainCalls;
  // The reference count left is the other holders' business.
  (void)D3DApi_Release(std::exchange(chain->buffer, nullptr));
  // The description changes before the new buffer exists. If making it fails, the chain has no
  // buffer, and presenting or fetching it gives kE_INVALIDARG until a later resize succeeds.
  chain->desc.Width = width;
  chain->desc.Height = height;
  // As in DXGI, UNKNOWN means that the present format is kept.
  if (format != DXGI_FORMAT::UNKNOWN) chain->desc.Format = format;
  return MakeBackBuffer(chain);
}

HRESULT D3D11Api_DXGISwapChain_SetFullscreenState(IDXGISwapChain* chain, int32_t fullscreen, IDXGIOutput*) {
  if (!chain) return kE_INVALIDARG;
  ++g_SwapChainCalls;
  chain->fullscreen = fullscreen ? 1 : 0;
  return kS_OK;
}

int D3D11Api_GetSwapChainCallCount() { return g_SwapChainCalls; }

}  // namespace ReZev

namespace ReZev {

ID3D11Texture3D::~ID3D11Texture3D() { platform::gpu::DestroyTexture(gpu); }

namespace {

// A volume gets GPU storage only: no CPU copy is filled, even from the initial data. Any usage
// value leads to the same GPU texture.
[[nodiscard]] HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                      ID3D11Texture3D** out) {
  if (!desc || !out || desc->Width == 0 || desc->Height == 0 || desc->Depth == 0) return kE_INVALIDARG;
  *out = nullptr;
  if (!g_D3D11System.device) return kE_FAIL;
  const auto format = GpuFormat(desc->Format);
  if (!format) return kE_INVALIDARG;
  platform::gpu::TextureSpec spec;
  spec.kind = platform::gpu::TextureKind::Volume;
  spec.format = *format;
  spec.width = static_cast<int>(desc->Width);
  spec.height = static_cast<int>(desc->Height);
  spec.depth = static_cast<int>(desc->Depth);
  spec.levels = static_cast<int>(std::max(1u, desc->MipLevels));
  auto texture = std::make_unique<ID3D11Texture3D>();
  texture->desc = *desc;
  texture->gpu = platform::gpu::CreateTexture(spec);
  if (texture->gpu < 0) return kE_FAIL;
  if (data && data->pSysMem) {
    const auto row = static_cast<size_t>(desc->Width) * static_cast<size_t>(platform::gpu::BytesPerPixel(*format));
    // The bytes one slice needs, with the last row again counted without padding. For 16 x 16
    // pixels of 4 bytes and a pitch of 64 that is 64 x 15 + 64 = 1024.
    const size_t slice_bytes = static_cast<size_t>(data->SysMemPitch) * (desc->Height - 1) + row;
    for (uint32_t z = 0; z < desc->Depth; ++z) {
      const auto* slice =
          static_cast<const std::byte*>(data->pSysMem) + static_cast<size_t>(z) * data->SysMemSlicePitch;
      // One slice is sent at a time, stepping through the source by its slice pitch, which may be
      // larger than `slice_bytes`. A refused slice abandons the whole texture, and the
      // `unique_ptr` frees it.
      if (!platform::gpu::UploadLayer(texture->gpu, 0, static_cast<int>(z), {0, 0, spec.width, spec.height},
                                      std::span(slice, slice_bytes), static_cast<int>(data->SysMemPitch)))
        return kE_INVALIDARG;
    }
  }
  *out = texture.release();
  ++Counter(D3D11ObjectKind::Texture3D);
  return kS_OK;
}

}  // namespace

HRESULT D3D11Api_CreateTexture3D_ASync(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                       ID3D11Texture3D** out, int async) {
  return CallOrPost<CreateTexture3D>(async, desc, data, out);
}

uint32_t D3D11Api_ReleaseTexture3D(ID3D11Texture3D* texture) {
  --Counter(D3D11ObjectKind::Texture3D);
  return D3DApi_Release(texture);
}

uint32_t D3D11Api_ReleaseTexture3D_ASync(ID3D11Texture3D* texture, int async) {
  return static_cast<uint32_t>(CallOrPost<D3D11Api_ReleaseTexture3D>(async, texture));
}

// Keeps the rules of `CreateView`, which takes only 2D textures. The reference goes into `volume`
// and `resource` stays null, so code that uses a shader view has to look at both, and
// `D3D11Api_View_GetResource` gives null for it.
HRESULT D3D11Api_CreateShaderResourceView(ID3D11Texture3D* texture, const void*, ID3D11ShaderResourceView** out) {
  if (!out) return kE_INVALIDARG;
  *out = nullptr;
  if (!texture || !(texture->desc.BindFlags & kD3D11_BIND_SHADER_RESOURCE) || texture->gpu < 0) return kE_INVALIDARG;
  auto* view = new ID3D11ShaderResourceView;
  (void)D3DApi_AddRef(texture);  // The new reference count is not needed.
  view->volume = texture;
  *out = view;
  ++Counter(D3D11ObjectKind::ShaderResourceView);
  return kS_OK;
}

}  // namespace ReZev
