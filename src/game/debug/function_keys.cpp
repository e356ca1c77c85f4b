#include "game/debug/function_keys.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "game/data/basic_data.h"
#include "game/debug/debug_window.h"
#include "game/debug/test_play_reload.h"
#include "game/debug/test_play_viewers.h"
#include "game/debug/title_info.h"
#include "game/download/downloader.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/picture/graphic_registry.h"
#include "game/picture/picture_list.h"
#include "game/script/interpreter_state.h"
#include "game/shell/game_ini.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/sound/midi_library.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "game/text/graphics_restore.h"
#include "game/text/text_resources.h"
#include "library/base/clock.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/soft_image.h"
#include "library/image/color_code.h"
#include "library/system/library.h"
#include "library/window/input.h"
#include "library/window/message_queue.h"
#include "library/window/window_control.h"
#include "platform/window/window.h"

int32_t ResetHistory = 0;

namespace {

// Option bytes of "Game.dat" that allow the player's keys.
constexpr size_t kOptionAllowF4 = 22;
constexpr size_t kOptionAllowF5 = 23;
constexpr size_t kOptionAllowF8 = 24;
constexpr size_t kOptionAllowF11 = 25;
constexpr size_t kOptionAllowF12 = 26;
constexpr size_t kOptionAllowScreenshot = 27;

constexpr int kIconResource = 100;
constexpr int32_t kTitleRebuildNow = -10;
constexpr int kScreenshotCompression = 6;

int safe_point_depth = 0;
// Calls of `HandleDebugKeys` under way. A second one comes from an error screen that the keys' own work raised (a
// file the reload cannot read): the first call is still using what that one would tear down.
int keys_depth = 0;

// Teardown asked for where a script command is waiting, done at the frame loop's next call.
struct DeferredWork {
  bool reset_teardown = false;
  bool reload = false;
};
DeferredWork deferred;

// Set by the Windows key; the next active frame in full screen rebuilds the graphics.
bool rebuild_after_activation = false;

[[nodiscard]] bool Allowed(size_t option) { return g_BasicGameData.options[option] != 0; }
[[nodiscard]] bool Pressed(int key) { return g_InputState.function_pressed[static_cast<size_t>(key)]; }
[[nodiscard]] bool AtSafePoint() { return safe_point_depth > 0 && keys_depth <= 1; }

[[nodiscard]] int ScreenScale() { return std::max(1, g_GameSettings.screen_scale); }
[[nodiscard]] int ScaledWidth() { return g_GameSettings.screen_width / ScreenScale() * ScreenScale(); }
[[nodiscard]] int ScaledHeight() { return g_GameSettings.screen_height / ScreenScale() * ScreenScale(); }

[[nodiscard]] double CurrentWindowScale() {
  double x = 1.0;
  (void)ReZev::GetWindowScale(&x, nullptr);  // Always 0.
  return x;
}

void MoveWindowOntoScreen() {
  int x = 0, y = 0;
  (void)ReZev::GetWindowPosition(&x, &y);                             // Always 0.
  if (y < GameMonitorRect.top) (void)ReZev::SetWindowPosition(x, 0);  // Always 0.
}

// The system's maximise and restore commands; the game's window hook follows them in `WindowMaximized`.
void SystemCommand(uintptr_t command) {
  // A full queue drops the message, as the system queue does.
  (void)ReZev::PostWindowMessage(kMessageSystemCommand, command, 0);
  WindowMaximized = command == kSystemCommandMaximize ? 1 : 0;
  if (command == kSystemCommandMaximize) {
    platform::MaximiseWindow();
  } else {
    platform::RestoreWindow();
  }
}

// A framed window at a whole scale. The scale passes a value just above it first, so the size is applied even
// when the scale was already that.
void FramedWindowAtScale(double scale) {
  (void)ReZev::SelectWindowStyle(ReZev::kWindowStyleMinMax);  // A style the table holds, so it is taken.
  (void)ReZev::SetWindowScale(scale + 0.001, -1);             // Always 0.
  (void)ReZev::SelectWindowStyle(ReZev::kWindowStyleMinMax);  // A style the table holds, so it is taken.
  (void)ReZev::SetWindowScale(scale, -1);                     // Always 0.
}

void VirtualFullScreen() {
  (void)ReZev::SelectWindowStyle(ReZev::kWindowStylePlain);  // A style the table holds, so it is taken.
  SystemCommand(kSystemCommandMaximize);
}

void ApplyCursorVisibility() { (void)ReZev::SetMouseCursorVisible(-1); }  // Always 0.

void ToggleFrameSkip() {
  g_FrameState.frame_skip = (g_FrameState.frame_skip + 1) % 3;
  g_SystemState.speed_factor = SpeedFactorForFrameSkip(g_FrameState.frame_skip);
}

void DrawBlackScreen(int opacity) {
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  if (opacity >= 0) (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, opacity);
  (void)ReZev::DrawRectangle(0, 0, ScaledWidth(), ScaledHeight(), ReZev::GetColorCode(0, 0, 0), 1);
}

void ResetTeardown() {
  g_Downloader.Abort();
  (void)DeleteAllGraphic();  // always true
  ClearFontCache();
  g_PictureList.Clear(/*releaseImages=*/true);
  LoadIconGraphics();
}

void RunDeferredWork() {
  if (deferred.reset_teardown) {
    deferred.reset_teardown = false;
    ResetTeardown();
  }
  if (deferred.reload) {
    deferred.reload = false;
    ReloadDataWithNotice();
  }
}

void RebuildAfterActivation() {
  if (!rebuild_after_activation || ReZev::GetWindowActiveFlag() != 1 || ReZev::IsWindowMode() != 0) return;
  (void)ReZev::SetWindowScale(1.0, -1);  // Always 0.
  RebuildAllGraphic();
  ApplyCursorVisibility();
  rebuild_after_activation = false;
}

[[nodiscard]] bool ScreenshotKeyDown() {
  return g_InputState.system_key_held && ReZev::GetWindowActiveFlag() == 1 && g_GameIni.ScreenShotFlag != 0 &&
         Allowed(kOptionAllowScreenshot);
}

// Until no key, pad button or mouse button is held, then until one is pressed; the message step runs meanwhile.
void WaitForAnyKey() {
  constexpr int kAll = ReZev::kAnyInputKeys | ReZev::kAnyInputPads | ReZev::kAnyInputMouse;
  constexpr int kTurnMilliseconds = 16;
  for (bool released = false;;) {
    if (ReZev::ProcessLibraryMessages() == -1) {
      g_ScreenState.scene_number = kSceneQuit;
      return;
    }
    const bool held = ReZev::CheckAnyInput(kAll) != 0;
    if (released && held) return;
    released = released || !held;
    (void)ReZev::WaitMilliSeconds(kTurnMilliseconds);  // always 0
  }
}

void DrawScreenshotNotice(const std::string& file_name) {
  const int scale = ScreenScale();
  const int font = ReZev::CreateFontHandleFromName(nullptr, 12, -1, -1, -1, -1, 0, -1);
  const double height = static_cast<double>(g_GameSettings.screen_height) / scale;
  const int band_top = static_cast<int>(height * 0.4) * scale;
  const int band_bottom = static_cast<int>(height * 0.6) * scale;
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 180);
  (void)ReZev::DrawRectangle(0, band_top, g_GameSettings.screen_width, band_bottom, ReZev::GetColorCode(0, 90, 0), 1);
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);

  int offset = 0;
  if (g_GameSettings.tile_size == 16 && scale == 1) offset = -10;
  if (g_GameSettings.tile_size == 16 && scale == 2) offset = -20;
  const unsigned white = ReZev::GetColorCode(255, 255, 255);
  const int centre = g_GameSettings.screen_width / scale / 2 * scale;
  const std::string line1 = GetLocalizedText(u"スクリーンショットを撮影しました");
  const auto draw = [&](const std::string& line, double divisor) {
    const int width = ReZev::GetTextWidthToHandle(line.c_str(), static_cast<int>(line.size()), font, 0);
    const int y = offset + static_cast<int>(height / divisor) * scale;
    // A line that cannot be drawn leaves the rest as it is.
    (void)ReZev::DrawTextToHandle(centre - width / 2, y, line.c_str(), white, font, 0, 0);
  };
  draw(line1, 2.1);
  draw(file_name, 1.9);
  // A font already gone needs no deleting.
  (void)ReZev::DeleteFontToHandle(font);
}

}  // namespace

