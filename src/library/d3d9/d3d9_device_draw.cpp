/*
 * Turns the device state and a caller's vertices into single draws on the GPU service. The draws
 * from caller memory lay out the vertices by the FVF code, send them and the constants into
 * buffers that are created on first need and kept in `g_Device`, then fetch a program from the
 * shared cache and fill a draw state. The indexed draw from caller memory first gathers its
 * vertices in index order and passes them on to the plain one. The draw from bound buffers takes
 * its layout from the vertex declaration and runs the model templates. Constants have to be sent
 * before the draw state is filled, because the state copies buffer handles that may not exist
 * earlier.
 */
#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "library/d3d9/d3d9_blend_programs.h"
#include "library/d3d9/d3d9_device.h"
#include "library/d3d9/d3d9_device_state.h"
#include "library/d3d9/d3d9_fixed_function.h"
#include "library/filter/filter_shaders.h"
#include "platform/gpu/gpu.h"

// The device's drawing: the fixed-function stages run as programs generated for the states in use, the graph
// filters' GLSL pixel programs, the model programs, and the three draw methods that feed them.

namespace ReZev {

using namespace d3d9_device;

namespace {

namespace gpu = platform::gpu;

// Source and target factors both come through here, for colour and for alpha. ONE and values not
// listed share the default, so an unexpected state blends at full weight rather than failing the
// draw.
[[nodiscard]] gpu::BlendFactor Factor(uint32_t blend) {
  switch (blend) {
    case D3DBLEND::ZERO:
      return gpu::BlendFactor::Zero;
    case D3DBLEND::SRCCOLOR:
      return gpu::BlendFactor::SourceColour;
    case D3DBLEND::INVSRCCOLOR:
      return gpu::BlendFactor::InverseSourceColour;
    case D3DBLEND::SRCALPHA:
    case D3DBLEND::SRCALPHASAT:  // The GPU service has no saturated factor; below one alpha they agree.
      return gpu::BlendFactor::SourceAlpha;
    case D3DBLEND::INVSRCALPHA:
      return gpu::BlendFactor::InverseSourceAlpha;
    case D3DBLEND::DESTALPHA:
      return gpu::BlendFactor::TargetAlpha;
    case D3DBLEND::INVDESTALPHA:
      return gpu::BlendFactor::InverseTargetAlpha;
    case D3DBLEND::DESTCOLOR:
      return gpu::BlendFactor::TargetColour;
    case D3DBLEND::INVDESTCOLOR:
      return gpu::BlendFactor::InverseTargetColour;
    default:
      return gpu::BlendFactor::One;
  }
}

// ADD has no case of its own: it shares the default with values that are not listed.
[[nodiscard]] gpu::BlendOp Operation(uint32_t op) {
  switch (op) {
    case D3DBLENDOP::SUBTRACT:
      return gpu::BlendOp::Subtract;
    case D3DBLENDOP::REVSUBTRACT:
      return gpu::BlendOp::ReverseSubtract;
    case D3DBLENDOP::MIN:
      return gpu::BlendOp::Min;
    case D3DBLENDOP::MAX:
      return gpu::BlendOp::Max;
    default:
      return gpu::BlendOp::Add;
  }
}

// Row-major product a * b. With row vectors `a` applies first, so world, view and projection are
// multiplied in that order from left to right; swapping the arguments gives a different transform.
[[nodiscard]] std::array<float, 16> Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  std::array<float, 16> m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[static_cast<size_t>(r * 4 + k)] * b.m[static_cast<size_t>(k * 4 + c)];
      m[static_cast<size_t>(r * 4 + c)] = sum;
    }
  return m;
}

// The vertex layout of an FVF code: position, two colours and up to five texture coordinate sets.
struct FvfLayout {
  gpu::VertexLayout layout;
  // Bytes the FVF's fields take when packed. The caller's vertices may be further apart than this
  // but not closer.
  int stride = 0;
  bool screen_space = false, diffuse = false, specular = false, normal = false;
  // Sets that got an attribute slot, which can be fewer than the FVF names.
  int texcoords = 0;
};

// Walks the fields in the fixed order in which an FVF vertex stores them, adding up the offset.
// Slots are 0 position, 1 diffuse, 2 specular, 3 onwards texture coordinates and 7 the normal. XYZ
// with a normal, a diffuse colour and one two-float set gives offsets 0, 12, 24 and 28 and a
// stride of 36. Positions other than XYZ and XYZRHW, such as those with blend weights, give no
// layout.
[[nodiscard]] std::optional<FvfLayout> LayoutOf(uint32_t fvf) {
  FvfLayout out;
  const uint32_t position = fvf & D3DFVF::POSITION_MASK;
  if (position != D3DFVF::XYZ && position != D3DFVF::XYZRHW) return std::nullopt;
  out.screen_space = position == D3DFVF::XYZRHW;
  int offset = 0;
  auto& a = out.layout.attributes;
  // A screen-space position is read with its fourth float, so the next field starts at 16 instead
  // of 12.
  a[0] = {true, gpu::AttributeType::Float, out.screen_space ? 4 : 3, 0};
  offset += out.screen_space ? 16 : 12;
  if (fvf & D3DFVF::NORMAL) {
    a[7] = {true, gpu::AttributeType::Float, 3, offset};
    out.normal = true;
    offset += 12;
  }
  // The point size is stepped over without an attribute; leaving out the step would shift the
  // colours and texture coordinates behind it by four bytes.
  if (fvf & 0x20) offset += 4;  // Point size.
  if (fvf & D3DFVF::DIFFUSE) {
    a[1] = {true, gpu::AttributeType::UnsignedByteNormalisedBgra, 4, offset};
    out.diffuse = true;
    offset += 4;
  }
  if (fvf & D3DFVF::SPECULAR) {
    a[2] = {true, gpu::AttributeType::UnsignedByteNormalisedBgra, 4, offset};
    out.specular = true;
    offset += 4;
  }
  const int sets = static_cast<int>((fvf & D3DFVF::TEXCOUNT_MASK) >> D3DFVF::TEXCOUNT_SHIFT);
  // The normal takes the last attribute slot, leaving one set fewer.
  const int most_sets = out.normal ? kD3D9FixedTexCoords - 1 : kD3D9FixedTexCoords;
  for (int i = 0; i < sets; ++i) {
    // Each set's size code: 0 two floats, 1 three, 2 four, 3 one; the stages read its first two.
    static constexpr int kFloats[4] = {2, 3, 4, 1};
    const int floats = kFloats[(fvf >> (16 + 2 * i)) & 3];
    // At most two floats are bound, but the offset moves on by the full size, also for sets beyond
    // the last slot. A three-float set binds two floats and still takes 12 bytes, which keeps
    // later sets and the stride right.
    if (i < most_sets) a[static_cast<size_t>(3 + i)] = {true, gpu::AttributeType::Float, std::min(floats, 2), offset};
    offset += floats * 4;
  }
  out.texcoords = std::min(sets, most_sets);
  out.stride = offset;
  return out;
}

