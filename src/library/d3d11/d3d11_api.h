#pragma once

// The Direct3D 11 back end's only door to the GPU: a device of our own on the GPU drawing service, with
// ref-counted objects that keep only the fields the back end reads. Creations and releases are counted per kind of
// object, and a loader thread can hand a call to the main thread with the `_ASync` forms.

#include <cstdint>
#include <string>
#include <vector>

namespace ReZev {

using HRESULT = int32_t;
inline constexpr HRESULT kS_OK = 0;
inline constexpr HRESULT kS_FALSE = 1;
inline constexpr HRESULT kE_FAIL = static_cast<int32_t>(0x80004005u);
inline constexpr HRESULT kE_INVALIDARG = static_cast<int32_t>(0x80070057u);
/// A present that had no shown window to go to: a success, with nothing shown.
inline constexpr HRESULT kDXGI_STATUS_OCCLUDED = 0x087A0001;
/// A present on a device that the driver reset, or that a test made lost: every object is gone.
inline constexpr HRESULT kDXGI_ERROR_DEVICE_REMOVED = static_cast<int32_t>(0x887A0005u);

/// Pixel formats by their numbers in the back end's format tables.
enum class DXGI_FORMAT : uint32_t {
  UNKNOWN = 0,
  R32G32B32A32_FLOAT = 2,
  R32G32B32_FLOAT = 6,
  R16G16B16A16_FLOAT = 10,
  R16G16B16A16_UNORM = 11,
  R32G32_FLOAT = 16,
  R8G8B8A8_UNORM = 28,
  R8G8B8A8_UINT = 30,
  R16G16_FLOAT = 34,
  R16G16_UNORM = 35,
  R32_TYPELESS = 39,
  D32_FLOAT = 40,
  R32_FLOAT = 41,
  R32_UINT = 42,
  R24G8_TYPELESS = 44,
  D24_UNORM_S8_UINT = 45,
  R24_UNORM_X8_TYPELESS = 46,
  R8G8_UNORM = 49,
  R16_FLOAT = 54,
  D16_UNORM = 55,
  R16_UNORM = 56,
  R16_UINT = 57,
  R8_UNORM = 61,
  BC1_UNORM = 71,
  BC2_UNORM = 74,
  BC3_UNORM = 77,
  B5G6R5_UNORM = 85,
  B5G5R5A1_UNORM = 86,
  B8G8R8A8_UNORM = 87,
  B8G8R8X8_UNORM = 88,
  BC7_UNORM = 98,
  BC7_UNORM_SRGB = 99,
  B4G4R4A4_UNORM = 115,
};

enum class D3D11_USAGE : uint32_t { DEFAULT = 0, IMMUTABLE = 1, DYNAMIC = 2, STAGING = 3 };
inline constexpr uint32_t kD3D11_BIND_VERTEX_BUFFER = 0x1;
inline constexpr uint32_t kD3D11_BIND_INDEX_BUFFER = 0x2;
inline constexpr uint32_t kD3D11_BIND_CONSTANT_BUFFER = 0x4;
inline constexpr uint32_t kD3D11_BIND_SHADER_RESOURCE = 0x8;
inline constexpr uint32_t kD3D11_BIND_RENDER_TARGET = 0x20;
inline constexpr uint32_t kD3D11_BIND_DEPTH_STENCIL = 0x40;
inline constexpr uint32_t kD3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;
inline constexpr uint32_t kD3D11_CPU_ACCESS_WRITE = 0x10000;
inline constexpr uint32_t kD3D11_CPU_ACCESS_READ = 0x20000;
enum class D3D11_MAP : uint32_t { READ = 1, WRITE = 2, READ_WRITE = 3, WRITE_DISCARD = 4, WRITE_NO_OVERWRITE = 5 };

/// The kinds of object whose live numbers are kept, in the order of the counters.
enum class D3D11ObjectKind : int {
  Buffer,
  Texture1D,
  Texture2D,
  Texture3D,
  ShaderResourceView,
  RenderTargetView,
  DepthStencilView,
  InputLayout,
  VertexShader,
  GeometryShader,
  PixelShader,
  BlendState,
  DepthStencilState,
  RasterizerState,
  SamplerState,
};
inline constexpr int kD3D11ObjectKinds = 15;

/// Every object starts with one reference; the last Release frees it and what it holds on the GPU.
struct D3D11Object {
  virtual ~D3D11Object() = default;
  uint32_t references = 1;
};
[[nodiscard]] uint32_t D3DApi_AddRef(D3D11Object* object);
/// The references left; the object is gone at 0.
[[nodiscard]] uint32_t D3DApi_Release(D3D11Object* object);

struct D3D11_BUFFER_DESC {
  uint32_t ByteWidth;
  D3D11_USAGE Usage;
  uint32_t BindFlags;
  uint32_t CPUAccessFlags;
};

struct D3D11_TEXTURE2D_DESC {
  uint32_t Width, Height, MipLevels, ArraySize;
  DXGI_FORMAT Format;
  uint32_t SampleCount, SampleQuality;
  D3D11_USAGE Usage;
  uint32_t BindFlags, CPUAccessFlags, MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
  const void* pSysMem;
  uint32_t SysMemPitch, SysMemSlicePitch;
};

struct D3D11_MAPPED_SUBRESOURCE {
  void* pData;
  uint32_t RowPitch, DepthPitch;
};

struct D3D11_BOX {
  uint32_t left, top, front, right, bottom, back;
};

/// What Map hands out is CPU memory kept with the resource; Unmap sends what was written to the GPU.
struct D3D11Resource : D3D11Object {
  int gpu = -1;  // The GPU service's handle, -1 for a staging resource.
  std::vector<std::byte> memory;
  bool mapped = false;
  D3D11_MAP map_type = D3D11_MAP::READ;
};

struct ID3D11Buffer : D3D11Resource {
  ~ID3D11Buffer() override;
  D3D11_BUFFER_DESC desc{};
};

struct ID3D11Texture2D : D3D11Resource {
  ~ID3D11Texture2D() override;
  D3D11_TEXTURE2D_DESC desc{};
  uint32_t row_pitch = 0;  // Of level 0 in `memory`.
};

struct D3D11_TEXTURE3D_DESC {
  uint32_t Width, Height, Depth, MipLevels;
  DXGI_FORMAT Format;
  D3D11_USAGE Usage;
  uint32_t BindFlags, CPUAccessFlags, MiscFlags;
};

struct ID3D11Texture3D : D3D11Resource {
  ~ID3D11Texture3D() override;
  D3D11_TEXTURE3D_DESC desc{};
};

/// A view of a texture; it holds a reference to the texture for its life.
struct ID3D11View : D3D11Object {
  ~ID3D11View() override;
  ID3D11Texture2D* resource = nullptr;
  ID3D11Texture3D* volume = nullptr;  // A shader-resource view of a volume texture has this in place of `resource`.
  /// The GPU service's texture the view shows.
  [[nodiscard]] int Gpu() const { return resource ? resource->gpu : volume ? volume->gpu : -1; }
  uint32_t mipSlice = 0;    // The level a render-target or depth view shows,
  uint32_t arraySlice = 0;  // and the cube face.
};

/// The fields of a view description that the layer reads; the view creators take one of these or null.
struct D3D11_VIEW_DESC {
  DXGI_FORMAT Format;
  uint32_t ViewDimension;
  uint32_t MipSlice;  // Render-target and depth views; the most detailed mip of a shader-resource view.
  uint32_t FirstArraySlice, ArraySize;
};
struct ID3D11RenderTargetView : ID3D11View {};
struct ID3D11ShaderResourceView : ID3D11View {};
struct ID3D11DepthStencilView : ID3D11View {};

inline constexpr int kD3D11RenderTargetSlots = 8;
inline constexpr int kD3D11ShaderResourceSlots = 16;

/// Library management: 0 on success, -1 on failure.
[[nodiscard]] int D3D11Api_LoadD3D11DLL();
[[nodiscard]] int D3D11Api_FreeD3D11DLL();
[[nodiscard]] int D3D11Api_LoadDXGIDLL(int log);
[[nodiscard]] int D3D11Api_FreeDXGIDLL(int log);
[[nodiscard]] int D3D11Api_CreateDXGIFactory(int log);
[[nodiscard]] int D3D11Api_ReleaseDXGIFactory();
[[nodiscard]] int D3D11Api_IsDXGIFactoryCreated();
[[nodiscard]] int D3D11Api_IsDXGIFactory6Created();
/// Opens the GPU context; -1 when the library is not loaded or the machine has no usable GPU drawing.
[[nodiscard]] int D3D11Api_CreateDevice();
[[nodiscard]] int D3D11Api_ReleaseDevice();
/// 1 when the device exists, else 0.
[[nodiscard]] int D3D11Api_IsDeviceCreated();
[[nodiscard]] int D3D11Api_DumpObjectCounts();
/// The live objects of one kind.
[[nodiscard]] int D3D11Api_GetObjectCount(D3D11ObjectKind kind);
/// The feature level the device was made at (0 without a device).
[[nodiscard]] uint32_t D3D11Api_GetFeatureLevel();

/// Brings `samples` and `quality` into what the colour format and 16-bit depth support together.
[[nodiscard]] int D3D11Api_CheckMultisampleQualityLevels(DXGI_FORMAT format, uint32_t* samples, uint32_t* quality,
                                                         int strict);
[[nodiscard]] int D3D11Api_CheckMultisampleQualityLevels_ASync(DXGI_FORMAT format, uint32_t* samples, uint32_t* quality,
                                                               int strict, int async);
/// The number of quality levels of `samples` for `format`: 0 when unsupported.
[[nodiscard]] HRESULT D3D11Api_CheckMultisampleQualityLevelsRaw(DXGI_FORMAT format, uint32_t samples, uint32_t* levels);

[[nodiscard]] HRESULT D3D11Api_CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                            ID3D11Buffer** out);
[[nodiscard]] HRESULT D3D11Api_CreateBuffer_ASync(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                                  ID3D11Buffer** out, int async);
[[nodiscard]] HRESULT D3D11Api_CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                               ID3D11Texture2D** out);
[[nodiscard]] HRESULT D3D11Api_CreateTexture2D_ASync(const D3D11_TEXTURE2D_DESC* desc,
                                                     const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** out,
                                                     int async);
