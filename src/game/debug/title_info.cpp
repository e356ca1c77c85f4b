#include "game/debug/title_info.h"

#include <algorithm>
#include <array>
#include <limits>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/map/map_state.h"
#include "game/picture/graphic_registry.h"
#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/shell/frame_pacer.h"
#include "game/shell/game_flow.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/sound/sound_manager.h"
#include "game/state/screen_state.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "library/base/clock.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph.h"
#include "library/image/color_code.h"
#include "library/window/input.h"
#include "library/window/window_control.h"

namespace {

constexpr int32_t kPlainMode = 0;
constexpr int32_t kDetailedMode = 1;
constexpr int32_t kDetailedAfterRebuild = -11;
constexpr int32_t kRebuildPlainNow = -10;
// The last mode before the first call: no mode at all, so that mode 0 writes the plain title at once.
constexpr int32_t kNoTitleYet = std::numeric_limits<int32_t>::min();
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kDetailedEvery = 5;

struct TitleInfoState {
  int32_t drawn_counter = 0;
  int32_t second_mark = 0;
  bool mark_set = false;
  int32_t drawn_fps = 0;
  int32_t last_mode = kNoTitleYet;
  // The values the last FPS title was written with.
  int32_t fps_title_drawn = -1, fps_title_internal = -1, fps_title_skip = -1;
  std::array<int32_t, 5> command_history{};
  // When the frame before the last one began, so that the title shows how long the last frame took.
  uint64_t previous_frame_us = 0, last_frame_length_us = 0;
  size_t command_slot = 0;
};

TitleInfoState info;

[[nodiscard]] std::string SystemString(int32_t index) {
  const auto& strings = g_VariableStore.system_strings;
  return index >= 0 && static_cast<size_t>(index) < strings.size() ? strings[static_cast<size_t>(index)] : "";
}

void WritePlainTitle() {
  const auto& strings = g_BasicGameData.strings;
  // A title that cannot be converted leaves the old one.
  (void)ReZev::SetWindowTitle(
      PlainTitle(strings[12], strings[0], strings[8], SystemString(kSysStrTitleOverride)).c_str());
  g_ScreenState.TitleInfoMode = kPlainMode;
}

void WriteFpsTitle(int32_t mode, int32_t internal_fps) {
  const int32_t skip = std::clamp(g_FrameState.frame_skip, 0, 2);
  if (mode == info.last_mode && info.drawn_fps == info.fps_title_drawn && internal_fps == info.fps_title_internal &&
      skip == info.fps_title_skip) {
    return;
  }
  constexpr const char16_t* kSkipNames[] = {u"高スペック用/なめらか", u"中スペック用/ノーマル",
                                            u"低スペック用/ガクガク"};
  const char* skip_name = GetLocalizedText(kSkipNames[skip]);
  std::string title;
  if (g_ScreenState.cursor_lock_key_allowed != 0) {
    title =
        FormatMessage(GetLocalizedText(u"[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更 / F9:カーソルロック[%s]"),
                      info.drawn_fps, internal_fps, skip_name, g_ScreenState.cursor_locked != 0 ? "ON" : "OFF");
  } else {
    title = FormatMessage(GetLocalizedText(u"[描画FPS%d/内部FPS%d] [%s(F5で変更)]　 F8:情報変更"), info.drawn_fps,
                          internal_fps, skip_name);
  }
  (void)ReZev::SetWindowTitle(title.c_str());  // A title that cannot be converted leaves the old one.
  info.fps_title_drawn = info.drawn_fps;
  info.fps_title_internal = internal_fps;
  info.fps_title_skip = skip;
}

void WriteDetailedTitle(int32_t internal_fps, int mouse_x, int mouse_y) {
  g_ScreenState.TitleInfoMode = kDetailedMode;
  if (info.drawn_counter % kDetailedEvery != 0) return;
  int64_t longest = 0;
  for (const uint64_t t : g_FrameState.event_times_us) longest = std::max<int64_t>(longest, static_cast<int64_t>(t));
  info.command_history[info.command_slot] = CommandsThisFrame;
  info.command_slot = (info.command_slot + 1) % info.command_history.size();
  const int32_t commands = std::max(0, *std::max_element(info.command_history.begin(), info.command_history.end()));
  const int divisor = g_GameSettings.screen_scale >= 2 ? g_GameSettings.screen_scale : 1;
  constexpr const char* kSkipNames[] = {"NoSkip", "Skipx2", "Skipx3"};
  const auto frame_us = static_cast<long long>(info.last_frame_length_us);
  // The format's 64-bit fields are given as long long.
  std::string format =
      GetLocalizedText(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s");
  format = ReplaceAll(format, "%I64d", "%lld");
  const std::string title = FormatMessage(format.c_str(), info.drawn_fps, frame_us / 1000, frame_us % 1000 / 100,
                                          kSkipNames[std::clamp(g_FrameState.frame_skip, 0, 2)], internal_fps,
                                          mouse_x / divisor, mouse_y / divisor, ReZev::GetGraphHandleCount(),
                                          commands / 1000, commands % 1000 / 100, EventTimeText(longest).c_str());
  (void)ReZev::SetWindowTitle(title.c_str());  // A title that cannot be converted leaves the old one.
}

// One level of the main interpreter's chain: "<Ev3 ｺﾓﾝ5 12行>".
[[nodiscard]] std::string ChainLevel(const Game_EventInterpreter& level) {
  const std::string map_event = level.map_event != -1 ? std::to_string(level.map_event) : "";
  const std::string common = level.common_event != -1 ? std::to_string(level.common_event) : "";
  return FormatMessage(GetLocalizedText(u"<%s%s%s%s %d行>"), level.map_event != -1 ? "Ev" : "", map_event.c_str(),
                       level.common_event != -1 ? GetLocalizedText(u" ｺﾓﾝ") : "", common.c_str(), level.line);
}

[[nodiscard]] int LoadedDatabaseSounds() {
  int count = 0;
  for (const auto& table : g_SoundManager.handles) {
    for (const auto& [id, handle] : table) count += handle != 0 ? 1 : 0;
  }
  return count;
}

void DrawOverlay() {
  const unsigned white = ReZev::GetColorCode(255, 255, 255);
  const unsigned heading = ReZev::GetColorCode(255, 120, 120);
  const int width = g_GameSettings.screen_width;
  const int height = g_GameSettings.screen_height;
  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  (void)ReZev::SetDrawBrightness(255, 255, 255);
  (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 180);
  (void)ReZev::DrawRectangle(0, 0, width, height, ReZev::GetColorCode(0, 0, 0), 1);
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
  // The default-font setters always succeed.
  (void)ReZev::SetDefaultFontFace(GetLocalizedText(u"Meiryo"), -1);
  (void)ReZev::SetDefaultFontSize(11);
  (void)ReZev::SetDefaultFontType(2);
  (void)ReZev::SetDefaultFontThickness(5);

  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawFormattedText(
      0, 0, white, GetLocalizedText(u"[デバッグデータ]　　[ピクチャ %d(画像数%d)] ｽﾌﾟﾗｲﾄ数 %d / [音声数 %d]"),
      static_cast<int>(g_PictureList.pictures.size()), static_cast<int>(g_PictureImageCache.names.size()),
      ReZev::GetGraphHandleCount(), LoadedDatabaseSounds());

  int y = 22;
  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawTextWithDefaultFont(0, y, GetLocalizedText(u"[実行中並列コモン]"), heading, 0);
  int x = 120;
  for (const ParallelCommonEvent& slot : g_MapState.parallelCommons) {
    for (const auto& interpreter : slot.interpreters) {
      if (!interpreter) continue;
      // A line that cannot be drawn leaves the rest as it is.
      (void)ReZev::DrawFormattedText(x, y, white, "%d(%d),", slot.commonIndex, interpreter->line);
      x += 60;
      if (x > width - 50) {
        x = 0;
        y += 12;
      }
    }
  }
  y += 15;

  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawTextWithDefaultFont(0, y, GetLocalizedText(u"[実行中イベント]"), heading, 0);
  std::string chain;
  int levels = 0;
  for (const Game_EventInterpreter* level = &MainInterpreter(); level;
       level = level->children.empty() ? nullptr : level->children.front().get()) {
    if (!chain.empty()) chain += " -> ";
    chain += ChainLevel(*level);
    if (++levels % 4 == 0) {
      y += 12;
      // A line that cannot be drawn leaves the rest as it is.
      (void)ReZev::DrawTextWithDefaultFont(0, y, chain.c_str(), white, 0);
      chain.clear();
    }
  }
  y += 12;
  if (!chain.empty()) (void)ReZev::DrawTextWithDefaultFont(0, y, chain.c_str(), white, 0);
  y += 15;

  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawTextWithDefaultFont(0, y, GetLocalizedText(u"[読込ピクチャ]"), heading, 0);
  for (const std::string& name : g_PictureImageCache.names)
    // A line that cannot be drawn leaves the rest as it is.
    (void)ReZev::DrawTextWithDefaultFont(0, y += 12, name.c_str(), white, 0);
  y += 15;
  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawTextWithDefaultFont(0, y, GetLocalizedText(u"[読込サウンド]"), heading, 0);
  for (int32_t kind = 0; kind < kSoundKindCount; ++kind) {
    for (const auto& [id, handle] : g_SoundManager.handles[static_cast<size_t>(kind)]) {
      if (handle == 0) continue;
      const std::string name = GetDatabaseString(g_SystemDatabase, kind + 1, id, 0);
      // A line that cannot be drawn leaves the rest as it is.
      (void)ReZev::DrawTextWithDefaultFont(0, y += 12, name.c_str(), white, 0);
    }
  }
  for (const auto& files : SoundFileCache()) {
    // A line that cannot be drawn leaves the rest as it is.
    for (const auto& [name, handle] : files) (void)ReZev::DrawTextWithDefaultFont(0, y += 12, name.c_str(), white, 0);
  }

  // A line that cannot be drawn leaves the rest as it is.
  (void)ReZev::DrawTextWithDefaultFont(320, 62, GetLocalizedText(u"[読込スプライト]"), heading, 0);
  int sprite_y = 76;
  for (const auto& [name, index] : g_GraphicRegistry.nameToIndex) {
    // A line that cannot be drawn leaves the rest as it is.
    (void)ReZev::DrawTextWithDefaultFont(320, sprite_y, name.c_str(), white, 0);
    sprite_y += 12;
  }

  // Settings always taken, and draws: what fails to draw is missing from this frame only; the next draws it again.
  (void)ReZev::SetBlendMode(ReZev::kBlendAlpha, 120);
  (void)ReZev::DrawRectangle(0, 300, width, height, ReZev::GetColorCode(0, 0, 0), 1);
  (void)ReZev::SetBlendMode(ReZev::kBlendNone, 255);
  for (size_t i = 0; i < g_PictureList.pictures.size(); ++i) {
    // A line that cannot be drawn leaves the rest as it is.
    (void)ReZev::DrawFormattedText(static_cast<int>(i % 10) * 60, 322 + static_cast<int>(i / 10) * 12, white, "%d,",
                                   g_PictureList.pictures[i].id);
  }
}

}  // namespace

std::string PlainTitle(const std::string& title_template, const std::string& title, const std::string& title_plus,
                       const std::string& override_text) {
  if (!override_text.empty()) return override_text;
  std::string text = title_template.empty()
                         ? GetLocalizedText(u"<TITLE><TITLE_PLUS> 　　　　 F4:画面変更 / F8:情報変更")
                         : title_template;
  text = ReplaceAll(std::move(text), "<TITLE>", title);
  return ReplaceAll(std::move(text), "<TITLE_PLUS>", title_plus);
}

std::string EventTimeText(int64_t longest_us) {
  longest_us = std::max<int64_t>(0, longest_us);
  std::string text = FormatMessage("%lld.%lld", static_cast<long long>(longest_us / 1000),
                                   static_cast<long long>(longest_us % 1000 / 100)) +
                     "ms";
  constexpr int kMostSymbols = 21;
  int symbols = 0;
  for (int64_t i = 0; i < longest_us / 1000 && symbols < kMostSymbols; ++i) {
    const char* symbol = nullptr;
    if (i < 10) {
      symbol = "|";
    } else if (i <= 25) {
      if (i % 3 == 0) symbol = GetLocalizedText(u"■");
    } else if (i % 5 == 0) {
      symbol = GetLocalizedText(u"★");
    }
    if (!symbol) continue;
    text += symbol;
    ++symbols;
  }
  return text;
}

std::string ReplayClockText(int32_t frames) {
  return FormatMessage("%.2i:%.2i:%.2i", frames / 216000, frames % 216000 / 3600, frames % 3600 / 60);
}

int32_t DrawnFramesPerSecond() { return info.drawn_fps; }

void UpdateTitleInfo() {
  const int32_t now = ReZev::GetMilliSecondCounter();
  if (g_FrameState.last_frame_us != info.previous_frame_us) {
    if (info.previous_frame_us != 0) info.last_frame_length_us = g_FrameState.last_frame_us - info.previous_frame_us;
    info.previous_frame_us = g_FrameState.last_frame_us;
  }
  ++info.drawn_counter;
  if (!info.mark_set) {
    info.second_mark = now;
    info.mark_set = true;
  } else if (ReZev::MilliSecondsBetween(info.second_mark, now) >= kMillisecondsPerSecond) {
    info.drawn_fps = info.drawn_counter;
    info.drawn_counter = 0;
    info.second_mark = now;
  }

  if (g_FrameState.replay_playing) {
    // A line that cannot be drawn leaves the rest as it is.
    (void)ReZev::DrawTextWithDefaultFont(530, 460, ReplayClockText(g_FrameState.replay_frame).c_str(),
                                         ReZev::GetColorCode(235, 235, 255), 0);
  }
  int mouse_x = 0, mouse_y = 0;
  (void)ReZev::GetMousePosition(&mouse_x, &mouse_y);  // Always 0.

  const int32_t internal_fps = UpdateFrameCounter(false);
  const int32_t mode = g_ScreenState.TitleInfoMode;
  if (mode == kPlainMode) {
    if (info.last_mode != kPlainMode) WritePlainTitle();
  } else if (mode == kRebuildPlainNow) {
    WritePlainTitle();
  } else if (mode == kDetailedMode || mode == kDetailedAfterRebuild) {
    if (TestPlayMode) {
      WriteDetailedTitle(internal_fps, mouse_x, mouse_y);
    } else {
      WriteFpsTitle(mode, internal_fps);
    }
  }

  if (TestPlayMode && g_InputState.function_held[8]) DrawOverlay();
  info.last_mode = g_ScreenState.TitleInfoMode;
}