// Condenses the device state into the key from which the fixed-function program is generated and
// under which it is cached. What shapes the generated code has to be in the key; plain values such
// as the texture factor, the alpha reference or the light colours travel in the uniforms, so that
// changing them needs no new program. A null `program` takes the stages as the device has them.
[[nodiscard]] D3D9FixedKey KeyOf(const FvfLayout& layout, const D3D9StageProgram* program) {
  const auto& d = g_Device;
  D3D9FixedKey key;
  key.screen_space = layout.screen_space;
  key.diffuse = layout.diffuse;
  key.specular = layout.specular;
  key.texcoords = static_cast<uint8_t>(layout.texcoords);
  for (int i = 0; i < kD3D9FixedStages; ++i) {
    // A copy, so that the values a stage program puts over it leave the device's own stage states
    // untouched.
    auto s = d.stage[static_cast<size_t>(i)];
    if (program) {  // A built-in shader computes its stage program; the rest of the stages are off.
      const auto& p = (*program)[static_cast<size_t>(i)];
      // The `texture` value of the program's first entry is the number of stages the program uses.
      if (i >= (*program)[0].texture) break;
      const auto take = [](uint32_t& state, int value) {
        // A negative value in the stage program means that it has no say there, and the device's
        // own state stays.
        if (value >= 0) state = static_cast<uint32_t>(value);
      };
      take(s[D3DTSS::COLOROP], p.colour_op), take(s[D3DTSS::COLORARG1], p.colour_arg1);
      take(s[D3DTSS::COLORARG2], p.colour_arg2), take(s[D3DTSS::ALPHAOP], p.alpha_op);
      take(s[D3DTSS::ALPHAARG1], p.alpha_arg1), take(s[D3DTSS::ALPHAARG2], p.alpha_arg2);
      take(s[D3DTSS::TEXCOORDINDEX], p.texcoord_index);
      s[D3DTSS::RESULTARG] = D3DTA::CURRENT;
    }
    // The first stage whose colour operation is DISABLE ends the chain, as on the device: later
    // stages are ignored even when they are set up.
    if (s[D3DTSS::COLOROP] == D3DTOP::DISABLE) break;
    auto& k = key.stage[static_cast<size_t>(i)];
    k.colour_op = static_cast<uint8_t>(s[D3DTSS::COLOROP]);
    k.colour_arg1 = static_cast<uint8_t>(s[D3DTSS::COLORARG1]);
    k.colour_arg2 = static_cast<uint8_t>(s[D3DTSS::COLORARG2]);
    k.alpha_op = static_cast<uint8_t>(s[D3DTSS::ALPHAOP]);
    k.alpha_arg1 = static_cast<uint8_t>(s[D3DTSS::ALPHAARG1]);
    k.alpha_arg2 = static_cast<uint8_t>(s[D3DTSS::ALPHAARG2]);
    k.texcoord = static_cast<uint8_t>(s[D3DTSS::TEXCOORDINDEX] & 0xffff);
    k.to_temp = s[D3DTSS::RESULTARG] == D3DTA::TEMP;
    const auto* texture = d.textures[static_cast<size_t>(i)];
    // Just a plain 2D texture that lives on the GPU counts as textured; an empty stage, a cube or
    // volume texture, and a system-memory texture do not.
    k.textured = texture && texture->kind == IDirect3DBaseTexture9::Kind::Plain && texture->gpu >= 0;
    const uint32_t transform = d.stage[static_cast<size_t>(i)][D3DTSS::TEXTURETRANSFORMFLAGS];
    // The low byte is the number of coordinates to transform and the top bit of the key's byte
    // marks projection: three projected coordinates become 0x83. Counts outside 1 to 4 leave the
    // transform off.
    if (const uint32_t kept = transform & 0xff; kept >= 1 && kept <= 4)
      k.transform = static_cast<uint8_t>(kept | ((transform & kD3DTTFF_PROJECTED) ? 0x80 : 0));
    key.stages = static_cast<uint8_t>(i + 1);
  }
  // The stage program's own count replaces the one the loop reached, limited to the stages there
  // are.
  if (program) key.stages = static_cast<uint8_t>(std::min((*program)[0].texture, kD3D9FixedStages));
  // The field stays at its default unless the test is enabled, so a comparison function that is
  // set while the test is off does not split the cache.
  if (d.render[D3DRS::ALPHATESTENABLE]) key.alpha_test = static_cast<uint8_t>(d.render[D3DRS::ALPHAFUNC]);
  key.add_specular = d.render[D3DRS::SPECULARENABLE] && layout.specular;
  key.flat = d.render[D3DRS::SHADEMODE] == D3DSHADE::FLAT;
  // Lighting needs a normal and an untransformed position; screen-space vertices are past that
  // step and keep their own colours.
  if (d.render[D3DRS::LIGHTING] && layout.normal && !layout.screen_space) {
    key.lit = 1;
    for (const uint32_t index : d.enabled_lights) {
      // Lights beyond the limit are left out. SendUniforms fills its light array from the same
      // list in the same order, so entry n here and light n there have to stay the same light.
      if (key.light_count == kD3D9FixedLights) break;
      const int type = d.lights.at(static_cast<int>(index)).Type;
      // A type outside 1 to 3 is lit as directional, type 3.
      key.light_types[key.light_count++] = static_cast<uint8_t>(type >= 1 && type <= 3 ? type : 3);
    }
    // Material source 1 names the vertex's first colour and 2 its second. The flag is set just
    // when the layout really has that colour, since the program would otherwise read an attribute
    // that is not supplied.
    key.diffuse_from_vertex = layout.diffuse && d.render[D3DRS::DIFFUSEMATERIALSOURCE] == 1;
    key.specular_from_vertex = layout.specular && d.render[D3DRS::SPECULARMATERIALSOURCE] == 2;
  }
  if (d.render[D3DRS::FOGENABLE]) {
    if (layout.screen_space) {
      // Transformed vertices bring their fog factor in the alpha of the specular colour, so
      // without that colour there is no fog.
      key.fog = layout.specular ? 1 : 0;
    } else {
      const uint32_t mode = d.render[D3DRS::FOGVERTEXMODE];
      // Modes 1 to 3 become 2 to 4 because 1 already means the factor from the vertex: linear fog,
      // mode 3, is stored as 4.
      key.fog = mode >= 1 && mode <= 3 ? static_cast<uint8_t>(mode + 1) : 0;
    }
  }
  return key;
}

