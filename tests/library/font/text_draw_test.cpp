// Text through the public drawing calls on a started software renderer: blend modes, masks, the scaled and turned
// forms, picture glyphs, the fallback font and a screen-mode change.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/font/font_state.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_fixture.h"
#include "library/graphics/mask.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/screen_mode.h"
#include "library/system/library.h"
#include "library/text/char_code.h"
#include "library/window/message_queue.h"
#include "library/window/window_state.h"
#include "support/files.h"

namespace ReZev {
namespace {

constexpr int kScreenWidth = 320, kScreenHeight = 240;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Box {
  int x1 = kScreenWidth, y1 = kScreenHeight, x2 = 0, y2 = 0;
  bool empty() const { return x1 >= x2; }
};

class TextDrawTest : public testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetApiCharCode(kCharCodeUtf8), 0);  // Before the default font takes its charset from it.
    SoftwareGraphics::SetUp();
    g_WindowModuleState.active = 1;
  }
  static MEMIMG& Screen() { return g_GraphicsSystem.softScreen; }
  static uint32_t At(int x, int y) {
    uint32_t v;
    std::memcpy(&v, Screen().Pixels + y * Screen().Store->Pitch + 4 * x, 4);
    return v & 0xFFFFFF;
  }
  static void Fill(uint32_t colour) { MemImg_Clear(&Screen(), nullptr, colour); }
  // The box of the pixels that differ from `background`.
  static Box Ink(uint32_t background = 0) {
    Box box;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (At(x, y) == background) continue;
        box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x + 1), std::max(box.y2, y + 1)};
      }
    }
    return box;
  }
  static std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> all;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) all.push_back(At(x, y));
    }
    return all;
  }
  static int Make(int size, int type, int edge = -1) {
    FontCreateSettings settings;
    FillFontCreateSettings(&settings);
    return CreateFontHandleWide(&settings, u"VL Gothic", size, 6, type, -1, edge, 0, -1, 0);
  }
};

TEST_F(TextDrawTest, BlendModesOtherThanAlphaApplyToText) {
  const int font = Make(24, 0);
  ASSERT_NE(font, -1);
  Fill(0x404040);
  ASSERT_EQ(SetBlendMode(kBlendAdd, 255), 0);
  ASSERT_EQ(DrawWideTextToHandle(10, 10, u"口", -1, 0x203040, font, 0, 0), 0);
  int added = 0;
  for (const uint32_t p : Pixels()) {
    EXPECT_TRUE(p == 0x404040 || p == 0x607080) << std::hex << p;
    added += p == 0x607080;
  }
  EXPECT_GT(added, 20);
  Fill(0x808080);
  ASSERT_EQ(SetBlendMode(kBlendSub, 255), 0);
  ASSERT_EQ(DrawWideTextToHandle(10, 10, u"口", -1, 0x102030, font, 0, 0), 0);
  // Subtraction rounds on the renderer's own terms: within one step of 80 - 10, 80 - 20, 80 - 30.
  int subtracted = 0;
  for (const uint32_t p : Pixels()) {
    if (p == 0x808080) continue;
    EXPECT_NEAR(static_cast<int>(p >> 16), 0x70, 1);
    EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 0x60, 1);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x50, 1);
    ++subtracted;
  }
  EXPECT_EQ(subtracted, added);
}

TEST_F(TextDrawTest, BlendedTextStillDrawsWhenItsWrittenColourIsTheWorkImagesTransparentOne) {
  // Dimmed to half, the colour 1, 1, 1 is written as 0: the work image's transparent colour must step past that.
  const int font = Make(24, 0);
  ASSERT_NE(font, -1);
  Fill(kWhite);
  ASSERT_EQ(SetDrawBrightness(128, 128, 128), 0);
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  ASSERT_EQ(DrawWideTextToHandle(0, 0, u"口", -1, 0x010101, font, 0, 0), 0);
  EXPECT_FALSE(Ink(kWhite).empty());
  EXPECT_EQ(g_DrawSettings.brightColor, 0x808080u);
}

// A 16-bit image takes the low 16 bits of a colour code; blended, the text is written into a work image whose
// transparent colour must step past that pixel too, whatever the code carries above it.
TEST_F(TextDrawTest, BlendedTextInASixteenBitImageDrawsTheColoursPixelWhateverBitsLieAboveIt) {
  const int font = Make(24, 0);
  ASSERT_NE(font, -1);
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  const auto drawn = [&](unsigned colour, unsigned edge) {
    MEMIMG image{};
    EXPECT_EQ(MemImg_Initialize(&image, 40, 32, -1, 0, 0, 0, 0, 0, nullptr), 0);
    MemImg_Clear(&image, nullptr, 0xFFFF);
    EXPECT_EQ(DrawWideTextToImage(&image, 0, 0, u"口", -1, colour, font, edge, 0), 0);
    std::vector<uint16_t> pixels(40 * 32);
    for (int y = 0; y < 32; ++y) std::memcpy(&pixels[y * 40], image.Pixels + y * image.Store->Pitch, 80);
    MemImg_Terminate(&image);
    return pixels;
  };
  // The high bits first, while the work image's transparent colour is still the 0 it starts from.
  const std::vector<uint16_t> high = drawn(0x10000, 0x15555);
  const std::vector<uint16_t> black = drawn(0x0000, 0x5555);
  ASSERT_NE(std::count(black.begin(), black.end(), 0xFFFF), 40 * 32);
  EXPECT_EQ(high, black);
}

