// The GLSL templates that shader descriptors choose. A descriptor's definitions are put before the template as
// #defines; the templates read the shared constant buffers register by register, a register being one vec4.
//
// Vertex templates end with y = -y (targets keep row 0 on top) and z = 2z - w (GL's depth range is -1 to 1).

#include <cstring>
#include <string>

#include "library/d3d11/d3d11_api.h"
#include "library/d3d11/d3d11_glsl_fog.h"
#include "library/filter/filter_shaders.h"

namespace ReZev {

// The model templates live beside the model drawing code.
extern const char* const g_ModelGlslVertex;
extern const char* const g_ModelGlslPixelHead;
extern const char* const g_ModelGlslPixelBody;

namespace {

// Slot s of the vertex stage is GL binding s, slot s of the pixel stage binding 4 + s (d3d11_pipeline.cpp).
constexpr const char* k2DVertex = R"(
#ifndef KIND
#define KIND 0
#endif
layout(location = 0) in vec4 in_position;  // Pixels of the draw area, z, 1 / w.
layout(location = 1) in vec4 in_colour;
layout(location = 3) in vec2 in_uv0;
layout(location = 4) in vec2 in_uv1;
layout(std140) uniform VSCB1 { mat4 anti_viewport; };
out vec4 colour;
out vec2 uv0;
out vec2 uv1;
void main() {
  vec4 clip = vec4(in_position.xyz, 1.0) * anti_viewport;
  float w = in_position.w != 0.0 ? 1.0 / in_position.w : 1.0;
  gl_Position = clip * w;
  gl_Position.y = -gl_Position.y;
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
  colour = in_colour;
#if KIND == 2
  // Vertices of kind 2 carry the blend texture's coordinates first and the graph's second.
  uv0 = in_uv1;
  uv1 = in_uv0;
#else
  uv0 = in_uv0;
  uv1 = in_uv1;
#endif
}
)";

// TEXTURE 0/1; BLEND_KIND -1 (none) or 0 to 2; CATEGORY 0 to 6; VARIANT: texture colour taken as white; DEPTH:
// texture alpha taken as 1; ALPHA_TEST: the comparison of register 2 x, else "greater".
constexpr const char* k2DPixel = R"(
#ifndef BLEND_KIND
#define BLEND_KIND -1
#endif
in vec4 colour;
in vec2 uv0;
in vec2 uv1;
uniform sampler2D tex0;
uniform sampler2D tex1;
layout(std140) uniform PSCB1 { vec4 factor; vec4 switches; vec4 integers; vec4 variants; vec4 add_colour; };
out vec4 result;

bool Passes(float alpha, float reference) {
#if ALPHA_TEST
  int compare = floatBitsToInt(integers.x);
  if (compare == 1) return false;
  if (compare == 2) return alpha < reference;
  if (compare == 3) return alpha == reference;
  if (compare == 4) return alpha <= reference;
  if (compare == 5) return alpha > reference;
  if (compare == 6) return alpha != reference;
  if (compare == 7) return alpha >= reference;
  return true;
#else
  return alpha > reference;
#endif
}

vec3 Invert(vec3 c) { return vec3(1.0) - c; }

void main() {
  vec4 c = colour;
#if TEXTURE
  vec4 t = texture(tex0, uv0);
#if VARIANT
  t.rgb = vec3(1.0);
#endif
#if DEPTH
  t.a = 1.0;
#endif
#if BLEND_KIND == 0
  t = mix(texture(tex1, uv1), t, factor.a);
#endif
#if CATEGORY == 2 || CATEGORY == 5
  t.rgb = Invert(t.rgb);
#endif
  c *= t;
#if BLEND_KIND == 1
  float b = texture(tex1, uv1).r;
  c.a *= clamp(b * factor.z + factor.w, 0.0, 1.0);
#elif BLEND_KIND == 2
  c.a *= texture(tex1, uv1).a;
#endif
#else
#if CATEGORY == 2 || CATEGORY == 5
  c.rgb = Invert(c.rgb);
#endif
#endif
#if CATEGORY == 3 || CATEGORY == 6
  c.rgb *= 4.0;
#endif
  c.rgb = min(c.rgb + add_colour.rgb, vec3(1.0));
#if CATEGORY == 1
  c.rgb = mix(vec3(1.0), c.rgb, c.a);
#endif
#if CATEGORY >= 4
  c.rgb *= c.a;
#endif
  if (!Passes(c.a, switches.y)) discard;
  result = clamp(c, 0.0, 1.0);
}
)";

