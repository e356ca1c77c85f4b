#include "game/map/character.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character_fixture.h"
#include "game/map/map_settings.h"
#include "game/map/tile_map.h"

namespace {

using character_test::Packed;
using character_test::Saved;

class CharacterTest : public ::testing::Test {
 protected:
  void SetUp() override { character_test::ResetGame(); }
};

// A character with every saved field away from its default.
Game_Character SampleCharacter() {
  Game_Character c;
  c.id = 7;
  c.x = 3;
  c.y = 4;
  c.altitude = 5;
  c.erased = true;
  c.graphicNumber = -1;
  c.SetGraphic("hero.png");
  c.opacity = 200;
  c.drawMode = 1;
  c.direction = 4;
  c.pattern = 0;
  c.forcedRoute = true;
  c.route.options = {1, 2, 3, 4, 5, 1};
  c.route.commands = {MoveCommand{2, {7}, ""}};
  c.moveType = 1;
  c.moveSpeed = 4;
  c.moveFrequency = 5;
  c.animationSpeed = 2;
  c.routeIndex = 1;
  c.directionFix = true;
  c.turnedForStart = true;
  c.reservedInts = {11, 12};
  c.walkingAnimation = true;
  c.blinkColour = 0x112233;
  c.blinkPeriod = 10;
  c.blinkPhase = 3;
  c.blinkMode = 1;
  c.stepSize = 2;
  c.opacityShiftTarget = 50;
  c.opacityShiftDuration = 20;
  c.opacityShiftTime = 7;
  c.SetOverlayGraphic("a.png", 1);
  c.SetOverlayGraphic("b.png", 2);
  c.fixedCell = 3;
  c.maskSetting = 1;
  c.pixelOffsetX = 2;
  c.pixelOffsetY = 5;
  return c;
}

// The record as its table lays it out, field by field.
constexpr const char* kSampleRecord =
    "struct.pack('<iiiiBi', 7, 3, 4, 5, 1, -1)"
    " + struct.pack('<h', 9) + b'hero.png\\0'"
    " + struct.pack('<hhhh', 200, 1, 4, 0) + bytes([1, 0])"
    " + bytes([1, 2, 3, 4, 5, 1]) + struct.pack('<iBBi', 1, 2, 1, 7) + bytes([1, 0])"
    " + bytes([0, 3, 3, 3, 3, 2]) + struct.pack('<i', 0)"
    " + struct.pack('<hhhhhh', 1, 4, 5, 2, 1, 0) + bytes([1, 0, 1])"
    " + struct.pack('<iii', 2, 11, 12)"
    " + bytes([1, 0])"
    " + struct.pack('<iiii', 0x112233, 10, 3, 1)"
    " + struct.pack('<i', 2)"
    " + struct.pack('<iii', 50, 20, 7)"
    " + struct.pack('<h', 2) + struct.pack('<h', 6) + b'a.png\\0' + struct.pack('<h', 6) + b'b.png\\0'"
    " + struct.pack('<iBii', 3, 1, 2, 5)";

TEST_F(CharacterTest, SavesItsRecordFieldByFieldAndReadsItBack) {
  const Game_Character sample = SampleCharacter();
  const std::vector<std::byte> expected = Packed(kSampleRecord);
  ASSERT_EQ(Saved(sample), expected);

  g_SaveStream.BeginRead(expected, kSaveFormatVersion, true);
  Game_Character read;
  ASSERT_TRUE(read.Load(g_SaveStream));
  EXPECT_FALSE(g_SaveStream.read_error);
  EXPECT_EQ(g_SaveStream.position, expected.size());
  EXPECT_EQ(Saved(read), expected);
  EXPECT_EQ(read.overlayNames, (std::vector<std::string>{"a.png", "b.png"}));
  // The rest position of the cell, then the pixel offset on top.
  EXPECT_EQ(read.drawX, 64 * 3 + 4 * 2);
  EXPECT_EQ(read.drawY, 64 * 4 + 4 * 5);
  EXPECT_EQ(read.graphicLayout, 0);
}

TEST_F(CharacterTest, EveryCutOfTheRecordIsAReadError) {
  const std::vector<std::byte> whole = Saved(SampleCharacter());
  for (size_t length = 0; length < whole.size(); ++length) {
    g_SaveStream.BeginRead({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)}, kSaveFormatVersion,
                           true);
    Game_Character read;
    EXPECT_FALSE(read.Load(g_SaveStream)) << length;
    EXPECT_TRUE(g_SaveStream.read_error) << length;
  }
}