// The stage program a built-in pixel shader's descriptor computes: "ps blend B T C I A" (blend graph kind + 1,
// category, texture colour taken from the factor, texture alpha ignored, alpha channel) or "ps untextured T A".
[[nodiscard]] std::optional<D3D9StageProgram> ProgramOfDescriptor(const IDirect3DShader9& shader) {
  const std::string text(reinterpret_cast<const char*>(shader.code.data()), shader.code.size());
  int b = 0, t = 0, c = 0, i = 0, a = 0;
  if (std::sscanf(text.c_str(), "ps blend %d %d %d %d %d", &b, &t, &c, &i, &a) == 5 && b >= 0 && b < 4 && t >= 0 &&
      t < 7) {
    // `b` is one above the graph kind, so 0 in the text passes -1 on. A set `i` turns the last
    // argument to 0, which leaves the texture's alpha out.
    auto program = D3D9StageProgramOf(D3D9StageProgramIndex(t, b - 1, 1, 1, i ? 0 : 1));
    if (c) {
      for (auto* arg : {&program[0].colour_arg1, &program[0].colour_arg2}) {
        // Replaces just the selector in the low four bits. Modifier bits such as the complement
        // above them survive, so an inverted texture argument becomes an inverted factor.
        if ((*arg & D3DTA::SELECTMASK) == D3DTA::TEXTURE) *arg = static_cast<int16_t>((*arg & ~0xf) | D3DTA::TFACTOR);
      }
    }
    return program;
  }
  if (std::sscanf(text.c_str(), "ps untextured %d %d", &t, &a) == 2 && t >= 0 && t < 7) {
    // The shader's white is a constant, not the white texture the stage program reads: the still empty temporary,
    // complemented.
    auto program = D3D9UntexturedStageProgram(t);
    if (program[0].colour_arg1 == D3DTA::TEXTURE) program[0].colour_arg1 = D3DTA::TEMP | D3DTA::COMPLEMENT;
    return program;
  }
  return std::nullopt;
}

// The program of `key` from its two sources, made on first use and kept: its uniform blocks bound to binding points
// 0, 1, ... in the order named, and `samplers` samplers named `sampler_prefix` 0, 1, ... to texture units 0, 1, ....
[[nodiscard]] int CachedProgram(const std::string& key, const char* vertex, const char* fragment,
                                std::initializer_list<const char*> blocks, const char* sampler_prefix, int samplers) {
  auto& programs = g_Device.programs;
  // A hit returns before the sources are looked at, so the key has to tell apart all programs that
  // differ. The three kinds of program share this map; the GLSL and model ones put a prefix of
  // their own before their text.
  if (const auto found = programs.find(key); found != programs.end()) return found->second;
  const int program = gpu::CreateProgram(vertex, fragment);
  // A failed build is not remembered, so the next draw with the same key tries again.
  if (program < 0) return -1;
  // A program that reads no such block or samples no such texture has nothing to bind.
  int binding = 0;
  // The binding number rises with each name even when the program lacks that block. Later blocks
  // therefore keep their number, which is the index the draw methods use in the state's constants.
  for (const char* block : blocks) (void)gpu::BindUniformBlock(program, block, binding++);
  for (int i = 0; i < samplers; ++i) (void)gpu::BindSampler(program, (sampler_prefix + std::to_string(i)).c_str(), i);
  programs.emplace(key, program);
  return program;
}

// Looks the key up before the two sources are generated, so a draw with a known state combination
// builds no GLSL text. The program gets one sampler per stage in the key, s0 upwards, on the
// texture unit of the same number.
[[nodiscard]] int ProgramFor(const D3D9FixedKey& key) {
  const std::string text = key.Text();
  if (const auto found = g_Device.programs.find(text); found != g_Device.programs.end()) return found->second;
  const std::string vertex = D3D9FixedVertexSource(key), fragment = D3D9FixedFragmentSource(key);
  return CachedProgram(text, vertex.c_str(), fragment.c_str(), {kD3D9FixedBlock}, "s", key.stages);
}

// Reduces the sampler states to what the GPU service takes. One filter at LINEAR or above,
// anisotropic included, makes both linear, and the U address mode stands for all directions.
// Clamping is what remains when none of the three address flags is set.
[[nodiscard]] gpu::Sampling SamplingOf(int sampler) {
  const auto& s = g_Device.sampler[static_cast<size_t>(sampler)];
  gpu::Sampling out;
  out.linear = s[D3DSAMP::MAGFILTER] >= D3DTEXF::LINEAR || s[D3DSAMP::MINFILTER] >= D3DTEXF::LINEAR;
  out.wrap = s[D3DSAMP::ADDRESSU] == D3DTADDRESS::WRAP;
  out.mirror = s[D3DSAMP::ADDRESSU] == D3DTADDRESS::MIRROR;
  out.border = s[D3DSAMP::ADDRESSU] == D3DTADDRESS::BORDER;
  return out;
}

// The device counts its comparisons from 1 (never) to 8 (always) and the GPU service from 0 in the
// same order, so less-or-equal goes from 4 to 3. The cast depends on that order; values outside
// the range, 0 among them, pass always.
[[nodiscard]] gpu::Compare CompareOf(uint32_t func) {
  return func >= 1 && func <= 8 ? static_cast<gpu::Compare>(func - 1) : gpu::Compare::Always;
}

