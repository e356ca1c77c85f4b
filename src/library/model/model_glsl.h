#pragma once

// The GLSL that both back ends' model templates share, so that a fix reaches both.
//
// The vertex inputs: the input layer's locations of each element, the tangent and binormal of the normal-mapped kinds
// (NORMAL_MAP), and the blend indices and weights of the skinned kinds (KIND 1 four weights, 2 eight).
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

// The placement of a model vertex, shared by both back ends' vertex templates: a rigid vertex takes the three rows
// that RigidRow gives, a skinned one the sum of its bones' matrices, each by its weight (a weight of 0 adds nothing).
// A blend index arrives as n / 255 (the input layer has no integer attributes) and names the first of the bone's
// three palette rows, which PaletteRow reads. Each back end defines RigidRow and PaletteRow before this.
#define MV1_GLSL_VERTEX_PLACEMENT                                               \
  "void AddBone(inout vec4 m[3], float code, float weight) {\n"                 \
  "  if (weight == 0.0) return;\n"                                              \
  "  int r = int(code * 255.0 + 0.5);\n"                                        \
  "  m[0] += PaletteRow(r) * weight;\n"                                         \
  "  m[1] += PaletteRow(r + 1) * weight;\n"                                     \
  "  m[2] += PaletteRow(r + 2) * weight;\n"                                     \
  "}\n"                                                                         \
  "\n"                                                                          \
  "void VertexPlacement(out vec4 m[3]) {\n"                                     \
  "#if KIND == 0\n"                                                             \
  "  m[0] = RigidRow(0);\n"                                                     \
  "  m[1] = RigidRow(1);\n"                                                     \
  "  m[2] = RigidRow(2);\n"                                                     \
  "#else\n"                                                                     \
  "  m[0] = vec4(0.0);\n"                                                       \
  "  m[1] = vec4(0.0);\n"                                                       \
  "  m[2] = vec4(0.0);\n"                                                       \
  "  for (int i = 0; i < 4; ++i) AddBone(m, in_indices0[i], in_weights0[i]);\n" \
  "#if KIND == 2\n"                                                             \
  "  for (int i = 0; i < 4; ++i) AddBone(m, in_indices1[i], in_weights1[i]);\n" \
  "#endif\n"                                                                    \
  "#endif\n"                                                                    \
  "}\n"

// The pixel templates' texture stages: 0 diffuse, 1 normal map, 2 specular map, 3 and 4 the toon gradations, 5 the
// sphere map, 7 the second texture; 8 to 10 the shadow maps.
#define MV1_GLSL_SAMPLERS     \
  "uniform sampler2D tex0;\n" \
  "uniform sampler2D tex1;\n" \
  "uniform sampler2D tex2;\n" \
  "uniform sampler2D tex3;\n" \
  "uniform sampler2D tex4;\n" \
  "uniform sampler2D tex5;\n" \
  "uniform sampler2D tex7;\n"
#define MV1_GLSL_SHADOW_SAMPLERS \
  "uniform sampler2D tex8;\n"    \
  "uniform sampler2D tex9;\n"    \
  "uniform sampler2D tex10;\n"

// What both back ends' pixel templates share: the brightest channel, a colour brought to full brightness with its hue
// and saturation kept (white for black and greys), and the shadow test over the three shadow-map slots (stages 8 to
// 10), which reads each slot's depth allowance through ShadowAllowance, defined by the back end before this.
#define MV1_GLSL_FULL_VALUE                                                  \
  "float Largest(vec3 c) { return max(c.r, max(c.g, c.b)); }\n"              \
  "\n"                                                                       \
  "vec3 FullValue(vec3 c) {\n"                                               \
  "  float top = Largest(c), bottom = min(c.r, min(c.g, c.b));\n"            \
  "  if (c.r + c.g + c.b < 1e-5 || top - bottom < 1e-5) return vec3(1.0);\n" \
  "  float s = (top - bottom) / top;\n"                                      \
  "  return vec3(1.0) - s * (vec3(top) - c) / (top - bottom);\n"             \
  "}\n"

// 0 where one of the shadow maps holds something nearer to the light than this surface, else 1; `places` are the
// surface's places as each slot's light sees it.
#define MV1_GLSL_UNSHADOWED                                                                                  \
  "float Unshadowed(vec4 places[3]) {\n"                                                                     \
  "  for (int i = 0; i < 3; ++i) {\n"                                                                        \
  "    vec4 p = places[i];\n"                                                                                \
  "    if (p.w <= 0.0) continue;\n"                                                                          \
  "    vec3 at = p.xyz / p.w;\n"                                                                             \
  "    vec2 uv = vec2(at.x * 0.5 + 0.5, 0.5 - at.y * 0.5);\n"                                                \
  "    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) continue;\n"                     \
  "    float stored = i == 0 ? texture(tex8, uv).r : i == 1 ? texture(tex9, uv).r : texture(tex10, uv).r;\n" \
  "    if (at.z - ShadowAllowance(i) > stored) return 0.0;\n"                                                \
  "  }\n"                                                                                                    \
  "  return 1.0;\n"                                                                                          \
  "}\n"