TEST_F(CharacterTest, OlderSavesStopBeforeTheFieldsTheyDidNotHave) {
  // Version 111: the record ends with the reserved list.
  const std::vector<std::byte> old = Packed(
      "struct.pack('<iiiiBi', 7, 3, 4, 0, 0, 12) + struct.pack('<h', 1) + b'\\0'"
      " + struct.pack('<hhhh', 255, 0, 8, 1) + bytes([0, 1])"
      " + bytes([0, 3, 3, 3, 3, 2]) + struct.pack('<i', 0) + bytes([0, 3, 3, 3, 3, 2]) + struct.pack('<i', 0)"
      " + struct.pack('<hhhhhh', 0, 3, 6, 2, 0, 0) + bytes([0, 0, 0]) + struct.pack('<i', 0)");
  g_SaveStream.BeginRead(old, 111, true);
  Game_Character read;
  read.walkingAnimation = false;
  read.stepSize = 2;
  ASSERT_TRUE(read.Load(g_SaveStream));
  EXPECT_EQ(g_SaveStream.position, old.size());
  EXPECT_EQ(read.graphicNumber, 12);
  EXPECT_EQ(read.direction, 8);
  EXPECT_TRUE(read.passThrough);
  EXPECT_FALSE(read.walkingAnimation);  // Not in the save: left as it was.
  EXPECT_EQ(read.stepSize, 2);
  EXPECT_TRUE(read.overlayNames.empty());
}

TEST_F(CharacterTest, ARecordWithoutPixelOffsetsPutsTheCharacterOnItsSavedCell) {
  // Version 137: the record ends with the opacity shift, before any pixel offset was saved.
  const std::vector<std::byte> old = Packed(
      "struct.pack('<iiiiBi', -2, 3, 4, 0, 0, -1) + struct.pack('<h', 1) + b'\\0'"
      " + struct.pack('<hhhh', 255, 0, 2, 1) + bytes([0, 0])"
      " + bytes([0, 3, 3, 3, 3, 2]) + struct.pack('<i', 0) + bytes([0, 3, 3, 3, 3, 2]) + struct.pack('<i', 0)"
      " + struct.pack('<hhhhhh', 0, 3, 6, 2, 0, 0) + bytes([0, 0, 0]) + struct.pack('<i', 0)"
      " + bytes([1, 0]) + struct.pack('<iiii', 0, 0, 0, 0) + struct.pack('<i', 1) + struct.pack('<iii', 0, 0, 0)");
  // The running game had moved this character a few pixels into its cell.
  Game_Character read;
  read.pixelOffsetX = 5;
  read.pixelOffsetY = 3;
  g_SaveStream.BeginRead(old, 137, true);
  ASSERT_TRUE(read.Load(g_SaveStream));
  EXPECT_EQ(g_SaveStream.position, old.size());
  EXPECT_EQ(read.pixelOffsetX, 0);
  EXPECT_EQ(read.pixelOffsetY, 0);
  EXPECT_EQ(read.drawX, 64 * 3);
  EXPECT_EQ(read.drawY, 64 * 4);
  EXPECT_FALSE(read.IsMoving());
}

TEST_F(CharacterTest, PositionsAndStepsTooFarForTheMapAreReadErrors) {
  for (int32_t field = 0; field < 3; ++field) {
    Game_Character sample = SampleCharacter();
    int32_t* const damaged[] = {&sample.x, &sample.pixelOffsetY, &sample.stepSize};
    *damaged[field] = 1'852'845'665;  // Sixty-four times that is past 32 bits.
    g_SaveStream.BeginRead(Saved(sample), kSaveFormatVersion, true);
    Game_Character read;
    EXPECT_FALSE(read.Load(g_SaveStream)) << field;
    EXPECT_TRUE(g_SaveStream.read_error) << field;
  }
}