// Fills everything but the vertex layout and the draw range. Returns false when there is no render
// target, when it is not the top level of its texture, or when it has no GPU texture. Call it
// after SendUniforms, which may create the buffer whose handle is copied at the end.
[[nodiscard]] bool BuildDrawState(gpu::DrawState& state, int program) {
  const auto& d = g_Device;
  IDirect3DSurface9* target = d.targets[0];
  if (!target || target->mip != 0 || target->texture->gpu < 0) return false;
  state.program = program;
  state.target = target->texture->gpu;
  state.target_layer = target->face;
  // -1 stands for no depth surface. Switching ZENABLE off detaches it altogether, which turns off
  // the depth test and, through it, depth writing, whatever ZWRITEENABLE says.
  state.depth_target = d.depth && d.render[D3DRS::ZENABLE] ? d.depth->texture->gpu : -1;
  state.viewport = {static_cast<int>(d.viewport.X), static_cast<int>(d.viewport.Y), static_cast<int>(d.viewport.Width),
                    static_cast<int>(d.viewport.Height)};
  state.scissor_enabled = d.render[kD3DSCISSORTESTENABLE] != 0;
  state.scissor = ToGpuRect(d.scissor);
  auto& blend = state.blend;
  blend.enabled = d.render[D3DRS::ALPHABLENDENABLE] != 0;
  blend.source = Factor(d.render[D3DRS::SRCBLEND]);
  blend.target = Factor(d.render[D3DRS::DESTBLEND]);
  blend.op = Operation(d.render[D3DRS::BLENDOP]);
  const bool separate = d.render[D3DRS::SEPARATEALPHABLENDENABLE] != 0;
  // Without separate alpha blending the alpha channel follows the colour factors, and the alpha
  // states are ignored even if they were set earlier.
  blend.source_alpha = separate ? Factor(d.render[D3DRS::SRCBLENDALPHA]) : blend.source;
  blend.target_alpha = separate ? Factor(d.render[D3DRS::DESTBLENDALPHA]) : blend.target;
  blend.op_alpha = separate ? Operation(d.render[D3DRS::BLENDOPALPHA]) : blend.op;
  state.depth_test = state.depth_target >= 0;
  state.depth_write = state.depth_test && d.render[D3DRS::ZWRITEENABLE] != 0;
  state.depth_compare = CompareOf(d.render[D3DRS::ZFUNC]);
  const uint32_t cull = d.render[D3DRS::CULLMODE];
  // The device's clockwise faces (y down on the picture) are the ones the GPU service counts as its back faces:
  // culling clockwise drops its back faces, culling counter-clockwise its front ones.
  state.cull = cull == D3DCULL::CW ? gpu::Cull::Back : cull == D3DCULL::CCW ? gpu::Cull::Front : gpu::Cull::None;
  // Fill mode 2 is wireframe; the point and solid modes both draw filled.
  state.wireframe = d.render[D3DRS::FILLMODE] == 2;
  for (int i = 0; i < kD3D9FixedStages; ++i) {
    const auto* texture = d.textures[static_cast<size_t>(i)];
    // An empty stage and a system-memory texture both end up as -1 here.
    state.textures[static_cast<size_t>(i)] = texture ? texture->gpu : -1;
    state.sampling[static_cast<size_t>(i)] = SamplingOf(i);
  }
  state.constants[0] = d.uniforms;
  return true;
}

// Writes the whole fixed-function block anew for each draw, so nothing is left from the one
// before. `screen_space` leaves matrices, material and lights at their defaults, since transformed
// vertices need none of them; `pixel_shader` changes where the texture factor comes from.
[[nodiscard]] bool SendUniforms(bool screen_space, bool pixel_shader) {
  auto& d = g_Device;
  D3D9FixedUniforms u;
  u.viewport = {static_cast<float>(d.viewport.X), static_cast<float>(d.viewport.Y),
                static_cast<float>(d.viewport.Width), static_cast<float>(d.viewport.Height)};
  u.factor = Colour(d.render[D3DRS::TEXTUREFACTOR]);
  if (pixel_shader) {  // A pixel shader takes the factor from float register 5: blue, green, red, alpha.
    // Registers hold raw 32-bit patterns, hence the bit casts. The first and third components
    // change places to give red, green, blue, alpha.
    const auto& r = d.constants[3][5];
    u.factor = {std::bit_cast<float>(r[2]), std::bit_cast<float>(r[1]), std::bit_cast<float>(r[0]),
                std::bit_cast<float>(r[3])};
  }
  for (int i = 0; i < kD3D9FixedStages; ++i)
    u.texture_transform[static_cast<size_t>(i)] = d.texture_transform[static_cast<size_t>(i)].m;
  u.fog_colour = Colour(d.render[D3DRS::FOGCOLOR]);
  // The fog states are floats stored as their bit pattern in a 32-bit state, so a numeric
  // conversion would give nonsense. The alpha reference is an integer from 0 to 255 scaled to 0-1
  // and rides in the free fourth component: 128 becomes about 0.502.
  u.fog = {std::bit_cast<float>(d.render[D3DRS::FOGSTART]), std::bit_cast<float>(d.render[D3DRS::FOGEND]),
           std::bit_cast<float>(d.render[D3DRS::FOGDENSITY]),
           static_cast<float>(d.render[D3DRS::ALPHAREF] & 0xff) / 255.0f};
  if (!screen_space) {
    D3DMATRIX world_view;
    // World times view is kept by itself as well, because lighting works in view space while the
    // position needs the full product.
    world_view.m = Multiply(d.world, d.view);
    u.world_view = world_view.m;
    u.world_view_projection = Multiply(world_view, d.projection);
    const auto& m = d.material;
    u.material_diffuse = m.Diffuse, u.material_ambient = m.Ambient, u.material_specular = m.Specular;
    u.material_emissive = m.Emissive, u.power = {m.Power, 0, 0, 0};
    u.ambient = Colour(d.render[D3DRS::AMBIENT]);
    // Lights are given in world space; the program lights in view space.
    auto point = [&](const std::array<float, 3>& v, float w) {
      // Row vector times the view matrix. With w = 1 the last row adds the translation, as a
      // position needs; with w = 0 it drops out, so a direction is just turned.
      std::array<float, 4> out{};
      for (int c = 0; c < 4; ++c)
        out[static_cast<size_t>(c)] =
            v[0] * d.view.m[static_cast<size_t>(c)] + v[1] * d.view.m[static_cast<size_t>(4 + c)] +
            v[2] * d.view.m[static_cast<size_t>(8 + c)] + w * d.view.m[static_cast<size_t>(12 + c)];
      return out;
    };
    for (size_t i = 0; i < d.enabled_lights.size() && i < kD3D9FixedLights; ++i) {
      const auto& l = d.lights.at(static_cast<int>(d.enabled_lights[i]));
      auto& out = u.lights[i];
      out.diffuse = l.Diffuse, out.specular = l.Specular, out.ambient = l.Ambient;
      out.position = point(l.Position, 1.0f);
      out.direction = point(l.Direction, 0.0f);
      out.range = {l.Range, l.Falloff, l.Attenuation0, l.Attenuation1};
      // Theta and Phi are full cone angles in radians, and the program compares cosines of half
      // angles: a Theta of 60 degrees gives cos 30, about 0.866. The type in the last component is
      // a float because the block holds only float vectors.
      out.cone = {l.Attenuation2, std::cos(l.Theta / 2), std::cos(l.Phi / 2), static_cast<float>(l.Type)};
    }
  }
  // Made on the first draw and reused afterwards; a failed creation leaves the handle negative, so
  // the next draw tries again.
  if (d.uniforms < 0) d.uniforms = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof(u), {});
  if (d.uniforms < 0) return false;
  return gpu::UpdateBuffer(d.uniforms, 0, std::as_bytes(std::span{&u, 1}));
}

