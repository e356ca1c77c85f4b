// Worked values of the triangle's set-up, coverage and pixel rules, free quadrangles, and requests that must not
// draw outside the destination or at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "library/raster/triangle.h"
#include "library/raster/triangle_setup.h"
#include "support/raster_images.h"
#include "support/raster_reference.h"

namespace ReZev {
namespace {

using test::raster::FromMemImg;
using test::raster::OwnedImage;
using test::raster::RefImage;
using test::raster::RefState;
using test::raster::RefVertex;

// Texel positions and gradients are fixed-point with 18 fraction bits, so this is a step of one
// whole texel. It is 64-bit because products such as 49 * kOne are taken from it before dividing.
constexpr int64_t kOne = 1 << 18;

// Builds the flat images used here as sources, backdrops and expected results. Fields not set here
// keep RefImage's defaults, so callers that need alpha, a palette or a key set them afterwards.
RefImage Solid(int color_type, int width, int height, uint32_t value) {
  RefImage image;
  image.color_type = color_type;
  image.width = width;
  image.height = height;
  // The width is widened to size_t before the product, so the pixel count is not computed in int.
  image.pixels.assign(static_cast<size_t>(width) * height, value);
  return image;
}

// The draw area, blend mode, brightness and blend-graph weights are library-wide state, not
// arguments of a draw call. The fixture puts them back before each test, so a test states just the
// settings that differ from a plain, fully bright copy.
class TriangleRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { (void)MemImg_InitializeManager(); }  // Fills tables: always 0.
  void SetUp() override { Reset(); }
  // Kept apart from SetUp as a static function because it touches library state and no fixture
  // member.
  static void Reset() {
    // Far larger than the images drawn here, so the destination's own size does the clipping
    // unless a test sets a smaller area.
    const MemImgRect area{0, 0, 1 << 20, 1 << 20};
    (void)MemImg_SetDrawArea(&area);    // A store: always 0.
    (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
    (void)MemImg_SetBright(0xFFFFFF);   // A store: always 0.
    MemImg_SetBlendGraphParam(0, 255);  // every weight 255
  }
};

// Checks the set-up alone, without drawing: the anchor vertex and the four gradients that later
// give each pixel its texel.
TEST_F(TriangleRules, GradientsAreTakenFromTheLeftmostVertex) {
  // u grows with x and v with y, 8 texels over 8 pixels, so the matching gradients are exactly one
  // texel and the cross gradients are zero.
  const MEMIMGVERTEX square[3] = {{0, 0, 0, 0}, {8, 0, 8, 0}, {0, 8, 0, 8}};
  const auto a = raster::SetUpTriangle(square);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->texel.du_dx, kOne);
  EXPECT_EQ(a->texel.dv_dy, kOne);
  EXPECT_EQ(a->texel.du_dy, 0);
  EXPECT_EQ(a->texel.dv_dx, 0);

  // The leftmost corner is the third one, (1, 1) with texel (0, 7), so the anchor cannot simply be
  // the first vertex. From it the edges are (9, 1) and (3, 8), with determinant 9 * 8 - 3 * 1 =
  // 69.
  const MEMIMGVERTEX skew[3] = {{10, 2, 0, 0}, {4, 9, 5, 0}, {1, 1, 0, 7}};
  const auto b = raster::SetUpTriangle(skew);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->texel.ax, 1);
  EXPECT_EQ(b->texel.ay, 1);
  EXPECT_EQ(b->texel.au, 0);
  EXPECT_EQ(b->texel.av, 7 * kOne);
  // The texel changes along the two edges are (0, -7) and (5, -7). Hence du_dx = (0 * 8 - 5 * 1) /
  // 69, du_dy = (9 * 5 - 3 * 0) / 69, dv_dx = (-7 * 8 + 7 * 1) / 69 and dv_dy = (9 * -7 + 3 * 7) /
  // 69.
  EXPECT_EQ(b->texel.du_dx, -5 * kOne / 69);  // C++ division truncates toward zero, as the gradients do
  EXPECT_EQ(b->texel.du_dy, 45 * kOne / 69);
  EXPECT_EQ(b->texel.dv_dx, -49 * kOne / 69);
  EXPECT_EQ(b->texel.dv_dy, -42 * kOne / 69);
}

/// The rows of a 16 x 20 image that a solid triangle touches, offset by the image's first row `top`.
std::vector<int> FilledRows(const MEMIMGVERTEX (&v)[3], int top = 0) {
  OwnedImage dest;
  test::raster::ToMemImg(Solid(1, 16, 20, 0), dest);
  MemImg_DrawTexturedTriangle(dest.get(), nullptr, v, 0, nullptr, 0xFFFFFF);
  const RefImage out = FromMemImg(dest.image, 1);
  std::vector<int> rows;
  for (int y = 0; y < 20; ++y) {
    // The backdrop is 0 and the fill is 0xFFFFFF, so one nonzero pixel is enough to show that the
    // row was touched.
    if (std::any_of(out.pixels.begin() + y * 16, out.pixels.begin() + (y + 1) * 16, [](uint32_t p) { return p; }))
      rows.push_back(y + top);
  }
  return rows;
}

