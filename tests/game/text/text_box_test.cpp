// The text renderer's walk, seen through a recorder in place of the drawing library: every glyph and image lands
// where the worked rules put it. Glyph widths are fixed (10 for a one-byte character, 20 for a longer one), so the
// expectations are worked by hand.
#include "game/text/text_box.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "library/font/font_handle.h"
#include "library/graphics/draw_settings.h"
#include "text_fixture.h"

namespace {

using namespace text_test;

/// A colour code of the 32-bit screen.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

struct Drawn {
  std::string text;
  double x, y;
  uint32_t colour;
  double scale_x = 1, scale_y = 1, angle = 0;
  int x2 = 0, y2 = 0;  // images: the far corner
  bool image = false;
  uint32_t edge = 0;
  int font = 0;
};
bool g_RefuseDraws = false;
std::vector<Drawn> g_Drawn;

const TextBoxDrawCalls kRecorder{
    [](int x, int y, const char* text, unsigned colour, int font, unsigned edge) {
      Drawn drawn{text, double(x), double(y), colour};
      drawn.edge = edge;
      drawn.font = font;
      g_Drawn.push_back(drawn);
      return g_RefuseDraws ? -1 : 0;
    },
    [](float x, float y, double sx, double sy, const char* text, unsigned colour, int, unsigned) {
      g_Drawn.push_back({text, x, y, colour, sx, sy});
      return 0;
    },
    [](int x, int y, double sx, double sy, double angle, unsigned colour, int, unsigned, const char* text) {
      g_Drawn.push_back({text, double(x), double(y), colour, sx, sy, angle});
      return 0;
    },
    [](const char* text, int) { return FixedWidth(text); },
    [](int x1, int y1, int x2, int y2, int) {
      g_Drawn.push_back({"<image>", double(x1), double(y1), 0, 1, 1, 0, x2, y2, true});
      return 0;
    },
    [](int x, int y, double sx, double sy, double angle, int) {
      g_Drawn.push_back({"<image>", double(x), double(y), 0, sx, sy, angle, 0, 0, true});
      return 0;
    },
};

class TextBoxTest : public TextGame {
 protected:
  void SetUp() override {
    TextGame::SetUp();
    g_Drawn.clear();
    g_RefuseDraws = false;
    g_TextDrawCalls = &kRecorder;
  }
  void TearDown() override {
    g_TextDrawCalls = &kLibraryTextDrawCalls;
    TextGame::TearDown();
  }
  // Measures, then draws everything.
  static std::vector<Drawn> Walk(Game_TextBox& box, const std::string& text, double angle = 0, double scale = 1) {
    box.sourceText = text;
    box.showAll = 1;
    box.Draw(false, 0, 1, 1);
    g_Drawn.clear();
    box.Draw(true, angle, scale, scale);
    return g_Drawn;
  }
  static std::string Glyphs(const std::vector<Drawn>& drawn) {
    std::string all;
    for (const auto& d : drawn) all += d.text;
    return all;
  }
};

TEST_F(TextBoxTest, LinesStepByTheirHeightAndTheTileScaledSpacing) {
  g_BasicGameData.options[11] = 6;
  for (const auto& [tile, second_line] : {std::pair{32, 30}, std::pair{16, 27}}) {
    g_GameSettings.tile_size = tile;
    Game_TextBox box;
    const auto drawn = Walk(box, "ab\ncd");
    ASSERT_EQ(drawn.size(), 4u) << tile;
    EXPECT_EQ(drawn[1].x, 10);
    EXPECT_EQ(drawn[1].y, 0);
    EXPECT_EQ(drawn[2].x, 0);
    EXPECT_EQ(drawn[2].y, second_line) << tile;
    EXPECT_EQ(box.lineTops, (std::vector<int32_t>{0, second_line}));
    EXPECT_EQ(box.lineWidths, (std::vector<int32_t>{20, 20}));
    int32_t width = 0, height = 0;
    EXPECT_EQ(box.Measure(&width, &height), 2);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, second_line + 24);
  }
}

TEST_F(TextBoxTest, FontSizesFollowTheScaleAndVersionTable) {
  struct Case {
    int size, scale, version, expected;
  };
  for (const Case& c :
       {Case{10, 1, 230, 9}, Case{11, 1, 230, 9}, Case{8, 1, 230, 7}, Case{22, 1, 230, 21}, Case{2, 1, 230, 4},
        Case{2, 1, 210, 7}, Case{500, 1, 230, 128}, Case{100, 2, 210, 64}, Case{100, 2, 230, 64}, Case{5, 2, 230, 6},
        Case{1, 2, 230, 2}, Case{40, 3, 230, 40}, Case{50, 3, 230, 42}}) {
    g_GameSettings.screen_scale = c.scale;
    g_BasicGameData.version = static_cast<uint16_t>(c.version);
    EXPECT_EQ(AdjustFontSize(c.size), c.expected) << c.size << " at " << c.scale << ", version " << c.version;
  }
}

