/*
 * Gives the image filters and blends their GPU side: the GLSL text, the link from a shader file
 * name to a build of that text, and the numbers a pass uploads. A file name becomes a descriptor,
 * which is a template name followed by defines, and the defines choose the branch of the one pixel
 * text to build. Separately, a pass's arguments are checked and turned into vec4 registers in the
 * PSCB3 block. The two halves meet only in the register layout, so a register moved on one side
 * must be moved on the other. Most values are whole numbers or fixed point carried in floats,
 * which the shader rounds back to integers. The functions keep no state of their own between
 * calls.
 */
#include "library/filter/filter_shaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/base/log.h"
#include "library/filter/filter_colours.h"
#include "library/filter/graph_filter.h"
#include "library/filter/level_gamma.h"
#include "library/filter/shader_constants.h"
#include "library/filter/soft_kernels.h"
#include "library/image/color_code.h"

namespace ReZev {
namespace {

// Flips y after copying the position, so a quad given with y pointing down lands the other way up
// in clip space. Input locations 0 and 3 to 6 are a contract with the vertex layout. Filters read
// mostly uv0, while the blends and the occlusion mix take their second texture's coordinates from
// uv1.
constexpr const char* kFilterVertex = R"(
layout(location = 0) in vec4 in_position;
layout(location = 3) in vec2 in_uv0;
layout(location = 4) in vec2 in_uv1;
layout(location = 5) in vec2 in_uv2;
layout(location = 6) in vec2 in_uv3;
out vec2 uv0;
out vec2 uv1;
out vec2 uv2;
out vec2 uv3;
void main() {
  gl_Position = vec4(in_position.xy, 0.0, 1.0);
  gl_Position.y = -gl_Position.y;
  uv0 = in_uv0;
  uv1 = in_uv1;
  uv2 = in_uv2;
  uv3 = in_uv3;
}
)";

// Colours are handled as whole bytes (red, green, blue, alpha), as the software bodies handle them; the shift of a
// negative number is arithmetic in GLSL as it is in the software bodies.
constexpr const char* kFilterPixel = R"(
#ifndef FILTER
#define FILTER -1
#endif
#ifndef BLEND
#define BLEND -1
#endif
#ifndef PMA
#define PMA 0
#endif
#ifndef STEP
#define STEP 0
#endif
in vec2 uv0;
in vec2 uv1;
in vec2 uv2;
in vec2 uv3;
uniform sampler2D tex0;
uniform sampler2D tex1;
uniform sampler2D tex2;
layout(std140) uniform PSCB3 { vec4 c[80]; };
out vec4 result;

ivec4 Bytes(vec4 t) { return ivec4(floor(clamp(t, 0.0, 1.0) * 255.0 + 0.5)); }
vec4 Colour(ivec4 b) { return vec4(clamp(b, 0, 255)) / 255.0; }
ivec4 Whole(vec4 v) { return ivec4(floor(v + 0.5)); }
int Whole(float v) { return int(floor(v + 0.5)); }
// The texel a coordinate falls in, read a given part of a texel ahead. A place far outside the texture is held one
// texel beyond its edge before it becomes an integer, which a float past the int range cannot.
ivec2 TexelAhead(sampler2D s, vec2 uv, float lead) {
  vec2 size = vec2(textureSize(s, 0));
  return ivec2(clamp(floor(uv * size + lead), vec2(-1.0), size));
}
// A filter pass samples texel centres or, when it reduces, the corners between texels; the quarter-texel lead keeps
// a corner from falling back by rounding.
ivec2 TexelOf(sampler2D s, vec2 uv) { return TexelAhead(s, uv, 0.25); }
// A mix or a blend may stretch either of its graphs over the area, and a lead would move the edges between the
// stretched texels: each pixel takes the texel its centre lies in.
ivec2 NearestTexel(sampler2D s, vec2 uv) { return TexelAhead(s, uv, 0.0); }
ivec4 At(sampler2D s, ivec2 p) {
  ivec2 size = textureSize(s, 0);
  return Bytes(texelFetch(s, clamp(p, ivec2(0), size - 1), 0));
}
ivec4 Here() { return At(tex0, TexelOf(tex0, uv0)); }
int Mul(int a, int b) { return a * b / 255; }
int Div(int a, int b) { return b == 0 ? 0 : min(255 * a / b, 255); }
ivec4 Straight(ivec4 p) { return ivec4(Div(p.r, p.a), Div(p.g, p.a), Div(p.b, p.a), p.a); }
ivec4 Premultiplied(ivec4 p) { return ivec4(Mul(p.r, p.a), Mul(p.g, p.a), Mul(p.b, p.a), p.a); }
int Luma(ivec4 p) { return 1224 * p.r + 2404 * p.g + 466 * p.b; }
int Table(int i) { return Whole(c[i >> 2][i & 3]); }

#if FILTER == 0
// Mono: luma plus fixed chroma offsets, in 1/4096.
vec4 Run() {
  ivec4 p = Here();
  ivec3 v = ivec3(Luma(p)) + Whole(c[0]).xyz;
  ivec3 o = ivec3(v.r < 0 ? 0 : v.r > 0xFFFFF ? 255 : v.r >> 12, v.g < 0 ? 0 : v.g > 0xFFFFF ? 255 : v.g >> 12,
                  v.b < 0 ? 0 : v.b > 0xFFFFF ? 255 : v.b >> 12);
  return Colour(ivec4(o, p.a));
}
#elif FILTER == 1
// One direction of the separable blur: register 0 the rectangle read (edge pixels repeat beyond it), register 1
// the step and the half-kernel size, registers 2 to 5 the 16.16 weights.
vec4 Run() {
  ivec2 t = TexelOf(tex0, uv0);
  ivec4 rect = Whole(c[0]);
  ivec2 d = Whole(c[1]).xy;
  int n = Whole(c[1].z);
#define TAP(k) At(tex0, clamp(t + (k) * d, rect.xy, rect.zw))
  ivec4 centre = TAP(0);
  if (Whole(c[1].w) != 0) return Colour(centre);
  ivec4 pairs = ivec4(0);
  for (int j = 1; j < n; ++j) pairs += (TAP(1 - 2 * j) + TAP(-2 * j) + TAP(2 * j - 1) + TAP(2 * j)) * Table(8 + j);
  return Colour((centre * Table(8) + (pairs >> 1)) >> 16);
#undef TAP
}
#elif FILTER == 2
// Down-scale: the average of the factor x factor block whose centre the sample lands on.
vec4 Run() {
  int f = Whole(c[0].x);
  ivec2 start = TexelOf(tex0, uv0) - ivec2(f / 2);
  ivec4 sum = ivec4(0);
  for (int y = 0; y < f; ++y)
    for (int x = 0; x < f; ++x) sum += At(tex0, start + ivec2(x, y));
  return Colour(sum >> (f == 2 ? 2 : f == 4 ? 4 : 6));
}
#elif FILTER == 3
// Brightness clip: register 0 (greater, threshold in 1/4096, fill), register 1 the fill colour's bytes. A clipped
// pixel without a fill keeps what the target holds.
vec4 Run() {
  ivec4 p = Here();
  int y = Luma(PMA != 0 ? Straight(p) : p);
  int threshold = Whole(c[0].y);
  bool clipped = Whole(c[0].x) != 0 ? y > threshold : y < threshold;
  if (!clipped) return Colour(p);
  if (Whole(c[0].z) == 0) discard;
  return Colour(Whole(c[1]));
}
#elif FILTER == 4
// Brightness scale: the lightness stretched from (minimum .. maximum) to the full range, hue and saturation kept.
vec4 Run() {
  ivec4 p = Here();
  ivec4 s = PMA != 0 ? Straight(p) : p;
  int low = Whole(c[0].x), scale = Whole(c[0].y);
  int mx = max(s.r, max(s.g, s.b)), mn = min(s.r, min(s.g, s.b));
  int d = mx - mn, l2 = mx + mn, lightness = l2 >> 1;
  ivec3 pure = ivec3(128);
  int sat = 0;
  if (d != 0) {
    sat = (d << 8) / (lightness > 128 ? 512 - mn - mx : l2);
    int rb = ((mx - s.b) << 8) / d, rg = ((mx - s.g) << 8) / d, rr = ((mx - s.r) << 8) / d;
    if (s.r == mx) {
      pure.r = 255;
      if (rb > rg) { pure.b = 0; pure.g = rb - rg; } else { pure.b = rg - rb; pure.g = 0; }
    } else if (s.g == mx) {
      pure.g = 255;
      if (rr > rb) { pure.r = 0; pure.b = rr - rb; } else { pure.r = rb - rr; pure.b = 0; }
    } else {
      pure.b = 255;
      if (rg > rr) { pure.g = 0; pure.r = rg - rr; } else { pure.g = rr - rg; pure.r = 0; }
    }
  }
  int v = ((lightness - low) * scale) >> 12;
  ivec3 o;
  for (int i = 0; i < 3; ++i) {
    int x = pure[i] + (((128 - pure[i]) * (256 - sat)) >> 8);
    if (v < 0) x = 0;
    else if (v <= 128) x = (2 * v * x) >> 8;
    else x = x + (((255 - x) * (min(v, 255) - 128) * 2) >> 8);
    x = clamp(x, 0, 255);
    o[i] = PMA != 0 ? Mul(x, p.a) : x;
  }
  return Colour(ivec4(o, p.a));
}
#elif FILTER == 5
// Hue, saturation and brightness: register 0 (hue shift in 1/256 sextants, brightness -256 .. 256, saturation
// factor, hue replaced), register 1 x the replacing hue. STEP 1 is the brightness step alone, STEP 2 the rest, for
// the back end that runs them as two passes.
int Lit(int x, int bright) { return bright <= 0 ? (x * (bright + 256)) >> 8 : x + (((255 - x) * bright) >> 8); }
ivec3 PureHue(int h) {
  int t = h & 255;
  int s = h >> 8;
  if (s == 0) return ivec3(255, t, 0);
  if (s == 1) return ivec3(255 - t, 255, 0);
  if (s == 2) return ivec3(0, 255, t);
  if (s == 3) return ivec3(0, 255 - t, 255);
  if (s == 4) return ivec3(t, 0, 255);
  return ivec3(255, 0, 255 - t);
}
int Quotient(int n, int l) { return l == 0 ? 0 : (n << 8) / l; }
vec4 Run() {
  ivec4 p = Here();
  int a = p.a;
  ivec4 steps = Whole(c[0]);
  int bright = steps.y;
#if STEP != 2
  ivec3 s = PMA != 0 ? Straight(p).rgb : p.rgb;
  ivec3 lit = ivec3(Lit(s.r, bright), Lit(s.g, bright), Lit(s.b, bright));
#else
  ivec3 lit = p.rgb;
#endif
#if STEP == 1
  return Colour(ivec4(lit, a));
#else
  int red = lit.r, green = lit.g, blue = lit.b;
  int mx = max(red, max(green, blue)), mn = min(red, min(green, blue));
  int l2 = mx + mn, d = mx - mn;
  int sat = Quotient(d, l2 < 258 ? l2 : 512 - l2);
  int h = Whole(c[1].x);
  if (steps.w == 0) {
    int rb = Quotient(mx - blue, d), rg = Quotient(mx - green, d), rr = Quotient(mx - red, d);
    h = red == mx ? rb - rg : green == mx ? rr - rb + 512 : rg - rr + 1024;
    if (d == 0) h = 0;
    if (h < 0) h += 1536;
    h += steps.x;
    if (h < 0) h += 1536;
    if (h >= 1536) h -= 1536;
  }
  ivec3 pure = PureHue(h);
  int k = steps.z * sat;
  int grey = 256 - min(k >> 8, 256);
  ivec3 toward = pure + (((128 - pure) * grey) >> 8);
  int q = (l2 >> 1) - 128;
  ivec3 o = l2 > 257 ? toward + (((255 - toward) * q * 2) >> 8) : ((l2 >> 1) * toward) >> 7;
  if (PMA != 0) o = ivec3(Mul(o.r, a), Mul(o.g, a), Mul(o.b, a));
  return Colour(ivec4(o, a));
#endif
}
#elif FILTER == 6
vec4 Run() {
  ivec4 p = Here();
#if PMA
  return Colour(ivec4(Mul(255 - Div(p.r, p.a), p.a), Mul(255 - Div(p.g, p.a), p.a), Mul(255 - Div(p.b, p.a), p.a),
                      p.a));
#else
  return Colour(ivec4(255 - p.rgb, p.a));
#endif
}
#elif FILTER == 7
// Level: registers 0 to 63 the 256 output bytes of each input byte.
vec4 Run() {
  ivec4 p = Here();
#if PMA
  ivec4 s = Straight(p);
  return Colour(ivec4(Mul(Table(s.r), p.a), Mul(Table(s.g), p.a), Mul(Table(s.b), p.a), p.a));
#else
  return Colour(ivec4(Table(p.r), Table(p.g), Table(p.b), p.a));
#endif
}
#elif FILTER == 8
// Two colours: register 0 x the threshold in 1/4096, registers 1 and 2 the dark and the bright colour.
vec4 Run() {
  ivec4 p = Here();
  int y = Luma(PMA != 0 ? Straight(p) : p);
  return Colour(y < Whole(c[0].x) ? Whole(c[1]) : Whole(c[2]));
}
#elif FILTER == 9
// Gradient map: register 0 (gradient width, reverse, its place in the texture).
vec4 Run() {
  ivec4 p = Here();
  int i = Luma(PMA != 0 ? Straight(p) : p) >> 12;
  ivec4 g = Whole(c[0]);
  if (g.y != 0) i = 255 - i;
  ivec4 colour = At(tex1, g.zw + ivec2((i * g.x) >> 8, 0));
  return Colour(PMA != 0 ? Premultiplied(colour) : colour);
}
#elif FILTER == 10
// Colour replacement: register 0 the colour to find, register 1 its replacement.
vec4 Run() {
  ivec4 p = Here();
  ivec4 s = PMA != 0 ? Straight(p) : p;
  return Colour(s == Whole(c[0]) ? Whole(c[1]) : p);
}
#elif FILTER == 11
vec4 Run() {
  ivec4 p = Here();
  return Colour(ivec4((p.rgb * p.a) >> 8, p.a));
}
#elif FILTER == 12
vec4 Run() {
  ivec4 p = Here();
  if (p.a == 0) return Colour(ivec4(0, 0, 0, 0));
  return Colour(ivec4(min(p.rgb * 255 / p.a, ivec3(255)), p.a));
}
#elif FILTER >= 13 && FILTER <= 16
// Colour from luma and chroma. Register 0 (chroma scale x, y, half of the luma width, half of the chroma width),
// register 1 (last chroma column of the picture, last chroma row, chroma place in its texture), register 2 x the
// last chroma column. The forms without
// a chroma graph (13, 15) carry U in green and V in red of each source pixel.
int Clamped(int v) { return clamp(v, 0, 255); }
ivec2 Chroma(ivec2 luma, ivec2 chroma) {
#if FILTER == 13 || FILTER == 15
  ivec4 p = At(tex0, luma);
  return ivec2(p.g, p.r);
#else
  ivec4 q = At(tex1, chroma);
  return ivec2(q.b, q.g);
#endif
}
vec4 Run() {
  ivec2 t = TexelOf(tex0, uv0);
  ivec4 k = Whole(c[0]);
  ivec4 l = Whole(c[1]);
  ivec2 u = min(t / k.xy, l.xy);
  int y = At(tex0, t).b;
  ivec2 uv = Chroma(t, l.zw + u);
  ivec4 o;
  o.b = Clamped((y * 32768 + (uv.x - 128) * 58064) >> 15);
  o.g = Clamped((y * 32768 - (uv.x - 128) * 11272 - (uv.y - 128) * 23396) >> 15);
  o.r = Clamped((y * 32768 + (uv.y - 128) * 45940) >> 15);
  o.a = 255;
#if FILTER == 15 || FILTER == 16
  ivec2 right = t + ivec2(k.z, 0);
  int yr = At(tex0, right).b;
#if FILTER == 15
  int vr = At(tex0, right).r;
#else
  int vr = At(tex1, l.zw + ivec2(min(u.x + k.w, Whole(c[2].x)), u.y)).g;
#endif
  o.a = Clamped((yr * 32768 + (vr - 128) * 45940) >> 15);
#endif
  return Colour(o);
}
#elif FILTER == 17 || FILTER == 18
// The scalers: Catmull-Rom over 4 x 4 texels (17) or Lanczos-3 over 6 x 6 (18). Taps beyond the picture are left
// out and the rest weighed up to a whole; each column's sum is held to the colour range before the columns are
// weighed, as a down-then-across resampling through a colour image holds it. Register 0 (TW, TH, the shader's step).
// uv0 is the sample place less 1.5 texels each way (17), or less half a texel across and 2.5 texels down (18).
#if FILTER == 17
const int kTaps = 4;
float Weight(float x) {
  x = abs(x);
  if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
  if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
  return 0.0;
}
vec2 Place(vec2 size) { return uv0 * size + 1.0; }
#else
const int kTaps = 6;
float Weight(float x) {
  if (abs(x) < 1e-6) return 1.0;
  if (abs(x) >= 3.0) return 0.0;
  float px = 3.14159265358979 * x;
  return 3.0 * sin(px) * sin(px / 3.0) / (px * px);
}
vec2 Place(vec2 size) { return vec2(uv0.x * size.x, uv0.y * size.y + 2.0); }
#endif
vec4 Run() {
  vec2 size = c[0].xy;
  ivec2 last = ivec2(size) - 1;
  vec2 p = Place(size);
  ivec2 base = ivec2(floor(p)) - (kTaps / 2 - 1);
  float wx[kTaps], wy[kTaps];
  float sx = 0.0, sy = 0.0;
  for (int i = 0; i < kTaps; ++i) {
    ivec2 at = base + i;
    wx[i] = at.x >= 0 && at.x <= last.x ? Weight(float(at.x) - p.x) : 0.0;
    wy[i] = at.y >= 0 && at.y <= last.y ? Weight(float(at.y) - p.y) : 0.0;
    sx += wx[i];
    sy += wy[i];
  }
  vec4 sum = vec4(0.0);
  for (int i = 0; i < kTaps; ++i) {
    if (wx[i] == 0.0) continue;
    vec4 column = vec4(0.0);
    for (int j = 0; j < kTaps; ++j)
      if (wy[j] != 0.0) column += texelFetch(tex0, base + ivec2(i, j), 0) * wy[j];
    sum += clamp(column / sy, 0.0, 1.0) * wx[i];
  }
  return clamp(sum / sx, 0.0, 1.0);
}
#elif FILTER == 19
// Ambient occlusion. STEP 0: the occlusion of each pixel, from the depth (tex1, red, 0 near .. 1 far) and the
// kernel turned by the 4 x 4 noise (tex2); registers 0 and 1 (radius f1, bias f2, strength f3, power f4, near,
// far, TW, TH), 2-5 the projection and 6-9 its inverse by columns, 10-73 the kernel. STEP 1: a 4 x 4 average of
// the occlusion, register 1 the texture size. STEP 2: the colour graph (tex1) darkened toward register 0's colour
// by the occlusion times register 1 x.
#if STEP == 0
// Matrices are stored by columns for row vectors (v * M), as the library keeps them.
vec3 ViewAt(vec2 uv) {
  float depth = texture(tex1, uv).r;
  mat4 inverse = mat4(c[6], c[7], c[8], c[9]);
  vec4 view = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0) * inverse;
  return view.xyz / (view.w != 0.0 ? view.w : 1.0);
}
vec4 Run() {
  mat4 projection = mat4(c[2], c[3], c[4], c[5]);
  vec3 here = ViewAt(uv0);
  vec3 turn = normalize(texture(tex2, uv0 * c[1].zw / 4.0).xyz * 2.0 - 1.0 + vec3(0.0, 0.0, 1e-3));
  float radius = c[0].x, bias = c[0].y;
  float occluded = 0.0;
  for (int i = 0; i < 64; ++i) {
    vec3 k = reflect(c[10 + i].xyz, turn);
    if (k.z > 0.0) k = -k;  // toward the viewer, who looks along +z
    vec3 probe = here + k * radius;
    vec4 clip = vec4(probe, 1.0) * projection;
    vec2 uv = clip.w != 0.0 ? vec2(clip.x / clip.w * 0.5 + 0.5, 0.5 - clip.y / clip.w * 0.5) : uv0;
    float seen = ViewAt(uv).z;
    float near = smoothstep(0.0, 1.0, radius / max(abs(here.z - seen), 1e-6));
    occluded += (seen <= probe.z - bias ? 1.0 : 0.0) * near;
  }
  float o = pow(clamp(occluded / 64.0 * c[0].z, 0.0, 1.0), max(c[0].w, 1e-3));
  return vec4(o, o, o, 1.0);
}
#elif STEP == 1
vec4 Run() {
  ivec2 t = TexelOf(tex0, uv0);
  float sum = 0.0;
  for (int y = -2; y < 2; ++y)
    for (int x = -2; x < 2; ++x) sum += texelFetch(tex0, clamp(t + ivec2(x, y), ivec2(0), ivec2(c[1].xy) - 1), 0).r;
  float o = sum / 16.0;
  return vec4(o, o, o, 1.0);
}
#else
vec4 Run() {
  float o = texture(tex0, uv0).r * c[1].x;
  vec4 colour = texture(tex1, uv1);
  return vec4(mix(colour.rgb, c[0].rgb, clamp(o, 0.0, 1.0)), colour.a);
}
#endif
#elif FILTER == 20
// Float colour scale: the colour times register 0, plus register 1.
vec4 Run() { return texture(tex0, uv0) * c[0] + c[1]; }
#elif BLEND == 1
// Channel mix: each output channel (red, green, blue, alpha) from a selector, 0-3 the source's red, green, blue,
// alpha and 4-7 the second texture's; SEL_R .. SEL_A when built in, else register 0.
#ifdef SEL_R
ivec4 Selectors() { return ivec4(SEL_R, SEL_G, SEL_B, SEL_A); }
#else
ivec4 Selectors() { return Whole(c[0]); }
#endif
vec4 Run() {
  ivec4 s = At(tex0, NearestTexel(tex0, uv0));
  ivec4 b = At(tex1, NearestTexel(tex1, uv1));
  ivec4 sel = Selectors();
  ivec4 o;
  for (int i = 0; i < 4; ++i) {
    int k = sel[i];
    o[i] = k < 0 || k > 7 ? 0 : k < 4 ? s[k] : b[k - 4];
  }
  return Colour(o);
}
#elif BLEND >= 0
// A blend of the source with the second texture by weight (blend alpha x ratio in 1/256); register 0 x the ratio.
int Formula(int s, int b) {
#if BLEND == 0
  return b;
#elif BLEND == 2
  return (b * s) >> 8;
#elif BLEND == 3
  return max(s - b, 0);
#elif BLEND == 4
  return min(s + b, 255);
#elif BLEND == 5
  return min(255, 255 - (((255 - b) * (255 - s)) >> 8));
#elif BLEND == 6
  return s < 128 ? (b * s * 2) >> 8 : min(255, ((((256 - b) * s + b * 256) * 2) >> 8) - 255);
#elif BLEND == 7
  return b == 255 ? 255 : min(255, (s * 256) / (255 - b));
#elif BLEND == 8
  int q = (s - 255) * 256, d = b + 1;
  return max(0, (q >= 0 ? q / d : -((-q) / d)) + 255);
#elif BLEND == 9
  return min(s, b);
#elif BLEND == 10
  return max(s, b);
#elif BLEND == 11
  float bf = float(b) / 255.0;
  float e = b < 128 ? 2.0 * (1.0 - bf) : 0.5 / bf;
  return int(clamp(255.0 * pow(float(s) / 255.0, e), 0.0, 255.0));
#elif BLEND == 12
  return b < 128 ? (s * b * 2) >> 8 : min(255, ((((256 - b) * s + b * 256) * 2) >> 8) - 255);
#elif BLEND == 13
  return min(255, (((128 - b) * s + b * 128) * 2) >> 8);
#else
  return s;
#endif
}
vec4 Run() {
  ivec4 s = At(tex0, NearestTexel(tex0, uv0));
  ivec4 b = At(tex1, NearestTexel(tex1, uv1));
  if (PMA != 0) {
    s = Straight(s);
    b = Straight(b);
  }
  int k = Whole(c[0].x);
  ivec4 r = s;
#if BLEND == 14 || BLEND == 15
  int t = (b.a * k) >> 8;
  int total = s.a * (256 - t) + t * 256;
  int alpha = total >> 8;
#if BLEND == 14
  if (total == 0) return vec4(0.0);
  for (int i = 0; i < 3; ++i) r[i] = (s[i] * s.a * (256 - t) + b[i] * t * 256) / total;
#else
  if (alpha == 0) return vec4(0.0);
  for (int i = 0; i < 3; ++i) r[i] = min(255, (b[i] * t + s[i] * s.a) / alpha);
#endif
  r.a = alpha;
#elif BLEND == 16
  int difference = ((b.a * s.a) >> 8) - s.a;
  r.a = (difference * k * 255 + s.a * 65536) >> 16;
#else
  int w = b.a * k;
  for (int i = 0; i < 3; ++i) r[i] = ((Formula(s[i], b[i]) - s[i]) * w + s[i] * 65536) >> 16;
#endif
  r = clamp(r, 0, 255);
  return Colour(PMA != 0 ? Premultiplied(r) : r);
}
#else
vec4 Run() { return texture(tex0, uv0); }
#endif

