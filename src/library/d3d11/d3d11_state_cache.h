#pragma once

// The Direct3D 11 device-state cache: one record that mirrors what the back end has set on the context and what
// the built-in shaders read from the shared constant buffers. Every change goes through a setter here. A setter
// does nothing when the value is already cached (unless the force flag is on); otherwise it draws the pending
// vertex batch first, stores the value, and either binds at once (shaders, buffers, views, topology, viewport),
// marks a state description dirty (rasterizer, depth-stencil, blend, samplers: built into objects right before
// the next draw, d3d11_state_objects.h), or writes a constant-buffer copy. Without a device, setters return -1.
// Main thread only.

#include <array>
#include <cstdint>

#include "library/base/handle.h"
#include "library/base/matrix.h"
#include "library/d3d11/d3d11_api.h"
#include "library/graphics/lights.h"

namespace ReZev {

inline constexpr int kD3D11Samplers = 16;
inline constexpr int kD3D11Lights = 6;
inline constexpr int kD3D11CachedShaderResources = 128;

/// Slots [`start`, `start` + `count`) lie within `slots`; asked without the sum, which a huge count would carry past
/// int.
[[nodiscard]] constexpr bool D3D11SlotRunFits(int start, int count, int slots) {
  return start >= 0 && count >= 0 && start <= slots && count <= slots - start;
}

/// Colours as red, green, blue, alpha from 0 to 1.
struct D3D11COLOR {
  float r, g, b, a;
  bool operator==(const D3D11COLOR&) const = default;
};

/// The material of lit drawing.
struct D3D11MATERIAL {
  D3D11COLOR diffuse, ambient, specular, emissive;
  float power;
  bool operator==(const D3D11MATERIAL&) const = default;
};

/// The library's blend record: blend mode (0 to 32, -1 for the complete description `full`), the custom values of
/// mode 32 as library codes (factors 0 to 10, operations 0 to 4) and the keep-destination-alpha switch.
struct D3D11BLENDSETTING {
  int32_t mode;
  int32_t enable, source, destination, operation, alphaSource, alphaDestination, alphaOperation;
  int32_t keepDestinationAlpha;
  bool operator==(const D3D11BLENDSETTING&) const = default;
};

/// One render-target slot: the texture, its view and the texture's description (zero for none).
struct D3D11RENDERTARGETSLOT {
  ID3D11Texture2D* texture;
  ID3D11RenderTargetView* view;
  D3D11_TEXTURE2D_DESC desc;
};

struct D3D11DEVICESTATE {
  int32_t force;    // While 1 every setter re-issues its value.
  int32_t changed;  // Set by nearly every setter; the drawing bodies test and clear it.

  D3D11_RASTERIZER_DESC rasterizer;
  int32_t rasterizerDirty;
  D3D11_DEPTH_STENCIL_DESC depthStencil;
  int32_t depthStencilDirty;
  D3D11BLENDSETTING blend;
  int32_t blendDirty;
  D3D11_BLEND_DESC fullBlend;  // Used by blend mode -1.

  std::array<D3D11_SAMPLER_DESC, kD3D11Samplers> samplers;
  std::array<int32_t, kD3D11Samplers> samplerDirty;
  int32_t anySamplerDirty;
  int32_t drawMode;       // 0 nearest, 1 bilinear, 2 anisotropic, -1 set per sampler.
  int32_t maxAnisotropy;  // Of all samplers, -1 when set per sampler.

  int32_t lighting;
  std::array<LIGHTPARAM, kD3D11Lights> lights;  // Type 1 point, 2 spot, 3 directional.
  std::array<int32_t, kD3D11Lights> lightEnabled;
  int32_t highestLight;
  D3D11COLOR ambient;

  D3D11MATERIAL material;
  D3D11COLOR globalAmbient;  // The graphics core's, as it was when the material was last set.
  int32_t diffuseFromVertex, specularFromVertex, specular;

  int32_t fog, fogMode;
  float fogStart, fogEnd, fogDensity;
  uint32_t fogColor;  // 0xRRGGBB

  int32_t textureTransformUse;
  float textureTransform[4][4];

  D3D11_VIEWPORT viewport;

