// The sample game's files fit what the player's drawers and readers expect of them, and its scripts are whole:
// they set up as the interpreter sets them up, name only common events and files that exist, and send the party
// only to cells where it can stand.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/script/command_codes.h"
#include "game/script/script_program.h"
#include "game/shell/new_game.h"
#include "support/files.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;

class SampleGame : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zolt-build-data", "zolt-sample-art", "zolt-sample-sound", "zolt-sample-movie"}) {
      const fs::path program = test::BuildPath(fs::path{"bin"} / tool);
      if (fs::exists(program)) test::RunCommand(program.string() + " " + data_.string());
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
assert len(sheets) == 10, sheets
for name in sheets:
    im = Image.open(name)
    assert im.mode == 'RGBA' and im.width % 3 == 0 and im.height % 4 == 0, (name, im.size)
    assert im.getpixel((0, 0))[3] == 0, name  # the background is clear
# Pictures that cover the screen, and the panorama and fog, which must be at least one screen to wrap around it.
for name in ['title', 'ending', 'cave_panorama', 'cave_fog']:
    im = Image.open('Picture/' + name + '.png')
    assert im.size == (640, 480), (name, im.size)
# The window skin and the choice cursor are cut into 3 x 3 pieces, the key-wait cursor into 4 frames one under the
# other; icons are single images.
for name, rows in [('window_skin', 3), ('choice_cursor', 3), ('message_cursor', 4)]:
    im = Image.open('SystemFile/' + name + '.png')
    assert im.mode == 'RGBA' and im.height % rows == 0 and im.height // rows > 0, (name, im.size)
    if rows == 3:
        assert im.width % 3 == 0, (name, im.size)
icons = sorted(glob.glob('BasicData/icon*.png'))
assert [os.path.basename(n) for n in icons] == open('BasicData/EncodedIconList.xxxxx').read().split(), icons
for name in icons:
    assert Image.open(name).size == (24, 24), name
print('ok')
)");
  EXPECT_EQ(result, "ok\n");
}

// The tile of a cell value: autotiles by their band, chips after the 32 indexes before them.
int32_t TileOf(int32_t value) {
  return value < kEmptyMapCell ? value + TilesetData::kFirstChip : value / kEmptyMapCell - 1;
}

// The sample as the player loads it: game data, system database, tilesets, common events and every map that a
// row of system database type 0 names.
struct LoadedSample {
  BasicGameData game;
  Database system{kSystemDatabase};
  std::vector<TilesetData> tilesets;
  std::vector<CommonEventData> common;
  std::vector<MapData> maps;

  // A cell where a character can stand: the top layer that is not empty decides, unless it asks the one below.
  bool Free(int32_t map_id, int32_t x, int32_t y) const {
    const MapData& map = maps.at(static_cast<size_t>(map_id));
    if (x < 0 || y < 0 || x >= map.width || y >= map.height) return false;
    const TilesetData& tileset = tilesets[static_cast<size_t>(map.tileset)];
    for (int32_t layer = kMapLayerCount - 1; layer >= 0; --layer) {
      const int32_t value = map.Cell(layer, x, y);
      if (value == kEmptyMapCell) continue;
      const int32_t flags = tileset.passability[static_cast<size_t>(TileOf(value))];
      if ((flags & 0x0F) == 0x0F) return false;
      if (!(flags & 0x200)) return true;
    }
    return true;
  }
};