TEST_F(TextBoxTest, ColourMarkersIndexTheDatabaseTableAndStopAtItsLastRow) {
  std::vector<std::vector<int32_t>> rows;
  for (int i = 0; i < 20; ++i) rows.push_back({i * 10, 255 - i, -5});
  SetDatabaseType(12, rows);
  Game_TextBox box;
  const auto drawn = Walk(box, "a" + Marker(2, Digits(3, 3) + kEnd) + "b" + Marker(2, Digits(50, 3) + kEnd) + "c");
  ASSERT_EQ(Glyphs(drawn), "abc");
  EXPECT_EQ(drawn[0].colour, Rgb(0, 255, 0));
  EXPECT_EQ(drawn[1].colour, Rgb(30, 252, 0));
  EXPECT_EQ(drawn[2].colour, Rgb(190, 236, 0));
  EXPECT_EQ(drawn[1].x, 10);  // markers take no room
}

TEST_F(TextBoxTest, TypingRevealsByProgressUnits) {
  struct Case {
    std::string text;
    double progress;
    std::string shown;
  };
  const std::string wide = "\xE3\x81\x82";  // one character of three bytes
  for (const Case& c :
       {Case{wide + "a", 3, wide + "a"}, Case{wide + wide + "a", 3, wide}, Case{wide + wide + "a", 4, wide + wide},
        Case{"a" + Marker(5) + "b", 2, "ab"}, Case{"abc", 0, ""}}) {
    Game_TextBox box;
    box.sourceText = c.text;
    box.Draw(false, 0, 1, 1);
    box.typingProgress = c.progress;
    g_Drawn.clear();
    box.Draw(true, 0, 1, 1);
    EXPECT_EQ(Glyphs(g_Drawn), c.shown) << c.progress;
  }
}

TEST_F(TextBoxTest, CharactersSpanTheBytesTheirFirstByteNames) {
  // The early five- and six-byte forms are whole characters; a byte that starts none stands alone.
  // Octal escapes, which end after three digits: \376 is 0xFE, \377 0xFF, \370 0xF8, \374 0xFC.
  const std::tuple<std::string, std::vector<std::string>> kCases[] = {
      {"a\376bc", {"a", "\376", "b", "c"}},
      {"\377ab", {"\377", "a", "b"}},
      {"\370bcdef", {"\370bcde", "f"}},
      {"\374bcdefgh", {"\374bcdef", "g", "h"}},
      {"\360\237\230\200z", {"\360\237\230\200", "z"}},
  };
  for (const auto& [text, glyphs] : kCases) {
    Game_TextBox box;
    const auto drawn = Walk(box, text);
    std::vector<std::string> seen;
    for (const auto& d : drawn) seen.push_back(d.text);
    EXPECT_EQ(seen, glyphs) << testing::PrintToString(text);
  }
}

TEST_F(TextBoxTest, InstantModeRevealsItsTextAtOnceAndRaisesTheProgress) {
  Game_TextBox box;
  box.sourceText = "a" + Marker(32) + "bcd" + Marker(11) + "ef";
  box.Draw(false, 0, 1, 1);
  box.typingProgress = 1;  // the marker is reached with the character after it
  g_Drawn.clear();
  box.Draw(true, 0, 1, 1);
  EXPECT_EQ(Glyphs(g_Drawn), "a");
  box.typingProgress = 2;
  g_Drawn.clear();
  box.Draw(true, 0, 1, 1);
  const std::string shown = Glyphs(g_Drawn);
  EXPECT_TRUE(shown.starts_with("abcd")) << shown;
  EXPECT_EQ(shown.find('f'), std::string::npos) << shown;  // typing goes on after the instant part
  EXPECT_GE(box.typingProgress, 4);
}

TEST_F(TextBoxTest, PauseHoldsOnceAndKeyWaitHoldsOutsideChoices) {
  Game_TextBox box;
  box.sourceText = "ab" + Marker(14) + "cd";
  box.Draw(false, 0, 1, 1);
  box.typingProgress = 10;
  g_Drawn.clear();
  box.Draw(true, 0, 1, 1);
  EXPECT_EQ(Glyphs(g_Drawn), "ab");
  EXPECT_EQ(box.pauseFrames, 16);
  box.pauseFrames = 0;  // the owner's count ran out
  g_Drawn.clear();
  box.Draw(true, 0, 1, 1);
  EXPECT_EQ(Glyphs(g_Drawn), "abcd");
  EXPECT_EQ(box.pauseFrames, 0);  // not armed again

  for (const uint8_t choice : {uint8_t{0}, uint8_t{1}}) {
    Game_TextBox waiting;
    waiting.choiceMode = choice;
    choiceCount = 1;
    waiting.sourceText = "ab" + Marker(15) + "cd";
    waiting.Draw(false, 0, 1, 1);
    waiting.typingProgress = 10;
    g_Drawn.clear();
    waiting.Draw(true, 0, 1, 1);
    EXPECT_EQ(Glyphs(g_Drawn), choice ? "abcd" : "ab");
    EXPECT_EQ(waiting.keyWaitPending, choice ? 0 : 1);
  }
}

