#pragma once

// The Direct3D 9 device on the GPU drawing service: textures, surfaces and volume textures whose locks give CPU
// memory, render states, texture-stage and sampler states, transforms, and drawing from the caller's vertices.
// Drawing without a vertex shader runs the fixed-function stages as GLSL generated for the states in use.
// Screen-space vertices take exactly +0.5 pixel here, so that positions the drawing code placed at -0.5 cover
// whole pixels; flat shading takes the colour of a primitive's first vertex.

#include <array>
#include <cstdint>
#include <vector>

#include "library/d3d9/d3d9_api.h"
#include "library/d3d9/d3d9_types.h"

namespace ReZev {

inline constexpr HRESULT kD3DERR_WASSTILLDRAWING = static_cast<int32_t>(0x8876021cu);
inline constexpr uint32_t kD3DUSAGE_RENDERTARGET = 0x1, kD3DUSAGE_DEPTHSTENCIL = 0x2, kD3DUSAGE_DYNAMIC = 0x200;
inline constexpr uint32_t kD3DLOCK_READONLY = 0x10, kD3DLOCK_DISCARD = 0x2000;
inline constexpr uint32_t kD3DCLEAR_TARGET = 0x1, kD3DCLEAR_ZBUFFER = 0x2, kD3DCLEAR_STENCIL = 0x4;

struct RECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct D3DLOCKED_RECT {
  int32_t Pitch = 0;
  void* pBits = nullptr;
};
struct D3DLOCKED_BOX {
  int32_t RowPitch = 0, SlicePitch = 0;
  void* pBits = nullptr;
};
struct D3DSURFACE_DESC {
  D3DFORMAT Format = D3DFORMAT::UNKNOWN;
  uint32_t Usage = 0;
  D3DPOOL Pool = D3DPOOL::DEFAULT;
  uint32_t Width = 0, Height = 0;
};
struct D3DVIEWPORT9 {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0.0f, MaxZ = 1.0f;
};
struct D3DMATRIX {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // Rows, for row vectors.
};
inline constexpr int kD3DTS_VIEW = 2, kD3DTS_PROJECTION = 3, kD3DTS_TEXTURE0 = 16, kD3DTS_WORLD = 256;

/// Bytes per pixel of a format the layer keeps; 0 for the others (block-compressed among them).
[[nodiscard]] int D3D9FormatBytes(D3DFORMAT format);

/// One mip level (of one face or of all slices) of a texture: the CPU copy in the texture's own format.
struct D3D9Level {
  int width = 0, height = 0, depth = 1;
  std::vector<std::byte> memory;
  bool locked = false;
  RECT lock_rect{};
};

/// A 2D, cube or volume texture; render targets and depth surfaces are one-level textures underneath.
struct IDirect3DBaseTexture9 : D3D11Object {
  ~IDirect3DBaseTexture9() override;
  enum class Kind : uint8_t { Plain, Cube, Volume } kind = Kind::Plain;
  D3DFORMAT format = D3DFORMAT::UNKNOWN;
  D3DPOOL pool = D3DPOOL::DEFAULT;
  uint32_t usage = 0;
  bool lockable = true;
  int gpu = -1;  // -1 for system-memory textures.
  int levels = 1;
  std::vector<D3D9Level> level;  // Face-major for cube maps: face * levels + level.
};
using IDirect3DTexture9 = IDirect3DBaseTexture9;
using IDirect3DCubeTexture9 = IDirect3DBaseTexture9;
using IDirect3DVolumeTexture9 = IDirect3DBaseTexture9;

/// A level of a texture (holding a reference to it), or a surface of its own.
struct IDirect3DSurface9 : D3D11Object {
  ~IDirect3DSurface9() override;
  IDirect3DBaseTexture9* texture = nullptr;
  int face = 0, mip = 0;
  [[nodiscard]] D3D9Level& Level() const;
};

/// A vertex or pixel program's code, as the caller handed it.
struct IDirect3DShader9 : D3D11Object {
  ~IDirect3DShader9() override;
  bool pixel = false;
  std::vector<std::byte> code;
};
using IDirect3DVertexShader9 = IDirect3DShader9;
using IDirect3DPixelShader9 = IDirect3DShader9;

/// One element of a vertex declaration; all in stream 0 with the default method.
struct D3DVERTEXELEMENT9 {
  uint16_t Stream = 0, Offset = 0;
  uint8_t Type = 0, Method = 0, Usage = 0, UsageIndex = 0;
  bool operator==(const D3DVERTEXELEMENT9&) const = default;
};
inline constexpr D3DVERTEXELEMENT9 kD3DDECL_END{0xff, 0, 17, 0, 0, 0};
namespace D3DDECLTYPE {
inline constexpr uint8_t FLOAT1 = 0, FLOAT2 = 1, FLOAT3 = 2, FLOAT4 = 3, D3DCOLOR = 4, UBYTE4 = 5;
}
namespace D3DDECLUSAGE {
inline constexpr uint8_t POSITION = 0, BLENDWEIGHT = 1, BLENDINDICES = 2, NORMAL = 3, TEXCOORD = 5, TANGENT = 6,
                         BINORMAL = 7, COLOR = 10;
}

struct IDirect3DVertexDeclaration9 : D3D11Object {
  ~IDirect3DVertexDeclaration9() override;
  std::vector<D3DVERTEXELEMENT9> elements;  // Without the end marker.
};

// Resources. Each returns D3D_OK or an error code, and sets `*out` only on success.
[[nodiscard]] HRESULT D3D9Api_CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                            D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out);
[[nodiscard]] HRESULT D3D9Api_CreateTexture_ASync(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out, int async);
[[nodiscard]] HRESULT D3D9Api_CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DCubeTexture9** out);
[[nodiscard]] HRESULT D3D9Api_CreateCubeTexture_ASync(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DCubeTexture9** out, int async);
[[nodiscard]] HRESULT D3D9Api_CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                                  uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                                  IDirect3DVolumeTexture9** out);
[[nodiscard]] HRESULT D3D9Api_CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, uint32_t samples,
                                                 uint32_t quality, int lockable, IDirect3DSurface9** out);