TEST_F(CharacterTest, AnEventAsFarAsItsRecordPlacesItIsSavedAndReadBack) {
  // A record beyond the edge of its map, starting half a tile up and left: its cells are half the int range out.
  constexpr int32_t kFarthest = 1 << 30;
  for (const int32_t tile : {INT32_MAX, INT32_MIN}) {
    MapEventData record = character_test::EventRecord(1, tile, tile);
    record.pages[0].route.options[4] = 0x40 | 0x80;
    const Game_Event placed(0, record);
    const int32_t cell = tile > 0 ? kFarthest : -kFarthest;
    ASSERT_EQ(placed.x, cell);
    g_SaveStream.BeginRead(Saved(placed), kSaveFormatVersion, true);
    Game_Character read;
    ASSERT_TRUE(read.Load(g_SaveStream)) << tile;
    EXPECT_EQ(read.x, cell);
    EXPECT_EQ(read.y, cell);
    // 64 x the cell is past the int range: the draw position is held at its end, as where the event was placed.
    EXPECT_EQ(read.drawX, placed.drawX);
    EXPECT_EQ(read.drawY, tile > 0 ? INT32_MAX : INT32_MIN);
  }
}

TEST_F(CharacterTest, ACharacterReadFromASaveStandsOnItsCellAndPixelOffsetEvenAtTheEndOfTheRange) {
  // 64 x 2^25 is 2^31, one past the range; 30 pixels back is 2^31 - 120 quarter pixels, inside it again.
  const struct {
    int32_t cell, offset;
    int32_t wantDraw;
  } cases[] = {
      {1 << 25, -30, INT32_MAX - 119},
      {-(1 << 25) - 1, 30, INT32_MIN + 56},  // -2^31 - 64 + 120.
      {3, 5, 64 * 3 + 20},
  };
  for (const auto& c : cases) {
    Game_Character sample = SampleCharacter();
    sample.x = sample.y = c.cell;
    sample.pixelOffsetX = sample.pixelOffsetY = c.offset;
    g_SaveStream.BeginRead(Saved(sample), kSaveFormatVersion, true);
    Game_Character read;
    ASSERT_TRUE(read.Load(g_SaveStream)) << c.cell;
    EXPECT_EQ(read.drawX, c.wantDraw) << c.cell;
    EXPECT_EQ(read.drawY, c.wantDraw) << c.cell;
    EXPECT_FALSE(read.IsMoving()) << c.cell;
  }
}

TEST_F(CharacterTest, ARoutePositionOutsideItsRouteIsAReadError) {
  Game_Character sample = SampleCharacter();
  sample.routeIndex = 2;  // The route has one command: positions 0 and 1 only.
  g_SaveStream.BeginRead(Saved(sample), kSaveFormatVersion, true);
  Game_Character read;
  EXPECT_FALSE(read.Load(g_SaveStream));
  EXPECT_TRUE(g_SaveStream.read_error);
  EXPECT_EQ(read.routeIndex, 0);

  sample.routeIndex = -1;
  g_SaveStream.BeginRead(Saved(sample), kSaveFormatVersion, true);
  EXPECT_FALSE(read.Load(g_SaveStream));
}

TEST_F(CharacterTest, PlacesByTilesOrCellsAndKeepsInsideTheMap) {
  const struct {
    int32_t x, y, unit, cellX, cellY;
  } cases[] = {
      {3, 4, 0, 6, 8},    {3, 4, 1, 3, 4}, {20, 0, 0, 38, 0},  // Past the last tile: reported, then on tile 19.
      {39, 0, 1, 39, 0},                                       // The last cell is inside.
      {5, 99, 0, 10, 28},
  };
  for (const auto& c : cases) {
    Game_Character character;
    character.pixelOffsetX = 3;
    character.SetPosition(c.x, c.y, c.unit);
    EXPECT_EQ(character.x, c.cellX) << c.x << ',' << c.y << '/' << c.unit;
    EXPECT_EQ(character.y, c.cellY) << c.x << ',' << c.y << '/' << c.unit;
    EXPECT_EQ(character.drawX, 64 * c.cellX);
    EXPECT_EQ(character.drawY, 64 * c.cellY);
    EXPECT_EQ(character.pixelOffsetX, 0);
    EXPECT_FALSE(character.IsMoving());
  }
}