DebugKeysSafePoint::DebugKeysSafePoint() { ++safe_point_depth; }
DebugKeysSafePoint::~DebugKeysSafePoint() { --safe_point_depth; }

float SpeedFactorForFrameSkip(int32_t frame_skip) {
  constexpr float kFactors[] = {1.0f, 0.5f, 0.25f};
  return kFactors[std::clamp(frame_skip, 0, 2)];
}

int32_t NextTitleInfoMode(int32_t mode) { return (mode + 1) % 2; }

int32_t NextWindowScale(double current_scale, int32_t screen_width, int32_t screen_height, int32_t display_width,
                        int32_t display_height) {
  const int32_t n = static_cast<int32_t>(current_scale + 0.01);
  const bool fits = display_width >= screen_width * (n + 1.01) && display_height >= screen_height * (n + 1.01);
  return fits ? n + 1 : 0;
}

std::string ScreenshotFileName(int year, int month, int day, int hour, int minute, int second) {
  return FormatMessage("ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", year, month, day, hour, minute, second);
}

void StepWindowSize() {
  if (g_GameIni.WindowModeFlag != 1) {
    (void)ReZev::SetWindowScale(1.0, -1);  // Always 0.
    MoveWindowOntoScreen();
  } else if (WindowMaximized != 0) {
    SystemCommand(kSystemCommandRestore);
    FramedWindowAtScale(1.0);
    (void)ReZev::SetWindowIconResource(kIconResource);  // A store: always 0.
    MoveWindowOntoScreen();
    ApplyCursorVisibility();
  } else {
    const int32_t next =
        NextWindowScale(CurrentWindowScale(), g_GameSettings.screen_width, g_GameSettings.screen_height,
                        GameMonitorRect.right - GameMonitorRect.left, GameMonitorRect.bottom - GameMonitorRect.top);
    if (next > 0) {
      SystemCommand(kSystemCommandRestore);
      FramedWindowAtScale(next);
      (void)ReZev::SetWindowIconResource(kIconResource);  // A store: always 0.
      MoveWindowOntoScreen();
    } else {
      VirtualFullScreen();
    }
    ApplyCursorVisibility();
  }
  g_ScreenState.SetCursorClip(-1);
}