// Simple transfer: positions already in clip space (x, y, z, w), TEXCOORDS sets of texture coordinates.
constexpr const char* kCopyVertex = R"(
#ifndef TEXCOORDS
#define TEXCOORDS 1
#endif
layout(location = 0) in vec4 in_position;
layout(location = 3) in vec2 in_uv0;
out vec2 uv0;
void main() {
  gl_Position = in_position;
  gl_Position.y = -gl_Position.y;
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
  uv0 = in_uv0;
}
)";

constexpr const char* kCopyPixel = R"(
in vec2 uv0;
uniform sampler2D tex0;
out vec4 result;
void main() { result = texture(tex0, uv0); }
)";

// The mask: the draw target's copy (tex0) shows through where the mask plane (tex1, red) is 0, or, with REVERSE,
// where it is not.
constexpr const char* kMaskPixel = R"(
in vec2 uv0;
uniform sampler2D tex0;
uniform sampler2D tex1;
out vec4 result;
void main() {
  float mask = texture(tex1, uv0).r;
#if REVERSE
  if (mask == 0.0) discard;
#else
  if (mask != 0.0) discard;
#endif
  result = texture(tex0, uv0);
}
)";

// Vertices placed in 3D: world and view as three columns each, then the projection with the draw area's mapping.
constexpr const char* k3DVertex = R"(
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_diffuse;
layout(location = 2) in vec4 in_specular;
layout(location = 3) in vec2 in_uv0;
layout(location = 4) in vec2 in_uv1;
layout(location = 7) in vec3 in_normal;
layout(std140) uniform VSCB1 { mat4 anti_viewport; mat4 projection; vec4 view[3]; vec4 world[3]; };
layout(std140) uniform VSCB0 { vec4 vertex_registers[48]; };
out vec4 colour;
out vec2 uv0;
out vec2 uv1;
out float fog_factor;  // 1 without fog.
vec3 Columns(vec4 m[3], vec4 p) { return vec3(dot(p, m[0]), dot(p, m[1]), dot(p, m[2])); }
void main() {
  vec3 placed = Columns(world, vec4(in_position, 1.0));
  vec3 seen = Columns(view, vec4(placed, 1.0));
  gl_Position = vec4(seen, 1.0) * projection;
  gl_Position.y = -gl_Position.y;
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
  colour = in_diffuse;
  uv0 = in_uv0;
  uv1 = in_uv1;
  float z = seen.z;
)" D3D11_GLSL_FOG_FACTOR R"(}
)";

// The end of the unlit and lit 3D pixel templates, after the colour `c` is made: VARIANT (white), the fog colour
// of register 47 by `fog_factor`, the add colour, premultiplied alpha for CATEGORY 4 and up, and the alpha test
// against register 2 y. Closes their main.
#define D3D11_GLSL_3D_PIXEL_END                            \
  "#if VARIANT\n"                                          \
  "  c.rgb = vec3(1.0);\n"                                 \
  "#endif\n"                                               \
  "  c.rgb = mix(registers[47].rgb, c.rgb, fog_factor);\n" \
  "  c.rgb = min(c.rgb + add_colour.rgb, vec3(1.0));\n"    \
  "#if CATEGORY >= 4\n"                                    \
  "  c.rgb *= c.a;\n"                                      \
  "#endif\n"                                               \
  "  if (!(c.a > switches.y)) discard;\n"                  \
  "  result = clamp(c, 0.0, 1.0);\n"                       \
  "}\n"

// Unlit 3D pixels: the vertex colour, times the texture when the pixel integer switch (register 2 y) is set.
// Unlit 3D; with SHADOW_DRAW the depth seen from the light, for drawing into a shadow map (pixels the alpha test
// drops leave no depth).
constexpr const char* k3DPixel = R"(
in vec4 colour;
in vec2 uv0;
in vec2 uv1;
in float fog_factor;
uniform sampler2D tex0;
layout(std140) uniform PSCB0 { vec4 registers[48]; };
layout(std140) uniform PSCB1 { vec4 factor; vec4 switches; vec4 integers; vec4 variants; vec4 add_colour; };
out vec4 result;
void main() {
  vec4 c = colour;
  if (floatBitsToInt(integers.y) != 0) c *= texture(tex0, uv0);
#if SHADOW_DRAW
  if (!(c.a > switches.y)) discard;
  result = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
  return;
#endif
)" D3D11_GLSL_3D_PIXEL_END;

