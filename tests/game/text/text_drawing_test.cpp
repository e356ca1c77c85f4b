// Marked text drawn through the drawing library against a composition made in Python with Pillow. The glyph
// bitmaps and advances come from the font layer, one character at a time; where each lands, its colour and the
// icon beside it are worked out by the script from the layout rules alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/text/text_box.h"
#include "library/font/font_handle.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "support/files.h"
#include "text_fixture.h"

namespace {

using namespace text_test;

// The Python script repeats this size as literals, in `Image.new` and in the `% 320` arithmetic,
// so a change here needs the same change there.
constexpr int kWidth = 320, kHeight = 240;

// Rows lie `Pitch` bytes apart, which need not equal 4 * width, and a pixel is read as four bytes.
// The mask drops the top byte and leaves 0xRRGGBB, the form the script builds. Nothing checks the
// range: x and y must lie on the screen.
uint32_t ScreenAt(int x, int y) {
  const ReZev::MEMIMG& screen = ReZev::g_GraphicsSystem.softScreen;
  uint32_t v;
  std::memcpy(&v, screen.Pixels + y * screen.Store->Pitch + 4 * x, 4);
  return v & 0xFFFFFF;
}
void ClearScreen() { ReZev::MemImg_Clear(&ReZev::g_GraphicsSystem.softScreen, nullptr, 0); }

/// The lit pixels of `character` drawn alone at (40, 40), as "dx,dy" pairs from there, and its advance.
std::string GlyphRecord(const std::string& character, int font) {
  ClearScreen();
  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawTextToHandle(40, 40, character.c_str(), 0xFFFFFFFF, font, 0xFF000000, 0);
  // The record is the text of a Python dict, which the script later reads with `exec`; the comma
  // left after the last pair is legal there.
  std::string record =
      "{'w': " + std::to_string(ReZev::GetTextWidthToHandle(character.c_str(), -1, font, 0)) + ", 'px': [";
  // Scanning the whole screen also catches ink left of or above the pen: a pixel at (39, 42) is
  // recorded as (-1,2).
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (ScreenAt(x, y) != 0) record += "(" + std::to_string(x - 40) + "," + std::to_string(y - 40) + "),";
    }
  }
  return record + "]}";
}

class TextDrawingTest : public TextGame {};