/// Lowers the counter whatever references remain, then releases; the references left.
[[nodiscard]] uint32_t D3D11Api_ReleaseBuffer(ID3D11Buffer* buffer);
[[nodiscard]] uint32_t D3D11Api_ReleaseBuffer_ASync(ID3D11Buffer* buffer, int async);
[[nodiscard]] uint32_t D3D11Api_ReleaseTexture2D(ID3D11Texture2D* texture);
/// A volume texture, level 0 filled from `data` (rows `SysMemPitch` apart, slices `SysMemSlicePitch` apart).
[[nodiscard]] HRESULT D3D11Api_CreateTexture3D_ASync(const D3D11_TEXTURE3D_DESC* desc,
                                                     const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** out,
                                                     int async);
[[nodiscard]] uint32_t D3D11Api_ReleaseTexture3D(ID3D11Texture3D* texture);
[[nodiscard]] uint32_t D3D11Api_ReleaseTexture3D_ASync(ID3D11Texture3D* texture, int async);
[[nodiscard]] uint32_t D3D11Api_ReleaseTexture2D_ASync(ID3D11Texture2D* texture, int async);
void D3D11Api_Texture2D_GetDesc(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC* desc);

/// Level 0 of a texture, or a whole buffer. A read map of a texture with a GPU body fetches its pixels first.
[[nodiscard]] HRESULT D3D11Api_Map(D3D11Resource* resource, uint32_t subresource, D3D11_MAP type, uint32_t flags,
                                   D3D11_MAPPED_SUBRESOURCE* mapped);