[[nodiscard]] HRESULT D3D9Api_CreateRenderTarget_ASync(uint32_t width, uint32_t height, D3DFORMAT format,
                                                       uint32_t samples, uint32_t quality, int lockable,
                                                       IDirect3DSurface9** out, int async);
[[nodiscard]] HRESULT D3D9Api_CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                        uint32_t samples, uint32_t quality, int discard,
                                                        IDirect3DSurface9** out);
[[nodiscard]] HRESULT D3D9Api_CreateDepthStencilSurface_ASync(uint32_t width, uint32_t height, D3DFORMAT format,
                                                              uint32_t samples, uint32_t quality, int discard,
                                                              IDirect3DSurface9** out, int async);
[[nodiscard]] HRESULT D3D9Api_CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                          D3DPOOL pool, IDirect3DSurface9** out);
[[nodiscard]] HRESULT D3D9Api_CreateOffscreenPlainSurface_ASync(uint32_t width, uint32_t height, D3DFORMAT format,
                                                                D3DPOOL pool, IDirect3DSurface9** out, int async);

/// Level `level` of a texture as a surface that holds the texture.
[[nodiscard]] HRESULT D3D9Api_Texture_GetSurfaceLevel(IDirect3DTexture9* texture, uint32_t level,
                                                      IDirect3DSurface9** out);
[[nodiscard]] HRESULT D3D9Api_Texture_GetSurfaceLevel_ASync(IDirect3DTexture9* texture, uint32_t level,
                                                            IDirect3DSurface9** out, int async);
[[nodiscard]] HRESULT D3D9Api_CubeTexture_GetCubeMapSurface_ASync(IDirect3DCubeTexture9* texture, uint32_t face,
                                                                  uint32_t level, IDirect3DSurface9** out, int async);
/// Locks `rect` (all of the level when null); a render target is read back first. Unlock sends what was written.
[[nodiscard]] HRESULT D3D9Api_Texture_LockRect_ASync(IDirect3DTexture9* texture, uint32_t level, D3DLOCKED_RECT* locked,
                                                     const RECT* rect, uint32_t flags, int async);
