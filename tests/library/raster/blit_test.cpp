/*
 * Draws with MemImg_BlitPlain and MemImg_BlitScaled and compares the whole destination, pixel for
 * pixel, with what a reference model makes of the same source and backdrop. Each case describes
 * its settings in one RefState, which Apply copies into the library's global settings and which
 * the model receives directly, so the two sides cannot drift apart. Apply has to run before the
 * draw, because the blits take mode, brightness and clip from that global state and not from
 * arguments. The span build is a global switch too, and the fixture resets it after a test. The
 * random generators have fixed seeds, so a failing case comes back on the next run.
 */
#include "library/raster/blit.h"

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

// The tests loop over this list, so a mode added here is checked by the plain, run map and scaled
// sweeps at once.
constexpr int kModes[] = {0, 1, 2, 3, 4, 10, 11, 5};
// 255 can be a case of its own: an alpha blend at 255 copies the source pixel whole, fourth byte
// included. 254 checks the ordinary arithmetic right beside it.
constexpr int kParams[] = {0, 1, 128, 254, 255};
// 0x01FFFFFF must still act as white although its fourth byte is set. 0x80C0FE scales each channel
// by a different amount, so swapped channels show up as a mismatch.
constexpr uint32_t kBrights[] = {0xFFFFFF, 0x01FFFFFF, 0x80C0FE, 0x000000};
// Both sides build their graph weights from these two numbers, the library in Apply and the model
// in State, so they must stay shared.
constexpr int kBorder = 96, kRange = 160;

struct SourceLayout {
  int color_type;
  bool palette, alpha;
};
// RunMapWalkMatchesTheModel picks entries by index, so the order matters: 2 and 5 are the alpha
// layouts, and the first three entries are colour type 0. Palette and alpha are not combined in
// any entry.
constexpr SourceLayout kLayouts[] = {{0, true, false}, {0, false, false}, {0, false, true},
                                     {1, true, false}, {1, false, false}, {1, false, true}};

class Blit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { (void)MemImg_InitializeManager(); }  // Fills tables: always 0.
  // The switch outlives a test, and a failed ASSERT leaves the test body early, so the reset
  // belongs here and not at the end of a body.
  void TearDown() override { raster::UseBaselineSpans(false); }

  static void Apply(const RefState& state) {
    const MemImgRect area{state.clip[0], state.clip[1], state.clip[2], state.clip[3]};
    (void)MemImg_SetDrawArea(&area);                     // A store: always 0.
    (void)MemImg_SetBlendMode(state.mode, state.param);  // A store: always 0.
    (void)MemImg_SetBright(state.bright);                // A store: always 0.
    MemImg_SetBlendGraphParam(kBorder, kRange);
  }

  // The graph table is filled only when a graph is drawn with; otherwise it stays as RefState
  // creates it.
  static RefState State(int mode, int param, uint32_t bright, bool graph) {
    RefState state;
    state.mode = mode;
    state.param = param;
    state.bright = bright;
    // This clip lies inside the 64 x 24 backdrops, so a write outside it changes a backdrop pixel
    // and is caught. The plain sweep draws its 29-wide source at x = -4, over columns -4 to 24, so
    // the first seven columns are cut.
    state.clip[0] = 3, state.clip[1] = 2, state.clip[2] = 61, state.clip[3] = 20;
    if (graph) state.graph_table = test::raster::RefBlendGraphTable(kBorder, kRange);
    return state;
  }
};