void main() { result = Run(); }
)";

// Ties a shader file name to the build of the pixel template that does its work. Several names may
// share one build when their difference arrives in registers: BrightClipLess and BrightClipGreater
// are both FILTER=3, and register 0 x tells them apart.
struct NamedShader {
  // Compared whole, case and suffix included, so a premultiplied twin needs an entry of its own.
  const char* name;
  // NAME=value pairs parted by spaces. A macro left out takes the template's default: -1 for
  // FILTER and BLEND, which selects no branch, and 0 for PMA and STEP.
  const char* defines;
};

// Every filter shader file the passes draw with, and the defines of its descriptor.
constexpr NamedShader kShaders[] = {
    {"Mono.pso", "FILTER=0"},
    {"Gauss_08Pixel_PS.pso", "FILTER=1"},
    {"Gauss_16Pixel_PS.pso", "FILTER=1"},
    {"Gauss_32Pixel_PS.pso", "FILTER=1"},
    {"DownScaleX2.pso", "FILTER=2"},
    {"DownScaleX4.pso", "FILTER=2"},
    {"DownScaleX8.pso", "FILTER=2"},
    {"BrightClipLess.pso", "FILTER=3"},
    {"BrightClipGreater.pso", "FILTER=3"},
    {"BrightClipFillLess.pso", "FILTER=3"},
    {"BrightClipFillGreater.pso", "FILTER=3"},
    {"BrightClipLess_PMA.pso", "FILTER=3 PMA=1"},
    {"BrightClipGreater_PMA.pso", "FILTER=3 PMA=1"},
    {"BrightClipFillLess_PMA.pso", "FILTER=3 PMA=1"},
    {"BrightClipFillGreater_PMA.pso", "FILTER=3 PMA=1"},
    {"BrightnessScale.pso", "FILTER=4"},
    {"BrightnessScale_PMA.pso", "FILTER=4 PMA=1"},
    {"Hsb_HSB_BASE.pso", "FILTER=5"},
    {"Hsb_HSB_BASE_PMA.pso", "FILTER=5 PMA=1"},
    {"Hsb_HSB_HLOCK.pso", "FILTER=5"},
    {"Hsb_HSB_HLOCK_PMA.pso", "FILTER=5 PMA=1"},
    {"Hsb_RGB_TO_HSB.pso", "FILTER=5 STEP=1"},
    {"Hsb_RGB_TO_HSB_PMA.pso", "FILTER=5 STEP=1 PMA=1"},
    {"Hsb_HSB_TO_RGB.pso", "FILTER=5 STEP=2"},
    {"Hsb_HSB_TO_RGB_PMA.pso", "FILTER=5 STEP=2 PMA=1"},
    {"Invert.pso", "FILTER=6"},
    {"Invert_PMA.pso", "FILTER=6 PMA=1"},
    {"Level.pso", "FILTER=7"},
    {"Level_PMA.pso", "FILTER=7 PMA=1"},
    {"TwoColor.pso", "FILTER=8"},
    {"TwoColor_PMA.pso", "FILTER=8 PMA=1"},
    {"GradientMap.pso", "FILTER=9"},
    {"GradientMapRev.pso", "FILTER=9"},
    {"GradientMap_PMA.pso", "FILTER=9 PMA=1"},
    {"GradientMapRev_PMA.pso", "FILTER=9 PMA=1"},
    {"Replacement.pso", "FILTER=10"},
    {"Replacement_PMA.pso", "FILTER=10 PMA=1"},
    {"PremultipliedAlpha.pso", "FILTER=11"},
    {"InterpolatedAlpha.pso", "FILTER=12"},
    {"Y2uv2ToRgb.pso", "FILTER=13"},
    {"Y2uv1ToRgb.pso", "FILTER=14"},
    {"Y2uv2ToRgb_RRA.pso", "FILTER=15"},
    {"Y2uv1ToRgb_RRA.pso", "FILTER=16"},
    {"Bicubic.pso", "FILTER=17"},
    {"Lanczos3.pso", "FILTER=18"},
    {"SSAO.pso", "FILTER=19 STEP=0"},
    {"SSAO_Blur.pso", "FILTER=19 STEP=1"},
    {"SSAO_MIX.pso", "FILTER=19 STEP=2"},
    {"FloatColorScale.pso", "FILTER=20"},
    {"RGBAMix_Base.pso", "BLEND=1"},
    {"RGBAMix_Base_PMA.pso", "BLEND=1 PMA=1"},
};

