/*
 * Writes the vertex and fragment GLSL for a fixed-function key by appending text, leaving out most
 * of what the key has switched off. Both sources open with the same header, whose uniform block
 * carries the numbers, and they meet in the `v_` variables, whose declarations have to agree. The
 * vertex source settles colours, position and fog, with lighting rewriting the colours in between.
 * The fragment source runs the texture stages over `current` and `temp`, then applies specular,
 * fog and the alpha test. Small helpers turn one argument, operation or coordinate set into an
 * expression.
 */
#include "library/d3d9/d3d9_fixed_function.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "library/d3d9/d3d9_types.h"

namespace ReZev {
namespace {

[[nodiscard]] std::string Text(const std::string& value) { return value; }
[[nodiscard]] std::string Text(const char* value) { return value; }
// Takes the arguments that are not strings: a uint8_t field of the key prints as digits, 65 as
// "65" and not "A". A char prints as its code too, so a letter has to be passed as a string.
template <typename Number>
[[nodiscard]] std::string Text(Number value) {
  return std::to_string(static_cast<long long>(value));
}

// Fills "{}" in order and "{N}" by position.
[[nodiscard]] std::string Fill(std::string_view pattern, std::initializer_list<std::string> values) {
  const std::vector<std::string> args(values);
  std::string out;
  size_t next = 0;
  // A '{' is read as a placeholder wherever it stands in the pattern and needs its '}', so GLSL
  // with braces of its own is appended outside Format. Values put in are not scanned again. "{0} +
  // {1} - {0} * {1}" with a and b gives "a + b - a * b".
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{') {
      out += pattern[i];
      continue;
    }
    const size_t close = pattern.find('}', i);
    const std::string_view inside = pattern.substr(i + 1, close - i - 1);
    // Only an empty "{}" moves `next` on; a numbered one leaves it alone. `at` throws when no
    // value has that index.
    const size_t index = inside.empty() ? next++ : static_cast<size_t>(std::stoi(std::string(inside)));
    out += args.at(index);
    i = close;
  }
  return out;
}

template <typename... Args>
[[nodiscard]] std::string Format(std::string_view pattern, const Args&... args) {
  return Fill(pattern, {Text(args)...});
}

// Opens both sources because #version has to come before any other code. The block mirrors
// D3D9FixedUniforms member for member: it holds only vec4 and mat4, so std140 adds no padding and
// the float arrays line up. A light is 7 vec4s, 112 bytes, which puts `lights` at byte 288 and
// `texture_transform` at 288 + 8 * 112 = 1184. A change on one side needs the same change on the
// other.
constexpr const char* kHeader = R"(#version 330 core
struct Light {
  vec4 diffuse, specular, ambient, position, direction, range, cone;
};
layout(std140) uniform FixedFunction {
  vec4 viewport;
  vec4 factor;
  vec4 fog_colour;
  vec4 fog;
  mat4 world_view_projection;
  mat4 world_view;
  vec4 material_diffuse, material_ambient, material_specular, material_emissive, material_power;
  vec4 global_ambient;
  Light lights[8];
  mat4 texture_transform[8];
};
)";

// Goes before the two colours in both sources, so the vertex outputs and fragment inputs match;
// fog and texture coordinates stay interpolated.
[[nodiscard]] const char* Interpolation(const D3D9FixedKey& key) { return key.flat ? "flat " : ""; }

