/*
 * Holds the blend rows and builds the texture-stage programs that the blend refresh copies and
 * sends to the device. Build splits a program index into a Key, and one of four functions, chosen
 * by the blend graph kind, appends stages to a Builder. Each stage leaves its result in the
 * current register for the next, so the order of the Stage calls is the calculation itself. The
 * table is filled on the first lookup and only read afterwards, while an untextured program is
 * made anew on each call.
 */
#include "library/d3d9/d3d9_blend_programs.h"

#include <cstddef>

#include "library/d3d9/d3d9_types.h"

namespace ReZev {
namespace {

// The refresh skips a value of -1, so rows with blending off leave the device's factors alone.
constexpr int8_t kKeep = -1;
using namespace D3DBLEND;
constexpr int8_t kAdd = D3DBLENDOP::ADD, kRevSub = D3DBLENDOP::REVSUBTRACT;

// clang-format off
constexpr std::array<D3D9BlendRow, kD3D9BlendModes> kBlendTable{{
    // category, enable, src, dest, op, separate alpha, src alpha, dest alpha, op alpha, default alpha test
    {0, 0, kKeep, kKeep, kAdd, 0, kKeep, kKeep, kAdd, 1},                      // 0
    {0, 1, SRCALPHA, INVSRCALPHA, kAdd, 0, SRCALPHA, INVSRCALPHA, kAdd, 1},   // 1
    {0, 1, SRCALPHA, ONE, kAdd, 0, SRCALPHA, ONE, kAdd, 1},                   // 2
    {0, 1, INVDESTCOLOR, ZERO, kAdd, 0, INVDESTALPHA, ZERO, kAdd, 1},         // 3
    {0, 1, ZERO, SRCCOLOR, kAdd, 0, ZERO, SRCALPHA, kAdd, 0},                 // 4
    {0, 1, SRCALPHA, ONE, kAdd, 0, SRCALPHA, ONE, kAdd, 1},                   // 5
    {0, 0, kKeep, kKeep, kAdd, 0, kKeep, kKeep, kAdd, 1},                     // 6
    {0, 0, kKeep, kKeep, kAdd, 0, kKeep, kKeep, kAdd, 1},                     // 7
    {0, 1, ZERO, ONE, kAdd, 0, ZERO, ONE, kAdd, 0},                           // 8
    {0, 1, INVDESTCOLOR, ZERO, kAdd, 0, INVDESTALPHA, ZERO, kAdd, 0},         // 9
    {2, 1, SRCALPHA, INVSRCALPHA, kAdd, 0, SRCALPHA, INVSRCALPHA, kAdd, 1},   // 10
    {1, 1, ZERO, SRCCOLOR, kAdd, 0, ZERO, SRCALPHA, kAdd, 1},                 // 11
    {3, 1, SRCALPHA, INVSRCALPHA, kAdd, 0, SRCALPHA, INVSRCALPHA, kAdd, 1},   // 12
    {3, 1, SRCALPHA, ONE, kAdd, 0, SRCALPHA, ONE, kAdd, 1},                   // 13
    {0, 1, ONE, ZERO, kAdd, 0, ONE, ZERO, kAdd, 0},                           // 14
    {0, 1, ONE, INVSRCALPHA, kAdd, 0, ONE, INVSRCALPHA, kAdd, 0},             // 15
    {0, 1, SRCALPHA, ONE, kRevSub, 0, SRCALPHA, ONE, kRevSub, 1},             // 16
    {4, 1, ONE, INVSRCALPHA, kAdd, 0, ONE, INVSRCALPHA, kAdd, 1},             // 17
    {4, 1, ONE, ONE, kAdd, 0, ONE, ONE, kAdd, 1},                             // 18
    {4, 1, ONE, ONE, kRevSub, 0, ONE, ONE, kRevSub, 1},                       // 19
    {5, 1, ONE, INVSRCALPHA, kAdd, 0, ONE, INVSRCALPHA, kAdd, 1},             // 20
    {6, 1, ONE, INVSRCALPHA, kAdd, 0, ONE, INVSRCALPHA, kAdd, 1},             // 21
    {6, 1, ONE, ONE, kAdd, 0, ONE, ONE, kAdd, 1},                             // 22
    {0, 1, ZERO, ZERO, kAdd, 0, ZERO, ZERO, kAdd, 0},                         // 23
    {0, 1, ONE, INVSRCALPHA, kAdd, 0, ONE, INVSRCALPHA, kAdd, 0},             // 24
    {0, 1, ONE, ONE, kAdd, 0, ZERO, ONE, kAdd, 0},                            // 25
    {0, 1, DESTCOLOR, INVSRCALPHA, kAdd, 1, ZERO, ONE, kAdd, 0},              // 26
    {0, 1, ZERO, INVSRCCOLOR, kAdd, 1, ZERO, INVSRCALPHA, kAdd, 0},           // 27
    {0, 1, SRCALPHA, INVSRCALPHA, kAdd, 1, ONE, INVSRCALPHA, kAdd, 0},        // 28
    {0, 1, SRCALPHA, ONE, kAdd, 1, ONE, ONE, kAdd, 0},                        // 29
    {0, 1, DESTCOLOR, INVSRCALPHA, kAdd, 1, INVSRCALPHA, INVSRCALPHA, kAdd, 0},  // 30
    {0, 1, ONE, INVSRCCOLOR, kAdd, 1, INVSRCCOLOR, INVSRCCOLOR, kAdd, 0},     // 31
    {0, 1, SRCALPHA, INVSRCALPHA, kAdd, 0, SRCALPHA, INVSRCALPHA, kAdd, 0},   // 32
}};
// clang-format on

constexpr std::array<int8_t, 11> kCustomFactors{ZERO,      ONE,          SRCCOLOR,   INVSRCCOLOR,
                                                SRCALPHA,  INVSRCALPHA,  DESTCOLOR,  INVDESTCOLOR,
                                                DESTALPHA, INVDESTALPHA, SRCALPHASAT};
constexpr std::array<int8_t, 5> kCustomOps{D3DBLENDOP::ADD, D3DBLENDOP::SUBTRACT, D3DBLENDOP::REVSUBTRACT,
                                           D3DBLENDOP::MIN, D3DBLENDOP::MAX};

// Building the programs from their rules. An operation with its two arguments; -1 where it reads none.
struct Op {
  int16_t op, arg1 = -1, arg2 = -1;
};

// T is the texture bound to the stage being written, so T in two stages reads two textures. C is
// the result of the stage before.
constexpr int16_t T = D3DTA::TEXTURE, D = D3DTA::DIFFUSE, C = D3DTA::CURRENT, F = D3DTA::TFACTOR, S = D3DTA::SPECULAR;
// Inv and Rep set flag bits on an argument: Inv reads it as one minus its value, Rep reads its
// alpha in every colour channel.
[[nodiscard]] constexpr int16_t Inv(int16_t x) { return static_cast<int16_t>(x | D3DTA::COMPLEMENT); }
[[nodiscard]] constexpr int16_t Rep(int16_t x) { return static_cast<int16_t>(x | D3DTA::ALPHAREPLICATE); }
[[nodiscard]] constexpr Op Select1(int16_t x) { return {D3DTOP::SELECTARG1, x}; }
// The first argument stays -1, so the refresh does not send it.
[[nodiscard]] constexpr Op Select2(int16_t x) { return {D3DTOP::SELECTARG2, -1, x}; }
[[nodiscard]] constexpr Op Mul(int16_t a, int16_t b) { return {D3DTOP::MODULATE, a, b}; }
// Multiplies and then scales by four: 0.5 and 0.25 give 0.5.
[[nodiscard]] constexpr Op Mul4(int16_t a, int16_t b) { return {D3DTOP::MODULATE4X, a, b}; }
[[nodiscard]] constexpr Op Add(int16_t a, int16_t b) { return {D3DTOP::ADD, a, b}; }
[[nodiscard]] constexpr Op Sub(int16_t a, int16_t b) { return {D3DTOP::SUBTRACT, a, b}; }

struct Builder {
  D3D9StageProgram program{};
  int count = 0;
  void Stage(int texcoord, Op alpha, Op colour) {
    // Programs must fit in 16 stages. The longest built here, a category 6 graph of kind 0 with
    // blending, takes six.
    auto& stage = program[static_cast<std::size_t>(count++)];
    stage.texcoord_index = texcoord;
    stage.result_temp = 0;
    stage.alpha_op = alpha.op, stage.alpha_arg1 = alpha.arg1, stage.alpha_arg2 = alpha.arg2;
    stage.colour_op = colour.op, stage.colour_arg1 = colour.arg1, stage.colour_arg2 = colour.arg2;
  }
};

// The program's inputs, from its index.
struct Key {
  int category, graph, vertex_colour, blend, alpha_source;
  // Whether the premultiply stage ends the program.
  bool Premultiplies() const {
    // With blending but no vertex colour, these categories already multiply by the vertex alpha in
    // their colour stage. With both, that stage multiplies by the vertex colour, so the alpha
    // needs a stage of its own.
    if (category == 4 || category == 5) return vertex_colour && blend;
    return category == 6 && blend;
  }
};

// The texture colour of a source x in the key's category.
[[nodiscard]] Op TextureColour(const Key& key, int16_t x) {
  switch (key.category) {
    case 2:
      x = Inv(x);
      [[fallthrough]];
    case 0:
    case 1:
      return key.vertex_colour ? Mul(x, D) : Select1(x);
    case 3:
    case 6:
      return Mul4(x, D);
    case 5:
      x = Inv(x);
      [[fallthrough]];
    default:  // 4
      if (key.vertex_colour) return Mul(x, D);
      return key.blend ? Mul(x, Rep(D)) : Select1(x);
  }
}

void Premultiply(Builder& out, const Key& key) {
  if (key.Premultiplies()) out.Stage(0, Select1(C), Mul(C, Rep(D)));
}

void WithoutGraph(Builder& out, const Key& key) {
  const Op alpha = key.alpha_source == 0 ? Select2(D) : key.blend ? Mul(T, D) : Select1(T);
  out.Stage(0, alpha, TextureColour(key, T));
  // Fades from the texture colour to the texture factor as alpha falls. The refresh keeps the
  // factor white here, so at alpha 0 the result is white, and the row of mode 11, which multiplies
  // the target by the source colour, leaves the target unchanged.
  if (key.category == 1) out.Stage(1, Select1(C), {D3DTOP::BLENDCURRENTALPHA, C, F});
  Premultiply(out, key);
}

void WipeGraph(Builder& out, const Key& key) {
  const int c = key.category;
  if (c == 3 || c == 6) {
    out.Stage(1, Select1(T), Select1(T));
    out.Stage(0, Sub(C, T), Sub(C, T));
    out.Stage(0, Mul(C, F), Mul(C, F));
    out.Stage(0, Add(C, T), Add(C, T));
    out.Stage(0, Mul(C, D), Mul4(C, D));
    Premultiply(out, key);
    return;
  }
  out.Stage(0, Select1(T), Select1(T));
  // The factor's alpha weighs the blend graph on stage 0 against the texture on stage 1. A blend
  // value of 64 gives about a quarter graph and three quarters texture; 255 gives the graph alone.
  out.Stage(1, {D3DTOP::BLENDFACTORALPHA, C, T}, {D3DTOP::BLENDFACTORALPHA, C, T});
  const bool v = key.vertex_colour, b = key.blend;
  switch (c) {
    case 0:
      if (v || b) out.Stage(0, Mul(C, D), Mul(C, D));
      break;
    case 2:
      out.Stage(0, Mul(C, D), Mul(Inv(C), D));
      break;
    case 4:
      if (v || b) out.Stage(0, Mul(C, D), v ? Mul(C, D) : Mul(C, Rep(D)));
      break;
    default:  // 5
      // Blending alone multiplies by the vertex alpha here, and Premultiply then adds nothing.
      // With vertex colour as well, Premultiply adds the alpha as a fourth stage.
      out.Stage(0, Mul(C, D), !v && b ? Mul(Inv(C), Rep(D)) : Mul(Inv(C), D));
      break;
  }
  Premultiply(out, key);
}

void BorderGraph(Builder& out, const Key& key) {
  // Every program of this kind adds the texture factor's alpha to the graph's: MODULATE here would make the
  // wipe ignore its blend graph whenever the border range is at most 1.
  out.Stage(0, Add(T, F), Select2(D));
  // Premultiplies is true only with blending, so the colour multiply can share the stage that
  // applies the vertex alpha below and is never lost when that stage is left out.
  const Op q = key.Premultiplies() ? Mul(C, Rep(D)) : Select1(C);
  switch (key.alpha_source) {
    case 0:
      out.Stage(1, Mul(C, D), TextureColour(key, T));
      Premultiply(out, key);
      break;
    case 1:
      // This extra stage moves the texture to the third stage, where the refresh binds it when the
      // texture has an alpha channel. For a border range above 1 the refresh also replaces this
      // stage's alpha operation with the one that scales the graph's value, so the second stage
      // must keep that role.
      out.Stage(1, Mul(S, C), Select1(C));
      out.Stage(1, Mul(T, C), TextureColour(key, T));
      if (key.blend) out.Stage(0, Mul(D, C), q);
      break;
    default:
      out.Stage(1, Mul(T, C), TextureColour(key, T));
      if (key.blend) out.Stage(1, Mul(D, C), q);
      break;
  }
}

void MaskGraph(Builder& out, const Key& key) {
  const int c = key.category;
  const bool v = key.vertex_colour, b = key.blend;
  const int f = c == 0 || c == 4 ? 1 : 0;
  out.Stage(f, Select1(T), c == 4 && b ? Mul(T, Rep(D)) : Select1(T));
  // Without vertex colour or blending, the vertex alpha is not needed, so the colour multiply
  // shares the mask's stage and the program ends after two.
  if ((c == 3 || c == 6) && !v && !b) {
    out.Stage(1 - f, Mul(C, T), Mul4(C, D));
    return;
  }
  out.Stage(1 - f, Mul(C, T), Select1(C));
  switch (c) {
    case 0:
    case 4:
      // Category 4 with blending has already taken the vertex alpha on the first stage: no premultiply follows.
      if (v || b) out.Stage(0, Mul(C, D), Mul(C, D));
      return;
    case 2:
    case 5:
      out.Stage(0, Mul(C, D), Mul(Inv(C), D));
      // The stage before used the vertex colour, not its alpha, so blending alone calls for this
      // step. Premultiply would also demand vertex colour.
      if (c == 5 && b) out.Stage(0, Select1(C), Mul(C, Rep(D)));
      return;
    default:  // 3 and 6
      out.Stage(0, Mul(C, D), Mul4(C, D));
      break;
  }
  Premultiply(out, key);
}

[[nodiscard]] D3D9StageProgram Build(int index) {
  // Undoes D3D9StageProgramIndex, and the two must change together. Index 100 gives category 2,
  // graph -1, no vertex colour, blending on and alpha source 1: 96 + 0 + 0 + 3 + 1.
  const Key key{index / 48, (index / 12) % 4 - 1, (index / 6) % 2, (index / 3) % 2, index % 3};
  Builder out;
  if (key.category == 1 && key.graph >= 0) {  // Not drawn with a blend graph.
    out.program[0].texture = 0;
    return out.program;
  }
  switch (key.graph) {
    case -1:
      WithoutGraph(out, key);
      break;
    case 0:
      WipeGraph(out, key);
      break;
    case 1:
      BorderGraph(out, key);
      break;
    default:
      MaskGraph(out, key);
      break;
  }
  // Stage does not write this field, so the count is stored once the last stage is in. The refresh
  // reads it and then resets its own copy to -1.
  out.program[0].texture = out.count;
  return out.program;
}

struct Programs {
  std::array<D3D9StageProgram, kD3D9StagePrograms> table;
  Programs() {
    for (int i = 0; i < kD3D9StagePrograms; ++i) table[static_cast<std::size_t>(i)] = Build(i);
  }
};

}  // namespace

const D3D9BlendRow& D3D9BlendTableRow(int mode) {
  // An unknown mode draws as mode 0, with blending off. Row 32 is only a base for the custom mode:
  // the refresh overwrites its enable flag, factors and operations, but keeps its category and
  // separate alpha flag.
  if (mode < 0 || mode >= kD3D9BlendModes) mode = 0;
  return kBlendTable[static_cast<std::size_t>(mode)];
}

int D3D9CustomBlendFactor(int code) {
  return code >= 0 && code < static_cast<int>(kCustomFactors.size()) ? kCustomFactors[static_cast<std::size_t>(code)]
                                                                     : -1;
}

int D3D9CustomBlendOp(int code) {
  return code >= 0 && code < static_cast<int>(kCustomOps.size()) ? kCustomOps[static_cast<std::size_t>(code)] : -1;
}

// The reference stays valid until the program exits and points into the shared table, so a caller
// that adjusts a stage must copy the program first.
const D3D9StageProgram& D3D9StageProgramOf(int index) {
  static const Programs programs;
  static const D3D9StageProgram empty = [] {
    D3D9StageProgram none{};
    // The default of -1 would not be a stage count.
    none[0].texture = 0;
    return none;
  }();
  if (index < 0 || index >= kD3D9StagePrograms) return empty;
  return programs.table[static_cast<std::size_t>(index)];
}

D3D9StageProgram D3D9UntexturedStageProgram(int category) {
  using namespace D3DTOP;
  // These names hide the ones above: Inv and Rep are plain flags here, combined with |, not
  // functions.
  constexpr int16_t D = D3DTA::DIFFUSE, F = D3DTA::TFACTOR, C = D3DTA::CURRENT;
  constexpr int16_t Inv = D3DTA::COMPLEMENT, Rep = D3DTA::ALPHAREPLICATE;
  // The four-times-bright categories multiply the vertex colour by the graphics core's white texture, which the
  // blend refresh binds to stage 0.
  constexpr int16_t white = D3DTA::TEXTURE;
  D3D9StageProgram program{};
  auto stage = [&](int n, int16_t op, int16_t a1, int16_t a2) {
    auto& s = program[static_cast<size_t>(n)];
    s.texcoord_index = 0, s.result_temp = 0;
    s.alpha_op = SELECTARG2, s.alpha_arg2 = D;
    s.colour_op = op, s.colour_arg1 = a1, s.colour_arg2 = a2;
    // The last call sets the count, so stages must be given in rising order.
    program[0].texture = n + 1;
  };
  switch (category) {
    case 0:
      stage(0, SELECTARG2, -1, D);
      break;
    case 1:
      stage(0, BLENDDIFFUSEALPHA, D, F);
      break;
    case 2:
      stage(0, SELECTARG1, D | Inv, -1);
      break;
    case 3:
      // White must be the first argument, since the refresh replaces colour_arg1 when there is no
      // white texture yet.
      stage(0, MODULATE4X, white, D);
      break;
    case 4:
      stage(0, MODULATE, D, D | Rep);
      break;
    case 5:
      stage(0, MODULATE, D | Inv, D | Rep);
      break;
    default:
      stage(0, MODULATE4X, white, D);
      // A stage multiplies only two arguments, so the vertex alpha takes a second one.
      stage(1, MODULATE, C, D | Rep);
      break;
  }
  return program;
}

}  // namespace ReZev
