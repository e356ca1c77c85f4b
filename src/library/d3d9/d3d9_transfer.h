#pragma once

// Copying CPU images into Direct3D 9 textures: a rectangle of level 0 with the edge beyond the image repeated, or
// the whole texture with every mip level, made by halving when the image has fewer levels than the texture.

#include "library/d3d9/d3d9_device.h"
#include "library/image/base_image.h"
#include "library/image/color_convert.h"

namespace ReZev {

/// The library's pixel layout of a texture format; false for the formats no image converts into.
[[nodiscard]] bool D3D9ColorFormatOf(D3DFORMAT format, COLORFORMAT* out);

struct D3D9Transfer {
  IDirect3DBaseTexture9* texture = nullptr;  // A plain or cube texture.
  const BASEIMAGE* image = nullptr;
  const BASEIMAGE* alpha = nullptr;     // Or null.
  ImageRect source{};                   // Within the image.
  RECT dest{};                          // Within level 0 of the texture.
  int used_width = 0, used_height = 0;  // The image part inside the texture (rectangle transfer).
  int transparent = 0;                  // Turn the transparent colour into alpha 0 (alpha formats, no alpha image).
  uint32_t transparent_colour = 0;
  int async = 0;  // Non-zero on a loader thread: the locks and unlocks run on the main thread.
};

/// One rectangle of level 0 of every face; the column right of and the row below the image part repeat its edge.
/// 0, or -1 (a block-compressed texture refuses plain images).
[[nodiscard]] int Graphics_D3D9_BltBmpOrBaseImageToGraph3_NoMipMapBlt(const D3D9Transfer& transfer);
/// Every level of every face: from the image's own levels when it has them all and the whole image is the whole
/// texture (converted unless the formats agree), else level 0 from the source rectangle and each further level halved
/// from the one before. 0 or -1.
[[nodiscard]] int Graphics_D3D9_BltBmpOrBaseImageToGraph3_MipMapBlt(const D3D9Transfer& transfer);
/// The rectangle of level `mip` that the transfer writes on every face (the whole-image one when `mip_levels`, else
/// the rectangle one); empty for a level it leaves alone.
[[nodiscard]] RECT Graphics_D3D9_Transfer_WrittenRect(const D3D9Transfer& transfer, bool mip_levels, int mip);

}  // namespace ReZev
