// Saves from the outside, loaded into the running game: the snapshot is applied as a script's load applies it, the
// map is set up from the file it names, the pictures fetch their images, the music and fonts come back, and a few
// frames are updated and drawn on a software screen, so that every name the save holds is opened or refused.
// Whatever the save says, nothing reads or writes outside what it owns and every frame ends.
//
// The input is a save file (it starts as one does, and is read through its header, keys and check byte), or else
// a save body: its first byte picks the version from the oldest on, its second whether the texts are UTF-8. The
// sample game's data, when the run's folder holds it in "Data/", is the game the save is loaded into.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "fuzzed_game.h"
#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/data/tileset.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/picture/graphic_registry.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_update.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/script/screen_effects.h"
#include "game/shell/input_state.h"
#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/save_snapshot.h"
#include "game/state/save_stream.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "game/text/choice_window.h"
#include "game/text/message_window.h"
#include "game/text/text_resources.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "library/window/window_state.h"

namespace {

constexpr int kFrames = 8;

// The input as a snapshot, or false when it reads as none.
bool ReadSave(const uint8_t* data, size_t size, Game_SaveSnapshot& snapshot) {
  namespace fs = std::filesystem;
  if (std::string_view{reinterpret_cast<const char*>(data), size}.starts_with("ZSAVE")) {
    {
      std::ofstream{"fuzz.sav", std::ios::binary}.write(reinterpret_cast<const char*>(data),
                                                        static_cast<std::streamsize>(size));
    }
    const bool read = g_SaveManager.ReadSnapshot("fuzz.sav", snapshot) == SaveResult::kDone;
    // A refused save is set aside under a new name; those go, so that the names do not pile up.
    for (const auto& entry : fs::directory_iterator{fs::current_path()}) {
      if (entry.path().filename().string().starts_with("fuzz.sav")) fs::remove(entry.path());
    }
    return read;
  }
  if (size < 2) return false;
  const auto version = static_cast<int16_t>(kSaveFormatVersion - data[0] % 50);
  std::vector<std::byte> body(size - 2);
  if (!body.empty()) std::memcpy(body.data(), data + 2, body.size());
  return snapshot.Parse(std::move(body), version, (data[1] & 1) != 0) != 0;
}

// A game loaded over the running one, as the frame loop applies a pending load.
void ApplyLoad(Game_EventInterpreter& main, Game_SaveSnapshot& snapshot) {
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_MapScene.Release();
  main.Clear();
  ResetScreenEffects();
  (void)ApplySaveSnapshot(snapshot);
  g_MapScene.ForgetScrollLayerSettings();
  main.Setup(/*auto_run=*/true);
  g_MapScene.Build();
}

// One frame of the frame loop without its scripts' own commands, pacing, flip and keys; false when the game left
// the frame loop or the frame's draw would end the program.
bool RunFrame() {
  if (g_ScreenState.scene_number != kSceneFrameLoop) return false;
  if (g_MapScene.TransferPending() && !g_MapScene.ApplyPendingTransfer()) return false;
  g_MapScene.UpdateMap();
  return fuzzed_game::UpdateAndDrawAfterScripts();
}

void EndGame(Game_EventInterpreter& main) {
  main.Clear();
  for (const int32_t kind : {kSoundBgm, kSoundBgs, kSoundSe}) g_SoundManager.Play(kind, kNoSound, 0, 0, -1);
  g_SoundManager.UpdateFades();
  CloseMessageWindow();
  CloseChoiceWindow();
  g_PictureList.Clear(/*releaseImages=*/true);
  ResetScreenEffects();
  g_MapScene.Release();
  (void)DeleteAllGraphic();  // always true
  g_MapState = Game_MapState{};
  g_Player = Game_Player{};
}

}  // namespace

// The game keeps its caches (fonts, sounds) from one input to the next, as it does from one load to the next.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = fuzzed_game::StartGame(fuzzed_game::Renderer::Software);
  if (!started) return 0;
  Game_SaveSnapshot snapshot;
  if (!ReadSave(data, size, snapshot)) return 0;

  // The player confirms while the save is applied and in every frame, so that an error screen, which reads no keys
  // without a window, goes at once.
  auto confirm = [] {
    g_InputState = {};
    g_InputState.confirm_pressed = g_InputState.confirm_held = true;
  };
  Game_EventInterpreter main;
  confirm();
  ApplyLoad(main, snapshot);
  if (g_PictureList.count != static_cast<int32_t>(g_PictureList.pictures.size())) std::abort();
  for (int frame = 0; frame < kFrames; ++frame) {
    confirm();
    if (!RunFrame()) break;
  }
  EndGame(main);
  return 0;
}
