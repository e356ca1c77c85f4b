#pragma once

// The filter passes on the older GPU back end: the pass's shader made from its descriptor on first use and kept
// until the device goes, its constants in layer 1 of the pixel float registers from register 0, and two
// screen-space triangles from the pass source into the pass destination.

#include "library/d3d9/d3d9_device.h"
#include "library/filter/filter_frame.h"
#include "library/filter/filter_shaders.h"

namespace ReZev {

/// One texture a pass reads (`texture`) or writes (`surface`, its first level), with the place of the graph's
/// image inside it.
struct D3D9FilterSurface {
  IDirect3DTexture9* texture = nullptr;
  IDirect3DSurface9* surface = nullptr;
  int x = 0, y = 0;
};

struct D3D9FilterPassSurfaces {
  D3D9FilterSurface source, destination, second;
  FilterPassTextures textures;
};

/// Draws the pass `info` describes; -1 when there is no device, the request has no shader on this back end or it
/// cannot be made, or a texture the pass needs is missing. The destination is then untouched.
int Graphics_D3D9_Filter_DrawSurfaces(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                      const D3D9FilterPassSurfaces& surfaces);

/// Fills the filter front end's table for this back end: called when the back end starts.
void Graphics_D3D9_Filter_FillBackEnd();

/// Releases every filter shader object; the next pass makes its shader again.
void Graphics_D3D9_Filter_ReleaseShaders();
/// Live filter shader objects, for checking that none is left behind.
int Graphics_D3D9_Filter_ShaderCount();

}  // namespace ReZev