// Everything a draw can switch, against the per-channel model, on the plain and the vector builds.
// Widths of 29 and 37 leave span tails; the clip cuts the source on the left and at the top.
TEST_F(Blit, PlainBlitMatchesTheModelForEveryFormatModeAndSwitch) {
  // The generator is not reseeded between the two builds, so they see different images.
  std::mt19937 random(1234);
  for (const bool baseline : {true, false}) {
    raster::UseBaselineSpans(baseline);
    for (const auto& layout : kLayouts) {
      const RefImage source = test::raster::RandomImage(random, layout.color_type, layout.palette, layout.alpha, 29, 9);
      // The backdrop has the source's colour type and neither palette nor alpha, because the blits
      // draw nothing into any other destination.
      const RefImage backdrop = test::raster::RandomImage(random, layout.color_type, false, false, 64, 24);
      // One weight for each source pixel; a graph smaller than the source would make the blit draw
      // nothing.
      std::vector<uint8_t> graph_bytes(29 * 9);
      for (auto& g : graph_bytes) g = static_cast<uint8_t>(random());
      OwnedImage src, graph;
      test::raster::ToMemImg(source, src);
      test::raster::GraphImage(graph_bytes, 29, 9, graph);
      for (const int mode : kModes) {
        for (const int param : kParams) {
          for (const uint32_t bright : kBrights) {
            for (const bool with_graph : {false, true}) {
              for (const int transparency : {0, 1, 2}) {
                const RefState state = State(mode, param, bright, with_graph);
                Apply(state);
                RefImage expected = backdrop;
                // The conditional yields a temporary vector, a copy when a graph is used, and
                // binding it to a const reference keeps it alive until the draw has been checked.
                const auto& ref_graph = with_graph ? graph_bytes : std::vector<uint8_t>{};
                test::raster::RefBlitPlain(expected, source, -4, 13, transparency, ref_graph, state, false);
                // A fresh destination for each case keeps one draw from showing through in the
                // next.
                OwnedImage dest;
                test::raster::ToMemImg(backdrop, dest);
                MemImg_BlitPlain(dest.get(), src.get(), -4, 13, transparency, with_graph ? graph.get() : nullptr);
                // The loops make 11,520 cases, and ASSERT stops at the first mismatch, so the
                // message must name every setting needed to find it again.
                ASSERT_EQ(FromMemImg(dest.image, layout.color_type).pixels, expected.pixels)
                    << "type " << layout.color_type << " palette " << layout.palette << " alpha " << layout.alpha
                    << " mode " << mode << " p " << param << " bright " << std::hex << bright << std::dec << " graph "
                    << with_graph << " flag " << transparency << " baseline " << baseline;
              }
            }
          }
        }
      }
    }
  }
}

// Real sprites and tiles hold whole blocks of alpha 0 and 255, which the vector loops pass over or copy: rows of
// such blocks beside mixed ones, cut by the clip to every tail length, against the model on both builds.
TEST_F(Blit, BlocksOfClearAndOpaquePixelsMatchTheModel) {
  std::mt19937 random(2024);
  RefImage source = test::raster::RandomImage(random, 1, false, true, 45, 6);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      // Row 0 has columns 0 to 8 clear, 9 to 17 opaque and 18 to 26 random, and each further row
      // shifts the pattern by one block. Nine is odd, so block edges fall at changing offsets
      // within a vector step.
      const int block = (x / 9 + y) % 3;  // clear, opaque, or as drawn at random
      // The colour stays under alpha 0, so a clear pixel drawn by mistake is visible.
      if (block == 0) source.At(x, y) &= 0x00FFFFFFu;
      if (block == 1) source.At(x, y) |= 0xFF000000u;
    }
  }
  const RefImage backdrop = test::raster::RandomImage(random, 1, false, false, 64, 8);
  OwnedImage src;
  test::raster::ToMemImg(source, src);
  for (const bool baseline : {true, false}) {
    raster::UseBaselineSpans(baseline);
    for (const int mode : {0, 1, 2, 4}) {
      for (const int param : {128, 255}) {
        for (const int transparency : {0, 1}) {
          // The source covers columns 3 to 47, so the eight right edges give eight consecutive row
          // lengths.
          for (int right = 40; right < 48; ++right) {
            RefState state = State(mode, param, 0xFFFFFF, false);
            state.clip[0] = 0, state.clip[1] = 0, state.clip[2] = right, state.clip[3] = 8;
            Apply(state);
            RefImage expected = backdrop;
            test::raster::RefBlitPlain(expected, source, 3, 1, transparency, {}, state, false);
            OwnedImage dest;
            test::raster::ToMemImg(backdrop, dest);
            MemImg_BlitPlain(dest.get(), src.get(), 3, 1, transparency, nullptr);
            ASSERT_EQ(FromMemImg(dest.image, 1).pixels, expected.pixels)
                << "mode " << mode << " p " << param << " flag " << transparency << " clip " << right << " baseline "
                << baseline;
          }
        }
      }
    }
  }
}

