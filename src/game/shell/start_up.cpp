#include "game/shell/start_up.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/data_envelope.h"
#include "game/data/database.h"
#include "game/debug/debug_window.h"
#include "game/debug/function_keys.h"
#include "game/download/downloader.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/map/character_info.h"
#include "game/script/event_interpreter.h"
#include "game/script/screen_effects.h"
#include "game/shell/command_line.h"
#include "game/shell/data_probe.h"
#include "game/shell/game_flow.h"
#include "game/shell/game_ini.h"
#include "game/shell/loading_screen.h"
#include "game/shell/settings.h"
#include "game/shell/tour_frames.h"
#include "game/sound/midi_library.h"
#include "game/sound/sound_manager.h"
#include "game/state/screen_state.h"
#include "game/text/graphics_restore.h"
#include "game/text/text_resources.h"
#include "library/archive/archive_stream.h"
#include "library/base/log.h"
#include "library/graphics/display_info.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_system.h"
#include "library/sound/sound_handle.h"
#include "library/system/library.h"
#include "library/text/char_code.h"
#include "library/window/message_box.h"
#include "library/window/message_queue.h"
#include "library/window/window_control.h"
#include "platform/glyphs/glyph_source.h"
#include "platform/net/proxy_credentials.h"
#include "platform/system/file.h"
#include "platform/window/window.h"