// The position in this table is the BLEND number the pixel template tests, so entries can't be
// reordered: "Screen" stands at 5 and builds the BLEND == 5 formula. Position 1 is null because
// BLEND=1 is the channel mix, which is found by its RGBAMix names instead.
constexpr const char* kBlendNames[] = {"Normal",      nullptr,         "Multiple",  "Difference", "Add",
                                       "Screen",      "Overlay",       "Dodge",     "Burn",       "Darken",
                                       "Lighten",     "SoftLight",     "HardLight", "Exclusion",  "Normal_AlphaCh",
                                       "Add_AlphaCh", "Multiple_AOnly"};

// The results match the component order of a shader vector (red 0 to alpha 3), so they can serve
// as selectors directly. Only capital letters are known; -1 lets the caller refuse the name.
int LetterIndex(char letter) {
  switch (letter) {
    case 'R':
      return 0;
    case 'G':
      return 1;
    case 'B':
      return 2;
    case 'A':
      return 3;
    default:
      return -1;
  }
}

// Starts with a space so that it can be appended straight to a descriptor. All four defines go
// together because the shader tests only SEL_R before it uses the whole set; without them it reads
// the selectors from register 0.
std::string Selectors(int r, int g, int b, int a) {
  return " SEL_R=" + std::to_string(r) + " SEL_G=" + std::to_string(g) + " SEL_B=" + std::to_string(b) +
         " SEL_A=" + std::to_string(a);
}