// Puts the vertices at the start of the one shared vertex buffer, over those of the previous draw.
// Growing replaces the buffer, so `vertices` in the device has to be read after this call and not
// before.
[[nodiscard]] bool SendVertices(std::span<const std::byte> bytes) {
  auto& d = g_Device;
  if (bytes.size() > d.vertex_capacity) {
    gpu::DestroyBuffer(d.vertices);
    // At least doubles, and starts at 64 KiB, so that slowly growing draws do not make a new
    // buffer each time. From 65536 bytes, a draw of 70000 takes it to 131072; a draw of 300000
    // gets exactly that.
    d.vertex_capacity = std::max(bytes.size(), std::max<size_t>(d.vertex_capacity * 2, 1 << 16));
    d.vertices = gpu::CreateBuffer(gpu::BufferKind::Vertex, d.vertex_capacity, {});
    if (d.vertices < 0) {
      // A capacity of 0 makes the next draw with data create the buffer again instead of writing
      // to one that is gone.
      d.vertex_capacity = 0;
      return false;
    }
  }
  return gpu::UpdateBuffer(d.vertices, 0, bytes);
}

// Pixel programs written in GLSL: the descriptor "<template> NAME=VALUE ..." of a template the graph filters keep,
// drawn from screen-space vertices with the first 80 pixel float registers as the block "PSCB3" and the textures
// of stages 0 to 2 as tex0 to tex2.
constexpr int kGlslRegisters = 80;

// Builds the fragment source as the version line, one #define per NAME=VALUE word, then the
// template's body; GLSL wants the version first, and the definitions have to precede the code that
// tests them. A descriptor without a space is a template with no definitions. An unknown template,
// a name not ending in ".ps" or a malformed word gives nothing, and the draw is refused.
[[nodiscard]] std::optional<std::string> GlslFragment(const IDirect3DShader9& shader) {
  const std::string text(reinterpret_cast<const char*>(shader.code.data()), shader.code.size());
  const size_t space = text.find(' ');
  const std::string name = text.substr(0, space);
  const char* body = FilterShaderTemplateSource(name);
  if (!body || !name.ends_with(".ps")) return std::nullopt;
  std::string source = "#version 330 core\n";
  size_t at = space;
  while (at != std::string::npos && at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = text.find(' ', start);
    const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t equals = word.find('=');
    // A word needs a name before its equals sign. The value may be empty: "A=" defines A as
    // nothing, while "A" or "=1" refuses the descriptor.
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    // Words go into the source as they are, so just letters, digits and three signs are let
    // through. A line break or a bracket would otherwise add source text beyond the definition.
    for (const char c : word)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '=' && c != '-') return std::nullopt;
    source += "#define " + word.substr(0, equals) + " " + word.substr(equals + 1) + "\n";
    at = end;
  }
  return source + body;
}

// The locations are the slots LayoutOf assigns: 0 for the position and 3 to 6 for the first four
// coordinate sets; colours are not read. With a viewport of 640 by 480 at the origin, (-0.5, -0.5)
// lands on (-1, -1) and (639.5, 479.5) on (1, 1), so the top of the picture is at -1 without a
// flip. The vertex's own z and w are dropped.
constexpr const char* kGlslScreenVertex = R"(#version 330 core
layout(location = 0) in vec4 position;
layout(location = 3) in vec2 texcoord0;
layout(location = 4) in vec2 texcoord1;
layout(location = 5) in vec2 texcoord2;
layout(location = 6) in vec2 texcoord3;
layout(std140) uniform D3D9View { vec4 viewport; };
out vec2 uv0;
out vec2 uv1;
out vec2 uv2;
out vec2 uv3;
void main() {
  // Pixel centres sit on whole numbers: half a pixel brings them onto the GPU's centres.
  vec2 p = (position.xy + 0.5 - viewport.xy) / viewport.zw * 2.0 - 1.0;
  gl_Position = vec4(p, 0.0, 1.0);
  uv0 = texcoord0;
  uv1 = texcoord1;
  uv2 = texcoord2;
  uv3 = texcoord3;
}
)";

// The complete source is the key, so the same template with other definitions is another program.
// PSCB3 gets binding point 0 and D3D9View 1, the order in which D3D9Api_DrawPrimitiveUP sets the
// two buffers.
[[nodiscard]] int GlslProgramFor(const std::string& fragment) {
  return CachedProgram("glsl:" + fragment, kGlslScreenVertex, fragment.c_str(), {"PSCB3", "D3D9View"}, "tex", 3);
}

