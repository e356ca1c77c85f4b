/*
 * Builds small map files and database rows in memory and on disk, then checks what the live map,
 * the sound and the error state hold after a map is set up, loaded from a save or given its music.
 * The path under test runs from a map id to its database row, from there to the sealed map file,
 * and on to the tileset, the events and the parallel common events. Nearly everything goes through
 * globals, so the fixture fills them before a test and puts several back afterwards, and tests
 * that call setup twice rely on what the first call left.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/data_envelope.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/foundation/globals.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/shell/settings.h"
#include "game/sound/sound_fixture.h"
#include "game/state/save_stream.h"
#include "game/state/variable_store.h"
#include "support/files.h"

namespace {

constexpr int32_t kMapType = 0;

/// Map rows of the system database: file (below the data folder), BGM, BGS, wrap, panorama, BGM file, BGS file,
/// panorama text.
class MapSetupTest : public sound_test::GameSound {
 protected:
  void SetUp() override {
    GameSound::SetUp();
    // The error screen stays away: it would wait for a player.
    g_ScreenState.scene_number = kSceneReset;
    g_GameSettings.tile_size = 32;
    auto& info = g_SystemDatabase.types[kMapType].info;
    // One id for each column, in the order listed above the class: ids from 2000 take the row's
    // strings and ids from 1000 its numbers. The wrap column, 1002, is therefore numbers[2], and
    // the panorama text, 2003, is strings[3].
    info.item_ids = {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003};
    info.number_defaults = {0, 0, 0, 0, 0, 0, 0, 0};
    info.string_defaults = {"", "", "", ""};
    g_Tilesets = InitTilesetList();
    g_Tilesets[0].base_image = "chips.png";
    g_Tilesets[0].autotile_images[2] = "water.png";
    // The values differ from entry to entry, so a test can tell a copied list from a zeroed or
    // shifted one.
    g_Tilesets[0].passability = {0, 1, 2, 3};
    g_Tilesets[0].terrain_tags = {0, 0, 9, 0};
    g_CommonEvents.assign(3, CommonEventData{});
    // One of the three common events is parallel, and it is not the first, so a test sees both the
    // count of 1 and the index 1.
    g_CommonEvents[1].condition = 3;  // Always parallel.
    g_MapState.Reset();
  }
  void TearDown() override {
    g_MapState.Reset();
    g_Tilesets = InitTilesetList();
    g_CommonEvents.assign(1, CommonEventData{});
    GameSound::TearDown();
  }

  /// Row `id`: its file and the numbers and texts of its music, wrapping and panorama.
  static void MapRow(int32_t id, const std::string& file, std::array<int32_t, 4> numbers,
                     std::array<std::string, 3> texts = {}) {
    auto& rows = g_SystemDatabase.types[kMapType].rows;
    // The table grows but never shrinks here, so rows may be written in any order without losing
    // an earlier one.
    if (rows.size() <= static_cast<size_t>(id)) rows.resize(static_cast<size_t>(id) + 1);
    rows[id].strings = {file, texts[0], texts[1], texts[2]};
    rows[id].numbers = {numbers[0], numbers[1], numbers[2], numbers[3]};
  }

  /// A map file of width x height with the given events and tileset, sealed with zero keys.
  static void WriteMap(const std::string& file, int32_t width, int32_t height, int32_t tileset,
                       const std::vector<std::pair<int32_t, std::string>>& events) {
    MapData map = InitMapData();
    map.tileset = tileset;
    map.width = width;
    map.height = height;
    // Three layers of width x height cells; the 7 is what the tile layer test looks for after
    // loading.
    map.cells.assign(static_cast<size_t>(3 * width * height), 7);
    for (const auto& [id, name] : events) {
      MapEventData event;
      event.id = id;
      event.name = name;
      event.x = id;
      map.events.push_back(event);
    }
    const std::array<uint8_t, 3> keys{};
    test::WriteFile(file, SealDataEnvelope(envelope_signature::kMap, WriteMapBody(map), keys));
  }
};

TEST_F(MapSetupTest, SetsUpTheMapFromItsRowAndFile) {
  WriteMap("Data/town.map", 6, 4, 0, {{1, "door"}, {3, "cat"}, {4, "door"}});
  // No music, wrapping both ways, and a panorama taken from the text. The row names the file
  // without the Data folder that WriteMap was given.
  MapRow(0, "town.map", {-2, -2, 3, -3}, {"", "", "sky.png\r\n 12\r\n-4x"});
  // A leftover scroll, which setup must bring back to 0.
  g_MapState.scrollX = 99;
  g_MapState.Setup(0);

  const Game_MapState& map = g_MapState;
  EXPECT_EQ(g_ScreenState.scene_number, kSceneReset);
  EXPECT_EQ(map.mapId, 0);
  EXPECT_EQ(map.GetWidth(), 6);
  EXPECT_EQ(map.scrollX, 0);
  EXPECT_EQ(map.tileImageName, "chips.png");
  EXPECT_EQ(map.autotileImageNames[2], "water.png");
  EXPECT_EQ(map.passFlags, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(map.initialPassFlags, map.passFlags);
  EXPECT_EQ(map.terrainTags, (std::vector<int32_t>{0, 0, 9, 0}));
  ASSERT_EQ(map.events.size(), 3u);
  // Events sit in file order, not at their ids: index 2 holds id 4, since no event has id 2.
  EXPECT_EQ(map.events[2].id, 4);
  EXPECT_EQ(map.eventIdByName.at("door"), 4);  // The later record of a name wins.
  EXPECT_EQ(map.eventIdByName.at("cat"), 3);
  EXPECT_TRUE(map.wrapX);
  EXPECT_TRUE(map.wrapY);
  ASSERT_EQ(map.parallelCommons.size(), 1u);
  EXPECT_EQ(map.parallelCommons[0].commonIndex, 1);
  EXPECT_EQ(map.parallelCommons[0].interpreters.size(), 1u);
  EXPECT_EQ(map.scrollStepX, 4);

  const Game_SystemState& s = g_SystemState;
  EXPECT_EQ(s.panoramaText, "sky.png");
  // The second line is " 12" and the third "-4x": a leading blank is skipped and reading stops at
  // the first character that is no digit.
  EXPECT_EQ(s.panoramaSpeedX, 12);
  EXPECT_EQ(s.panoramaSpeedY, -4);
  EXPECT_EQ(s.panoramaParallax, 0);  // The missing fourth line.
  EXPECT_EQ(s.panoramaByName, 1);
}

TEST_F(MapSetupTest, TheNewMapsEventsChooseTheirPagesByTheirOwnSelfVariables) {
  // Event 1 of map 1 shows its second page while its own self variable 0 is 1.
  MapData map = InitMapData();
  map.width = map.height = 2;
  map.cells.assign(12, 7);
  MapEventData event;
  event.id = 1;
  event.pages.resize(2);
  event.pages[1].conditions[0] = {0x21, 1'000'010, 1};  // Used; equal.
  map.events.push_back(event);
  const std::array<uint8_t, 3> keys{};
  test::WriteFile("Data/hall.map", SealDataEnvelope(envelope_signature::kMap, WriteMapBody(map), keys));
  WriteMap("Data/town.map", 6, 4, 0, {{1, "door"}});
  MapRow(0, "town.map", {-2, -2, 0, -2});
  MapRow(1, "hall.map", {-2, -2, 0, -2});
  g_MapState.Setup(0);
  g_MapState.RefreshEvents();
  g_VariableStore.current_map = 1;
  // The number 1,000,010 is 1,000,000 + 10 x event 1 + self variable 0, and current_map decides
  // whose event 1 is meant. It must be 1 during this write.
  g_VariableStore.SetNumber(1'000'010, 1);
  g_VariableStore.current_map = 0;  // Still on map 0, whose event 1 has 0 there.

  g_MapState.Setup(1);
  ASSERT_EQ(g_MapState.events.size(), 1u);
  // Page 1 shows that the current map was switched before the events chose their pages; with map
  // 0's variables the condition would fail and page 0 would stay.
  EXPECT_EQ(g_MapState.events[0].pageIndex, 1);
  EXPECT_EQ(g_VariableStore.current_map, 1);
}

TEST_F(MapSetupTest, AMapThatCannotBeUsedEndsTheRunAndChangesNothing) {
  WriteMap("Data/town.map", 6, 4, 0, {{1, "door"}});
  WriteMap("Data/odd.map", 2, 2, 5, {});  // Tileset 5 does not exist.
  MapRow(0, "town.map", {-2, -2, 0, -2});
  MapRow(1, "odd.map", {-2, -2, 0, -2});
  MapRow(2, "gone.map", {-2, -2, 0, -2});
  g_MapState.Setup(0);
  EXPECT_FALSE(g_ScreenState.ended_by_failure);
  for (int32_t id : {1, 2}) {
    // Both marks are cleared on each turn, so the second map cannot pass on the first one's
    // failure.
    g_ScreenState.scene_number = kSceneReset;
    g_ScreenState.ended_by_failure = false;
    g_MapState.Setup(id);
    EXPECT_EQ(g_ScreenState.scene_number, kSceneQuit) << id;
    EXPECT_TRUE(g_ScreenState.ended_by_failure) << id;  // The program's exit code tells of the failure.
    // Width 6 and one event belong to town.map: a failed setup must leave the old map whole.
    EXPECT_EQ(g_MapState.GetWidth(), 6) << id;
    EXPECT_EQ(g_MapState.events.size(), 1u) << id;
  }
  g_ScreenState.ended_by_failure = false;
  g_MapState.LoadTileLayers(2);
  EXPECT_TRUE(g_ScreenState.ended_by_failure);
  g_ScreenState.ended_by_failure = false;
}

TEST_F(MapSetupTest, TileLayersFromTheFileBringTheirOwnSize) {
  WriteMap("Data/town.map", 6, 4, 0, {});
  MapRow(0, "town.map", {-2, -2, 0, -2});
  g_MapState.map.width = 9;
  g_MapState.map.height = 9;
  // A 9 x 9 map with matching cells stands in first; the 6 x 4 file must replace size and cells
  // together, leaving 3 x 24 = 72 cells.
  g_MapState.map.cells.assign(3 * 81, 100000);
  g_MapState.LoadTileLayers(0);
  EXPECT_EQ(g_MapState.mapId, 0);
  EXPECT_EQ(g_MapState.GetWidth(), 6);
  EXPECT_EQ(g_MapState.GetHeight(), 4);
  EXPECT_EQ(g_MapState.map.cells, std::vector<int32_t>(3 * 24, 7));
}

TEST_F(MapSetupTest, ASaveWithMoreEventsThanTheMapGivesEveryRecordAPlace) {
  WriteMap("Data/town.map", 6, 4, 0, {{1, "door"}, {3, "cat"}});
  MapRow(0, "town.map", {-2, -2, 0, -2});
  g_MapState.Setup(0);
  // A third event that the file does not have, marked by x = 5 to be recognised after loading.
  g_MapState.events.emplace_back(-1, MapEventData{});
  g_MapState.events[2].x = 5;
  SaveStream& stream = g_SaveStream;
  stream.BeginCountPass();
  EXPECT_TRUE(g_MapState.Save());
  stream.BeginWritePass();
  EXPECT_TRUE(g_MapState.Save());
  // Just the first stream.size bytes belong to the section, so the rest of the buffer is left out.
  std::vector<std::byte> bytes(stream.buffer.begin(), stream.buffer.begin() + static_cast<ptrdiff_t>(stream.size));

  for (const bool setUp : {false, true}) {
    // Setting up again drops the list to the file's two events, so the load has to make the third
    // place itself, whichever way its flag is set.
    g_MapState.Setup(0);
    ASSERT_EQ(g_MapState.events.size(), 2u);
    stream.BeginRead(bytes, kSaveFormatVersion, true);
    ASSERT_TRUE(g_MapState.Load(setUp)) << setUp;
    ASSERT_EQ(g_MapState.events.size(), 3u);
    EXPECT_EQ(g_MapState.events[2].x, 5);
  }

  // Cut anywhere, the character records included, the section is a read error.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // The map is not set up again between cuts, so each load starts from whatever the one before
    // left. The full length is left out, as it loads.
    stream.BeginRead({bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut)}, kSaveFormatVersion, true);
    EXPECT_FALSE(g_MapState.Load(false)) << cut;
    EXPECT_TRUE(stream.read_error) << cut;
  }
}

TEST_F(MapSetupTest, MusicPlaysByIdOrFileAndASharedBackgroundSoundPlaysOn) {
  Tone("theme.wav", 440, 2.0);
  Tone("wind.wav", 220, 2.0);
  SetRow(kSoundBgm, 1, "theme.wav", 80);
  WriteMap("Data/town.map", 6, 4, 0, {});
  // Music 1 is the sound row set above, with its volume of 80; -3 takes the background sound from
  // the file text, and it plays at 100.
  MapRow(0, "town.map", {1, -3, 0, -2}, {"", "wind.wav", ""});
  MapRow(1, "town.map", {1, -3, 0, -2}, {"", "wind.wav", ""});
  g_MapState.mapId = 0;
  g_MapState.PlayAutoMusic();
  Updates(2);
  EXPECT_EQ(g_SystemState.current_bgm, 1);
  const int32_t bgs = g_SoundManager.curBgsHandle;
  ASSERT_TRUE(Playing(bgs));
  EXPECT_EQ(CurrentBgmDbVolume, 80);
  EXPECT_EQ(CurrentBgsDbVolume, 100);

  // The next map names the same file: it goes on without a break.
  g_MapState.mapId = 1;
  g_MapState.PlayAutoMusic();
  Updates(10);
  // The same handle proves that the sound was not restarted; Playing alone would also hold after a
  // restart.
  EXPECT_EQ(g_SoundManager.curBgsHandle, bgs);
  EXPECT_TRUE(Playing(bgs));
}

}  // namespace
