#pragma once

// The filter passes on the newer GPU back end: the pass's shader made from its descriptor on first use and kept
// until the device goes, its constants in the pixel stage's slot-3 buffer, and one textured quad from the pass
// source into the pass destination.

#include "library/d3d11/d3d11_api.h"
#include "library/filter/filter_frame.h"
#include "library/filter/filter_pass_frame.h"
#include "library/filter/filter_shaders.h"

namespace ReZev {

/// One texture a pass reads or writes, with the place of the graph's image inside it.
struct D3D11FilterSurface {
  ID3D11Texture2D* texture = nullptr;
  ID3D11ShaderResourceView* view = nullptr;
  ID3D11RenderTargetView* target = nullptr;
  int x = 0, y = 0;
};

/// Everything a pass draws with once the handles are resolved.
struct D3D11FilterPassSurfaces {
  D3D11FilterSurface source, destination, second, third;
  bool thirdWrap = false;
  FilterPassTextures textures;
};

/// Draws the pass `info` describes; -1 when there is no device, the request has no shader or it cannot be made,
/// or a texture the pass needs is missing. The destination is then untouched.
[[nodiscard]] int Graphics_D3D11_Filter_DrawSurfaces(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                                     const D3D11FilterPassSurfaces& surfaces);

/// The pass of the run `info` describes, from its handles: the pass source and destination, and the graph it reads
/// beside the source; -1 when one of them is not there to draw with, or the pass cannot be drawn. A multisampled
/// destination is resolved after the pass.
[[nodiscard]] int GraphFilter_D3D11_DrawPass(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args);
/// The pixel shader object of a pass's shader, made on first use and kept until the device goes; null (and logged)
/// when it cannot be made.
[[nodiscard]] ID3D11PixelShader* GraphFilter_D3D11_CreateShader(const FilterPassShader& shader);

/// Fills the filter front end's table for this back end: called when the back end starts.
void Graphics_D3D11_Filter_FillBackEnd();

/// Releases every filter shader object; the next pass makes its shader again.
void Graphics_D3D11_Filter_ReleaseShaders();
/// Live filter shader objects, for checking that none is left behind.
[[nodiscard]] int Graphics_D3D11_Filter_ShaderCount();

}  // namespace ReZev
