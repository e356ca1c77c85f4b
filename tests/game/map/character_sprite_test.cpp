#include "game/map/character_sprite.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "character_fixture.h"
#include "game/map/character.h"
#include "game/picture/graphic_registry.h"
#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graphics_fixture.h"
#include "library/image/color_code.h"
#include "support/files.h"

namespace {

// The sheets, made with Pillow: a hero of 3 x 4 cells of 16 x 24 pixels, each cell its own colour with a
// transparent top row and left column; its shadow sheet of 16 x 8 cells, each of one colour; a hat overlay covering the
// top six rows of each cell.
constexpr const char* kSheets = R"(
import os
from PIL import Image
os.makedirs('Data', exist_ok=True)
def hero(c, r): return (40 + 60 * c, 40 + 50 * r, 200 - 40 * c, 255)
sheet = Image.new('RGBA', (48, 96), (0, 0, 0, 0))
for r in range(4):
    for c in range(3):
        for y in range(1, 24):
            for x in range(1, 16):
                sheet.putpixel((16 * c + x, 24 * r + y), hero(c, r))
sheet.save('Data/hero.png')
shadow = Image.new('RGBA', (48, 32), (0, 0, 0, 0))
for r in range(4):
    for c in range(3):
        for y in range(8):
            for x in range(16):
                shadow.putpixel((16 * c + x, 8 * r + y), (20, 20, 30 + 10 * c, 255))
shadow.save('Data/shadow.png')
hat = Image.new('RGBA', (48, 96), (0, 0, 0, 0))
for r in range(4):
    for c in range(3):
        for y in range(0, 6):
            for x in range(3, 13):
                hat.putpixel((16 * c + x, 24 * r + y), (250, 250, 10 * c, 255))
hat.save('Data/hat.png')
)";

