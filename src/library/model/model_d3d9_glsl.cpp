// The model shaders of the Direct3D 9 back end: one vertex and one pixel template, specialised by the definitions
// that the descriptor of each table slot carries.
//
// Vertex: KIND 0 (rigid), 1 (four weights), 2 (eight weights); NORMAL_MAP (the tangent-space declaration); OUTLINE
// (pushed out along the normal by vertex register 42); FOG 0 none, 1 exponential, 2 squared, 3 linear. The world
// matrix, or one matrix per bone, sits in vertex registers 94 on, three a matrix; the texture-coordinate transform
// in registers 88 and 89.
// Both: SHADOW (shadow maps in use: each slot's map, stages 8 to 10, takes the light away where something nearer to
// the light covers the surface).
// Pixel: LIT (the first LIGHT_COUNT lights of the fixed-function block, per pixel); NORMAL_MAP (the normal bent by
// stage 1 in tangent space); SPECULAR; SUB_TEXTURE with SUB_MODE 0 blend by the texture's alpha, 1 add, 2 modulate,
// 3 modulate twice; TOON 1 (the lights' colour at full brightness, shaded by the diffuse gradation of stage 3 read by
// the brightest channel of all light, with a highlight through the specular gradation of stage 4) or 2 (ambient and
// the lights' colours, shaded by the diffuse gradation read by the lights' strength), each gradation modulating
// (TOON_DIFFUSE_MODULATE, TOON_SPECULAR_MODULATE) or laid over by its alpha, with SPHERE 0 none, 1 add, 2 modulate
// (stage 5, by the normal as the camera sees it); SPECULAR_MAP (stage 2); MATERIAL_TYPE 3 to 8 (unlit: the material
// colour and the texture); OUTLINE (the material colour alone); SHADOW_MAP (drawing into a shadow map: the depth
// alone). Pixel register 22 holds the multiply-alpha switch and the add colour.

#include "library/model/model_glsl.h"

namespace ReZev {

extern const char* const g_ModelGlslD3D9Vertex;
extern const char* const g_ModelGlslD3D9Pixel;

namespace {

#define MODEL9_COMMON                                                                                  \
  "struct Light {\n"                                                                                   \
  "  vec4 diffuse, specular, ambient, position, direction, range, cone;\n"                             \
  "};\n"                                                                                               \
  "layout(std140) uniform FixedFunction {\n"                                                           \
  "  vec4 viewport;\n"                                                                                 \
  "  vec4 factor;\n"                                                                                   \
  "  vec4 fog_colour;\n"                                                                               \
  "  vec4 fog;\n"                                                                                      \
  "  mat4 world_view_projection;\n"                                                                    \
  "  mat4 world_view;\n"                                                                               \
  "  vec4 material_diffuse, material_ambient, material_specular, material_emissive, material_power;\n" \
  "  vec4 global_ambient;\n"                                                                           \
  "  Light lights[8];\n"                                                                               \
  "};\n"                                                                                               \
  "layout(std140) uniform D3D9Registers {\n"                                                           \
  "  vec4 vs[256];\n"                                                                                  \
  "  vec4 ps[224];\n"                                                                                  \
  "  vec4 alpha_test;\n"                                                                               \
  "  vec4 sources;\n"                                                                                  \
  "};\n"

}  // namespace

const char* const g_ModelGlslD3D9Vertex = MODEL9_COMMON MV1_GLSL_VERTEX_INPUTS R"(
out vec4 v_diffuse;
out vec4 v_specular;
out vec2 v_uv0;
out vec2 v_uv1;
out vec3 v_seen;
out vec3 v_normal;
out vec3 v_tangent;
out vec3 v_binormal;
out float v_fog;
#if SHADOW
// Each shadow-map slot's place of the surface: the light's matrix of slot i in vertex registers 44 + 4 i on.
out vec4 v_shadow[3];
#endif

const int kPalette = 94;

vec3 Rows(vec4 m0, vec4 m1, vec4 m2, vec4 p) { return vec3(dot(p, m0), dot(p, m1), dot(p, m2)); }

// The world matrix and the bones' matrices share the registers from 94 on.
vec4 RigidRow(int i) { return vs[kPalette + i]; }
vec4 PaletteRow(int r) { return vs[kPalette + r]; }
)" MV1_GLSL_VERTEX_PLACEMENT R"(
void main() {
  vec4 m[3];
  VertexPlacement(m);
  vec3 position = in_position;
#if OUTLINE
  position += normalize(in_normal) * vs[42].x;
#endif
  vec3 placed = Rows(m[0], m[1], m[2], vec4(position, 1.0));
  vec4 clip = world_view_projection * vec4(placed, 1.0);
#if SHADOW
  for (int i = 0; i < 3; ++i) {
    vec4 p = vec4(placed, 1.0);
    int r = 44 + 4 * i;
    v_shadow[i] = vec4(dot(p, vs[r]), dot(p, vs[r + 1]), dot(p, vs[r + 2]), dot(p, vs[r + 3]));
  }
#endif
  v_seen = (world_view * vec4(placed, 1.0)).xyz;
  v_normal = mat3(world_view) * Rows(m[0], m[1], m[2], vec4(in_normal, 0.0));
#if NORMAL_MAP
  v_tangent = mat3(world_view) * Rows(m[0], m[1], m[2], vec4(in_tangent, 0.0));
  v_binormal = mat3(world_view) * Rows(m[0], m[1], m[2], vec4(in_binormal, 0.0));
#else
  v_tangent = vec3(0.0);
  v_binormal = vec3(0.0);
#endif
  v_diffuse = in_diffuse;
  v_specular = in_specular;
  vec4 uv = vec4(in_uv0.xy, 1.0, 0.0);
  v_uv0 = vec2(dot(uv, vs[88]), dot(uv, vs[89]));
  v_uv1 = in_uv1.xy;
  float depth = v_seen.z;
#if FOG == 1
  v_fog = exp(-fog.z * depth);
#elif FOG == 2
  v_fog = exp(-(fog.z * depth) * (fog.z * depth));
#elif FOG == 3
  v_fog = (fog.y - depth) / (fog.y - fog.x);
#else
  v_fog = 1.0;
#endif
  v_fog = clamp(v_fog, 0.0, 1.0);
  // Clip space of the device has y up and depth 0 to 1; the GPU's has row 0 at -1 and depth -1 to 1.
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
}
)";

