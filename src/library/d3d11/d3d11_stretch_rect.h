#pragma once

// Whole-image moves between Direct3D 11 textures: a textured quad drawn straight on the device, outside the state
// cache, and the sub back buffer that takes the screen's drawing once it exists and is scaled into the window at
// the flip. Main thread only.

#include <cstdint>
#include <optional>

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

/// x1, y1, x2, y2 in pixels.
struct D3D11RECT {
  int32_t left, top, right, bottom;
  bool operator==(const D3D11RECT&) const = default;
};

/// The sub back buffer; `texture` is null while there is none.
struct D3D11SUBBACKBUFFER {
  int32_t width, height;
  ID3D11Texture2D* multisampleTexture;  // Only with screen multisampling.
  ID3D11Texture2D* texture;             // Sampled at the flip.
  ID3D11RenderTargetView* targetView;   // Of the multisample texture when there is one: drawing goes here.
  ID3D11ShaderResourceView* view;       // Of `texture`.
};
extern D3D11SUBBACKBUFFER g_D3D11SubBackBuffer;

/// The states of the quad, made once per device.
struct D3D11STRETCHRECTSTATES {
  ID3D11BlendState* blend[2];      // Plain transfer, alpha-blended transfer.
  ID3D11SamplerState* sampler[3];  // Nearest and bilinear clamping, nearest wrapping.
  ID3D11RasterizerState* rasterizer;
  ID3D11DepthStencilState* depthStencil;
  ID3D11InputLayout* layout;   // Clip-space x, y and two coordinate pairs.
  ID3D11InputLayout* layout8;  // Clip-space x, y and eight coordinate pairs.
};
extern D3D11STRETCHRECTSTATES g_D3D11StretchRectStates;

/// One caller-given corner of the explicit form: x, y in destination pixels, three unused floats, then eight
/// texture-coordinate pairs.
struct D3D11STRETCHVERTEX {
  float x, y, unused[3];
  float uv[16];
};

/// A texture the quad reads: the object, its view and the rectangle read (none: the whole texture).
struct D3D11STRETCHSOURCE {
  ID3D11Texture2D* texture = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  std::optional<D3D11RECT> rect = std::nullopt;
};
/// The target the quad draws into: the object, its render-target view and the rectangle drawn (none: the whole
/// texture).
struct D3D11STRETCHTARGET {
  ID3D11Texture2D* texture = nullptr;
  ID3D11RenderTargetView* view = nullptr;
  std::optional<D3D11RECT> rect = std::nullopt;
};

/// One quad. Beyond the source and the destination every field has the plain copy's value: nearest sampling, no
/// blending, the built-in shaders, no further textures.
struct D3D11STRETCHRECT {
  D3D11STRETCHSOURCE source{};
  D3D11STRETCHTARGET destination{};
  bool bilinear = false;
  bool alphaBlend = false;
  ID3D11VertexShader* vertexShader = nullptr;  // null: the plain copy's, for the corners' form
  ID3D11PixelShader* pixelShader = nullptr;    // null: the plain copy's
  /// Slot 1, sampled as slot 0; used when its view is given. Without it the second coordinates are 0.
  D3D11STRETCHSOURCE second{};
  /// 4 records that replace the computed quad.
  const D3D11STRETCHVERTEX* explicitVertices = nullptr;
  /// Slot 2; its rectangle is not read.
  D3D11STRETCHSOURCE third{};
  bool thirdWrap = false;  // the third texture sampled nearest and wrapping, whatever `bilinear` says
};

/// Draws the quad and puts the cached bindings back on the device; 0, or -1 when its vertex buffer cannot be set
/// up, which draws nothing.
[[nodiscard]] int Graphics_D3D11_StretchTextureRect(const D3D11STRETCHRECT& stretch);
/// 0 or -1; what was made before a failure stays until the release.
[[nodiscard]] int Graphics_D3D11_StretchRectStates_Create();
[[nodiscard]] int Graphics_D3D11_StretchRectStates_Release();

/// Makes the sub back buffer of the screen's size when there is none, keeping what the window's back buffer
/// shows; 0 or -1, and after a failure nothing of it is left.
[[nodiscard]] int Graphics_D3D11_SubBackBuffer_Setup();
[[nodiscard]] int Graphics_D3D11_SubBackBuffer_Release();
/// In full screen with a resolution mode other than 0, the setup; always 0.
[[nodiscard]] int Graphics_D3D11_SubBackBuffer_Ensure();

}  // namespace ReZev