// Text waits only while the window is not active: an active window that is minimised draws at once, without
// running the messages (which could drop the font that the draw holds).
TEST_F(TextDrawTest, AnActiveMinimisedWindowDrawsTextWithoutRunningMessages) {
  const int font = Make(24, 0);
  ASSERT_NE(font, -1);
  g_WindowModuleState.run_while_inactive = 0;
  g_WindowModuleState.minimised = 1;
  ASSERT_TRUE(PostWindowMessage(kMessageSize, 0, kScreenWidth | kScreenHeight << 16));  // Restored, not yet seen.
  EXPECT_EQ(DrawWideTextToHandle(10, 10, u"口", -1, kWhite, font, 0, 0), 0);
  EXPECT_EQ(g_WindowModuleState.minimised, 1) << "the draw ran the messages";
  EXPECT_FALSE(Ink().empty());
  g_WindowModuleState.minimised = 0;
  ResetWindowMessages();
}

TEST_F(TextDrawTest, TheMaskCoversEveryLineOfTheText) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  ASSERT_EQ(MakeMaskScreen(), 0);
  ASSERT_EQ(PaintMaskScreen(0), 0);
  // The right half of the screen is masked off.
  const std::vector<uint8_t> blocked(kScreenWidth / 2 * kScreenHeight, 0xFF);
  const int mask = testing::MaskFromBytes(kScreenWidth / 2, kScreenHeight, blocked);
  ASSERT_GT(mask, 0);
  ASSERT_EQ(DrawMaskToMaskScreen(kScreenWidth / 2, 0, mask, 2), 0);
  ASSERT_EQ(SetMaskScreenEnable(1), 0);
  const char16_t* text = u"口口口口口口口口口口口口口口\n口口口口口口口口口口口口口口\n口口口口口口口口口口口口口口";
  ASSERT_EQ(DrawWideTextToHandle(100, 20, text, -1, kWhite, font, 0, 0), 0);
  ASSERT_EQ(SetMaskScreenEnable(0), 0);
  const Box ink = Ink();
  EXPECT_GE(ink.x1, 100);
  EXPECT_LE(ink.x2, kScreenWidth / 2);
  EXPECT_GT(ink.y2, 20 + 2 * 17);  // The third line is there.
}

// Blended text goes through a work image sized by the text; what its glyphs cover is all there, as when drawn
// straight.
TEST_F(TextDrawTest, BlendedTextKeepsEveryPixelOfItsGlyphs) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  const char16_t* text = u"gjあ\n漢y\nぐ_|";
  for (const int vertical : {0, 1}) {
    Box boxes[2];
    for (const int param : {255, 254}) {
      Fill(0);
      ASSERT_EQ(SetBlendMode(kBlendAlpha, param), 0);
      ASSERT_EQ(DrawWideTextToHandle(150, 40, text, -1, kWhite, font, 0, vertical), 0);
      boxes[param == 254] = Ink();
    }
    ASSERT_FALSE(boxes[0].empty());
    EXPECT_EQ(boxes[1].x1, boxes[0].x1) << vertical;
    EXPECT_EQ(boxes[1].y1, boxes[0].y1) << vertical;
    EXPECT_EQ(boxes[1].x2, boxes[0].x2) << vertical;
    EXPECT_EQ(boxes[1].y2, boxes[0].y2) << vertical;
    // Scaled, the same box twice as far from the position.
    Fill(0);
    ASSERT_EQ(DrawExtendWideTextToHandle(150, 40, 2.0, 2.0, text, -1, kWhite, font, 0, vertical), 0);
    const Box scaled = Ink();
    EXPECT_NEAR(scaled.x1 - 150, 2 * (boxes[0].x1 - 150), 3) << vertical;
    EXPECT_NEAR(scaled.y1 - 40, 2 * (boxes[0].y1 - 40), 3) << vertical;
    EXPECT_NEAR(scaled.y2 - 40, 2 * (boxes[0].y2 - 40), 3) << vertical;
  }
}

// Whatever a string touches lies inside the mask bracket, in every orientation and scale: under a mask that lets
// everything through the text is the same as without a mask.
TEST_F(TextDrawTest, AnOpenMaskLetsTheWholeTextThrough) {
  const int font = Make(24, 0);
  ASSERT_NE(font, -1);
  ASSERT_EQ(MakeMaskScreen(), 0);
  ASSERT_EQ(PaintMaskScreen(0), 0);
  const char16_t* text = u"gjpqyあ\n漢字gjpqy\nぐぴ[]|_";
  for (const int vertical : {0, 1}) {
    for (const double scale : {1.0, 2.0}) {
      std::vector<uint32_t> drawn[2];
      for (const int masked : {0, 1}) {
        Fill(0);
        ASSERT_EQ(SetMaskScreenEnable(masked), 0);
        ASSERT_EQ(DrawExtendWideTextToHandle(150, 40, scale, scale, text, -1, kWhite, font, 0, vertical), 0);
        ASSERT_EQ(DrawWideTextToHandle(150, 40, text, -1, kWhite, font, 0, vertical), 0);
        drawn[masked] = Pixels();
      }
      ASSERT_EQ(SetMaskScreenEnable(0), 0);
      EXPECT_FALSE(Ink().empty());
      EXPECT_TRUE(drawn[0] == drawn[1]) << vertical << "/" << scale;
    }
  }
}

