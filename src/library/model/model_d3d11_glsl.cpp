// The model shaders of the Direct3D 11 back end: one vertex and one pixel template, specialised by definitions.
//
// Vertex: KIND 0 (rigid; also the CPU-skinned vertices, already placed), 1 (four weights), 2 (eight weights);
// NORMAL_MAP; OUTLINE (pushed out along the normal by the outline width); FOG 0 to 3.
// Vertex and pixel: SHADOW_RECEIVE (lit, with shadow maps in use: each slot's map, stages 8 to 10, takes the light
// away where something nearer to the light covers the surface).
// Pixel: LIGHTING with LIGHT_MASK the enabled light slots (bit i for slot i), each light's kind read from its first
// register; TOON 0, 1 or 2 (the diffuse gradation, slot 3, looked up by the light's strength); OUTLINE (the material
// colour alone); SHADOW (drawing into a shadow map: depth only); ALPHA_TEST.
//
// The blend indices arrive as n / 255 (the input layer has no integer attributes); each is the first register of a
// bone's matrix in the palette, three registers a matrix.

#include "library/d3d11/d3d11_glsl_fog.h"
#include "library/model/model_glsl.h"

namespace ReZev {

extern const char* const g_ModelGlslVertex;
extern const char* const g_ModelGlslPixelHead;
extern const char* const g_ModelGlslPixelBody;

const char* const g_ModelGlslVertex = MV1_GLSL_VERTEX_INPUTS R"(
layout(std140) uniform VSCB0 { vec4 vertex_registers[48]; };
layout(std140) uniform VSCB1 {
  mat4 anti_viewport;
  mat4 projection;
  vec4 view[3];
  vec4 world[3];
  vec4 outline;
  vec4 material_sources;  // x: diffuse from the vertex colour, y: specular from the vertex colour.
};
layout(std140) uniform VSCB3 { vec4 palette[162]; };
#if SHADOW_RECEIVE
// The light's view and projection of each shadow-map slot; a slot without a map gives w = -1.
layout(std140) uniform VSCB2 { mat4 shadow_matrix[3]; };
out vec4 shadow_position[3];
#endif
out vec4 colour;
out vec4 specular_colour;
out vec2 uv0;
out vec2 uv1;
out vec3 seen_position;
out vec3 seen_normal;
out float fog_factor;
flat out vec2 sources;

vec3 Rows(vec4 m[3], vec4 p) { return vec3(dot(p, m[0]), dot(p, m[1]), dot(p, m[2])); }

int Bone(float code) { return int(code * 255.0 + 0.5); }

void AddBone(inout vec4 blended[3], float code, float weight) {
  if (weight == 0.0) return;
  int r = Bone(code);
  blended[0] += palette[r] * weight;
  blended[1] += palette[r + 1] * weight;
  blended[2] += palette[r + 2] * weight;
}

void main() {
  vec4 placement[3];
#if KIND == 0
  placement = world;
#else
  placement[0] = vec4(0.0);
  placement[1] = vec4(0.0);
  placement[2] = vec4(0.0);
  for (int i = 0; i < 4; ++i) AddBone(placement, in_indices0[i], in_weights0[i]);
#if KIND == 2
  for (int i = 0; i < 4; ++i) AddBone(placement, in_indices1[i], in_weights1[i]);
#endif
#endif
  vec3 position = in_position;
#if OUTLINE
  position += normalize(in_normal) * outline.x;
#endif
  vec3 placed = Rows(placement, vec4(position, 1.0));
#if SHADOW_RECEIVE
  for (int i = 0; i < 3; ++i) shadow_position[i] = vec4(placed, 1.0) * shadow_matrix[i];
#endif
  seen_position = Rows(view, vec4(placed, 1.0));
  seen_normal = Rows(view, vec4(Rows(placement, vec4(in_normal, 0.0)), 0.0));
  gl_Position = vec4(seen_position, 1.0) * projection;
  gl_Position.y = -gl_Position.y;
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
  colour = in_diffuse;
  specular_colour = in_specular;
  sources = material_sources.xy;
  uv0 = in_uv0.xy;
  uv1 = in_uv1.xy;
  float z = seen_position.z;
)" D3D11_GLSL_FOG_FACTOR R"(}
)";