TEST_F(TextBoxTest, MissingIconsAreIgnoredAndIconsTakeTheirScaledSize) {
  g_TextResources.iconHandles.assign(4, 0);
  g_TextResources.iconHandles[3] = 77;  // a handle value is all the walk needs
  g_TextResources.iconWidths[3] = 16;
  g_TextResources.iconHeights[3] = 30;
  Game_TextBox box;
  const auto drawn =
      Walk(box, "a" + Marker(22, Digits(10000, 3)) + Marker(22, Digits(2, 3)) + "b" + Marker(37, Digits(50, 3)) +
                    Marker(22, Digits(3, 3)) + "c" + Marker(37, Digits(100, 3)) + Marker(22, Digits(3, 3)) + "d");
  ASSERT_EQ(Glyphs(drawn), "ab<image>c<image>d");
  EXPECT_EQ(drawn[1].x, 10);  // the missing icons moved nothing
  // At half size: 8 x 15 on a 24-pixel line, bottom aligned.
  EXPECT_EQ(drawn[2].x, 20);
  EXPECT_EQ(drawn[2].y, 24 - 15);
  EXPECT_EQ(drawn[2].x2, 28);
  EXPECT_EQ(drawn[2].y2, 24);
  EXPECT_EQ(drawn[3].x, 28);
  // Full size on the same line, which the icon made 30 high.
  EXPECT_EQ(drawn[4].x, 38);
  EXPECT_EQ(drawn[4].y, 0);
  EXPECT_EQ(drawn[4].x2, 54);
  EXPECT_EQ(drawn[4].y2, 30);
  EXPECT_EQ(drawn[5].x, 54);
  EXPECT_EQ(drawn[5].y, 30 - 24);  // the glyph sits on the taller line's bottom
}

TEST_F(TextBoxTest, TheLargestImageSizeOnALargeIconIsWorkedWithoutWrapping) {
  // The image-size marker holds up to 991231 percent (three digits, the top one 241), so the sizes and the pen leave
  // the 32 bits of their products: a 16384 x 16 icon at that size is 162403287 x 158596 pixels.
  constexpr int32_t kLargestPercent = 241 * 64 * 64 + 63 * 64 + 63;
  g_TextResources.iconHandles.assign(2, 0);
  g_TextResources.iconHandles[1] = 77;
  g_TextResources.iconWidths[1] = 16384;
  g_TextResources.iconHeights[1] = 16;
  const std::string huge = Marker(37, Digits(kLargestPercent, 3)) + Marker(22, Digits(1, 3));
  Game_TextBox box;
  const auto drawn = Walk(box, "a" + huge + "b");
  ASSERT_EQ(Glyphs(drawn), "a<image>");  // "b" lies far right of the screen
  EXPECT_EQ(drawn[1].x, 10);
  EXPECT_EQ(drawn[1].x2, 10 + 162403287);
  EXPECT_EQ(drawn[1].y, 0);
  EXPECT_EQ(drawn[1].y2, 158596);
  int32_t width = 0, height = 0;
  EXPECT_EQ(box.Measure(&width, &height), 1);
  EXPECT_EQ(width, 10 + 162403287 + 10);
  EXPECT_EQ(height, 158596);

  // Twenty in a row reach past the int range, and so do twenty lines of square ones: the pen stays at its end.
  std::string row;
  for (int i = 0; i < 20; ++i) row += huge;
  Game_TextBox wide;
  wide.sourceText = row + "b";
  EXPECT_EQ(wide.Measure(&width, &height), 1);
  EXPECT_EQ(width, INT32_MAX);
  g_TextResources.iconHeights[1] = 16384;
  std::string column;
  for (int i = 0; i < 20; ++i) column += huge + "\n";
  Game_TextBox tall;
  tall.sourceText = column + "b";
  EXPECT_EQ(tall.Measure(&width, &height), 21);
  EXPECT_EQ(height, INT32_MAX);
  EXPECT_EQ(tall.lineTops.back(), INT32_MAX);
}

TEST_F(TextBoxTest, InlineImagesComeFromTheRegistryAndStayBelowTheGameFolder) {
  const auto image = ReZev::testing::MakeBmp(12, 8, ReZev::testing::Pattern);
  test::WriteFile("Data/pic.bmp", std::as_bytes(std::span{image}));
  test::WriteFile("secret.bmp", std::as_bytes(std::span{image}));
  Game_TextBox box;
  const auto drawn = Walk(box, "a" + Marker(23) + "pic.bmp]b" + Marker(23) + "../secret.bmp]c" + Marker(23) + "]d");
  ASSERT_EQ(Glyphs(drawn), "a<image>bcd");
  EXPECT_EQ(drawn[1].x, 10);
  EXPECT_EQ(drawn[1].y, 24 - 8);
  EXPECT_EQ(drawn[1].x2, 22);
  EXPECT_EQ(drawn[1].y2, 24);
  EXPECT_EQ(drawn[2].x, 22);
  EXPECT_EQ(drawn[3].x, 32);  // the refused and the empty names moved nothing
  EXPECT_EQ(g_GraphicRegistry.nameToIndex.size(), 1u);
}