// Takes ".pso", or "_PMA.pso" for the premultiplied twin, off the end of a shader file's name; false for a name
// that is no shader file.
bool TakeShaderSuffix(std::string_view& name, bool& premultiplied) {
  // The longer suffix has to be tested first, since "_PMA.pso" also ends with ".pso" and would
  // otherwise leave "_PMA" on the name.
  premultiplied = name.ends_with("_PMA.pso");
  // On this path the name is left as it was and premultiplied is false.
  if (!premultiplied && !name.ends_with(".pso")) return false;
  // The counts are the lengths of "_PMA.pso" and ".pso"; the ends_with tests above guarantee that
  // many characters are there.
  name.remove_suffix(premultiplied ? 8 : 4);
  return true;
}

// "RGBAMix_S?S?S?B?[_PMA].pso": three source channels and an alpha from the second texture.
std::string NamedChannelMix(std::string_view name) {
  // The prefix takes in the first S, so what remains begins with the letter of the first source
  // channel.
  constexpr std::string_view kPrefix = "RGBAMix_S";
  if (!name.starts_with(kPrefix)) return {};
  std::string_view rest = name.substr(kPrefix.size());
  bool pma = false;
  if (!TakeShaderSuffix(rest, pma)) return {};
  // "RGBAMix_SRSGSBBA.pso" leaves "RSGSBBA" here: channel letters at 0, 2, 4 and 6, texture
  // letters at 1, 3 and 5. The length test comes first because it makes the indexing that follows
  // valid.
  if (rest.size() != 7 || rest[1] != 'S' || rest[3] != 'S' || rest[5] != 'B') return {};
  const int r = LetterIndex(rest[0]), g = LetterIndex(rest[2]), b = LetterIndex(rest[4]), a = LetterIndex(rest[6]);
  if (r < 0 || g < 0 || b < 0 || a < 0) return {};
  // Selectors 4 to 7 mean the second texture, hence the 4 added to alpha. The name
  // "RGBAMix_SRSGSBBA.pso" ends as SEL_R=0 SEL_G=1 SEL_B=2 SEL_A=7.
  return std::string("filter.ps BLEND=1") + (pma ? " PMA=1" : "") + Selectors(r, g, b, a + 4);
}

