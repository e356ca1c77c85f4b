#pragma once

// State objects built from the device-state cache right before each draw. Every plain description has one entry in
// a fixed table, made on its first use and kept until the device ends; any other description gets a one-off object
// that is released as soon as another replaces it. The blend-mode table defines every blend mode of the library.

#include <array>
#include <cstdint>

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

/// One row of the blend-mode table: the pixel-shader category (0 to 6) that the blend refresh uses, the blend of
/// every render target, and whether pixels of alpha 0 are dropped when blending is on and no alpha test was asked.
struct D3D11BLENDMODEROW {
  int32_t category;
  D3D11_RENDER_TARGET_BLEND_DESC blend;
  int32_t defaultAlphaTest;
};
inline constexpr int kD3D11BlendModes = 33;
extern const std::array<D3D11BLENDMODEROW, kD3D11BlendModes> kD3D11BlendModeTable;
/// The custom mode 32's library codes: factors 0 to 10, operations 0 to 4.
[[nodiscard]] D3D11_BLEND Graphics_D3D11_CustomBlendFactor(int code);
[[nodiscard]] D3D11_BLEND_OP Graphics_D3D11_CustomBlendOp(int code);

inline constexpr int kD3D11BlendTableEntries = 66;         // mode x 2 + keep-destination-alpha
inline constexpr int kD3D11DepthStencilTableEntries = 36;  // DepthEnable x 18 + write x 9 + DepthFunc
inline constexpr int kD3D11RasterizerTableEntries = 64;    // CullMode x 16 + FillMode x 4 + clip x 2 + multisample
inline constexpr int kD3D11SamplerTableEntries = 11664;    // filter x 648 + U x 108 + V x 18 + W x 3 + anisotropy

/// The table entry of a plain description, or -1 for a description that needs a one-off object.
[[nodiscard]] int Graphics_D3D11_BlendTableIndex(int mode, int keepDestinationAlpha);
[[nodiscard]] int Graphics_D3D11_DepthStencilTableIndex(const D3D11_DEPTH_STENCIL_DESC& desc);
[[nodiscard]] int Graphics_D3D11_RasterizerTableIndex(const D3D11_RASTERIZER_DESC& desc);
[[nodiscard]] int Graphics_D3D11_SamplerTableIndex(const D3D11_SAMPLER_DESC& desc);

/// 0, or -1 after a creation failure (logged; the dirty flag stays clear).
[[nodiscard]] int Graphics_D3D11_BlendState_Apply();
[[nodiscard]] int Graphics_D3D11_DepthStencilState_Apply();
[[nodiscard]] int Graphics_D3D11_RasterizerState_Apply();
[[nodiscard]] int Graphics_D3D11_SamplerStates_Apply();

/// Builds what is dirty and uploads the changed shared constant buffers; every draw is preceded by it.
void Graphics_D3D11_StateCache_CommitBeforeDraw();
[[nodiscard]] int Graphics_D3D11_StateCache_Commit();

/// Release every table entry and the current one-off object; 0. The device end calls them.
[[nodiscard]] int Graphics_D3D11_BlendStateCache_Release();
[[nodiscard]] int Graphics_D3D11_DepthStencilStateCache_Release();
[[nodiscard]] int Graphics_D3D11_RasterizerStateCache_Release();
[[nodiscard]] int Graphics_D3D11_SamplerStateCache_Release();

/// What the context has now, for the draws and for tests: the current object of each kind and whether it is
/// one-off; the table entry of an index (null while not made).
struct D3D11STATEOBJECTS {
  ID3D11BlendState* blend;
  int32_t blendOneOff;
  ID3D11DepthStencilState* depthStencil;
  int32_t depthStencilOneOff;
  ID3D11RasterizerState* rasterizer;
  int32_t rasterizerOneOff;
  std::array<ID3D11SamplerState*, 16> samplers;
  std::array<int32_t, 16> samplerOneOff;
};
[[nodiscard]] const D3D11STATEOBJECTS& Graphics_D3D11_CurrentStateObjects();
[[nodiscard]] ID3D11BlendState* Graphics_D3D11_BlendTableEntry(int index);
[[nodiscard]] ID3D11SamplerState* Graphics_D3D11_SamplerTableEntry(int index);

}  // namespace ReZev