// A stage argument as GLSL, with its modifiers.
[[nodiscard]] std::string Argument(int argument, int stage, bool alpha) {
  std::string value;
  switch (argument & D3DTA::SELECTMASK) {
    case D3DTA::DIFFUSE:
      value = "v_diffuse";
      break;
    case D3DTA::CURRENT:
      value = "current";
      break;
    case D3DTA::TEXTURE:
      value = Format("t{}", stage);
      break;
    case D3DTA::TFACTOR:
      value = "factor";
      break;
    case D3DTA::SPECULAR:
      value = "v_specular";
      break;
    case D3DTA::TEMP:
      value = "temp";
      break;
    default:
      // An unknown selector reads as zero, so the shader still compiles.
      value = "vec4(0.0)";
      break;
  }
  // Replication comes before the complement: a texture argument with both modifiers on stage 1
  // becomes "(vec4(1.0) - vec4(t1.a))". The parentheses let Operation place the result inside any
  // product or sum.
  if (argument & D3DTA::ALPHAREPLICATE) value = Format("vec4({}.a)", value);
  if (argument & D3DTA::COMPLEMENT) value = Format("(vec4(1.0) - {})", value);
  return value + (alpha ? ".a" : ".rgb");
}

// One operation over the stage's two arguments; `part` is ".rgb" or ".a".
[[nodiscard]] std::string Operation(int op, const std::string& a1, const std::string& a2, int stage, bool alpha) {
  // Worked out for every operation but used only by the blends; the default serves
  // BLENDCURRENTALPHA.
  const std::string blend_alpha = [&] {
    switch (op) {
      case D3DTOP::BLENDDIFFUSEALPHA:
        return std::string("v_diffuse.a");
      case D3DTOP::BLENDTEXTUREALPHA:
      case D3DTOP::BLENDTEXTUREALPHAPM:
        return Format("t{}.a", stage);
      case D3DTOP::BLENDFACTORALPHA:
        return std::string("factor.a");
      default:
        return std::string("current.a");
    }
  }();
  switch (op) {
    case D3DTOP::SELECTARG1:
      return a1;
    case D3DTOP::SELECTARG2:
      return a2;
    case D3DTOP::MODULATE:
      return Format("{} * {}", a1, a2);
    case D3DTOP::MODULATE2X:
      return Format("2.0 * {} * {}", a1, a2);
    case D3DTOP::MODULATE4X:
      return Format("4.0 * {} * {}", a1, a2);
    case D3DTOP::ADD:
      return Format("{} + {}", a1, a2);
    case D3DTOP::ADDSIGNED:
      return Format("{} + {} - 0.5", a1, a2);
    case D3DTOP::ADDSIGNED2X:
      return Format("2.0 * ({} + {} - 0.5)", a1, a2);
    case D3DTOP::SUBTRACT:
      return Format("{} - {}", a1, a2);
    case D3DTOP::ADDSMOOTH:
      return Format("{0} + {1} - {0} * {1}", a1, a2);
    case D3DTOP::BLENDDIFFUSEALPHA:
    case D3DTOP::BLENDTEXTUREALPHA:
    case D3DTOP::BLENDFACTORALPHA:
    case D3DTOP::BLENDCURRENTALPHA:
      // GLSL's mix weights its second operand by the factor, hence the swapped order: the result
      // is a1 * alpha + a2 * (1 - alpha).
      return Format("mix({1}, {0}, {2})", a1, a2, blend_alpha);
    case D3DTOP::BLENDTEXTUREALPHAPM:
      // The first argument is already multiplied by its alpha, so only the second is scaled.
      return Format("{0} + {1} * (1.0 - {2})", a1, a2, blend_alpha);
    default:
      return alpha ? "current.a" : "current.rgb";  // Operations the back end never asks for leave the value.
  }
}

