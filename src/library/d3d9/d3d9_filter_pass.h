#pragma once

// The filter passes on the older GPU back end: the pass's shader made from its descriptor on first use and kept
// until the device goes, its constants in layer 1 of the pixel float registers from register 0, and two
// screen-space triangles from the pass source into the pass destination.

#include "library/d3d9/d3d9_device.h"
#include "library/filter/filter_frame.h"
#include "library/filter/filter_pass_frame.h"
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
[[nodiscard]] int Graphics_D3D9_Filter_DrawSurfaces(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                                    const D3D9FilterPassSurfaces& surfaces);

/// The pass of the run `info` describes, from its handles: the pass source and destination, and the graph it reads
/// beside the source; -1 when one of them is not there to draw with, or the pass cannot be drawn. A multisampled
/// destination is resolved after the pass.
[[nodiscard]] int GraphFilter_D3D9_DrawPass(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
/// The pixel shader object of a pass's shader, made on first use and kept until the device goes; null (and logged)
/// when it cannot be made.
[[nodiscard]] IDirect3DPixelShader9* GraphFilter_D3D9_CreateShader(const FilterPassShader& shader);

/// Fills the filter front end's table for this back end: called when the back end starts.
void Graphics_D3D9_Filter_FillBackEnd();

/// Releases every filter shader object; the next pass makes its shader again.
void Graphics_D3D9_Filter_ReleaseShaders();
/// Live filter shader objects, for checking that none is left behind.
[[nodiscard]] int Graphics_D3D9_Filter_ShaderCount();

}  // namespace ReZev