// Lit 3D, lighting per pixel. The vertex stage hands on view-space position and normal; L0 to L5 are the kinds of
// the six light slots (0 off, 1 point, 2 spot, 3 directional), FOG the fog mode (1 exp, 2 exp2, 3 linear).
constexpr const char* kLit3DVertex = R"(
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_diffuse;
layout(location = 2) in vec4 in_specular;
layout(location = 3) in vec2 in_uv0;
layout(location = 7) in vec3 in_normal;
layout(std140) uniform VSCB1 {
  mat4 anti_viewport;
  mat4 projection;
  vec4 view[3];
  vec4 world[3];
  vec4 outline;
  vec4 material_sources;  // x: diffuse from the vertex colour.
};
out vec4 colour;
out vec4 specular_colour;
flat out float diffuse_from_vertex;
out float fog_factor;  // 1 without fog.
layout(std140) uniform VSCB0 { vec4 vertex_registers[48]; };
out vec2 uv0;
out vec3 seen_position;
out vec3 seen_normal;
#if SHADOWS
// The three shadow maps' lookup matrices, one register per column; an unset map's give w = -1.
layout(std140) uniform VSCB2 { vec4 shadow_matrices[12]; vec4 texture_transform[2]; };
out vec4 shadow_position[3];
#endif
vec3 Columns(vec4 m[3], vec4 p) { return vec3(dot(p, m[0]), dot(p, m[1]), dot(p, m[2])); }
void main() {
  vec3 placed = Columns(world, vec4(in_position, 1.0));
#if SHADOWS
  for (int i = 0; i < 3; ++i) {
    vec4 p = vec4(placed, 1.0);
    shadow_position[i] = vec4(dot(p, shadow_matrices[4 * i]), dot(p, shadow_matrices[4 * i + 1]),
                              dot(p, shadow_matrices[4 * i + 2]), dot(p, shadow_matrices[4 * i + 3]));
  }
#endif
  seen_position = Columns(view, vec4(placed, 1.0));
  seen_normal = Columns(view, vec4(Columns(world, vec4(in_normal, 0.0)), 0.0));
  gl_Position = vec4(seen_position, 1.0) * projection;
  gl_Position.y = -gl_Position.y;
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
  colour = in_diffuse;
  specular_colour = in_specular;
  diffuse_from_vertex = material_sources.x;
  uv0 = in_uv0;
  float z = seen_position.z;
)" D3D11_GLSL_FOG_FACTOR R"(}
)";

// The per-pixel lights of the lit 3D and model pixel shaders: each enabled light adds its ambient, diffuse and
// specular parts, and its strength on the surface for the toon ramps.
constexpr const char* kLighting = R"(
vec3 diffuse_sum = vec3(0.0);
vec3 specular_sum = vec3(0.0);
vec3 ambient_sum = vec3(0.0);
float strength_sum = 0.0;
// How much of each light reaches the surface past the shadow maps: 1 unless a shadow falls.
float light_reach[6] = float[6](1.0, 1.0, 1.0, 1.0, 1.0, 1.0);

void Light(int i, int kind, vec3 n, vec3 eye) {
  int r = i * 7;
  ambient_sum += registers[r + 5].rgb;
  vec3 to_light;
  float strength = light_reach[i];
  if (kind == 3) {
    to_light = -normalize(registers[r + 2].xyz);
  } else {
    vec3 d = registers[r + 1].xyz - seen_position;
    float distance2 = dot(d, d);
    if (distance2 > registers[r + 1].w) return;
    float distance = sqrt(distance2);
    to_light = d / max(distance, 1e-20);
    vec3 a = registers[r + 6].xyz;
    strength = 1.0 / max(a.x + a.y * distance + a.z * distance2, 1e-20);
    if (kind == 2) {
      float rho = dot(-to_light, normalize(registers[r + 2].xyz));
      float cos_phi = registers[r + 3].w;
      float cos_theta = 1.0 / registers[r + 4].w + cos_phi;
      if (rho <= cos_phi) return;
      if (rho < cos_theta) strength *= pow((rho - cos_phi) * registers[r + 4].w, registers[r + 2].w);
    }
  }
  float lambert = max(dot(n, to_light), 0.0);
  strength_sum += strength * lambert;
  diffuse_sum += strength * lambert * registers[r + 3].rgb;
  if (lambert > 0.0) {
    vec3 halfway = normalize(to_light + eye);
    specular_sum += strength * pow(max(dot(n, halfway), 0.0), registers[45].x) * registers[r + 4].rgb;
  }
}
// Every light slot that the definitions L0 to L5 switch on, for a surface seen at seen_position.
void AllLights() {
  vec3 n = normalize(seen_normal);
  vec3 eye = -normalize(seen_position);
#if L0
  Light(0, L0, n, eye);
#endif
#if L1
  Light(1, L1, n, eye);
#endif
#if L2
  Light(2, L2, n, eye);
#endif
#if L3
  Light(3, L3, n, eye);
#endif
#if L4
  Light(4, L4, n, eye);
#endif
#if L5
  Light(5, L5, n, eye);
#endif
}
)";