// Per-vertex lighting in view space: each light's ambient, diffuse by the normal's angle and, with specular on,
// the highlight towards the eye, weighted by distance and cone.
[[nodiscard]] std::string LightingSource(const D3D9FixedKey& key) {
  // Runs after main has set the colours from the vertex: `md` and `ms` copy them before the end of
  // this text overwrites v_diffuse and v_specular.
  std::string source = R"(  vec3 p = (world_view * vec4(position.xyz, 1.0)).xyz;
  vec3 n = normalize(mat3(world_view) * normal);
  vec4 md = )";
  source += key.diffuse_from_vertex ? "v_diffuse" : "material_diffuse";
  source += ";\n  vec4 ms = ";
  source += key.specular_from_vertex ? "v_specular" : "material_specular";
  source += R"(;
  vec3 lit_ambient = vec3(0.0), lit_diffuse = vec3(0.0), lit_specular = vec3(0.0);
)";
  for (int i = 0; i < key.light_count; ++i) {
    const int type = key.light_types[static_cast<size_t>(i)];
    // Each light gets a GLSL block of its own, so `l`, `to_light` and `weight` can be declared
    // again for the next one.
    source += "  {\n    Light l = lights[" + std::to_string(i) + "];\n";
    if (type == 3) {
      source += "    vec3 to_light = normalize(-l.direction.xyz);\n    float weight = 1.0;\n";
    } else {
      // Point and spot lights fade by 1 / (a0 + a1 * d + a2 * d * d) and give nothing beyond their
      // range. With a0 = 1, a1 = 0 and a2 = 0.25, a vertex at distance 2 gets weight 0.5. The 1e-6
      // floors keep a vertex at the light's own position from dividing by zero.
      source += R"(    vec3 offset = l.position.xyz - p;
    float d = length(offset);
    vec3 to_light = offset / max(d, 1e-6);
    float weight = d > l.range.x ? 0.0 : 1.0 / max(l.range.z + l.range.w * d + l.cone.x * d * d, 1e-6);
)";
      if (type == 2) {
        // `rho` is the cosine between the light's axis and the ray to the vertex, so larger means
        // nearer the axis. With cone cosines 0.9 and 0.7 and falloff 1, a `rho` of 0.8 gives half
        // the light.
        source += R"(    float rho = dot(normalize(l.direction.xyz), -to_light);
    float spot = rho > l.cone.y ? 1.0 : rho <= l.cone.z ? 0.0
               : pow(max((rho - l.cone.z) / max(l.cone.y - l.cone.z, 1e-6), 0.0), l.range.y);
    weight *= spot;
)";
      }
    }
    // The eye is the origin of view space, so normalize(-p) points to it. A surface facing away
    // from the light gets no highlight.
    source += R"(    lit_ambient += weight * l.ambient.rgb;
    float nl = max(dot(n, to_light), 0.0);
    lit_diffuse += weight * nl * l.diffuse.rgb;
    vec3 h = normalize(to_light + normalize(-p));
    if (nl > 0.0) lit_specular += weight * pow(max(dot(n, h), 0.0), material_power.x) * l.specular.rgb;
  }
)";
  }
  // The specular alpha is kept as it came from the vertex, because fog mode 1 reads it afterwards.
  source += R"(  vec3 colour = material_emissive.rgb + material_ambient.rgb * (global_ambient.rgb + lit_ambient)
               + md.rgb * lit_diffuse;
  v_diffuse = vec4(clamp(colour, 0.0, 1.0), md.a);
  v_specular = vec4(clamp(ms.rgb * lit_specular, 0.0, 1.0), v_specular.a);
)";
  return source;
}

// The coordinates a stage samples at: its set, through the stage's transform when that is on.
[[nodiscard]] std::string Coordinates(const D3D9FixedStage& s, int stage) {
  const std::string set = Format("v_texcoord{}", s.texcoord);
  // The low bits are the count kept and 0x80 asks for the division: 0x83 on stage 0 yields the
  // transformed row's xy divided by its z, while 2 yields plain xy. A count of 1 ignores the
  // division, and the count must not pass 4, the length of "xyzw".
  const int kept = s.transform & 0x7f;
  if (kept == 0) return set;
  const std::string row = Format("(texture_transform[{}] * vec4({}, 1.0, 0.0))", stage, set);
  const std::string uv = kept == 1 ? Format("vec2({}.x, 0.0)", row) : row + ".xy";
  if (!(s.transform & 0x80) || kept < 2) return uv;
  return Format("({} / {}.{})", uv, row, std::string(1, "xyzw"[kept - 1]));
}

}  // namespace