// A glyph lies at the place plus the pen, whole: a spacing that carries the pen a whole int back from a place at the
// far end brings the next glyph onto the screen where that sum says, and scaled twice as far it lies beyond it,
// straight into the screen and through the work image.
TEST_F(TextDrawTest, APenThatRunsAWholeIntBackFromAFarPlaceLandsWhereTheSumSays) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  const int advance = GetWideTextWidthToHandle(u"口", -1, -1, font, 0);
  ASSERT_GT(advance, 0);
  for (const int vertical : {0, 1}) {
    for (const int param : {255, 128}) {  // Straight into the screen, and through the work image.
      ASSERT_EQ(SetBlendMode(kBlendAlpha, param), 0);
      ASSERT_EQ(SetFontSpacing(0, font), 0);
      Fill(0);
      // The second glyph's pen: its advance and the spacing, INT_MAX + advance + INT_MIN = advance - 1 from 0.
      const int near = advance - 1;
      ASSERT_EQ(DrawWideTextToHandle(vertical ? 60 : near, vertical ? near : 60, u"口", -1, kWhite, font, 0, vertical),
                0);
      const std::vector<uint32_t> single = Pixels();
      ASSERT_FALSE(Ink().empty());
      ASSERT_EQ(SetFontSpacing(INT_MIN, font), 0);
      Fill(0);
      ASSERT_EQ(DrawWideTextToHandle(vertical ? 60 : INT_MAX, vertical ? INT_MAX : 60, u"口口", -1, kWhite, font, 0,
                                     vertical),
                0);
      const std::vector<uint32_t> far = Pixels();
      if (param == 255) {
        EXPECT_TRUE(far == single) << vertical;
      } else {
        // A work image holds no text that spans more than the layout's range; nothing lands where it does not lie.
        for (size_t i = 0; i < far.size(); ++i) ASSERT_TRUE(far[i] == 0 || single[i] != 0) << vertical << "/" << i;
      }
      Fill(0);
      // Twice the pen from the far end lies a whole int beyond the screen's left or top.
      ASSERT_EQ(DrawExtendWideTextToHandle(vertical ? 60 : INT_MAX, vertical ? INT_MAX : 60, 2.0, 2.0, u"口口", -1,
                                           kWhite, font, 0, vertical),
                0);
      EXPECT_TRUE(Ink().empty()) << vertical << "/" << param;
    }
  }
  ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
}

// Scaled so far that the text's own offset in the work image is more than an int, the picture is stretched from
// where that offset puts it: text placed at the far left lies wholly beyond the screen and never shows on it.
TEST_F(TextDrawTest, TextScaledPastTheIntRangeIsStretchedFromItsOwnCorner) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  // Vertical lines step leftwards, so the text's place in its work image lies a few lines right of the image's
  // corner; scaled by 10^8 that is more than the int range, and the text's right edge still lies left of x = 0.
  const char16_t* text = u"■\n■\n■";
  ASSERT_EQ(DrawExtendWideTextToHandle(200, 40, 1.0, 1.0, text, -1, kWhite, font, 0, 1), 0);
  ASSERT_FALSE(Ink().empty());
  Fill(0);
  EXPECT_EQ(DrawExtendWideTextToHandle(INT_MIN, 40, 1e8, 1.0, text, -1, kWhite, font, 0, 1), 0);
  EXPECT_TRUE(Ink().empty());
  // The turned drawer, unturned, puts the text's own place at (x, y): from INT_MIN at 10^8 a pixel a column, every
  // screen column shows the text's column 2^31 / 10^8 = 21, as drawn unscaled at 100 the screen's column 121.
  // Its third line, leftmost, is empty, so that the text's columns there differ from those of the second.
  const char16_t* turned = u"■\n■\n ";
  Fill(0);
  ASSERT_EQ(DrawRotatedWideTextToHandle(100, 40, 1.0, 1.0, 0, 0, 0.0, kWhite, font, 0, 1, turned, -1), 0);
  std::vector<uint32_t> column;
  for (int y = 0; y < kScreenHeight; ++y) column.push_back(At(121, y));
  ASSERT_NE(std::count(column.begin(), column.end(), kWhite), 0);
  Fill(0);
  ASSERT_EQ(DrawRotatedWideTextToHandle(INT_MIN, 40, 1e8, 1.0, 0, 0, 0.0, kWhite, font, 0, 1, turned, -1), 0);
  for (const int x : {0, 80, kScreenWidth - 1}) {
    for (int y = 0; y < kScreenHeight; ++y) ASSERT_EQ(At(x, y), column[y]) << x << "," << y;
  }
}

