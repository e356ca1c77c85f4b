/*
 * Checks that the element lists of the vertex declarations agree with the sizes, FVF code and
 * numbering that go with them, for the fixed kinds, the user shader vertices and the models.
 */
#include "library/d3d9/d3d9_vertex_formats.h"

#include <gtest/gtest.h>

namespace ReZev {
namespace {

TEST(D3D9VertexFormats, EachKindsDeclarationSpansItsSizeAndItsFvfCode) {
  for (int kind = 0; kind < kD3D9VertexKinds; ++kind) {
    const auto elements = D3D9KindElements(kind);
    EXPECT_EQ(D3D9ElementsSize(elements), D3D9VertexKindOf(kind).size) << kind;
  }
  EXPECT_EQ(D3D9VertexKindOf(9).fvf, 2116u);
  EXPECT_EQ(D3D9ElementsSize(D3D9UserShader3DElements(0)), 48);
  EXPECT_EQ(D3D9ElementsSize(D3D9UserShader3DElements(1)), 88);
}

TEST(D3D9VertexFormats, ModelDeclarationsGrowByTangentsBonesAndTextureSets) {
  struct Case {
    int tangent, skin, texcoords, elements, last_offset, size;
  };
  // Four base elements take 32 bytes, and each texture set adds one element of 16. Tangents add
  // two elements and 24 bytes, each skin step two elements and 20 bytes. The largest is 4 + 2 + 4
  // + 8 = 18 elements and 32 + 24 + 40 + 128 = 224 bytes.
  const Case cases[] = {
      {0, 0, 0, 4, 28, 32},     // Position, normal, two colours.
      {0, 0, 8, 12, 144, 160},  // Eight sets of four floats from byte 32.
      {0, 1, 1, 7, 52, 68},    {1, 0, 2, 8, 72, 88},
      {1, 2, 8, 18, 208, 224},  // The largest: tangents, eight bones, eight sets.
  };
  for (const auto& c : cases) {
    const int number = D3D9ModelDeclarationNumber(c.tangent, c.skin, c.texcoords);
    const auto elements = D3D9ModelElements(number);
    ASSERT_EQ(static_cast<int>(elements.size()), c.elements) << number;
    EXPECT_EQ(elements.back().Offset, c.last_offset) << number;
    EXPECT_EQ(D3D9ElementsSize(elements), c.size) << number;
  }
  EXPECT_EQ(D3D9ModelDeclarationNumber(1, 2, 8), 53);
  // 2 tangent choices * 3 skin steps * 9 set counts give numbers 0 to 53, so 54 is the first
  // without a declaration.
  EXPECT_TRUE(D3D9ModelElements(54).empty());
}

}  // namespace
}  // namespace ReZev
