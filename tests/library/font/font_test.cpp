#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/font/font_state.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/text/char_code.h"
#include "platform/glyphs/glyph_source.h"
#include "support/files.h"
#include "support/font_reference.h"

namespace ReZev {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Image {
  MEMIMG view{};
  explicit Image(int color_type = 1, uint32_t fill = 0) {
    EXPECT_EQ(MemImg_Initialize(&view, kWidth, kHeight, -1, 0, color_type, 0, 0, 0, nullptr), 0);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) Set(x, y, fill);
    }
  }
  ~Image() { MemImg_Terminate(&view); }
  uint32_t At(int x, int y) const {
    const uint8_t* p = view.Pixels + y * view.Store->Pitch;
    if (view.Store->ColorType == 0) {
      uint16_t v;
      std::memcpy(&v, p + 2 * x, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, p + 4 * x, 4);
    return v & 0xFFFFFF;
  }
  void Set(int x, int y, uint32_t value) {
    uint8_t* p = view.Pixels + y * view.Store->Pitch;
    if (view.Store->ColorType == 0) {
      const auto v = static_cast<uint16_t>(value);
      std::memcpy(p + 2 * x, &v, 2);
    } else {
      std::memcpy(p + 4 * x, &value, 4);
    }
  }
  bool operator==(const Image& other) const {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (At(x, y) != other.At(x, y)) return false;
      }
    }
    return true;
  }
  bool InkIn(int x1, int x2) const {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = std::max(0, x1); x < std::min(kWidth, x2); ++x) {
        if (At(x, y) != 0) return true;
      }
    }
    return false;
  }
};

class FontTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MemImg_InitializeManager(), 0);
    const MemImgRect all{0, 0, kWidth, kHeight};
    (void)MemImg_SetDrawArea(&all);     // A store: always 0.
    (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
    (void)MemImg_SetBright(kWhite);     // A store: always 0.
    ASSERT_EQ(InitializeFonts(), 0);
  }
  void TearDown() override { (void)TerminateFonts(); }  // Fails only when never started.

  static int Make(const char16_t* face, int size, int type, int edge = -1) {
    FontCreateSettings settings;
    FillFontCreateSettings(&settings);
    return CreateFontHandleWide(&settings, face, size, thickness_, type, -1, edge, 0, -1, 0);
  }
  static inline int thickness_ = 4;
};

TEST_F(FontTest, WidthsAreTheSumOfTheFontsAdvancesAndKerning) {
  struct Case {
    const char16_t* face;
    const char* family;
    int size;
    std::u32string text;
  };
  const Case cases[] = {
      {u"VL Gothic", "VL Gothic", 24, U"吾輩は猫である。名前はまだ無い。"},
      {u"DejaVu Sans", "DejaVu Sans", 40, U"AVATAR To WAVE"},
  };
  for (const Case& c : cases) {
    const int font = Make(c.face, c.size, 0);
    ASSERT_NE(font, -1);
    const std::string file = test::FontFileOf(c.family);
    const test::ReferenceFace reference = test::OpenReferenceFace(file, test::LeadingCorrectedCell(file, c.size));
    EXPECT_EQ(LookupFontHandle(font)->base.trim, reference.cell_height - c.size) << c.family;
    int expected = 0;
    std::u16string wide;
    for (size_t i = 0; i < c.text.size(); ++i) {
      expected += test::ReferenceAdvance(reference, c.text[i]);
      if (i + 1 < c.text.size()) expected += test::ReferenceKerning(reference, c.text[i], c.text[i + 1]);
      wide.push_back(static_cast<char16_t>(c.text[i]));
    }
    EXPECT_EQ(GetWideTextWidthToHandle(wide.c_str(), -1, -1, font, 0), expected) << c.family;
    ASSERT_EQ(SetFontSpacing(3, font), 0);
    EXPECT_EQ(GetWideTextWidthToHandle(wide.c_str(), -1, -1, font, 0), expected + 3 * static_cast<int>(c.text.size()));
  }
}

// The reset's own steps sit one level in; its closing line is back at the level of its opening one.
TEST_F(FontTest, AResetLogsItsEndAtTheLevelItsStartWasLogged) {
  ASSERT_EQ(ResetFonts(0), 0);
  const std::string log = test::ReadText("Log.txt");
  // The tabs between the time stamp and the latest line that holds `text`.
  const auto indent_of = [&](std::string_view text) {
    const size_t at = log.rfind(text);
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) return -1;
    return static_cast<int>(at - log.rfind(':', at) - 1);
  };
  EXPECT_EQ(indent_of("フォントの初期化は正常に終了しました"), indent_of("フォントの初期化を行います"));
}

TEST_F(FontTest, MonoTextIsTheRasterisersGlyphsAtTheirPenPositions) {
  const int font = Make(u"VL Gothic", 24, 0);
  ASSERT_NE(font, -1);
  const std::u32string text = U"あい漢g";
  Image drawn;
  ASSERT_EQ(DrawWideTextToImage(&drawn.view, 5, 7, u"あい漢g", -1, kWhite, font, 0, 0), 0);

  Image expected;
  const std::string file = test::FontFileOf("VL Gothic");
  const test::ReferenceFace reference = test::OpenReferenceFace(file, test::LeadingCorrectedCell(file, 24));
  const int top = 7 - (reference.cell_height - 24) / 2;  // Half the extra height lifts the text.
  int pen = 5;
  for (const char32_t code : text) {
    const test::ReferenceGlyph glyph = test::ReferenceRender(reference, code, true);
    for (int y = 0; y < glyph.height; ++y) {
      for (int x = 0; x < glyph.width; ++x) {
        if (glyph.ink[static_cast<size_t>(y) * glyph.width + x])
          expected.Set(pen + glyph.left + x, top + glyph.top + y, kWhite);
      }
    }
    pen += glyph.advance;
  }
  EXPECT_TRUE(drawn == expected);
}

// A variation selector from U+E0100 on belongs to the character before it, which is then cached apart (in the list
// of codes outside the direct table) and drawn as the face's variant; other selectors are characters of their own.
TEST_F(FontTest, AVariationSelectorGoesWithTheCharacterBeforeIt) {
  const int font = Make(u"VL Gothic", 24, 0);
  FontHandleData* data = LookupFontHandle(font);
  ASSERT_NE(data, nullptr);
  auto count_of = [&](const char16_t* text) {
    int count = -1;
    TextLayoutRequest measure;
    measure.font = data;
    measure.text = text;
    measure.charCountOut = &count;
    // Only measures and draws; a failure leaves nothing drawn.
    (void)LayoutText(measure);
    return count;
  };
  EXPECT_EQ(count_of(u"\u53C9\U000E0100"), 1);
  EXPECT_EQ(count_of(u"\u53C9\uFE00"), 2);
  EXPECT_EQ(GetWideTextWidthToHandle(u"\u53C9\U000E0100", -1, -1, font, 0),
            GetWideTextWidthToHandle(u"\u53C9", -1, -1, font, 0));
  Image plain, variant;
  ASSERT_EQ(DrawWideTextToImage(&plain.view, 0, 0, u"\u53C9", -1, kWhite, font, 0, 0), 0);
  ASSERT_EQ(DrawWideTextToImage(&variant.view, 0, 0, u"\u53C9\U000E0100", -1, kWhite, font, 0, 0), 0);
  EXPECT_FALSE(plain == variant);
  ASSERT_EQ(data->list_count, 1);
  EXPECT_EQ(data->list[0]->code, 0x53C9u);
  EXPECT_EQ(data->list[0]->variant, 0xE0100u);
  EXPECT_NE(data->direct[0x53C9].entry, data->list[0]);
}