// Through a blend graph, text stretched in pieces weighs each of its columns by the blend bytes at that column's
// own place in the text, as it does unstretched. The bytes hide column 0 and show every other: at 10^8 a pixel a
// column from INT_MIN, the screen shows the text's column 21, which must show as it does unscaled.
TEST_F(TextDrawTest, TextStretchedInPiecesWeighsItsColumnsByTheirOwnBlendBytes) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  GRAPHCREATEPARAM param{};
  param.isBlendGraph = 1;
  const HandleValue blend = CreateEmptyGraphHandle(&param, kScreenWidth, kScreenHeight, 0, 0, 0, 0, 0);
  ASSERT_GT(blend, 0);
  MEMIMG& bytes = GetGraphData(blend)->orig->softImage;
  for (int y = 0; y < kScreenHeight; ++y) {
    std::memset(bytes.Pixels + y * bytes.Store->Pitch, 255, kScreenWidth);
    bytes.Pixels[y * bytes.Store->Pitch] = 0;
  }
  ASSERT_EQ(SetBlendGraphHandle(blend, 1, 128, 0), 0);  // Bytes below 128 hide, those above show.
  const char16_t* turned = u"■\n■\n ";
  ASSERT_EQ(DrawRotatedWideTextToHandle(100, 40, 1.0, 1.0, 0, 0, 0.0, kWhite, font, 0, 1, turned, -1), 0);
  std::vector<uint32_t> column;
  for (int y = 0; y < kScreenHeight; ++y) column.push_back(At(121, y));
  ASSERT_NE(std::count(column.begin(), column.end(), 0u), kScreenHeight);
  Fill(0);
  ASSERT_EQ(DrawRotatedWideTextToHandle(INT_MIN, 40, 1e8, 1.0, 0, 0, 0.0, kWhite, font, 0, 1, turned, -1), 0);
  for (const int x : {0, 80, kScreenWidth - 1}) {
    for (int y = 0; y < kScreenHeight; ++y) ASSERT_EQ(At(x, y), column[y]) << x << "," << y;
  }
  // A blend graph narrower than the text is refused whole, and so it is by the pieces, though each would fit in it.
  const HandleValue narrow = CreateEmptyGraphHandle(&param, 8, kScreenHeight, 0, 0, 0, 0, 0);
  ASSERT_GT(narrow, 0);
  MEMIMG& narrow_bytes = GetGraphData(narrow)->orig->softImage;
  for (int y = 0; y < kScreenHeight; ++y) std::memset(narrow_bytes.Pixels + y * narrow_bytes.Store->Pitch, 255, 8);
  ASSERT_EQ(SetBlendGraphHandle(narrow, 1, 128, 0), 0);
  for (const double scale : {1.0, 1e8}) {
    Fill(0);
    ASSERT_EQ(DrawRotatedWideTextToHandle(scale == 1.0 ? 100 : INT_MIN, 40, scale, 1.0, 0, 0, 0.0, kWhite, font, 0, 1,
                                          turned, -1),
              0);
    EXPECT_TRUE(Ink().empty()) << scale;
  }
  ASSERT_EQ(SetBlendGraphHandle(-1, 0), 0);
}

// The bracket's box at the ends of the int range: a spacing that carries the pen past a whole int from a place at
// the other end still gives the box the text covers, and an open mask still lets the same text through.
TEST_F(TextDrawTest, AnOpenMaskLetsTextThroughAtTheEndsOfTheIntRange) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  ASSERT_EQ(MakeMaskScreen(), 0);
  ASSERT_EQ(PaintMaskScreen(0), 0);
  struct Case {
    int spacing, x;
  };
  for (const Case c : {Case{INT_MAX, INT_MIN}, Case{INT_MIN, INT_MAX}}) {
    ASSERT_EQ(SetFontSpacing(c.spacing, font), 0);
    for (const double scale : {1.0, 2.0}) {
      std::vector<uint32_t> drawn[2];
      for (const int masked : {0, 1}) {
        Fill(0);
        ASSERT_EQ(SetMaskScreenEnable(masked), 0);
        EXPECT_EQ(DrawExtendWideTextToHandle(c.x, 40, scale, scale, u"口口口", -1, kWhite, font, 0, 0), 0);
        EXPECT_EQ(DrawWideTextToHandle(c.x, 80, u"口口口", -1, kWhite, font, 0, 0), 0);
        drawn[masked] = Pixels();
      }
      ASSERT_EQ(SetMaskScreenEnable(0), 0);
      EXPECT_TRUE(drawn[0] == drawn[1]) << c.spacing << "/" << scale;
    }
  }
}

TEST_F(TextDrawTest, ScaledAndTurnedSoftwareTextGoesThroughTheWorkImage) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  ASSERT_EQ(DrawWideTextToHandle(40, 30, u"口", -1, kWhite, font, 0, 0), 0);
  const Box plain = Ink();
  const std::vector<uint32_t> plain_pixels = Pixels();
  Fill(0);
  ASSERT_EQ(DrawExtendWideTextToHandle(40, 30, 2.0, 3.0, u"口", -1, kWhite, font, 0, 0), 0);
  const Box scaled = Ink();
  EXPECT_NEAR(scaled.x2 - scaled.x1, 2 * (plain.x2 - plain.x1), 2);
  EXPECT_NEAR(scaled.y2 - scaled.y1, 3 * (plain.y2 - plain.y1), 3);
  EXPECT_NEAR(scaled.x1 - 40, 2 * (plain.x1 - 40), 2);
  // Turned by 0 at scale 1, the text is a plain copy placed at the position less the centre.
  Fill(0);
  ASSERT_EQ(DrawRotatedWideTextToHandle(45, 37, 1.0, 1.0, 5.0, 7.0, 0.0, kWhite, font, 0, 0, u"口", -1), 0);
  EXPECT_EQ(Pixels(), plain_pixels);
  // A quarter turn about the text's own corner swaps its width and height.
  Fill(0);
  ASSERT_EQ(
      DrawRotatedWideTextToHandle(100, 100, 1.0, 1.0, 0.0, 0.0, 1.5707963267948966, kWhite, font, 0, 0, u"口口口", -1),
      0);
  const Box turned = Ink();
  EXPECT_GT(turned.y2 - turned.y1, 2 * (turned.x2 - turned.x1));
  EXPECT_EQ(GetExtendWideTextWidthToHandle(2.0, u"口", -1, -1, font, 0), -1);  // Software fonts do not scale.
}