[[nodiscard]] HRESULT D3D11Api_Map_ASync(D3D11Resource* resource, uint32_t subresource, D3D11_MAP type, uint32_t flags,
                                         D3D11_MAPPED_SUBRESOURCE* mapped, int async);
[[nodiscard]] int D3D11Api_Unmap_ASync(D3D11Resource* resource, uint32_t subresource, int async);
/// Writes `box` (the whole subresource when null) of a buffer, of one level of one face of a texture (subresource
/// face x levels + level), or of slices front to back of a volume texture.
void D3D11Api_UpdateSubresource(D3D11Resource* resource, uint32_t subresource, const D3D11_BOX* box, const void* data,
                                uint32_t row_pitch, uint32_t depth_pitch);
[[nodiscard]] int D3D11Api_UpdateSubresource_ASync(D3D11Resource* resource, uint32_t subresource, const D3D11_BOX* box,
                                                   const void* data, uint32_t row_pitch, uint32_t depth_pitch,
                                                   int async);

inline constexpr uint32_t kD3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20;
inline constexpr uint32_t kD3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000;
inline constexpr uint32_t kD3D11_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000;
/// What a format can be used for; E_FAIL for a format the GPU service cannot keep, so that surveys fall back.
[[nodiscard]] HRESULT D3D11Api_CheckFormatSupport(DXGI_FORMAT format, uint32_t* support);

