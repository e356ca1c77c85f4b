#pragma once

// The one vertex batch of the Direct3D 9 back end: screen-space (and untransformed) vertices gathered in fixed
// arrays and drawn with one call when the drawing needs another kind or primitive, when the kind's array is full,
// or before any state change. Also the scene bracket's end, the two bodies that draw a caller's screen vertices at
// once, and the pixel layout of each device format.

#include <array>
#include <cstdint>

#include "library/d3d9/d3d9_device.h"

namespace ReZev {

struct COLORFORMAT;
struct GRAPHDATA;
struct GRAPHTEXTILE;
struct SCREENVERTEX;

/// Screen-space vertex without texture (vertex kind 1), with one texture (kind 2) and with a blend texture
/// (kind 3: the first coordinates address the blend texture, the second the graph's).
struct D3D9Vertex2D {
  float x, y, z, rhw;
  uint32_t diffuse;
};
struct D3D9Vertex2DTex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
struct D3D9Vertex2DBlend {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
static_assert(sizeof(D3D9Vertex2D) == 20 && sizeof(D3D9Vertex2DTex) == 28 && sizeof(D3D9Vertex2DBlend) == 40);

inline constexpr int kD3D9BatchKind0Capacity = 3225;  // 64 512 bytes.
inline constexpr int kD3D9BatchKind1Capacity = 2340;
inline constexpr int kD3D9BatchKind2Capacity = 1638;
inline constexpr int kD3D9BatchGroup1Bytes = 65536;

struct D3D9VERTEXBATCH {
  int32_t group = 0;  // 0 screen-space, 1 untransformed.
  int32_t kind = 0;   // 0 untextured, 1 textured, 2 with a blend texture; taken from the blend refresh.
  D3DPRIMITIVETYPE primitive = D3DPRIMITIVETYPE::POINTLIST;
  int32_t count = 0;
  uint32_t base_diffuse = 0xffffffffu;  // The bright colour, alpha 255 in blend mode 0, else the blend parameter.
};
extern D3D9VERTEXBATCH g_D3D9VertexBatch;

/// Capacity in vertices and stride of (group, kind).
[[nodiscard]] int D3D9BatchCapacity(int group, int kind);
[[nodiscard]] int D3D9BatchStride(int group, int kind);
/// The vertex kind (vertex-format table) of (group, kind).
[[nodiscard]] int D3D9BatchVertexKind(int group, int kind);
/// Primitives in `count` vertices of `type`.
[[nodiscard]] uint32_t D3D9PrimitiveCount(D3DPRIMITIVETYPE type, int count);

/// Device start: rhw 1 and z 0 in every screen-space vertex, white specular, a one-point batch pending.
void Graphics_D3D9_VertexBatch_Reset();
/// Room for `n` vertices of the batch's current kind (as the blend refresh chose it) drawn as `type`: the pending
/// vertices are drawn first when the batch cannot take them. The caller writes the `n` vertices.
[[nodiscard]] void* Graphics_D3D9_VertexBatch_Append(D3DPRIMITIVETYPE type, int n);
/// Draws what is batched (discards it while the blend graph draws nothing); 0, or -1 without a device.
[[nodiscard]] int Graphics_D3D9_FlushVertexBatch(int async);
/// Draws what is pending before a state change or a read: the vertex batch and a model mesh draw.
void Graphics_D3D9_FlushPendingDrawing();
/// The pending vertices of the batch (layout of its kind), `g_D3D9VertexBatch.count` of them.
[[nodiscard]] const void* Graphics_D3D9_VertexBatch_Vertices();
/// Forgets what is batched without drawing it.
void Graphics_D3D9_VertexBatch_Drop();

/// Recomputes the base diffuse colour from the bright colour, the blend mode and its parameter.
void Graphics_D3D9_UpdateBaseDiffuseColor();
/// The vertex colour of a one-colour drawing of colour code `colour`.
[[nodiscard]] uint32_t Graphics_D3D9_OneColourDiffuse(uint32_t colour);

/// The scene rule of every drawing body: opens a scene when none is open.
void Graphics_D3D9_DrawBeginScene();
/// Closes the scene: 0 without the system object, 1 when no scene is open, else the device's result.
[[nodiscard]] int Graphics_D3D9_EndScene();

/// The device texture of one texture tile of a graph (null when it has none).
[[nodiscard]] IDirect3DTexture9* Graphics_D3D9_TileTexture(const GRAPHTEXTILE* tile);

/// `vertices` are SCREENVERTEX records (28 bytes); `graph` null draws untextured. 0, or -1 without a device.
[[nodiscard]] int Graphics_D3D9_DrawScreenVertices(const SCREENVERTEX* vertices, int count, D3DPRIMITIVETYPE type,
                                                   GRAPHDATA* graph, int trans, int depth_and_fog, int, int, int tile);
/// With `shadow_map`, `graph` is a ShadowMap handle (as an integer); -1 when it is not valid. Coordinate source 1
/// takes the texture coordinates of each quad of six vertices from the graph's first tile, flipped as asked.
[[nodiscard]] int Graphics_D3D9_DrawFilterPrimitive(SCREENVERTEX* vertices, int count, D3DPRIMITIVETYPE type,
                                                    GRAPHDATA* graph, int trans, int coordinate_source,
                                                    int depth_and_fog, int flip_x, int flip_y, int tile, int shadow_map,
                                                    int shadow_map_handle);

/// The pixel layout of a device format, null for one the table does not hold.
[[nodiscard]] const COLORFORMAT* Graphics_D3D9_GetColorFormatOfD3DFormat(uint32_t format);

}  // namespace ReZev
