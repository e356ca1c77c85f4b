#pragma once

// The fixed-function pipeline as GLSL: a key of the states that shape the program (vertex format, texture stages,
// alpha test, specular, shading, fog), and the vertex and fragment sources that compute those stages. Values that
// vary more often than the shape (texture factor, alpha reference, fog numbers, matrices) are uniforms.

#include <array>
#include <cstdint>
#include <string>

namespace ReZev {

inline constexpr int kD3D9FixedStages = 8;
/// Texture coordinate sets that reach the program (the GPU service takes eight attributes: position, two colours).
inline constexpr int kD3D9FixedTexCoords = 5;

struct D3D9FixedStage {
  uint8_t colour_op = 1, colour_arg1 = 2, colour_arg2 = 1;
  uint8_t alpha_op = 1, alpha_arg1 = 2, alpha_arg2 = 1;
  uint8_t texcoord = 0;
  uint8_t to_temp = 0;
  uint8_t textured = 0;  // A texture is bound to the stage.
  // The stage's texture-coordinate transform: 0 off, else the components kept (1 to 4), plus 0x80 when the
  // coordinates are divided by the last one kept.
  uint8_t transform = 0;
  bool operator==(const D3D9FixedStage&) const = default;
};

struct D3D9FixedKey {
  uint8_t screen_space = 1;  // XYZRHW positions; else XYZ through the matrices.
  uint8_t diffuse = 0, specular = 0;
  uint8_t texcoords = 0;
  uint8_t stages = 0;  // Stages before the first one whose colour operation is DISABLE.
  std::array<D3D9FixedStage, kD3D9FixedStages> stage{};
  uint8_t alpha_test = 0;  // 0 off, else the D3DCMP function.
  uint8_t add_specular = 0;
  uint8_t flat = 0;
  uint8_t fog = 0;  // 0 off; 1 from the specular alpha; 2, 3, 4 exponential, squared, linear in view depth.
  // Vertex lighting (positions through the matrices, with normals): the enabled lights' types in slot order.
  uint8_t lit = 0;
  uint8_t light_count = 0;
  std::array<uint8_t, 8> light_types{};  // 1 point, 2 spot, 3 directional.
  uint8_t diffuse_from_vertex = 0, specular_from_vertex = 0;
  bool operator==(const D3D9FixedKey&) const = default;
  /// A compact text of the key, for the program cache.
  [[nodiscard]] std::string Text() const;
};

inline constexpr int kD3D9FixedLights = 8;

/// One light in view space, std140.
struct D3D9FixedLight {
  std::array<float, 4> diffuse{}, specular{}, ambient{};
  std::array<float, 4> position{}, direction{};  // Direction towards where the light shines.
  std::array<float, 4> range{};                  // Range, falloff, attenuation 0, attenuation 1.
  std::array<float, 4> cone{};                   // Attenuation 2, cos(theta / 2), cos(phi / 2), 0.
};

/// The uniform block's layout, std140: viewport (x, y, width, height); texture factor; fog colour; fog (start,
/// end, density, alpha reference / 255); world x view x projection; world x view; the material's diffuse,
/// ambient, specular, emissive and (power, 0, 0, 0); the global ambient colour; the lights; the stages'
/// texture-coordinate transforms. A stage's set (u, v) enters its transform as the row (u, v, 1, 0).
inline constexpr const char* kD3D9FixedBlock = "FixedFunction";
struct D3D9FixedUniforms {
  std::array<float, 4> viewport{}, factor{}, fog_colour{}, fog{};
  std::array<float, 16> world_view_projection{}, world_view{};
  std::array<float, 4> material_diffuse{}, material_ambient{}, material_specular{}, material_emissive{}, power{};
  std::array<float, 4> ambient{};
  std::array<D3D9FixedLight, kD3D9FixedLights> lights{};
  std::array<std::array<float, 16>, kD3D9FixedStages> texture_transform{};
};

[[nodiscard]] std::string D3D9FixedVertexSource(const D3D9FixedKey& key);
[[nodiscard]] std::string D3D9FixedFragmentSource(const D3D9FixedKey& key);

}  // namespace ReZev