TEST_F(CharacterTest, APlaceOnAMapWiderThanADrawPositionReachesHoldsItsDrawPositionToTheIntRange) {
  // A map file may hold 20 million tiles across: its last cells lie beyond 2^31 quarter pixels.
  g_MapState.map.width = g_MapState.map.height = 20'000'000;
  Game_Character c;
  c.SetPosition(19'999'999, 19'999'999, 0);
  EXPECT_EQ(c.x, 39'999'998);
  EXPECT_EQ(c.drawX, INT32_MAX);
  EXPECT_EQ(c.drawY, INT32_MAX);
  c.SetPosition(-19'999'999, 3, 0);
  EXPECT_EQ(c.x, -39'999'998);
  EXPECT_EQ(c.drawX, INT32_MIN);
  EXPECT_EQ(c.drawY, 64 * 6);
}

TEST_F(CharacterTest, APlaceOutsideTheMapIsReportedWithTheLastTileAndTheScriptLocation) {
  character_test::ShowErrors();
  Game_Character character;
  character.id = 7;
  character.SetPosition(20, 3, 0);
  const std::string expected =
      "エラー：キャラクター7をマップ外[X20 Y3](Map" + std::to_string(g_MapState.mapId) +
      ")に場所移動させようとしました\r\n強制的にマップ内におさめます、このマップ最大位置は[19,14]"
      "です\r\n処理地点:【";
  EXPECT_NE(character_test::ErrorLog().find(expected), std::string::npos) << character_test::ErrorLog();
}

TEST_F(CharacterTest, IsAtRestWhenTheDrawPositionHoldsTheCellAndItsPixelOffset) {
  Game_Character c;
  c.SetPosition(2, 2, 1);
  c.pixelOffsetX = 3;
  c.drawX += 4 * 3;
  EXPECT_FALSE(c.IsMoving());
  c.drawX -= 4;
  EXPECT_TRUE(c.IsMoving());
  EXPECT_TRUE(c.moving);
}

TEST_F(CharacterTest, AWalkHeldAtTheEndOfTheIntRangeEndsThere) {
  // 64 x 2^25 is just past the int range: the walk stops at the range's end, and there the character stands.
  Game_Character c;
  for (const int32_t cell : {1 << 25, -(1 << 25) - 1}) {
    c.x = c.y = cell;
    c.drawX = c.drawY = cell > 0 ? INT32_MAX - 64 : INT32_MIN + 64;
    const int32_t end = cell > 0 ? INT32_MAX : INT32_MIN;
    for (int frame = 0; frame < 100 && (c.drawX != end || c.drawY != end); ++frame) c.Update();
    EXPECT_EQ(c.drawX, end) << cell;
    EXPECT_EQ(c.drawY, end) << cell;
    EXPECT_FALSE(c.IsMoving()) << cell;
  }
}

TEST_F(CharacterTest, TakesTheSheetLayoutFromTheFileName) {
  const struct {
    const char* name;
    int16_t layout;
  } cases[] = {{"hero$.png", -1}, {"heroTX.png", 2}, {"heroT.PNG", 1}, {"hero.png", 0}, {"T.pngTX.png$.PNG", -1}};
  Game_Character c;
  for (const auto& [name, layout] : cases) {
    c.SetGraphic(name);
    EXPECT_EQ(c.graphicLayout, layout) << name;
    EXPECT_EQ(c.graphicName, name);
  }
}

TEST_F(CharacterTest, OverlaySlotsGrowAndLoseTrailingEmptyNames) {
  Game_Character c;
  c.SetOverlayGraphic("", 5);
  EXPECT_TRUE(c.overlayNames.empty());
  EXPECT_EQ(c.overlaysChanged, 1);
  c.SetOverlayGraphic("hat.png", 3);
  EXPECT_EQ(c.overlayNames, (std::vector<std::string>{"", "", "hat.png"}));
  c.SetOverlayGraphic("cape.png", 9);  // Slots stop at 5.
  EXPECT_EQ(c.overlayNames.size(), 5u);
  c.SetOverlayGraphic("", 5);
  EXPECT_EQ(c.overlayNames.size(), 3u);
}