/// Views of level 0 of a texture made for that use; E_INVALIDARG for a texture without the binding.
[[nodiscard]] HRESULT D3D11Api_CreateRenderTargetView(ID3D11Texture2D* texture, const void* desc,
                                                      ID3D11RenderTargetView** out);
[[nodiscard]] HRESULT D3D11Api_CreateRenderTargetView_ASync(ID3D11Texture2D* texture, const void* desc,
                                                            ID3D11RenderTargetView** out, int async);
[[nodiscard]] HRESULT D3D11Api_CreateShaderResourceView(ID3D11Texture2D* texture, const void* desc,
                                                        ID3D11ShaderResourceView** out);
[[nodiscard]] HRESULT D3D11Api_CreateShaderResourceView_ASync(ID3D11Texture2D* texture, const void* desc,
                                                              ID3D11ShaderResourceView** out, int async);
[[nodiscard]] HRESULT D3D11Api_CreateShaderResourceView(ID3D11Texture3D* texture, const void* desc,
                                                        ID3D11ShaderResourceView** out);
[[nodiscard]] uint32_t D3D11Api_ReleaseRenderTargetView(ID3D11RenderTargetView* view);
[[nodiscard]] uint32_t D3D11Api_ReleaseShaderResourceView(ID3D11ShaderResourceView* view);
/// The resource a view shows, with a reference for the caller.
void D3D11Api_View_GetResource(ID3D11View* view, ID3D11Texture2D** resource);

/// Bound objects are held by the context until replaced or the device is released.
void D3D11Api_OMSetRenderTargets(uint32_t count, ID3D11RenderTargetView* const* views,
                                 ID3D11DepthStencilView* depth_view);
void D3D11Api_PSSetShaderResources(uint32_t first, uint32_t count, ID3D11ShaderResourceView* const* views);
/// The view bound to render-target slot `slot` (no reference added), or null.
[[nodiscard]] ID3D11RenderTargetView* D3D11Api_GetBoundRenderTarget(uint32_t slot);
[[nodiscard]] ID3D11DepthStencilView* D3D11Api_GetBoundDepthStencil();
[[nodiscard]] ID3D11ShaderResourceView* D3D11Api_GetBoundShaderResource(uint32_t slot);
/// Fills the whole view with red, green, blue, alpha from 0 to 1.
void D3D11Api_ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]);
/// Fills `rect` (x1, y1, x2, y2; clipped to the view) with the colour; nothing for an empty rectangle.
void D3D11Api_ClearView(ID3D11RenderTargetView* view, const float colour[4], const int32_t rect[4]);
[[nodiscard]] int D3D11Api_ClearRenderTargetView_ASync(ID3D11RenderTargetView* view, const float colour[4], int async);
/// Copies one texture into another of the same size and format, or one buffer into another of the same size.
void D3D11Api_CopyResource(D3D11Resource* target, D3D11Resource* source);
/// Copies one whole subresource (face x levels + level) of a single-sample texture into level 0 of a texture of that
/// level's size and the same format; the layer takes no other region.
void D3D11Api_CopySubresourceRegion(ID3D11Texture2D* target, uint32_t targetSubresource, uint32_t x, uint32_t y,
                                    uint32_t z, ID3D11Texture2D* source, uint32_t sourceSubresource,
                                    const D3D11_BOX* box);

/// A depth view of a texture made with the depth binding.
[[nodiscard]] HRESULT D3D11Api_CreateDepthStencilView(ID3D11Texture2D* texture, const void* desc,
                                                      ID3D11DepthStencilView** out);
[[nodiscard]] HRESULT D3D11Api_CreateDepthStencilView_ASync(ID3D11Texture2D* texture, const void* desc,
                                                            ID3D11DepthStencilView** out, int async);
[[nodiscard]] uint32_t D3D11Api_ReleaseDepthStencilView(ID3D11DepthStencilView* view);
[[nodiscard]] uint32_t D3D11Api_ReleaseDepthStencilView_ASync(ID3D11DepthStencilView* view, int async);
inline constexpr uint32_t kD3D11_CLEAR_DEPTH = 0x1;
inline constexpr uint32_t kD3D11_CLEAR_STENCIL = 0x2;
void D3D11Api_ClearDepthStencilView(ID3D11DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil);
[[nodiscard]] int D3D11Api_ClearDepthStencilView_ASync(ID3D11DepthStencilView* view, uint32_t flags, float depth,
                                                       uint8_t stencil, int async);