std::string D3D9FixedKey::Text() const {
  // These fields stand without separators, which works while each is a single digit. A default key
  // gives "10000:0000".
  std::string text = Format("{}{}{}{}{}:{}{}{}{}", screen_space, diffuse, specular, texcoords, stages, alpha_test,
                            add_specular, flat, fog);
  if (lit) {
    text += Format("L{}{}", diffuse_from_vertex, specular_from_vertex);
    for (int i = 0; i < light_count; ++i) text += Format("{}", light_types[static_cast<size_t>(i)]);
  }
  // Stage values can take several digits, hence the commas. Stages past the count are left out, so
  // keys that differ only there share one text; they also give the same sources.
  for (int i = 0; i < stages; ++i) {
    const auto& s = stage[static_cast<size_t>(i)];
    text += Format("|{},{},{},{},{},{},{},{},{},{}", s.colour_op, s.colour_arg1, s.colour_arg2, s.alpha_op,
                   s.alpha_arg1, s.alpha_arg2, s.texcoord, s.to_temp, s.textured, s.transform);
  }
  return text;
}

std::string D3D9FixedVertexSource(const D3D9FixedKey& key) {
  std::string source = kHeader;
  source += "layout(location = 0) in vec4 position;\n";
  source += "layout(location = 1) in vec4 diffuse;\nlayout(location = 2) in vec4 specular;\n";
  if (key.lit) source += "layout(location = 7) in vec3 normal;\n";
  for (int i = 0; i < key.texcoords; ++i) {
    source += Format("layout(location = {}) in vec2 texcoord{};\nout vec2 v_texcoord{};\n", 3 + i, i, i);
  }
  source += Format("{0}out vec4 v_diffuse;\n{0}out vec4 v_specular;\nout float v_fog;\n", Interpolation(key));
  source += "void main() {\n";
  // A vertex without colours counts as white diffuse and black specular with zero alpha.
  source += Format("  v_diffuse = {};\n", key.diffuse ? "diffuse" : "vec4(1.0)");
  source += Format("  v_specular = {};\n", key.specular ? "specular" : "vec4(0.0)");
  for (int i = 0; i < key.texcoords; ++i) source += Format("  v_texcoord{0} = texcoord{0};\n", i);
  // `position.w` holds 1 / w. Scaling the whole clip position by w leaves the point where it was
  // after the GPU's divide, but makes texture coordinates perspective-correct. In a 640 by 480
  // viewport at the origin, (319.5, 239.5) lands on (0, 0).
  if (key.screen_space) {
    // Pixel centres sit on whole numbers: half a pixel brings them onto the GPU's centres.
    source += R"(  float w = position.w != 0.0 ? 1.0 / position.w : 1.0;
  vec2 p = (position.xy + 0.5 - viewport.xy) / viewport.zw * 2.0 - 1.0;
  vec4 clip = vec4(p.x, -p.y, position.z, 1.0) * w;
  float depth = position.z;
)";
  } else {
    source += R"(  vec4 clip = world_view_projection * vec4(position.xyz, 1.0);
  float depth = (world_view * vec4(position.xyz, 1.0)).z;
)";
  }
  // The lighting text declares its own `p`, which would clash with the one in the screen-space
  // branch.
  if (key.lit && !key.screen_space) source += LightingSource(key);
  // 1 means no fog and 0 full fog. Linear fog from 10 to 50 at depth 20 gives (50 - 20) / 40 =
  // 0.75. Values outside 0 to 1 are left for the fragment source to clamp after interpolation.
  switch (key.fog) {
    case 1:
      source += "  v_fog = v_specular.a;\n";
      break;
    case 2:
      source += "  v_fog = exp(-fog.z * depth);\n";
      break;
    case 3:
      source += "  v_fog = exp(-(fog.z * depth) * (fog.z * depth));\n";
      break;
    case 4:
      source += "  v_fog = (fog.y - depth) / (fog.y - fog.x);\n";
      break;
    default:
      source += "  v_fog = 1.0;\n";
      break;
  }
  // Clip space of the device has y up and depth 0 to 1; the GPU's has row 0 at -1 and depth -1 to 1.
  source += "  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);\n}\n";
  return source;
}

