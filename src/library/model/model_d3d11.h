#pragma once

// What the Direct3D 11 model buffers and model drawing share: the model vertex and its writer, the common scratch
// buffer, and the back end's model shader table and input layouts.

#include <cstddef>
#include <cstdint>

#include "library/model/model_types.h"

namespace ReZev {

struct ID3D11Buffer;
struct ID3D11InputLayout;

/// Stride of the model vertex by normal-map variant and kind group (0 rigid and CPU-skinned, 1 four weights or
/// packed copies, 2 eight weights).
[[nodiscard]] int MV1_D3D11_VertexStride(int normalMap, int kindGroup);

/// Writes one model vertex at `cursor` in the input layout's order, leaving out each null optional item (a null
/// first coordinate writes 0, 0; a null second falls back to the first); index bytes are multiplied by 3 in 8 bits.
/// Returns the cursor past what was written.
[[nodiscard]] uint8_t* MV1_D3D11_WriteVertex(uint8_t* cursor, const float position[3], const float normal[3],
                                             const uint8_t diffuse[4], const uint8_t specular[4], const float* uv1,
                                             const float* uv2, const float* tangent, const float* binormal,
                                             const uint8_t* indices1, const float* weights1, const uint8_t* indices2,
                                             const float* weights2);

/// Grows the common scratch buffer to `bytes`; 0, or -1 (logged) with none left, also for a size beyond int.
[[nodiscard]] int MV1_D3D11_ReserveCommonBuffer(size_t bytes);
[[nodiscard]] void* MV1_D3D11_CommonBuffer();
[[nodiscard]] int MV1_D3D11_CommonBufferSize();

/// The pair of GPU buffers of one shared record.
struct MODELD3D11BUFFERS {
  ID3D11Buffer* vertices;
  ID3D11Buffer* indices;
};

/// Vertices that 16-bit indices can address.
inline constexpr int kModelIndexLimit = 65536;
/// Copies of a packed list that one draw takes, and that the shared buffer stores: the base's copies per draw,
/// limited by the list's own capacity, by 16-bit indices and by the 54-matrix palette. 1 for ordinary drawing and for
/// lists skinned on the CPU.
[[nodiscard]] int MV1_PackedBatch(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list);

/// The kind group of a triangle list: packed rigid lists are drawn through the bone palette.
[[nodiscard]] int MV1_D3D11_KindGroup(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list);
/// The list uses a normal map.
[[nodiscard]] bool MV1_D3D11_NormalMapped(const MODELBASEHANDLE& base, const MODELTRILISTDEF& list);
/// Writes the list's vertices (one copy, kind-0 layout for CPU skinning) at `cursor` with `positions` in place of the
/// definition's (null: the definition's); returns the cursor past them.
[[nodiscard]] uint8_t* MV1_D3D11_WriteListVertices(uint8_t* cursor, const MODELBASEHANDLE& base,
                                                   const MODELTRILISTDEF& list, int kindGroup, int copy,
                                                   const float (*positions)[3], const float (*normals)[3]);

/// Releases the model shaders (the device is going); the back end releases the model input layouts itself.
void MV1_D3D11_ReleaseShaderObjects();

/// Draws issued by model drawing since the process started.
[[nodiscard]] int64_t MV1_D3D11_DrawCount();

}  // namespace ReZev
