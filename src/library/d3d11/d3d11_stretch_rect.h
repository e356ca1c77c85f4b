#pragma once

// Whole-image moves between Direct3D 11 textures: a textured quad drawn straight on the device, outside the state
// cache, and the sub back buffer that takes the screen's drawing once it exists and is scaled into the window at
// the flip. Main thread only.

#include <cstdint>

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

/// Draws `source` rectangle of the source into `destination` rectangle of the target (a null rectangle is the
/// whole texture) and puts the cached bindings back on the device; 0, or -1 when the quad's vertex buffer cannot be
/// set up, which draws nothing. The second and third textures come with their views or not at all;
/// `explicitVertices` (4 records) replaces the computed quad.
[[nodiscard]] int Graphics_D3D11_StretchTextureRect(
    ID3D11Texture2D* sourceTexture, ID3D11ShaderResourceView* sourceView, const D3D11RECT* source,
    ID3D11Texture2D* destTexture, ID3D11RenderTargetView* destView, const D3D11RECT* destination, int bilinear,
    int alphaBlend, ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader, ID3D11Texture2D* secondTexture,
    ID3D11ShaderResourceView* secondView, const D3D11RECT* second, const D3D11STRETCHVERTEX* explicitVertices,
    ID3D11Texture2D* thirdTexture, ID3D11ShaderResourceView* thirdView, int thirdWrap);
/// 0 or -1; what was made before a failure stays until the release.
int Graphics_D3D11_StretchRectStates_Create();
int Graphics_D3D11_StretchRectStates_Release();

/// Makes the sub back buffer of the screen's size when there is none, keeping what the window's back buffer
/// shows; 0 or -1, and after a failure nothing of it is left.
int Graphics_D3D11_SubBackBuffer_Setup();
int Graphics_D3D11_SubBackBuffer_Release();
/// In full screen with a resolution mode other than 0, the setup; always 0.
int Graphics_D3D11_SubBackBuffer_Ensure();

}  // namespace ReZev