void ToggleScreenMode() {
  const auto framed = [] {
    FramedWindowAtScale(1.0);
    g_GameIni.WindowModeFlag = 1;
    (void)ReZev::SetWindowIconResource(kIconResource);  // A store: always 0.
  };
  if (g_GameIni.WindowModeFlag <= 0) {
    (void)ReZev::ChangeWindowMode(1);  // A refused switch keeps the window as it is.
    // The back screen is a draw target whenever graphics run.
    (void)ReZev::SetDrawTarget(ReZev::kDrawTargetBackScreen);
    RebuildAllGraphic();
    ApplyCursorVisibility();
    framed();
  } else if (WindowMaximized != 0) {
    SystemCommand(kSystemCommandRestore);
    framed();
  } else {
    VirtualFullScreen();
    g_GameIni.WindowModeFlag = 1;
  }
}

void ResetToTitle() {
  ResetHistory = 1;
  MidiStop();
  DrawBlackScreen(-1);
  (void)ReZev::FlipScreen();  // A frame not shown is followed by the next; an ending program shows in the message step.
  if (AtSafePoint()) {
    ResetTeardown();
  } else {
    deferred.reset_teardown = true;
    CommandsThisFrame = kCommandsPerFrameLimit;  // The waiting script runs no further command in this frame.
  }
  g_ScreenState.scene_number = kSceneReset;
  g_FrameState.reload_pending = true;
}

void ReloadDataWithNotice() {
  if (!AtSafePoint()) {
    deferred.reload = true;
    CommandsThisFrame = kCommandsPerFrameLimit;
    return;
  }
  DrawBlackScreen(180);
  // The default-font setters always succeed.
  (void)ReZev::SetDefaultFontSize(10);
  // Settings that are always taken: table blend codes, clamped values.
  (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 255);
  const unsigned color = ReZev::GetColorCode(200, 200, 255);
  constexpr struct {
    const char16_t* text;
    int y;
  } kLines[] = {
      {u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【非テストプレイ時】ならF11だけで全画面化"
       u"です！）",
       150},
      {u"・マップファイル", 168},
      {u"・タイルセット設定", 186},
      {u"・ユーザデータベース・システムデータベース", 204},
      {u"・コモンイベント", 222},
      {u"以上のファイルを最新版に更新しています。", 249},
      {u"※可変データベースは更新されませんのでご注意下さい。", 294},
  };
  // A line that cannot be drawn leaves the rest as it is.
  for (const auto& line : kLines)
    (void)ReZev::DrawTextWithDefaultFont(50, line.y, GetLocalizedText(line.text), color, 0);
  // Settings that are always taken: table blend codes, clamped values.
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
  (void)ReZev::FlipScreen();  // A frame not shown is followed by the next; an ending program shows in the message step.
  ReloadTestPlayData();
  g_FrameState.reload_pending = true;
  g_FrameState.ClearScreenAfterReload = true;
  // The default-font setters always succeed.
  (void)ReZev::SetDefaultFontSize(g_SystemState.message_font_size);
}

