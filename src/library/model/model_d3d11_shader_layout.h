#pragma once

// The order of the Direct3D 11 back end's model shader code table: its groups one after another, each of a fixed
// size. The shader table's writer fills it in this order and the model drawing looks shaders up by it, so a group
// that grows moves every later one in both.

#include <array>
#include <cstddef>

namespace ReZev {

enum class ModelD3D11ShaderGroup : size_t {
  Unused,              // Two entries the model drawing never asks for.
  Vertex,              // [mesh type (normal map or not)][vertex kind][outline x 4 + fog].
  PixelOutline,        // The outline pass, [alpha test].
  PixelShadowMap,      // Drawing into a shadow map, [toon x 2 + alpha test].
  PixelSpecial,        // Material types 3 to 8, [(type - 3) x 2 + alpha test].
  PixelUnlit,          // Lighting off, [toon x 2 + alpha test].
  PixelLitByClass,     // Lights in slots 0 to 2 only, by their classes, each [toon x 2 + alpha test].
  PixelLitByMask,      // A light in slot 3, 4 or 5, by the mask of enabled slots, each [toon x 2 + alpha test].
  VertexShadow,        // Receiving shadows: [mesh type][vertex kind][fog].
  PixelShadowByClass,  // PixelLitByClass again, receiving shadows.
  PixelShadowByMask,   // PixelLitByMask again, receiving shadows.
  Count,
};

/// Variants of each light-classes or light-mask entry of the lit groups: [toon x 2 + alpha test].
inline constexpr int kModelD3D11PixelVariants = 6;
/// Vertex shaders of one pair of mesh type and vertex kind: [outline x 4 + fog].
inline constexpr int kModelD3D11VertexPerPair = 8;
/// Shadow-receiving vertex shaders of one pair of mesh type and vertex kind: [fog].
inline constexpr int kModelD3D11VertexShadowPerPair = 4;
/// Pairs of mesh type and vertex kind.
inline constexpr int kModelD3D11VertexPairs = 2 * 3;

inline constexpr std::array<int, static_cast<size_t>(ModelD3D11ShaderGroup::Count)> kModelD3D11ShaderGroupSizes = {
    2,
    kModelD3D11VertexPairs* kModelD3D11VertexPerPair,
    2,
    3 * 2,
    6 * 2,
    3 * 2,
    27 * kModelD3D11PixelVariants,
    64 * kModelD3D11PixelVariants,
    kModelD3D11VertexPairs* kModelD3D11VertexShadowPerPair,
    27 * kModelD3D11PixelVariants,
    64 * kModelD3D11PixelVariants,
};

/// The first entry of `group` in the table.
[[nodiscard]] constexpr int ModelD3D11ShaderGroupStart(ModelD3D11ShaderGroup group) {
  int start = 0;
  for (size_t i = 0; i < static_cast<size_t>(group); ++i) start += kModelD3D11ShaderGroupSizes[i];
  return start;
}

/// Entries the groups fill; the rest of the table stays empty.
inline constexpr int kModelD3D11ShaderGroupsEnd = ModelD3D11ShaderGroupStart(ModelD3D11ShaderGroup::Count);

}  // namespace ReZev