namespace {

constexpr int kUtf8CodePage = 65001;
constexpr int kRefreshRate = 60;
constexpr int32_t kFirstVolumeCurveVersion = 211;
/// The archives are read into memory at start while they fit in this much together.
constexpr int64_t kPreloadBudget = 256ll << 20;
constexpr auto kShutdownPause = std::chrono::milliseconds(100);

// Game.dat option bytes that the shell reads (docs/formats.md).
constexpr size_t kOptionTileSize = 0;
constexpr size_t kOptionScreenSize = 3;
constexpr size_t kOptionFrameRate = 4;
constexpr size_t kOptionWindowScale = 6;
constexpr size_t kOptionColorDepth = 13;
constexpr size_t kOptionLanguage = 16;
constexpr size_t kOptionCharset = 17;
constexpr size_t kOptionTextureFilter = 18;
constexpr size_t kOptionMidi = 19;
constexpr size_t kOptionMidiSecondDevice = 20;
constexpr int32_t kMidiDevice = -1;
constexpr int32_t kMidiSecondDevice = -1100;

struct ScreenSize {
  int32_t width, height;
};
constexpr ScreenSize kScreenSizes[] = {{640, 480}, {800, 600}, {320, 240}, {1024, 768}, {1280, 720}, {960, 540}};

[[nodiscard]] std::string GameIniPath() { return GameFolderPath + "Game.ini"; }

void WriteGameIni() {
  if (SaveGameIni(GameIniPath(), g_GameIni)) return;
  ShowStartUpError(GetLocalizedText(u"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"));
}

void WriteStartGuard(int32_t value) {
  g_GameIni.Start = value;
  WriteGameIni();
}

void ApplyLibrarySettingsBeforeStart(const DataProbeResult& probe) {
  (void)ReZev::SetLogOutputEnabled(TestPlayMode ? 1 : 0);
  (void)ReZev::SetApiCharCode(kUtf8CodePage);  // a known code, always taken
  // always 0
  (void)ReZev::SetUseArchiveFlag(1);
  (void)ReZev::SetArchiveExtension(probe.extension.substr(1).c_str());
  (void)ReZev::SetArchiveKeyString(probe.key.empty() ? nullptr : probe.key.c_str());
}

[[nodiscard]] bool LoadGameDat() {
  const std::string path = DataFolderPath + "BasicData/Game.dat";
  if (LoadBasicGameData(g_BasicGameData, path)) return true;
  std::vector<std::byte> bytes;
  if (!ReadWholeDataFile(path, bytes)) {
    ShowStartUpError(
        FormatMessage(GetLocalizedText(u"基本情報データ %s が見つかりません。\r\n\r\n以下のどちらかの理由が考え"
                                       u"られます。\r\n\r\n・ファイルが存在しない。\r\n・暗号化ファイルと"
                                       u"Game.exeのバージョンが異なる。"),
                      (GameFolderPath + path).c_str()));
  } else {
    ShowStartUpError(
        GetLocalizedText(u"基本情報データ Game.dat が破損しているか、この実行ファイルが古くて読み込めません") +
        std::string{"\r\n\r\n "} + GameFolderPath + path);
  }
  return false;
}

// A previous run that never finished its start leaves "Start=1": this one draws in software in a window.
void RunCrashGuard() {
  if (!ApplyCrashGuard(g_GameIni)) {
    WriteGameIni();
    return;
  }
  (void)ReZev::WinMessageBoxW(
      nullptr,
      GetLocalizedTextW(u"前回の起動失敗を検知しました。\r\nこのあと起動に失敗した場合は、【ゲームを"
                        u"閉じた後】、以下のどちらかをお試しください。\r\n\r\n-「Config」を起動し「"
                        u"グラフィック表示モード」を「ソフトウェアモード」にする。\r\n\r\n- または「"
                        u"Game.ini」を開き「SoftModeFlag」の行を「SoftModeFlag=1」に書き替える。"),
      GetLocalizedTextW(u"画面モード調整"), ReZev::kMessageBoxIconWarning);  // A notice has one answer.
}

void ApplyScreenAndDeviceSettings() {
  // -1 keeps the mode that was.
  (void)ReZev::SetScreenMode(g_GameSettings.screen_width, g_GameSettings.screen_height, g_GameSettings.color_bits,
                             kRefreshRate);
  (void)ReZev::ChooseDisplay(g_GameIni.Display_Number);                  // -1 keeps the display chosen before.
  (void)ReZev::ChangeWindowMode(g_GameIni.WindowModeFlag != 0 ? 1 : 0);  // A refused switch keeps the window as it is.
  // The GPU draws unless the settings ask for software; the older device only when they ask for it. A device that
  // cannot start gives way to the next, down to software.
  (void)ReZev::SetUseHardwareDrawing(g_GameIni.SoftModeFlag != 0 ? 0 : 1);    // -1 only after the library started.
  (void)ReZev::SetDirect3D11Allowed(g_GameIni.Old_DirectX_Use != 0 ? 0 : 1);  // -1 only after the library started.
  // The game gives every image its alpha itself: no separate alpha files, no colour keys.
  (void)ReZev::SetUseSeparateAlphaImage(0);                                // A store: always 0.
  (void)ReZev::SetUseTransparentColor(0);                                  // A store: always 0.
  if (g_GameIni.SoftModeFlag != 0) (void)ReZev::SetUsePaletteTextures(0);  // A store: always 0.
  if (g_BasicGameData.version < kFirstVolumeCurveVersion)
    (void)ReZev::SetSoundVolumeCurveFlag(1);  // a flag, always taken
  (void)ReZev::SetRunWhileInactive(1);        // A store: always 0.
  ApplyTourSettings();
  // A title that cannot be converted leaves the old one.
  (void)ReZev::SetWindowTitle(g_BasicGameData.strings[0].c_str());
  g_GameSettings.se_and_bgm = std::clamp(g_GameIni.SEandBGM, 0, 3);
}

// The MIDI player, when "Game.dat" asks for MIDI; without it the game plays on without MIDI music.
void StartMidiPlayer() {
  MidiAvailable = 1;
  if (g_BasicGameData.options[kOptionMidi] == 0) return;
  std::string notice;
  if (!LoadMidiPlayer(&notice)) {
    MidiAvailable = 0;
    // A notice has one answer.
    (void)ReZev::WinMessageBoxW(nullptr, Utf8ToWide(notice), GetLocalizedTextW(u"エラー"),
                                ReZev::kMessageBoxIconWarning);
    return;
  }
  if (MidiPlayerEntryPoints.open_device) {
    MidiPlayerEntryPoints.open_device(
        g_BasicGameData.options[kOptionMidiSecondDevice] != 0 ? kMidiSecondDevice : kMidiDevice, 0);
  }
  MidiClearListEntry = MidiPlayerEntryPoints.clear_list;
}

// The monitors' rectangles, and the one the game runs on.
void CollectMonitors() {
  const int count = ReZev::GetDisplayCount();
  for (int i = 0; i < count && ReZev::g_DisplayTable.displays != nullptr; ++i) {
    const ReZev::DISPLAYINFO& display = ReZev::g_DisplayTable.displays[i];
    const MonitorRect rect{display.left, display.top, display.right, display.bottom};
    (void)CollectMonitorRect(display.monitor, nullptr, &rect, &g_MonitorRects);  // Always true: the loop goes on.
  }
  const int used = ReZev::GetUsedDisplayIndex();
  if (used >= 0 && used < g_MonitorRects.count) GameMonitorRect = g_MonitorRects.rects[used];
}

[[nodiscard]] std::vector<std::string> FontFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const char* pattern : {"*.ttf", "*.ttc"}) {
    for (const auto& entry : platform::FindFiles(folder + pattern)) {
      if (!entry.directory) files.push_back(folder + entry.name);
    }
  }
  return files;
}