TEST_F(TextBoxTest, RubyCentresAWideRubyAndSpreadsANarrowOne) {
  std::vector<std::vector<int32_t>> rows(14, {0, 0, 0});
  rows[13] = {255, 0, 0};
  SetDatabaseType(12, rows);
  Game_TextBox box;
  // Base "ab" (20 wide) under ruby "wxyz" (40 wide): centred at 10 - 20. Base "abcd" (40) under "xy": slots of 20.
  const auto drawn = Walk(box, Marker(9) + "ab,wxyz]" + Marker(9) + "abcd,xy]e");
  ASSERT_EQ(Glyphs(drawn), "abwxyzabcdxye");
  EXPECT_EQ(drawn[2].x, -10);
  EXPECT_EQ(drawn[2].colour, Rgb(255, 0, 0));
  EXPECT_EQ(drawn[2].y, 0 + 24 - 24 - 12);  // above the base's line top by the ruby size
  EXPECT_EQ(drawn[0].colour, Rgb(0, 0, 0));
  // Base from x 20 to 60; ruby characters in slots of 20, centred: 20 + 5 and 40 + 5.
  EXPECT_EQ(drawn[7].x, 25);
  EXPECT_EQ(drawn[8].x, 45);
  EXPECT_EQ(drawn[9].x, 60);
  EXPECT_EQ(drawn[9].colour, Rgb(0, 0, 0));  // the colour comes back
}

TEST_F(TextBoxTest, ARubySizeFromASaveBeyondTheLargestFontTakesTheLargestFontAndSitsItsHeightAbove) {
  const auto ruby = [](int32_t size) {
    g_SystemState.ruby_font_size = size;
    Game_TextBox box;
    const auto drawn = Walk(box, Marker(9) + "ab,xy]");
    EXPECT_EQ(Glyphs(drawn), "abxy") << size;
    return drawn.size() == 4 ? drawn[2] : Drawn{};
  };
  const Drawn largest = ruby(ReZev::kLargestFontSize);  // at a render factor of 2 the size is its own in render pixels
  for (const int32_t size : {1 << 30, INT32_MAX}) {
    const Drawn drawn = ruby(size);
    EXPECT_EQ(drawn.font, largest.font) << size;
    EXPECT_EQ(drawn.y, 0 + 24 - 24 - static_cast<double>(size)) << size;
  }
}

TEST_F(TextBoxTest, MeasuringDoesNotStopARubyBaseAtTheTypingProgress) {
  Game_TextBox box;
  box.sourceText = "x" + Marker(9) + "abc,r]";
  box.Draw(false, 0, 1, 1);  // progress 0 while measuring
  EXPECT_EQ(box.lineWidths, (std::vector<int32_t>{40}));
  box.typingProgress = 2;
  g_Drawn.clear();
  box.Draw(true, 0, 1, 1);
  EXPECT_EQ(Glyphs(g_Drawn), "xa");  // drawing does stop there
}

TEST_F(TextBoxTest, AlignmentShiftsByTheWidestLineFromTheMeasure) {
  Game_TextBox box;
  const auto drawn = Walk(box, "abcd\n" + Marker(21) + "ab\n" + Marker(20) + "a");
  ASSERT_EQ(Glyphs(drawn), "abcdaba");
  EXPECT_EQ(drawn[4].x, 20);  // right: 40 - 20
  EXPECT_EQ(drawn[6].x, 15);  // centre: (40 - 10) / 2
}

TEST_F(TextBoxTest, SpacesGainTwoPixelsUnderAnEdgeAndLetterSpacingNarrows) {
  Game_TextBox box;
  auto drawn = Walk(box, "a b" + Marker(5) + "a b");
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_EQ(drawn[2].x, 20);
  EXPECT_EQ(drawn[5].x, 30 + 10 + 12);

  g_BasicGameData.options[10] = 4;  // 2 x 4 / 4 = 2 pixels per one-byte character
  Game_TextBox spaced;
  drawn = Walk(spaced, "ab" + Marker(7, std::string(1, char(120 + 3))) + "cd");
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[1].x, 8);
  EXPECT_EQ(drawn[2].x, 16);
  EXPECT_EQ(drawn[3].x, 16 + 10 - 2 - 3);
}