bool TakeScreenshot() {
  // A title that cannot be converted leaves the old one.
  (void)ReZev::SetWindowTitle(GetLocalizedText(u"スクリーンショット撮影中です、しばらくお待ち下さい"));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string file_name = ScreenshotFileName(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                                   local.tm_min, local.tm_sec);
  // The back screen still holds the frame just drawn.
  const bool written = ReZev::WriteDrawScreenPng(0, 0, g_GameSettings.screen_width, g_GameSettings.screen_height,
                                                 file_name.c_str(), kScreenshotCompression) == 0;
  if (written) {
    DrawScreenshotNotice(file_name);
    (void)
        ReZev::FlipScreen();  // A frame not shown is followed by the next; an ending program shows in the message step.
    WaitForAnyKey();
  }
  g_ScreenState.TitleInfoMode = kTitleRebuildNow;
  return written;
}

int32_t ReadScreenVariable(bool full_screen) {
  if (full_screen) return g_GameIni.WindowModeFlag == 1 && WindowMaximized == 0 ? 0 : 1;
  return static_cast<int32_t>(CurrentWindowScale() + 0.01);
}

void WriteScreenVariable(bool full_screen, int32_t value) {
  if (full_screen) {
    if ((value != 0) != (ReadScreenVariable(true) != 0)) ToggleScreenMode();
    return;
  }
  if (value < 1 || g_GameIni.WindowModeFlag != 1) return;
  if (WindowMaximized != 0) SystemCommand(kSystemCommandRestore);
  FramedWindowAtScale(value);
  MoveWindowOntoScreen();
  ApplyCursorVisibility();
}

void InstallDebugSources() {
  VariableSources& sources = g_VariableStore.sources;
  sources.reset_history = [] { return ResetHistory; };
  sources.drawn_fps = [] { return DrawnFramesPerSecond(); };
  sources.read_owned = [previous = std::move(sources.read_owned)](SystemVariable which) -> int32_t {
    if (which == kSysFullScreen) return ReadScreenVariable(true);
    if (which == kSysWindowScale) return ReadScreenVariable(false);
    return previous ? previous(which) : 0;
  };
  sources.write_owned = [previous = std::move(sources.write_owned)](SystemVariable which, int32_t value) {
    if (which == kSysFullScreen || which == kSysWindowScale) return WriteScreenVariable(which == kSysFullScreen, value);
    if (previous) previous(which, value);
  };
}

namespace {

// The keys of one call, each acting on its own.
void HandleKeys() {
  if (Pressed(3) && TestPlayMode) {
    if (DebugWindowOpen) {
      CloseDebugWindow();
    } else {
      OpenDebugWindow();
    }
  }
  if (Pressed(4) && Allowed(kOptionAllowF4)) StepWindowSize();
  if (Pressed(5) && Allowed(kOptionAllowF5)) ToggleFrameSkip();
  if (Pressed(8) && Allowed(kOptionAllowF8)) {
    g_ScreenState.TitleInfoMode = NextTitleInfoMode(g_ScreenState.TitleInfoMode);
  }
  if (Pressed(7) && TestPlayMode) ShowPictureDebugPage();
  if (Pressed(9) && g_ScreenState.cursor_lock_key_allowed != 0) {
    g_ScreenState.SetCursorClip(1 - g_ScreenState.cursor_locked);
    g_ScreenState.TitleInfoMode = kTitleRebuildNow;
  }
  if (Pressed(9) && TestPlayMode) ShowVariableViewer(/*reset_scroll=*/true);
  if (Pressed(11)) {
    if (!TestPlayMode) {
      if (Allowed(kOptionAllowF11)) ToggleScreenMode();
    } else if (g_InputState.shift_held) {
      ToggleScreenMode();
    } else {
      ReloadDataWithNotice();
    }
  }
  if (Pressed(12) && g_GameIni.F12_Reset != 0 && Allowed(kOptionAllowF12)) ResetToTitle();
  RebuildAfterActivation();
  if (g_InputState.windows_key_pressed) rebuild_after_activation = true;
  if (ScreenshotKeyDown()) (void)TakeScreenshot();  // Only a shot that was written is noticed; the key asks no more.
}

}  // namespace

void HandleDebugKeys() {
  ++keys_depth;
  const struct Leave {
    ~Leave() { --keys_depth; }
  } leave;
  if (AtSafePoint()) RunDeferredWork();
  if (g_ScreenState.scene_number != kSceneQuit) HandleKeys();
  // What an error screen of the keys' own work asked for is done before the frame ends: a reset must tear down the
  // old game before the title loop starts, not the title's first frame.
  if (AtSafePoint()) RunDeferredWork();
}
