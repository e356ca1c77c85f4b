// Text on the GPU back ends, on the software GL driver: glyphs drawn from the texture cache land on the same
// pixels as the same glyphs written from a software cache, horizontal and vertical, plain and edged, through the
// plain, scaled, float and turned drawers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "library/font/font_handle.h"
#include "library/font/font_state.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/mem_img.h"
#include "support/gpu_graphics.h"

namespace ReZev {
namespace {

using gpu_test::BackEnd;

constexpr int kScreenWidth = 160, kScreenHeight = 120;

class GpuText : public gpu_test::GpuGraphics<::testing::TestWithParam<BackEnd>> {
 protected:
  GpuText() : GpuGraphics(kScreenWidth, kScreenHeight) {}

  static int Make(int type, int edge, bool texture) {
    // The creation settings always take the value.
    (void)SetFontTextureCacheUse(texture ? 1 : 0);
    FontCreateSettings settings;
    FillFontCreateSettings(&settings);
    const int font = CreateFontHandleWide(&settings, u"VL Gothic", 20, 6, type, -1, edge, 0, -1, 0);
    // The creation settings always take the value.
    (void)SetFontTextureCacheUse(1);
    return font;
  }

  // The text written from `font`'s software cache into an image of the screen's size, as 0x00RRGGBB.
  static std::vector<uint32_t> Written(int font, int x, int y, const char16_t* text, uint32_t color, uint32_t edge,
                                       int vertical) {
    MEMIMG image{};
    EXPECT_EQ(MemImg_Initialize(&image, kScreenWidth, kScreenHeight, -1, 0, 1, 0, 0, 0, nullptr), 0);
    MemImg_Clear(&image, nullptr, 0);
    const MemImgRect clip{0, 0, kScreenWidth, kScreenHeight};
    TextLayoutRequest draw;
    draw.mode = 1;
    draw.x = x;
    draw.y = y;
    draw.text = text;
    draw.colour = color;
    draw.edgeColour = edge;
    draw.destImage = &image;
    draw.clip = &clip;
    draw.font = LookupFontHandle(font);
    draw.vertical = vertical;
    EXPECT_GT(LayoutText(draw), 0);
    std::vector<uint32_t> pixels;
    for (int row = 0; row < kScreenHeight; ++row) {
      const auto* line = reinterpret_cast<const uint32_t*>(image.Pixels + row * image.Store->Pitch);
      for (int column = 0; column < kScreenWidth; ++column) pixels.push_back(line[column] & 0xFFFFFF);
    }
    MemImg_Terminate(&image);
    return pixels;
  }
};

TEST_P(GpuText, TextureGlyphsLandOnTheSoftwareGlyphsPixels) {
  struct Case {
    int type, edge, vertical, x, y;
    int form;  // 0 plain, 1 scaled by 1, 2 float position, 3 turned by 0.
  };
  std::vector<Case> cases;
  for (int form = 0; form < 4; ++form) {
    for (const Case c :
         {Case{0, -1, 0, 6, 10, 0}, Case{0, -1, 1, 100, 4, 0}, Case{1, 2, 0, 6, 10, 0}, Case{1, 2, 1, 100, 4, 0}}) {
      cases.push_back({c.type, c.edge, c.vertical, c.x, c.y, form});
    }
  }
  const char16_t* text = u"あg漢\nyQ口";
  constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;
  for (const Case& c : cases) {
    const int texture_font = Make(c.type, c.edge, true);
    const int software_font = Make(c.type, c.edge, false);
    ASSERT_NE(texture_font, -1);
    ASSERT_NE(software_font, -1);
    ASSERT_EQ(GetFontTextureCacheFlag(texture_font), 1);
    ASSERT_EQ(GetFontTextureCacheFlag(software_font), 0);
    ASSERT_EQ(DrawFillBox(0, 0, kScreenWidth, kScreenHeight, 0xFF000000u), 0);
    ASSERT_EQ(
        DrawWideTextToHandle(c.x, c.y, text, -1, 0xFF000000u | kWhite, texture_font, 0xFF000000u | kRed, c.vertical),
        0);
    const std::vector<uint32_t> drawn = ReadScreen();
    const std::vector<uint32_t> written = Written(software_font, c.x, c.y, text, kWhite, kRed, c.vertical);
    ASSERT_EQ(drawn.size(), written.size());
    // Which pixels are body, edge or background: the colours themselves may lose their low bits where a back end
    // keeps the 16-bit cache in a wider texture.
    auto kind = [](uint32_t pixel) { return pixel == 0 ? 0 : (pixel & 0xFF) >= 0xF0 ? 1 : 2; };
    int differences = 0, ink = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      differences += kind(drawn[i]) != kind(written[i]);
      ink += written[i] != 0;
    }
    EXPECT_GT(ink, 100) << c.type << "/" << c.vertical;
    EXPECT_EQ(differences, 0) << ChosenBackEnd().name << " type " << c.type << " vertical " << c.vertical << " form "
                              << c.form;
    // A font already gone needs no deleting.
    (void)DeleteFontToHandle(texture_font);
    (void)DeleteFontToHandle(software_font);
  }
}

// A glyph lies at the place plus the pen, whole, on the texture path too: a spacing that carries the pen a whole int
// back from a place at the far end brings the next glyph onto the screen where that sum says.
TEST_P(GpuText, APenThatRunsAWholeIntBackFromAFarPlaceLandsWhereTheSumSays) {
  const int font = Make(0, -1, true);
  ASSERT_NE(font, -1);
  const int advance = GetWideTextWidthToHandle(u"口", -1, -1, font, 0);
  ASSERT_GT(advance, 0);
  const int near = advance - 1;  // INT_MAX + advance + INT_MIN.
  for (const int vertical : {0, 1}) {
    ASSERT_EQ(SetFontSpacing(0, font), 0);
    ASSERT_EQ(DrawFillBox(0, 0, kScreenWidth, kScreenHeight, 0xFF000000u), 0);
    ASSERT_EQ(
        DrawWideTextToHandle(vertical ? 60 : near, vertical ? near : 40, u"口", -1, 0xFFFFFFFFu, font, 0, vertical), 0);
    const std::vector<uint32_t> single = ReadScreen();
    ASSERT_EQ(SetFontSpacing(INT_MIN, font), 0);
    ASSERT_EQ(DrawFillBox(0, 0, kScreenWidth, kScreenHeight, 0xFF000000u), 0);
    ASSERT_EQ(DrawWideTextToHandle(vertical ? 60 : INT_MAX, vertical ? INT_MAX : 40, u"口口", -1, 0xFFFFFFFFu, font, 0,
                                   vertical),
              0);
    const std::vector<uint32_t> far = ReadScreen();
    int ink = 0;
    for (const uint32_t pixel : single) ink += pixel != 0;
    EXPECT_GT(ink, 20) << vertical;
    EXPECT_TRUE(far == single) << ChosenBackEnd().name << " vertical " << vertical;
  }
  (void)DeleteFontToHandle(font);  // A font already gone needs no deleting.
}

// The trim's shift moves a place beyond the int range further, and a line spacing of as much brings the next line
// back onto the screen, where the texture drawers put it as the sum says: the same picture as from the near place.
TEST_P(GpuText, ALineSpacingBringsTextFromBeyondTheIntRangeToWhereTheSumSays) {
  const int font = Make(0, -1, true);
  ASSERT_NE(font, -1);
  ASSERT_GE(LookupFontHandle(font)->base.trim, 2);  // So that the shift is at least one pixel.
  constexpr int kFar = 2'000'000'000;
  auto draw = [&](int x, int y, int spacing, int vertical) {
    EXPECT_EQ(SetFontLineSpacing(spacing, font), 0);
    EXPECT_EQ(DrawFillBox(0, 0, kScreenWidth, kScreenHeight, 0xFF000000u), 0);
    EXPECT_EQ(DrawWideTextToHandle(x, y, u"\n口", -1, 0xFFFFFFFFu, font, 0, vertical), 0);
    return ReadScreen();
  };
  for (const int vertical : {0, 1}) {
    const std::vector<uint32_t> near = vertical ? draw(100, 30, 40, 1) : draw(30, 0, 40, 0);
    const std::vector<uint32_t> far = vertical ? draw(60 + kFar, 30, kFar, 1) : draw(30, 40 - kFar, kFar, 0);
    int ink = 0;
    for (const uint32_t pixel : near) ink += pixel != 0;
    EXPECT_GT(ink, 20) << vertical;
    EXPECT_TRUE(far == near) << ChosenBackEnd().name << " vertical " << vertical;
  }
  (void)DeleteFontToHandle(font);  // A font already gone needs no deleting.
}

// Vertical text scaled so far that one glyph is wider than the layout's range still shows every column of it that
// lies on the screen: the draw area narrowed to the glyph runs from its own left edge, wherever that lies.
TEST_P(GpuText, AVerticalGlyphWiderThanTheLayoutsRangeShowsEveryColumnOnTheScreen) {
  const int font = Make(0, -1, true);
  ASSERT_NE(font, -1);
  FontHandleData* data = LookupFontHandle(font);
  const GlyphCacheEntry* glyph = FindGlyph(data, U'■', 0);
  ASSERT_NE(glyph, nullptr);
  ASSERT_GT(glyph->height, 4);
  constexpr double kScale = 1e8;
  // The glyph's right edge (its top row) at 2^30 + 128, exactly a float, so that the screen shows the rows about
  // 2^30 / kScale below its top; its middle column across the screen's middle row.
  const double right = 0x1p30 + 128;
  const double shift = std::trunc((data->base.trim >> 1) * kScale);
  const int x = static_cast<int>(right - (data->base.height - glyph->y_offset + 1) * kScale + shift);
  const int y =
      static_cast<int>(kScreenHeight / 2 - (glyph->x_offset - 1) * kScale - (glyph->width + 2) / 2.0 * kScale);
  ASSERT_EQ(DrawFillBox(0, 0, kScreenWidth, kScreenHeight, 0xFF000000u), 0);
  ASSERT_EQ(DrawExtendWideTextToHandle(x, y, kScale, kScale, u"■", -1, 0xFFFFFFFFu, font, 0, 1), 0);
  const std::vector<uint32_t> drawn = ReadScreen();
  // Every column of the middle row is the same texel: the whole row is ink, the left part as the right.
  const uint32_t* middle = drawn.data() + static_cast<size_t>(kScreenHeight / 2) * kScreenWidth;
  int ink = 0;
  for (int column = 0; column < kScreenWidth; ++column) ink += middle[column] != 0;
  EXPECT_EQ(ink, kScreenWidth) << ChosenBackEnd().name;
  (void)DeleteFontToHandle(font);  // A font already gone needs no deleting.
}

// Half the trim, scaled, moves vertical text left from its place by that distance, whole, however far: a trim of a
// font file scaled past the layout's range from a place at the far end brings the text onto the screen where the
// place less that distance says, as the same text of a font without trim drawn there.
TEST_P(GpuText, AScaledTrimTakenFromAPlaceAtTheFarEndLeavesTheTextWhereTheirDifferenceSays) {
  const int font = Make(0, -1, true);
  ASSERT_NE(font, -1);
  FontHandleData* data = LookupFontHandle(font);
  const GlyphCacheEntry* glyph = FindGlyph(data, U'■', 0);
  ASSERT_NE(glyph, nullptr);
  // A trim of 2^15, half of it 2^14, scaled so that the shift is INT_MAX - 40 exactly: from INT_MAX the text's own
  // place is x = 40. Scaled so far down the screen, every row shows the glyph's middle column.
  constexpr int kTrim = 1 << 15;
  const double sy = static_cast<double>(INT_MAX - 40) / (kTrim >> 1);
  const int y = static_cast<int>(kScreenHeight / 2 - (glyph->x_offset - 1 + (glyph->width + 2) / 2.0) * sy);
  const uint16_t own_trim = data->base.trim;
  data->base.trim = 0;
  ASSERT_EQ(DrawFillBox(0, 0, kScreenWidth, kScreenHeight, 0xFF000000u), 0);
  ASSERT_EQ(DrawExtendWideTextToHandle(40, y, 1.0, sy, u"■", -1, 0xFFFFFFFFu, font, 0, 1), 0);
  const std::vector<uint32_t> untrimmed = ReadScreen();
  data->base.trim = kTrim;
  ASSERT_EQ(DrawFillBox(0, 0, kScreenWidth, kScreenHeight, 0xFF000000u), 0);
  ASSERT_EQ(DrawExtendWideTextToHandle(INT_MAX, y, 1.0, sy, u"■", -1, 0xFFFFFFFFu, font, 0, 1), 0);
  const std::vector<uint32_t> trimmed = ReadScreen();
  data->base.trim = own_trim;
  int ink = 0;
  for (const uint32_t pixel : untrimmed) ink += pixel != 0;
  EXPECT_GT(ink, kScreenHeight) << ChosenBackEnd().name;
  EXPECT_TRUE(trimmed == untrimmed) << ChosenBackEnd().name;
  (void)DeleteFontToHandle(font);  // A font already gone needs no deleting.
}

INSTANTIATE_TEST_SUITE_P(BackEnds, GpuText, ::testing::ValuesIn(gpu_test::kBothBackEnds), gpu_test::BackEndName);

}  // namespace
}  // namespace ReZev