// Rows run from the top vertex's row up to, but not including, the bottom vertex's row. Spans
// differ: they include the pixel at both ends.
TEST_F(TriangleRules, CoversFromTheTopRowToTheRowBeforeTheBottom) {
  // One row high: the top is at 3 and the bottom at 4, so row 3 alone is filled.
  const MEMIMGVERTEX thin[3] = {{2, 3, 0, 0}, {9, 3, 0, 0}, {5, 4, 0, 0}};
  EXPECT_EQ(FilledRows(thin), std::vector<int>{3});

  // Ten rows high, from 5 to 15, so rows 5 to 14 are filled and row 15 stays empty.
  const MEMIMGVERTEX lower[3] = {{2, 5, 0, 0}, {10, 5, 0, 0}, {2, 15, 0, 0}};
  EXPECT_EQ(FilledRows(lower), (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  // Above row 0 the pixel centres truncate toward zero, so the same shape starts a row late and ends on its
  // bottom vertex's row.
  const MEMIMGVERTEX upper[3] = {{2, -5, 0, 0}, {10, -5, 0, 0}, {2, 5, 0, 0}};
  EXPECT_EQ(FilledRows(upper), (std::vector<int>{0, 1, 2, 3, 4, 5}));

  // Both edge pixels of a span belong to it.
  OwnedImage dest;
  test::raster::ToMemImg(Solid(1, 16, 4, 0), dest);
  // The upper edge runs from x = 3 to x = 11 on row 0. With both ends included that is 11 - 3 + 1
  // = 9 pixels, not 8.
  const MEMIMGVERTEX wedge[3] = {{3, 0, 0, 0}, {11, 0, 0, 0}, {3, 2, 0, 0}};
  MemImg_DrawTexturedTriangle(dest.get(), nullptr, wedge, 0, nullptr, 1);
  const RefImage out = FromMemImg(dest.image, 1);
  EXPECT_EQ(std::count(out.pixels.begin(), out.pixels.begin() + 16, 1u), 9);  // columns 3 to 11
  EXPECT_EQ(out.At(2, 0), 0u);
  EXPECT_EQ(out.At(11, 0), 1u);
}

// With its top above row 0 and its middle vertex below, a triangle whose middle vertex lies left of the long edge
// draws the middle vertex's row twice, so adding blends it twice; lower down it is drawn once.
TEST_F(TriangleRules, MiddleRowIsDrawnTwiceOnlyWhenTheTopIsAboveRowZero) {
  (void)MemImg_SetBlendMode(2, 255);  // A store: always 0.
  // The same shape is drawn twice. Shift 0 puts the top at row -6 and the middle vertex at row 5;
  // shift 10 moves them to 4 and 15, so no vertex lies above row 0.
  for (const int shift : {0, 10}) {
    OwnedImage dest;
    test::raster::ToMemImg(Solid(1, 48, 32, 0), dest);
    // At the middle vertex's row the long edge from (12, -6) to (45, 15) is near x = 29, well to
    // the right of the middle vertex at x = 3.
    const MEMIMGVERTEX v[3] = {{12, -6 + shift, 0, 0}, {3, 5 + shift, 0, 0}, {45, 15 + shift, 0, 0}};
    MemImg_DrawTexturedTriangle(dest.get(), nullptr, v, 0, nullptr, 1);
    const RefImage out = FromMemImg(dest.image, 1);
    for (int y = 0; y < 32; ++y) {
      const auto row = std::vector<uint32_t>(out.pixels.begin() + y * 48, out.pixels.begin() + (y + 1) * 48);
      const bool twice = shift == 0 && y == 5;
      // Adding the colour 1 to a backdrop of 0 gives 1, and a second pass over the same pixel
      // gives 2. A 2 therefore marks a row drawn twice.
      EXPECT_EQ(std::count(row.begin(), row.end(), 2u) > 0, twice) << "shift " << shift << " row " << y;
    }
  }
}

// Corner and texel coordinates are accepted from -8192 to 8192. Refusal is silent: the call
// returns nothing, so the test looks for an untouched destination.
TEST_F(TriangleRules, RefusesDegenerateAndOutOfRangeCorners) {
  const MEMIMGVERTEX cases[][3] = {
      {{1, 1, 0, 0}, {5, 5, 0, 0}, {9, 9, 0, 0}},     // one line
      {{1, 1, 0, 0}, {1, 1, 0, 0}, {9, 4, 0, 0}},     // two equal corners
      {{1, 3, 0, 0}, {5, 3, 0, 0}, {9, 3, 0, 0}},     // one row
      {{1, 1, 0, 0}, {8193, 1, 0, 0}, {1, 9, 0, 0}},  // beyond the coordinate range
      {{INT_MIN, 0, 0, 0}, {INT_MAX, 1, 0, 0}, {0, INT_MAX, 0, 0}},
  };
  for (const auto& v : cases) EXPECT_TRUE(FilledRows(v).empty()) << v[1].x << "," << v[1].y;

  // A texel position beyond the range refuses a textured triangle (a solid one reads no texel).
  OwnedImage source, dest;
  test::raster::ToMemImg(Solid(1, 4, 4, 0xFFFFFF), source);
  test::raster::ToMemImg(Solid(1, 16, 20, 0), dest);
  // The corners themselves form a valid triangle and 8193 is just one step past the limit, so the
  // texel position is the sole reason for refusal. The white source over a black destination would
  // reveal any drawing.
  const MEMIMGVERTEX beyond[3] = {{1, 1, 0, 0}, {9, 1, 0, 0}, {1, 9, 0, -8193}};
  MemImg_DrawTexturedTriangle(dest.get(), source.get(), beyond, 0, nullptr, 0);
  EXPECT_EQ(FromMemImg(dest.image, 1).pixels, Solid(1, 16, 20, 0).pixels);
}

// The forms a source texel can take: a plain pixel, a pixel that carries its own alpha, or an
// index into a palette.
enum class Kind { kDirect, kAlpha, kPalette };

// One row of the table below: the library settings, a one-texel source, the pixel beneath it and
// the pixel that must result.
struct Worked {
  const char* what;
  // Colour type 0 is 16-bit with 5, 6 and 5 bits per channel; type 1 is 32-bit. In the table, mode
  // 0 copies or blends by alpha, 1 blends by param, 2 adds, 3 subtracts, 4 multiplies, 10 inverts
  // and 11 is a multiply weighted by param.
  int color_type, mode, param;
  uint32_t bright;
  Kind kind;
  // The flag handed to the draw call. When it is set, mode 0 copies a texel of alpha 255 whole and
  // skips one of alpha 0; when it is 0, both go through the blend. For direct and palette sources
  // it turns the key comparison on.
  int transparency;
  // A 32-bit alpha texel holds its alpha in byte 3. A 16-bit one holds the colour in the low word
  // and the alpha in bits 16 to 23, so 0x00FF0000 is opaque black and 0x0000FFFF is white with
  // alpha 0.
  uint32_t texel;  // a pixel, or the palette entry of index 0
  // Byte 3 of a 32-bit pixel is checked too: a whole copy takes it from the texel, blending keeps
  // the destination's, and adding or subtracting clears it.
  uint32_t dest, expected;
  uint32_t key = 0x5A5A;    // transparent colour; palette sources use index 0 when it is 0
  bool zero_graph = false;  // a blend graph weighing the texel by 0
  bool no_key = false;      // the source has no transparent colour
};

// Blends follow d + floor((s - d) * a / 256). For 200 over 100 at 128 that is 100 + 50 = 150, or
// 0x96; for 0 over 255 it is 255 - 128 = 127, or 0x7F. Alpha 255 does not quite reach the source:
// 255 * 255 / 256 floors to 254. In 16 bits the same step turns white over black into channels 30,
// 62 and 30, which is 0xF7DE. The opaque and alpha forms can round differently: blending black
// over red 31 at 200 leaves 7 in one and 6 in the other.
const Worked kWorked[] = {
    {"alpha 128 of 200 over 100 blends", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 0, 0x80C8C8C8, 0x11646464, 0x11969696},
    {"alpha 128 of 0 over 255 floors", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 0, 0x80000000, 0x00FFFFFF, 0x007F7F7F},
    {"alpha 255 is blended, not copied", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 0, 0xFFFFFFFF, 0x22000000, 0x22FEFEFE},
    {"alpha 255 at p 255 as mode 0", 1, 1, 255, 0xFFFFFF, Kind::kAlpha, 0, 0xFFFFFFFF, 0x22000000, 0x22FEFEFE},
    {"alpha 0 leaves the pixel", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 0, 0x00FFFFFF, 0x33123456, 0x33123456},
    {"tested alpha 255 copies whole", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 1, 0xFFABCDEF, 0x00000000, 0xFFABCDEF},
    {"tested alpha 0 is skipped", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 1, 0x00FFFFFF, 0x33123456, 0x33123456},
    {"copy takes byte 3 along", 1, 0, 0, 0xFFFFFF, Kind::kDirect, 0, 0x7F102030, 0x01000000, 0x7F102030},
    {"tinted copy keeps byte 3", 1, 0, 0, 0x808080, Kind::kDirect, 0, 0x7FFFFFFF, 0x01000000, 0x01808080},
    {"key differing in byte 3 is drawn", 1, 0, 0, 0xFFFFFF, Kind::kDirect, 1, 0x01102030, 0, 0x01102030, 0x102030},
    {"whole key is skipped", 1, 0, 0, 0xFFFFFF, Kind::kDirect, 1, 0x01102030, 0x42, 0x42, 0x01102030},
    {"add of nothing clears byte 3", 1, 2, 255, 0xFFFFFF, Kind::kAlpha, 0, 0x00FFFFFF, 0xFF123456, 0x00123456},
    {"subtract of nothing sets low bits", 1, 3, 255, 0xFFFFFF, Kind::kAlpha, 0, 0x00FFFFFF, 0xFFFFFE0A, 0x00FFFF0A},
    {"multiply blackens tested alpha 0", 1, 4, 0, 0xFFFFFF, Kind::kAlpha, 1, 0x00FFFFFF, 0x44808080, 0x44000000},
    {"blended multiply keeps tested alpha 0", 1, 11, 255, 0xFFFFFF, Kind::kAlpha, 1, 0x00FFFFFF, 0x44808080,
     0x44808080},
    {"multiply by untested alpha 0", 1, 4, 0, 0xFFFFFF, Kind::kAlpha, 0, 0x00FFFFFF, 0x44808080, 0x44000000},
    {"multiply darkens by alpha 128", 1, 4, 0, 0xFFFFFF, Kind::kAlpha, 1, 0x80FFFFFF, 0x00808080, 0x003F3F3F},
    {"multiply white by white", 1, 4, 0, 0xFFFFFF, Kind::kDirect, 0, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},
    {"inverted by graph 0 keeps", 1, 10, 255, 0xFFFFFF, Kind::kDirect, 0, 0x00FFFFFF, 0x00123456, 0x00123456, 0x5A5A,
     true},
    {"multiply by graph 0 is black", 1, 4, 0, 0xFFFFFF, Kind::kDirect, 0, 0x00FFFFFF, 0x77123456, 0x77000000, 0x5A5A,
     true},
    {"palette key of 256 matches none", 1, 0, 0, 0xFFFFFF, Kind::kPalette, 1, 0x7F010203, 0, 0x7F010203, 256},
    {"palette key index skipped", 1, 0, 0, 0xFFFFFF, Kind::kPalette, 1, 0x7F010203, 0x42, 0x42, 0},
    {"palette key index drawn untested", 1, 0, 0, 0xFFFFFF, Kind::kPalette, 0, 0x7F010203, 0x42, 0x7F010203, 0},
    {"16: alpha 255 blended", 0, 0, 0, 0xFFFFFF, Kind::kAlpha, 0, 0xABFFFFFF, 0x0000, 0xF7DE},
    {"16: tested alpha 255 copied", 0, 0, 0, 0xFFFFFF, Kind::kAlpha, 1, 0xABFFFFFF, 0x0000, 0xFFFF},
    {"16: tested alpha 0 skipped", 0, 0, 0, 0xFFFFFF, Kind::kAlpha, 1, 0x0000FFFF, 0x1234, 0x1234},
    {"16: blend 200, opaque form", 0, 1, 200, 0xFFFFFF, Kind::kAlpha, 1, 0x00FF0000, 0xF800, 0x3800},
    {"16: blend 200, alpha form", 0, 1, 200, 0xFFFFFF, Kind::kAlpha, 0, 0x00FF0000, 0xF800, 0x3000},
    {"16: subtract, opaque form", 0, 3, 255, 0xFFFFFF, Kind::kAlpha, 1, 0x00FF001F, 0x001F, 0x0800},
    {"16: subtract, alpha form", 0, 3, 255, 0xFFFFFF, Kind::kAlpha, 0, 0x00FF001F, 0x001F, 0x0801},
    {"16: subtract nothing from white", 0, 3, 255, 0xFFFFFF, Kind::kAlpha, 0, 0x0000FFFF, 0xFFFF, 0xFFDF},
    {"16: subtract nothing from black", 0, 3, 255, 0xFFFFFF, Kind::kAlpha, 0, 0x0000FFFF, 0x0000, 0x0800},
    {"16: blended multiply, fine green", 0, 11, 255, 0xFFFFFF, Kind::kAlpha, 0, 0x00FF0020, 0x07E0, 0x0020},
    {"16: blended multiply, opaque", 0, 11, 255, 0xFFFFFF, Kind::kAlpha, 1, 0x00FF0020, 0x07E0, 0x0000},
    {"16: inverted black at 128", 0, 10, 128, 0xFFFFFF, Kind::kDirect, 0, 0x0000, 0x0000, 0x7BEF},
    {"16: inverted, then tinted", 0, 10, 255, 0x808080, Kind::kDirect, 0, 0xF800, 0x0000, 0x03EF},
    {"16: key of 65536 or more matches none", 0, 0, 0, 0xFFFFFF, Kind::kDirect, 1, 0xFFFF, 0, 0xFFFF, 0x1FFFF},
    {"16: key skipped", 0, 0, 0, 0xFFFFFF, Kind::kDirect, 1, 0xF800, 0x1234, 0x1234, 0xF800},
    {"16: multiply blackens tested alpha 0", 0, 4, 0, 0xFFFFFF, Kind::kAlpha, 1, 0x0000FFFF, 0x1234, 0x0000},
    {"16: blended multiply keeps tested alpha 0", 0, 11, 255, 0xFFFFFF, Kind::kAlpha, 1, 0x0000FFFF, 0x1234, 0x1234},
    {"16: multiply by untested alpha 0", 0, 4, 0, 0xFFFFFF, Kind::kAlpha, 0, 0x0000FFFF, 0x1234, 0x0000},
    {"16: palette subtracts black", 0, 3, 1, 0xFFFFFF, Kind::kPalette, 0, 0x0000, 0xFFFF, 0xFFDF},
    {"no transparent colour: alpha 255 blended", 1, 0, 0, 0xFFFFFF, Kind::kAlpha, 1, 0xFFFFFFFF, 0x22000000, 0x22FEFEFE,
     0x5A5A, false, true},
    {"no transparent colour: key drawn", 0, 0, 0, 0xFFFFFF, Kind::kDirect, 1, 0xF800, 0x1234, 0xF800, 0xF800, false,
     true},
};

// Each case draws one texel of a 1 x 1 source onto pixel (0, 0); the rest of the triangle lies outside the source.
TEST_F(TriangleRules, GiveTheWorkedValues) {
  // The settings outlast a draw, so each case sets all of them again rather than inherit those of
  // the row before.
  for (const auto& c : kWorked) {
    (void)MemImg_SetBlendMode(c.mode, c.param);  // A store: always 0.
    (void)MemImg_SetBright(c.bright);            // A store: always 0.
    // Swapping the pair makes the graph's single byte, 0, weigh 0. Other cases put back the pair
    // that gives full weight.
    MemImg_SetBlendGraphParam(c.zero_graph ? 255 : 0, c.zero_graph ? 0 : 255);
    RefImage source = Solid(c.color_type, 1, 1, c.texel);
    source.alpha = c.kind == Kind::kAlpha;
    source.key = c.key;
    // Without a usable key the transparency flag has no effect in the two cases that clear this:
    // alpha 255 is blended rather than copied, and a texel equal to the key is drawn.
    source.key_usable = !c.no_key;
    if (c.kind == Kind::kPalette) {
      source.palette = true;
      source.entries[0] = c.texel;
      // Solid stored the texel's colour as the pixel, but a palette image's pixels are indices.
      // The colour moves to entry 0 and the pixel becomes index 0.
      source.pixels[0] = 0;
    }
    OwnedImage src, dest, graph;
    test::raster::ToMemImg(source, src);
    test::raster::ToMemImg(Solid(c.color_type, 6, 6, c.dest), dest);
    test::raster::GraphImage({0}, 1, 1, graph);
    // Texels advance one per pixel, so just pixel (0, 0) maps into the 1 x 1 source.
    const MEMIMGVERTEX v[3] = {{0, 0, 0, 0}, {4, 0, 4, 0}, {0, 4, 0, 4}};
    MemImg_DrawTexturedTriangle(dest.get(), src.get(), v, c.transparency, c.zero_graph ? graph.get() : nullptr, 0);
    const RefImage out = FromMemImg(dest.image, c.color_type);
    EXPECT_EQ(out.At(0, 0), c.expected) << c.what;
    // The destination has 6 * 6 = 36 pixels, so the other 35 must still hold the backdrop.
    EXPECT_EQ(std::count(out.pixels.begin() + 1, out.pixels.end(), c.dest), 35) << c.what;
  }
}

// A solid fill tints its colour before the blend mode inverts it, while a textured draw inverts
// first. Red 0xF800 at half brightness becomes 0x7800 and then 0x87FF here; in the table above the
// texel becomes 0x07FF and then 0x03EF.
TEST_F(TriangleRules, SolidFillTintsOnceThenCombines) {
  struct Case {
    const char* what;
    int color_type, mode, param;
    uint32_t bright, colour, dest, expected;
  };
  // At param 0, blend and subtract leave the destination whole, including byte 3 and the low bits
  // that a 32-bit subtract would otherwise change. Blending at 255 becomes a copy, so byte 3 then
  // comes from the colour.
  const Case cases[] = {
      {"16: colour as given", 0, 0, 0, 0xFFFFFF, 0xA5C3, 0x0000, 0xA5C3},
      {"16: half bright", 0, 0, 0, 0x808080, 0xFFFF, 0x0000, 0x7BEF},
      {"16: inverted after the tint", 0, 10, 255, 0x808080, 0xF800, 0x0000, 0x87FF},
      {"16: bits above the word are dropped", 0, 0, 0, 0x808080, 0xFFFFFFFF, 0x0000, 0x7BEF},
      {"16: subtract at 0 draws nothing", 0, 3, 0, 0xFFFFFF, 0x0000, 0x1234, 0x1234},
      {"32: copy takes byte 3 of the colour", 1, 0, 0, 0xFFFFFF, 0xAB112233, 0x00000000, 0xAB112233},
      {"32: blend keeps byte 3", 1, 1, 128, 0xFFFFFF, 0xAB0000FF, 0x44000000, 0x4400007F},
      {"32: blend at 255 copies", 1, 1, 255, 0x808080, 0xABFFFFFF, 0x44000000, 0xAB808080},
      {"32: subtract clears byte 3", 1, 3, 255, 0xFFFFFF, 0x00000001, 0x44000010, 0x0001010F},
      {"32: multiply keeps byte 3", 1, 4, 0, 0xFFFFFF, 0x00808080, 0x44FFFFFF, 0x447F7F7F},
      {"32: blend at 0 draws nothing", 1, 1, 0, 0xFFFFFF, 0x00FFFFFF, 0x44000000, 0x44000000},
  };
  OwnedImage graph;
  test::raster::GraphImage({0}, 1, 1, graph);
  // Texel positions, the flag and the blend graph play no part without a source, not even positions beyond the
  // range a textured triangle takes.
  const MEMIMGVERTEX texels[][3] = {{{0, 0, -900, 77}, {8, 0, 5, 5}, {0, 8, 3000, -1}},
                                    {{0, 0, INT_MIN, INT_MAX}, {8, 0, INT_MAX, 9000}, {0, 8, -8193, INT_MIN}}};
  for (const auto& c : cases) {
    for (const auto& v : texels) {
      (void)MemImg_SetBlendMode(c.mode, c.param);  // A store: always 0.
      (void)MemImg_SetBright(c.bright);            // A store: always 0.
      OwnedImage dest;
      test::raster::ToMemImg(Solid(c.color_type, 8, 8, c.dest), dest);
      MemImg_DrawTexturedTriangle(dest.get(), nullptr, v, 1, graph.get(), c.colour);
      const RefImage out = FromMemImg(dest.image, c.color_type);
      EXPECT_EQ(out.At(0, 0), c.expected) << c.what << " u " << v[0].u;
      // Row 0 spans x = 0 to 8 and is cut at the last column, 7, so both its ends are filled.
      // Pixel (7, 7) lies beyond the slanted edge and must keep the backdrop.
      EXPECT_EQ(out.At(7, 0), c.expected) << c.what << " u " << v[0].u;
      EXPECT_EQ(out.At(7, 7), c.dest) << c.what << " u " << v[0].u;
    }
  }
}

// Gradients are anchored at the leftmost vertex, so with three different x values the anchor does
// not depend on the order in which the corners are given.
TEST_F(TriangleRules, VertexOrderChangesNothingWhenOneVertexIsLeftmost) {
  std::mt19937 random(3);
  const RefImage source = test::raster::RandomImage(random, 1, false, false, 9, 9);
  const RefImage backdrop = test::raster::RandomImage(random, 1, false, false, 32, 32);
  OwnedImage src;
  test::raster::ToMemImg(source, src);
  (void)MemImg_SetBlendMode(1, 100);  // A store: always 0.
  MEMIMGVERTEX v[3] = {{2, 7, 0, 0}, {28, 3, 9, 2}, {14, 30, 4, 9}};
  // next_permutation visits all six orders only when it starts from the sorted one, and it must
  // use the same comparison. The x values 2, 14 and 28 differ, so no order is skipped as a
  // duplicate.
  std::sort(v, v + 3, [](const auto& a, const auto& b) { return a.x < b.x; });
  std::vector<uint32_t> first;
  do {
    OwnedImage dest;
    test::raster::ToMemImg(backdrop, dest);
    MemImg_DrawTexturedTriangle(dest.get(), src.get(), v, 0, nullptr, 0);
    const auto pixels = FromMemImg(dest.image, 1).pixels;
    // The first order drawn becomes the reference for the other five.
    if (first.empty()) first = pixels;
    EXPECT_EQ(pixels, first) << v[0].x << " " << v[1].x << " " << v[2].x;
  } while (std::next_permutation(v, v + 3, [](const auto& a, const auto& b) { return a.x < b.x; }));
  // Guards against an empty pass: six draws that all did nothing would also agree with each other.
  EXPECT_NE(first, backdrop.pixels);
}

TEST_F(TriangleRules, RefusesImagesItCannotDraw) {
  const MEMIMGVERTEX v[3] = {{0, 0, 0, 0}, {6, 0, 2, 0}, {0, 6, 0, 2}};
  (void)MemImg_SetBlendMode(0, 0);  // A store: always 0.
  OwnedImage src16, src32;
  test::raster::ToMemImg(Solid(0, 2, 2, 0xFFFF), src16);
  test::raster::ToMemImg(Solid(1, 2, 2, 0xFFFFFF), src32);
  // The type, palette and alpha fields describe the destination to create; a null source asks for
  // a solid fill.
  struct Target {
    const char* what;
    int color_type, palette, alpha;
    const MEMIMG* source;
  };
  const Target targets[] = {{"another colour type", 1, 0, 0, src16.get()},
                            {"palette target", 1, 1, 0, src32.get()},
                            {"alpha target", 1, 0, 1, src32.get()},
                            {"8-bit target", 2, 0, 0, nullptr},
                            {"16-bit channel target", 3, 0, 0, nullptr},
                            {"palette fill", 0, 1, 0, nullptr},
                            {"alpha fill", 1, 0, 1, nullptr}};
  for (const auto& t : targets) {
    OwnedImage dest;
    ASSERT_EQ(MemImg_Initialize(&dest.image, 8, 8, -1, 0, t.color_type, t.palette, t.alpha, 0, nullptr), 0);
    // A known zero start, together with the all-ones fill colour and the white sources, means any
    // write leaves a nonzero byte.
    MemImg_Clear(dest.get(), nullptr, 0);
    MemImg_DrawTexturedTriangle(dest.get(), t.source, v, 0, nullptr, 0xFFFFFFFF);
    const int size = dest->Store->Format->bytes_per_pixel;
    for (int y = 0; y < 8; ++y) {
      // Rows are stepped by the store's pitch and compared over their 8 pixels, so bytes between
      // the end of a row and the next one are not examined.
      const uint8_t* row = dest->Pixels + y * dest->Store->Pitch;
      EXPECT_TRUE(std::all_of(row, row + 8 * size, [](uint8_t b) { return b == 0; })) << t.what;
    }
  }
}

// A destination that is later drawn as a source must not be walked by a map of its old pixels.
TEST_F(TriangleRules, DrawingMarksTheDestinationsRunMapStale) {
  OwnedImage src;
  test::raster::ToMemImg(Solid(1, 4, 4, 0xFFFFFF), src);
  const MEMIMGVERTEX v[3] = {{0, 0, 0, 0}, {6, 0, 4, 0}, {0, 6, 0, 4}};
  // Both list entries are cast to the same pointer type, because the braced list needs a single
  // element type. A null entry runs the solid path.
  for (const MEMIMG* source : {static_cast<const MEMIMG*>(nullptr), static_cast<const MEMIMG*>(src.get())}) {
    OwnedImage dest;
    test::raster::ToMemImg(Solid(1, 8, 8, 0), dest, /*aux=*/true);
    // Confirms that a valid map existed beforehand; otherwise the 0 expected after drawing would
    // prove nothing.
    ASSERT_EQ(dest->Store->RunMapValid, 1);
    MemImg_DrawTexturedTriangle(dest.get(), source, v, 0, nullptr, 0x808080);
    EXPECT_EQ(dest->Store->RunMapValid, 0) << (source ? "textured" : "solid");
  }
}

/// A 5 x 4 source of distinct colours drawn through a quadrangle, against the triangle model drawing the two halves.
void ExpectQuadMatchesModel(const MemImgQuadCorners& q, const RefState& state, int color_type, const char* what) {
  std::mt19937 random(11);
  const RefImage source = test::raster::RandomImage(random, color_type, false, color_type == 1, 5, 4);
  const RefImage backdrop = test::raster::RandomImage(random, color_type, false, false, 24, 20);
  OwnedImage src, dest;
  test::raster::ToMemImg(source, src);
  test::raster::ToMemImg(backdrop, dest);
  (void)MemImg_DrawQuad(dest.get(), src.get(), &q, 1, nullptr);  // Always 0: what cannot be drawn draws nothing.
  RefImage expected = backdrop;
  const auto& p = q.point;
  // Corners come in the order top left, top right, bottom left, bottom right of the source. The
  // halves are corners 0, 1, 2 and 1, 2, 3, which share the diagonal from 1 to 2.
  const RefVertex v[4] = {
      {p[0].x, p[0].y, 0, 0}, {p[1].x, p[1].y, 5, 0}, {p[2].x, p[2].y, 0, 4}, {p[3].x, p[3].y, 5, 4}};
  test::raster::RefDrawTriangle(expected, &source, &v[0], 1, {}, state, 0);
  // Drawn second onto the first half's result, so pixels on the shared diagonal blend with an
  // already blended value.
  test::raster::RefDrawTriangle(expected, &source, &v[1], 1, {}, state, 0);
  EXPECT_EQ(FromMemImg(dest.image, color_type).pixels, expected.pixels) << what << " type " << color_type;
}

TEST_F(TriangleRules, QuadranglesPlaceTheSourceCornersAndBlendTheDiagonalTwice) {
  // At its own size every texel lands on its own pixel, column x0 + w and row y0 + h are left alone.
  {
    RefImage source = Solid(1, 5, 4, 0);
    // Values from 0x100 to 0x113 are all different and none equals the backdrop's 7, so a shifted
    // or missing texel shows up.
    for (int i = 0; i < 20; ++i) source.pixels[i] = 0x100 + i;
    OwnedImage src, dest;
    test::raster::ToMemImg(source, src);
    test::raster::ToMemImg(Solid(1, 12, 10, 7), dest);
    // The corners lie exactly 5 pixels and 4 rows apart, the size of the source. The mode is still
    // the plain copy from set-up, so drawing the diagonal twice writes the same value again.
    const MemImgQuadCorners q{{{3, 2}, {8, 2}, {3, 6}, {8, 6}}};
    (void)MemImg_DrawQuad(dest.get(), src.get(), &q, 0, nullptr);  // Always 0: what cannot be drawn draws nothing.
    const RefImage out = FromMemImg(dest.image, 1);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        // Spans include their right end, but at x = 8 the texel column would be 5, one past the
        // source's last column, so nothing is written there.
        const bool inside = x >= 3 && x < 8 && y >= 2 && y < 6;
        EXPECT_EQ(out.At(x, y), inside ? source.At(x - 3, y - 2) : 7u) << x << "," << y;
      }
    }
  }
  // These two states mirror the library settings for the model. Adding and half blending both
  // change a pixel again on a second pass, so they expose how the diagonal is handled.
  RefState add;
  add.mode = 2;
  add.param = 255;
  (void)MemImg_SetBlendMode(2, 255);  // A store: always 0.
  RefState blend;
  blend.mode = 1;
  blend.param = 128;
  const struct {
    const char* what;
    MemImgQuadCorners q;
  } quads[] = {
      {"upright", {{{3, 2}, {18, 2}, {3, 14}, {18, 14}}}},
      {"mirrored left to right", {{{18, 2}, {3, 2}, {18, 14}, {3, 14}}}},
      {"mirrored top to bottom", {{{3, 14}, {18, 14}, {3, 2}, {18, 2}}}},
      {"turned a quarter", {{{20, 1}, {20, 17}, {4, 1}, {4, 17}}}},
      {"free, past the edges", {{{-3, 4}, {15, -2}, {6, 25}, {27, 12}}}},
  };
  // Mirrored and turned shapes send the texel steps in other directions, and the free one also has
  // corners outside the 24 x 20 destination.
  for (const auto& [what, q] : quads) {
    for (const int color_type : {0, 1}) {
      (void)MemImg_SetBlendMode(2, 255);  // A store: always 0.
      ExpectQuadMatchesModel(q, add, color_type, what);
      (void)MemImg_SetBlendMode(1, 128);  // A store: always 0.
      ExpectQuadMatchesModel(q, blend, color_type, what);
    }
  }
}

