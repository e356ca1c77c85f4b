// The sample game's files fit what the player's drawers and readers expect of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/shell/new_game.h"
#include "support/files.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;

class SampleGame : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zolt-build-data", "zolt-sample-art"}) {
      test::RunCommand(test::BuildPath(fs::path{"bin"} / tool).string() + " " + data_.string());
    }
  }
  test::TempFolder folder_;
  fs::path data_ = folder_.Path() / "Data";
};

// Read by Pillow: base images 8 tiles wide, autotiles whole frames wide and five tiles high, character sheets of
// 3 patterns by 4 directions, all with an alpha channel so that the layers below show through.
TEST_F(SampleGame, ThePicturesHaveTheLayoutsTheDrawersCutThemBy) {
  const std::string result = test::RunPython(R"(
from PIL import Image
import glob, os
os.chdir(')" + data_.string() + R"(')
T = 32
for name in ['MapChip/village.png', 'MapChip/cave.png']:
    im = Image.open(name)
    assert im.mode == 'RGBA' and im.width == 8 * T and im.height % T == 0, (name, im.size)
for name in glob.glob('MapChip/auto_*.png'):
    im = Image.open(name)
    assert im.mode == 'RGBA' and im.width % T == 0 and im.height == 5 * T, (name, im.size)
    # Row 4 is the inside of the terrain: opaque everywhere, so no layer below shows through a field of it.
    inside = im.crop((0, 4 * T, T, 5 * T))
    assert inside.getextrema()[3][0] == 255, name
sheets = glob.glob('CharaChip/*.png')
assert len(sheets) == 8
for name in sheets:
    im = Image.open(name)
    assert im.mode == 'RGBA' and im.width % 3 == 0 and im.height % 4 == 0, (name, im.size)
    assert im.getpixel((0, 0))[3] == 0, name  # the background is clear
im = Image.open('Picture/title.png')
assert im.size == (640, 480), im.size
print('ok')
)");
  EXPECT_EQ(result, "ok\n");
}

TEST_F(SampleGame, TheVillageUsesOnlyTilesItsTilesetHasAndTheStartIsFree) {
  BasicGameData game;
  ASSERT_TRUE(LoadBasicGameData(game, (data_ / "BasicData" / "Game.dat").string()));
  Database system{kSystemDatabase};
  ASSERT_TRUE(LoadDatabase(system, (data_ / "BasicData" / "SysDataBase.project").string(),
                           (data_ / "BasicData" / "SysDataBase.dat").string()));
  std::vector<TilesetData> tilesets;
  ASSERT_TRUE(LoadTilesetData(tilesets, (data_ / "BasicData" / "TileSetData.dat").string()));
  MapData map;
  const int32_t start_map = game.values[kStartMapValue];
  ASSERT_TRUE(LoadMapFile(map, (data_ / GetDatabaseString(system, 0, start_map, 0)).string()));
  ASSERT_LT(static_cast<size_t>(map.tileset), tilesets.size());
  const TilesetData& tileset = tilesets[static_cast<size_t>(map.tileset)];

  for (const int32_t value : map.cells) {
    if (value == kEmptyMapCell) continue;
    const int32_t tile = value < kEmptyMapCell ? value + TilesetData::kFirstChip : value / kEmptyMapCell - 1;
    ASSERT_LT(static_cast<size_t>(tile), tileset.passability.size()) << value;
    if (value >= kEmptyMapCell) {
      EXPECT_FALSE(tileset.autotile_images[static_cast<size_t>(tile - 1)].empty()) << value;
      for (int32_t digits = value % 10000, i = 0; i < 4; ++i, digits /= 10) EXPECT_LE(digits % 10, 4) << value;
    }
  }
  // The player's start, and every villager's place, is stood on by nothing that blocks (the top layer decides
  // unless it asks the one below).
  const auto blocked = [&](int32_t x, int32_t y) {
    for (int32_t layer = kMapLayerCount - 1; layer >= 0; --layer) {
      const int32_t value = map.Cell(layer, x, y);
      if (value == kEmptyMapCell) continue;
      const int32_t tile = value < kEmptyMapCell ? value + TilesetData::kFirstChip : value / kEmptyMapCell - 1;
      const int32_t flags = tileset.passability[static_cast<size_t>(tile)];
      if ((flags & 0x0F) == 0x0F) return true;
      if (!(flags & 0x200)) return false;
    }
    return false;
  };
  EXPECT_FALSE(blocked(game.values[kStartXValue], game.values[kStartYValue]));
  EXPECT_GE(map.events.size(), 4u);
  for (const MapEventData& event : map.events) {
    EXPECT_FALSE(blocked(event.x, event.y)) << event.name;
    EXPECT_TRUE(fs::exists(data_ / event.pages[0].graphic_name)) << event.name;
  }
  for (int32_t member = 0; member < 4; ++member) {
    EXPECT_TRUE(fs::exists(data_ / GetDatabaseString(system, kCharacterGraphicsType, member, 0))) << member;
  }
}

// Every sound row of the loaded sample names a file, but for the ten spare rows that the loader adds at the end of
// each sound type; and the sample names the variables its new games make.
TEST_F(SampleGame, SoundTypesEndInExactlyTheLoadersSpareRowsAndTheVariablesAreNamed) {
  Database system{kSystemDatabase};
  ASSERT_TRUE(LoadDatabase(system, (data_ / "BasicData" / "SysDataBase.project").string(),
                           (data_ / "BasicData" / "SysDataBase.dat").string()));
  for (int32_t type = 1; type <= 3; ++type) {
    const int32_t rows = GetDatabaseDataCount(system, type);
    ASSERT_GT(rows, 10) << type;
    for (int32_t row = 0; row < rows; ++row) {
      EXPECT_EQ(GetDatabaseString(system, type, row, 0).empty(), row >= rows - 10) << type << '/' << row;
    }
  }
  EXPECT_GT(GetDatabaseDataCount(system, 14), 0);  // the normal variables
  EXPECT_GT(GetDatabaseDataCount(system, 4), 0);   // the text variables
}

}  // namespace