class LoadedSampleGame : public SampleGame {
 protected:
  void SetUp() override {
    SampleGame::SetUp();
    const fs::path basic = data_ / "BasicData";
    ASSERT_TRUE(LoadBasicGameData(sample_.game, (basic / "Game.dat").string()));
    ASSERT_TRUE(
        LoadDatabase(sample_.system, (basic / "SysDataBase.project").string(), (basic / "SysDataBase.dat").string()));
    ASSERT_TRUE(LoadTilesetData(sample_.tilesets, (basic / "TileSetData.dat").string()));
    ASSERT_TRUE(LoadCommonEventData(sample_.common, (basic / "CommonEvent.dat").string()));
    for (const auto& [kind, name] : {std::pair{kUserDatabase, "DataBase"}, {kVariableDatabase, "CDataBase"}}) {
      Database database{kind};
      EXPECT_TRUE(LoadDatabase(database, (basic / (std::string{name} + ".project")).string(),
                               (basic / (std::string{name} + ".dat")).string()))
          << name;
    }
    const int32_t maps = GetDatabaseDataCount(sample_.system, 0);
    ASSERT_EQ(maps, 3);  // the title, the village and the cave
    for (int32_t id = 0; id < maps; ++id) {
      MapData map;
      ASSERT_TRUE(LoadMapFile(map, (data_ / GetDatabaseString(sample_.system, 0, id, 0)).string())) << id;
      ASSERT_LT(static_cast<size_t>(map.tileset), sample_.tilesets.size()) << id;
      sample_.maps.push_back(std::move(map));
    }
  }
  LoadedSample sample_;
};

TEST_F(LoadedSampleGame, EveryMapUsesOnlyTilesItsTilesetHasAndItsCharactersStandFree) {
  for (size_t id = 0; id < sample_.maps.size(); ++id) {
    const MapData& map = sample_.maps[id];
    const TilesetData& tileset = sample_.tilesets[static_cast<size_t>(map.tileset)];
    for (const int32_t value : map.cells) {
      if (value == kEmptyMapCell) continue;
      const int32_t tile = TileOf(value);
      ASSERT_LT(static_cast<size_t>(tile), tileset.passability.size()) << map.name << ' ' << value;
      if (value >= kEmptyMapCell) {
        EXPECT_FALSE(tileset.autotile_images[static_cast<size_t>(tile - 1)].empty()) << map.name << ' ' << value;
        for (int32_t digits = value % 10000, i = 0; i < 4; ++i, digits /= 10) EXPECT_LE(digits % 10, 4) << value;
      }
    }
    for (const std::string& image : tileset.autotile_images) {
      if (!image.empty()) {
        EXPECT_TRUE(fs::exists(data_ / image)) << image;
      }
    }
    EXPECT_TRUE(fs::exists(data_ / tileset.base_image)) << map.name;
    // A character with a graphic stands on a free cell; the crystal's shrine is the crystal itself.
    for (const MapEventData& event : map.events) {
      for (const EventPageData& page : event.pages) {
        if (page.graphic_name.empty()) continue;
        EXPECT_TRUE(sample_.Free(static_cast<int32_t>(id), event.x, event.y)) << map.name << ' ' << event.name;
        EXPECT_TRUE(fs::exists(data_ / page.graphic_name)) << event.name;
      }
    }
  }
  const int32_t start = sample_.game.values[kStartMapValue];
  EXPECT_TRUE(sample_.Free(start, sample_.game.values[kStartXValue], sample_.game.values[kStartYValue]));
  for (int32_t member = 0; member < 4; ++member) {
    EXPECT_TRUE(fs::exists(data_ / GetDatabaseString(sample_.system, kCharacterGraphicsType, member, 0))) << member;
  }
}

// Every script of the sample, common events first, with where it comes from.
struct NamedScript {
  std::string where;
  const std::vector<EventCommand>* commands;
};

std::vector<NamedScript> Scripts(const LoadedSample& sample) {
  std::vector<NamedScript> scripts;
  for (const CommonEventData& event : sample.common) scripts.push_back({"common event " + event.name, &event.commands});
  for (const MapData& map : sample.maps) {
    for (const MapEventData& event : map.events) {
      for (const EventPageData& page : event.pages) scripts.push_back({map.name + " / " + event.name, &page.commands});
    }
  }
  return scripts;
}