// The index counts single floats, not registers: component k of register r is r * 4 + k. There is
// no range check, so callers must stay within the array, and the shader's block ends after 80
// registers.
void Put(FilterPassConstants& out, int index, float value) { out.values[static_cast<size_t>(index)] = value; }
// Spreads a 0xAARRGGBB word over one register in the shader's order of red, green, blue, alpha,
// each as 0 to 255. For register 1, 0x80FF4000 gives values 4 to 7 as 255, 64, 0 and 128.
void PutBytes(FilterPassConstants& out, int reg, uint32_t argb) {
  Put(out, reg * 4 + 0, static_cast<float>(argb >> 16 & 0xFF));
  Put(out, reg * 4 + 1, static_cast<float>(argb >> 8 & 0xFF));
  Put(out, reg * 4 + 2, static_cast<float>(argb & 0xFF));
  Put(out, reg * 4 + 3, static_cast<float>(argb >> 24));
}

// Fills the registers for one direction of the separable blur; the two directions differ only in
// the step vector. Registers 0 and 1 describe the area and the step, and the weights follow from
// register 2 on.
void BlurConstants(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args, FilterPassConstants& out) {
  const PassRect r = GraphFilterPassSourceRect(info);
  Put(out, 0, static_cast<float>(r.x1));
  Put(out, 1, static_cast<float>(r.y1));
  // The rectangle's right and bottom are exclusive, but the shader clamps its taps to these values
  // inclusively, so one is taken off. Without it the blur would pull in a column and a row from
  // outside the rectangle.
  Put(out, 2, static_cast<float>(r.x2 - 1));
  Put(out, 3, static_cast<float>(r.y2 - 1));
  const GaussKernel kernel = GaussWeightTable(args.values[0], args.reals[1]);
  // Pass 0 steps along x and any other pass along y.
  const bool across = info.passIndex == 0;
  Put(out, 4, across ? 1.0f : 0.0f);
  Put(out, 5, across ? 0.0f : 1.0f);
  // The shader loops j from 1 to count - 1 and gives weight j to the taps 2j - 1 and 2j on both
  // sides, halving the sum. A count of 4 therefore reaches 6 texels each way.
  Put(out, 6, static_cast<float>(kernel.count));
  // With a strength this close to zero, or below it, the shader returns the centre pixel and never
  // looks at the weights, so the pass becomes a plain copy.
  Put(out, 7, args.reals[1] < 0.0000001f ? 1.0f : 0.0f);
  // Weights become 16.16 fixed point: 0.25 is sent as 16384, and the shader shifts the weighted
  // sum right by 16. The conversion to unsigned requires weights that are not negative.
  for (int j = 0; j < kernel.count; ++j)
    Put(out, 8 + j, static_cast<float>(static_cast<uint32_t>(kernel.weights[j] * 65536.0f)));
  // Two registers of settings plus four of weights leave room for 16 weights. A longer kernel
  // would need this count raised.
  out.registers = 6;
}

