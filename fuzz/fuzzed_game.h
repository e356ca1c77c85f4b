// The game that the script targets run their command lists in: the library on one renderer with a small screen,
// the sample game's data when the run's folder holds it in "Data/" (else an empty game), and the frame loop's
// steps without its pacing, flip and keys.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/map/tile_map.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_update.h"
#include "game/picture/screen_mask.h"
#include "game/script/command_codes.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/script/screen_effects.h"
#include "game/script/script_program.h"
#include "game/shell/input_state.h"
#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "game/text/choice_window.h"
#include "game/text/message_window.h"
#include "game/text/text_resources.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/graphics_system.h"
#include "library/graphics/mem_img.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_handle.h"
#include "library/window/window_state.h"

namespace fuzzed_game {

inline constexpr int kFrames = 240;
inline constexpr int kScreenWidth = 320;  // The smallest screen a game may ask for keeps the frames quick.
inline constexpr int kScreenHeight = 240;

/// The renderer a run draws with: `SetGraphicsDeviceKind`'s value, or software.
enum class Renderer { Software, Direct3D9, Direct3D11 };

inline bool g_HasGame = false;
inline std::vector<CommonEventData> g_GameCommonEvents;  // The sample game's, which its maps' scripts call by name.

/// Starts the library on `renderer` and loads the sample game's data when there is some; false when the
/// graphics would not start.
inline bool StartGame(Renderer renderer) {
  static int window = 0;
  ReZev::g_WindowModuleState.main_window = &window;
  ReZev::g_WindowModuleState.windowed = 1;
  if (renderer == Renderer::Software) {
    if (ReZev::SetUseHardwareDrawing(0) != 0) return false;
  } else if (ReZev::SetGraphicsDeviceKind(renderer == Renderer::Direct3D9 ? 1 : 3) != 0) {
    return false;
  }
  (void)ReZev::SetMainScreenSizeValue(kScreenWidth, kScreenHeight);  // A store: always 0.
  ReZev::g_GraphicsSystem.colorBits = 32;
  (void)ReZev::MemImg_SetScreenColorType(1);  // A store: always 0.
  if (ReZev::InitializeGraphics() != 0) return false;
  // Sound on the quiet output where there is one; a game without it shows its sound errors and plays on.
  (void)ReZev::StartSoundDecoders();  // always 0
  (void)ReZev::StartSoundSystem();    // without a sound output the game plays on silent, as said above
  std::atexit([] {
    (void)ReZev::EndSoundSystem();     // the process ends either way
    (void)ReZev::EndSoundDecoders();   // always 0
    (void)ReZev::TerminateGraphics();  // With the fonts it brought up; always 0.
  });
  SetMessageLanguage(0);
  g_GameSettings.charset_index = 1;
  g_HasGame = std::filesystem::exists("Data/BasicData/Game.dat") &&
              LoadBasicGameData(g_BasicGameData, "Data/BasicData/Game.dat") && LoadAllDatabases("Data/", false) &&
              LoadTilesetData(g_Tilesets, "Data/BasicData/TileSetData.dat");
  if (g_HasGame) {
    ApplyBasicDataSettings();
    (void)LoadCommonEventData(g_GameCommonEvents, "Data/BasicData/CommonEvent.dat");
  }
  g_GameSettings.screen_width = kScreenWidth;
  g_GameSettings.screen_height = kScreenHeight;
  g_GameSettings.screen_scale = 1;
  g_GameSettings.soft_mode = renderer == Renderer::Software ? 1 : 0;
  InstallInterpreterSources();
  InstallScreenServices();
  InstallTextSources();
  // The sound lists, as a reset reads them.
  (void)g_SoundManager.InitSoundLists();  // always true
  for (int32_t kind = 0; kind < kSoundKindCount; ++kind) {
    SoundRowCount[static_cast<size_t>(kind)] = GetDatabaseDataCount(g_SystemDatabase, kind + 1) - kSpareSoundRows;
  }
  SetupFontFamily();
  LoadIconGraphics();
  LoadMessageCursorGraphic();
  LoadWindowSkinGraphics();
  (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);  // The back screen is a draw target once graphics run.
  return true;
}

/// No run reaches the network or the desktop's browser: a download waits a frame instead.
inline void Disarm(std::vector<CommonEventData>& events) {
  for (CommonEventData& event : events) {
    for (EventCommand& command : event.commands) {
      if (!command.numbers.empty() && command.numbers[0] == kCommandDownload) command.numbers = {kCommandWait, 1, 1};
    }
  }
}

// A new game, as a reset makes one.
inline void NewGame() {
  if (g_HasGame) {
    g_VariableStore.StartNewGame(g_SystemDatabase);
  } else {
    g_VariableStore.Resize(100, {10}, 20);
  }
  g_SystemState = NewGameSystemState();
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_Player = Game_Player{};
  g_MapState = Game_MapState{};
  ResetPending = 0;
  CommandsThisFrame = 0;
  // A start map that does not load leaves the game without a map, which the frames walk as well.
  if (g_HasGame) (void)StartNewGame();
}

inline void EndGame(Game_EventInterpreter& main) {
  main.Clear();
  for (const int32_t kind : {kSoundBgm, kSoundBgs, kSoundSe}) g_SoundManager.Play(kind, kNoSound, 0, 0, -1);
  g_SoundManager.UpdateFades();
  CloseMessageWindow();
  CloseChoiceWindow();
  g_PictureList.Clear(/*releaseImages=*/true);
  g_ScreenMask.ResetScreenMask();
  ResetScreenEffects();
  g_MapScene.Release();
  g_CommonEvents.clear();
  g_CommonEventPrograms.clear();
}

/// Whether the map holds a cell that names no tile. Drawing one in view is the game's designed end: the error
/// screen, then the end of the program, which the fuzzer would take for a crash. So a run asks the tile draw's own
/// rule before each draw and ends its input there instead; it asks of every cell, not only those in view, so that no
/// scroll or wrap can bring one into a draw. The game's code runs unchanged, and a real fault anywhere else still
/// stops the fuzzer.
[[nodiscard]] inline bool MapHoldsCellNamingNoTile() { return std::ranges::any_of(g_MapState.map.cells, NamesNoTile); }

/// The part of a frame after its scripts: the party, the windows, the pictures and effects, the fades, and the
/// drawing of the map scene on a cleared back screen; false, with nothing drawn, when the draw would end the
/// program.
[[nodiscard]] inline bool UpdateAndDrawAfterScripts() {
  g_MapScene.UpdateParty();
  UpdateChoiceWindow();
  UpdateMessageWindow();
  UpdateAllPictures();
  UpdateScreenEffects();
  g_SoundManager.UpdateFades();
  if (MapHoldsCellNamingNoTile()) return false;
  // As in the frame loop: the back screen is a draw target, and a clear that fails leaves only this frame unclean.
  (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);
  (void)ReZev::ClearDrawTargetAll();
  g_MapScene.Draw();
  return true;
}

// One frame of the frame loop, without its pacing, flip and keys; false when the game left the frame loop or the
// frame's draw would end the program.
inline bool RunFrame(Game_EventInterpreter& main) {
  if (ResetPending != 0 || g_ScreenState.scene_number != kSceneFrameLoop) return false;
  if (g_MapScene.TransferPending() && !g_MapScene.ApplyPendingTransfer()) return false;
  if (g_SaveManager.LoadPending()) {
    g_MapScene.Release();
    main.Clear();
    ResetScreenEffects();
    (void)g_SaveManager.ApplyPendingLoad();  // A load is pending: it is applied.
    if (g_ScreenState.scene_number == kSceneQuit) return false;
    main.Setup(/*auto_run=*/true);
    g_MapScene.Build();
  }
  g_MapScene.UpdateMap();
  if (!main.IsRunning()) (void)main.StartNextEvent();  // no event to start is a frame like any other
  main.Update();
  UpdateParallelCommonEvents();
  return UpdateAndDrawAfterScripts();
}

/// Runs `events` as a new game's common events, the first one started at once, for `frames` frames.
inline void PlayScripts(std::vector<CommonEventData> events, int frames = kFrames) {
  for (size_t i = 0; i < events.size(); ++i) events[i].number = static_cast<int32_t>(i);
  Disarm(events);
  NewGame();
  g_CommonEvents = std::move(events);
  OptimizeCommonEvents();
  Game_EventInterpreter main;
  main.Setup(/*auto_run=*/true);
  (void)main.SetupCommonEvent(0);  // There is at least one common event.
  for (int frame = 0; frame < frames; ++frame) {
    // The player confirms in every frame, so that an error screen, which reads no keys without a window, goes at
    // once; now and then the player also cancels or holds a direction.
    g_InputState = {};
    g_InputState.confirm_pressed = g_InputState.confirm_held = true;
    g_InputState.cancel_pressed = frame % 29 == 28;
    g_InputState.direction4 = frame % 37 < 4 ? 2 + 2 * (frame % 4) : 5;
    if (!RunFrame(main)) break;
  }
  EndGame(main);
}

}  // namespace fuzzed_game
