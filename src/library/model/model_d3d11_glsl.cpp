// The model shaders of the Direct3D 11 back end: one vertex and one pixel template, specialised by definitions.
//
// Vertex: KIND 0 (rigid; also the CPU-skinned vertices, already placed), 1 (four weights), 2 (eight weights);
// NORMAL_MAP (the tangent space handed on, so that every lit pixel shader bends the normal by slot 1); OUTLINE
// (pushed out along the normal by the outline width); FOG 0 to 3.
// Vertex and pixel: SHADOW_RECEIVE (lit, with shadow maps in use: each slot's map, stages 8 to 10, takes the light
// away where something nearer to the light covers the surface).
// Pixel: LIGHTING with LIGHT_MASK the enabled light slots (bit i for slot i), each light's kind read from its first
// register; TOON 1 (the lights' colour at full brightness, shaded by the diffuse gradation of slot 3 and lit by the
// specular gradation of slot 4, each read by the brightest channel) or 2 (ambient and the lights' colours, shaded by
// the diffuse gradation read by the light's strength, with the sphere map of slot 5), each gradation modulating or
// laid over by its alpha as the vertex stage's switches say; a standard material's second texture (slot 7) by the
// mode those switches give; the specular map of slot 2; OUTLINE (the material
// colour alone); SHADOW (drawing into a shadow map: depth only); ALPHA_TEST.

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
  // x: diffuse from the vertex colour, y: specular from the vertex colour; z: the toon gradations' modes (1 the
  // diffuse one modulates, 2 the specular one), w: the sphere map's mode of a toon material (1 add, 2 modulate), or
  // the second texture's of a standard one (1 add, 2 modulate, 3 modulate twice, 4 blend by its alpha).
  vec4 material_sources;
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
out vec3 seen_tangent;
out vec3 seen_binormal;
out float fog_factor;
flat out vec2 sources;
flat out vec3 surface;  // x: normal mapped; y, z: the toon or second-texture switches.

vec3 Rows(vec4 m[3], vec4 p) { return vec3(dot(p, m[0]), dot(p, m[1]), dot(p, m[2])); }

vec4 RigidRow(int i) { return world[i]; }
vec4 PaletteRow(int r) { return palette[r]; }
)" MV1_GLSL_VERTEX_PLACEMENT R"(
void main() {
  vec4 placement[3];
  VertexPlacement(placement);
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
#if NORMAL_MAP
  seen_tangent = Rows(view, vec4(Rows(placement, vec4(in_tangent, 0.0)), 0.0));
  seen_binormal = Rows(view, vec4(Rows(placement, vec4(in_binormal, 0.0)), 0.0));
  surface.x = 1.0;
#else
  seen_tangent = vec3(0.0);
  seen_binormal = vec3(0.0);
  surface.x = 0.0;
#endif
  surface.yz = material_sources.zw;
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
in vec3 seen_tangent;
in vec3 seen_binormal;
in float fog_factor;
flat in vec2 sources;
flat in vec3 surface;
)" MV1_GLSL_SAMPLERS R"(#if SHADOW_RECEIVE
in vec4 shadow_position[3];
)" MV1_GLSL_SHADOW_SAMPLERS R"(// Per slot: (depth allowance, gradation, switches), (switch, 0, 0, 0).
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
vec3 colour_sum = vec3(0.0);  // The diffuse colours of the enabled lights, without their strength.

// The surface normal as the camera sees it, bent by a normal map (slot 1) in the surface's tangent space.
vec3 SurfaceNormal() {
  vec3 n = normalize(seen_normal);
  if (surface.x < 0.5) return n;
  vec3 bend = texture(tex1, uv0).rgb * 2.0 - 1.0;
  return normalize(normalize(seen_tangent) * bend.x + normalize(seen_binormal) * bend.y + n * bend.z);
}

)" MV1_GLSL_FULL_VALUE R"(

// A standard material's second texture (slot 7, by the second coordinates) over the colour.
vec4 SecondTexture(vec4 c) {
  int mode = int(surface.z + 0.5);
  if (mode == 0) return c;
  vec4 second = texture(tex7, uv1);
  if (mode == 1) c.rgb += second.rgb;
  else if (mode == 2) c.rgb *= second.rgb;
  else if (mode == 3) c.rgb *= 2.0 * second.rgb;
  else c.rgb = mix(c.rgb, second.rgb, second.a);
  return c;
}

// Every enabled light slot, each by the kind its first register holds.
void ModelLights() {
  vec3 n = SurfaceNormal();
  vec3 eye = -normalize(seen_position);
  for (int i = 0; i < 6; ++i)
    if (((LIGHT_MASK >> i) & 1) != 0) {
      Light(i, floatBitsToInt(registers[i * 7].x), n, eye);
      colour_sum += registers[i * 7 + 3].rgb;
    }
}

#if SHADOW_RECEIVE
float ShadowAllowance(int i) { return shadow_registers[i * 2].x; }
)" MV1_GLSL_UNSHADOWED R"(#endif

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
  float unshadowed = Unshadowed(shadow_position);
  diffuse_sum *= unshadowed;
  specular_sum *= unshadowed;
  strength_sum *= unshadowed;
#endif
  vec3 specular = (sources.y > 0.5 ? specular_colour.rgb : registers[43].rgb) * texture(tex2, uv0).rgb;
#if TOON
  int modes = int(surface.y + 0.5);
#if TOON == 1
  // The lights' colour at full brightness, shaded by the diffuse gradation read by the brightest channel of all
  // light; the highlight at full brightness through the specular gradation read by its brightest channel.
  vec4 gradation = texture(tex3, vec2(clamp(Largest(registers[44].rgb + ambient_sum + diffuse_sum), 0.0, 1.0), 0.5));
  c = vec4(material.rgb * FullValue(diffuse_sum), material.a) * texture(tex0, uv0);
  vec4 highlight = texture(tex4, vec2(clamp(Largest(specular_sum), 0.0, 1.0), 0.5));
  vec3 shine = FullValue(specular_sum) * specular;
  vec3 added = (modes & 2) != 0 ? shine * highlight.rgb : mix(shine, highlight.rgb, highlight.a);
#else
  // Ambient and the lights' colours, shaded by the diffuse gradation read by the lights' strength; the sphere map
  // (slot 5) by the normal as the camera sees it.
  vec4 gradation = texture(tex3, vec2(clamp(strength_sum, 0.0, 1.0), 0.5));
  c = vec4(registers[44].rgb + ambient_sum + material.rgb * colour_sum, material.a) * texture(tex0, uv0);
  int sphere = int(surface.z + 0.5);
  if (sphere != 0) {
    vec3 seen = SurfaceNormal();
    vec3 mapped = texture(tex5, vec2(seen.x * 0.5 + 0.5, 0.5 - seen.y * 0.5)).rgb;
    c.rgb = sphere == 1 ? c.rgb + mapped : c.rgb * mapped;
  }
  vec3 added = min(specular_sum, vec3(1.0)) * specular;
#endif
  c.rgb = (modes & 1) != 0 ? c.rgb * gradation.rgb : mix(c.rgb, gradation.rgb, gradation.a);
  c.rgb += added;
#else
  c = vec4(material.rgb * diffuse_sum + registers[44].rgb + ambient_sum, material.a);
  c.rgb += specular_sum * specular;
  c = SecondTexture(c * texture(tex0, uv0));
#endif
#elif TOON
  c = material * texture(tex0, uv0);
#else
  c = SecondTexture(material * texture(tex0, uv0));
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
