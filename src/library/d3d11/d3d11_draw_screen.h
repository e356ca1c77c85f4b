#pragma once

// Work on whole Direct3D 11 render targets: a readable copy of one mapped into an image description, and the
// indexed drawing of vertex grids through the shared buffers. Main thread only.

#include <array>
#include <cstdint>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_stretch_rect.h"

namespace ReZev {

struct BASEIMAGE;
struct GRAPHDATA;
struct COLORFORMAT;

/// The pixel layout of a device format, or null for one the library does not describe.
[[nodiscard]] const COLORFORMAT* Graphics_D3D11_GetColorFormatOfDXGIFormat(DXGI_FORMAT format);

/// Maps a readable copy of level `level` of face `face` of `texture` and describes `rect` (the whole level when
/// null) of it in `image`; the copy stays mapped in `*readBack` until the unlock. 0, or -1 also for a face or level
/// the texture lacks.
[[nodiscard]] int Graphics_D3D11_RenderTarget_MapForRead(ID3D11Texture2D* texture, ID3D11RenderTargetView* view,
                                                         int face, int level, const D3D11RECT* rect, BASEIMAGE* image,
                                                         ID3D11Texture2D** readBack);
/// The draw screen (the sub back buffer, resolved first, or the main window's back buffer) mapped for reading;
/// 0 or -1.
[[nodiscard]] int Graphics_D3D11_LockDrawScreen(const D3D11RECT* rect, BASEIMAGE* image);
/// Tile `tile` of `graph` (the draw screen when null) at face `face`, level `mip`, mapped for reading with `rect`
/// in the graph's own coordinates; 0 or -1.
[[nodiscard]] int Graphics_D3D11_LockDrawBuffer(const int* rect, BASEIMAGE* image, GRAPHDATA* graph, int face, int mip,
                                                int tile);
/// Copies (x1, y1, x2, y2) of `source` (the draw screen when null; `sourceHandle`, `face` and `mip` name it for the
/// read-back) to (destX, destY) of `dest`: drawn texel for texel into a render target, else read back and uploaded.
/// 0 or -1.
[[nodiscard]] int Graphics_D3D11_CopyGraphRect(GRAPHDATA* dest, GRAPHDATA* source, int sourceHandle, int face, int mip,
                                               int x1, int y1, int x2, int y2, int destX, int destY);
/// The pixel at `pixel` of an image of `format` as 0xFFRRGGBB: float channels are clamped to 0 to 1, integer
/// channels are fractions of their largest value, missing ones count as full.
[[nodiscard]] uint32_t Graphics_D3D11_PixelColour(const COLORFORMAT& format, const void* pixel);
/// The draw screen's pixel at (x, y) as 0xFFRRGGBB, or -1.
[[nodiscard]] int64_t Graphics_D3D11_GetPixel(int x, int y);
/// Releases the copy of the last lock; 0.
[[nodiscard]] int Graphics_D3D11_UnlockDrawBuffer();

/// The graphics system's background colour (0 to 255 each) as the fractions a clear takes: red, green, blue, alpha.
[[nodiscard]] std::array<float, 4> Graphics_D3D11_BackgroundColour();
/// Clears level 0 of every tile of a render-target graph to the colour (0 to 255 each); 2 for a graph that is not
/// a render target, -1 without a device.
[[nodiscard]] int Graphics_D3D11_FillGraph(GRAPHDATA* graph, int red, int green, int blue, int alpha);
/// Clears every bound render target to the background colour, only inside `rect` (x1, y1, x2, y2) when one is
/// given, and the bound depth buffer to 1.0; 0.
[[nodiscard]] int Graphics_D3D11_ClearDrawScreen(const int* rect);

/// One draw of `indexCount` indices (R16_UINT or R32_UINT) over `vertexCount` vertices of `kind`; 0, or -1 for
/// another index format or when the 3D shader set-up fails.
[[nodiscard]] int Graphics_D3D11_SharedVertexBuffer_DrawIndexed(int kind, D3D11_PRIMITIVE_TOPOLOGY topology,
                                                                const void* vertices, int vertexCount,
                                                                const void* indices, int indexCount,
                                                                DXGI_FORMAT indexFormat, int setShaders);
/// Draws `columns` x `rows` vertices of kind 1 (row after row) as triangle strips; -1 when either is below 2, the
/// grid has more vertices than 16-bit indices reach (65536), or a part of it could not be drawn.
[[nodiscard]] int Graphics_D3D11_DrawTriangleStripGrid(const void* vertices, int columns, int rows);

}  // namespace ReZev
