/*
 * Checks how the built-in shader code is unpacked, how lights, fog and shadows become variant
 * numbers, and how the base shaders are made and released on a device. The light tables filled by
 * unpacking are what the selection reads, so unpacking comes first. Code, shaders and the
 * GraphicsShaderValid flag are all global; each test that changes them puts them back, by itself
 * or through the D3D9BaseShaders TearDown.
 */
#include "library/d3d9/d3d9_shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "library/d3d9/d3d9_state_cache.h"
#include "library/graphics/graphics_system.h"
#include "support/x_display.h"
#include "tests/library/d3d9/d3d9_fixture.h"

namespace ReZev {
namespace {

TEST(D3D9ShaderCode, UnpacksOnceAndNumbersOnlyNonIncreasingLightKinds) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Base_Unpack(), 1);
  const auto& code = g_D3D9ShaderCode;
  const auto& t = code.lights;
  // Every non-increasing sequence has its own number, the numbers run 0..83, and a mixed order reads as 0.
  std::set<int> numbers;
  // Each inner loop stops at the kind before it, which yields just the non-increasing sequences:
  // six lights of four kinds give 84.
  for (int k1 = 0; k1 < 4; ++k1)
    for (int k2 = 0; k2 <= k1; ++k2)
      for (int k3 = 0; k3 <= k2; ++k3)
        for (int k4 = 0; k4 <= k3; ++k4)
          for (int k5 = 0; k5 <= k4; ++k5)
            for (int k6 = 0; k6 <= k5; ++k6) {
              // The kinds are read as base-4 digits, first light highest: 3, 1, 0, 0, 0, 0 is
              // index 3 * 1024 + 1 * 256 = 3328.
              const int n = t.six[((((k1 * 4 + k2) * 4 + k3) * 4 + k4) * 4 + k5) * 4 + k6];
              numbers.insert(n);
              EXPECT_EQ(t.six_kinds[n][0], k1);
              EXPECT_EQ(t.six_kinds[n][5], k6);
            }
  // 84 different numbers with 83 as the largest leave no gap and no duplicate.
  EXPECT_EQ(numbers.size(), 84u);
  EXPECT_EQ(*numbers.rbegin(), 83);
  // Three lights of four kinds have 20 sequences, so the last one, all kind 3, is number 19.
  EXPECT_EQ(t.three[(3 * 4 + 3) * 4 + 3], 19);
  EXPECT_EQ(t.three[(1 * 4 + 3) * 4 + 0], 0) << "point then directional was never numbered";
  // With three categories instead of four kinds there are 10 sequences, numbered 0 to 9, and the
  // digits are base 3.
  EXPECT_EQ(t.category[(2 * 3 + 2) * 3 + 2], 9);
  EXPECT_EQ(t.category_kinds[9][0], 3) << "category 2 is a directional light";
  // The built-in filter table carries no codes, and reads its sizes from all 1024 bytes.
  EXPECT_EQ(code.size_block.size(), 1024u);
  for (int k = 0; k < kD3D9FilterEntries; ++k) EXPECT_EQ(code.filter_code[k], nullptr);

  ASSERT_EQ(Graphics_D3D9_ShaderCode_Base_Release(), 1);
  EXPECT_FALSE(code.unpacked);
  EXPECT_TRUE(code.decoded[0]) << "the Base64 text stays decoded";
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Base_Unpack(), 1) << "a second unpack repeats only the LZ step";
  EXPECT_EQ(code.size_block.size(), 1024u);
  (void)Graphics_D3D9_ShaderCode_Base_Release();  // Always 1: releasing what is there.
}

TEST(D3D9ShaderCode, FilterCodesFollowTheWholeTableOfSizesInEntryOrder) {
  // Entry 1 has 3 bytes of code and entry 510 has 2; all 512 sizes come first, so the codes start at byte 1024.
  std::vector<uint8_t> block(1024 + 5, 0);
  // Sizes are 16-bit with the low byte first, so entry n has its size at byte 2 * n.
  block[2 * 1] = 3;
  block[2 * 510] = 2;
  const uint8_t codes[] = {0xA1, 0xA2, 0xA3, 0xB1, 0xB2};
  std::copy(std::begin(codes), std::end(codes), block.begin() + 1024);
  std::array<const uint8_t*, kD3D9FilterEntries> code{};
  std::array<uint16_t, kD3D9FilterEntries> size{};
  ASSERT_TRUE(Graphics_D3D9_FilterCodes_Derive(block, code, size));
  // The table points into the block instead of copying, so the block must outlive it.
  EXPECT_EQ(code[1], block.data() + 1024);
  EXPECT_EQ(size[1], 3);
  // Entries without code take no room: entry 510 follows entry 1 directly, at 1024 + 3.
  EXPECT_EQ(code[510], block.data() + 1027);
  EXPECT_EQ(*code[510], 0xB1);
  EXPECT_EQ(size[510], 2);
  // A size of 0 gives a null pointer, not the address of the next entry's code.
  EXPECT_EQ(code[0], nullptr);
  EXPECT_EQ(size[0], 0);
  // Codes that would run past the block refuse the whole table.
  block[2 * 510] = 3;
  // 3 + 3 bytes are needed and 5 are there. Entry 1 would still fit, but its pointer from the
  // first call is cleared too, so no half-filled table remains.
  EXPECT_FALSE(Graphics_D3D9_FilterCodes_Derive(block, code, size));
  EXPECT_EQ(code[1], nullptr);
}

