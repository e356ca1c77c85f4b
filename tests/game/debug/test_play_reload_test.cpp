// The data reload of test play: the edited files come into the running game, the sound starts afresh, and a file
// that cannot be read leaves the game with what it had.
#include "game/debug/test_play_reload.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "game/data/data_envelope.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/map/map_state.h"
#include "game/picture/graphic_registry.h"
#include "game/script/event_interpreter.h"
#include "game/shell/game_flow.h"
#include "game/sound/midi_library.h"
#include "game/sound/sound_fixture.h"

namespace {

using sound_test::GameSound;

class ReloadSound : public GameSound {};

TEST_F(ReloadSound, TheSameMusicStartsAgainAndTheSoundRowsAreCountedAgain) {
  Tone("theme.ogg", 440, 3.0);
  Tone("wind.ogg", 220, 3.0);
  SetRow(kSoundBgm, 1, "theme.ogg");
  SetRow(kSoundBgs, 2, "wind.ogg");
  g_SoundManager.Play(kSoundBgm, 1, 0, 0, -1);
  g_SoundManager.Play(kSoundBgs, 2, 0, 0, -1);
  Updates(2);
  const int32_t before = Handle(kSoundBgm, 1);
  ASSERT_TRUE(Playing(before));

  // The reloaded database has one more music row.
  auto& music = g_SystemDatabase.types[kSoundBgm + 1];
  music.rows.push_back(music.rows.back());
  static int midi_stops = 0;
  midi_stops = 0;
  MidiPlayerEntryPoints.stop = [](int32_t) { ++midi_stops; };
  StopAndResetGameSound();
  EXPECT_EQ(midi_stops, 1);  // A MIDI song stops too.
  EXPECT_TRUE(Deleted(before));
  EXPECT_FALSE(Playing(Handle(kSoundBgs, 2)));
  EXPECT_EQ(SoundRowCount[kSoundBgm], sound_test::kRows + 1);
  EXPECT_EQ(SoundRowCount[kSoundBgs], sound_test::kRows);

  // The map asks for the same music as before: it plays from the start on a new handle.
  g_SoundManager.Play(kSoundBgm, 1, 0, 0, -1);
  Updates(2);
  const int32_t after = Handle(kSoundBgm, 1);
  EXPECT_NE(after, 0);
  EXPECT_TRUE(Playing(after));
}

constexpr int32_t kMapType = 0;
constexpr std::array<uint8_t, 3> kNoKeys{};

/// A game on map 0 ("town.map") whose databases live only in memory: their files are missing from the data folder.
class TestPlayReload : public GameSound {
 protected:
  void SetUp() override {
    GameSound::SetUp();
    g_ScreenState.scene_number = kSceneReset;  // The error screen stays away: it would wait for a player.
    g_GameSettings.tile_size = 32;
    auto& maps = g_SystemDatabase.types[kMapType];
    maps.info.item_ids = {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003};
    maps.info.number_defaults = {0, 0, 0, 0, 0, 0, 0, 0};
    maps.info.string_defaults = {"", "", "", ""};
    maps.rows.resize(1);
    maps.rows[0].strings = {"town.map", "", "", ""};
    maps.rows[0].numbers = {-2, -2, 0, 0};  // No music of its own.
    g_UserDatabase = Database{kUserDatabase};
    g_UserDatabase.types.resize(2);
    g_UserDatabase.types[1].rows.resize(3);
    g_VariableDatabase = Database{kVariableDatabase};
    g_VariableDatabase.types.resize(1);
    g_VariableDatabase.types[0].rows.resize(7);
    g_Tilesets = InitTilesetList();
    g_CommonEvents.assign(1, CommonEventData{});
    g_MapState.Reset();
    std::filesystem::create_directories("Data/BasicData");
  }
  void TearDown() override {
    MainInterpreter().Clear();
    g_MapState.Reset();
    g_Tilesets = InitTilesetList();
    g_CommonEvents.assign(1, CommonEventData{});
    GameSound::TearDown();
  }

  static void WriteMap(int32_t width) {
    MapData map = InitMapData();
    map.width = width;
    map.height = 4;
    map.cells.assign(static_cast<size_t>(3 * width * map.height), 7);
    test::WriteFile("Data/town.map", SealDataEnvelope(envelope_signature::kMap, WriteMapBody(map), kNoKeys));
  }

  static void WriteCommonEvents(const std::vector<CommonEventData>& events) {
    test::WriteFile("Data/BasicData/CommonEvent.dat",
                    SealDataEnvelope(envelope_signature::kCommonEvents, WriteCommonEventBody(events), kNoKeys));
  }
};

TEST_F(TestPlayReload, TheEditedMapAndCommonEventsComeInAtTheSameScrollAndTheDatabasesStay) {
  WriteMap(6);
  g_MapState.Setup(0);
  ASSERT_EQ(g_MapState.GetWidth(), 6);
  g_MapState.scrollX = 40;
  g_MapState.scrollY = 24;
  MainInterpreter().Setup(0, {EventCommand{}, EventCommand{}}, 1, -1, 0);

  // The author widens the map and adds a parallel common event; the database files are unreadable.
  WriteMap(9);
  std::vector<CommonEventData> events(3);
  events[2].condition = 3;  // Always parallel.
  events[2].commands = {EventCommand{}, EventCommand{}};
  WriteCommonEvents(events);
  ReloadTestPlayData();

  EXPECT_EQ(g_MapState.GetWidth(), 9);
  EXPECT_EQ(g_MapState.scrollX, 40);
  EXPECT_EQ(g_MapState.scrollY, 24);
  EXPECT_EQ(g_CommonEvents.size(), 3u);
  ASSERT_EQ(g_MapState.parallelCommons.size(), 1u);
  EXPECT_EQ(g_MapState.parallelCommons[0].commonIndex, 2);
  EXPECT_FALSE(MainInterpreter().IsRunning());  // The script that ran is gone.
  EXPECT_EQ(MainInterpreter().map_event, -1);
  // Databases that could not be read again are those the game had; the variable database is never read.
  EXPECT_EQ(g_SystemDatabase.types.size(), 4u);
  EXPECT_EQ(g_SystemDatabase.types[kMapType].rows.size(), 1u);
  EXPECT_EQ(g_UserDatabase.types[1].rows.size(), 3u);
  EXPECT_EQ(g_VariableDatabase.types[0].rows.size(), 7u);
}

// The edited images come in with the edited map: nothing the game had registered is kept.
TEST_F(TestPlayReload, KeepsNoGraphicOfTheGameThatRan) {
  WriteMap(6);
  g_MapState.Setup(0);
  GraphicRegistry& registry = g_GraphicRegistry;
  registry.nameToIndex["stale.png"] = static_cast<int32_t>(registry.handleLists.size());
  registry.handleLists.push_back({-1});
  registry.columnCounts.push_back(1);
  registry.rowCounts.push_back(1);
  ReloadTestPlayData();
  EXPECT_EQ(registry.Find("stale.png"), nullptr);
}

TEST_F(TestPlayReload, AnEmptyCommonEventListKeepsOneEventWhenItsFileCannotBeRead) {
  WriteMap(6);
  std::filesystem::remove("Data/BasicData/CommonEvent.dat");
  g_CommonEvents.clear();
  ReloadTestPlayData();
  ASSERT_EQ(g_CommonEvents.size(), 1u);
  EXPECT_EQ(g_CommonEvents[0].number, 0);
}

}  // namespace