void AddPrivateFonts() {
  for (const std::string& folder : {GameFolderPath, DataFolderFullPath}) {
    // A file that holds no face adds nothing, and the game goes on with the others.
    for (const std::string& file : FontFilesIn(folder)) (void)platform::glyphs::AddPrivateFontFile(file.c_str());
  }
}

// Without a face that can show Japanese the game's Japanese text would be left out without a word: say so once.
void WarnWithoutJapaneseFont() {
  if (!platform::glyphs::ListFamilies(nullptr, /*japanese_only=*/true).empty()) return;
  (void)ReZev::WinMessageBoxW(
      nullptr,
      GetLocalizedTextW(u"日本語を表示できるフォントが見つかりませんでした。\r\n日本語の文字は表示されません。"),
      GetLocalizedTextW(u"エラー"), ReZev::kMessageBoxIconWarning);  // A notice has one answer.
}

// The data folder's archive, or its sub-folders' archives, read whole while they fit the budget.
[[nodiscard]] std::vector<std::string> PreloadArchives(const DataProbeResult& probe) {
  std::vector<std::string> archives;
  if (probe.storage == DataStorage::kArchive) {
    archives.push_back(probe.subject);
  } else {
    for (const auto& entry : platform::FindFiles(DataFolderFullPath + "*" + probe.extension)) {
      if (!entry.directory) archives.push_back(DataFolderFullPath + entry.name);
    }
  }
  std::vector<std::string> loaded;
  int64_t used = 0;
  for (const std::string& archive : archives) {
    const int file = platform::OpenFileForRead(archive);
    const int64_t size = file >= 0 ? platform::GetFileSize(file) : -1;
    if (file >= 0) (void)platform::CloseFile(file);  // Only its size was read.
    if (size < 0 || used + size > kPreloadBudget) continue;
    if (ReZev::PreloadArchive(archive.c_str(), 0) != 0) continue;
    used += size;
    loaded.push_back(archive);
  }
  return loaded;
}

void ShutdownGame(const std::vector<std::string>& preloaded) {
  CloseDebugWindow();
  g_Downloader.Abort();
  EndFrameLoop();
  // The sounds go first: a streamed track still reads from the archive it was opened in.
  (void)ReZev::DeleteAllSoundMemHandles();  // refused only when sound never started: nothing to delete
  for (const std::string& archive : preloaded)
    (void)ReZev::ReleaseArchiveByPath(archive.c_str());  // an archive not open is no failure here
  (void)ReZev::EndLibrary();                             // the program ends either way
  (void)CreateMidiPlayerInstance();  // Only its making matters here: the gate stays to the end of the process.
  ClearMidiPlayList();
  UnloadMidiPlayer();
  MidiClearListEntry = nullptr;
  g_GameIni.FrameSkip = g_FrameState.frame_skip;
  WriteStartGuard(0);
  std::this_thread::sleep_for(kShutdownPause);
}

}  // namespace

void LogStartUpProgress(std::u16string_view message) {
  // The result is -1 whatever was written, and a progress line that is lost stops nothing.
  (void)ReZev::LogWriteApiCharError(GetLocalizedText(message));
}

