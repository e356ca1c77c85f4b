#pragma once

// The Direct3D 11 back end's vertex kinds and its vertex batch. Every kind has a fixed byte layout and one input
// layout; 2D drawing writes its vertices straight into one 64 KB write-discard buffer, which stays mapped between
// flushes and is drawn in one call whenever the state must change, the kind or topology changes, or it is full.
// Main thread only (a flush from a loader thread is posted to the main thread).

#include <array>
#include <cstdint>
#include <cstring>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_buffers.h"

namespace ReZev {

inline constexpr int kD3D11VertexBatchBytes = 65536;
/// The most vertices of each kind the batch buffer holds: 65536 / stride.
[[nodiscard]] inline constexpr int D3D11BatchCapacity(int kind) {
  return kD3D11VertexBatchBytes / kD3D11VertexStrides[static_cast<size_t>(kind)];
}

/// Kind 0: 2D, colour only.
struct D3D11VERTEX2D {
  float x, y, z, rhw;
  uint32_t colour;  // 0xAARRGGBB with the colour-order flag set (bytes blue, green, red, alpha).
};
/// Kind 1: 2D with one texture; the graphics core's screen vertex has the same bytes.
struct D3D11VERTEX2DTEX {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
/// Kind 2: 2D with a texture and a blend texture; TEXCOORD 0 addresses the blend texture, TEXCOORD 1 the graph.
struct D3D11VERTEX2DBLEND {
  float x, y, z, rhw;
  uint32_t colour, specular;
  float u1, v1, u2, v2;
};
static_assert(sizeof(D3D11VERTEX2D) == 20 && sizeof(D3D11VERTEX2DTEX) == 28 && sizeof(D3D11VERTEX2DBLEND) == 40);

/// The batch. Its vertex kind is the texture kind the blend refresh chose (`D3D11DRAWCACHE::batchTextureKind`),
/// and it draws nothing while the refresh's skip flag is set.
struct D3D11VERTEXBATCH {
  ID3D11Buffer* buffer;
  std::byte* mapped;       // The buffer's memory while mapped.
  std::byte* write;        // Where the next vertex goes.
  int32_t count;           // Vertices since the last flush.
  int32_t primitiveClass;  // 0: pre-transformed 2D vertices, the only class in use.
  D3D11_PRIMITIVE_TOPOLOGY topology;
};
extern D3D11VERTEXBATCH g_D3D11VertexBatch;

/// The layouts of kinds 0 to 6, each with its standard vertex shader, into `g_D3D11VertexKinds`; 0, or -1 on the
/// first failure, with its log line. (The plain-copy layouts belong to the stretch-rect states.)
[[nodiscard]] int Graphics_D3D11_InputLayout_Standard_Create();
/// 0, or -1 without a device.
[[nodiscard]] int Graphics_D3D11_InputLayout_Standard_Release();
/// The layout of a model mesh type (0 plain, 1 tangent space) and skinning kind (0 none, 1 four, 2 eight bone
/// weights), made on first use; 0 or -1.
[[nodiscard]] int Graphics_D3D11_InputLayout_Model_Create(int meshType, int skinning);
[[nodiscard]] ID3D11InputLayout* Graphics_D3D11_InputLayout_Model(int meshType, int skinning);
[[nodiscard]] int Graphics_D3D11_InputLayout_Model_Release();

[[nodiscard]] int Graphics_D3D11_VertexBatchBuffer_Create();
[[nodiscard]] int Graphics_D3D11_VertexBatchBuffer_Release();

/// Draws the batch (unless it is empty, skipped or the library was asked to quit), then maps the buffer afresh. A
/// negative class keeps the current one; `async` posts the call to the main thread. 0, or -1 without a device
/// (the batch is kept).
[[nodiscard]] int Graphics_D3D11_FlushVertexBatch(int primitiveClass, int async);

/// Room for `n` vertices of the batch's current kind with `topology`: flushes first when the class or topology
/// differ or the batch would reach its capacity. The pointer to write them at, or null when nothing is mapped or
/// `n` is negative or not below the kind's capacity (a run the empty buffer cannot hold).
[[nodiscard]] void* Graphics_D3D11_VertexBatch_Reserve(D3D11_PRIMITIVE_TOPOLOGY topology, int n);
/// Appends `n` vertices of type `Vertex` (which must be the batch's kind) with the batch protocol.
template <typename Vertex>
[[nodiscard]] inline int Graphics_D3D11_VertexBatch_Add(D3D11_PRIMITIVE_TOPOLOGY topology, const Vertex* vertices,
                                                        int n) {
  void* at = Graphics_D3D11_VertexBatch_Reserve(topology, n);
  if (!at) return -1;
  std::memcpy(at, vertices, sizeof(Vertex) * static_cast<size_t>(n));
  return 0;
}

}  // namespace ReZev
