#pragma once

// The vertex inputs that both back ends' model vertex templates share: the input layer's locations of each
// element, the tangent and binormal of the normal-mapped kinds (NORMAL_MAP), and the blend indices and weights of the
// skinned kinds (KIND 1 four weights, 2 eight).
#define MV1_GLSL_VERTEX_INPUTS                   \
  "\n"                                           \
  "#ifndef KIND\n"                               \
  "#define KIND 0\n"                             \
  "#endif\n"                                     \
  "layout(location = 0) in vec3 in_position;\n"  \
  "layout(location = 1) in vec4 in_diffuse;\n"   \
  "layout(location = 2) in vec4 in_specular;\n"  \
  "layout(location = 3) in vec4 in_uv0;\n"       \
  "layout(location = 4) in vec4 in_uv1;\n"       \
  "layout(location = 7) in vec3 in_normal;\n"    \
  "#if NORMAL_MAP\n"                             \
  "layout(location = 8) in vec3 in_tangent;\n"   \
  "layout(location = 9) in vec3 in_binormal;\n"  \
  "#endif\n"                                     \
  "#if KIND >= 1\n"                              \
  "layout(location = 10) in vec4 in_indices0;\n" \
  "layout(location = 12) in vec4 in_weights0;\n" \
  "#endif\n"                                     \
  "#if KIND == 2\n"                              \
  "layout(location = 11) in vec4 in_indices1;\n" \
  "layout(location = 13) in vec4 in_weights1;\n" \
  "#endif\n"