// Scaled text is the work image's text stretched to whole pixels from a whole-pixel corner: where the corner the
// scale gives falls within a pixel moves the picture by whole pixels only, and never widens it by one.
TEST_F(TextDrawTest, ScaledTextIsOnePictureWhereverItsCornerFallsWithinAPixel) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  // The pixels of the ink's box, with its size first.
  auto inked = [] {
    const Box box = Ink();
    std::vector<uint32_t> out{static_cast<uint32_t>(box.x2 - box.x1), static_cast<uint32_t>(box.y2 - box.y1)};
    for (int y = box.y1; y < box.y2; ++y) {
      for (int x = box.x1; x < box.x2; ++x) out.push_back(At(x, y));
    }
    return out;
  };
  for (const double scale : {1.1, 1.25, 1.5, 1.7}) {
    for (const int vertical : {0, 1}) {
      const char16_t* text = vertical ? u"口\n口" : u"口口";
      // Turned by 0 about the text's own place: the corner is the place itself.
      Fill(0);
      ASSERT_EQ(DrawRotatedWideTextToHandle(150, 60, scale, scale, 0, 0, 0.0, kWhite, font, 0, vertical, text, -1), 0);
      const std::vector<uint32_t> whole = inked();
      ASSERT_GT(whole.size(), 2u);
      // A centre a tenth of a pixel from the place, once scaled: the corner lies 0.9 into the pixel before.
      Fill(0);
      const double centre = 0.1 / scale;
      ASSERT_EQ(
          DrawRotatedWideTextToHandle(150, 60, scale, scale, centre, centre, 0.0, kWhite, font, 0, vertical, text, -1),
          0);
      EXPECT_EQ(inked(), whole) << scale << "/" << vertical;
      // Scaled vertical text begins its lines a scaled line height or more left of the place.
      Fill(0);
      ASSERT_EQ(DrawExtendWideTextToHandle(150, 60, scale, scale, text, -1, kWhite, font, 0, vertical), 0);
      EXPECT_EQ(inked(), whole) << scale << "/" << vertical;
    }
  }
}

// At a scale where the work image, as large as the screen, could not be stretched, the text's own part still can:
// the glyph is drawn scaled about the position. Past 32,768 pixels for the text itself (2,500 and 40,000, where a
// single pixel of the glyph is wider than that), what can show is still drawn, and covers the rest of the screen.
TEST_F(TextDrawTest, LargeScalesStretchOnlyTheTextsPartOfTheWorkImage) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  ASSERT_EQ(DrawWideTextToHandle(40, 30, u"口", -1, kWhite, font, 0, 0), 0);
  const Box plain = Ink();
  for (const double scale : {60.0, 110.0, 150.0, 2500.0, 40000.0}) {  // 320 x 110 is past what the blit takes
    // Placed so that the glyph's first inked pixel, scaled, begins at (10, 10).
    const int x = static_cast<int>(10 - scale * (plain.x1 - 40)), y = static_cast<int>(10 - scale * (plain.y1 - 30));
    Fill(0);
    ASSERT_EQ(DrawExtendWideTextToHandle(x, y, scale, scale, u"口", -1, kWhite, font, 0, 0), 0);
    const Box scaled = Ink();
    ASSERT_FALSE(scaled.empty()) << scale;
    EXPECT_NEAR(scaled.x1, 10, 2) << scale;
    EXPECT_NEAR(scaled.y1, 10, 2) << scale;
    if (scale > kScreenWidth) {  // One pixel of the glyph is wider than the screen.
      EXPECT_EQ(scaled.x2, kScreenWidth) << scale;
      EXPECT_EQ(scaled.y2, kScreenHeight) << scale;
    }
    // Turned by 0, the same stretch about the same place.
    Fill(0);
    ASSERT_EQ(DrawRotatedWideTextToHandle(x, y, scale, scale, 0.0, 0.0, 0.0, kWhite, font, 0, 0, u"口", -1), 0);
    const Box turned = Ink();
    ASSERT_FALSE(turned.empty()) << scale;
    EXPECT_NEAR(turned.x1, scaled.x1, 2) << scale;
    EXPECT_NEAR(turned.y1, scaled.y1, 2) << scale;
  }
}

// Positions, scales, centres and angles at the ends of their types, or no numbers at all, draw nothing that can
// show and leave the screen as it was: a place that is no number is no place.
TEST_F(TextDrawTest, PlacesAndScalesBeyondAnyScreenDrawNothing) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  BASEIMAGE star = testing::MakeImage(5, 7, [](int, int) { return 0xFF0000u; });
  const int star_graph = CreateGraphFromBaseImage(&star);
  (void)ReleaseBaseImage(&star);  // Frees and clears the record; cannot fail.
  ASSERT_EQ(AddImageGlyphWide(font, u"★", star_graph, 1, 2, 12), 0);
  const double nan = std::nan(""), huge = 1e300;
  constexpr int kMost = std::numeric_limits<int>::max(), kLeast = std::numeric_limits<int>::min();
  for (const char16_t* text : {u"口★", u"口\n★"}) {
    for (const int vertical : {0, 1}) {
      Fill(0);
      EXPECT_EQ(DrawWideTextToHandle(kMost - 3, kMost - 3, text, -1, kWhite, font, 0, vertical), 0);
      EXPECT_EQ(DrawWideTextToHandle(kLeast, kLeast, text, -1, kWhite, font, 0, vertical), 0);
      // Blended, the text goes through the work image and is blitted from there to its place.
      ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
      EXPECT_EQ(DrawWideTextToHandle(kMost - 3, kMost - 3, text, -1, kWhite, font, 0, vertical), 0);
      EXPECT_EQ(DrawWideTextToHandle(kLeast, kLeast, text, -1, kWhite, font, 0, vertical), 0);
      ASSERT_EQ(SetBlendMode(kBlendNone, 255), 0);
      for (const double scale : {huge, -huge, nan})
        EXPECT_EQ(DrawExtendWideTextToHandle(kMost - 3, 10, scale, scale, text, -1, kWhite, font, 0, vertical), 0);
      EXPECT_EQ(DrawExtendWideTextToHandleF(1e30f, -1e30f, 2.0, 2.0, text, -1, kWhite, font, 0, vertical), 0);
      EXPECT_EQ(DrawExtendWideTextToHandleF(std::nanf(""), 10, 2.0, 2.0, text, -1, kWhite, font, 0, vertical), 0);
      EXPECT_EQ(DrawRotatedWideTextToHandle(10, 10, 2.0, 2.0, 0, 0, nan, kWhite, font, 0, vertical, text, -1), 0);
      for (const double centre : {huge, nan}) {
        EXPECT_EQ(
            DrawRotatedWideTextToHandle(10, 10, 2.0, 2.0, centre, centre, 0.5, kWhite, font, 0, vertical, text, -1), 0);
        EXPECT_EQ(
            DrawRotatedWideTextToHandle(10, 10, 2.0, 2.0, centre, centre, 0.0, kWhite, font, 0, vertical, text, -1), 0);
      }
      EXPECT_TRUE(Ink().empty()) << vertical;
    }
  }
}