// A whole, unclipped source with the flag at exactly 1 is drawn through its run map.
TEST_F(Blit, RunMapWalkMatchesTheModel) {
  std::mt19937 random(77);
  // Only the first entry spells out std::pair; the braced entries after it take their element type
  // from it.
  for (const auto& [layout, baseline] : {std::pair{kLayouts[0], true},
                                         {kLayouts[1], false},
                                         {kLayouts[2], true},
                                         {kLayouts[2], false},
                                         {kLayouts[3], false},
                                         {kLayouts[4], true},
                                         {kLayouts[5], true},
                                         {kLayouts[5], false}}) {
    raster::UseBaselineSpans(baseline);
    RefImage source = test::raster::RandomImage(random, layout.color_type, layout.palette, layout.alpha, 70, 5);
    const RefImage backdrop = test::raster::RandomImage(random, layout.color_type, false, false, 80, 8);
    OwnedImage src;
    test::raster::ToMemImg(source, src, /*aux=*/true);
    // Without a valid map the blit would test each pixel instead, and many cases would still match
    // without the walk ever running.
    ASSERT_EQ(src->Store->RunMapValid, 1);
    for (const int mode : kModes) {
      for (const uint32_t bright : {0xFFFFFFu, 0x80C0FEu}) {
        RefState state = State(mode, 200, bright, false);
        // The clip spans the whole backdrop: 70 x 5 pixels at 5, 2 reach column 74 and row 6, so
        // nothing is cut and the map is followed.
        state.clip[0] = 0, state.clip[1] = 0, state.clip[2] = 80, state.clip[3] = 8;
        Apply(state);
        RefImage expected = backdrop;
        // The model must know about the map because results differ: multiplying by an alpha-0
        // pixel blackens the destination when pixels are tested one by one, but the map leaves
        // that pixel out.
        test::raster::RefBlitPlain(expected, source, 5, 2, 1, {}, state, /*run_map=*/true);
        OwnedImage dest;
        test::raster::ToMemImg(backdrop, dest);
        MemImg_BlitPlain(dest.get(), src.get(), 5, 2, 1, nullptr);
        ASSERT_EQ(FromMemImg(dest.image, layout.color_type).pixels, expected.pixels)
            << "type " << layout.color_type << " palette " << layout.palette << " alpha " << layout.alpha << " mode "
            << mode << " bright " << std::hex << bright << " baseline " << baseline;
      }
    }
  }
}

// A source whose transparent colour is marked unusable is drawn as if the flag were off, by either blit: its
// key-coloured pixels are drawn, an alpha source takes the flag-off forms, and a valid run map is not followed.
TEST_F(Blit, ASourceWithoutAUsableTransparentColourIsDrawnAsWithTheFlagOff) {
  std::mt19937 random(31);
  for (const auto& layout : kLayouts) {
    RefImage source = test::raster::RandomImage(random, layout.color_type, layout.palette, layout.alpha, 11, 5);
    source.key_usable = false;
    const RefImage backdrop = test::raster::RandomImage(random, layout.color_type, false, false, 40, 16);
    OwnedImage src;
    // The map is built on purpose. The source is drawn whole with the flag at 1, so only the
    // unusable key keeps the blit from following it.
    test::raster::ToMemImg(source, src, /*aux=*/true);
    for (const int mode : {0, 1, 4}) {
      RefState state = State(mode, 200, 0xFFFFFF, false);
      state.clip[0] = 0, state.clip[1] = 0, state.clip[2] = 40, state.clip[3] = 16;
      Apply(state);
      RefImage expected = backdrop;
      test::raster::RefBlitPlain(expected, source, 3, 2, 1, {}, state, false);
      OwnedImage plain, stretched;
      test::raster::ToMemImg(backdrop, plain);
      MemImg_BlitPlain(plain.get(), src.get(), 3, 2, 1, nullptr);
      ASSERT_EQ(FromMemImg(plain.image, layout.color_type).pixels, expected.pixels)
          << "plain: type " << layout.color_type << " palette " << layout.palette << " alpha " << layout.alpha
          << " mode " << mode;

      // The plain draw has already changed the expected image, so it starts again from the
      // backdrop.
      expected = backdrop;
      test::raster::RefBlitScaled(expected, source, 30, 1, 8, 15, 1, {}, state);
      test::raster::ToMemImg(backdrop, stretched);
      // Mirrored across, since x runs from 30 down to 8: 11 columns become 22 and 5 rows become
      // 14.
      const MemImgRect rect{30, 1, 8, 15};
      MemImg_BlitScaled(stretched.get(), src.get(), &rect, 1, nullptr);
      ASSERT_EQ(FromMemImg(stretched.image, layout.color_type).pixels, expected.pixels)
          << "stretched: type " << layout.color_type << " palette " << layout.palette << " alpha " << layout.alpha
          << " mode " << mode;
    }
  }
}