TEST_F(TextBoxTest, PositionMarkersMoveThePenAndLineStartsHoldForLaterLines) {
  Game_TextBox box;
  const std::string text = Marker(24, Digits(5000 + 7, 2) + kEnd) + "a" + Marker(29, Digits(5000 + 100, 2) + kEnd) +
                           "b" + Marker(25, Digits(5000 - 3, 2) + kEnd) + "c" +
                           Marker(38, Digits(5000 + 50, 2) + kEnd) + "\nd";
  const auto drawn = Walk(box, text);
  ASSERT_EQ(Glyphs(drawn), "abcd");
  EXPECT_EQ(drawn[0].x, 7);
  EXPECT_EQ(drawn[1].x, 100);
  EXPECT_EQ(drawn[2].x, 110);
  EXPECT_EQ(drawn[2].y, -3);
  EXPECT_EQ(drawn[3].x, 50);
}

TEST_F(TextBoxTest, SizeMarkersChangeTheGlyphSizeAndTheLineItSitsOn) {
  Game_TextBox box;
  const auto drawn =
      Walk(box, "a" + Marker(3, Digits(12, 2) + kEnd) + "b" + Marker(39, Digits(5000 + 24, 2) + kEnd) + "c\nd");
  ASSERT_EQ(Glyphs(drawn), "abcd");
  // Each glyph sits on the bottom of the line as tall as it has grown so far; the line is 36 high at its end.
  EXPECT_EQ(drawn[0].y, 0);
  EXPECT_EQ(drawn[1].y, 24 - 12);
  EXPECT_EQ(drawn[2].y, 0);
  EXPECT_EQ(drawn[3].y, 36);
}

TEST_F(TextBoxTest, AngleTurnsPositionsAboutTheOriginFromVersion230) {
  for (const uint16_t version : {uint16_t{229}, uint16_t{230}}) {
    g_BasicGameData.version = version;
    Game_TextBox box;
    box.originX = 100;
    box.originY = 50;
    const double quarter = std::acos(-1.0) / 2;
    const auto drawn = Walk(box, "ab", quarter);
    ASSERT_EQ(drawn.size(), 2u);
    if (version == 229) {
      EXPECT_EQ(drawn[1].x, 110);
      EXPECT_EQ(drawn[1].angle, 0);
    } else {
      // (10, 0) turned a quarter clockwise on screen is (0, 10).
      EXPECT_EQ(drawn[1].x, 100);
      EXPECT_EQ(drawn[1].y, 60);
      EXPECT_DOUBLE_EQ(drawn[1].angle, quarter);
    }
  }
}

TEST_F(TextBoxTest, ScalesMultiplyPositionsAndReachTheGlyphs) {
  Game_TextBox box;
  box.originX = 5;
  const auto drawn = Walk(box, "ab\nc", 0, 2.0);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[1].x, 5 + 20);
  EXPECT_EQ(drawn[1].scale_x, 2.0);
  EXPECT_EQ(drawn[2].y, 24 * 2);
}

TEST_F(TextBoxTest, UnknownCodesAreDrawnAsTheirOwnBytesAndCutTextsEndTheWalk) {
  Game_TextBox box;
  auto drawn = Walk(box, "a" + Marker(8) + "b");
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[1].text, std::string("\x02\x08"));
  Game_TextBox cut;
  drawn = Walk(cut, "a" + Marker(2, Digits(1, 1)));
  EXPECT_EQ(Glyphs(drawn), "a");
  Game_TextBox ruby;
  drawn = Walk(ruby, "a" + Marker(9) + "bc");
  EXPECT_EQ(Glyphs(drawn), "abc");
}

TEST_F(TextBoxTest, ShadowsDrawFirstInTheShadowColourAtTheOffset) {
  SetDatabaseType(12, {{255, 255, 255}, {0, 0, 200}});
  g_SystemState.shadow_offset = 2;
  Game_TextBox box;
  const auto drawn = Walk(box, Marker(36, Digits(2, 3)) + "a" + Marker(41) + "b");
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].x, 2);
  EXPECT_EQ(drawn[0].y, 2);
  EXPECT_EQ(drawn[0].colour, Rgb(0, 0, 200));
  EXPECT_EQ(drawn[1].x, 0);
  EXPECT_EQ(drawn[1].colour, Rgb(255, 255, 255));
  EXPECT_EQ(drawn[2].text, "b");
}

}  // namespace

namespace {

// Damaged texts from saves and data files: every code cut at every byte, and runs of random marker-heavy bytes,
// are walked in both modes without reading past the text (the address sanitizer watches the reads).
TEST_F(TextBoxTest, CutAndRandomMarkersNeverReadPastTheText) {
  g_TextResources.iconHandles.assign(2, 0);
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>(seed >> 24);
  };
  for (int code = 0; code < 48; ++code) {
    const std::string whole = "a" + Marker(static_cast<uint8_t>(code), std::string{"\x10\x20\x30,x]"}) + "b";
    for (size_t cut = 1; cut <= whole.size(); ++cut) {
      Game_TextBox box;
      box.choiceMode = code % 2;
      choiceCount = 2;
      Walk(box, whole.substr(0, cut));
      int32_t width = 0, height = 0;
      (void)box.Measure(&width, &height);
    }
  }
  for (int run = 0; run < 300; ++run) {
    std::string text;
    for (int i = 0; i < 40; ++i) text.push_back(i % 3 == 0 ? '\x01' : next());
    Game_TextBox box;
    Walk(box, text, run % 2 ? 0.5 : 0.0, run % 3 ? 1.0 : 1.5);
  }
}

}  // namespace