TEST_F(TextDrawTest, TheEightBitFormsConvertAndTheFormattedFormPrints) {
  ASSERT_EQ(SetDefaultFontSize(16), 0);
  ASSERT_EQ(DrawTextToHandle(20, 20, "口42", kWhite, kDefaultFontHandle, 0, 0), 0);
  const std::vector<uint32_t> expected = Pixels();
  const Box box = Ink();
  Fill(0);
  ASSERT_EQ(DrawFormattedText(20, 20, kWhite, "%s%d", "口", 42), 0);
  EXPECT_EQ(Pixels(), expected);
  Fill(0);
  ASSERT_EQ(DrawExtendTextToHandleF(20.7f, 20.2f, 1.0, 1.0, "口42", kWhite, kDefaultFontHandle, 0, 0), 0);
  const Box scaled = Ink();  // Software text is placed at whole pixels.
  EXPECT_NEAR(scaled.x1, box.x1, 1);
  EXPECT_NEAR(scaled.x2, box.x2, 1);
  EXPECT_NEAR(scaled.y1, box.y1, 1);
  EXPECT_EQ(GetTextWidthToHandle("口42", 3, kDefaultFontHandle, 0), GetWideTextWidthToHandle(u"口", 1, -1, -2, 0));
  EXPECT_EQ(GetWideTextWidthToHandle(u"口42", 0, 1, -2, 0), GetWideTextWidthToHandle(u"口", -1, -1, -2, 0));
  EXPECT_EQ(GetWideTextWidthToHandle(u"口42", 3, 1, -2, 0), GetWideTextWidthToHandle(u"口42", -1, -1, -2, 0));
}

// The formatted form's 2,048 bytes hold 1,023 units and the terminator of a two-byte text code. Spaces that advance
// by nothing put the X of each text at the start, so it shows only when it lies within the buffer.
TEST_F(TextDrawTest, AFormattedTextInATwoByteCodeIsCutWhereItsBufferEnds) {
  ASSERT_EQ(SetFontTextCode(kCharCodeUtf16Le, kDefaultFontHandle), 0);
  const int space = GetWideTextWidthToHandle(u" ", -1, -1, kDefaultFontHandle, 0);
  ASSERT_GT(space, 0);
  ASSERT_EQ(SetFontSpacing(-space, kDefaultFontHandle), 0);
  ASSERT_EQ(DrawFormattedText(20, 20, kWhite, reinterpret_cast<const char*>(u"%1000sX"), ""), 0);
  EXPECT_FALSE(Ink().empty());
  Fill(0);
  ASSERT_EQ(DrawFormattedText(20, 20, kWhite, reinterpret_cast<const char*>(u"%1100sX"), ""), 0);
  EXPECT_TRUE(Ink().empty());
}