const char* const g_ModelGlslD3D9Pixel = MODEL9_COMMON R"(
#ifndef LIGHT_COUNT
#define LIGHT_COUNT 8
#endif
in vec4 v_diffuse;
in vec4 v_specular;
in vec2 v_uv0;
in vec2 v_uv1;
in vec3 v_seen;
in vec3 v_normal;
in vec3 v_tangent;
in vec3 v_binormal;
in float v_fog;
)" MV1_GLSL_SAMPLERS R"(#if SHADOW
in vec4 v_shadow[3];
)" MV1_GLSL_SHADOW_SAMPLERS R"(
// Each slot's depth allowance is the first of its five floats in pixel registers 18 on.
float ShadowAllowance(int i) {
  int k = 5 * i;
  return ps[18 + k / 4][k % 4];
}
)" MV1_GLSL_UNSHADOWED R"(#endif
out vec4 result;

vec3 diffuse_sum = vec3(0.0);
vec3 specular_sum = vec3(0.0);
vec3 ambient_sum = vec3(0.0);
vec3 colour_sum = vec3(0.0);  // The diffuse colours of the lights that reach the surface, without their strength.
float strength_sum = 0.0;

// The surface normal as the camera sees it, bent by the normal map (stage 1) in the surface's tangent space.
vec3 SurfaceNormal() {
  vec3 n = normalize(v_normal);
#if NORMAL_MAP
  vec3 bend = texture(tex1, v_uv0).rgb * 2.0 - 1.0;
  n = normalize(normalize(v_tangent) * bend.x + normalize(v_binormal) * bend.y + n * bend.z);
#endif
  return n;
}

)" MV1_GLSL_FULL_VALUE R"(

// One light as the device lights a vertex, here for each pixel: type in cone.w (1 point, 2 spot, 3 directional).
void AddLight(int i, vec3 n, vec3 eye) {
  int kind = int(lights[i].cone.w + 0.5);
  if (kind == 0) return;
  vec3 to_light;
  float strength = 1.0;
  if (kind == 3) {
    to_light = -normalize(lights[i].direction.xyz);
  } else {
    vec3 d = lights[i].position.xyz - v_seen;
    float distance = length(d);
    if (lights[i].range.x > 0.0 && distance > lights[i].range.x) return;
    to_light = d / max(distance, 1e-20);
    float a = lights[i].range.z + lights[i].range.w * distance + lights[i].cone.x * distance * distance;
    strength = a > 1e-20 ? 1.0 / a : 0.0;
    if (kind == 2) {
      float rho = dot(-to_light, normalize(lights[i].direction.xyz));
      float inner = lights[i].cone.y, outer = lights[i].cone.z;
      if (rho <= outer) return;
      if (rho < inner) strength *= pow((rho - outer) / max(inner - outer, 1e-7), max(lights[i].range.y, 1e-7));
    }
  }
  ambient_sum += lights[i].ambient.rgb * strength;
  colour_sum += lights[i].diffuse.rgb;
  float lambert = max(dot(n, to_light), 0.0);
  strength_sum += strength * lambert;
  diffuse_sum += strength * lambert * lights[i].diffuse.rgb;
  if (lambert > 0.0) {
    vec3 halfway = normalize(to_light + eye);
    specular_sum += strength * pow(max(dot(n, halfway), 0.0), material_power.x) * lights[i].specular.rgb;
  }
}

bool Passes(float a) {
  int compare = int(alpha_test.x + 0.5);
  float reference = alpha_test.y;
  if (compare == 0 || compare == 8) return true;
  if (compare == 1) return false;
  if (compare == 2) return a < reference;
  if (compare == 3) return a == reference;
  if (compare == 4) return a <= reference;
  if (compare == 5) return a > reference;
  if (compare == 6) return a != reference;
  return a >= reference;
}

void main() {
#if SHADOW_MAP
  // Drawing into a shadow map: the depth as the light sees it.
  result = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
  return;
#endif
  vec4 material = sources.x > 0.5 ? v_diffuse : material_diffuse;
  vec4 c;
#if OUTLINE
  c = vec4(material_diffuse.rgb, 1.0);
#else
#if LIT
  vec3 n = SurfaceNormal();
  vec3 eye = -normalize(v_seen);
  for (int i = 0; i < LIGHT_COUNT; ++i) AddLight(i, n, eye);
#if SHADOW
  float unshadowed = Unshadowed(v_shadow);
  diffuse_sum *= unshadowed;
  specular_sum *= unshadowed;
  strength_sum *= unshadowed;
#endif
  vec3 ambient = (sources.x > 0.5 ? v_diffuse.rgb : material_ambient.rgb) * (global_ambient.rgb + ambient_sum);
#if TOON == 1
  // The lights' colour at full brightness; the gradation, read by the brightest channel of all light, shades it.
  vec4 gradation = texture(tex3, vec2(clamp(Largest(global_ambient.rgb + ambient_sum + diffuse_sum), 0.0, 1.0), 0.5));
  c = vec4(material.rgb * FullValue(diffuse_sum), material.a);
#elif TOON == 2
  // Ambient and the lights' colours; the gradation, read by the lights' strength, shades it.
  vec4 gradation = texture(tex3, vec2(clamp(strength_sum, 0.0, 1.0), 0.5));
  c = vec4(global_ambient.rgb + ambient_sum + material.rgb * colour_sum, material.a);
#else
  c = vec4(material.rgb * diffuse_sum + ambient + material_emissive.rgb, material.a);
#endif
#else
  c = material;
#endif
  c *= texture(tex0, v_uv0);
#if SUB_TEXTURE
  vec4 sub = texture(tex7, v_uv1);
#if SUB_MODE == 1
  c.rgb += sub.rgb;
#elif SUB_MODE == 2
  c.rgb *= sub.rgb;
#elif SUB_MODE == 3
  c.rgb *= 2.0 * sub.rgb;
#else
  c.rgb = mix(c.rgb, sub.rgb, sub.a);
#endif
#endif
#if TOON == 2 && SPHERE
  vec3 seen = SurfaceNormal();
  vec3 sphere = texture(tex5, vec2(seen.x * 0.5 + 0.5, 0.5 - seen.y * 0.5)).rgb;
#if SPHERE == 1
  c.rgb += sphere;
#else
  c.rgb *= sphere;
#endif
#endif
#if LIT && TOON
  // The diffuse gradation: modulating, or laid over the colour by its own alpha.
#if TOON_DIFFUSE_MODULATE
  c.rgb *= gradation.rgb;
#else
  c.rgb = mix(c.rgb, gradation.rgb, gradation.a);
#endif
  c.rgb += material_emissive.rgb;
#endif
#if LIT && SPECULAR
  vec3 shine = sources.y > 0.5 ? v_specular.rgb : material_specular.rgb;
#if SPECULAR_MAP
  shine *= texture(tex2, v_uv0).rgb;
#endif
#if TOON == 1
  // The highlight at full brightness, through the specular gradation read by its brightest channel.
  vec4 highlight = texture(tex4, vec2(clamp(Largest(specular_sum), 0.0, 1.0), 0.5));
#if TOON_SPECULAR_MODULATE
  vec3 added = FullValue(specular_sum) * shine * highlight.rgb;
#else
  vec3 added = mix(FullValue(specular_sum) * shine, highlight.rgb, highlight.a);
#endif
#else
  vec3 added = min(specular_sum, vec3(1.0)) * shine;
#endif
  if (sources.z > 0.5) c.rgb += added;
#endif
#endif
  c.a *= factor.a;
  c.rgb = mix(fog_colour.rgb, c.rgb, v_fog);
  c.rgb = min(c.rgb + ps[22].yzw, vec3(1.0));
  if (ps[22].x > 0.5) c.rgb *= c.a;
  if (!Passes(c.a)) discard;
  result = clamp(c, 0.0, 1.0);
}
)";

#undef MODEL9_COMMON

}  // namespace ReZev