// The expected screen, composed with Pillow's pixels from the rules of the sprites: on a 32-pixel map a character
// at cell (x, y) has its foot at (16x + 16, 16y + 32); its 16 x 24 cell stands on it. The screen is drawn in
// software, so full opacity is 254.
constexpr const char* kCompose = R"(
from PIL import Image
hero = Image.open('Data/hero.png').convert('RGBA')
shadow = Image.open('Data/shadow.png').convert('RGBA')
hat = Image.open('Data/hat.png').convert('RGBA')
screen = Image.new('RGB', (320, 240), (64, 64, 64))
def draw(src, sx, sy, w, h, dx, dy, mode, p, bright=(255, 255, 255)):
    for y in range(h):
        for x in range(w):
            r, g, b, a = src.getpixel((sx + x, sy + y))
            if a == 0: continue
            s = [r * bright[0] // 255, g * bright[1] // 255, b * bright[2] // 255]
            d = list(screen.getpixel((dx + x, dy + y)))
            for i in range(3):
                if mode == 'alpha': d[i] = d[i] + (s[i] - d[i]) * p // 255
                if mode == 'add': d[i] = min(255, d[i] + s[i] * p // 255)
                if mode == 'sub': d[i] = max(0, d[i] - s[i] * p // 255)
                if mode == 'mul': d[i] = d[i] + (s[i] * d[i] // 255 - d[i]) * p // 255
            screen.putpixel((dx + x, dy + y), tuple(d))
def cell(c, r): return (16 * c, 24 * r)
# Facing left, pattern 1: list position 1 x 3 + 2, the cell (1, 1).
draw(hero, *cell(1, 1), 16, 24, 40, 40, 'alpha', 254)
# Eight pixels up: the shadow stays at the feet, narrowed by 2 a side and 1 from top and bottom, then the cell (0, 0).
for y in range(57, 63):
    for x in range(106, 118):
        d = screen.getpixel((x, y))
        screen.putpixel((x, y), tuple(d[i] + ((20, 20, 30)[i] - d[i]) * 254 // 255 for i in range(3)))
draw(hero, *cell(0, 0), 16, 24, 104, 32, 'alpha', 254)
# In a bush: the lower half tile at a third, the rest above in full.
sx, sy = cell(2, 3)
draw(hero, sx, sy + 8, 16, 16, 168, 48, 'alpha', 84)
draw(hero, sx, sy, 16, 8, 168, 40, 'alpha', 254)
# Additive.
draw(hero, *cell(1, 2), 16, 24, 232, 40, 'add', 254)
# A red flash at full strength: once plain, then its red added.
draw(hero, *cell(1, 0), 16, 24, 40, 136, 'alpha', 254)
draw(hero, *cell(1, 0), 16, 24, 40, 136, 'add', 254, (255, 0, 0))
# An overlay over the sheet, on the same cell.
draw(hero, *cell(1, 0), 16, 24, 104, 136, 'alpha', 254)
draw(hat, *cell(1, 0), 16, 24, 104, 136, 'alpha', 254)
# Subtractive and multiplicative.
draw(hero, *cell(0, 1), 16, 24, 168, 136, 'sub', 254)
draw(hero, *cell(2, 0), 16, 24, 232, 136, 'mul', 254)
got = Image.frombytes('RGB', (320, 240), open('screen.rgb', 'rb').read())
worst, wrong, first = 0, 0, None
for y in range(240):
    for x in range(320):
        e, g = screen.getpixel((x, y)), got.getpixel((x, y))
        diff = max(abs(e[i] - g[i]) for i in range(3))
        worst = max(worst, diff)
        if diff > 3:
            wrong += 1
            if first is None: first = (x, y, e, g)
print(wrong, worst, first)
)";

class SpriteTest : public ReZev::testing::SoftwareGraphics {
 protected:
  void SetUp() override {
    SoftwareGraphics::SetUp();
    character_test::ResetGame();
    g_BasicGameData.options[5] = 1;  // Characters cast shadows.
    character_test::SetSystemText(9, 1, "shadow.png");
  }
  void TearDown() override {
    (void)DeleteAllGraphic();  // always true
    SoftwareGraphics::TearDown();
  }

  static Game_Character Standing(int32_t x, int32_t y, int16_t facing, int16_t pattern) {
    Game_Character c;
    c.SetGraphic("hero.png");
    c.SetPosition(x, y, 1);
    c.direction = facing;
    c.pattern = pattern;
    c.pageBytes[0] = 255;
    return c;
  }

  static std::string Screen() {
    std::string bytes;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const auto pixel = static_cast<uint32_t>(ReZev::GetDrawTargetPixel(x, y));
        bytes += static_cast<char>(pixel >> 16);
        bytes += static_cast<char>(pixel >> 8);
        bytes += static_cast<char>(pixel);
      }
    }
    return bytes;
  }
};

TEST_F(SpriteTest, SheetsShadowsBushesBlendsFlashesAndOverlaysMatchAComposition) {
  test::RunPython(kSheets);
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  constexpr int32_t kBushChip = 3;
  g_MapState.passFlags[map_test::ChipTile(kBushChip)] = 0x40;
  map_test::SetCell(g_MapState, 0, 5, 1, kBushChip);

  std::vector<Game_Character> characters;
  characters.reserve(8);
  characters.push_back(Standing(2, 2, 4, 1));
  characters.push_back(Standing(6, 2, 2, 0));
  characters.back().pageBytes[0] = 1;
  characters.back().altitude = 8;
  characters.push_back(Standing(10, 2, 8, 2));
  characters.push_back(Standing(14, 2, 6, 1));
  characters.back().drawMode = 1;
  characters.push_back(Standing(2, 8, 2, 1));
  characters.back().flashColour = 0xC86464;
  characters.back().flashTime = characters.back().flashDuration = 10;
  characters.push_back(Standing(6, 8, 2, 1));
  characters.back().SetOverlayGraphic("hat.png", 1);
  characters.push_back(Standing(10, 8, 4, 0));
  characters.back().drawMode = 2;
  characters.push_back(Standing(14, 8, 2, 2));
  characters.back().drawMode = 3;

  std::vector<std::unique_ptr<Game_CharacterSprite>> sprites;
  for (Game_Character& c : characters) sprites.push_back(std::make_unique<Game_CharacterSprite>(&c));  // Draws once.

  EXPECT_EQ(sprites[0]->cellIndex, 5);
  EXPECT_EQ(characters[0].imageWidth, 16);
  EXPECT_EQ(characters[0].imageHeight, 24);
  EXPECT_EQ(characters[1].loadedShadow, 1);
  EXPECT_EQ(characters[5].overlaysChanged, 0);
  test::WriteFile("screen.rgb", Screen());
  const std::string verdict = test::RunPython(kCompose);  // Wrong pixels, the largest difference, the first one.
  EXPECT_EQ(verdict.substr(0, 2), "0 ") << verdict;
}

// Window scale 2 and a map zoom of 200 about the top-left corner: every coordinate and size four times over.
constexpr const char* kComposeScaled = R"(
from PIL import Image
hero = Image.open('Data/hero.png').convert('RGBA')
screen = Image.new('RGB', (320, 240), (64, 64, 64))
cell = hero.crop((16, 0, 32, 24)).resize((64, 96), Image.NEAREST)
for y in range(96):
    for x in range(64):
        r, g, b, a = cell.getpixel((x, y))
        if a == 0: continue
        d = screen.getpixel((96 + x, 32 + y))
        screen.putpixel((96 + x, 32 + y), tuple(d[i] + ((r, g, b)[i] - d[i]) * 254 // 255 for i in range(3)))
got = Image.frombytes('RGB', (320, 240), open('screen.rgb', 'rb').read())
wrong = sum(1 for y in range(240) for x in range(320)
            if max(abs(screen.getpixel((x, y))[i] - got.getpixel((x, y))[i]) for i in range(3)) > 3)
print(wrong)
)";

TEST_F(SpriteTest, TheWindowScaleAndTheMapZoomStretchTheCell) {
  test::RunPython(kSheets);
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  g_GameSettings.screen_scale = 2;
  g_MapState.zoomPercent = 200;
  Game_Character c = Standing(1, 0, 2, 1);  // Foot at (32, 32), zoomed to (64, 64), drawn at (128, 128).
  Game_CharacterSprite sprite(&c);
  g_GameSettings.screen_scale = 1;
  test::WriteFile("screen.rgb", Screen());
  EXPECT_EQ(test::RunPython(kComposeScaled), "0\n");
}

TEST_F(SpriteTest, AZoomFarFromItsCentreTakesTheCellOffTheScreen) {
  test::RunPython(kSheets);
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  const auto before = Screen();
  // A script's zoom of 65,636 % (2^16 more than 100) about a centre 2^16 pixels right of the foot at (32, 32): the
  // foot moves 2^32 / 100 pixels left, far off the screen, and the cell, 656 times its size, is not drawn.
  g_MapState.zoomPercent = 65'636;
  g_MapState.zoomX = 32 + 65'536;
  g_MapState.zoomY = 32;
  Game_Character c = Standing(1, 0, 2, 1);
  Game_CharacterSprite sprite(&c);
  g_MapState.zoomPercent = 100;
  g_MapState.zoomX = g_MapState.zoomY = 0;
  EXPECT_TRUE(Screen() == before);
}

TEST_F(SpriteTest, AZoomAndAnOffsetAtTheEndsOfTheIntRangeKeepEverySumInRange) {
  // A script or a save sets the zoom about the foot itself, so the cell stays on the screen at any size, and the
  // characters' vertical offset.
  test::RunPython(kSheets);
  const struct {
    int32_t percent, offsetY, scale;
  } cases[] = {{INT32_MAX, 0, 1},   {INT32_MIN, 0, 1},         {100, INT32_MAX, 1},
               {100, INT32_MIN, 2}, {INT32_MAX, INT32_MIN, 2}, {INT32_MIN, INT32_MAX, 2}};
  for (const auto& c : cases) {
    g_MapState.zoomPercent = c.percent;
    g_MapState.zoomX = g_MapState.zoomY = 32;  // The foot of tile (1, 0).
    g_SystemState.character_offset_y = c.offsetY;
    g_GameSettings.screen_scale = c.scale;
    Game_Character hero = Standing(1, 0, 2, 1);
    Game_CharacterSprite sprite(&hero);  // The sanitizer build stops at the first sum out of range.
  }
  g_GameSettings.screen_scale = 1;
  g_SystemState.character_offset_y = 0;
  g_MapState.zoomPercent = 100;
  g_MapState.zoomX = g_MapState.zoomY = 0;

  // A screen place held at the end of the range by a saved altitude and swing, on a shaking map.
  g_MapState.shakeOffsetX = g_MapState.shakeOffsetY = 5;
  Game_Character lifted = Standing(1, 0, 2, 1);
  lifted.altitude = INT32_MIN;
  lifted.swingOffsetY = INT32_MAX;
  Game_CharacterSprite shaken(&lifted);
  g_MapState.shakeOffsetX = g_MapState.shakeOffsetY = 0;
}

// A character shown as chip 1 of the tileset: the right half of a 64 x 32 chip sheet, a whole tile on its foot.
constexpr const char* kComposeChip = R"(
import os
from PIL import Image
os.makedirs('Data', exist_ok=True)
chips = Image.new('RGBA', (64, 32), (200, 60, 60, 255))
for y in range(32):
    for x in range(32, 64):
        chips.putpixel((x, y), (60, 200, 90 + y, 255))
chips.save('Data/chips.png')
)";

TEST_F(SpriteTest, ATileChipCharacterDrawsItsChipOfTheTileset) {
  test::RunPython(kComposeChip);
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  g_MapState.tileImageName = "chips.png";
  Game_Character c;
  c.graphicNumber = 1;
  c.SetPosition(4, 4, 1);  // Foot at (80, 96).
  Game_CharacterSprite sprite(&c);
  EXPECT_EQ(sprite.cellIndex, 2);
  EXPECT_EQ(c.imageWidth, 32);
  test::WriteFile("screen.rgb", Screen());
  EXPECT_EQ(test::RunPython(R"(
from PIL import Image
chips = Image.open('Data/chips.png').convert('RGB')
screen = Image.new('RGB', (320, 240), (64, 64, 64))
for y in range(32):
    for x in range(32):
        s, d = chips.getpixel((32 + x, y)), screen.getpixel((64 + x, 64 + y))
        screen.putpixel((64 + x, 64 + y), tuple(d[i] + (s[i] - d[i]) * 254 // 255 for i in range(3)))
got = Image.frombytes('RGB', (320, 240), open('screen.rgb', 'rb').read())
print(sum(1 for y in range(240) for x in range(320)
          if max(abs(screen.getpixel((x, y))[i] - got.getpixel((x, y))[i]) for i in range(3)) > 3))
)"),
            "0\n");

  // A chip number at the top of the int range (a map file's or a save's) names no chip: nothing more is drawn.
  const std::string before = Screen();
  Game_Character far;
  far.graphicNumber = INT32_MAX;
  far.SetPosition(6, 4, 1);
  const Game_CharacterSprite farSprite(&far);
  EXPECT_EQ(farSprite.cellIndex, INT32_MAX);
  EXPECT_TRUE(Screen() == before);
}

TEST_F(SpriteTest, AChipWithoutAGraphicNameCastsNoShadowOfTheSheetBefore) {
  test::RunPython(kSheets);
  test::RunPython(kComposeChip);
  g_MapState.tileImageName = "chips.png";
  Game_Character c = Standing(4, 4, 2, 1);  // Foot at (80, 96).
  c.pageBytes[0] = 1;
  c.altitude = 16;  // Lifted, so that the shadow at the foot shows below the cell.
  Game_CharacterSprite sprite(&c);
  const auto shadowPixel = [] { return static_cast<uint32_t>(ReZev::GetDrawTargetPixel(80, 92)) & 0xFFFFFF; };
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  sprite.Update();
  EXPECT_NE(shadowPixel(), 0x404040u);  // The sheet's shadow: (76, 90) - (84, 94).

  // The page now shows chip 1 and names no sheet: nothing of the sheet's stays, its shadow neither.
  c.SetGraphic("");
  c.graphicNumber = 1;
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  sprite.Update();
  EXPECT_EQ(sprite.cellIndex, 2);
  EXPECT_EQ(shadowPixel(), 0x404040u);
  EXPECT_NE(static_cast<uint32_t>(ReZev::GetDrawTargetPixel(80, 70)) & 0xFFFFFF, 0x404040u);  // The chip, lifted.

  // The same chip given a sheet's name again casts the shadow of its number, as it would have from the start.
  c.SetGraphic("hero.png");
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  sprite.Update();
  EXPECT_NE(shadowPixel(), 0x404040u);

  // No graphic at all in between does the same.
  c.graphicNumber = -1;
  c.SetGraphic("");
  sprite.Update();
  c.graphicNumber = 1;
  c.SetGraphic("hero.png");
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  sprite.Update();
  EXPECT_NE(shadowPixel(), 0x404040u);
}

TEST_F(SpriteTest, AChipAfterASheetOfAnotherLayoutIsLoadedOnceNotEveryFrame) {
  test::RunPython(kSheets);
  test::RunPython("import shutil\nshutil.copy('Data/hero.png', 'Data/hero$.png')\n");
  Game_Character c = Standing(4, 4, 2, 1);
  c.SetGraphic("hero$.png");  // A single image.
  Game_CharacterSprite sprite(&c);
  ASSERT_EQ(sprite.layout, -1);

  // Chip 1 of a tileset image that is not there: its load is reported when the chip is taken, and not again on
  // every later frame while nothing changes.
  c.SetGraphic("");
  c.graphicNumber = 1;
  g_MapState.tileImageName = "nochips.png";
  for (int frame = 0; frame < 3; ++frame) {
    character_test::ShowErrors();  // A report closes the game: each frame opens it again.
    sprite.Update();
  }
  const std::string log = character_test::ErrorLog();
  size_t reports = 0;
  for (size_t at = log.find("nochips.png"); at != std::string::npos; at = log.find("nochips.png", at + 1)) ++reports;
  EXPECT_EQ(reports, 1u) << log;
}

TEST_F(SpriteTest, ATilesetChangeGivesChipEventsTheChipsOfTheNewTileset) {
  test::RunPython(R"(
import os
from PIL import Image
os.makedirs('Data', exist_ok=True)
Image.new('RGBA', (256, 32), (200, 60, 60, 255)).save('Data/old_chips.png')
Image.new('RGBA', (256, 32), (60, 200, 60, 255)).save('Data/new_chips.png')
)");
  g_MapState.tileImageName = "old_chips.png";
  MapEventData record = character_test::EventRecord(1, 4, 4);
  record.pages[0].graphic_number = 1;
  character_test::AddEvent(record);
  g_MapScene.Build();
  const Game_CharacterSprite& sprite = *g_MapScene.sprites().back();
  ASSERT_EQ(sprite.character, &g_MapState.events.back());
  EXPECT_EQ(sprite.baseGraphic, g_GraphicRegistry.nameToIndex.at("old_chips.png"));

  g_MapState.tileImageName = "new_chips.png";  // As the tileset command leaves it for the next frame.
  g_MapScene.RefreshTiles();
  EXPECT_EQ(sprite.baseGraphic, g_GraphicRegistry.nameToIndex.at("new_chips.png"));
  EXPECT_EQ(sprite.cellIndex, 2);
  EXPECT_FALSE(Game_CharacterSprite::graphicsChanged);
  g_MapScene.Release();
}

// 100 is neutral; the rest of the way to 0 or 200 is 255 at full strength, worked in whole numbers toward zero.
TEST(SpriteFlash, ShiftsEachComponentByItsPercentOf255) {
  const struct {
    int32_t colour, strength;
    std::array<int32_t, 3> shift;
  } cases[] = {
      {0xC86464, 1000, {255, 0, 0}},
      {0x003296, 500, {-127, -63, 63}},
      {0xFFFFFF, 1000, {395, 395, 395}},
      {0xFF0000, 0, {0, -0, -0}},
  };
  for (const auto& c : cases) EXPECT_EQ(FlashShift(c.colour, c.strength), c.shift) << std::hex << c.colour;
}

TEST_F(SpriteTest, AFlashUnderABrighteningToneLeavesTheNextCharacterItsOwnColours) {
  test::RunPython(kSheets);
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  // Every component of the tone brightens, so the map layers are drawn at full brightness, and the sprites must
  // leave it so once a flash has drawn its additive pass in red alone.
  g_SystemState.screen_tone = {10, 20, 30};
  Game_Character flashing = Standing(2, 2, 2, 1);
  flashing.flashColour = 0xC86464;
  flashing.flashTime = flashing.flashDuration = 10;
  const Game_CharacterSprite first(&flashing);
  Game_Character plain = Standing(6, 2, 2, 1);  // Foot at (112, 64): the cell (1, 0), (100, 40, 160).
  const Game_CharacterSprite second(&plain);
  const auto pixel = static_cast<uint32_t>(ReZev::GetDrawTargetPixel(112, 50));
  // At 254 over the grey 64: 64 + (c - 64) x 254 / 255.
  EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 99, 2);
  EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 40, 2);
  EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 159, 2);
}

TEST_F(SpriteTest, TheCellFollowsDirectionPatternLayoutAndMovement) {
  test::RunPython(kSheets);
  const struct {
    const char* name;
    bool eight;
    int16_t direction, pattern;
    bool moving;
    int32_t cell;
    int32_t number = -1;
  } cases[] = {
      {"hero.png", false, 4, 1, false, 5},   // Row 1 of three columns, column 1.
      {"hero.png", true, 9, 0, false, 22},   // Up-right: the right half of row 3 of six columns.
      {"heroT.png", false, 2, 0, false, 1},  // The standing cell.
      {"heroT.png", false, 2, 0, true, 2},   // Walking: the columns after it.
      {"heroTX.png", false, 6, 1, true, 2 * 6 + 3 + 1 + 1},
      {"hero$.png", false, 8, 2, true, 1},
      {"hero.png", false, 4, 1, false, 5, -2},  // A page's graphic number below -1 shows its sheet as -1 does.
  };
  for (const auto& c : cases) {
    if (std::string(c.name) != "hero.png") {
      test::RunPython(std::string("import shutil\nshutil.copy('Data/hero.png', 'Data/") + c.name + "')\n");
    }
    Game_Character character;
    character.eightDirections = c.eight;
    character.graphicNumber = c.number;
    character.SetGraphic(c.name);
    character.SetPosition(4, 4, 0);
    character.direction = c.direction;
    character.pattern = c.pattern;
    character.movingBefore = c.moving;
    Game_CharacterSprite sprite(&character);
    EXPECT_EQ(sprite.cellIndex, c.cell) << c.name << ' ' << c.direction;
  }
}

TEST_F(SpriteTest, AnOpacityShiftBetweenTheEndsOfTheIntRangeIsHeldToTheRange) {
  test::RunPython(kSheets);
  // The ends, the frames left and the length are a script's or a save's: end - (end - start) x left / length.
  const struct {
    int32_t start, target, left, length, opacity;
  } cases[] = {
      {0, 100, 5, 10, 100 + 50},                        // Half way, as always.
      {INT32_MIN, INT32_MAX, 1, 1, 100 + INT32_MIN},    // At its start: the whole span back from the end.
      {0, INT32_MAX, 0, 10, INT32_MAX},                 // At its end: the offset and the opacity at the top.
      {INT32_MAX, INT32_MIN, INT32_MAX, 1, INT32_MAX},  // Far more frames left than its length.
  };
  for (const auto& c : cases) {
    Game_Character character = Standing(2, 2, 2, 1);
    character.opacity = 100;
    character.opacityShiftStart = c.start;
    character.opacityShiftTarget = c.target;
    character.opacityShiftTime = c.left;
    character.opacityShiftDuration = c.length;
    const Game_CharacterSprite sprite(&character);
    EXPECT_EQ(sprite.opacity, c.opacity) << c.start << ' ' << c.target << ' ' << c.left;
  }
}

TEST_F(SpriteTest, NothingIsDrawnAtNoOpacityNorBeyondTheSheet) {
  test::RunPython(kSheets);
  EXPECT_EQ(ReZev::DrawFillBox(0, 0, 320, 240, ReZev::GetColorCode(64, 64, 64)), 0);
  const std::string before = Screen();
  Game_Character faded = Standing(2, 2, 2, 1);
  faded.pageBytes[0] = 1;  // Not even the shadow.
  faded.opacity = 100;
  faded.opacityShiftStart = 0;
  faded.opacityShiftTarget = -100;
  faded.opacityShiftTime = 0;
  faded.opacityShiftDuration = 10;
  Game_CharacterSprite fadedSprite(&faded);
  Game_Character lost = Standing(6, 2, 0, 1);  // No facing: a cell before the sheet.
  Game_CharacterSprite lostSprite(&lost);
  EXPECT_LT(lostSprite.cellIndex, 0);
  Game_Character whole = Standing(14, 2, 0, 2);  // No facing, the last pattern: position 0, the whole sheet.
  Game_CharacterSprite wholeSprite(&whole);
  EXPECT_EQ(wholeSprite.cellIndex, 0);
  Game_Character past = Standing(10, 2, 8, 40);  // A pattern past the sheet's cells.
  Game_CharacterSprite pastSprite(&past);
  EXPECT_TRUE(Screen() == before);
}

}  // namespace