std::string D3D9FixedFragmentSource(const D3D9FixedKey& key) {
  std::string source = kHeader;
  for (int i = 0; i < key.texcoords; ++i) source += Format("in vec2 v_texcoord{};\n", i);
  source += Format("{0}in vec4 v_diffuse;\n{0}in vec4 v_specular;\nin float v_fog;\n", Interpolation(key));
  for (int i = 0; i < key.stages; ++i) {
    if (key.stage[static_cast<size_t>(i)].textured) source += Format("uniform sampler2D s{};\n", i);
  }
  source += "out vec4 colour;\nvoid main() {\n  vec4 current = v_diffuse;\n  vec4 temp = vec4(0.0);\n";
  for (int i = 0; i < key.stages; ++i) {
    const auto& s = key.stage[static_cast<size_t>(i)];
    if (s.textured && s.texcoord < key.texcoords) {
      source += Format("  vec4 t{} = texture(s{}, {});\n", i, i, Coordinates(s, i));
    } else if (s.textured) {
      // Vertices without the stage's coordinate set read the texture at (0, 0), as the device does.
      source += Format("  vec4 t{} = texture(s{}, vec2(0.0));\n", i, i);
    } else {
      // The variable is declared even without a texture, since an argument or a blend of this
      // stage may still name it.
      source += Format("  vec4 t{} = vec4(0.0, 0.0, 0.0, 1.0);\n", i);
    }
    const std::string rgb =
        Operation(s.colour_op, Argument(s.colour_arg1, i, false), Argument(s.colour_arg2, i, false), i, false);
    // With alpha disabled the stage passes the current alpha on, also when its result goes to
    // `temp`.
    const std::string a = s.alpha_op == D3DTOP::DISABLE ? std::string("current.a")
                                                        : Operation(s.alpha_op, Argument(s.alpha_arg1, i, true),
                                                                    Argument(s.alpha_arg2, i, true), i, true);
    // Colour and alpha go out in one assignment, so both read the values from before this stage.
    // The clamp acts at every stage: 4.0 * 0.5 * 0.8 = 1.6 reaches the next one as 1.0.
    source += Format("  {} = clamp(vec4({}, {}), 0.0, 1.0);\n", s.to_temp ? "temp" : "current", rgb, a);
  }
  if (key.add_specular) source += "  current.rgb = min(current.rgb + v_specular.rgb, 1.0);\n";
  if (key.fog) source += "  current.rgb = mix(fog_colour.rgb, current.rgb, clamp(v_fog, 0.0, 1.0));\n";
  if (key.alpha_test) {
    constexpr const char* kPass[] = {"false", "a < r", "a == r", "a <= r", "a > r", "a != r", "a >= r", "true"};
    // D3DCMP runs from 1 to 8, hence the index less one: GREATEREQUAL, 7, picks "a >= r". A value
    // outside that range passes every pixel.
    const int func = key.alpha_test >= D3DCMP::NEVER && key.alpha_test <= D3DCMP::ALWAYS ? key.alpha_test : 8;
    // Both sides are rounded to 0 to 255 so that equality can hold: alpha 0.5 becomes 128 and
    // equals a reference of 128.
    source += Format("  int a = int(current.a * 255.0 + 0.5), r = int(fog.w * 255.0 + 0.5);\n  if (!({})) discard;\n",
                     kPass[func - 1]);
  }
  source += "  colour = current;\n}\n";
  return source;
}

}  // namespace ReZev