constexpr const char* kLit3DPixelHead = R"(
in vec4 colour;
in vec4 specular_colour;
flat in float diffuse_from_vertex;
in float fog_factor;
in vec2 uv0;
in vec3 seen_position;
in vec3 seen_normal;
uniform sampler2D tex0;
layout(std140) uniform PSCB0 { vec4 registers[48]; };
layout(std140) uniform PSCB1 { vec4 factor; vec4 switches; vec4 integers; vec4 variants; vec4 add_colour; };
out vec4 result;

)";

// The shadow maps of lit 3D drawing, on texture slots 8 to 10. A map's depth, seen from its light, is compared
// with the surface's less the map's depth adjustment; the gradation softens the edge. Each of the first three
// lights is held back by the maps its switches name.
constexpr const char* kLit3DShadows = R"(
#if SHADOWS
in vec4 shadow_position[3];
uniform sampler2D tex8;
uniform sampler2D tex9;
uniform sampler2D tex10;
layout(std140) uniform PSCB2 { vec4 shadow_params[6]; };
float Lit(int i, float stored) {
  vec4 p = shadow_position[i];
  if (p.w <= 0.0) return 1.0;
  vec3 q = p.xyz / p.w;
  float over = q.z - shadow_params[2 * i].x - stored;
  return clamp(1.0 - over / max(shadow_params[2 * i].y, 1e-6), 0.0, 1.0);
}
vec2 MapPlace(int i) {
  vec3 q = shadow_position[i].xyz / shadow_position[i].w;
  return vec2(q.x * 0.5 + 0.5, 0.5 - q.y * 0.5);
}
void Shadows() {
  float lit[3];
  lit[0] = Lit(0, texture(tex8, MapPlace(0)).r);
  lit[1] = Lit(1, texture(tex9, MapPlace(1)).r);
  lit[2] = Lit(2, texture(tex10, MapPlace(2)).r);
  for (int m = 0; m < 3; ++m) {
    vec3 casts = vec3(shadow_params[2 * m].zw, shadow_params[2 * m + 1].x);
    for (int l = 0; l < 3; ++l) {
      if (casts[l] > 0.5) light_reach[l] *= lit[m];
    }
  }
}
#else
void Shadows() {}
#endif
)";

constexpr const char* kLit3DPixelBody = R"(
void main() {
  Shadows();
  AllLights();
  // Register 44 holds the scene's ambient times the material's, plus its emissive colour; each light adds its own
  // ambient times the material's.
  vec4 material = diffuse_from_vertex > 0.5 ? colour : registers[42];
  vec4 c = vec4(material.rgb * diffuse_sum + registers[44].rgb + ambient_sum, material.a);
  c.rgb += specular_sum * registers[43].rgb;
  if (floatBitsToInt(integers.y) != 0) c *= texture(tex0, uv0);
)" D3D11_GLSL_3D_PIXEL_END;

struct Template {
  const char* name;
  const char* source;
};

constexpr Template kTemplates[] = {
    {"2d.vs", k2DVertex},    {"2d.ps", k2DPixel},  {"copy.vs", kCopyVertex}, {"copy.ps", kCopyPixel},
    {"mask.ps", kMaskPixel}, {"3d.vs", k3DVertex}, {"3d.ps", k3DPixel},      {"3dlit.vs", kLit3DVertex},
};

}  // namespace

const char* D3D11Api_TemplateSource(const std::string& name) {
  for (const Template& entry : kTemplates) {
    if (name == entry.name) return entry.source;
  }
  if (name == "3dlit.ps") {
    static const std::string source = std::string{kLit3DPixelHead} + kLighting + kLit3DShadows + kLit3DPixelBody;
    return source.c_str();
  }
  if (name == "model.vs") return g_ModelGlslVertex;
  if (name == "model.ps") {
    static const std::string source = std::string{g_ModelGlslPixelHead} + kLighting + g_ModelGlslPixelBody;
    return source.c_str();
  }
  // The graph filters keep their own templates.
  return FilterShaderTemplateSource(name);
}

}  // namespace ReZev