// A sheet's cell drawn stretched past its edges: texels and blend-graph bytes come from the cell alone, and the
// pixels whose texels fall beside it in the sheet are left alone.
TEST_F(TriangleRules, SourceViewsBoundTheTexelsByTheirOwnSize) {
  constexpr int kSheetW = 12, kSheetH = 9, kX = 3, kY = 2, kW = 5, kH = 4;
  std::mt19937 random(23);
  const RefImage sheet = test::raster::RandomImage(random, 1, false, false, kSheetW, kSheetH);
  std::vector<uint8_t> sheet_graph(kSheetW * kSheetH);
  for (auto& g : sheet_graph) g = static_cast<uint8_t>(random());
  // The model gets a separate copy of the cell and of its graph bytes, so it has no access to the
  // rest of the sheet. The library gets views into the sheet and must give the same pixels.
  RefImage cell = Solid(1, kW, kH, 0);
  std::vector<uint8_t> cell_graph(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      cell.At(x, y) = sheet.At(kX + x, kY + y);
      cell_graph[y * kW + x] = sheet_graph[(kY + y) * kSheetW + kX + x];
    }
  }
  OwnedImage whole, view, whole_graph, graph_view;
  test::raster::ToMemImg(sheet, whole);
  test::raster::GraphImage(sheet_graph, kSheetW, kSheetH, whole_graph);
  // The colour and graph views use the same offset and size, so a texel and its weight come from
  // matching positions.
  MemImg_CreateDerived(view.get(), whole.get(), kX, kY, kW, kH);
  MemImg_CreateDerived(graph_view.get(), whole_graph.get(), kX, kY, kW, kH);

  const MemImgQuadCorners q{{{2, 1}, {21, 3}, {1, 17}, {22, 16}}};
  const auto& p = q.point;
  // Texel positions run from -2 to 7 across and -1 to 5 down, past a cell of 5 x 4. Shifted by the
  // cell's offset they still fall inside the 12 x 9 sheet, so a missing bound would draw
  // neighbouring sheet pixels and fail the comparison.
  const RefVertex v[4] = {{p[0].x, p[0].y, -2, -1},
                          {p[1].x, p[1].y, kW + 2, -1},
                          {p[2].x, p[2].y, -2, kH + 1},
                          {p[3].x, p[3].y, kW + 2, kH + 1}};
  const RefImage backdrop = test::raster::RandomImage(random, 1, false, false, 24, 20);
  (void)MemImg_SetBlendMode(1, 160);   // A store: always 0.
  MemImg_SetBlendGraphParam(96, 160);  // weights that tell graph bytes apart
  RefState state;
  state.mode = 1;
  state.param = 160;
  // Must be built from the same pair as the library's weights above, or the runs with a graph
  // would differ for that reason alone.
  state.graph_table = test::raster::RefBlendGraphTable(96, 160);
  for (const bool with_graph : {false, true}) {
    RefImage expected = backdrop;
    OwnedImage dest;
    test::raster::ToMemImg(backdrop, dest);
    // Both sides draw the halves in the same order, because the diagonal is blended twice and the
    // second result depends on the first.
    for (const int first : {0, 1}) {
      test::raster::RefDrawTriangle(expected, &cell, &v[first], 0, with_graph ? cell_graph : std::vector<uint8_t>{},
                                    state, 0);
      const MEMIMGVERTEX corners[3] = {{v[first].x, v[first].y, v[first].u, v[first].v},
                                       {v[first + 1].x, v[first + 1].y, v[first + 1].u, v[first + 1].v},
                                       {v[first + 2].x, v[first + 2].y, v[first + 2].u, v[first + 2].v}};
      MemImg_DrawTexturedTriangle(dest.get(), view.get(), corners, 0, with_graph ? graph_view.get() : nullptr, 0);
    }
    // Makes sure the model changed something, so that agreement is not merely two untouched
    // backdrops.
    EXPECT_NE(expected.pixels, backdrop.pixels);
    EXPECT_EQ(FromMemImg(dest.image, 1).pixels, expected.pixels) << "graph " << with_graph;
  }
}