TEST_F(FontTest, TextIsUnchangedAfterTheCacheRingWraps) {
  const std::u16string text =
      u"春夏秋冬東西南北上下左右前後内外天地山川草木花鳥風月雪雨雲晴朝昼夜今昔新古高低長短強弱明暗";
  const int roomy = Make(u"VL Gothic", 16, 2);
  ASSERT_EQ(SetFontCacheCapacity(20), 0);
  const int small = Make(u"VL Gothic", 16, 2);
  ASSERT_NE(roomy, -1);
  ASSERT_NE(small, -1);
  EXPECT_EQ(LookupFontHandle(small)->capacity, 20);

  Image reference, once, again;
  ASSERT_EQ(DrawWideTextToImage(&reference.view, 0, 0, text.c_str(), -1, kWhite, roomy, 0, 0), 0);
  ASSERT_EQ(DrawWideTextToImage(&once.view, 0, 0, text.c_str(), -1, kWhite, small, 0, 0), 0);
  ASSERT_EQ(DrawWideTextToImage(&again.view, 0, 0, text.c_str(), -1, kWhite, small, 0, 0), 0);
  EXPECT_TRUE(once == reference);
  EXPECT_TRUE(again == reference);
}

TEST_F(FontTest, AntialiasedCoveragePeaksAt240AndAFullEdgeFontBodyAt255) {
  // The alpha written into an alpha work image: in the top byte at 32 bits, in byte 2 of four at 16 bits.
  struct Case {
    int type, color_type;
    uint32_t peak;
  };
  for (const Case c : {Case{2, 1, 240}, Case{3, 1, 255}, Case{2, 0, 240}, Case{3, 0, 255}, Case{34, 1, 240},
                       Case{35, 1, 255}, Case{50, 1, 240}, Case{18, 1, 240}, Case{19, 1, 255}, Case{51, 1, 255}}) {
    const int font = Make(u"VL Gothic", 32, c.type, 1);
    ASSERT_NE(font, -1);
    MEMIMG image{};
    ASSERT_EQ(MemImg_Initialize(&image, 64, 64, -1, 0, c.color_type, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(image.Store->Pitch, 4 * 64);
    MemImg_Clear(&image, nullptr, 0);
    const MemImgRect clip{0, 0, 64, 64};
    TextLayoutRequest draw;
    draw.mode = 1;
    draw.text = u"■";
    draw.colour = kWhite;
    draw.destImage = &image;
    draw.clip = &clip;
    draw.font = LookupFontHandle(font);
    ASSERT_GT(LayoutText(draw), 0);
    uint32_t peak = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const uint8_t* p = image.Pixels + y * image.Store->Pitch + 4 * x;
        peak = std::max<uint32_t>(peak, c.color_type == 1 ? p[3] : p[2]);
      }
    }
    EXPECT_EQ(peak, c.peak) << c.type << '/' << c.color_type;
    MemImg_Terminate(&image);
  }
}

TEST_F(FontTest, EdgeFontsRingTheBodyWithTheEdgeColour) {
  const int font = Make(u"VL Gothic", 24, 1, 1);
  ASSERT_NE(font, -1);
  Image image;
  constexpr uint32_t kRed = 0xFF0000;
  ASSERT_EQ(DrawWideTextToImage(&image.view, 10, 10, u"口", -1, kWhite, font, kRed, 0), 0);
  int body = 0, edge = 0, edge_without_body_neighbour = 0;
  for (int y = 1; y < kHeight - 1; ++y) {
    for (int x = 1; x < kWidth - 1; ++x) {
      if (image.At(x, y) == kWhite) ++body;
      if (image.At(x, y) != kRed) continue;
      ++edge;
      const bool touches = image.At(x - 1, y) == kWhite || image.At(x + 1, y) == kWhite ||
                           image.At(x, y - 1) == kWhite || image.At(x, y + 1) == kWhite;
      edge_without_body_neighbour += !touches;
    }
  }
  EXPECT_GT(body, 0);
  EXPECT_GT(edge, body / 2);
  EXPECT_EQ(edge_without_body_neighbour, 0);
}

// Without the background kept, a glyph writes its whole box: its colour where it has ink and 0 elsewhere; nothing
// outside the box changes. Horizontal and vertical, at every phase of the cell's bytes.
TEST_F(FontTest, WithoutTheBackgroundAGlyphWritesItsWholeBox) {
  const int font = Make(u"VL Gothic", 24, 0);
  FontHandleData* data = LookupFontHandle(font);
  ASSERT_NE(data, nullptr);
  const GlyphCacheEntry* glyph = FindGlyph(data, u'あ', 0);
  ASSERT_NE(glyph, nullptr);
  constexpr uint32_t kBackground = 0x123456;
  for (const int vertical : {0, 1}) {
    for (int x = 30; x < 38; ++x) {
      Image image{1, kBackground};
      Image kept{1, kBackground};
      const MemImgRect clip{0, 0, kWidth, kHeight};
      TextLayoutRequest draw;
      draw.mode = 1;
      draw.x = x;
      draw.y = 20;
      draw.text = u"あ";
      draw.colour = kWhite;
      draw.clip = &clip;
      draw.font = data;
      draw.vertical = vertical;
      draw.destImage = &kept.view;
      ASSERT_GT(LayoutText(draw), 0);
      draw.destImage = &image.view;
      draw.keepBackground = 0;
      ASSERT_GT(LayoutText(draw), 0);
      // The origin moves back by half the trim: up for horizontal text, left for vertical text.
      const int half = data->base.trim / 2;
      const int ox = vertical ? x - half : x, oy = vertical ? 20 : 20 - half;
      int left, top, right, bottom;
      if (vertical) {
        right = ox + data->base.height - glyph->y_offset;
        left = right - glyph->height;
        top = oy + glyph->x_offset;
        bottom = top + glyph->width;
      } else {
        left = ox + glyph->x_offset;
        top = oy + glyph->y_offset;
        right = left + glyph->width;
        bottom = top + glyph->height;
      }
      int ink = 0;
      for (int py = 0; py < kHeight; ++py) {
        for (int px = 0; px < kWidth; ++px) {
          const bool inside = px >= left && px < right && py >= top && py < bottom;
          const uint32_t with_background = kept.At(px, py);
          const uint32_t expected = !inside ? kBackground : with_background == kWhite ? kWhite : 0;
          ink += with_background == kWhite;
          ASSERT_EQ(image.At(px, py), expected) << vertical << " x " << x << " at " << px << "," << py;
        }
      }
      EXPECT_GT(ink, 30);
    }
  }
}