void ShowStartUpError(const std::string& text) {
  // A notice has one answer.
  (void)ReZev::WinMessageBoxW(nullptr, Utf8ToWide(text), GetLocalizedTextW(u"初期化失敗"), ReZev::kMessageBoxIconError);
}

void InstallScreenServices() {
  Game_ScreenState& screen = g_ScreenState;
  screen.screen_width = g_GameSettings.screen_width;
  screen.screen_height = g_GameSettings.screen_height;
  screen.services.make_screen = [](int32_t width, int32_t height) {
    return static_cast<int32_t>(ReZev::MakeRenderTargetGraph(width, height, 0));
  };
  // A transition's rule is read as a blend graph of the screen's size.
  screen.services.load_graph = LoadTransitionRule;
  screen.services.delete_graph = [](int32_t graph) {
    // A handle already gone is nothing to delete.
    (void)ReZev::DeleteGraphHandle(graph);
  };
  screen.services.window_mode = [] { return ReZev::IsWindowMode() != 0; };
  // Without a grab the cursor stays free, as in a window.
  screen.services.clip_cursor = [](bool on) { (void)platform::ConfineCursor(on); };
}

int32_t SystemMessageLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale{value};
    return locale.starts_with("ja") ? 0 : 1;
  }
  return 1;
}

void ApplyBasicDataSettings() {
  const BasicGameData& data = g_BasicGameData;
  g_GameSettings.charset_index = std::max<int32_t>(1, data.SignedOption(kOptionCharset));
  SetMessageLanguage(g_GameSettings.charset_index <= 1 ? data.SignedOption(kOptionLanguage) : 1);

  const int32_t tile = data.options[kOptionTileSize];
  g_GameSettings.tile_size = tile == 48 || tile == 40 || tile == 32 ? tile : 16;
  const int32_t rate = data.options[kOptionFrameRate];
  g_GameSettings.frames_per_update = rate >= 1 && rate <= 60 ? std::max(1, 60 / rate) : 1;
  g_GameSettings.texture_filter = data.options[kOptionTextureFilter] != 0 ? 1 : 0;

  const size_t size_code = data.options[kOptionScreenSize];
  const ScreenSize size = size_code < std::size(kScreenSizes) ? kScreenSizes[size_code] : kScreenSizes[0];
  g_GameSettings.screen_scale = std::clamp<int32_t>(data.options[kOptionWindowScale], 1, 3);
  g_GameSettings.screen_width = size.width * g_GameSettings.screen_scale;
  g_GameSettings.screen_height = size.height * g_GameSettings.screen_scale;
  g_GameSettings.color_bits = data.options[kOptionColorDepth] == 16 ? 16 : 32;
}

