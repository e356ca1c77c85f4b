#include "library/d3d9/d3d9_blend_programs.h"

#include <gtest/gtest.h>

#include "library/d3d9/d3d9_types.h"

namespace ReZev {
namespace {

constexpr int T = D3DTA::TEXTURE, D = D3DTA::DIFFUSE, C = D3DTA::CURRENT, F = D3DTA::TFACTOR;

D3D9USERBLENDSTAGE Stage(int texcoord, int aop, int a1, int a2, int cop, int c1, int c2) {
  D3D9USERBLENDSTAGE s;
  s.texcoord_index = texcoord;
  s.result_temp = 0;
  s.alpha_op = static_cast<int16_t>(aop), s.alpha_arg1 = static_cast<int16_t>(a1),
  s.alpha_arg2 = static_cast<int16_t>(a2);
  s.colour_op = static_cast<int16_t>(cop), s.colour_arg1 = static_cast<int16_t>(c1),
  s.colour_arg2 = static_cast<int16_t>(c2);
  return s;
}

// Compares a stage's operations and the arguments they read; MODULATE and ADD may take theirs in either order.
void ExpectStage(const D3D9USERBLENDSTAGE& got, const D3D9USERBLENDSTAGE& want, int index, int stage) {
  SCOPED_TRACE(testing::Message() << "program " << index << " stage " << stage);
  EXPECT_EQ(got.texcoord_index, want.texcoord_index);
  auto args = [](int op, int a1, int a2) {
    if (op == D3DTOP::SELECTARG1) return std::pair{a1, -1};
    if (op == D3DTOP::SELECTARG2) return std::pair{-1, a2};
    if ((op == D3DTOP::MODULATE || op == D3DTOP::ADD) && a1 > a2) return std::pair{a2, a1};
    return std::pair{a1, a2};
  };
  EXPECT_EQ(got.alpha_op, want.alpha_op);
  EXPECT_EQ(args(got.alpha_op, got.alpha_arg1, got.alpha_arg2), args(want.alpha_op, want.alpha_arg1, want.alpha_arg2));
  EXPECT_EQ(got.colour_op, want.colour_op);
  EXPECT_EQ(args(got.colour_op, got.colour_arg1, got.colour_arg2),
            args(want.colour_op, want.colour_arg1, want.colour_arg2));
}

TEST(D3D9StagePrograms, TheWorkedProgramsComeOutAsTold) {
  using namespace D3DTOP;
  struct Case {
    int index;
    std::vector<D3D9USERBLENDSTAGE> stages;
  };
  const std::vector<Case> cases{
      {0, {Stage(0, SELECTARG2, -1, D, SELECTARG1, T, -1)}},
      {10, {Stage(0, MODULATE, T, D, MODULATE, T, D)}},
      {96, {Stage(0, SELECTARG2, -1, D, SELECTARG1, T | D3DTA::COMPLEMENT, -1)}},
      // Category 1 keeps the vertex colour's alpha as the blend factor's weight.
      {D3D9StageProgramIndex(1, -1, 0, 0, 0),
       {Stage(0, SELECTARG2, -1, D, SELECTARG1, T, -1), Stage(1, SELECTARG1, C, -1, BLENDCURRENTALPHA, C, F)}},
      // Category 4 with vertex colour and blending ends with the premultiply stage.
      {D3D9StageProgramIndex(4, -1, 1, 1, 1),
       {Stage(0, MODULATE, T, D, MODULATE, T, D), Stage(0, SELECTARG1, C, -1, MODULATE, C, D | D3DTA::ALPHAREPLICATE)}},
      // The border wipe: the graph's alpha plus the texture factor's.
      {D3D9StageProgramIndex(0, 1, 0, 0, 0),
       {Stage(0, ADD, T, F, SELECTARG2, -1, D), Stage(1, MODULATE, C, D, SELECTARG1, T, -1)}},
      // A masking graph multiplies its alpha into the texture's.
      {D3D9StageProgramIndex(0, 2, 1, 0, 0),
       {Stage(1, SELECTARG1, T, -1, SELECTARG1, T, -1), Stage(0, MODULATE, C, T, SELECTARG1, C, -1),
        Stage(0, MODULATE, C, D, MODULATE, C, D)}},
      // Premultiplied drawing with a mask takes the vertex alpha once, on the first stage, and ends there.
      {D3D9StageProgramIndex(4, 2, 1, 1, 0),
       {Stage(1, SELECTARG1, T, -1, MODULATE, T, D | D3DTA::ALPHAREPLICATE),
        Stage(0, MODULATE, C, T, SELECTARG1, C, -1), Stage(0, MODULATE, C, D, MODULATE, C, D)}},
      // Four times bright with a mask and nothing else folds the brightening into the second stage.
      {D3D9StageProgramIndex(3, 2, 0, 0, 0),
       {Stage(0, SELECTARG1, T, -1, SELECTARG1, T, -1), Stage(1, MODULATE, C, T, MODULATE4X, C, D)}},
  };
  for (const auto& [index, stages] : cases) {
    const auto& program = D3D9StageProgramOf(index);
    ASSERT_EQ(program[0].texture, static_cast<int>(stages.size())) << "program " << index;
    for (size_t i = 0; i < stages.size(); ++i) ExpectStage(program[i], stages[i], index, static_cast<int>(i));
  }
}

TEST(D3D9StagePrograms, EveryBorderWipeAddsTheFactorAlphaSoTheGraphIsNeverIgnored) {
  // Programs 24 and 216 (categories 0 and 4, no vertex colour, blending or texture alpha) included.
  for (int category = 0; category < 7; ++category) {
    if (category == 1) continue;
    for (int v = 0; v < 2; ++v)
      for (int b = 0; b < 2; ++b)
        for (int h = 0; h < 3; ++h) {
          const int index = D3D9StageProgramIndex(category, 1, v, b, h);
          const auto& first = D3D9StageProgramOf(index)[0];
          EXPECT_EQ(first.alpha_op, D3DTOP::ADD) << index;
          EXPECT_EQ(std::min(first.alpha_arg1, first.alpha_arg2), T) << index;
          EXPECT_EQ(std::max(first.alpha_arg1, first.alpha_arg2), F) << index;
        }
  }
  EXPECT_EQ(D3D9StageProgramIndex(0, 1, 0, 0, 0), 24);
  EXPECT_EQ(D3D9StageProgramIndex(4, 1, 0, 0, 0), 216);
}

TEST(D3D9StagePrograms, CategoryOneHasNoBlendGraphProgramsAndEveryOtherProgramFitsSixteenStages) {
  for (int index = 0; index < kD3D9StagePrograms; ++index) {
    const auto& program = D3D9StageProgramOf(index);
    const bool graphless_one = index / 48 == 1 && (index / 12) % 4 != 0;
    if (graphless_one) {
      EXPECT_EQ(program[0].texture, 0) << index;
    } else {
      EXPECT_GE(program[0].texture, 1) << index;
      EXPECT_LE(program[0].texture, kD3D9MaxStages) << index;
    }
  }
  EXPECT_EQ(D3D9StageProgramOf(-1)[0].texture, 0);
  EXPECT_EQ(D3D9StageProgramOf(kD3D9StagePrograms)[0].texture, 0);
}

TEST(D3D9BlendTable, SubtractionIsEmulatedByRowThreeAndNativeInRowSixteen) {
  const auto& emulated = D3D9BlendTableRow(3);
  EXPECT_EQ(emulated.src, D3DBLEND::INVDESTCOLOR);
  EXPECT_EQ(emulated.dest, D3DBLEND::ZERO);
  const auto& native = D3D9BlendTableRow(16);
  EXPECT_EQ(native.op, D3DBLENDOP::REVSUBTRACT);
  EXPECT_EQ(native.src, D3DBLEND::SRCALPHA);
  EXPECT_EQ(native.dest, D3DBLEND::ONE);
  EXPECT_EQ(D3D9BlendTableRow(0).src, -1) << "mode 0 keeps the blend factors";
  EXPECT_EQ(D3D9CustomBlendFactor(10), D3DBLEND::SRCALPHASAT);
  EXPECT_EQ(D3D9CustomBlendFactor(11), -1);
  EXPECT_EQ(D3D9CustomBlendOp(4), D3DBLENDOP::MAX);
}

}  // namespace
}  // namespace ReZev