// A clip that cuts a glyph on any side keeps exactly the part inside, in every font type and orientation.
TEST_F(FontTest, AClippedGlyphWritesExactlyThePartInside) {
  const MemImgRect whole{0, 0, kWidth, kHeight};
  const MemImgRect clips[] = {
      {33, 0, kWidth, kHeight}, {0, 0, 41, kHeight}, {0, 27, kWidth, kHeight}, {0, 0, kWidth, 35}, {35, 25, 43, 33}};
  for (const int type : {0, 1, 2, 3}) {
    const int font = Make(u"VL Gothic", 24, type, 1);
    FontHandleData* data = LookupFontHandle(font);
    ASSERT_NE(data, nullptr);
    for (const int vertical : {0, 1}) {
      auto draw = [&](Image& image, const MemImgRect& clip) {
        TextLayoutRequest request;
        request.mode = 1;
        request.x = 30;
        request.y = 20;
        request.text = u"あ漢";
        request.colour = kWhite;
        request.edgeColour = 0xFF0000;
        request.clip = &clip;
        request.font = data;
        request.vertical = vertical;
        request.destImage = &image.view;
        ASSERT_GT(LayoutText(request), 0);
      };
      Image full{1, 0};
      draw(full, whole);
      for (const MemImgRect& clip : clips) {
        Image cut{1, 0};
        draw(cut, clip);
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= clip.x1 && x < clip.x2 && y >= clip.y1 && y < clip.y2;
            ASSERT_EQ(cut.At(x, y), inside ? full.At(x, y) : 0u)
                << type << "/" << vertical << " clip " << clip.x1 << "," << clip.y1 << " at " << x << "," << y;
          }
        }
      }
    }
    // A font already gone needs no deleting.
    (void)DeleteFontToHandle(font);
  }
}

TEST_F(FontTest, BlendedBlackTextStillDraws) {
  const int font = Make(u"VL Gothic", 24, 0);
  Image image{1, kWhite};
  (void)MemImg_SetBlendMode(1, 128);  // A store: always 0.
  ASSERT_EQ(DrawWideTextToImage(&image.view, 0, 0, u"あ", -1, 0x000000, font, 0, 0), 0);
  int half = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) half += image.At(x, y) == 0x7F7F7F;
  }
  EXPECT_GT(half, 10);
}

TEST_F(FontTest, BlendedVerticalTextDrawsEveryLine) {
  const int font = Make(u"VL Gothic", 24, 2);
  Image image;
  constexpr int kX = 100;
  ASSERT_EQ(DrawWideTextToImage(&image.view, kX, 0, u"あ\nい", -1, kWhite, font, 0, 1), 0);
  EXPECT_TRUE(image.InkIn(kX, kX + 24));  // First line.
  EXPECT_TRUE(image.InkIn(kX - 24, kX));  // Second line, to its left.
  EXPECT_FALSE(image.InkIn(0, kX - 24));
  EXPECT_EQ(GetWideTextWidthToHandle(u"あ\nい", -1, -1, font, 1), GetWideTextWidthToHandle(u"あ", -1, -1, font, 1));
}

TEST_F(FontTest, SixteenBitScreensGetR5G6B5Pixels) {
  const int font = Make(u"VL Gothic", 24, 0);
  Image image{0, 0};
  ASSERT_EQ(DrawWideTextToImage(&image.view, 0, 0, u"あ", -1, 0xF800, font, 0, 0), 0);
  int red = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t v = image.At(x, y);
      EXPECT_TRUE(v == 0 || v == 0xF800);
      red += v == 0xF800;
    }
  }
  EXPECT_GT(red, 20);
}

TEST_F(FontTest, EightBitImagesGetTheColoursLowByte) {
  const int font = Make(u"VL Gothic", 24, 1, 1);
  MEMIMG image{};
  ASSERT_EQ(MemImg_Initialize(&image, 64, 48, -1, 0, 2, 0, 0, 0, nullptr), 0);
  MemImg_Clear(&image, nullptr, 0);
  ASSERT_EQ(DrawWideTextToImage(&image, 4, 4, u"口", -1, 0x12345678, font, 0xABCDEF9A, 0), 0);
  int body = 0, edge = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint8_t v = image.Pixels[y * image.Store->Pitch + x];
      EXPECT_TRUE(v == 0 || v == 0x78 || v == 0x9A) << x << "," << y;
      body += v == 0x78;
      edge += v == 0x9A;
    }
  }
  EXPECT_GT(body, 20);
  EXPECT_GT(edge, body / 2);
  MemImg_Terminate(&image);
}