TEST_F(TextDrawTest, PictureGlyphsDrawTheirGraphsAtThePenAndReplaceByCode) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  BASEIMAGE red = testing::MakeImage(5, 7, [](int, int) { return 0xFF0000u; });
  BASEIMAGE green = testing::MakeImage(5, 7, [](int, int) { return 0x00FF00u; });
  const int red_graph = CreateGraphFromBaseImage(&red);
  const int green_graph = CreateGraphFromBaseImage(&green);
  // Frees and clears the record; cannot fail.
  (void)ReleaseBaseImage(&red);
  (void)ReleaseBaseImage(&green);
  ASSERT_NE(red_graph, -1);
  ASSERT_NE(green_graph, -1);
  ASSERT_EQ(AddImageGlyph(font, "★", red_graph, 1, 2, 12), 0);
  ASSERT_EQ(AddImageGlyphWide(font, u"★", green_graph, 1, 2, 12), 0);  // Replaces the red one.
  EXPECT_EQ(LookupFontHandle(font)->image_glyph_count, 1);
  ASSERT_EQ(DrawWideTextToHandle(10, 20, u"★★", -1, kWhite, font, 0, 0), 0);
  const Box ink = Ink();
  EXPECT_EQ(ink.x1, 10 + 1);
  EXPECT_EQ(ink.y1, 20 + 2 - LookupFontHandle(font)->base.trim / 2);
  EXPECT_EQ(ink.x2, 10 + 12 + 1 + 5);
  EXPECT_EQ(At(ink.x1, ink.y1), 0x00FF00u);
  EXPECT_EQ(GetWideTextWidthToHandle(u"★★", -1, -1, font, 0), 24);
  // A restore after a lost device keeps the pictures with the font.
  const std::vector<uint32_t> before = Pixels();
  ASSERT_EQ(RestoreAllFonts(), 0);
  EXPECT_EQ(LookupFontHandle(font)->image_glyph_count, 1);
  Fill(0);
  ASSERT_EQ(DrawWideTextToHandle(10, 20, u"★★", -1, kWhite, font, 0, 0), 0);
  EXPECT_EQ(Pixels(), before);
  // Blended, the pictures still land at the text's place.
  Fill(0);
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  ASSERT_EQ(DrawWideTextToHandle(10, 20, u"★", -1, kWhite, font, 0, 0), 0);
  EXPECT_EQ(Ink().x1, 10 + 1);
  // Scaled and turned, the pictures go with the text.
  Fill(0);
  ASSERT_EQ(SetBlendMode(kBlendNone, 255), 0);
  ASSERT_EQ(DrawExtendWideTextToHandle(10, 20, 2.0, 3.0, u"★", -1, kWhite, font, 0, 0), 0);
  const Box scaled = Ink();
  EXPECT_EQ(scaled.x1, 10 + 2);
  EXPECT_EQ(scaled.x2 - scaled.x1, 10);
  EXPECT_EQ(scaled.y2 - scaled.y1, 21);
  Fill(0);
  ASSERT_EQ(DrawRotatedWideTextToHandle(15, 27, 1.0, 1.0, 5.0, 7.0, 0.0, kWhite, font, 0, 0, u"★", -1), 0);
  EXPECT_EQ(Ink().x1, 10 + 1);
  EXPECT_EQ(Ink().x2, 10 + 1 + 5);
  // 256 different codes fit; the next one does not.
  for (char16_t c = u'a'; LookupFontHandle(font)->image_glyph_count < kImageGlyphMax; ++c) {
    const char16_t one[2] = {c, 0};
    ASSERT_EQ(AddImageGlyphWide(font, one, red_graph, 0, 0, 8), 0);
  }
  EXPECT_EQ(AddImageGlyphWide(font, u"☆", red_graph, 0, 0, 8), -1);
  EXPECT_EQ(AddImageGlyphWide(font, u"★", red_graph, 0, 0, 8), 0);
}

// A picture glyph keeps its offsets and advance in 16 bits: a caller's value beyond them is held at their ends, never
// wrapped round to the other side.
TEST_F(TextDrawTest, PictureGlyphOffsetsAndAdvancesBeyondSixteenBitsAreHeldAtTheirEnds) {
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  BASEIMAGE red = testing::MakeImage(5, 7, [](int, int) { return 0xFF0000u; });
  const int graph = CreateGraphFromBaseImage(&red);
  (void)ReleaseBaseImage(&red);  // Frees and clears the record; cannot fail.
  ASSERT_NE(graph, -1);
  ASSERT_EQ(AddImageGlyphWide(font, u"★", graph, 40000, 0, 40000), 0);
  EXPECT_EQ(GetWideTextWidthToHandle(u"★", -1, -1, font, 0), 32767);
  ASSERT_EQ(DrawWideTextToHandle(-32767 + 10, 20, u"★", -1, kWhite, font, 0, 0), 0);
  EXPECT_EQ(Ink().x1, 10);
  ASSERT_EQ(AddImageGlyphWide(font, u"★", graph, 0, 0, -40000), 0);
  EXPECT_EQ(GetWideTextWidthToHandle(u"★★", -1, -1, font, 0), 0);
}