  D3D11_PRIMITIVE_TOPOLOGY topology;
  ID3D11Buffer* vertexBuffer;
  uint32_t vertexStride;
  ID3D11Buffer* indexBuffer;
  DXGI_FORMAT indexFormat;
  ID3D11InputLayout* inputLayout;
  ID3D11VertexShader* vertexShader;
  int32_t vertexShaderByLibrary;
  ID3D11PixelShader* pixelShader;
  int32_t pixelShaderByLibrary;
  ID3D11GeometryShader* geometryShader;
  std::array<ID3D11Buffer*, kD3D11ConstantBufferSlots> vsConstantBuffers;
  std::array<ID3D11Buffer*, kD3D11ConstantBufferSlots> psConstantBuffers;
  std::array<ID3D11ShaderResourceView*, kD3D11CachedShaderResources> psShaderResources;
  std::array<D3D11RENDERTARGETSLOT, kD3D11RenderTargetSlots> renderTargets;
  ID3D11Texture2D* depthTexture;
  D3D11_TEXTURE2D_DESC depthDesc;
  ID3D11DepthStencilView* depthView;

  int32_t alphaTestRef;  // As last given to the shaders; -1 off.
  int32_t alphaTestMode;
  int32_t alphaTestActive, alphaTestNotDefault;
};

/// The one cache, zero at start.
extern D3D11DEVICESTATE g_D3D11DeviceState;

/// What the draw preparation keeps of the draw settings for choosing the pixel stage of 2D drawing. The blend
/// refresh reads it and writes back what the vertex batch needs.
struct D3D11DRAWCACHE {
  int32_t lastFlags;  // Of the last draw preparation (d3d11_draw_settings.h).
  int32_t shaderRefresh, textureChanged;
  int32_t blendMode;
  int32_t blendParam;        // The blend graph's value of kind 0.
  D3D11BLENDSETTING custom;  // The seven custom values of mode 32 and the keep-destination-alpha switch.
  int32_t alphaChannel, transparentColour;
  ID3D11ShaderResourceView* drawTexture;
  ID3D11ShaderResourceView* blendTexture;
  ID3D11Texture2D* drawTextureResource;
  ID3D11Texture2D* blendTextureResource;
  float blendWidth, blendHeight;        // Texels of the blend texture.
  float blendInvWidth, blendInvHeight;  // Their reciprocals, which turn graph pixels into blend coordinates.
  int32_t blendKind;                    // 0 crossfade, 1 wipe by threshold, 2 mask.
  int32_t blendPosition;                // 0 to 255.
  int32_t blendRange;
  int32_t alphaTestMode;  // -1: the mode's own default.
  int32_t alphaTestRef;
  int32_t pixelVariant;
  int32_t pixelIntSwitch;
  ID3D11PixelShader* refreshedShader;  // What the last blend refresh chose.
  // Written by the refresh for the vertex batch: the texture kind of its vertices (0 none, 1 texture, 2 with a
  // blend texture) and whether it must draw nothing.
  int32_t batchTextureKind, batchSkipDraw;
};
extern D3D11DRAWCACHE g_D3D11DrawCache;

/// Chooses the pixel shader, textures, alpha test, factor colour and blend state of 2D drawing from the draw cache.
[[nodiscard]] int Graphics_D3D11_StateCache_RefreshBlendState();

/// Clears the whole cache; the device end calls it.
void Graphics_D3D11_StateCache_Clear();
/// Draws what is batched (and a pending model mesh) before a state change.
void Graphics_D3D11_StateCache_FlushPending();

[[nodiscard]] int Graphics_D3D11_StateCache_SetFillMode(D3D11_FILL_MODE mode);
/// Library cull codes: 1 back, 2 front, anything else none.
[[nodiscard]] int Graphics_D3D11_StateCache_SetCullMode(int cull);
[[nodiscard]] int Graphics_D3D11_StateCache_SetDepthBias(int bias);
[[nodiscard]] int Graphics_D3D11_StateCache_SetZEnable(int enable);
[[nodiscard]] int Graphics_D3D11_StateCache_SetZWriteEnable(int enable);
[[nodiscard]] int Graphics_D3D11_StateCache_SetZFunc(D3D11_COMPARISON_FUNC func);
[[nodiscard]] int Graphics_D3D11_StateCache_SetBlend(int mode, int enable, int source, int destination, int operation,
                                                     int alphaSource, int alphaDestination, int alphaOperation,
                                                     int keepDestinationAlpha);
/// 0 nearest, 1 bilinear, 2 anisotropic; -1 for any other after drawing what is pending.
[[nodiscard]] int Graphics_D3D11_StateCache_SetDrawMode(int mode);
/// One of the filters the library uses; `slot` negative for all samplers.
[[nodiscard]] int Graphics_D3D11_StateCache_SetSamplerFilter(uint32_t filter, int slot);
/// Clamped to 1 to 16; `slot` negative for all samplers, above 15 ignored.
[[nodiscard]] int Graphics_D3D11_StateCache_SetMaxAnisotropy(int anisotropy, int slot);
/// `slot` -1 for all samplers; above 15 refused.
[[nodiscard]] int Graphics_D3D11_StateCache_SetTextureAddress(D3D11_TEXTURE_ADDRESS_MODE mode, int slot);
[[nodiscard]] int Graphics_D3D11_StateCache_SetTextureAddressU(D3D11_TEXTURE_ADDRESS_MODE mode, int slot);
[[nodiscard]] int Graphics_D3D11_StateCache_SetTextureAddressV(D3D11_TEXTURE_ADDRESS_MODE mode, int slot);
[[nodiscard]] int Graphics_D3D11_StateCache_SetTextureAddressW(D3D11_TEXTURE_ADDRESS_MODE mode, int slot);
[[nodiscard]] int Graphics_D3D11_StateCache_SetTextureAddressUVW(D3D11_TEXTURE_ADDRESS_MODE u,
                                                                 D3D11_TEXTURE_ADDRESS_MODE v,
                                                                 D3D11_TEXTURE_ADDRESS_MODE w, int slot);
[[nodiscard]] int Graphics_D3D11_StateCache_SetViewport(const D3D11_VIEWPORT& viewport);
[[nodiscard]] int Graphics_D3D11_StateCache_SetViewportRect(float x1, float y1, float x2, float y2);
/// Slot 0 to 7. A view of a lower mip level of slot 0 sets the viewport to that level's size.
[[nodiscard]] int Graphics_D3D11_StateCache_SetRenderTarget(ID3D11Texture2D* texture, ID3D11RenderTargetView* view,
                                                            int slot);
[[nodiscard]] int Graphics_D3D11_StateCache_SetDepthStencil(ID3D11Texture2D* texture, ID3D11DepthStencilView* view);
/// Issues the eight targets and the depth view, unless their sizes disagree: then they wait for a consistent set.
[[nodiscard]] int Graphics_D3D11_StateCache_ApplyRenderTargets();
[[nodiscard]] int Graphics_D3D11_StateCache_SetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology);
[[nodiscard]] int Graphics_D3D11_StateCache_SetVertexBuffer(ID3D11Buffer* buffer, uint32_t stride);
/// Both the buffer and its index format are compared, so the same buffer read at another width is bound again.
[[nodiscard]] int Graphics_D3D11_StateCache_SetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format);
[[nodiscard]] int Graphics_D3D11_StateCache_SetInputLayout(ID3D11InputLayout* layout);
[[nodiscard]] int Graphics_D3D11_StateCache_SetVertexShader(ID3D11VertexShader* shader, int byLibrary);
[[nodiscard]] int Graphics_D3D11_StateCache_SetPixelShader(ID3D11PixelShader* shader, int byLibrary);
[[nodiscard]] int Graphics_D3D11_StateCache_SetGeometryShader(ID3D11GeometryShader* shader);
/// The shader of a Shader handle, as a user shader (not set by the library); a handle still being made is waited
/// for. -1 for an invalid handle, a shader of another kind, or one without a device object.
[[nodiscard]] int Graphics_D3D11_StateCache_SetVertexShaderHandle(HandleValue handle);
[[nodiscard]] int Graphics_D3D11_StateCache_SetPixelShaderHandle(HandleValue handle);
[[nodiscard]] int Graphics_D3D11_StateCache_SetGeometryShaderHandle(HandleValue handle);
[[nodiscard]] int Graphics_D3D11_StateCache_ClearVertexShader(int keepLibraryShader);
[[nodiscard]] int Graphics_D3D11_StateCache_ClearGeometryShader();
/// `start` + `count` at most 14.
[[nodiscard]] int Graphics_D3D11_StateCache_SetVSConstantBuffers(int start, int count, ID3D11Buffer* const* buffers);
[[nodiscard]] int Graphics_D3D11_StateCache_SetPSConstantBuffers(int start, int count, ID3D11Buffer* const* buffers);
/// Binds the smallest run of slots that holds every changed one.
[[nodiscard]] int Graphics_D3D11_StateCache_SetPSShaderResources(int start, int count,
                                                                 ID3D11ShaderResourceView* const* views);