// Does the level arithmetic once per possible input byte on the CPU, so the shader only has to
// look up each channel.
void LevelConstants(const GRAPHFILTERARGS& args, FilterPassConstants& out) {
  const std::array<uint8_t, 256> mapped =
      LevelOutputTable(args.reals[0], args.reals[1], args.reals[2], args.reals[3], args.reals[4]);
  // Four entries share a register, and the shader finds byte i at c[i >> 2][i & 3]: input 130 is
  // read from register 32, component 2. The table must stay tightly packed for that to hold.
  for (int v = 0; v < 256; ++v) Put(out, v, mapped[static_cast<size_t>(v)]);
  out.registers = 64;
}

}  // namespace

// Accepts exactly the two template names, without defines; "filter.ps" is the first word of each
// pixel descriptor built here. The result points at constant text that lives as long as the
// program, so callers must not free it, and null means the name is unknown.
const char* FilterShaderTemplateSource(std::string_view name) {
  if (name == "filter.vs") return kFilterVertex;
  if (name == "filter.ps") return kFilterPixel;
  return nullptr;
}

// Chooses the message by the kind of shader. A precompiled channel mix is reported without a name,
// so file is not looked at in that case.
void LogFilterShaderFailure(std::string_view file, bool precompiledMix) {
  if (precompiledMix) {
    (void)LogPrintfUtf16(u"RGBAMixS フィルター用シェーダーの作成に失敗しました");
    return;
  }
  // Widens byte by byte, which suits ASCII names like those in the tables above. The copy also
  // supplies the terminating zero that %s needs and a string_view does not promise.
  const std::u16string wide(file.begin(), file.end());
  if (file.starts_with("RGBAMix_S"))
    (void)LogPrintfUtf16(u"RGBAMixS フィルター用シェーダーの作成に失敗しました %s", wide.c_str());
  else
    (void)LogPrintfUtf16(u"フィルター用シェーダーの作成に失敗しました %s", wide.c_str());
}

// Tries the fixed table first, then the blend names, then the channel mixes spelled out in the
// name. An empty string means that no build is known for the file. "BasBF_Screen_PMA.pso" becomes
// "filter.ps BLEND=5 PMA=1".
std::string FilterShaderDescriptor(std::string_view fileName) {
  for (const NamedShader& shader : kShaders)
    if (fileName == shader.name) return std::string("filter.ps ") + shader.defines;
  constexpr std::string_view kBlendPrefix = "BasBF_";
  if (fileName.starts_with(kBlendPrefix)) {
    std::string_view rest = fileName.substr(kBlendPrefix.size());
    bool pma = false;
    if (!TakeShaderSuffix(rest, pma)) return {};
    // The null test must come before the comparison, because comparing a string_view with a null
    // pointer is undefined. The names are compared whole, so "Normal_AlphaCh" can't be taken for
    // "Normal". The bound must not exceed the number of entries in kBlendNames.
    for (int type = 0; type < kGraphBlendPremultipliedOffset; ++type)
      if (kBlendNames[type] && rest == kBlendNames[type])
        return "filter.ps BLEND=" + std::to_string(type) + (pma ? " PMA=1" : "");
    // The blend prefix settles the matter: an unknown mode is refused here and is not tried as a
    // channel mix.
    return {};
  }
  // RGBAMix_Base is already caught by the table, so what gets this far must follow the spelled-out
  // pattern or yield an empty string.
  return NamedChannelMix(fileName);
}