TEST_F(CharacterTest, AJumpLiftsTheScreenPositionMostAtItsMiddle) {
  Game_Character c;
  c.SetPosition(4, 4, 0);
  const int32_t resting = c.GetScreenY(false);
  EXPECT_EQ(resting, 8 * 16 + 32);  // Cell 8 is 128 pixels down.
  c.jumpPeak = 8;
  c.jumpCounter = 8;
  EXPECT_EQ(c.GetScreenY(false), resting - 38);  // (0 - 64) x 3 / (160 / 32)
  EXPECT_EQ(c.GetScreenZ(), resting);            // The depth key has no arc.
  c.altitude = 10;
  c.swingOffsetX = 3;
  EXPECT_EQ(c.GetScreenY(false), resting - 48);
  EXPECT_EQ(c.GetScreenX(false), 8 * 16 + 16 + 3);
}

// A save may leave a character's place, jump and altitude and the map's scroll anywhere in the int range: the screen
// position is held at the range's ends, and a place far off a wrapping map comes round at once.
TEST_F(CharacterTest, SavedPlacesAndJumpsAtTheEndsOfTheIntRangeGiveHeldScreenPositions) {
  Game_Character c;
  c.SetPosition(4, 4, 0);
  c.jumpPeak = INT32_MIN;
  c.jumpCounter = INT32_MAX;
  EXPECT_EQ(c.GetScreenY(false), INT32_MAX);  // The arc's squares are far beyond any int.
  c.jumpPeak = c.jumpCounter = 0;
  c.drawX = INT32_MIN;
  c.drawY = INT32_MAX;
  c.altitude = INT32_MIN;
  c.swingOffsetX = INT32_MIN;
  g_MapState.scrollX = INT32_MAX;
  g_MapState.scrollY = INT32_MIN;
  EXPECT_EQ(c.GetScreenX(false), INT32_MIN);
  EXPECT_EQ(c.GetScreenY(false), INT32_MAX);
  EXPECT_EQ(c.GetScreenZ(), (int64_t{INT32_MAX} - INT32_MIN + 3) / 4 + 32);  // a quarter of the distance, rounded up
  // On a wrapping map a place 2^30 pixels off the left edge comes round to the map in one step.
  g_MapState.wrapX = true;
  c.swingOffsetX = 0;
  c.drawX = 0;
  g_MapState.scrollX = 1 << 30;
  const int32_t tile = map_settings::TileSize();
  const int32_t mapPixels = g_MapState.map.width * tile;
  ASSERT_GT(mapPixels, 0);
  const int32_t x = c.GetScreenX(true);
  EXPECT_GE(x, 0);
  EXPECT_EQ((int64_t{x} - (-(int64_t{1} << 28) + tile / 2)) % mapPixels, 0);
  g_MapState.wrapX = false;
  g_MapState.scrollX = g_MapState.scrollY = 0;
}

TEST_F(CharacterTest, OnAVerticallyWrappingMapTheScreenRowsGoRoundBelowTheTopBound) {
  // 15 tiles of 32 pixels: 480 pixels round. The top bound is 0, or 4T x (first column + 1) with the top margin on.
  g_MapState.wrapY = true;
  const struct {
    int32_t cellY, scrollY, topMargin, firstColumn;
    bool wrapAround;
    int32_t wantY, wantZ;
  } cases[] = {
      {0, 1792, 1, -1, true, 64, 64},      // The top row, seen below the bottom row.
      {29, 0, 1, -1, false, 16, 16},       // The bottom row, seen at the top.
      {0, 528, 1, -1, false, 380, 380},    // 100 pixels above the screen.
      {0, 528, 1, -3, false, -100, -100},  // The bound at -256 lets it stay above.
      {0, 528, 0, -3, false, 380, 380},    // Without the margin the bound is 0.
      {0, 4128, 1, -1, true, 440, 440},    // More than a map height above: brought round twice.
      {0, 4128, 1, -1, false, -520, 440},  // Without wrapping around, only once.
  };
  Game_Character c;
  for (const auto& w : cases) {
    c.SetPosition(0, w.cellY, 1);
    g_MapState.scrollY = w.scrollY;
    g_SystemState.top_margin = w.topMargin;
    g_TileViewRange.firstColumn = w.firstColumn;
    EXPECT_EQ(c.GetScreenY(w.wrapAround), w.wantY) << w.cellY << ' ' << w.scrollY << ' ' << w.firstColumn;
    EXPECT_EQ(c.GetScreenZ(), w.wantZ) << w.cellY << ' ' << w.scrollY << ' ' << w.firstColumn;
  }
  g_TileViewRange = TileViewRange{};
}

}  // namespace
