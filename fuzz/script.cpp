// Scripts come from data files that anyone can edit: a list of commands read from the input runs in the main
// interpreter, with the game's windows, pictures, screen effects and map, for a few hundred frames drawn on a
// software screen. Whatever the commands say, nothing reads or writes outside what it owns and every frame ends.
//
// The input is a common-event body (a list of common events), or a whole common-event or map file, whose scripts
// all become common events (a map's followed by the game's own, which they call). The sample game's data, when the
// run's folder holds it in "Data/", is the game the scripts run in; without it they run in an empty one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/data_envelope.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/foundation/data_scramble.h"
#include "game/foundation/globals.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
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

namespace {

constexpr int kFrames = 240;
constexpr int kScreenWidth = 320;  // The smallest screen a game may ask for keeps the frames quick.
constexpr int kScreenHeight = 240;
constexpr size_t kMostCommands = 4096;  // Keeps one input's frames short.

bool g_HasGame = false;
std::vector<CommonEventData> g_GameCommonEvents;  // The sample game's, which its maps' scripts call by name.

// The library in software, and the sample game's data when there is some.
bool StartGame() {
  static int window = 0;
  ReZev::g_WindowModuleState.main_window = &window;
  ReZev::g_WindowModuleState.windowed = 1;
  if (ReZev::SetUseHardwareDrawing(0) != 0) return false;
  ReZev::SetMainScreenSizeValue(kScreenWidth, kScreenHeight);
  ReZev::g_GraphicsSystem.colorBits = 32;
  ReZev::MemImg_SetScreenColorType(1);
  if (ReZev::InitializeGraphics() != 0) return false;
  // Sound on the quiet output where there is one; a game without it shows its sound errors and plays on.
  ReZev::StartSoundDecoders();
  ReZev::StartSoundSystem();
  std::atexit([] {
    ReZev::EndSoundSystem();
    ReZev::EndSoundDecoders();
    ReZev::TerminateGraphics();  // With the fonts it brought up.
  });
  g_GameSettings.message_language = 0;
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
  g_GameSettings.soft_mode = 1;
  InstallInterpreterSources();
  InstallScreenServices();
  InstallTextSources();
  // The sound lists, as a reset reads them.
  g_SoundManager.InitSoundLists();
  for (int32_t kind = 0; kind < kSoundKindCount; ++kind) {
    SoundRowCount[static_cast<size_t>(kind)] = GetDatabaseDataCount(g_SystemDatabase, kind + 1) - kSpareSoundRows;
  }
  SetupFontFamily();
  LoadIconGraphics();
  LoadMessageCursorGraphic();
  LoadWindowSkinGraphics();
  ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);
  return true;
}

void AddScripts(std::vector<CommonEventData>& events, const MapData& map) {
  for (const MapEventData& event : map.events) {
    for (const EventPageData& page : event.pages) {
      CommonEventData common;
      common.name = event.name;
      common.commands = page.commands;
      events.push_back(std::move(common));
    }
  }
}

// The scripts of the input, or false when it holds none.
bool ReadScripts(std::span<const uint8_t> data, std::vector<CommonEventData>& events) {
  std::vector<std::byte> bytes(data.size());
  if (!bytes.empty()) std::memcpy(bytes.data(), data.data(), data.size());
  const std::string_view head{reinterpret_cast<const char*>(data.data()),
                              std::min(data.size(), kEnvelopeSignatureSize)};
  const bool common_file = head == envelope_signature::kCommonEvents;
  const bool map_file = head == envelope_signature::kMap;
  size_t body = 0;
  if ((common_file || map_file) && bytes.size() >= kEnvelopeHeaderSize) {
    // A whole file: the body unscrambled with the header's keys, the byte sum left unchecked.
    auto* raw = reinterpret_cast<uint8_t*>(bytes.data());
    const uint8_t keys[3] = {raw[6], raw[7], raw[8]};
    ScrambleAndCheckData({raw, bytes.size()}, static_cast<int32_t>(kEnvelopeHeaderSize),
                         static_cast<int32_t>(bytes.size()), 3, keys, kCheckNone, nullptr, {});
    body = kEnvelopeHeaderSize;
  }
  ReZev::ByteReader in{std::span<const std::byte>{bytes}.subspan(body)};
  RecordReader reader{in};
  if (map_file && body != 0) {
    MapData map;
    if (!ReadMapBody(reader, map)) return false;
    AddScripts(events, map);
    events.insert(events.end(), g_GameCommonEvents.begin(), g_GameCommonEvents.end());
  } else {
    reader(events);
    if (!reader.Ok()) return false;
  }
  size_t commands = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    events[i].number = static_cast<int32_t>(i);
    for (EventCommand& command : events[i].commands) {
      // No run reaches the network or the desktop's browser: a download waits a frame instead.
      if (!command.numbers.empty() && command.numbers[0] == kCommandDownload) command.numbers = {kCommandWait, 1, 1};
    }
    commands += events[i].commands.size();
  }
  return !events.empty() && commands <= kMostCommands;
}

// A new game, as a reset makes one.
void NewGame() {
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
  if (g_HasGame) StartNewGame();
}

void EndGame(Game_EventInterpreter& main) {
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

// One frame of the frame loop, without its pacing, flip and keys; false when the game left the frame loop.
bool RunFrame(Game_EventInterpreter& main) {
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
  if (!main.IsRunning()) main.StartNextEvent();
  main.Update();
  UpdateParallelCommonEvents();
  g_MapScene.UpdateParty();
  UpdateChoiceWindow();
  UpdateMessageWindow();
  UpdateAllPictures();
  UpdateScreenEffects();
  g_SoundManager.UpdateFades();
  ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);
  ReZev::ClearDrawTargetAll();
  g_MapScene.Draw();
  return true;
}

}  // namespace

// The game keeps its caches (fonts, sounds, pictures' images) from one input to the next, as it does from one
// script to the next, so nothing that lives on is a leak.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = StartGame();
  if (!started) return 0;
  std::vector<CommonEventData> events;
  if (!ReadScripts({data, size}, events)) return 0;

  NewGame();
  g_CommonEvents = std::move(events);
  OptimizeCommonEvents();
  Game_EventInterpreter main;
  main.Setup(/*auto_run=*/true);
  (void)main.SetupCommonEvent(0);  // There is at least one common event.
  for (int frame = 0; frame < kFrames; ++frame) {
    // The player confirms in every frame, so that an error screen, which reads no keys without a window, goes at
    // once; now and then the player also cancels or holds a direction.
    g_InputState = {};
    g_InputState.confirm_pressed = g_InputState.confirm_held = true;
    g_InputState.cancel_pressed = frame % 29 == 28;
    g_InputState.direction4 = frame % 37 < 4 ? 2 + 2 * (frame % 4) : 5;
    if (!RunFrame(main)) break;
  }
  EndGame(main);
  return 0;
}
