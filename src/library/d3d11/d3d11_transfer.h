#pragma once

// Images into Direct3D 11 graph textures: a rectangle of an image cut against the graph's tiles, converted into
// each tile's format through one growing staging buffer (a private one for a loader thread), the tile's edge padded
// so that filtering at the border sees no stray texels, mip levels halved on the CPU, block-compressed images
// copied whole. Also the volume texture that maps a colour to its brightest colour of the same hue.

#include <cstddef>
#include <cstdint>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_stretch_rect.h"

namespace ReZev {

struct BASEIMAGE;
struct COLORFORMAT;
struct GRAPHORIG;

/// What one tile's upload needs.
struct D3D11TILEUPLOAD {
  const GRAPHORIG* orig;
  D3D11RECT source;       // Within the image.
  D3D11RECT destination;  // Within the tile's texture.
  ID3D11Texture2D* texture;
  int textureWidth, textureHeight;
  int heldWidth, heldHeight;  // The part of the texture the image covers.
  const BASEIMAGE* image;
  const BASEIMAGE* alpha;  // Never null; its pixels may be.
  const COLORFORMAT* textureFormat;
  int useTransparentColour;
  int async;
};

/// Uploads `sourceRect` (x1, y1, x2, y2) of `image` to (destX, destY) of the graph, or of its whole shared image
/// with `origTiles`. 0 also for an empty rectangle; -1 without a device, for an invalid graph or when a tile fails.
[[nodiscard]] int Graphics_D3D11_BltBmpOrBaseImageToGraph3(const int* sourceRect, int destX, int destY, int graph,
                                                           const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                                           int option, int useTransparentColour, int origTiles,
                                                           int async);
/// Every level of every face: the image's own levels when it has them all and its whole first level is the whole
/// texture (copied as they are when the formats agree, else converted), else level 0 converted from the source
/// rectangle and each further level halved from the one before. A block image that does not cover the whole texture is
/// refused with -1.
[[nodiscard]] int Graphics_D3D11_BltBmpOrBaseImageToGraph3_MipMapBlt(const D3D11TILEUPLOAD& upload, int mipCount);
/// Level 0 of every face, with the column right of and the row below the held part repeating its edge. A block
/// image that does not cover the whole texture is refused with -1.
[[nodiscard]] int Graphics_D3D11_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const D3D11TILEUPLOAD& upload);

/// Grows the shared staging buffer to at least `size` bytes (a mip of 16-byte texels passes 2 GiB); 0 or -1,
/// which leaves no buffer.
[[nodiscard]] int Graphics_D3D11_Texture_SetupCommonBuffer(size_t size);
/// The shared staging buffer's size; 0 when there is none.
[[nodiscard]] size_t Graphics_D3D11_Texture_CommonBufferSize();
[[nodiscard]] int Graphics_D3D11_Texture_ReleaseCommonBuffer();

/// The 128 x 128 x 128 texture of the brightest colours, made at start-up; -1 without a device or on failure,
/// which leaves neither object.
[[nodiscard]] int Graphics_D3D11_MaxBrightVolumeTexture_Create();
[[nodiscard]] int Graphics_D3D11_MaxBrightVolumeTexture_Release();
[[nodiscard]] ID3D11Texture3D* Graphics_D3D11_MaxBrightVolumeTexture();
[[nodiscard]] ID3D11ShaderResourceView* Graphics_D3D11_MaxBrightVolumeTextureView();

}  // namespace ReZev
