#pragma once

// The Direct3D 11 bodies of the graphics core's settings and handle work that no drawing module owns: the draw
// area and the projection, the draw colour of shapes and graphs, the add colour, the blend graph, fog, lights,
// matrices and sampling forwarded to the state cache, user vertex, index and constant buffers, the block-image
// conversion check and the shader model. Main thread only, except where a body says otherwise.

#include <cstdint>

#include "library/base/matrix.h"

namespace ReZev {

struct GRAPHDATA;
struct GRAPHORIG;
struct LIGHTPARAM;
struct USERBUFFERDATA;

/// The colour shapes and graphs give their vertices: alpha the blend parameter (255 without blending), then the
/// bright colour, in the byte order the vertex colours are read in.
[[nodiscard]] uint32_t Graphics_D3D11_CalcDiffuseColor();
/// The draw colour above, as last computed.
[[nodiscard]] uint32_t Graphics_D3D11_DrawColor();
[[nodiscard]] int Graphics_D3D11_UpdateBaseDiffuseColor();

/// Viewport, projection and anti-viewport matrix of the graphics core's draw area; -1 without a device or for an
/// area with no width or no height, which changes nothing.
[[nodiscard]] int Graphics_D3D11_SetDrawArea();
/// The projection of the device: the 2D one while the 2D transform is active, else projection x viewport, each
/// followed by the anti-viewport matrix; 0.
[[nodiscard]] int Graphics_D3D11_SetProjection();
/// 0 to 255 each; -1 without a device.
[[nodiscard]] int Graphics_D3D11_SetDrawAddColor(int red, int green, int blue);
/// Sets the blend texture from the graph's first tile, or clears it for null; -1 without a device.
[[nodiscard]] int Graphics_D3D11_SetBlendGraphTexture(GRAPHDATA* graph, int kind, const int* params);
[[nodiscard]] int Graphics_D3D11_SetDrawMode(int mode);

[[nodiscard]] int Graphics_D3D11_SetFogColor(uint32_t colour);
/// Nothing without a device or when the switch is already cached; 0.
[[nodiscard]] int Graphics_D3D11_SetFogEnable(int enable);
[[nodiscard]] int Graphics_D3D11_SetFogMode(int mode);
[[nodiscard]] int Graphics_D3D11_SetFogStartEnd(float start, float end);
/// Brings the state cache's fog switch to the graphics core's; 0.
[[nodiscard]] int Graphics_D3D11_ApplyFogEnable();
[[nodiscard]] int Graphics_D3D11_SetLightEnable(int index, int enable);
[[nodiscard]] int Graphics_D3D11_SetLight(int index, const LIGHTPARAM* light);
[[nodiscard]] int Graphics_D3D11_SetTextureAddressUV(int u, int v, int slot);
[[nodiscard]] int Graphics_D3D11_SetTextureTransform(int use, const Matrix4& matrix);
[[nodiscard]] int Graphics_D3D11_SetViewMatrix(const Matrix4& matrix);
[[nodiscard]] int Graphics_D3D11_SetWorldMatrix(const Matrix4& matrix);

/// Writes `count` elements from `first` into the handle's device buffer, making the buffer on the first write.
/// From a loader thread the device work runs on the main thread. 0, or -1 when the buffer cannot be made.
[[nodiscard]] int Graphics_D3D11_UserBuffer_SetData(USERBUFFERDATA* buffer, int first, const void* data, int count,
                                                    int index);
[[nodiscard]] int Graphics_D3D11_UserBuffer_Release(USERBUFFERDATA* buffer);
/// `handleObject` is the handle's `SHADERCONSTANTBUFFERDATA`.
[[nodiscard]] int Graphics_D3D11_ShaderConstantBuffer_Release(void* handleObject);

/// Whether a block-compressed colour image (and alpha image, type negative for none) must be decompressed before
/// it goes into `orig`; each flag written when its pointer is not null. 0.
[[nodiscard]] int Graphics_D3D11_Texture_NeedsConversion(const GRAPHORIG* orig, int colourType, int* convertColour,
                                                         int alphaType, int* convertAlpha);
/// 200, 400 or 500 by the device's feature level, 0 for any other.
[[nodiscard]] int Graphics_D3D11_GetShaderModelVersion();

/// After the draw target was set: drawing to the front screen (-4) starts the timer that presents it. 0.
[[nodiscard]] int Graphics_D3D11_SetDrawScreenPost(int target);

}  // namespace ReZev