TEST(D3D9ShaderSelection, VariantNumbersFollowLightsFogAndShadows) {
  ASSERT_EQ(Graphics_D3D9_ShaderCode_Base_Unpack(), 1);
  g_GraphicsCore.GraphicsShaderValid = 1;
  D3D9ShaderSelectionInput in;
  in.lighting = 1;
  in.kinds = {3, 1, 0, 0, 0, 0};  // Directional, point.
  in.fog = 1, in.fog_mode = 3;
  in.shadow_maps = 1;
  Graphics_D3D9_Shader_UpdateSelection(in);
  const auto& t = g_D3D9ShaderCode.lights;
  const auto& s = g_D3D9Shaders;
  // There are 20 light numbers for each fog and shadow step. Here the step is 3 + 24 = 27, so the
  // light number is raised by 540 before doubling.
  EXPECT_EQ(s.lit_vertex_base, 2 * (t.three[(3 * 4 + 1) * 4 + 0] + 20 * (3 + 24 * 1)));
  // Pixel variants go by category: kinds 3, 1, 0 become categories 2, 1, 0.
  EXPECT_EQ(s.pixel_base, 2 * (t.category[(2 * 3 + 1) * 3 + 0] + 9600));
  EXPECT_EQ(s.sm3_vertex_base, 3 + 24);
  EXPECT_EQ(s.extra_lights, 0);
  // The variant numbers cover the first three lights; a kind set at index 4 shows up in
  // extra_lights, even with empty places before it.
  in.kinds[4] = 2;
  Graphics_D3D9_Shader_UpdateSelection(in);
  EXPECT_EQ(s.extra_lights, 1);
  EXPECT_EQ(Graphics_D3D9_Shader_SetupModel(-1, -1, -1, -1), 1) << "both stages left alone";
  EXPECT_EQ(Graphics_D3D9_Shader_SetupModel(10, -1, -1, -1), 0) << "no model code is built in";
  g_GraphicsCore.GraphicsShaderValid = 0;
  (void)Graphics_D3D9_ShaderCode_Base_Release();  // Always 1: releasing what is there.
}

class D3D9BaseShaders : public d3d9_test::D3D9DeviceFixture<> {
 protected:
  void SetUp() override {
    D3D9DeviceFixture::SetUp();
    if (!Ready()) return;
  }
  void TearDown() override {
    // Shaders go first, then the code they were made from, and the base TearDown comes last.
    EXPECT_EQ(Graphics_D3D9_Shader_ReleaseAll(), 0);
    (void)Graphics_D3D9_ShaderCode_Base_Release();  // Always 1: releasing what is there.
    // The switch outlives the test, so leaving it on would deny shaders to the next one.
    D3D9Api_SetShadersOff(0);
    g_GraphicsCore.GraphicsShaderValid = 0;
    D3D9DeviceFixture::TearDown();
  }
};

TEST_F(D3D9BaseShaders, EveryNamedShaderIsMadeWhenShadersAreOnAndNoneWhenOff) {
  ASSERT_EQ(Graphics_D3D9_Shader_Base_Create(), 1);
  EXPECT_EQ(g_GraphicsCore.GraphicsShaderValid, 1);
  const auto& s = g_D3D9Shaders;
  EXPECT_NE(s.base_2d, nullptr);
  for (const auto& row : s.untextured)
    for (const auto* shader : row) EXPECT_NE(shader, nullptr);
  EXPECT_NE(s.blend[3][6][1][1][1], nullptr);
  EXPECT_NE(s.mask_reverse[3], nullptr);
  // The arguments are not in index order: the first, 1, is the last index of blend, and the
  // second, 4, is its second index.
  EXPECT_EQ(Graphics_D3D9_Shader_Textured(1, 4, 0), s.blend[0][4][0][0][1]);

  // Shaders in use when they go leave the state cache holding none of them.
  ASSERT_EQ(Graphics_D3D9_StateCache_SetVertexShader(s.base_2d, 1), 0);
  ASSERT_EQ(Graphics_D3D9_StateCache_SetPixelShader(s.blend[0][4][0][0][1], 1), 0);
  EXPECT_EQ(Graphics_D3D9_Shader_ReleaseAll(), 0);
  EXPECT_EQ(g_D3D9DeviceState.vertex_shader, nullptr);
  EXPECT_EQ(g_D3D9DeviceState.pixel_shader, nullptr);

  D3D9Api_SetShadersOff(1);
  // Creation still returns 1 with shaders off, so GraphicsShaderValid is what tells whether there
  // are any.
  ASSERT_EQ(Graphics_D3D9_Shader_Base_Create(), 1);
  EXPECT_EQ(g_GraphicsCore.GraphicsShaderValid, 0);
  EXPECT_EQ(s.base_2d, nullptr) << "released and not made again";
  EXPECT_EQ(Graphics_D3D9_Shader_Textured(1, 4, 0), nullptr);
}

}  // namespace
}  // namespace ReZev