/// A swap chain of our own: one back-buffer texture (row 0 on top) that Present shows on the window, turned the
/// right way up.
struct DXGI_SWAP_CHAIN_DESC {
  uint32_t Width, Height;
  uint32_t RefreshNumerator, RefreshDenominator;
  DXGI_FORMAT Format;
  uint32_t SampleCount, SampleQuality;
  uint32_t BufferUsage, BufferCount;
  void* OutputWindow;
  int32_t Windowed;
  uint32_t SwapEffect, Flags;
};
struct IDXGISwapChain : D3D11Object {
  ~IDXGISwapChain() override;
  DXGI_SWAP_CHAIN_DESC desc{};
  ID3D11Texture2D* buffer = nullptr;  // Held by the swap chain.
  int32_t fullscreen = 0;
};
/// The output a swap chain shows on; the GPU service has one.
struct IDXGIOutput : D3D11Object {};

[[nodiscard]] HRESULT D3D11Api_DXGIFactory_CreateSwapChain(DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** out);
/// The swap-chain description of the newer factory: the buffers, and apart from them the full-screen part.
struct DXGI_SWAP_CHAIN_DESC1 {
  uint32_t Width, Height;
  DXGI_FORMAT Format;
  int32_t Stereo;
  uint32_t SampleCount, SampleQuality;
  uint32_t BufferUsage, BufferCount;
  uint32_t Scaling, SwapEffect, AlphaMode, Flags;
};
struct DXGI_SWAP_CHAIN_FULLSCREEN_DESC {
  uint32_t RefreshNumerator, RefreshDenominator;
  uint32_t ScanlineOrdering, Scaling;
  int32_t Windowed;
};
/// 1 when the factory in use is the newer one, which makes swap chains for a window from the two descriptions.
[[nodiscard]] int D3D11Api_IsDXGIFactory2Created();
[[nodiscard]] HRESULT D3D11Api_DXGIFactory2_CreateSwapChainForHwnd(void* window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                                   const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen,
                                                                   IDXGIOutput* restrictTo, IDXGISwapChain** out);
[[nodiscard]] HRESULT D3D11Api_DXGIFactory_MakeWindowAssociation(void* window, uint32_t flags);
/// Buffer 0 with a reference for the caller, counted as a live texture.
[[nodiscard]] HRESULT D3D11Api_DXGISwapChain_GetBuffer(IDXGISwapChain* chain, uint32_t index, ID3D11Texture2D** out);
[[nodiscard]] HRESULT D3D11Api_DXGISwapChain_GetContainingOutput(IDXGISwapChain* chain, IDXGIOutput** out);
[[nodiscard]] HRESULT D3DApi_GetDesc(IDXGISwapChain* chain, DXGI_SWAP_CHAIN_DESC* desc);
/// Shows the back buffer; E_FAIL when the GPU service has no visible window to show on.
/// Shows the back buffer, then with an interval above 0 waits that many refreshes of the chain's rate.
[[nodiscard]] HRESULT D3D11Api_DXGISwapChain_Present(IDXGISwapChain* chain, uint32_t interval, uint32_t flags);
/// Waits for the next tick of a steady grid at `rate` per second (0: 60).
[[nodiscard]] HRESULT D3D11Api_DXGIOutput_WaitForVBlank(IDXGIOutput* output, uint32_t rate);
/// The waits for a refresh so far, by either of the two above.
[[nodiscard]] int D3D11Api_GetVBlankWaitCount();
/// Fails while a caller still holds buffer 0 beyond the swap chain's own reference.
[[nodiscard]] HRESULT D3D11Api_DXGISwapChain_ResizeBuffers(IDXGISwapChain* chain, uint32_t count, uint32_t width,
                                                           uint32_t height, DXGI_FORMAT format, uint32_t flags);
[[nodiscard]] HRESULT D3D11Api_DXGISwapChain_SetFullscreenState(IDXGISwapChain* chain, int32_t fullscreen,
                                                                IDXGIOutput* output);
/// How often each swap chain call reached the service, for tests of the callers' caching.
[[nodiscard]] int D3D11Api_GetSwapChainCallCount();

}  // namespace ReZev

// The pipeline half of the layer: state objects, shaders, input layouts and the draws.
#include "library/d3d11/d3d11_pipeline.h"
