/*
 * Draws textured and solid triangles with MemImg_DrawTexturedTriangle and compares the resulting
 * pixels with those of a reference model, RefDrawTriangle, given the same input. Apply puts the
 * clip area, blend mode, brightness and border settings into the library and returns a RefState
 * with the same values, so it has to run before the pair of draws that depends on it. Both draws
 * start from copies of one random backdrop, which also shows stray writes outside the triangle.
 * The tests repeat everything for both settings of UseBaselineSpans, and fixed seeds make a
 * failing combination come back on the next run.
 */
#include "library/raster/triangle.h"

#include <gtest/gtest.h>

#include <random>

#include "library/raster/span_loop.h"
#include "support/raster_images.h"
#include "support/raster_reference.h"

namespace ReZev {
namespace {

using test::raster::FromMemImg;
using test::raster::OwnedImage;
using test::raster::RefImage;
using test::raster::RefState;
using test::raster::RefVertex;

constexpr int kModes[] = {0, 1, 2, 3, 4, 10, 11, 5, -1};
constexpr int kParams[] = {0, 128, 255};
// The second value differs from the first only in bit 24, above the three colour bytes; the third
// has a different value in each of those bytes.
constexpr uint32_t kBrights[] = {0xFFFFFF, 0x01FFFFFF, 0x80C0FE};
constexpr int kBorder = 96, kRange = 160;
// Texture coordinates count texels from the edge, so u = 13 and v = 7 in the shapes are the far
// edges, one past the last texel (12, 6).
constexpr int kSourceWidth = 13, kSourceHeight = 7;

struct SourceLayout {
  int color_type;
  bool palette, alpha;
};
constexpr SourceLayout kLayouts[] = {{0, true, false}, {0, false, false}, {0, false, true},
                                     {1, true, false}, {1, false, false}, {1, false, true}};

// Each corner is x, y in destination pixels, then u, v in source texels. Either pair may lie
// outside its image. In the shape with one texel per pixel, x runs 4 to 17 over u 0 to 13, and y 3
// to 10 over v 0 to 7.
struct Shape {
  const char* what;
  RefVertex v[3];
};
// On a 64 x 24 destination clipped to (3, 2)-(61, 20), from a 13 x 7 source.
const Shape kShapes[] = {
    {"middle left of the long edge, cut on every side", {{-4, 1, 0, 0}, {40, 3, 13, 0}, {10, 26, 0, 7}}},
    {"flat top", {{5, 2, 0, 0}, {50, 2, 13, 0}, {20, 19, 6, 7}}},
    {"flat bottom", {{30, 0, 6, 0}, {2, 18, 0, 7}, {60, 18, 13, 7}}},
    {"turned and reaching past the source", {{10, 3, -3, 2}, {55, 8, 16, 0}, {25, 22, 5, 10}}},
    {"middle right of the long edge", {{20, -3, 0, 0}, {62, 10, 13, 3}, {8, 23, 2, 7}}},
    {"top above row 0, middle row drawn twice", {{12, -6, 0, 0}, {3, 5, 0, 7}, {45, 15, 13, 7}}},
    {"two vertices share the leftmost column", {{5, 3, 0, 0}, {5, 17, 0, 7}, {40, 10, 13, 3}}},
    {"a sliver with steep texel steps", {{0, 5, 0, 0}, {60, 6, 13, 7}, {30, 7, 0, 7}}},
    {"upright, one texel per pixel", {{4, 3, 0, 0}, {17, 3, 13, 0}, {4, 10, 0, 7}}},
    {"upright, stretched and mirrored", {{60, 20, 0, 0}, {2, 20, 13, 0}, {60, 1, 0, 7}}},
};

MEMIMGVERTEX ToVertex(const RefVertex& v) { return {v.x, v.y, v.u, v.v}; }

class Triangle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { (void)MemImg_InitializeManager(); }  // Fills tables: always 0.
  // The switch outlives a test, and a failed ASSERT leaves the loops early, so it is reset here
  // and not at the end of a test.
  void TearDown() override { raster::UseBaselineSpans(false); }