// Blended or smoothed text goes through a work image that the blits draw into the target, and no blit draws into
// an 8-bit image or one with alpha: the call reports that it drew nothing rather than success, and the image stays
// as it was.
TEST_F(FontTest, BlendedOrSmoothedTextOnAnImageNoBlitDrawsIntoIsRefused) {
  struct Case {
    int font_type, blend_mode, blend_param;
    int color_type, alpha;
  };
  const Case cases[] = {
      {0, 1, 128, 2, 0}, {0, 2, 255, 2, 0}, {2, 0, 255, 2, 0}, {3, 1, 255, 2, 0}, {0, 1, 128, 1, 1}, {2, 0, 255, 1, 1},
  };
  for (const Case& c : cases) {
    const int font = Make(u"VL Gothic", 24, c.font_type, c.font_type & 1 ? 1 : -1);
    ASSERT_NE(font, -1);
    MEMIMG image{};
    ASSERT_EQ(MemImg_Initialize(&image, 64, 48, -1, 0, c.color_type, 0, c.alpha, 0, nullptr), 0);
    MemImg_Clear(&image, nullptr, 0x11);
    const size_t bytes = static_cast<size_t>(image.Store->Pitch) * image.Height;
    const std::vector<uint8_t> before(image.Pixels, image.Pixels + bytes);
    (void)MemImg_SetBlendMode(c.blend_mode, c.blend_param);  // A store: always 0.
    EXPECT_EQ(DrawWideTextToImage(&image, 4, 4, u"口", -1, 0x12345678, font, 0xABCDEF9A, 0), -1)
        << c.font_type << " " << c.color_type;
    (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
    EXPECT_EQ(std::vector<uint8_t>(image.Pixels, image.Pixels + bytes), before) << c.font_type << " " << c.color_type;
    MemImg_Terminate(&image);
  }
}

// An 8-bit image takes the low byte of the colour code; under a grey bright colour that byte is dimmed like any
// other channel: 0x78 x 128 / 255 = 60 and 0x9A x 128 / 255 = 77, 0x78 x 254 / 255 = 119 and 0x9A x 254 / 255 = 153.
TEST_F(FontTest, EightBitImagesTakeTheColoursLowByteDimmedByTheBrightColour) {
  const int font = Make(u"VL Gothic", 24, 1, 1);
  struct Case {
    uint32_t bright;
    uint8_t body, edge;
  };
  for (const Case& c : {Case{0x808080, 60, 77}, Case{0xFEFEFE, 119, 153}}) {
    MEMIMG image{};
    ASSERT_EQ(MemImg_Initialize(&image, 64, 48, -1, 0, 2, 0, 0, 0, nullptr), 0);
    MemImg_Clear(&image, nullptr, 0);
    (void)MemImg_SetBright(c.bright);  // A store: always 0.
    ASSERT_EQ(DrawWideTextToImage(&image, 4, 4, u"口", -1, 0x12345678, font, 0xABCDEF9A, 0), 0);
    (void)MemImg_SetBright(kWhite);  // A store: always 0.
    int body = 0, edge = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const uint8_t v = image.Pixels[y * image.Store->Pitch + x];
        EXPECT_TRUE(v == 0 || v == c.body || v == c.edge) << std::hex << c.bright << " " << int{v};
        body += v == c.body;
        edge += v == c.edge;
      }
    }
    EXPECT_GT(body, 20) << std::hex << c.bright;
    EXPECT_GT(edge, body / 2) << std::hex << c.bright;
    MemImg_Terminate(&image);
  }
}

// Only 1 lays text out downwards, in the measure and in the texture drawers; any other value is horizontal, and the
// software writer, direct or through the smoothed fonts' work image, puts the glyphs where that layout says. The
// longer text reaches past the middle of the image: in a work image it must lie where horizontal text lies there,
// not a line's length to the right, where its end would be cut off.
TEST_F(FontTest, AVerticalFlagOtherThanOneDrawsHorizontalText) {
  for (const int type : {0, 2}) {
    const int font = Make(u"VL Gothic", 24, type);
    ASSERT_NE(font, -1);
    for (const char16_t* text : {u"あ漢A", u"あ漢Aあ漢Aあ漢A"}) {
      Image horizontal{1, 0}, other{1, 0};
      ASSERT_EQ(DrawWideTextToImage(&horizontal.view, 20, 30, text, -1, kWhite, font, 0, 0), 0);
      ASSERT_EQ(DrawWideTextToImage(&other.view, 20, 30, text, -1, kWhite, font, 0, 2), 0);
      EXPECT_TRUE(horizontal.InkIn(kWidth / 2, kWidth) == (text[3] != 0)) << type;
      EXPECT_TRUE(other == horizontal) << type;
    }
    (void)DeleteFontToHandle(font);  // A font already gone needs no deleting.
  }
}

TEST_F(FontTest, AnOversizeGlyphStaysInsideItsCell) {
  const int font = Make(u"VL Gothic", 16, 2);
  FontHandleData* data = LookupFontHandle(font);
  ASSERT_NE(data, nullptr);
  const int cell = data->base.cell_width;
  std::vector<uint8_t> ink(static_cast<size_t>(4 * cell) * 4 * cell, 255);
  ASSERT_EQ(RenderGlyphToCache(data, &data->slots[0], 'X', 0, 0, kGlyphKind256, ink.data(), 4 * cell, 4 * cell,
                               4 * cell, 0, 0, 10),
            0);
  EXPECT_LE(data->slots[0].width, cell);
  EXPECT_LE(data->slots[0].height, cell);
  const uint8_t* next_cell = data->soft_cache + static_cast<size_t>(cell) * data->soft_cache_pitch;
  EXPECT_TRUE(std::all_of(next_cell, next_cell + cell * data->soft_cache_pitch, [](uint8_t b) { return b == 0; }));
}

// Smoothed edge fonts lay the body over the edge: alpha 16 b + (15 - b) e, and each channel the body's share of the
// way from the edge colour to the text colour, rounded down (so a channel that falls is rounded away from the
// edge). Worked for a body of levels 15, 7 and 0 with its one-pixel edge; at 16 bits byte 3 is left alone.
TEST_F(FontTest, SmoothedEdgePixelsMixTheBodyOverTheEdge) {
  const int font = Make(u"VL Gothic", 32, 3, 1);
  FontHandleData* data = LookupFontHandle(font);
  ASSERT_NE(data, nullptr);
  const uint8_t levels[3] = {16, 8, 0};  // 17 levels: stored as 15, 7 and 0.
  ASSERT_EQ(RenderGlyphToCache(data, &data->slots[0], 'Q', 0, 0, kGlyphKind17, levels, 3, 1, 4, 0, 0, 5), 0);
  data->base.trim = 0;  // The glyph's rows are where they were put.
  struct Case {
    int color_type;
    uint32_t text, edge;
    std::vector<uint32_t> row;  // Pixels 0..3 of the body's row (cell row 1), bytes 0-3.
  };
  // b 0 / e 15, b 15, b 7 / e 15 (A = 232, t = 7 x 4096 / 232 = 123), b 0 / e 7.
  const Case cases[] = {
      {1, 0x102030, 0x4050F0, {0xF04050F0, 0xFF102030, 232u << 24 | 40 << 16 | 56 << 8 | 147, 0x704050F0}},
      {0,
       2 << 11 | 4 << 5 | 6,
       8 << 11 | 10 << 5 | 30,
       {0xABF0'0000 | (8 << 11 | 10 << 5 | 30), 0xABFF'0000 | (2 << 11 | 4 << 5 | 6),
        0xAB00'0000 | 232u << 16 | 5 << 11 | 7 << 5 | 18, 0xAB70'0000 | (8 << 11 | 10 << 5 | 30)}},
  };
  for (const Case& c : cases) {
    MEMIMG image{};
    ASSERT_EQ(MemImg_Initialize(&image, 16, 8, -1, 0, c.color_type, 0, 1, 0, nullptr), 0);
    for (int y = 0; y < 8; ++y) std::memset(image.Pixels + y * image.Store->Pitch, 0, 64);
    for (int x = 0; x < 16; ++x) image.Pixels[image.Store->Pitch + 4 * x + 3] = 0xAB;
    const MemImgRect clip{0, 0, 16, 8};
    TextLayoutRequest draw;
    draw.mode = 1;
    draw.text = u"Q";
    draw.colour = c.text;
    draw.edgeColour = c.edge;
    draw.destImage = &image;
    draw.clip = &clip;
    draw.font = data;
    ASSERT_EQ(LayoutText(draw), 5 + 2);
    for (int x = 0; x < 4; ++x) {
      uint32_t pixel = 0;
      std::memcpy(&pixel, image.Pixels + image.Store->Pitch + 4 * x, 4);
      EXPECT_EQ(pixel, c.row[static_cast<size_t>(x)]) << c.color_type << " pixel " << x;
    }
    MemImg_Terminate(&image);
  }
}