// Sends the pixel float registers as raw bits and the viewport the vertex program divides by. The
// registers go through a zeroed array, so a shorter store would leave zeros at the end rather than
// stale values. Both buffers have to exist and take their data, or the draw is refused.
[[nodiscard]] bool SendGlslConstants() {
  auto& d = g_Device;
  std::array<std::array<uint32_t, 4>, kGlslRegisters> registers{};
  const auto& pixel = d.constants[3];
  std::copy_n(pixel.begin(), std::min<size_t>(pixel.size(), kGlslRegisters), registers.begin());
  const std::array<float, 4> view{static_cast<float>(d.viewport.X), static_cast<float>(d.viewport.Y),
                                  static_cast<float>(d.viewport.Width), static_cast<float>(d.viewport.Height)};
  if (d.glsl_constants < 0) d.glsl_constants = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof registers, {});
  if (d.glsl_view < 0) d.glsl_view = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof view, {});
  return d.glsl_constants >= 0 && d.glsl_view >= 0 &&
         gpu::UpdateBuffer(d.glsl_constants, 0, std::as_bytes(std::span{registers})) &&
         gpu::UpdateBuffer(d.glsl_view, 0, std::as_bytes(std::span{view}));
}

}  // namespace

// Checks the set-up, works out the vertex count, then sends vertices and constants before it
// chooses the program and draws. Anything it cannot draw, and a GPU call that fails, gives
// D3DERR_INVALIDCALL.
HRESULT D3D9Api_DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices, uint32_t stride) {
  auto& d = g_Device;
  if (!d.open || !vertices || count == 0) return kD3DERR_INVALIDCALL;
  auto layout = LayoutOf(d.fvf);
  // Padding after the FVF's fields is fine, but a stride below their packed size would make
  // vertices overlap.
  if (!layout || static_cast<int>(stride) < layout->stride) return kD3DERR_INVALIDCALL;
  if (d.vertex_shader) {
    const std::string text(reinterpret_cast<const char*>(d.vertex_shader->code.data()), d.vertex_shader->code.size());
    // The one vertex shader accepted here does what the screen-space path does anyway, so it
    // selects nothing and is just checked against the vertex format.
    if (text != "vs screen" || !layout->screen_space) return kD3DERR_INVALIDCALL;
  }
  std::optional<D3D9StageProgram> shader_program;
  std::optional<std::string> glsl;
  if (d.pixel_shader) {
    // Built-in descriptors are tried first. The GLSL templates come second and need screen-space
    // vertices, because their vertex program applies no transform.
    shader_program = ProgramOfDescriptor(*d.pixel_shader);
    if (!shader_program && layout->screen_space) glsl = GlslFragment(*d.pixel_shader);
    if (!shader_program && !glsl) return kD3DERR_INVALIDCALL;
  }
  uint32_t vertex_count = 0;
  gpu::Topology topology = gpu::Topology::Triangles;
  // Lists take whole primitives and strips share vertices: four triangles are 12 vertices as a
  // list but 6 as a strip. A fan is counted here as the caller stores it, count + 2, and recounted
  // once it is expanded.
  switch (type) {
    case D3DPRIMITIVETYPE::POINTLIST:
      topology = gpu::Topology::Points, vertex_count = count;
      break;
    case D3DPRIMITIVETYPE::LINELIST:
      topology = gpu::Topology::Lines, vertex_count = count * 2;
      break;
    case D3DPRIMITIVETYPE::LINESTRIP:
      topology = gpu::Topology::LineStrip, vertex_count = count + 1;
      break;
    case D3DPRIMITIVETYPE::TRIANGLELIST:
      vertex_count = count * 3;
      break;
    case D3DPRIMITIVETYPE::TRIANGLESTRIP:
      topology = gpu::Topology::TriangleStrip, vertex_count = count + 2;
      break;
    case D3DPRIMITIVETYPE::TRIANGLEFAN:
      vertex_count = count + 2;
      break;
  }
  const auto* bytes = static_cast<const std::byte*>(vertices);
  // Declared outside the branch because `data` may point into it until the vertices are sent.
  std::vector<std::byte> fan;
  std::span<const std::byte> data{bytes, static_cast<size_t>(vertex_count) * stride};
  if (type == D3DPRIMITIVETYPE::TRIANGLEFAN) {
    // The GPU service draws no fans: each triangle is (first, i + 1, i + 2), so flat shading still takes the
    // primitive's first vertex as the device would (the fan's second and later vertices lead their triangles).
    fan.reserve(static_cast<size_t>(count) * 3 * stride);
    // Two triangles over vertices 0 to 3 become 1, 2, 0 and 2, 3, 0. Each is a rotation of the
    // fan's own order, so the winding, and with it culling, is unchanged.
    for (uint32_t i = 0; i < count; ++i) {
      for (const uint32_t v : {i + 1, i + 2, 0u}) fan.insert(fan.end(), bytes + v * stride, bytes + (v + 1) * stride);
    }
    data = fan;
    vertex_count = count * 3;
  }
  if (!SendVertices(data)) return kD3DERR_INVALIDCALL;
  if (glsl ? !SendGlslConstants() : !SendUniforms(layout->screen_space, shader_program.has_value()))
    return kD3DERR_INVALIDCALL;
  const int program =
      glsl ? GlslProgramFor(*glsl) : ProgramFor(KeyOf(*layout, shader_program ? &*shader_program : nullptr));
  gpu::DrawState state;
  if (program < 0 || !BuildDrawState(state, program)) return kD3DERR_INVALIDCALL;
  // Takes the place of the fixed-function block that BuildDrawState put at 0; the GLSL programs
  // read their own two buffers instead.
  if (glsl) state.constants[0] = d.glsl_constants, state.constants[1] = d.glsl_view;
  // The attributes keep their FVF offsets, but the step between vertices is the caller's stride,
  // padding included.
  layout->layout.buffer = d.vertices;
  layout->layout.stride = static_cast<int>(stride);
  const gpu::DrawRange range{topology, 0, static_cast<int>(vertex_count), 0};
  return gpu::Draw(state, layout->layout, range) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

// Model programs: the built-in model shaders' descriptors "model9.vs NAME=VALUE ..." and "model9.ps ...", the
// model drawing's two templates with those definitions, drawn from a vertex declaration and the bound buffers.
// Besides the fixed-function block (whose lights carry their type in cone.w), they read the float registers of
// both stages and the few render states that their templates take as values.
extern const char* const g_ModelGlslD3D9Vertex;
extern const char* const g_ModelGlslD3D9Pixel;

namespace {

// Makes one stage's source from its descriptor in the way GlslFragment does, but for one given
// template. The descriptor has to be `name` alone or `name` followed by a space, so a longer name
// that merely starts the same is refused. A null shader gives nothing, which makes the draw
// require both stages.
[[nodiscard]] std::optional<std::string> ModelSource(const IDirect3DShader9* shader, const char* name,
                                                     const char* body) {
  if (!shader) return std::nullopt;
  const std::string text(reinterpret_cast<const char*>(shader->code.data()), shader->code.size());
  const std::string head = std::string(name) + ' ';
  if (!text.starts_with(head) && text != name) return std::nullopt;
  std::string source = "#version 330 core\n";
  // For the bare name the text is one character shorter than the head with its space; the smaller
  // length ends the loop at once and leaves the template without definitions.
  size_t at = std::min(text.size(), head.size());
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    const size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    for (const char c : word)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '=' && c != '-') return std::nullopt;
    source += "#define " + word.substr(0, equals) + " " + word.substr(equals + 1) + "\n";
    at = end;
  }
  return source + body;
}