int RunGame(std::string_view program_path, std::span<const std::string_view> words) {
  // 1. The command line and the folders.
  const CommandLineOptions options = ParseCommandLine(words);
  TestPlayMode = options.test_play ? 1 : 0;
  GameFolderPath = FolderOfProgram(program_path);
  GameFolderPathWide = Utf8ToWide(GameFolderPath);
  // From here on every file the game names is reached beneath its folder, never through a link out of it.
  if (!platform::ConfineFilesTo(GameFolderPath) || !platform::SetCurrentFolder(GameFolderPath)) {
    ShowStartUpError(FormatMessage(GetLocalizedText(u"%s が見つかりません"), GameFolderPath.c_str()));
    return 1;
  }
  DataFolderPath = options.data_folder;
  DataFolderFullPath = GameFolderPath + DataFolderPath;
  ApplyDownloadCache();  // Data fetched during the last run replaces the old before anything reads it.

  // 2. The library's settings, and what the data probe finds.
  SetMessageLanguage(SystemMessageLanguage());
  const DataProbeResult probe = ProbeGameData(GameFolderPath, DataFolderPath);
  (void)ReZev::SetApiCharCode(kUtf8CodePage);  // a known code, always taken
  if (const std::string problem = DataProbeMessage(probe); !problem.empty()) {
    ShowStartUpError(problem);
    return 1;
  }
  ArchiveExtension = probe.extension;
  ApplyLibrarySettingsBeforeStart(probe);
  LogStartUpProgress(u"Main 初期化開始\n");

  // 3. "Game.dat", "Game.ini" and the crash guard.
  if (!LoadGameDat()) return 1;
  LogStartUpProgress(u"ゲーム基本情報ファイル読み込み完了\n");
  ApplyBasicDataSettings();
  g_GameIni = LoadGameIni(GameIniPath());
  if (MoveProxyCredentialsOut(g_GameIni, GameFolderPath, platform::ProxyCredentialFilePath())) WriteGameIni();
  g_FrameState.frame_skip = std::clamp(g_GameIni.FrameSkip, 0, 2);
  RunCrashGuard();
  ApplyScreenAndDeviceSettings();

  // 4. The library.
  InstallFontSubstituteNotice();
  if (ReZev::InitLibrary() != 0) {
    ShowStartUpError(
        GetLocalizedText(u"起動に失敗しました。\r\nすでにGame.exeが実行されている可能性があります。\r\n\r\n※タ"
                         u"スクバー上にもGameを確認できない場合は、\r\n　Ctrl+Alt+Delの「タスクマネージャ」から"
                         u"Gameプロセスを切ってください。"));
    WriteStartGuard(0);
    return 1;
  }
  g_GameSettings.soft_mode = ReZev::g_ActiveGraphicsSystem == 0 ? 1 : 0;
  // Also when no 3D device could be made and the library fell back to software: no graph is loaded yet.
  if (g_GameSettings.soft_mode != 0) (void)ReZev::SetUsePaletteTextures(0);  // A store: always 0.
  (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);  // The back screen is a draw target whenever graphics run.

  // 5. The rest of the start.
  FadeInLoadingScreen();
  AddPrivateFonts();
  WarnWithoutJapaneseFont();
  const std::vector<std::string> preloaded = PreloadArchives(probe);
  CollectMonitors();
  // A store: always 0.
  (void)ReZev::SetWindowProcedureHook([](void* window, uint32_t message, uintptr_t first, intptr_t second, int*) {
    return GameWindowHook(window, message, first, second);
  });
  (void)platform::DeleteFile(GameFolderPath + "Game_ErrorLog.txt");  // Usually there is none to delete.
  if (options.debug_window && g_GameIni.WindowModeFlag != 0) OpenDebugWindow();
  StartMidiPlayer();
  WriteStartGuard(0);
  if (!LoadAllDatabases(DataFolderPath, false)) {
    ShowStartUpError(
        FormatMessage(GetLocalizedText(u"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのフ"
                                       u"ァイルがあるか確認してください"),
                      (DataFolderFullPath + "BasicData/").c_str()));
    ShutdownGame(preloaded);
    return 1;
  }

  InstallInterpreterSources();
  InstallDownloadSources();
  InstallSoundSources();
  InstallCharacterInformation();
  InstallScreenServices();
  InstallGraphicsRestore();
  InstallTextSources();
  InstallDebugSources();

  // 6 and 7. The reset loop around the main loop.
  int exit_code = 0;
  bool first_pass = true;
  g_ScreenState.scene_number = kSceneReset;
  while (g_ScreenState.scene_number != kSceneQuit) {
    if (!RunResetPass(first_pass)) {
      exit_code = 1;
      break;
    }
    first_pass = false;
    g_ScreenState.scene_number = kSceneFrameLoop;
    bool window_open = true;
    while ((window_open = ReZev::ProcessLibraryMessages() == 0)) {
      const int32_t scene = g_ScreenState.scene_number;
      if (scene < 0 || static_cast<size_t>(scene) >= SceneTable.size()) break;
      SceneTable[static_cast<size_t>(scene)]();
      if (scene == kSceneReset) break;
    }
    if (!window_open) g_ScreenState.scene_number = kSceneQuit;
  }

  // A map that could not be read ended the game: the error screen said why, and the exit code says it failed.
  if (g_ScreenState.ended_by_failure) exit_code = 1;

  // 9. Shutdown.
  ShutdownGame(preloaded);
  return exit_code;
}