// A super-sampled one-bit glyph becomes one level per w x w block of its pixels: the blocks are aligned to the
// y offset (the rows above the bitmap are empty), and the padding bits past the glyph's width never count.
TEST_F(FontTest, SuperSampledGlyphsCountTheSetPixelsOfEachBlock) {
  struct Case {
    int type, kind, w, width, height, y_offset;
  };
  const Case cases[] = {{18, kGlyphKindMono4x, 4, 10, 9, 6},
                        {34, kGlyphKindMono8x, 8, 21, 19, 3},
                        {50, kGlyphKindMono16x, 16, 37, 40, -5}};
  for (const Case& c : cases) {
    const int font = Make(u"VL Gothic", 40, c.type);
    FontHandleData* data = LookupFontHandle(font);
    ASSERT_NE(data, nullptr);
    const int pitch = ((c.width + 7) / 8 + 3) & ~3;
    std::vector<uint8_t> bitmap(static_cast<size_t>(pitch) * c.height, 0xFF);  // Padding set on purpose.
    auto ink = [&](int x, int y) { return (x * 7 + y * 13 + x * y) % 5 < 3; };
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        if (!ink(x, y)) bitmap[static_cast<size_t>(y) * pitch + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
      }
    }
    ASSERT_EQ(RenderGlyphToCache(data, &data->slots[0], 'X', 0, 0, c.kind, bitmap.data(), c.width, c.height, pitch, 0,
                                 c.y_offset, 10 * c.w),
              0);
    const int top = c.y_offset >= 0 ? c.y_offset / c.w : -((-c.y_offset + c.w - 1) / c.w);
    const int rows_above = c.y_offset - c.w * top;
    const GlyphCacheEntry& glyph = data->slots[0];
    EXPECT_EQ(glyph.y_offset, top) << c.type;
    EXPECT_EQ(glyph.width, (c.width + c.w - 1) / c.w) << c.type;
    EXPECT_EQ(glyph.height, (c.height + rows_above + c.w - 1) / c.w) << c.type;
    EXPECT_EQ(glyph.advance, 10) << c.type;
    for (int by = 0; by < glyph.height; ++by) {
      for (int bx = 0; bx < glyph.width; ++bx) {
        int n = 0;
        for (int j = 0; j < c.w; ++j) {
          for (int i = 0; i < c.w; ++i) {
            const int x = bx * c.w + i, y = by * c.w + j - rows_above;
            n += x < c.width && y >= 0 && y < c.height && ink(x, y);
          }
        }
        const int level = c.w == 4 ? n : c.w == 8 ? n / 4 : n / 16;  // 17 levels, 0..16.
        const uint8_t stored = data->soft_cache[static_cast<size_t>(by) * data->soft_cache_pitch + bx];
        EXPECT_EQ(stored, level ? level - 1 : 0) << c.type << " at " << bx << "," << by;
      }
    }
    // A font already gone needs no deleting.
    (void)DeleteFontToHandle(font);
  }
}

TEST_F(FontTest, TheHandleFormsDrawIntoTheSoftwareDrawTarget) {
  const int font = Make(u"VL Gothic", 24, 0);
  Image image;
  softDrawTarget = nullptr;
  EXPECT_EQ(DrawWideTextToHandle(0, 0, u"あ", -1, kWhite, font, 0, 0), -1);
  softDrawTarget = &image.view;
  ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);
  EXPECT_EQ(DrawTextToHandle(0, 0, "あ", kWhite, font, 0, 0), 0);
  softDrawTarget = nullptr;
  EXPECT_TRUE(image.InkIn(0, 24));
  EXPECT_EQ(GetTextWidthToHandle("ああ", -1, font, 0), 2 * GetWideTextWidthToHandle(u"あ", -1, -1, font, 0));
  // A font's own text code decides how its 8-bit text is read.
  ASSERT_EQ(SetFontTextCode(932, font), 0);
  EXPECT_EQ(GetFontTextCode(font), 932);
  EXPECT_EQ(GetTextWidthToHandle("\x82\xA0\x82\xA0", -1, font, 0), GetWideTextWidthToHandle(u"ああ", -1, -1, font, 0));
  EXPECT_EQ(GetTextWidthToHandle("\x82\xA0\x82\xA0", 2, font, 0), GetWideTextWidthToHandle(u"あ", -1, -1, font, 0));
}

TEST_F(FontTest, ASoftwareCacheCannotDrawWhileTheHardwareRendererRuns) {
  g_HardwareGraphicsReady = 1;
  const int font = Make(u"VL Gothic", 16, 0);
  ASSERT_NE(font, -1);
  EXPECT_EQ(GetFontTextureCacheFlag(font), 0);
  EXPECT_EQ(DrawWideTextToHandle(0, 0, u"あ", -1, kWhite, font, 0, 0), -1);
  g_HardwareGraphicsReady = 0;
}