// Each character is first drawn alone to learn its pixels and advance. Then the box draws the
// whole text, and the script places the recorded pixels by its own layout arithmetic. Both sides
// share the glyph shapes, so a mismatch points at placement, colour or icon.
TEST_F(TextDrawingTest, ColoursLinesAndIconsMatchAnIndependentComposition) {
  g_GameSettings.screen_width = kWidth;
  g_GameSettings.screen_height = kHeight;
  g_BasicGameData.options[14] = 1;  // plain glyphs: every pixel is either ink or untouched
  g_BasicGameData.font_names = {"VL Gothic", "", "", ""};
  SetupFontFamily();
  // Fourteen rows, so that index 13 exists. Rows not set below are black, which on a cleared
  // screen looks the same as no ink.
  std::vector<std::vector<int32_t>> colours(14, {0, 0, 0});
  colours[0] = {255, 255, 255};
  colours[1] = {255, 64, 64};
  colours[2] = {64, 200, 255};
  colours[13] = {255, 255, 0};  // the ruby's colour
  SetDatabaseType(12, colours);
  const auto icon = ReZev::testing::MakeBmp(12, 10, ReZev::testing::Pattern);
  test::WriteFile("Data/BasicData/icon003.png", std::as_bytes(std::span{icon}));
  LoadIconGraphics();
  ASSERT_GT(g_TextResources.iconHandles.at(3), 0);

  const int font = GetFontHandle(0, 24, g_SystemState.font_thickness, 0, kSmoothingGame);
  std::string glyphs = "{";
  for (const char* c : {"A", "b", "c", "d", "e", "g", "x", "y", "z"})
    glyphs += std::string{"'"} + c + "': " + GlyphRecord(c, font) + ",";
  // Ruby glyphs are recorded at the ruby size and keyed with a leading r, as in `rx`, so that they
  // do not replace the same letter's base glyph.
  const int ruby_font = GetFontHandle(0, g_SystemState.ruby_font_size, g_SystemState.font_thickness, 0, kSmoothingGame);
  for (const char* c : {"x", "y", "z"}) glyphs += std::string{"'r"} + c + "': " + GlyphRecord(c, ruby_font) + ",";
  glyphs += "}";

  Game_TextBox box;
  box.originX = 20;
  box.originY = 30;
  box.showAll = 1;
  box.sourceText = "Ab" + Marker(2, Digits(1, 3) + kEnd) + "c\n" + Marker(2, Digits(2, 3) + kEnd) + "d" +
                   Marker(22, Digits(3, 3)) + "e\n" + Marker(21) + "g\n" + Marker(19) + Marker(9) + "Abc,xy]" +
                   Marker(9) + "d,xyz]";
  // The clear between the two calls removes the last recorded glyph and anything the first call
  // drew, so the comparison sees the second call's pixels alone.
  box.Draw(false, 0, 1, 1);
  ClearScreen();
  box.Draw(true, 0, 1, 1);

  std::string screen;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) screen += std::to_string(ScreenAt(x, y)) + ' ';
  }
  test::WriteFile("screen.txt", screen);
  test::WriteFile("glyphs.py", "glyphs = " + glyphs + "\n");
  const std::string result = test::RunPython(R"(
from PIL import Image
exec(open('glyphs.py').read())
icon = Image.open('Data/BasicData/icon003.png').convert('RGB')
out = Image.new('RGB', (320, 240))
white, red, blue = (255, 255, 255), (255, 64, 64), (64, 200, 255)
size = 24  # every line is one font size high; no spacing
def put(text, x, y, colour):
    for c in text:
        for dx, dy in glyphs[c]['px']:
            out.putpixel((x + dx, y + dy), colour)
        x += glyphs[c]['w']
    return x
def width(text):
    return sum(glyphs[c]['w'] for c in text)
# Line 0 at the origin: "Ab" in the first colour, "c" in the second.
x = put('Ab', 20, 30, white)
put('c', x, 30, red)
# Line 1, one line lower: "d", the 12 x 10 icon sitting on the line's bottom, "e".
x = put('d', 20, 30 + size, blue)
out.paste(icon, (x, 30 + size + size - 10))
put('e', x + 12, 30 + size, blue)
# Line 2, right-aligned under the widest line, which is line 3.
widest = max(width('Abc'), width('de') + 12, width('Abcd'))
put('g', 20 + widest - width('g'), 30 + 2 * size, blue)
# Line 3: ruby 12 high over each base, its top one ruby size above the base's line top. A ruby narrower than
# its base spreads a character over each equal slot; a wider one is centred as one string.
top = 30 + 3 * size
def ruby(base, text, x):
    end = put(base, x, top, blue)
    base_width, ruby_width = end - x, sum(glyphs['r' + c]['w'] for c in text)
    if ruby_width > base_width:
        rx = (end + x) // 2 - ruby_width // 2
        for c in text:
            rx = put_ruby(c, rx)
    else:
        n = len(text)
        for i, c in enumerate(text):
            put_ruby(c, x + base_width * i // n + (base_width // n - glyphs['r' + c]['w']) // 2)
    return end
def put_ruby(c, x):
    for dx, dy in glyphs['r' + c]['px']:
        out.putpixel((x + dx, top - 12 + dy), (255, 255, 0))
    return x + glyphs['r' + c]['w']
x = ruby('Abc', 'xy', 20)
ruby('d', 'xyz', x)
got = [int(v) for v in open('screen.txt').read().split()]
bad = [(i % 320, i // 320) for i, (r, g, b) in enumerate(out.getdata()) if got[i] != (r << 16 | g << 8 | b)]
ink = sum(1 for p in out.getdata() if p != (0, 0, 0))
print(len(bad), bad[:5], ink > 300)
)");
  // No wrong pixel, hence an empty sample list, and more than 300 inked ones; the last part keeps
  // two blank images from passing as equal.
  EXPECT_EQ(result, "0 [] True\n");
}

TEST_F(TextDrawingTest, ARubyDrawnWithAFreshGamesTextSettingsHasAFontOfItsOwn) {
  g_GameSettings.screen_width = kWidth;
  g_GameSettings.screen_height = kHeight;
  g_BasicGameData.font_names = {"VL Gothic", "", "", ""};
  // Discards the fixture's ruby size of 12 and message size of 24. It has to come before
  // `SetupFontFamily`, which writes the current family into this state.
  g_SystemState = Game_SystemState{};
  SetupFontFamily();
  SetDatabaseType(12, {{255, 255, 255}});
  ClearScreen();
  Game_TextBox box;
  box.showAll = 1;
  box.sourceText = "A" + Marker(9) + "Abc,xy]";
  box.Draw(false, 0, 1, 1);
  box.Draw(true, 0, 1, 1);
  EXPECT_EQ(ErrorLog(), "");
  int lit = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) lit += ScreenAt(x, y) != 0;
  }
  EXPECT_GT(lit, 30);
}

// The Japanese faces that games name by default are not on this system: the text is drawn in an installed face
// that has the glyphs, with no error screen.
TEST_F(TextDrawingTest, AGameNamingAFaceTheSystemLacksDrawsItsTextInAnInstalledOne) {
  g_GameSettings.screen_width = kWidth;
  g_GameSettings.screen_height = kHeight;
  SetDatabaseType(12, {{255, 255, 255}});
  for (const char* family : {"MS UI Gothic", "Meiryo"}) {
    g_BasicGameData.font_names = {family, "", "", ""};
    SetupFontFamily();
    ClearScreen();
    Game_TextBox box;
    box.showAll = 1;
    box.sourceText = "あいう漢字";
    box.Draw(false, 0, 1, 1);
    box.Draw(true, 0, 1, 1);
    EXPECT_EQ(ErrorLog(), "") << family;
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) lit += ScreenAt(x, y) != 0;
    }
    EXPECT_GT(lit, 100) << family;
  }
  // The log names each stand-in once.
  const std::string log = std::filesystem::exists("Log.txt") ? test::ReadText("Log.txt") : std::string{};
  for (const char* family : {"MS UI Gothic", "Meiryo"}) {
    // The expected text stops before the substitute's name, which depends on the faces installed.
    const std::string line = std::string{"Font \""} + family + "\" is not installed; \"";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // Equal first and last positions mean a single occurrence; the check above rules out the case
    // where both are npos.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  }
}

}  // namespace