namespace {

TEST_F(TextBoxTest, SlotEdgeAndSmoothingMarkersChooseTheCachedFont) {
  SetDatabaseType(12, {{255, 255, 255}, {1, 2, 3}, {4, 5, 6}});
  Game_TextBox box;
  const auto drawn = Walk(box, "a" + Marker(17, Digits(2, 1) + kEnd) + "b" + Marker(35, Digits(3, 2) + kEnd) +
                                   Marker(33, Digits(3, 3)) + "c" + Marker(6) + Marker(26) + "d" +
                                   Marker(17, Digits(9, 1) + kEnd) + "e" + Marker(27) + "f");
  ASSERT_EQ(drawn.size(), 6u);
  const auto cached = [](int32_t slot, int32_t edge, int32_t table) {
    return g_TextResources.fontHandles[Game_TextResources::CacheIndex(slot, edge, table)][24];
  };
  const int32_t game_table = g_TextResources.smoothingMode;
  EXPECT_EQ(drawn[0].font, cached(0, 0, game_table));
  EXPECT_EQ(drawn[1].font, cached(2, 0, game_table));
  EXPECT_EQ(drawn[2].font, cached(2, 3, game_table));
  EXPECT_EQ(drawn[2].edge, Rgb(4, 5, 6));  // edge colour index 3 - 1
  EXPECT_EQ(drawn[1].edge, Rgb(0, 0, 0));
  EXPECT_EQ(drawn[3].font, cached(2, 0, 1));
  EXPECT_EQ(drawn[4].font, cached(3, 0, 1));  // slots stop at 3
  EXPECT_GT(drawn[4].font, 0);
  EXPECT_EQ(drawn[5].font, cached(3, 0, 0));
  EXPECT_GT(drawn[5].font, 0);
  EXPECT_NE(drawn[5].font, drawn[4].font);
}

TEST_F(TextBoxTest, SpacingOverridesOldVersionsAndChoiceBoxesStepLinesByTheirOwnRules) {
  g_BasicGameData.options[11] = 8;
  g_BasicGameData.options[12] = 4;
  struct Case {
    uint16_t version;
    uint8_t choice;
    std::string text;
    std::vector<int32_t> tops;
  };
  for (const Case& c : {
           Case{230, 0, "a\nb", {0, 24 + 8}},
           Case{230, 0, Marker(18, Digits(1000 + 3, 2)) + "a\nb", {0, 24 + 3}},
           // An empty line records no top of its own, but is one font size high and spaced like the others.
           Case{230, 0, "a\n\nb", {0, 0, 2 * (24 + 8)}},
           Case{202, 0, "\na", {0, 0}},  // nothing placed yet: old data moves no pen
           Case{230, 1, "a\nb", {0, 24 + 4}},
       }) {
    g_BasicGameData.version = c.version;
    Game_TextBox box;
    box.choiceMode = c.choice;
    choiceCount = 2;
    Walk(box, c.text);
    EXPECT_EQ(box.lineTops, c.tops) << c.version << " " << int(c.choice);
  }
}

TEST_F(TextBoxTest, TheSpeedMarkerSetsTheTypingSpeedAndAFailedDrawIsReported) {
  g_SystemState.default_typing_speed = 90;
  Game_TextBox box;
  box.sourceText = "ab" + Marker(12, Digits(500, 3) + kEnd) + "c" + Marker(12, Digits(0, 3) + kEnd) + "d";
  box.Draw(false, 0, 1, 1);
  EXPECT_EQ(box.typingSpeed, 90.0);  // a new text starts no faster than (2 + 1) x 30 per frame unit
  box.typingProgress = 3;
  box.Draw(true, 0, 1, 1);
  EXPECT_EQ(box.typingSpeed, 500.0);
  box.typingProgress = 10;
  box.Draw(true, 0, 1, 1);
  EXPECT_EQ(box.typingSpeed, 90.0);  // 0 is the system's default speed

  g_RefuseDraws = true;
  Game_TextBox refused;
  Walk(refused, "xy");
  EXPECT_NE(ErrorLog().find("Can't Draw Message."), std::string::npos);
  EXPECT_EQ(g_Drawn.size(), 2u);  // the walk goes on
}

}  // namespace