TEST_F(FontTest, CreationSettlesCharsetEdgeAndDefaults) {
  ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  struct Case {
    int type, charset, edge;
    int stored_type, stored_charset, stored_edge, text_code;
  };
  const Case cases[] = {
      {0, -1, 3, 0, 7, 0, kCharCodeUtf8},  // Derived charset; an edge without the edge bit is dropped.
      {1, 0, -1, 1, 0, 1, kCharCodeUtf8},  // Charset 0 has no code of its own; edge -1 is 1.
      {-1, 1, 2, 0, 1, 0, 932},            // Type -1 is 0; charset 1 is Shift-JIS.
      {3, 5, 2, 3, 5, 2, 1252},
  };
  for (const Case& c : cases) {
    const int font = CreateFontHandleWide(&settings, u"VL Gothic", 12, 6, c.type, c.charset, c.edge, 0, -1, 0);
    ASSERT_NE(font, -1);
    int type = -9, charset = -9, edge = -9;
    ASSERT_EQ(GetFontState(nullptr, nullptr, nullptr, font, &type, &charset, &edge, nullptr), 0);
    EXPECT_EQ(type, c.stored_type) << c.type << "/" << c.charset;
    EXPECT_EQ(charset, c.stored_charset) << c.type << "/" << c.charset;
    EXPECT_EQ(edge, c.stored_edge) << c.type << "/" << c.charset;
    EXPECT_EQ(GetFontTextCode(font), c.text_code) << c.type << "/" << c.charset;
    // A font already gone needs no deleting.
    (void)DeleteFontToHandle(font);
  }
  // A font without a face asks for the standard Japanese face and reads its name back, in both codes.
  for (const char16_t* unnamed : {static_cast<const char16_t*>(nullptr), u""}) {
    const int font = CreateFontHandleWide(&settings, unnamed, 12, 6, 0, -1, -1, 0, -1, 0);
    ASSERT_NE(font, -1);
    char16_t face[256] = {};
    ASSERT_EQ(GetFontState(face, nullptr, nullptr, font, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::u16string{face}, u"ＭＳ ゴシック");
    EXPECT_STREQ(LookupFontHandle(font)->face_name, "ＭＳ ゴシック");
    // A font already gone needs no deleting.
    (void)DeleteFontToHandle(font);
  }
  // The default font is made again for a new charset, not for the same one.
  const int first = GetDefaultFontHandle();
  ASSERT_EQ(SetDefaultFontFaceWide(nullptr, 3), 0);
  const int second = GetDefaultFontHandle();
  EXPECT_NE(second, first);
  ASSERT_EQ(SetDefaultFontFaceWide(nullptr, 3), 0);
  EXPECT_EQ(GetDefaultFontHandle(), second);
}

TEST(FontSettings, DefaultsSetBeforeTheStartAreKept) {
  ASSERT_EQ(MemImg_InitializeManager(), 0);
  ASSERT_EQ(SetDefaultFontSize(21), 0);
  ASSERT_EQ(SetDefaultFontType(2), 0);
  ASSERT_EQ(InitializeFonts(), 0);
  int size = 0, thickness = 0, type = -1, edge = -1;
  ASSERT_EQ(GetFontState(nullptr, &size, &thickness, kDefaultFontHandle, &type, nullptr, &edge, nullptr), 0);
  EXPECT_EQ(size, 21);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(thickness, 6);
  EXPECT_EQ(edge, 0);
  // Fails only when the fonts have not started.
  (void)TerminateFonts();
  // A start without settings takes the defaults again.
  ASSERT_EQ(InitializeFonts(), 0);
  ASSERT_EQ(GetFontState(nullptr, &size, nullptr, kDefaultFontHandle, &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(type, 0);
  // Fails only when the fonts have not started.
  (void)TerminateFonts();
}

TEST_F(FontTest, TheDefaultFontsStateIsSetWholeWithItsDefaults) {
  struct Case {
    const char16_t* face;
    int size, thickness, type, charset, edge, italic;
    int stored_size, stored_thickness, stored_type, stored_edge;
  };
  const Case cases[] = {
      {u"VL Gothic", -3, -1, -1, 1, 3, 1, 16, 6, 1, 3},  // An edge above 1 adds the edge bit.
      {nullptr, 20, 3, 2, 1, -1, 0, 20, 3, 2, 0},        // Edge -1 is 1, which adds nothing: no edge.
      {u"VL Gothic", 18, 5, 3, 1, 2, 0, 18, 5, 3, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetDefaultFontState(c.face, c.size, c.thickness, c.type, c.charset, c.edge, c.italic), 0);
    char16_t face[256] = {};
    int size = 0, thickness = 0, type = 0, charset = 0, edge = 0, italic = 0;
    ASSERT_EQ(GetFontState(face, &size, &thickness, kDefaultFontHandle, &type, &charset, &edge, &italic), 0);
    const int at = static_cast<int>(&c - cases);
    EXPECT_EQ(std::u16string{face}, c.face ? c.face : u"ＭＳ ゴシック") << at;
    EXPECT_EQ(size, c.stored_size) << at;
    EXPECT_EQ(thickness, c.stored_thickness) << at;
    EXPECT_EQ(type, c.stored_type) << at;
    EXPECT_EQ(charset, c.charset) << at;
    EXPECT_EQ(edge, c.stored_edge) << at;
    EXPECT_EQ(italic, c.italic) << at;
  }
  ASSERT_EQ(SetDefaultFontThickness(-1), 0);
  ASSERT_EQ(SetDefaultFontType(-1), 0);
  int thickness = 0, type = -1;
  ASSERT_EQ(GetFontState(nullptr, nullptr, &thickness, kDefaultFontHandle, &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(thickness, 6);
  EXPECT_EQ(type, 0);
}

TEST_F(FontTest, ANegativeDefaultSizeIsSixteenAndTheDefaultFontIsMadeOnce) {
  ASSERT_EQ(SetDefaultFontSize(-5), 0);
  const int first = GetDefaultFontHandle();
  ASSERT_NE(first, -1);
  EXPECT_EQ(GetFontSizeToHandle(kDefaultFontHandle), 16);
  EXPECT_EQ(GetDefaultFontHandle(), first);
  EXPECT_EQ(CheckFontHandleValid(first), 1);
}

// A size no screen shows would cost seconds a glyph and a cache of gigabytes: it is made at the largest size, for
// the default font too, which is then made once and not again at every use.
TEST_F(FontTest, SizesBeyondTheLargestAreMadeAtTheLargest) {
  const int largest = Make(nullptr, kLargestFontSize, 0), huge = Make(nullptr, INT_MAX, 0);
  ASSERT_NE(largest, -1);
  ASSERT_NE(huge, -1);
  EXPECT_EQ(GetFontSizeToHandle(huge), kLargestFontSize);
  EXPECT_EQ(LookupFontHandle(huge)->base.height, LookupFontHandle(largest)->base.height);
  EXPECT_EQ(GetWideTextWidthToHandle(u"Ag", -1, -1, huge, 0), GetWideTextWidthToHandle(u"Ag", -1, -1, largest, 0));
  for (const int size : {kLargestFontSize + 1, INT_MAX}) {
    ASSERT_EQ(SetDefaultFontSize(size), 0);
    const int first = GetDefaultFontHandle();
    ASSERT_NE(first, -1);
    EXPECT_EQ(GetFontSizeToHandle(kDefaultFontHandle), kLargestFontSize);
    EXPECT_EQ(GetDefaultFontHandle(), first) << size;
  }
  ASSERT_EQ(SetDefaultFontSize(-1), 0);
}

// A thickness is kept in 16 bits: a heavier one is the heaviest kept, never a light one wrapped round, and a default
// font asked for that heavy, or for any italic other than 0, is made once and not again at every use.
TEST_F(FontTest, ThicknessesBeyondTheFieldAreTheHeaviestAndTheDefaultFontIsMadeOnce) {
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  for (const int heavy : {65536 + 6, INT_MAX}) {
    const int font = CreateFontHandleWide(&settings, nullptr, 16, heavy, 0, -1, -1, 0, -1, 0);
    ASSERT_NE(font, -1);
    int thickness = 0;
    ASSERT_EQ(GetFontState(nullptr, nullptr, &thickness, font, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(thickness, 65535) << heavy;
    ASSERT_EQ(DeleteFontToHandle(font), 0);
  }
  struct Case {
    int thickness, italic;
    int stored_thickness, stored_italic;
  };
  for (const Case& c : {Case{70000, 0, 65535, 0}, Case{INT_MAX, 0, 65535, 0}, Case{6, 2, 6, 1}, Case{6, -1, 6, 1}}) {
    ASSERT_EQ(SetDefaultFontState(nullptr, 16, c.thickness, 0, 1, -1, c.italic), 0);
    const int first = GetDefaultFontHandle();
    ASSERT_NE(first, -1);
    EXPECT_EQ(GetDefaultFontHandle(), first) << c.thickness << "/" << c.italic;
    int thickness = 0, italic = -1;
    ASSERT_EQ(GetFontState(nullptr, nullptr, &thickness, kDefaultFontHandle, nullptr, nullptr, nullptr, &italic), 0);
    EXPECT_EQ(thickness, c.stored_thickness);
    EXPECT_EQ(italic, c.stored_italic);
  }
  for (const int thickness : {70000, -5}) {
    ASSERT_EQ(SetDefaultFontThickness(thickness), 0);
    const int first = GetDefaultFontHandle();
    EXPECT_EQ(GetDefaultFontHandle(), first) << thickness;
  }
}

// An 8-bit screen makes every font without smoothing; a smoothed default font asked for there is made so once, and
// not again at every use because its type differs from the one asked for.
TEST_F(FontTest, ASmoothedDefaultFontOnAnEightBitScreenIsMadeOnce) {
  const int bits = g_GraphicsSystem.colorBits;
  g_GraphicsSystem.colorBits = 8;
  for (const int type : {2, 3}) {
    ASSERT_EQ(SetDefaultFontType(type), 0);
    const int first = GetDefaultFontHandle();
    ASSERT_NE(first, -1);
    int made = -1;
    ASSERT_EQ(GetFontState(nullptr, nullptr, nullptr, first, &made, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(made, type & ~kFontTypeAntialiasBit);
    EXPECT_EQ(GetDefaultFontHandle(), first) << type;
  }
  g_GraphicsSystem.colorBits = bits;
}

// The spacing is a caller's int: added to a glyph's advance it may pass the int range, and the width is then the
// far end that every layout distance is held to, not a wrapped one.
TEST_F(FontTest, SpacingsAtTheEndsOfTheIntRangeHoldTheWidthAtItsFarEnd) {
  const int font = Make(u"VL Gothic", 16, 0);
  ASSERT_NE(font, -1);
  ASSERT_EQ(SetFontSpacing(INT_MAX, font), 0);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AB", -1, -1, font, 0), 1 << 30);
  ASSERT_EQ(SetFontSpacing(INT_MIN, font), 0);
  EXPECT_EQ(GetWideTextWidthToHandle(u"AB", -1, -1, font, 0), 0);
  int size[2] = {};
  TextLayoutRequest measure;
  measure.font = LookupFontHandle(font);
  measure.text = u"AB";
  measure.vertical = 1;
  measure.sizeOut = size;
  ASSERT_EQ(SetFontSpacing(INT_MAX, font), 0);
  EXPECT_EQ(LayoutText(measure), 1 << 30);
  EXPECT_EQ(size[1], 1 << 30);
}

// The trim's shift moves a place beyond the int range further, and a line spacing of as much brings the next line
// back: "\nA" laid out two thousand million pixels away with a line spacing two thousand million larger is the
// same picture as at the near place, in either direction.
TEST_F(FontTest, ALineSpacingBringsTextFromBeyondTheIntRangeToWhereTheSumSays) {
  const int font = Make(u"VL Gothic", 24, 0);
  FontHandleData* data = LookupFontHandle(font);
  ASSERT_NE(data, nullptr);
  ASSERT_GE(data->base.trim, 2);  // So that the shift is at least one pixel.
  constexpr int kFar = 2'000'000'000;
  const MemImgRect whole{0, 0, kWidth, kHeight};
  auto draw = [&](Image& image, int vertical, int x, int y, int spacing) {
    ASSERT_EQ(SetFontLineSpacing(spacing, font), 0);
    TextLayoutRequest request;
    request.mode = 1;
    request.x = x;
    request.y = y;
    request.text = u"\nA";
    request.colour = kWhite;
    request.clip = &whole;
    request.font = data;
    request.vertical = vertical;
    request.destImage = &image.view;
    ASSERT_GE(LayoutText(request), 0);
  };
  for (const int vertical : {0, 1}) {
    Image near{1, 0}, far{1, 0};
    if (vertical) {
      draw(near, 1, 150, 30, 40);
      draw(far, 1, 110 + kFar, 30, kFar);
    } else {
      draw(near, 0, 30, 0, 40);
      draw(far, 0, 30, 40 - kFar, kFar);
    }
    EXPECT_TRUE(near.InkIn(0, kWidth)) << vertical;
    EXPECT_TRUE(far == near) << vertical;
  }
}

TEST_F(FontTest, RestoreKeepsEveryHandleAndItsSettings) {
  const int font = Make(u"ＭＳ ゴシック", 20, 1, 2);
  ASSERT_NE(font, -1);
  int deleted = -1;
  ASSERT_EQ(SetFontDeleteFlagPointer(font, &deleted), 0);
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(SetFontSpacing(2, font), 0);
  const int default_font = GetDefaultFontHandle();
  ASSERT_EQ(RestoreAllFonts(), 0);
  EXPECT_EQ(GetDefaultFontHandle(), default_font);
  EXPECT_EQ(CheckFontHandleValid(font), 1);
  EXPECT_EQ(deleted, 0);  // The font came back: an owner told otherwise would make another and lose this one.
  EXPECT_EQ(GetFontSpacing(font), 2);
  char16_t face[256];
  int size = 0, edge = 0;
  ASSERT_EQ(GetFontState(face, &size, nullptr, font, nullptr, nullptr, &edge, nullptr), 0);
  EXPECT_EQ(std::u16string{face}, u"ＭＳ ゴシック");  // The requested name, though another face draws it.
  EXPECT_EQ(size, 20);
  EXPECT_EQ(edge, 2);
  ASSERT_EQ(DeleteFontToHandle(font), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(CheckFontHandleValid(font), 0);
}

TEST_F(FontTest, BadHandlesAreRefused) {
  EXPECT_EQ(GetFontSizeToHandle(12345), -1);
  EXPECT_EQ(GetWideTextWidthToHandle(u"a", -1, -1, 0, 0), -1);
  EXPECT_EQ(SetFontSpacing(1, -1), -1);
}

// Size 0 asks for the default height: the font is the one of size 16 but keeps the size it was given.
TEST_F(FontTest, SizeZeroTakesTheDefaultHeight) {
  for (const char16_t* face : {u"VL Gothic", static_cast<const char16_t*>(nullptr)}) {
    const int zero = Make(face, 0, 0), sixteen = Make(face, 16, 0);
    ASSERT_NE(zero, -1);
    ASSERT_NE(sixteen, -1);
    EXPECT_EQ(GetFontSizeToHandle(zero), 0);
    EXPECT_EQ(LookupFontHandle(zero)->base.height, LookupFontHandle(sixteen)->base.height);
    EXPECT_EQ(LookupFontHandle(zero)->base.trim, LookupFontHandle(sixteen)->base.trim);
    EXPECT_EQ(GetWideTextWidthToHandle(u"漢字", -1, -1, zero, 0),
              GetWideTextWidthToHandle(u"漢字", -1, -1, sixteen, 0));
  }
}

// A face whose line gap reaches beyond its cell asks for external leading, which the leading correction counts
// with the internal one. The face: DejaVu Sans Mono under a name of its own, with a line gap of 400 units.
TEST_F(FontTest, TheLeadingCorrectionCountsExternalLeading) {
  const std::string original = test::FontFileOf("DejaVu Sans Mono");
  ASSERT_FALSE(original.empty());
  std::string bytes = test::ReadText(original);
  const auto replace_all = [&bytes](const std::string& from, const std::string& to) {
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  };
  const auto utf16 = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += {'\0', c};
    return out;
  };
  replace_all("DejaVu Sans Mono", "DejaVu Gaps Mono");
  replace_all(utf16("DejaVu Sans Mono"), utf16("DejaVu Gaps Mono"));
  // The table directory names the horizontal header; its line gap is the 16-bit word at offset 8.
  const auto be16 = [&bytes](size_t at) {
    return static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]);
  };
  const auto be32 = [&](size_t at) { return static_cast<size_t>(be16(at)) << 16 | be16(at + 2); };
  size_t hhea = 0, os2 = 0;
  for (int i = 0; i < be16(4); ++i) {
    const std::string tag = bytes.substr(12 + 16 * i, 4);
    if (tag == "hhea") hhea = be32(12 + 16 * i + 8);
    if (tag == "OS/2") os2 = be32(12 + 16 * i + 8);
  }
  ASSERT_TRUE(hhea && os2);
  constexpr int kGap = 400;
  bytes[hhea + 8] = static_cast<char>(kGap >> 8);
  bytes[hhea + 9] = static_cast<char>(kGap & 0xFF);
  const int ascender = static_cast<int16_t>(be16(hhea + 4)), descender = static_cast<int16_t>(be16(hhea + 6));
  const int cell_units = be16(os2 + 74) + be16(os2 + 76);
  const int external_units = std::max(0, kGap - (cell_units - (ascender - descender)));
  ASSERT_GT(external_units, 0);
  test::WriteFile("gaps.ttf", bytes);
  ASSERT_TRUE(platform::glyphs::AddPrivateFontFile("gaps.ttf"));

  constexpr int kSize = 20;
  const int font = Make(u"DejaVu Gaps Mono", kSize, 0);
  ASSERT_NE(font, -1);
  const test::ReferenceFace reference = test::OpenReferenceFace(test::FontFileOf("DejaVu Gaps Mono"), kSize);
  const int external = (kSize * external_units + cell_units / 2) / cell_units;
  const int leading = kSize - reference.em + external;
  const float x = static_cast<float>(leading) / kSize - 1.0f;
  const int corrected = -static_cast<int>(static_cast<float>(kSize) / x);
  EXPECT_EQ(LookupFontHandle(font)->base.trim, corrected - kSize);
  EXPECT_EQ(LookupFontHandle(font)->base.height, (corrected + 2) & ~1);  // The cell's height, made even.
}

TEST_F(FontTest, FaceQueriesMatchOnlyRealNamesAndListFacesThatShowJapanese) {
  ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);
  EXPECT_EQ(CheckFontFaceExists("VL ゴシック", -1), 1);
  EXPECT_EQ(CheckFontFaceExists("vl gothic", 1), 1);
  EXPECT_EQ(CheckFontFaceExists("ＭＳ ゴシック", 1), 0);
  // An empty name filters nothing: some face exists for a charset that any face serves.
  EXPECT_EQ(CheckFontFaceExists("", 1), 1);
  EXPECT_EQ(CheckFontFaceExists(nullptr, -1), 1);
  // A charset asks for a face that covers its code page (VL Gothic has Japanese and traditional Chinese, DejaVu
  // Sans only Western); the default charset takes any face.
  struct Case {
    const char* face;
    int charset, exists;
  };
  for (const Case c : {Case{"VL Gothic", 1, 1}, Case{"VL Gothic", 3, 1}, Case{"VL Gothic", 2, 0},
                       Case{"VL Gothic", 4, 0}, Case{"DejaVu Sans", 1, 0}, Case{"DejaVu Sans", 5, 1},
                       Case{"DejaVu Sans", 0, 1}, Case{"DejaVu Sans", 7, 1}, Case{"DejaVu Sans", -1, 1}}) {
    EXPECT_EQ(CheckFontFaceExists(c.face, c.charset), c.exists) << c.face << " " << c.charset;
  }
  // A font made with a charset taken from the library's code keeps it only when its face serves it.
  ASSERT_EQ(SetApiCharCode(932), 0);
  FontCreateSettings settings;
  FillFontCreateSettings(&settings);
  for (const Case c : {Case{"VL Gothic", 1, 1}, Case{"DejaVu Sans", 0, 0}}) {
    char16_t face[64] = {};
    for (int i = 0; c.face[i]; ++i) face[i] = static_cast<char16_t>(c.face[i]);
    const int font = CreateFontHandleWide(&settings, face, 16, 6, 0, -1, -1, 0, -1, 0);
    ASSERT_NE(font, -1);
    int charset = -1;
    ASSERT_EQ(GetFontState(nullptr, nullptr, nullptr, font, nullptr, &charset, nullptr, nullptr), 0);
    EXPECT_EQ(charset, c.charset) << c.face;
  }
  ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);
  std::vector<char> table(64 * 64);
  const int japanese = ListFontFaceNames(table.data(), 64, 1);
  std::vector<std::string> names;
  for (int i = 0; i < japanese; ++i) names.emplace_back(table.data() + 64 * i);
  EXPECT_NE(std::find(names.begin(), names.end(), "VL Gothic"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
  EXPECT_GT(ListFontFaceNames(nullptr, 0, 0), japanese);
  EXPECT_EQ(ListFontFaceNames(table.data(), 1, 0), 1);
}

}  // namespace
}  // namespace ReZev