// The destination is a view inside a larger store whose frame must stay as it was.
TEST_F(TriangleRules, HostileRequestsWriteNothingOutsideTheClipOrDestination) {
  std::mt19937 random(17);
  const RefImage source = test::raster::RandomImage(random, 1, false, true, 16, 16);
  OwnedImage src, whole, graph, small_graph;
  test::raster::ToMemImg(source, src);
  std::vector<uint8_t> graph_bytes(16 * 16);
  for (auto& g : graph_bytes) g = static_cast<uint8_t>(random());
  test::raster::GraphImage(graph_bytes, 16, 16, graph);
  // One column narrower than the 16 x 16 source, so it cannot give a weight for each texel.
  test::raster::GraphImage(std::vector<uint8_t>(15 * 16, 9), 15, 16, small_graph);
  const RefImage frame = test::raster::RandomImage(random, 1, false, false, 40, 30);

  struct Case {
    const char* what;
    RefVertex v[3];
    MemImgRect area;
  };
  // Apart from the requests that must draw nothing, the result is compared with the model. In the
  // texel-step case u moves about 520 texels per pixel, roughly 136 million in units with 18
  // fraction bits.
  const Case cases[] = {
      {"draw area past every edge", {{-20, -20, 0, 0}, {60, -5, 16, 0}, {10, 50, 0, 16}}, {-100, -100, 1000, 1000}},
      {"corners at the range's ends", {{-8192, -8192, 0, 0}, {8192, 0, 16, 0}, {0, 8192, 0, 16}}, {0, 0, 1000, 1000}},
      {"texel steps of millions", {{0, 0, -8192, -8192}, {1, 20, 8192, 8192}, {30, 1, 8192, -8192}}, {0, 0, 99, 99}},
      {"one texel row stretched", {{-8192, 3, 0, 8}, {8192, 4, 16, 8}, {0, 25, 16, 9}}, {2, 2, 28, 20}},
      {"corners past the range", {{INT_MIN, 0, 0, 0}, {INT_MAX, 3, 0, 0}, {5, INT_MAX, 0, 0}}, {0, 0, 1000, 1000}},
      {"texel positions past it", {{0, 0, INT_MIN, 0}, {20, 0, INT_MAX, 0}, {0, 20, 0, INT_MAX}}, {0, 0, 1000, 1000}},
      {"empty draw area", {{0, 0, 0, 0}, {20, 0, 16, 0}, {0, 20, 0, 16}}, {10, 10, 10, 30}},
      {"inverted draw area", {{0, 0, 0, 0}, {20, 0, 16, 0}, {0, 20, 0, 16}}, {30, 30, 0, 0}},
  };
  for (const auto& c : cases) {
    for (const MEMIMG* blend_graph : {static_cast<const MEMIMG*>(nullptr), static_cast<const MEMIMG*>(graph.get())}) {
      (void)MemImg_SetBlendMode(1, 200);  // A store: always 0.
      (void)MemImg_SetDrawArea(&c.area);  // A store: always 0.
      OwnedImage view;
      test::raster::ToMemImg(frame, whole);
      // A 30 x 22 view at (5, 4) in the 40 x 30 store leaves a border 5 pixels wide at left and
      // right and 4 rows high above and below, where stray writes would show.
      MemImg_CreateDerived(view.get(), whole.get(), 5, 4, 30, 22);
      RefImage expected = Solid(1, 30, 22, 0);
      for (int y = 0; y < 22; ++y) {
        // The model starts from the part of the frame that the view shows, in the view's own
        // coordinates.
        for (int x = 0; x < 30; ++x) expected.At(x, y) = frame.At(x + 5, y + 4);
      }
      RefState state;
      state.mode = 1;
      state.param = 200;
      // The draw area is counted from the view's corner, not the store's, so the model takes it
      // unchanged.
      state.clip[0] = c.area.x1, state.clip[1] = c.area.y1, state.clip[2] = c.area.x2, state.clip[3] = c.area.y2;
      // The pair 0 and 255 is the one the fixture sets before the test, and this loop does not
      // change it.
      if (blend_graph) state.graph_table = test::raster::RefBlendGraphTable(0, 255);
      test::raster::RefDrawTriangle(expected, &source, c.v, 1, blend_graph ? graph_bytes : std::vector<uint8_t>{},
                                    state, 0);
      const MEMIMGVERTEX v[3] = {{c.v[0].x, c.v[0].y, c.v[0].u, c.v[0].v},
                                 {c.v[1].x, c.v[1].y, c.v[1].u, c.v[1].v},
                                 {c.v[2].x, c.v[2].y, c.v[2].u, c.v[2].v}};
      MemImg_DrawTexturedTriangle(view.get(), src.get(), v, 1, blend_graph, 0);
      MemImg_DrawTexturedTriangle(view.get(), src.get(), v, 1, small_graph.get(), 0);  // refused: too small
      const RefImage out = FromMemImg(whole.image, 1);
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
          const bool in_view = x >= 5 && x < 35 && y >= 4 && y < 26;
          // Stops at the first wrong pixel, which keeps one stray span from printing hundreds of
          // failures.
          ASSERT_EQ(out.At(x, y), in_view ? expected.At(x - 5, y - 4) : frame.At(x, y))
              << c.what << " at " << x << "," << y << " graph " << (blend_graph != nullptr);
        }
      }
      // The view refers to the larger store, so it is let go first. `whole` outlives this pass and
      // is filled again by the next one, so it is released here too.
      MemImg_Terminate(view.get());
      MemImg_Terminate(whole.get());
    }
  }
}