namespace {

TEST_F(TextBoxTest, LineHeightPositionShadowAndSharpIconMarkersTakeEffect) {
  g_TextResources.iconHandles.assign(2, 0);
  g_TextResources.iconHandles[1] = 77;
  g_TextResources.iconWidths[1] = 10;
  g_TextResources.iconHeights[1] = 10;
  Game_TextBox box;
  const auto drawn =
      Walk(box, Marker(4, Digits(40, 2) + kEnd) + "a" + Marker(28, Digits(5000 + 60, 2) + kEnd) + "b" +
                    Marker(30, Digits(5000 + 100, 2) + kEnd) + "c" + Marker(40) + "d" + Marker(31, Digits(1, 3)) + "e");
  // "a" on a line set 40 high; "b" moved to x 60 by the old spelling of the x position; "c" at y 100 on a line
  // that restarted, so as high as its glyph; "d" with a shadow 1 pixel away since the system offset is 0.
  ASSERT_EQ(Glyphs(drawn), "abcdd<image>ee");  // the shadow stays on for "e"
  EXPECT_EQ(drawn[0].y, 40 - 24);
  EXPECT_EQ(drawn[1].x, 60);
  EXPECT_EQ(drawn[2].x, 70);
  EXPECT_EQ(drawn[2].y, 100);
  EXPECT_EQ(drawn[3].x, 81);
  EXPECT_EQ(drawn[3].y, 101);
  EXPECT_EQ(drawn[4].x, 80);
  EXPECT_EQ(drawn[5].x, 90);  // the sharp icon is placed as any icon
  EXPECT_EQ(drawn[5].y, 100 + 24 - 10);
}

TEST_F(TextBoxTest, TurnedTextTurnsItsIconsAboutTheOriginAtTheirScale) {
  g_TextResources.iconHandles.assign(2, 0);
  g_TextResources.iconHandles[1] = 77;
  g_TextResources.iconWidths[1] = 10;
  g_TextResources.iconHeights[1] = 24;
  Game_TextBox box;
  box.originX = 100;
  box.originY = 50;
  const double half = std::acos(-1.0);
  const auto drawn = Walk(box, "a" + Marker(37, Digits(50, 3)) + Marker(22, Digits(1, 3)), half, 2.0);
  ASSERT_EQ(drawn.size(), 2u);
  ASSERT_TRUE(drawn[1].image);
  // The half-size icon (5 x 12) starts after "a" (10 wide, doubled) on the 24-high line's bottom, then turned
  // half a circle about the origin.
  EXPECT_NEAR(drawn[1].x, 100 - 20, 1);
  EXPECT_NEAR(drawn[1].y, 50 - (24 - 12) * 2, 1);
  EXPECT_DOUBLE_EQ(drawn[1].scale_x, 2.0 * 0.5);
  EXPECT_DOUBLE_EQ(drawn[1].angle, half);
}

}  // namespace

namespace {

TEST_F(TextBoxTest, OnTheGpuAGlyphWhoseFontCannotCacheIsReportedAndTakesNoRoom) {
  g_GameSettings.soft_mode = 0;
  Game_TextBox box;
  box.sourceText = "a" + Marker(17, Digits(1, 1) + kEnd) + "b";
  box.showAll = 1;
  box.Draw(false, 0, 1, 1);
  // A font handle that the library no longer knows, where the first glyph looks for its font.
  g_TextResources.fontHandles[Game_TextResources::CacheIndex(0, 0, g_TextResources.smoothingMode)][24] = 0x7FFFFFF0;
  g_Drawn.clear();
  box.Draw(true, 0, 1, 1);
  EXPECT_NE(ErrorLog().find(
                "次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「a」 フォントサイズ 24"),
            std::string::npos);
  EXPECT_EQ(Glyphs(g_Drawn).find('a'), std::string::npos);
  for (const Drawn& drawn : g_Drawn) EXPECT_EQ(drawn.x, 0);  // "b", where its font caches, takes the place of "a"
}

}  // namespace

namespace {

TEST_F(TextBoxTest, GlyphsOutsideTheScreenAreSkippedButStillTakeTheirRoom) {
  struct Case {
    float x, y;
    std::vector<double> drawn_x;  // the glyphs of "abc" that are drawn
  };
  // The screen is 640 x 480; a glyph is culled left of -(24 + 2 x 32) and above the same bound.
  for (const Case& c : {Case{625, 0, {625, 635}}, Case{-100, 0, {-80}}, Case{0, 480, {}}, Case{0, -88, {}},
                        Case{0, -87, {0, 10, 20}}}) {
    Game_TextBox box;
    box.originX = c.x;
    box.originY = c.y;
    std::vector<double> xs;
    for (const Drawn& d : Walk(box, "abc")) xs.push_back(d.x);
    EXPECT_EQ(xs, c.drawn_x) << c.x << ", " << c.y;
  }
  // Turned text is never culled.
  Game_TextBox turned;
  turned.originX = 700;
  EXPECT_EQ(Walk(turned, "abc", 0.1).size(), 3u);
}

TEST_F(TextBoxTest, BackslashOneDigitSizeAndOldRubyMarkers) {
  Game_TextBox box;
  // An escaped backslash is a glyph; a size marker with length byte 4 carries one digit in its six bytes.
  const std::string one_digit_size{'\x01', '\x04', '\x03', static_cast<char>(12 + 14), 'x', '\x01'};
  const auto drawn = Walk(box, "a" + Marker(1) + one_digit_size + "b");
  ASSERT_EQ(Glyphs(drawn), "a\\b");
  EXPECT_EQ(drawn[1].x, 10);
  EXPECT_EQ(drawn[2].x, 20);
  EXPECT_EQ(drawn[2].y, 24 - 12);  // on the bottom of the 24-high line

  // Before version 230 a ruby base is not cut by the typing progress: the whole group shows, and its base bytes
  // leave the uncounted bytes, so what follows waits for its own progress.
  for (const auto& [version, shown] : {std::pair{229, "xabcr"}, std::pair{230, "xa"}}) {
    g_BasicGameData.version = static_cast<uint16_t>(version);
    Game_TextBox ruby;
    ruby.sourceText = "x" + Marker(9) + "abc,r]y";
    ruby.Draw(false, 0, 1, 1);
    ruby.typingProgress = 2;
    g_Drawn.clear();
    ruby.Draw(true, 0, 1, 1);
    EXPECT_EQ(Glyphs(g_Drawn), shown) << version;
    if (version == 229) {
      EXPECT_EQ(ruby.typingProgress, 10 - 3);
      EXPECT_EQ(ruby.uncountedBytes, 0);
    }
  }
}

}  // namespace

