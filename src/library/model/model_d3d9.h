#pragma once

// What the Direct3D 9 model buffers and model drawing share: the buffer pair of a shared record and the layout of
// its vertices.

#include <cstdint>

#include "library/model/model_types.h"

namespace ReZev {

struct IDirect3DBuffer9;

/// The Direct3D objects of one shared record: the flexible vertex format of a rigid layout without normal map (0
/// for the others), the vertex buffer and the index buffer.
struct MODELD3D9BUFFERS {
  uint32_t fvf;
  IDirect3DBuffer9* vertices;
  IDirect3DBuffer9* indices;
};

/// The texture-coordinate key of a mesh: its set count, one set counted as two.
[[nodiscard]] int MV1_D3D9_TexCoordKey(const MODELMESHDEF& mesh);
/// Bytes of one vertex of the shared buffers of list `list` (texture-coordinate key + 9 x (normal map + 2 x kind
/// key)).
[[nodiscard]] int MV1_D3D9_VertexSize(int list);

}  // namespace ReZev
