#include "game/shell/game_flow.h"

#include <algorithm>
#include <array>
#include <utility>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/debug/debug_window.h"
#include "game/debug/function_keys.h"
#include "game/debug/title_info.h"
#include "game/download/downloader.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/picture/graphic_registry.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_update.h"
#include "game/picture/screen_mask.h"
#include "game/script/event_interpreter.h"
#include "game/script/screen_effects.h"
#include "game/script/script_program.h"
#include "game/shell/frame_pacer.h"
#include "game/shell/input_state.h"
#include "game/shell/loading_screen.h"
#include "game/shell/map_scene.h"
#include "game/shell/new_game.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/shell/tour_frames.h"
#include "game/sound/midi_library.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_manager.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "game/text/choice_window.h"
#include "game/text/message_window.h"
#include "game/text/text_resources.h"
#include "library/base/clock.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/graphics/screen_flip.h"
#include "library/sound/sound_handle.h"

namespace {

struct FrameLoopState {
  /// The main interpreter: it starts the events that ask to run and holds the event-start lock while one runs.
  Game_EventInterpreter main_interpreter;
  FramePacer pacer{SystemPacerClock()};
  bool drew_last_frame = false;
  size_t event_time_slot = 0;
  int32_t frames_since_draw = 0;
};

[[nodiscard]] FrameLoopState& Loop() {
  static FrameLoopState state;
  return state;
}

[[nodiscard]] std::string BasicDataPath(const char* name) { return DataFolderPath + "BasicData/" + name; }

// The sound channels start over: everything stops, the handles go, and a new manager reads its lists.
void ResetSound() {
  for (const int32_t kind : {kSoundBgm, kSoundBgs, kSoundSe}) g_SoundManager.Play(kind, kNoSound, 0, 0, -1);
  for (int i = 0; i < 3; ++i) g_SoundManager.UpdateFades();
  (void)ReZev::DeleteAllSoundMemHandles();  // refused only before the sound system starts, with no handles
  g_SoundManager = Game_SoundManager{};
  (void)g_SoundManager.InitSoundLists();  // always 1
  g_SoundManager.UpdateFades();
  for (int32_t kind = 0; kind < kSoundKindCount; ++kind) {
    SoundRowCount[static_cast<size_t>(kind)] = GetDatabaseDataCount(g_SystemDatabase, kind + 1) - kSpareSoundRows;
    SoundSpareCursor[static_cast<size_t>(kind)] = 0;
  }
}

[[nodiscard]] bool ReportDataFailure(const std::string& path) {
  ShowStartUpError(
      FormatMessage(GetLocalizedText(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s"),
                    (GameFolderPath + path).c_str()));
  return false;
}

void RunInterpreters(Game_EventInterpreter& main) {
  if (!main.IsRunning()) (void)main.StartNextEvent();  // one that starts runs in the update below
  main.Update();
  UpdateParallelCommonEvents();
}

// The text windows close and every picture goes with its images; the screen mask starts empty.
void ClearWindowsAndPictures() {
  CloseMessageWindow();
  CloseChoiceWindow();
  g_PictureList.Clear(/*releaseImages=*/true);
  g_ScreenMask.ResetScreenMask();
  ResetScreenEffects();
}

}  // namespace

bool RunResetPass(bool first_pass) {
  LogStartUpProgress(u"タイトル処理開始\n");
  FadeInLoadingScreen();
  g_MapScene.Release();
  ClearWindowsAndPictures();
  (void)DeleteAllGraphic();        // always true
  (void)ReZev::DeleteAllGraphs();  // -1 only before graphs start: nothing to delete.

  const std::string game_dat = BasicDataPath("Game.dat");
  if (!LoadBasicGameData(g_BasicGameData, game_dat)) return ReportDataFailure(game_dat);
  ApplyBasicDataSettings();
  const std::string common = BasicDataPath("CommonEvent.dat");
  if (!LoadCommonEventData(g_CommonEvents, common)) return ReportDataFailure(common);
  OptimizeCommonEvents();
  if ((!first_pass || TestPlayMode) && !LoadAllDatabases(DataFolderPath, false)) {
    return ReportDataFailure(BasicDataPath(""));
  }
  ResetSound();
  SetupFontFamily();
  LoadIconGraphics();
  LoadMessageCursorGraphic();
  LoadWindowSkinGraphics();
  g_VariableStore.StartNewGame(g_SystemDatabase);
  g_SystemState = NewGameSystemState();
  // The registry was emptied above: a layer that kept its index would draw whatever entry now has it.
  g_MapScene.ForgetScrollLayerSettings();
  g_MapScene.ResetFogParallax();
  g_Player = Game_Player{};
  g_MapState = Game_MapState{};
  const std::string tilesets = BasicDataPath("TileSetData.dat");
  if (!LoadTilesetData(g_Tilesets, tilesets)) return ReportDataFailure(tilesets);
  ResetPending = 0;
  g_FrameState.reload_pending = false;
  g_FrameState.ClearScreenAfterReload = false;

  Loop().main_interpreter.Clear();
  Loop().main_interpreter.Setup(/*auto_run=*/true);
  const bool started = StartNewGame();
  if (!started) {
    const std::string map_file = GetDatabaseString(g_SystemDatabase, 0, g_BasicGameData.values[kStartMapValue], 0);
    ShowStartUpError(
        FormatMessage(GetLocalizedText(u"マップファイル %s がありません"), (DataFolderFullPath + map_file).c_str()));
  }
  FadeOutLoadingScreen();
  Loop().pacer.Restart();
  Loop().drew_last_frame = false;
  return started;
}

namespace {

/// One game frame after the input: a return to the title or a map change that cannot be made ends it at once
/// (false); otherwise a pending load, the download poll, the reload's rebuild, the updates in their order and the
/// drawing, when `on_time` and the frame skip allow it.
[[nodiscard]] bool ProcessGameFrame(FrameLoopState& loop, bool on_time) {
  if (ResetPending != 0) {
    // Back to the title: the music and the effects stop, and every sound not in use goes.
    MidiStop();
    g_SoundManager.StopSoundEffects(0);
    (void)g_SoundManager.ReleaseIdleSounds(true);  // always true
    g_ScreenState.scene_number = kSceneReset;
    return false;
  }
  if (g_MapScene.TransferPending() && !g_MapScene.ApplyPendingTransfer()) return false;
  if (g_SaveManager.LoadPending()) {
    // A script loaded a game: it replaces this one before anything runs, with the scripts starting afresh.
    g_MapScene.Release();
    loop.main_interpreter.Clear();
    ResetScreenEffects();
    (void)g_SaveManager.ApplyPendingLoad();  // A load is pending: it is applied.
    g_MapScene.ForgetScrollLayerSettings();
    if (g_ScreenState.scene_number == kSceneQuit) return false;
    loop.main_interpreter.Setup(/*auto_run=*/true);
    g_MapScene.Build();
  }

  g_Downloader.Poll();  // A finished download's text is there before the scripts run.

  // The data were reloaded: the map scene is made anew for the map as it was set up again.
  const bool reloaded = std::exchange(g_FrameState.reload_pending, false);
  if (reloaded) {
    g_MapScene.Release();
    g_MapScene.Build();
  }

  // Updates: the map and its events, the scripts, the player and the scroll layers, then the sound.
  const uint64_t updates_began = ReZev::GetMicroSecondCounter();
  g_SceneFlags.resynchronising = reloaded ? 1 : 0;
  g_MapScene.UpdateMap();
  g_SceneFlags.resynchronising = 0;
  if (reloaded && std::exchange(g_FrameState.ClearScreenAfterReload, false)) {
    // The back screen is a draw target whenever graphics run.
    (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::ClearDrawTargetAll();
    (void)ReZev::FlipScreen();  // A flip that cannot show waits for the next frame.
  }
  RunInterpreters(loop.main_interpreter);
  g_MapScene.UpdateParty();
  // After every event has run: the windows answer the keys, then the pictures move on.
  UpdateChoiceWindow();
  UpdateMessageWindow();
  UpdateAllPictures();
  UpdateScreenEffects();
  g_SoundManager.UpdateFades();
  g_FrameState.event_times_us[loop.event_time_slot] = ReZev::GetMicroSecondCounter() - updates_began;
  loop.event_time_slot = (loop.event_time_slot + 1) % std::size(g_FrameState.event_times_us);

  // The tileset changed, or the graphics came back after a device reset: the tiles load theirs again.
  if (g_ScreenState.tile_refresh_request != 0) {
    g_ScreenState.tile_refresh_request = 0;
    g_MapScene.RefreshTiles();
  }

  const int32_t skip = std::clamp(g_FrameState.frame_skip, 0, 2);
  const bool draw = on_time && loop.frames_since_draw >= skip;
  if (draw) {
    // The back screen is a draw target whenever graphics run.
    (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::ClearDrawTargetAll();
    g_MapScene.Draw();
    UpdateTitleInfo();
    WriteTourShots();
    loop.frames_since_draw = 0;
  } else {
    ++loop.frames_since_draw;
  }
  loop.drew_last_frame = draw;
  return true;
}

}  // namespace

void RunFrameLoopScene() {
  FrameLoopState& loop = Loop();
  // The frame-skip setting draws one frame in (setting + 1); a late frame may skip on its own as well.
  const bool on_time =
      TourFramesRunning() || loop.pacer.WaitNextFrame(UpdateFrameCounter(false), g_GameSettings.frames_per_update);
  g_FrameState.last_frame_us = loop.pacer.last_frame_us();
  if (loop.drew_last_frame) (void)ReZev::FlipScreen();  // A flip that cannot show waits for the next frame.
  UpdateInputState();
  EndTourFrameInput();
  if (!ProcessGameFrame(loop, on_time)) return;
  const bool drew = loop.drew_last_frame;

  {
    const DebugKeysSafePoint safe_point;  // No command runs here, so the reload and the reset may tear down.
    HandleDebugKeys();
  }
  RefreshDebugWindow();
  (void)UpdateFrameCounter(drew);  // counts the frame; the rate is read where it is shown
}

Game_EventInterpreter& MainInterpreter() { return Loop().main_interpreter; }

const std::array<void (*)(), 2> SceneTable = {DoNothing, RunFrameLoopScene};

void EndFrameLoop() {
  EndTourFrames();
  Loop().main_interpreter.Clear();
  g_MapScene.Release();
  ClearWindowsAndPictures();
  (void)DeleteAllGraphic();  // always true
}
