#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/sound/midi_library.h"
#include "game/sound/sound_manager.h"
#include "game/state/last_error.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_play.h"
#include "support/files.h"

namespace sound_test {

constexpr int32_t kRows = 4;  // the database's own rows of each sound type; ten spare rows follow

/// A game whose system database has rows 0..3 in each sound type (file, volume, tempo, item 3), its sounds in
/// "Data/" below the scratch folder, and the library's sound on SDL's disk output.
class GameSound : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    ASSERT_EQ(ReZev::StartSoundSystem(), 0);
    g_GameSettings.se_and_bgm = 3;
    g_GameSettings.frames_per_update = 1;
    g_GameSettings.message_language = 1;
    g_BasicGameData.version = 250;
    g_ScreenState.scene_number = kSceneFrameLoop;  // the error screen shows, and the player confirms it at once
    g_InputState = {};
    g_InputState.confirm_pressed = true;
    ResetPending = 0;
    DataFolderPath = "Data/";
    DataFolderFullPath = std::filesystem::current_path().string() + "/Data/";
    g_SystemState = Game_SystemState{};
    MidiPlayerEntryPoints = {};
    MidiAvailable = 1;
    MidiPaused = false;
    BuildDatabase();
    g_SoundManager = Game_SoundManager{};
    (void)g_SoundManager.InitSoundLists();  // always 1
    for (int kind = 0; kind < kSoundKindCount; ++kind) {
      SoundRowCount[kind] = kRows;
      SoundSpareCursor[kind] = 0;
    }
  }
  void TearDown() override {
    g_SoundManager = Game_SoundManager{};
    (void)ReZev::EndSoundSystem();  // ends what the fixture started
  }

  static void BuildDatabase() {
    g_SystemDatabase = Database{kSystemDatabase};
    g_SystemDatabase.types.resize(4);
    for (int type = 1; type <= 3; ++type) {
      auto& info = g_SystemDatabase.types[type].info;
      info.item_ids = {2000, 1000, 1001, 1002};
      info.item_names = {"file", "volume", "tempo", "loop"};
      info.number_defaults = {0, 0, 0};
      info.string_defaults = {""};
      g_SystemDatabase.types[type].rows.assign(kRows + kSpareSoundRows, DefaultDatabaseRow(info));
    }
  }

  /// Row `id` of the kind's type.
  static void SetRow(int kind, int id, const std::string& file, int volume = 0, int tempo = 0, int item3 = 0) {
    auto& row = g_SystemDatabase.types[kind + 1].rows[id];
    row.strings[0] = file;
    row.numbers = {volume, tempo, item3};
  }

  /// A sine tone written by ffmpeg into the data folder.
  static void Tone(const std::string& name, int hz, double seconds, const std::string& extra = "") {
    std::filesystem::create_directories("Data");
    test::RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=" + std::to_string(hz) +
                     ":sample_rate=22050:duration=" + std::to_string(seconds) + "' " + extra + " 'Data/" + name + "'");
  }

  static int32_t Handle(int kind, int id) { return g_SoundManager.HandleOf(kind, id); }
  static bool Playing(int32_t handle) { return ReZev::CheckSoundMemPlaying(handle) == 1; }
  static bool Deleted(int32_t handle) { return ReZev::CheckSoundMemPlaying(handle) == -1; }

  /// The library volume (0..255) that a handle was last given, read back through a reference handle.
  static int LibraryVolumeOf(int32_t handle) {
    const int level = ReZev::GetSoundMemChannelVolume(0, handle);
    for (int v = 0; v <= 255; ++v) {
      if (ReZev::SetSoundMemVolume255(v, Reference()) != 0) return -1;
      if (ReZev::GetSoundMemChannelVolume(0, Reference()) == level) return v;
    }
    return -1;
  }

  static void Updates(int count) {
    for (int i = 0; i < count; ++i) g_SoundManager.UpdateFades();
  }

  static std::string ErrorLog() {
    return std::filesystem::exists("Game_ErrorLog.txt") ? test::ReadText("Game_ErrorLog.txt") : "";
  }

 private:
  static int32_t Reference() {
    static int32_t reference = -1;
    if (ReZev::CheckSoundMemPlaying(reference) == -1) {
      std::filesystem::create_directories("ref");
      test::RunCommand(
          "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=100:sample_rate=8000:duration=0.1' "
          "ref/ref.wav");
      const auto image = test::ReadFile("ref/ref.wav");
      reference = ReZev::LoadSoundMemFromMemImage(image.data(), static_cast<int64_t>(image.size()));
    }
    return reference;
  }
};

}  // namespace sound_test