constexpr int kModelVertexRegisters = 256, kModelPixelRegisters = 224;
// Uploaded byte for byte as the D3D9Registers block, so order and sizes have to match the
// templates. It consists of four-component vectors throughout, which std140 packs without gaps:
// 256 + 224 + 2 vectors of 16 bytes, 7712 bytes in all.
struct ModelRegisterBlock {
  std::array<std::array<uint32_t, 4>, kModelVertexRegisters> vertex{};
  std::array<std::array<uint32_t, 4>, kModelPixelRegisters> pixel{};
  std::array<float, 4> alpha{};    // Alpha-test function (0 off) and reference 0-1.
  std::array<float, 4> sources{};  // Diffuse and specular from the vertex colours, specular on, lighting on.
};

// Attribute slots by declaration usage: those of the fixed-function programs, then tangent space and blending.
[[nodiscard]] std::optional<int> ModelAttributeSlot(const D3DVERTEXELEMENT9& e) {
  // An element without a slot here is left out of the layout rather than failing the draw. Texture
  // coordinates end at slot 6 because 7 belongs to the normal.
  switch (e.Usage) {
    case D3DDECLUSAGE::POSITION:
      return e.UsageIndex == 0 ? std::optional{0} : std::nullopt;
    case D3DDECLUSAGE::COLOR:
      return e.UsageIndex < 2 ? std::optional{1 + e.UsageIndex} : std::nullopt;
    case D3DDECLUSAGE::TEXCOORD:
      return e.UsageIndex < 4 ? std::optional{3 + e.UsageIndex} : std::nullopt;
    case D3DDECLUSAGE::NORMAL:
      return 7;
    case D3DDECLUSAGE::TANGENT:
      return 8;
    case D3DDECLUSAGE::BINORMAL:
      return 9;
    case D3DDECLUSAGE::BLENDINDICES:
      return e.UsageIndex < 2 ? std::optional{10 + e.UsageIndex} : std::nullopt;
    case D3DDECLUSAGE::BLENDWEIGHT:
      return e.UsageIndex < 2 ? std::optional{12 + e.UsageIndex} : std::nullopt;
    default:
      return std::nullopt;
  }
}

// `offset` is where the stream starts in its buffer. It is added to each element here, since the
// layout is given just a buffer and a stride.
[[nodiscard]] std::optional<gpu::Attribute> ModelAttribute(const D3DVERTEXELEMENT9& e, uint32_t offset) {
  const int at = static_cast<int>(e.Offset + offset);
  switch (e.Type) {
    case D3DDECLTYPE::FLOAT1:
    case D3DDECLTYPE::FLOAT2:
    case D3DDECLTYPE::FLOAT3:
    case D3DDECLTYPE::FLOAT4:
      // The float types are numbered from 0, so the type plus one is the component count: FLOAT3
      // is 2 and gives three.
      return gpu::Attribute{true, gpu::AttributeType::Float, e.Type + 1, at};
    case D3DDECLTYPE::D3DCOLOR:
      return gpu::Attribute{true, gpu::AttributeType::UnsignedByteNormalisedBgra, 4, at};
    case D3DDECLTYPE::UBYTE4:  // The templates scale the bytes back up.
      return gpu::Attribute{true, gpu::AttributeType::UnsignedByteNormalised, 4, at};
    default:
      return std::nullopt;
  }
}

// Both sources form the key, as either stage can change by itself. The fixed-function block is at
// binding point 0 and the registers at 1; the samplers tex0 to tex10 cover the fixed stages and
// the shadow maps.
[[nodiscard]] int ModelProgramFor(const std::string& vertex, const std::string& pixel) {
  return CachedProgram("model9:" + vertex + '\n' + pixel, vertex.c_str(), pixel.c_str(),
                       {kD3D9FixedBlock, "D3D9Registers"}, "tex", kD3D9ModelTextureStages);
}

// Copies the float registers of both stages as raw bits, along with the render states the model
// templates read as values. Since those states are data here and not part of the key, changing
// them builds no new program. The two register stores have to hold at least 256 and 224 entries,
// as the copies do not check.
[[nodiscard]] bool SendModelRegisters() {
  auto& d = g_Device;
  ModelRegisterBlock block;
  std::copy_n(d.constants[0].begin(), kModelVertexRegisters, block.vertex.begin());
  std::copy_n(d.constants[3].begin(), kModelPixelRegisters, block.pixel.begin());
  block.alpha = {d.render[D3DRS::ALPHATESTENABLE] ? static_cast<float>(d.render[D3DRS::ALPHAFUNC]) : 0.0f,
                 static_cast<float>(d.render[D3DRS::ALPHAREF] & 0xff) / 255.0f, 0.0f, 0.0f};
  block.sources = {d.render[D3DRS::DIFFUSEMATERIALSOURCE] == 1 ? 1.0f : 0.0f,
                   d.render[D3DRS::SPECULARMATERIALSOURCE] == 2 ? 1.0f : 0.0f,  // The vertices' second colour.
                   d.render[D3DRS::SPECULARENABLE] ? 1.0f : 0.0f, d.render[D3DRS::LIGHTING] ? 1.0f : 0.0f};
  if (d.model_registers < 0) d.model_registers = gpu::CreateBuffer(gpu::BufferKind::Constant, sizeof block, {});
  return d.model_registers >= 0 && gpu::UpdateBuffer(d.model_registers, 0, std::as_bytes(std::span{&block, 1}));
}

}  // namespace