// Names a channel mix by number instead of by file name, with the selectors packed into the index.
std::string ChannelMixDescriptor(int index) {
  // One bit for premultiplied and four fields of two bits make 2 * 256 = 512 combinations; a
  // number outside them gives an empty descriptor.
  if (index < 0 || index >= 512) return {};
  const int pma = index & 1, packed = index >> 1;
  // The fields run from alpha in the lowest bits up to red. Index 55 has its lowest bit set, so it
  // is premultiplied, and leaves packed 27, which splits into r 0, g 1, b 2 and a 3.
  const int a = packed & 3, b = packed >> 2 & 3, g = packed >> 4 & 3, r = packed >> 6 & 3;
  return std::string("filter.ps BLEND=1") + (pma ? " PMA=1" : "") + Selectors(r, g, b, a);
}

// Meant to be asked before MakeFilterPassConstants, which reads the arguments without checking
// them again. Blends pass at once, and of the filters only those that compare against a brightness
// have conditions.
bool FilterPassArgumentsValid(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args) {
  if (info.blend) return true;
  constexpr int kLess = 2, kGreater = 5, kColourArguments = 5;
  switch (GraphFilterBaseType(info)) {
    case kFilterBrightClip:
      // Any other comparison code has to be turned away here, because the constants treat
      // everything that is not 5 as "less".
      if (args.values[0] != kLess && args.values[0] != kGreater) return false;
      // A clip that fills has its colour read from reals[4] on, the fifth argument, so the list
      // must reach that far. Without a fill the count does not matter.
      return args.values[2] != 1 || args.count >= kColourArguments;
    case kFilterTwoColor:
      return args.count >= kColourArguments;
    default:
      return true;
  }
}