  static RefState Apply(int mode, int param, uint32_t bright, bool graph) {
    RefState state;
    state.mode = mode;
    state.param = param;
    state.bright = bright;
    state.clip[0] = 3, state.clip[1] = 2, state.clip[2] = 61, state.clip[3] = 20;
    // Only the model needs to be told whether a graph is in use; the library learns that from the
    // graph argument of the draw call itself.
    if (graph) state.graph_table = test::raster::RefBlendGraphTable(kBorder, kRange);
    const MemImgRect area{state.clip[0], state.clip[1], state.clip[2], state.clip[3]};
    (void)MemImg_SetDrawArea(&area);         // A store: always 0.
    (void)MemImg_SetBlendMode(mode, param);  // A store: always 0.
    (void)MemImg_SetBright(bright);          // A store: always 0.
    MemImg_SetBlendGraphParam(kBorder, kRange);
    return state;
  }
};

// Every layout, mode and switch on every shape, against the per-channel model, on the plain and vector builds.
TEST_F(Triangle, TexturedTrianglesMatchTheModelForEveryFormatModeAndSwitch) {
  std::mt19937 random(4321);
  for (const bool baseline : {true, false}) {
    raster::UseBaselineSpans(baseline);
    for (const auto& layout : kLayouts) {
      const RefImage source = test::raster::RandomImage(random, layout.color_type, layout.palette, layout.alpha,
                                                        kSourceWidth, kSourceHeight);
      const RefImage backdrop = test::raster::RandomImage(random, layout.color_type, false, false, 64, 24);
      std::vector<uint8_t> graph_bytes(kSourceWidth * kSourceHeight);
      // One byte per texel, in the same 13 x 7 size as the source.
      for (auto& g : graph_bytes) g = static_cast<uint8_t>(random());
      OwnedImage src, graph;
      test::raster::ToMemImg(source, src);
      test::raster::GraphImage(graph_bytes, kSourceWidth, kSourceHeight, graph);
      for (const int mode : kModes) {
        for (const int param : kParams) {
          for (const uint32_t bright : kBrights) {
            for (const bool with_graph : {false, true}) {
              for (const int transparency : {0, 1, 2}) {
                // One setting serves all ten shapes. With the loops around it that makes 2 * 6 * 9
                // * 3 * 3 * 2 * 3 = 5832 settings and 58320 draws.
                const RefState state = Apply(mode, param, bright, with_graph);
                for (const auto& shape : kShapes) {
                  RefImage expected = backdrop;
                  test::raster::RefDrawTriangle(expected, &source, shape.v, transparency,
                                                with_graph ? graph_bytes : std::vector<uint8_t>{}, state, 0);
                  // A fresh destination for each shape keeps one triangle's pixels from becoming
                  // the next one's backdrop.
                  OwnedImage dest;
                  test::raster::ToMemImg(backdrop, dest);
                  const MEMIMGVERTEX v[3] = {ToVertex(shape.v[0]), ToVertex(shape.v[1]), ToVertex(shape.v[2])};
                  // The model gets colour 0 and the library 0x12345678: with a source image the
                  // colour must have no effect.
                  MemImg_DrawTexturedTriangle(dest.get(), src.get(), v, transparency,
                                              with_graph ? graph.get() : nullptr, 0x12345678);
                  ASSERT_EQ(FromMemImg(dest.image, layout.color_type).pixels, expected.pixels)
                      << shape.what << ": type " << layout.color_type << " palette " << layout.palette << " alpha "
                      << layout.alpha << " mode " << mode << " p " << param << " bright " << std::hex << bright
                      << std::dec << " graph " << with_graph << " flag " << transparency << " baseline " << baseline;
                }
              }
            }
          }
        }
      }
    }
  }
}

TEST_F(Triangle, SolidTrianglesMatchTheModelInBothFormatsAndEveryMode) {
  std::mt19937 random(8);
  for (const bool baseline : {true, false}) {
    raster::UseBaselineSpans(baseline);
    for (const int color_type : {0, 1}) {
      const RefImage backdrop = test::raster::RandomImage(random, color_type, false, false, 64, 24);
      for (const int mode : kModes) {
        for (const int param : kParams) {
          for (const uint32_t bright : kBrights) {
            const RefState state = Apply(mode, param, bright, false);
            for (const auto& shape : kShapes) {
              // Pixels of colour type 0 are 16 bits wide here, so the random colour is cut to that
              // width.
              const uint32_t colour = color_type == 0 ? random() & 0xFFFF : random();
              RefImage expected = backdrop;
              test::raster::RefDrawTriangle(expected, nullptr, shape.v, 0, {}, state, colour);
              OwnedImage dest;
              test::raster::ToMemImg(backdrop, dest);
              const MEMIMGVERTEX v[3] = {ToVertex(shape.v[0]), ToVertex(shape.v[1]), ToVertex(shape.v[2])};
              // A null source selects the solid fill. The flag is 1 here but 0 for the model, so
              // it must change nothing without a texture.
              MemImg_DrawTexturedTriangle(dest.get(), nullptr, v, 1, nullptr, colour);
              ASSERT_EQ(FromMemImg(dest.image, color_type).pixels, expected.pixels)
                  << shape.what << ": type " << color_type << " mode " << mode << " p " << param << " bright "
                  << std::hex << bright << " colour " << colour << std::dec << " baseline " << baseline;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ReZev