// Draws straight from the bound GPU buffers, so no vertex data is sent, just constants. The
// shaders' descriptors, the declaration and the index range are checked before anything is
// uploaded.
HRESULT D3D9Api_DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t base_vertex, uint32_t, uint32_t,
                                     uint32_t start_index, uint32_t count) {
  auto& d = g_Device;
  if (!d.open || type != D3DPRIMITIVETYPE::TRIANGLELIST || count == 0 || !d.declaration || !d.stream ||
      d.stream->gpu < 0 || !d.indices || d.indices->gpu < 0)
    return kD3DERR_INVALIDCALL;
  const auto vertex = ModelSource(d.vertex_shader, "model9.vs", g_ModelGlslD3D9Vertex);
  const auto pixel = ModelSource(d.pixel_shader, "model9.ps", g_ModelGlslD3D9Pixel);
  if (!vertex || !pixel) return kD3DERR_INVALIDCALL;
  gpu::VertexLayout layout;
  for (const D3DVERTEXELEMENT9& e : d.declaration->elements) {
    const auto slot = ModelAttributeSlot(e);
    const auto attribute = ModelAttribute(e, d.stream_offset);
    // Elements with an unknown usage or type are skipped, and their attribute stays off.
    if (slot && attribute) layout.attributes[static_cast<size_t>(*slot)] = *attribute;
  }
  // Counted in 64 bits so that a large start or count cannot wrap round and pass the check. Start
  // 6 with 10 triangles ends at index 36, which needs 72 bytes of 16-bit indices.
  const uint64_t end_index = uint64_t{start_index} + uint64_t{count} * 3;
  const uint32_t index_bytes = d.indices->format == D3DFORMAT::INDEX32 ? 4 : 2;
  if (end_index * index_bytes > d.indices->memory.size()) return kD3DERR_INVALIDCALL;
  // The model programs read the fixed-function block too, with the full transforms and lights and
  // the factor from the render state. This has to come before BuildDrawState, which copies the
  // block's buffer handle.
  if (!SendUniforms(false, false) || !SendModelRegisters()) return kD3DERR_INVALIDCALL;
  const int program = ModelProgramFor(*vertex, *pixel);
  gpu::DrawState state;
  if (program < 0 || !BuildDrawState(state, program)) return kD3DERR_INVALIDCALL;
  // BuildDrawState covers just the fixed-function stages; the shadow maps after them are added
  // here.
  for (int i = kD3D9FixedStages; i < kD3D9ModelTextureStages; ++i) {
    const auto* texture = d.textures[static_cast<size_t>(i)];
    state.textures[static_cast<size_t>(i)] = texture ? texture->gpu : -1;
    state.sampling[static_cast<size_t>(i)] = SamplingOf(i);
  }
  state.constants[1] = d.model_registers;
  layout.buffer = d.stream->gpu;
  layout.stride = static_cast<int>(d.stream_stride);
  layout.index_buffer = d.indices->gpu;
  layout.index_bytes = static_cast<int>(index_bytes);
  // The start is counted in indices, not bytes, and the GPU service adds `base_vertex` to each
  // index.
  const gpu::DrawRange range{gpu::Topology::Triangles, static_cast<int>(start_index), static_cast<int>(count * 3),
                             base_vertex};
  return gpu::Draw(state, layout, range) ? kD3D_OK : kD3DERR_INVALIDCALL;
}

// Turns the indexed draw into a plain one by copying one vertex per index, so shared vertices are
// repeated in the copy. The device state, the FVF and the shaders are checked by
// D3D9Api_DrawPrimitiveUP at the end.
HRESULT D3D9Api_DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t min_index, uint32_t vertex_count, uint32_t count,
                                       const void* indices, D3DFORMAT index_format, const void* vertices,
                                       uint32_t stride) {
  if (!indices || !vertices || count == 0) return kD3DERR_INVALIDCALL;
  if (index_format != D3DFORMAT::INDEX16 && index_format != D3DFORMAT::INDEX32) return kD3DERR_INVALIDCALL;
  uint32_t index_count = 0;
  // The counts match the vertex counts of the plain draw for the same type, which will read
  // exactly this many gathered vertices. A fan stays a fan here and is split into triangles there.
  switch (type) {
    case D3DPRIMITIVETYPE::POINTLIST:
      index_count = count;
      break;
    case D3DPRIMITIVETYPE::LINELIST:
      index_count = count * 2;
      break;
    case D3DPRIMITIVETYPE::LINESTRIP:
      index_count = count + 1;
      break;
    case D3DPRIMITIVETYPE::TRIANGLELIST:
      index_count = count * 3;
      break;
    case D3DPRIMITIVETYPE::TRIANGLESTRIP:
    case D3DPRIMITIVETYPE::TRIANGLEFAN:
      index_count = count + 2;
      break;
  }
  // The caller's vertices are gathered in index order and drawn as they come: an index outside the vertices
  // the caller named is refused rather than read past them.
  const auto* from = static_cast<const std::byte*>(vertices);
  std::vector<std::byte> gathered;
  gathered.reserve(static_cast<size_t>(index_count) * stride);
  for (uint32_t i = 0; i < index_count; ++i) {
    uint32_t index = 0;
    if (index_format == D3DFORMAT::INDEX16) {
      index = static_cast<const uint16_t*>(indices)[i];
    } else {
      index = static_cast<const uint32_t*>(indices)[i];
    }
    // Indices count from the start of `vertices`, not from `min_index`: a minimum of 4 with 4
    // vertices allows 4 to 7, and index 4 reads the fifth vertex. One index out of range refuses
    // the whole draw before anything is sent.
    if (index < min_index || index >= min_index + vertex_count) return kD3DERR_INVALIDCALL;
    gathered.insert(gathered.end(), from + static_cast<size_t>(index) * stride,
                    from + static_cast<size_t>(index + 1) * stride);
  }
  // The copy has to last just for this call, which sends the vertices to the GPU buffer before it
  // returns.
  return D3D9Api_DrawPrimitiveUP(type, count, gathered.data(), stride);
}

}  // namespace ReZev