namespace {

int g_ModeAtImage = -1;

TEST_F(TextBoxTest, SharpIconsAndImagesDrawNearestAndGiveTheOwnersSamplingBack) {
  const auto image = ReZev::testing::MakeBmp(4, 4, ReZev::testing::Pattern);
  test::WriteFile("Data/pic.bmp", std::as_bytes(std::span{image}));
  g_TextResources.iconHandles.assign(2, 0);
  g_TextResources.iconHandles[1] = 77;
  g_TextResources.iconWidths[1] = 4;
  g_TextResources.iconHeights[1] = 4;
  TextBoxDrawCalls calls = kRecorder;
  calls.draw_stretched = [](int, int, int, int, int) {
    g_ModeAtImage = ReZev::g_DrawSettings.drawMode;
    return 0;
  };
  g_TextDrawCalls = &calls;
  g_GameSettings.texture_filter = 1;
  struct Case {
    std::string marker;
    int owner_nearest;
    int at_image, after;
  };
  for (const Case& c : {Case{Marker(22, Digits(1, 3)), 0, 1, 1}, Case{Marker(31, Digits(1, 3)), 0, 0, 1},
                        Case{Marker(31, Digits(1, 3)), 1, 0, 0}, Case{Marker(34) + "pic.bmp]", 0, 0, 1},
                        Case{Marker(23) + "pic.bmp]", 0, 1, 1}}) {
    EXPECT_EQ(ReZev::SetTextureFilterMode(1), 0);
    g_ModeAtImage = -1;
    Game_TextBox box;
    box.nearestFilterOwner = c.owner_nearest;
    Walk(box, "a" + c.marker + "b");
    EXPECT_EQ(g_ModeAtImage, c.at_image) << static_cast<int>(c.marker[2]) << " " << c.owner_nearest;
    EXPECT_EQ(ReZev::g_DrawSettings.drawMode, c.after) << static_cast<int>(c.marker[2]) << " " << c.owner_nearest;
  }
}

}  // namespace

namespace {

// At 200 percent the text is laid out at half size and drawn twice as large; an image keeps its own size in the
// layout and moves the pen by twice its width over the screen scale.
TEST_F(TextBoxTest, TextRenderedAt200PercentHalvesTheLayoutAndDoublesTheDraw) {
  g_BasicGameData.options[14] = 2;
  SetupFontFamily();
  ASSERT_EQ(g_TextResources.renderPercent, 200);
  g_TextResources.iconHandles.assign(2, 0);
  g_TextResources.iconHandles[1] = 77;
  g_TextResources.iconWidths[1] = 10;
  g_TextResources.iconHeights[1] = 20;
  Game_TextBox box;
  const auto drawn = Walk(box, "a" + Marker(22, Digits(1, 3)) + "b" + Marker(24, Digits(5000 + 20, 2) + kEnd) + "c");
  ASSERT_EQ(Glyphs(drawn), "a<image>bc");
  EXPECT_EQ(box.renderFactor, 1);
  EXPECT_EQ(drawn[0].scale_x, 2.0);
  EXPECT_EQ(drawn[0].x, 0);
  // The icon from pen x 10 to 10 + 10 and from (24 - 2 x 20) / 2 to 24 / 2, all doubled.
  EXPECT_EQ(std::vector<double>({drawn[1].x, drawn[1].y, double(drawn[1].x2), double(drawn[1].y2)}),
            std::vector<double>({20, -16, 40, 24}));
  EXPECT_EQ(drawn[2].x, 40);       // the pen moved 20 x 2 / 1 / 2
  EXPECT_EQ(drawn[3].x, 60 + 20);  // a shift of 20 is 10 at 200 percent, doubled again on the screen
  g_BasicGameData.options[14] = 0;
}

}  // namespace