const char* const g_ModelGlslPixelHead = R"(
in vec4 colour;
in vec4 specular_colour;
in vec2 uv0;
in vec2 uv1;
in vec3 seen_position;
in vec3 seen_normal;
in float fog_factor;
flat in vec2 sources;
uniform sampler2D tex0;
uniform sampler2D tex3;
uniform sampler2D tex4;
#if SHADOW_RECEIVE
in vec4 shadow_position[3];
uniform sampler2D tex8;
uniform sampler2D tex9;
uniform sampler2D tex10;
// Per slot: (depth allowance, gradation, switches), (switch, 0, 0, 0).
layout(std140) uniform PSCB2 { vec4 shadow_registers[6]; };
#endif
layout(std140) uniform PSCB0 { vec4 registers[48]; };
layout(std140) uniform PSCB1 { vec4 factor; vec4 switches; vec4 integers; vec4 variants; vec4 add_colour; };
out vec4 result;

)";

// After the lights, which the back end's lighting code puts between the two halves.
const char* const g_ModelGlslPixelBody = R"(
#ifndef LIGHT_MASK
#define LIGHT_MASK 0
#endif
// Every enabled light slot, each by the kind its first register holds.
void ModelLights() {
  vec3 n = normalize(seen_normal);
  vec3 eye = -normalize(seen_position);
  for (int i = 0; i < 6; ++i)
    if (((LIGHT_MASK >> i) & 1) != 0) Light(i, floatBitsToInt(registers[i * 7].x), n, eye);
}

#if SHADOW_RECEIVE
// 0 where one of the shadow maps holds something nearer to the light than this surface, else 1.
float Unshadowed() {
  for (int i = 0; i < 3; ++i) {
    vec4 p = shadow_position[i];
    if (p.w <= 0.0) continue;
    vec3 at = p.xyz / p.w;
    vec2 uv = vec2(at.x * 0.5 + 0.5, 0.5 - at.y * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) continue;
    float stored = i == 0 ? texture(tex8, uv).r : i == 1 ? texture(tex9, uv).r : texture(tex10, uv).r;
    if (at.z - shadow_registers[i * 2].x > stored) return 0.0;
  }
  return 1.0;
}
#endif

bool Passes(float alpha, float reference) {
#if ALPHA_TEST
  int compare = floatBitsToInt(integers.x);
  if (compare == 1) return false;
  if (compare == 2) return alpha < reference;
  if (compare == 3) return alpha == reference;
  if (compare == 4) return alpha <= reference;
  if (compare == 6) return alpha != reference;
  if (compare == 7) return alpha >= reference;
  if (compare == 8) return true;
#endif
  return alpha > reference;
}

void main() {
#if SHADOW
  result = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
  return;
#else
  vec4 material = sources.x > 0.5 ? colour : registers[42];
  vec4 c;
#if OUTLINE
  c = vec4(registers[42].rgb, 1.0);
#elif LIGHTING
  ModelLights();
#if SHADOW_RECEIVE
  float unshadowed = Unshadowed();
  diffuse_sum *= unshadowed;
  specular_sum *= unshadowed;
  strength_sum *= unshadowed;
#endif
#if TOON
  // The gradation gives the shade; register 44 adds the scene's ambient and the emissive colour.
  vec3 shade = texture(tex3, vec2(clamp(strength_sum, 0.0, 1.0), 0.5)).rgb;
  c = vec4(material.rgb * shade + registers[44].rgb, material.a);
#else
  c = vec4(material.rgb * diffuse_sum + registers[44].rgb + ambient_sum, material.a);
#endif
  vec3 specular = sources.y > 0.5 ? specular_colour.rgb : registers[43].rgb;
  c.rgb += specular_sum * specular;
  c *= texture(tex0, uv0);
#else
  c = material * texture(tex0, uv0);
#endif
  c.a *= factor.a;
  c.rgb = mix(registers[47].rgb, c.rgb, fog_factor);
  c.rgb = min(c.rgb + add_colour.rgb, vec3(1.0));
  if (!Passes(c.a, switches.y)) discard;
  result = clamp(c, 0.0, 1.0);
#endif
}
)";

}  // namespace ReZev