[[nodiscard]] HRESULT D3D9Api_Texture_UnlockRect_ASync(IDirect3DTexture9* texture, uint32_t level, int async);
[[nodiscard]] HRESULT D3D9Api_CubeTexture_LockRect_ASync(IDirect3DCubeTexture9* texture, uint32_t face, uint32_t level,
                                                         D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags,
                                                         int async);
[[nodiscard]] HRESULT D3D9Api_CubeTexture_UnlockRect_ASync(IDirect3DCubeTexture9* texture, uint32_t face,
                                                           uint32_t level, int async);
[[nodiscard]] HRESULT D3D9Api_VolumeTexture_LockBox(IDirect3DVolumeTexture9* texture, uint32_t level,
                                                    D3DLOCKED_BOX* locked);
[[nodiscard]] HRESULT D3D9Api_VolumeTexture_UnlockBox(IDirect3DVolumeTexture9* texture, uint32_t level);
[[nodiscard]] HRESULT D3D9Api_Surface_LockRect(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked, const RECT* rect,
                                               uint32_t flags);
[[nodiscard]] HRESULT D3D9Api_Surface_LockRect_ASync(IDirect3DSurface9* surface, D3DLOCKED_RECT* locked,
                                                     const RECT* rect, uint32_t flags, int async);
[[nodiscard]] HRESULT D3D9Api_Surface_UnlockRect(IDirect3DSurface9* surface);
[[nodiscard]] HRESULT D3D9Api_Surface_UnlockRect_ASync(IDirect3DSurface9* surface, int async);
[[nodiscard]] HRESULT D3DApi_GetDesc(IDirect3DSurface9* surface, D3DSURFACE_DESC* desc);

/// Copies `rect` of a system-memory surface to `point` of a default-pool surface of the same format.
[[nodiscard]] HRESULT D3D9Api_UpdateSurface_ASync(IDirect3DSurface9* source, const RECT* rect,
                                                  IDirect3DSurface9* target, const int32_t* point, int async);
/// Copies every level of a system-memory texture into a default-pool texture of the same shape.
[[nodiscard]] HRESULT D3D9Api_UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* target);
[[nodiscard]] HRESULT D3D9Api_UpdateTexture_ASync(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* target,
                                                  int async);
/// Reads a render target into a system-memory surface of its size and format.
[[nodiscard]] HRESULT D3D9Api_GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* system);
/// filter: D3DTEXF_NONE or POINT copy pixel for pixel or nearest, LINEAR filters.
[[nodiscard]] HRESULT D3D9Api_StretchRect(IDirect3DSurface9* source, const RECT* from, IDirect3DSurface9* target,
                                          const RECT* to, int filter);
[[nodiscard]] HRESULT D3D9Api_ColorFill(IDirect3DSurface9* surface, const RECT* rect, uint32_t colour);
[[nodiscard]] HRESULT D3D9Api_ColorFill_ASync(IDirect3DSurface9* surface, const RECT* rect, uint32_t colour, int async);

// The back buffer and the scene.
/// The device's back buffer, with a reference for the caller.
[[nodiscard]] HRESULT D3D9Api_GetBackBuffer(uint32_t chain, uint32_t index, uint32_t type, IDirect3DSurface9** out);
[[nodiscard]] HRESULT D3D9Api_GetDepthStencilSurface(IDirect3DSurface9** out);
[[nodiscard]] HRESULT D3D9Api_BeginScene();
[[nodiscard]] HRESULT D3D9Api_EndScene();
/// Clears the viewport, within `rects` when there are any, of the render target and or the depth surface.
[[nodiscard]] HRESULT D3D9Api_Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t colour, float z,
                                    uint32_t stencil);