// Translates the arguments of one pass into the layout its shader branch reads. Colours that the
// shader writes out unchanged are premultiplied here when the pass works on premultiplied pixels,
// whereas colours it compares with stay straight.
FilterPassConstants MakeFilterPassConstants(const GRAPHFILTERINFO& info, const GRAPHFILTERARGS& args,
                                            const FilterPassTextures& textures) {
  FilterPassConstants out;
  // Whether a position is read as an integer or a float depends on the filter: the brightness clip
  // takes its comparison from v[0] but its threshold from f[1].
  const int* v = args.values;
  const float* f = args.reals;
  const bool pma = args.premultiplied != 0;
  // Blends use one register. A channel mix gets its four selectors, and the shader answers 0 for
  // one outside 0 to 7. Other modes get the ratio in 1/256, so 0.5 is sent as 128; with an opaque
  // second texture the weight is 255 * 128 = 32640 of 65536, and a normal blend of 200 over 0
  // gives 99.
  if (info.blend) {
    if (GraphFilterBaseType(info) == kGraphBlendRgbaMix)
      for (int i = 0; i < 4; ++i) Put(out, i, static_cast<float>(v[i]));
    else
      Put(out, 0, static_cast<float>(static_cast<int>(std::clamp(info.ratio, 0.0f, 1.0f) * 256.0f)));
    out.registers = 1;
    return out;
  }
  // Cases that write past register 0 must raise this count so that it covers the highest register
  // they fill.
  out.registers = 1;
  switch (GraphFilterBaseType(info)) {
    case kFilterMono: {
      // The settings reach their limit at 100 either way, which maps to 0.5; larger ones are held
      // there.
      const double cb = std::clamp(f[0] / 200.0f, -0.5f, 0.5f), cr = std::clamp(f[1] / 200.0f, -0.5f, 0.5f);
      // The shader adds the offsets to a luma in 1/4096 of a byte step, so a fraction of the full
      // range has to be scaled by 255 and by 4096.
      constexpr double kScale = 255.0 * 4096.0;
      // Red comes first. A second setting of 100 gives 0.5 * 1.402 * 1044480, cut to 732180, which
      // lifts red by about 178 steps before the shader clamps it.
      Put(out, 0, static_cast<float>(static_cast<int>(cr * 1.402 * kScale)));
      Put(out, 1, static_cast<float>(static_cast<int>((cb * 0.34414 - cr * 0.71414) * kScale)));
      Put(out, 2, static_cast<float>(static_cast<int>(cb * 1.772 * kScale)));
      break;
    }
    case kFilterGauss:
      BlurConstants(info, args, out);
      break;
    case kFilterDownScale:
      // The shader divides its block sum by a shift of 2, 4 or 6 bits, so the factor must be 2, 4
      // or 8 for the result to be an average.
      Put(out, 0, static_cast<float>(info.factor));
      break;
    case kFilterBrightClip: {
      // The threshold is given on the 0 to 255 scale. At 255 it becomes 1044480, while white has a
      // luma of only 4094 * 255 = 1043970, so "greater" then clips nothing and "less" clips
      // everything.
      const float clip = std::clamp(f[1] / 255.0f, 0.0f, 1.0f);
      Put(out, 0, v[0] == 5 ? 1.0f : 0.0f);
      Put(out, 1, static_cast<float>(static_cast<int>(clip * 255 * 4096)));
      Put(out, 2, v[2] != 0 ? 1.0f : 0.0f);
      // The colour is read only when a fill is asked for. Otherwise the shader discards the
      // clipped pixel and never uses register 1, so zero will do.
      const uint32_t fill = v[2] != 0 ? FloatColour(&f[4]) : 0;
      // The shader writes the fill as it stands, so in a premultiplied pass the multiplication
      // must happen before the upload.
      PutBytes(out, 1, pma ? PremultipliedWord(fill) : fill);
      out.registers = 2;
      break;
    }
    case kFilterBrightnessScale: {
      // Stopping at 254 leaves room for a maximum one step higher that is still within a byte.
      const int low = std::clamp(v[0], 0, 254);
      int high = std::clamp(v[1], 1, 255);
      // Keeps the division below from meeting a zero range.
      if (high == low) high = low + 1;
      Put(out, 0, static_cast<float>(low));
      // 0xFF000 is 255 * 4096, so this is the stretch factor in 1/4096. With 50 and 150 it is
      // 10444, and a lightness of 100 becomes (50 * 10444) >> 12 = 127, near the middle of the
      // range.
      Put(out, 1, static_cast<float>(0xFF000 / (high - low)));
      break;
    }
    case kFilterHsb: {
      // One set of steps serves the single-pass shader and both halves of the split one: STEP 1
      // reads only the brightness and STEP 2 the rest. The shader wraps the hue just once each
      // way, so the shift must stay within one turn, -1536 to 1536.
      const filter_kernels::HsbSteps steps = filter_kernels::MakeHsbSteps(args.hsbKind, f[1], f[2], f[3]);
      Put(out, 0, static_cast<float>(steps.hueShift));
      Put(out, 1, static_cast<float>(steps.bright));
      Put(out, 2, static_cast<float>(steps.satFactor));
      // When this is set the shader skips working out the pixel's own hue, ignores the shift and
      // takes the hue from register 1 x.
      Put(out, 3, steps.lockHue ? 1.0f : 0.0f);
      Put(out, 4, static_cast<float>(steps.fixedHue));
      out.registers = 2;
      break;
    }
    case kFilterLevel:
      LevelConstants(args, out);
      break;
    case kFilterTwoColor: {
      // Not clamped, unlike the brightness clip, so the product has to fit an int. A threshold of
      // 128 gives 524288: a grey of 128 has luma 524032 and turns dark, a grey of 129 has 528126
      // and turns bright.
      Put(out, 0, static_cast<float>(static_cast<int>(f[0] * 4096)));
      const uint32_t dark = FloatColour(&f[1]), bright = FloatColour(&f[5]);
      PutBytes(out, 1, pma ? PremultipliedWord(dark) : dark);
      PutBytes(out, 2, pma ? PremultipliedWord(bright) : bright);
      out.registers = 3;
      break;
    }
    case kFilterGradientMap:
      // The shader picks column (i * width) >> 8 for a luma byte i. With a width of 64, luma 255
      // lands on column 63, so the lookup can't run past the gradient's end.
      Put(out, 0, static_cast<float>(textures.secondWidth));
      // Reversal is decided by this value and not by the shader, as the GradientMap and
      // GradientMapRev names share the same build.
      Put(out, 1, v[1] != 0 ? 1.0f : 0.0f);
      // The gradient may lie anywhere inside a larger texture; the shader adds this offset to the
      // column and samples a single row.
      Put(out, 2, static_cast<float>(textures.secondX));
      Put(out, 3, static_cast<float>(textures.secondY));
      break;
    case kFilterReplacement: {
      // The packed words hold blue, green, red, alpha from the lowest byte up, as 0xAARRGGBB does.
      const uint32_t target = static_cast<uint32_t>(v[0]), replacement = static_cast<uint32_t>(v[1]);
      // Left straight even in a premultiplied pass, because the shader turns the pixel back to
      // straight colour before comparing. All four bytes must match, alpha included.
      PutBytes(out, 0, target);
      PutBytes(out, 1, pma ? PremultipliedWord(replacement) : replacement);
      out.registers = 2;
      break;
    }
    case kFilterY2uv2ToRgb:
    case kFilterY2uv1ToRgb:
    case kFilterY2uv2ToRgbRra:
    case kFilterY2uv1ToRgbRra: {
      // In these forms the picture's right half carries the alpha, encoded as the red that its
      // luma and chroma yield.
      const bool right = info.type == kFilterY2uv2ToRgbRra || info.type == kFilterY2uv1ToRgbRra;
      // Here the chroma sits in the source texture beside the luma, so there is no second graph
      // and the chroma has the picture's own size.
      const bool own = info.type == kFilterY2uv2ToRgb || info.type == kFilterY2uv2ToRgbRra;
      const int width = textures.imageWidth, height = textures.imageHeight;
      const int uw = own ? width : textures.secondWidth, uh = own ? height : textures.secondHeight;
      // Gives how many luma texels share one chroma texel. A 640 wide picture with 320 chroma
      // columns gives 2; any size that is neither equal nor half counts as 4.
      const auto scale = [](int full, int part) { return part == full ? 1 : part == full / 2 ? 2 : 4; };
      // Colour may use only the left half of the chroma when the right half belongs to the alpha.
      const int chromaWidth = right ? uw / 2 : uw;
      Put(out, 0, static_cast<float>(scale(width, uw)));
      Put(out, 1, static_cast<float>(scale(height, uh)));
      // These two are the distances from a colour texel to its alpha partner in the luma and in
      // the chroma. With 640 luma and 320 chroma columns, pixel 100 reads chroma column 50 for
      // colour, and luma 420 with chroma 210 for alpha.
      Put(out, 2, static_cast<float>(width / 2));
      Put(out, 3, static_cast<float>(uw / 2));
      // The last column colour may read, which stops its lookups from straying into the alpha
      // half: 159 in the example of 320 chroma columns. The lower bound of 0 keeps an empty graph
      // from giving -1.
      Put(out, 4, static_cast<float>(std::max(chromaWidth - 1, 0)));
      Put(out, 5, static_cast<float>(std::max(uh - 1, 0)));
      Put(out, 6, static_cast<float>(own ? 0 : textures.secondX));
      Put(out, 7, static_cast<float>(own ? 0 : textures.secondY));
      // The alpha lookup is limited by the last column of the whole chroma graph instead, 319 in
      // that example.
      Put(out, 8, static_cast<float>(std::max(uw - 1, 0)));
      out.registers = 3;
      break;
    }
    case kFilterBicubic:
    case kFilterLanczos3: {
      // The scalers' texel space is the picture's, so that no tap reaches the texture beyond it.
      const ScalerPicture picture = ScalerPictureOf(textures);
      const float step = GraphFilterBaseType(info) == kFilterBicubic ? 2.0f : 1.0f;
      // The shader multiplies uv0 by this size to get back to texels and gives taps past the last
      // column or row a weight of zero, so the scaled coordinates must be relative to the same
      // size.
      Put(out, 0, static_cast<float>(picture.width));
      Put(out, 1, static_cast<float>(picture.height));
      Put(out, 2, step / static_cast<float>(picture.width));
      break;
    }
    case kFilterFloatColorScale:
      // Four factors followed by four offsets, sent without rounding because this shader works in
      // floats and not in bytes.
      for (int i = 0; i < 8; ++i) Put(out, i, f[i]);
      out.registers = 2;
      break;
    // The invert shader and the two alpha conversions read no constants, so leaving the values
    // unset does them no harm.
    default:
      break;
  }
  return out;
}

}  // namespace ReZev