// A machine without a single font face: the font configuration lists none.
class NoFaceTextDrawTest : public TextDrawTest {
 protected:
  void SetUp() override {
    test::WriteFile("no-faces.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    setenv("FONTCONFIG_FILE", (std::filesystem::current_path() / "no-faces.conf").c_str(), 1);
    TextDrawTest::SetUp();
  }
};

TEST_F(NoFaceTextDrawTest, WithoutAnyFaceTheDefaultFontIsTheBuiltInOneOfAsciiPictures) {
  const int fallback = GetDefaultFontHandle();
  ASSERT_NE(fallback, -1);
  char16_t face[256];
  ASSERT_EQ(GetFontState(face, nullptr, nullptr, kDefaultFontHandle, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::u16string{face}, u"ＭＳ ゴシック");
  EXPECT_EQ(GetTextWidthWithDefaultFont("AB", -1, 0), 16);
  EXPECT_EQ(GetTextWidthWithDefaultFont("あ", -1, 0), 0);
  ASSERT_EQ(DrawTextWithDefaultFont(40, 50, "A", kWhite, 0), 0);
  const Box a = Ink();
  ASSERT_FALSE(a.empty());
  EXPECT_GE(a.x1, 40);
  EXPECT_LE(a.x2, 48);
  EXPECT_GE(a.y1, 50);
  EXPECT_LE(a.y2, 66);
  const std::vector<uint32_t> a_pixels = Pixels();
  Fill(0);
  ASSERT_EQ(DrawTextWithDefaultFont(40, 50, "B", kWhite, 0), 0);
  EXPECT_NE(Pixels(), a_pixels);
  Fill(0);
  ASSERT_EQ(DrawTextWithDefaultFont(40, 50, "あ", kWhite, 0), 0);
  EXPECT_TRUE(Ink().empty());
  // A new setting waits while the pictures live; once they are gone the default font is made again, here once
  // more from the pictures.
  ASSERT_EQ(SetDefaultFontSize(18), 0);
  EXPECT_EQ(GetDefaultFontHandle(), fallback);
  (void)DeleteAllGraphs();  // -1 only before graphs start: nothing to delete.
  ASSERT_NE(GetDefaultFontHandle(), -1);
  Fill(0);
  ASSERT_EQ(DrawTextWithDefaultFont(40, 50, "A", kWhite, 0), 0);
  EXPECT_EQ(Pixels(), a_pixels);
}

// A default font that cannot be made (its edge is wider than any cache) gives the built-in font; once the fonts are
// made afresh (the game clears its font cache so) the default font is a face again, and follows every later setting.
TEST_F(TextDrawTest, AfterTheFontsAreMadeAfreshTheDefaultFontFollowsItsSettingsAgain) {
  ASSERT_EQ(SetDefaultFontState(u"VL Gothic", 16, 6, 1, -1, 5000, 0), 0);
  const FontHandleData* built_in = LookupFontHandle(kDefaultFontHandle);
  ASSERT_NE(built_in, nullptr);
  ASSERT_EQ(built_in->from_data_file, 1);
  ASSERT_EQ(SetDefaultFontState(u"VL Gothic", 16, 6, 1, -1, 1, 0), 0);
  ASSERT_EQ(ReinitializeFonts(), 0);
  const FontHandleData* remade = LookupFontHandle(kDefaultFontHandle);
  ASSERT_NE(remade, nullptr);
  ASSERT_EQ(remade->from_data_file, 0);

  ASSERT_EQ(SetDefaultFontSize(30), 0);
  char16_t face[256];
  int size = 0, edge = 0;
  ASSERT_EQ(GetFontState(face, &size, nullptr, kDefaultFontHandle, nullptr, nullptr, &edge, nullptr), 0);
  EXPECT_EQ(std::u16string{face}, u"VL Gothic");
  EXPECT_EQ(size, 30);
  EXPECT_EQ(edge, 1);
}

// While the built-in font stands in for a default font that cannot be made, the fonts made afresh are made from
// the game's settings (here a face that can be made again, its edge taken off), not from the built-in font.
TEST_F(TextDrawTest, FontsMadeAfreshWhileTheBuiltInFontStandsInFollowTheSettings) {
  ASSERT_EQ(SetDefaultFontState(u"VL Gothic", 20, 6, 1, -1, 5000, 0), 0);
  ASSERT_EQ(LookupFontHandle(kDefaultFontHandle)->from_data_file, 1);
  ASSERT_EQ(SetDefaultFontType(0), 0);  // Waits while the built-in font's pictures live.
  ASSERT_EQ(ReinitializeFonts(), 0);
  // Read without the default font's own look-up, which would make it again from the settings.
  const FontHandleData* made = LookupFontHandle(g_FontModule.default_font.handle);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->from_data_file, 0);
  EXPECT_EQ(std::u16string{made->face_wide}, u"VL Gothic");
  EXPECT_EQ(made->base.size, 20);
  EXPECT_EQ(made->font_type, 0);
}

// A screen-mode change while the built-in font stands in carries the game's own settings over, not the built-in
// font's: the font still cannot be made, and once the setting at fault is changed the game's face comes back.
TEST_F(TextDrawTest, AScreenModeChangeWhileTheBuiltInFontStandsInKeepsTheDefaultFontsSettings) {
  ASSERT_EQ(SetDefaultFontSpacing(3), 0);  // Set before the built-in font is made, which does not take it.
  ASSERT_EQ(SetDefaultFontState(u"VL Gothic", 20, 6, 1, -1, 5000, 0), 0);
  ASSERT_EQ(LookupFontHandle(kDefaultFontHandle)->from_data_file, 1);
  g_LibraryState.started = 1;
  const int changed = ChangeScreenModeCore(-1, -1, 16, 0, -1, 0);
  g_LibraryState.started = 0;
  ASSERT_EQ(changed, 0);
  const FontHandleData* after = LookupFontHandle(kDefaultFontHandle);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->from_data_file, 1);

  ASSERT_EQ(SetDefaultFontType(0), 0);
  (void)DeleteAllGraphs();  // -1 only before graphs start: nothing to delete.
  char16_t face[256];
  int size = 0, type = -1;
  ASSERT_EQ(GetFontState(face, &size, nullptr, kDefaultFontHandle, &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(std::u16string{face}, u"VL Gothic");
  EXPECT_EQ(size, 20);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(GetFontSpacing(kDefaultFontHandle), 3);
}

TEST_F(TextDrawTest, AScreenModeChangeDeletesFontsAndKeepsTheDefaultFontsSettings) {
  ASSERT_EQ(SetDefaultFontSize(22), 0);
  ASSERT_EQ(SetDefaultFontSpacing(3), 0);
  const int font = Make(16, 0);
  ASSERT_NE(font, -1);
  g_LibraryState.started = 1;
  const int changed = ChangeScreenModeCore(-1, -1, 16, 0, -1, 0);
  g_LibraryState.started = 0;
  ASSERT_EQ(changed, 0);
  EXPECT_EQ(CheckFontHandleValid(font), 0);
  EXPECT_EQ(GetFontSizeToHandle(kDefaultFontHandle), 22);
  EXPECT_EQ(GetFontSpacing(kDefaultFontHandle), 3);
  EXPECT_EQ(DrawWideTextToHandle(0, 0, u"口", -1, 0xFFFF, kDefaultFontHandle, 0, 0), 0);
}

}  // namespace
}  // namespace ReZev