/// Unbinds `view` from every pixel-stage slot that holds it.
[[nodiscard]] int Graphics_D3D11_StateCache_UnbindShaderResource(ID3D11ShaderResourceView* view);
/// Null hull, domain and compute shaders, then all four state objects built and set.
[[nodiscard]] int Graphics_D3D11_StateCache_SetBaseState();

[[nodiscard]] int Graphics_D3D11_StateCache_SetLightingEnable(int enable);
[[nodiscard]] int Graphics_D3D11_StateCache_SetLightEnable(int light, int enable);
[[nodiscard]] int Graphics_D3D11_StateCache_SetLight(int light, const LIGHTPARAM& param);
void Graphics_D3D11_StateCache_RefreshLightColors();
/// Also copies the graphics core's global ambient colour, which the last model material left there.
[[nodiscard]] int Graphics_D3D11_StateCache_SetMaterial(const D3D11MATERIAL& material);
[[nodiscard]] int Graphics_D3D11_StateCache_SetAmbientColor(const D3D11COLOR& colour);
[[nodiscard]] int Graphics_D3D11_StateCache_SetDiffuseMaterialSource(int fromVertex);
[[nodiscard]] int Graphics_D3D11_StateCache_SetSpecularMaterialSource(int fromVertex);
[[nodiscard]] int Graphics_D3D11_StateCache_SetSpecularEnable(int enable);
[[nodiscard]] int Graphics_D3D11_StateCache_SetFogEnable(int enable);
[[nodiscard]] int Graphics_D3D11_StateCache_SetFogMode(int mode);
[[nodiscard]] int Graphics_D3D11_StateCache_SetFogColor(uint32_t colour);
[[nodiscard]] int Graphics_D3D11_StateCache_SetFogStartEnd(float start, float end);
[[nodiscard]] int Graphics_D3D11_StateCache_SetFogDensity(float density);
void Graphics_D3D11_StateCache_RefreshFogParams();
[[nodiscard]] int Graphics_D3D11_StateCache_SetAlphaTestRef(int reference);
[[nodiscard]] int Graphics_D3D11_StateCache_SetAlphaTestMode(D3D11_COMPARISON_FUNC mode);
[[nodiscard]] int Graphics_D3D11_StateCache_SetFactorColor(const float colour[4]);
[[nodiscard]] int Graphics_D3D11_StateCache_SetPSModelSwitch(int on);
[[nodiscard]] int Graphics_D3D11_StateCache_SetOutlineWidth(float width);
[[nodiscard]] int Graphics_D3D11_StateCache_SetTextureTransform(int use, const Matrix4& matrix);
[[nodiscard]] int Graphics_D3D11_StateCache_SetAntiViewportMatrix(const Matrix4& matrix);
[[nodiscard]] int Graphics_D3D11_StateCache_SetProjectionMatrix(const Matrix4& matrix);
/// Also moves the six lights' positions and directions into the new view space.
[[nodiscard]] int Graphics_D3D11_StateCache_SetViewMatrix(const Matrix4& matrix);
[[nodiscard]] int Graphics_D3D11_StateCache_SetWorldMatrix(const Matrix4& matrix);

/// Re-issues everything cached, with the force flag on, in a fixed order; after a device re-creation.
[[nodiscard]] int Graphics_D3D11_StateCache_ReapplyAll();
/// The default state, then everything re-issued: the body of the graphics core's device-state reset.
[[nodiscard]] int Graphics_D3D11_StateCache_SetDefault();
/// Binds the screen as render target 0: the sub back buffer when the start made one, else the screen target's
/// back buffer; nothing while there is neither. 0, or -1 without a device.
[[nodiscard]] int Graphics_D3D11_StateCache_SetScreenRenderTarget();

}  // namespace ReZev
