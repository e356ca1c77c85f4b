#pragma once

// Texture formats and the device objects behind the texture tiles of shared images (`GRAPHORIG`). The format
// survey runs once per device and fills the table that every texture creation reads.

#include <array>
#include <cstdint>

#include "library/d3d11/d3d11_api.h"

namespace ReZev {

struct GRAPHORIG;
struct GRAPHTEXTILE;

/// The graphics core's format indexes 0 to 50 mapped to device formats; UNKNOWN where no texture can be made.
inline constexpr int kD3D11FormatIndexes = 51;
/// Per depth bit-depth index (0 16-bit, 1 24-bit, 2 32-bit): texture, shader-resource-view and depth-view formats.
struct D3D11DEPTHFORMAT {
  DXGI_FORMAT texture, view, depth;
};
struct D3D11TEXTUREFORMATS {
  std::array<DXGI_FORMAT, kD3D11FormatIndexes> formats;
  std::array<D3D11DEPTHFORMAT, 3> depth;
  DXGI_FORMAT screen;
};
extern D3D11TEXTUREFORMATS g_D3D11TextureFormats;

/// The name of a format as the log writes it, "DXGI_FORMAT_..." ("DXGI_FORMAT_UNKNOWN" for the others).
[[nodiscard]] const char* Graphics_D3D11_FormatName(DXGI_FORMAT format);
/// Fills the table by asking the device what each candidate supports, one log line per entry. `screenBits` is the
/// screen's colour depth, which picks the draw format of index 49.
void Graphics_D3D11_TextureFormat_Survey(int screenBits);

/// The device objects of one texture tile. The tile's back-end record holds a pointer to it in its first slot.
struct D3D11GRAPHTEXTURE {
  ID3D11Texture2D* multisampleTexture;   // Render-target images with more than one sample.
  ID3D11Texture2D* texture;              // Owned unless the image came from an outside texture.
  ID3D11ShaderResourceView* view;        // Every mip level; a cube view for cube maps.
  ID3D11RenderTargetView** targetViews;  // [face x mip count + level], render-target images.
  ID3D11Texture2D* depthTexture;
  ID3D11DepthStencilView** depthViews;  // One per mip level.
  ID3D11ShaderResourceView* depthView;  // Not made for 16-bit depth.
  int32_t faces, levels;                // Of the view arrays.
  int32_t outside;                      // The texture belongs to someone else.
};
/// The tile's objects, or null when none were made.
[[nodiscard]] D3D11GRAPHTEXTURE* Graphics_D3D11_GraphTexture(const GRAPHTEXTILE& tile);
/// The render-target view of one face and mip level of the tile; null when it has no views or either is not one of
/// its own (a level past the last is not the next face's first).
[[nodiscard]] ID3D11RenderTargetView* Graphics_D3D11_TileTargetView(const D3D11GRAPHTEXTURE& tile, int face, int mip);

/// Makes the objects of every tile; 0 also for an image without texture; -1 without a device or on a failure,
/// which releases everything the image got.
[[nodiscard]] int Graphics_D3D11_OrigTexture_Create(GRAPHORIG* orig, int async);
/// Releases the objects of every tile; 0.
[[nodiscard]] int Graphics_D3D11_OrigTexture_Release(GRAPHORIG* orig);
/// Unbinds the view from every pixel-stage slot, then releases it; 0.
[[nodiscard]] int Graphics_D3D11_ShaderResourceView_Release(ID3D11ShaderResourceView* view);

}  // namespace ReZev
