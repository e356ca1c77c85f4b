#pragma once

// The Direct3D 9 blend table (one row per library blend mode) and the 336 texture-stage programs that draw each
// blend category with or without a blend graph, vertex colour, blending and texture alpha.

#include <array>
#include <cstdint>

namespace ReZev {

/// One texture stage of a caller-built or table program; -1 in a field keeps the device's value.
struct D3D9USERBLENDSTAGE {
  int32_t texture = -1;  // A Graph or ShadowMap handle; in a program's stage 0, the stage count.
  int32_t texcoord_index = -1;
  int32_t result_temp = -1;  // 1: D3DTA_TEMP, 0: D3DTA_CURRENT.
  int16_t alpha_arg1 = -1, alpha_arg2 = -1, alpha_op = -1;
  int16_t colour_arg1 = -1, colour_arg2 = -1, colour_op = -1;
  bool operator==(const D3D9USERBLENDSTAGE&) const = default;
};
static_assert(sizeof(D3D9USERBLENDSTAGE) == 24);

inline constexpr int kD3D9MaxStages = 16;

/// A caller's description of texture stages and blending, handed to the blend refresh.
struct D3D9USERBLEND {
  int32_t alpha_test_enable = 0, alpha_ref = 0, alpha_func = 0;
  int32_t blend_enable = 0, separate_alpha = 0;
  int32_t texture_factor = -1;
  int32_t src = -1, dest = -1, op = -1;
  int32_t src_alpha = -1, dest_alpha = -1, op_alpha = -1;
  int32_t stage_count = 0;
  std::array<D3D9USERBLENDSTAGE, kD3D9MaxStages> stages{};
};

/// A row of the blend table; -1 keeps the render state as it is.
struct D3D9BlendRow {
  int8_t category;
  int8_t enable;
  int8_t src, dest, op;
  int8_t separate_alpha;
  int8_t src_alpha, dest_alpha, op_alpha;
  int8_t default_alpha_test;
};

inline constexpr int kD3D9BlendModes = 33;
inline constexpr int kD3D9BlendCustom = 32;
[[nodiscard]] const D3D9BlendRow& D3D9BlendTableRow(int mode);

/// The custom mode's library codes 0..10 as D3DBLEND values, and its operation codes 0..4 as D3DBLENDOP values;
/// -1 for a code outside the table.
[[nodiscard]] int D3D9CustomBlendFactor(int code);
[[nodiscard]] int D3D9CustomBlendOp(int code);

/// The stage program index of a blend category (0..6), blend graph (-1 none, else its kind 0..2), vertex colour,
/// alpha blending and alpha source (0 vertex alpha, 1 texture alpha, 2 transparent colour).
[[nodiscard]] constexpr int D3D9StageProgramIndex(int category, int blend_graph_kind, int vertex_colour, int blend,
                                                  int alpha_source) {
  return 48 * category + 12 * (blend_graph_kind + 1) + 6 * vertex_colour + 3 * blend + alpha_source;
}
inline constexpr int kD3D9StagePrograms = 336;

/// A stage program: up to 16 stages, stage 0's texture field holding their number. Textures come from the refresh.
using D3D9StageProgram = std::array<D3D9USERBLENDSTAGE, kD3D9MaxStages>;
/// The program of `index` (0..335); an index outside the table gives an empty program.
[[nodiscard]] const D3D9StageProgram& D3D9StageProgramOf(int index);
/// The program of untextured drawing in blend category `category` (0..6), from the vertex colour alone.
[[nodiscard]] D3D9StageProgram D3D9UntexturedStageProgram(int category);

}  // namespace ReZev
