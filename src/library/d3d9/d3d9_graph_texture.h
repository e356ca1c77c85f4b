#pragma once

// The device objects behind the texture tiles of shared images (`GRAPHORIG`), and what moves pixels into them:
// image transfers, colour fills, rectangle copies from the screen or another graph, and movie frames.

#include "library/d3d9/d3d9_device.h"
#include "library/graphics/graph.h"

namespace ReZev {

/// The objects of one tile. The tile's back-end record holds a pointer to it in its first slot.
struct D3D9GRAPHTEXTURE {
  IDirect3DBaseTexture9* texture = nullptr;      // Plain or cube.
  std::array<IDirect3DSurface9*, 6> surfaces{};  // Level 0, or the six cube faces.
  IDirect3DSurface9* multisample = nullptr;      // Multisampled render-target images only.
  IDirect3DSurface9* depth = nullptr;            // Render-target images with a depth buffer of their own.
};
/// The tile's objects, or null when none were made.
[[nodiscard]] D3D9GRAPHTEXTURE* Graphics_D3D9_GraphTexture(const GRAPHTEXTILE& tile);

/// The device format of a shared image: its own format code when set, else the format table's. UNKNOWN when
/// there is none.
[[nodiscard]] D3DFORMAT Graphics_D3D9_OrigFormat(const GRAPHORIG& orig);

/// Makes what is missing of every tile; 0 also for an image without textures; -1 without a device or on a
/// failure, which is logged and leaves what was made, so that a later call resumes.
[[nodiscard]] int Graphics_D3D9_OrigTexture_Create(GRAPHORIG* orig, int async);
/// Releases every tile's objects; 0.
[[nodiscard]] int Graphics_D3D9_OrigTexture_Release(GRAPHORIG* orig);

/// Copies `rect` (x1, y1, x2, y2) of the image (and alpha image) to (destX, destY) of the graph, or of its whole
/// shared image with `sharedTiles`. 0 or -1.
[[nodiscard]] int Graphics_D3D9_BltBmpOrBaseImageToGraph3(const int* rect, int destX, int destY, int graphHandle,
                                                          const BASEIMAGE* image, const BASEIMAGE* alphaImage,
                                                          int conversionOption, int useTransparentColour,
                                                          int sharedTiles, int async);

/// Fills a render-target graph with 0xAARRGGBB; 2 for a graph that is not a render target; -1 without a device.
[[nodiscard]] int Graphics_D3D9_FillGraph(GRAPHDATA* graph, int red, int green, int blue, int alpha, int async);

/// Copies (x1, y1)-(x2, y2) of face `surfaceIndex` of `source` (null: the screen value `sourceValue`) to (destX,
/// destY) of `dest`. 0 or -1, also when a surface of either side is missing or `mip` names a level above 0.
[[nodiscard]] int Graphics_D3D9_CopyGraphRect(GRAPHDATA* dest, GRAPHDATA* source, int sourceValue, int surfaceIndex,
                                              int mip, int x1, int y1, int x2, int y2, int destX, int destY);

/// 0 for none or for a render-target graph whose texture exists, else -1.
[[nodiscard]] int Graphics_D3D9_CheckDrawTargetGraph(int value, GRAPHDATA* graph);

/// Resolves a multisampled tile into its surface `index`; 0, or -1 when the copy fails.
[[nodiscard]] int Graphics_D3D9_ResolveMSAASurface(D3D9GRAPHTEXTURE* record, int index);

/// Copies the graph-sized rectangle of a movie decoder's frame surface into level 0 of the graph's first texture.
/// -1 without a device, without a surface or a texture, or when the copy fails.
[[nodiscard]] int Graphics_D3D9_CopyMovieFrame(void* frameSurface, GRAPHDATA* graph);

}  // namespace ReZev
