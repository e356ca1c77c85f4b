// The table of scenes drawn through the graphics core on the Direct3D 9 back end, with its built-in shaders and on a
// device that has none.
#include <algorithm>

#include "library/d3d9/d3d9_blend_refresh.h"
#include "library/d3d9/d3d9_graph_texture.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "support/gpu_scenes.h"

namespace ReZev::scenes {
namespace {

constexpr int kDirect3D9 = 1;

// A four-times-bright untextured fill (mode 12) multiplies the vertex colour by the graphics core's white texture,
// bound to the first stage when no built-in shader draws it.
TEST_P(GpuScenes, FourTimesBrightFillsReadTheWhiteGraph) {
  ASSERT_TRUE(Start(true));
  constexpr uint32_t kBackground = 0x40A0C0, kColour = 0x302010;
  ASSERT_EQ(DrawFillBox(0, 0, kWidth, kHeight, kBackground), 0);
  ASSERT_EQ(SetBlendMode(12, 128), 0);
  ASSERT_EQ(DrawFillBox(8, 8, 16, 16, kColour), 0);
  if (GetParam().shadersOff) {
    const GRAPHDATA* white = GetGraphData(GetWhiteGraph());
    ASSERT_NE(white, nullptr);
    const D3D9GRAPHTEXTURE* objects = Graphics_D3D9_GraphTexture(white->orig->tiles[0]);
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(g_D3D9AppliedBlend.textures[0], objects->texture);
  }
  EXPECT_EQ(SetBlendMode(kBlendNone, 255), 0);
  const std::vector<uint32_t> screen = Screen();
  const uint32_t got = screen[12 * kWidth + 12];
  const double a = 128 / 255.0;
  for (const int shift : {16, 8, 0}) {
    const double want = std::min(255, 4 * Channel(kColour, shift)) * a + Channel(kBackground, shift) * (1 - a);
    EXPECT_NEAR(Channel(got, shift), want, 2.0) << "channel at bit " << shift;
  }
}

INSTANTIATE_TEST_SUITE_P(D3D9, GpuScenes,
                         testing::Values(Renderer{"ShadersOn", kDirect3D9, false, kGraphicsD3D9},
                                         Renderer{"ShadersOff", kDirect3D9, true, kGraphicsD3D9}),
                         RendererName);

}  // namespace
}  // namespace ReZev::scenes