TEST_F(TriangleRules, QuadranglesOutsideTheDrawAreaDrawNothing) {
  OwnedImage src, dest;
  test::raster::ToMemImg(Solid(1, 4, 4, 0xFFFFFF), src);
  test::raster::ToMemImg(Solid(1, 16, 16, 0), dest);
  // The corners use the extremes of int, where a difference such as INT_MAX - INT_MIN does not fit
  // in an int. The draw area is still the large one here, so it is not what stops the drawing.
  const MemImgQuadCorners far{{{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}}};
  EXPECT_EQ(MemImg_DrawQuad(dest.get(), src.get(), &far, 0, nullptr), 0);
  // Left and right are both 4, so the area has height but no width.
  const MemImgRect empty{4, 4, 4, 12};
  (void)MemImg_SetDrawArea(&empty);  // A store: always 0.
  // This quadrangle covers the entire destination at valid coordinates, so the empty draw area is
  // the only thing that keeps it from drawing.
  const MemImgQuadCorners q{{{0, 0}, {16, 0}, {0, 16}, {16, 16}}};
  (void)MemImg_DrawQuad(dest.get(), src.get(), &q, 0, nullptr);  // Always 0: what cannot be drawn draws nothing.
  // Both requests went to the same black destination with a white source, so one check covers them
  // together.
  const auto pixels = FromMemImg(dest.image, 1).pixels;
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }));
}

}  // namespace
}  // namespace ReZev