// The second edge is exclusive, and a second edge below the first mirrors that axis: 20 to 7
// covers the same columns as 7 to 20, in reverse order.
struct ScaledCase {
  int x1, y1, x2, y2;
};
constexpr ScaledCase kScaledRects[] = {
    {0, 0, 41, 17},    // up, clipped on every side
    {10, 4, 19, 9},    // down
    {50, 18, 4, 1},    // mirrored both ways
    {7, 3, 20, 10},    // the same size, plain blit
    {20, 3, 7, 10},    // the same size mirrored: the scaled path
    {-30, -9, 90, 40}  // far outside the clip on every side
};

TEST_F(Blit, ScaledBlitMatchesTheModelForEveryFormatModeAndSwitch) {
  std::mt19937 random(99);
  for (const bool baseline : {true, false}) {
    raster::UseBaselineSpans(baseline);
    for (const auto& layout : kLayouts) {
      const RefImage source = test::raster::RandomImage(random, layout.color_type, layout.palette, layout.alpha, 13, 7);
      const RefImage backdrop = test::raster::RandomImage(random, layout.color_type, false, false, 64, 24);
      // The graph is sized by the source, not by the stretched rectangle, since its weights belong
      // to source pixels.
      std::vector<uint8_t> graph_bytes(13 * 7);
      for (auto& g : graph_bytes) g = static_cast<uint8_t>(random());
      OwnedImage src, graph;
      test::raster::ToMemImg(source, src);
      test::raster::GraphImage(graph_bytes, 13, 7, graph);
      for (const auto& rect : kScaledRects) {
        for (const int mode : kModes) {
          for (const int param : {0, 128, 255}) {
            for (const uint32_t bright : {0xFFFFFFu, 0x80C0FEu}) {
              for (const bool with_graph : {false, true}) {
                for (const int transparency : {0, 1}) {
                  const RefState state = State(mode, param, bright, with_graph);
                  Apply(state);
                  RefImage expected = backdrop;
                  const auto& ref_graph = with_graph ? graph_bytes : std::vector<uint8_t>{};
                  test::raster::RefBlitScaled(expected, source, rect.x1, rect.y1, rect.x2, rect.y2, transparency,
                                              ref_graph, state);
                  OwnedImage dest;
                  test::raster::ToMemImg(backdrop, dest);
                  const MemImgRect r{rect.x1, rect.y1, rect.x2, rect.y2};
                  MemImg_BlitScaled(dest.get(), src.get(), &r, transparency, with_graph ? graph.get() : nullptr);
                  ASSERT_EQ(FromMemImg(dest.image, layout.color_type).pixels, expected.pixels)
                      << "type " << layout.color_type << " palette " << layout.palette << " alpha " << layout.alpha
                      << " rect " << rect.x1 << "," << rect.y1 << "," << rect.x2 << "," << rect.y2 << " mode " << mode
                      << " p " << param << " bright " << std::hex << bright << std::dec << " graph " << with_graph
                      << " flag " << transparency << " baseline " << baseline;
                }
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace ReZev
