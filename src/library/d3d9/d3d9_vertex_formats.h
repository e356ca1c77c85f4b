#pragma once

// The vertex layouts the back end draws from: the vertex kinds 0..9 of its own drawing and the two user-shader 3D
// layouts, each with an FVF code and a declaration, and the 54 model declarations numbered by tangent space,
// skinning and texture-coordinate sets.

#include <cstdint>
#include <span>
#include <vector>

#include "library/d3d9/d3d9_device.h"

namespace ReZev {

inline constexpr int kD3D9VertexKinds = 10;
inline constexpr int kD3D9UserShader3DLayouts = 2;
inline constexpr int kD3D9ModelDeclarations = 54;

struct D3D9VertexKind {
  int size;
  uint32_t fvf;
};
/// Size and FVF code of vertex kind 0..9; kind 0 for a number outside.
[[nodiscard]] const D3D9VertexKind& D3D9VertexKindOf(int kind);

/// The elements (without the end marker) of a kind, a user-shader 3D layout and a model declaration.
[[nodiscard]] std::vector<D3DVERTEXELEMENT9> D3D9KindElements(int kind);
[[nodiscard]] std::vector<D3DVERTEXELEMENT9> D3D9UserShader3DElements(int layout);
/// tangentSpace 0/1, skin 0 none, 1 up to 4 bones, 2 up to 8; texCoordCount 0..8.
[[nodiscard]] constexpr int D3D9ModelDeclarationNumber(int tangent_space, int skin, int texcoords) {
  return (tangent_space * 3 + skin) * 9 + texcoords;
}
[[nodiscard]] std::vector<D3DVERTEXELEMENT9> D3D9ModelElements(int number);
/// Bytes of one vertex of a declaration's elements.
[[nodiscard]] int D3D9ElementsSize(std::span<const D3DVERTEXELEMENT9> elements);

/// The created declarations (null where creation failed or before it).
struct D3D9VertexDecls {
  std::array<IDirect3DVertexDeclaration9*, kD3D9ModelDeclarations> model{};
  std::array<IDirect3DVertexDeclaration9*, kD3D9VertexKinds> kind{};
  std::array<IDirect3DVertexDeclaration9*, kD3D9UserShader3DLayouts> user_3d{};
};
extern D3D9VertexDecls g_D3D9VertexDecls;

/// Releases any, then creates all 66 in order: models, kinds, user-shader 3D layouts. 0.
[[nodiscard]] int Graphics_D3D9_VertexDecls_Create();
/// Unbinds the shaders and releases every declaration; 0, nothing without a device.
[[nodiscard]] int Graphics_D3D9_VertexDecls_Release();
/// Sets the device's input for one vertex kind through its FVF code.
[[nodiscard]] int Graphics_D3D9_SetVertexInput(int kind);

}  // namespace ReZev