/// Shows `from` of the back buffer (all when null) in `to` of the window's client area (all when null), stretched
/// when the sizes differ; the rest of the window keeps what it showed. The window is the main window when it was
/// made for GPU presenting, else the GPU service's own. `filter` (D3DTEXF_POINT or LINEAR) samples a stretch.
[[nodiscard]] HRESULT D3D9Api_SwapChain_Present(const RECT* from, const RECT* to, int filter = 1);
/// Fills `rects` of the window's client area with `colour` (0x00RRGGBB), as a brush paints a window.
[[nodiscard]] HRESULT D3D9Api_FillWindowRects(const RECT* rects, uint32_t count, uint32_t colour);

// States.
[[nodiscard]] HRESULT D3D9Api_SetRenderState(int state, uint32_t value);
[[nodiscard]] uint32_t D3D9Api_GetRenderState(int state);
[[nodiscard]] HRESULT D3D9Api_SetTextureStageState(uint32_t stage, int state, uint32_t value);
[[nodiscard]] uint32_t D3D9Api_GetTextureStageState(uint32_t stage, int state);
[[nodiscard]] HRESULT D3D9Api_SetSamplerState(uint32_t sampler, int state, uint32_t value);
[[nodiscard]] uint32_t D3D9Api_GetSamplerState(uint32_t sampler, int state);
/// Holds a reference to the texture while it is bound.
[[nodiscard]] HRESULT D3D9Api_SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture);
[[nodiscard]] HRESULT D3D9Api_SetTransform(int kind, const D3DMATRIX* matrix);
/// Also drops a bound vertex declaration, as setting an FVF does on the device.
[[nodiscard]] HRESULT D3D9Api_SetFVF(uint32_t fvf);
/// `elements` ends with kD3DDECL_END.
[[nodiscard]] HRESULT D3D9Api_CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                      IDirect3DVertexDeclaration9** out);
[[nodiscard]] HRESULT D3D9Api_SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
[[nodiscard]] HRESULT D3D9Api_SetRenderTarget(uint32_t index, IDirect3DSurface9* surface);
[[nodiscard]] HRESULT D3D9Api_SetDepthStencilSurface(IDirect3DSurface9* surface);
[[nodiscard]] HRESULT D3D9Api_SetViewport(const D3DVIEWPORT9* viewport);
[[nodiscard]] HRESULT D3D9Api_SetScissorRect(const RECT* rect);
[[nodiscard]] HRESULT D3D9Api_SetVertexShader(IDirect3DVertexShader9* shader);
[[nodiscard]] HRESULT D3D9Api_SetPixelShader(IDirect3DPixelShader9* shader);
[[nodiscard]] HRESULT D3D9Api_SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                              uint32_t stride);
[[nodiscard]] HRESULT D3D9Api_SetIndices(IDirect3DIndexBuffer9* buffer);
[[nodiscard]] HRESULT D3D9Api_CreatePixelShader(const void* code, size_t size, IDirect3DPixelShader9** out);
[[nodiscard]] HRESULT D3D9Api_CreateVertexShader(const void* code, size_t size, IDirect3DVertexShader9** out);

/// Constant registers as the device holds them: floats of four, integers of four, booleans of one.
[[nodiscard]] HRESULT D3D9Api_SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count);
[[nodiscard]] HRESULT D3D9Api_SetVertexShaderConstantI(uint32_t start, const int32_t* values, uint32_t count);
[[nodiscard]] HRESULT D3D9Api_SetVertexShaderConstantB(uint32_t start, const int32_t* values, uint32_t count);
[[nodiscard]] HRESULT D3D9Api_SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count);
[[nodiscard]] HRESULT D3D9Api_SetPixelShaderConstantI(uint32_t start, const int32_t* values, uint32_t count);
[[nodiscard]] HRESULT D3D9Api_SetPixelShaderConstantB(uint32_t start, const int32_t* values, uint32_t count);
/// The device's copy of one register (kinds as the constant store numbers them), for checks.
[[nodiscard]] std::array<uint32_t, 4> D3D9Api_ConstantRegister(int kind, uint32_t index);