// Set up as the interpreter sets them up: calls by name find their common events, every block ends inside its
// script, every choice has a text for each of its answers and each of its cases can be given.
TEST_F(LoadedSampleGame, EveryScriptSetsUpWholeAndItsChoicesCanGiveEachOfTheirCases) {
  const std::vector<NamedScript> scripts = Scripts(sample_);
  ASSERT_GE(scripts.size(), 8u);
  int32_t choices = 0;
  for (const auto& [where, commands] : scripts) {
    const auto program = BuildScriptProgram(*commands, sample_.common);
    ASSERT_TRUE(program) << where;
    std::vector<std::set<int32_t>> answers(256);  // by indent: what the open choice there can give
    for (int32_t line = 0; line < program->Size(); ++line) {
      const EventCommand& command = program->commands[static_cast<size_t>(line)];
      const auto at = [&] { return where + " line " + std::to_string(line); };
      switch (command.numbers[0]) {
        case kCommandCallCommon:
          EXPECT_GE(command.numbers.at(1), 0) << at() << ": no common event is named " << command.strings.at(0);
          EXPECT_LT(command.numbers.at(1), static_cast<int32_t>(sample_.common.size())) << at();
          break;
        case kCommandChoice: {
          ++choices;
          const int32_t count = command.numbers.at(1) & 0x0F;
          EXPECT_GE(count, 1) << at();
          EXPECT_EQ(static_cast<size_t>(count), command.strings.size()) << at();
          std::set<int32_t>& open = answers[command.indent];
          open.clear();
          for (int32_t i = 0; i < count; ++i) open.insert(i + 2);
          if (command.numbers.at(2) != 1) open.insert(command.numbers.at(2));
          break;
        }
        case kCommandChoiceCase:
          EXPECT_TRUE(answers[command.indent].contains(command.numbers.at(1)))
              << at() << ": no choice before it gives " << command.numbers.at(1);
          break;
        default:
          break;
      }
      const int32_t code = command.numbers[0];
      if (code == kCommandIfNumber || code == kCommandElse || code == kCommandChoiceCase) {
        const int32_t end = program->jumps[static_cast<size_t>(line)];
        ASSERT_GT(end, line) << at();
        ASSERT_LT(end, program->Size()) << at() << ": the block runs past the end of its script";
        const int32_t closing = program->commands[static_cast<size_t>(end)].numbers[0];
        EXPECT_TRUE(closing == kCommandElse || closing == kCommandChoiceCase || closing == kCommandEndBranch)
            << at() << ": the block is closed by code " << closing;
      }
    }
  }
  EXPECT_GE(choices, 3);  // the title, the elder's gift and the memory stone
}

// Every file that a script shows or plays is in the data folder, every sound a script plays by row names one, and
// every transfer lands on a cell of a map that exists where the party can stand.
TEST_F(LoadedSampleGame, EveryFileASceneNamesExistsAndEveryTransferLandsOnAFreeCell) {
  int32_t transfers = 0;
  for (const auto& [where, commands] : Scripts(sample_)) {
    for (const EventCommand& command : *commands) {
      const std::string text = command.strings.empty() ? std::string{} : command.strings[0];
      switch (command.numbers[0]) {
        case kCommandPictureShow:
        case kCommandSoundByFile:
        case kCommandScreenMask:
          if (!text.empty() && text[0] != '<') {
            EXPECT_TRUE(fs::exists(data_ / text)) << where << ": " << text;
          }
          break;
        case kCommandSoundById: {
          const int32_t row = command.numbers.at(2);
          if (row < 0) break;
          const std::string file = GetDatabaseString(sample_.system, command.numbers.at(1) + 1, row, 0);
          EXPECT_FALSE(file.empty()) << where << ": sound row " << row;
          EXPECT_TRUE(fs::exists(data_ / file)) << where << ": " << file;
          break;
        }
        case kCommandTransfer: {
          ++transfers;
          const int32_t map = command.numbers.at(2);
          ASSERT_LT(static_cast<size_t>(map), sample_.maps.size()) << where;
          EXPECT_TRUE(sample_.Free(map, command.numbers.at(3), command.numbers.at(4))) << where;
          break;
        }
        default:
          break;
      }
    }
  }
  EXPECT_GE(transfers, 3);
  // The rows that the maps, the party and the windows name.
  for (int32_t type : {9, 10, 13}) {
    for (int32_t row = 0; row < GetDatabaseDataCount(sample_.system, type); ++row) {
      const std::string file = GetDatabaseString(sample_.system, type, row, 0);
      if (!file.empty()) {
        EXPECT_TRUE(fs::exists(data_ / file)) << type << '/' << row << ": " << file;
      }
    }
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