/// A light as the device takes it: type 1 point, 2 spot, 3 directional; colours red, green, blue, alpha.
struct D3DLIGHT9 {  // The defaults are the device's default light: white, shining along +z.
  int32_t Type = 3;
  std::array<float, 4> Diffuse{1, 1, 1, 0}, Specular{}, Ambient{};
  std::array<float, 3> Position{}, Direction{0, 0, 1};
  float Range = 0, Falloff = 0, Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0, Theta = 0, Phi = 0;
};
struct D3DMATERIAL9 {
  std::array<float, 4> Diffuse{}, Ambient{}, Specular{}, Emissive{};
  float Power = 0;
};
[[nodiscard]] HRESULT D3D9Api_SetLight(uint32_t index, const D3DLIGHT9* light);
[[nodiscard]] HRESULT D3D9Api_LightEnable(uint32_t index, int enable);
[[nodiscard]] HRESULT D3D9Api_SetMaterial(const D3DMATERIAL9* material);
[[nodiscard]] HRESULT D3D9Api_GetMaterial(D3DMATERIAL9* material);

/// Draws `count` primitives from the caller's vertices, `stride` bytes apart, in the current FVF. The built-in
/// shaders' descriptors are drawn by programs made the same way as the fixed-function ones, and with screen-space
/// vertices the descriptor of a graph filter's GLSL template by that template; a caller's other programs are
/// refused.
[[nodiscard]] HRESULT D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices,
                                              uint32_t stride);

/// The same for `count` primitives of the vertices that `indices` (16- or 32-bit, by `index_format`) name.
[[nodiscard]] HRESULT D3D9Api_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t min_index, uint32_t vertex_count,
                                                     uint32_t count, const void* indices, D3DFORMAT index_format,
                                                     const void* vertices, uint32_t stride);

/// Texture stages that the model programs read: the fixed-function ones and the three shadow maps after them.
inline constexpr int kD3D9ModelTextureStages = 11;

/// Draws `count` triangles of the bound index buffer from `start_index`, each index raised by `base_vertex`, from the
/// bound vertex buffer through the vertex declaration, with the built-in model shaders bound to both stages (their
/// descriptors "model9.vs ..." and "model9.ps ..."); any other set-up is refused.
[[nodiscard]] HRESULT D3D9Api_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t base_vertex, uint32_t min_index,
                                                   uint32_t vertex_count, uint32_t start_index, uint32_t count);

/// What the device can do, as far as the back end asks.
struct D3DCAPS9 {
  uint32_t NumSimultaneousRTs = 1;
  uint32_t MaxTextureBlendStages = 8;
  uint32_t PrimitiveMiscCaps = 0;  // D3DPMISCCAPS_TSSARGTEMP 0x400, D3DPMISCCAPS_BLENDOP 0x800.
  uint32_t TextureCaps = 0;        // No power-of-two or square rules.
  uint32_t MaxTextureWidth = 0, MaxTextureHeight = 0;
  uint32_t MaxPrimitiveCount = 0, MaxVertexIndex = 0;
  uint32_t MaxAnisotropy = 16;
  uint32_t StretchRectFilterCaps = 0;
  uint32_t VertexShaderVersion = 0, PixelShaderVersion = 0;
};
[[nodiscard]] HRESULT D3D9Api_Device_GetDeviceCaps(D3DCAPS9* caps);

/// The shader version the device offers (0x300), 0 once shaders are switched off.
[[nodiscard]] uint32_t D3D9Api_ShaderVersion();
/// The same as the adapter reports it before there is a device.
[[nodiscard]] uint32_t D3D9Api_AdapterShaderVersion();
void D3D9Api_SetShadersOff(int off);

/// The number of fixed-function programs generated so far (each state combination is built once).
[[nodiscard]] int D3D9Api_FixedFunctionProgramCount();

/// Brings up the device's objects after the GPU context opened (back buffer of this size, default states), and
/// releases them before it closes. Called by the device creation and release of the layer.
[[nodiscard]] bool D3D9Device_Open(int width, int height);
void D3D9Device_Close();
/// Texture, surface and shader objects alive in this layer; the end of the back end expects 0.
[[nodiscard]] int D3D9Api_LiveObjects();

}  // namespace ReZev
