#pragma once

#include <algorithm>
#include <cstdint>

/// The run-time settings that the whole game reads. Start-up fills them from "Game.dat" and "Game.ini"; every
/// reset copies the per-game ones again.
struct GameSettingsBlock {
  /// 0 Japanese, 1 English; any other value selects no language. Written on the main thread only.
  int32_t message_language = 1;
  /// Indexes `CharsetLocaleNames`; "Game.dat" raises values below 1 to 1.
  int32_t charset_index = 1;
  int32_t screen_width = 640;   // window pixels: the game width times the scale
  int32_t screen_height = 480;  // window pixels
  int32_t screen_scale = 1;     // the window scale S, 1 to 3
  int32_t color_bits = 32;      // 16 or 32
  /// Tile size T in pixels: 48, 40, 32 or 16.
  int32_t tile_size = 32;
  /// Frames per update F: the 60-per-second frames that one game update stands for, at least 1.
  int32_t frames_per_update = 1;
  /// 1 while the screen is drawn by the software renderer ("SoftModeFlag").
  int32_t soft_mode = 0;
  /// 0 nearest, 1 bilinear, as `SetTextureFilterMode` takes it.
  int32_t texture_filter = 0;
  /// "SEandBGM" of "Game.ini": 0 no sound, 1 sound effects only, 2 BGM and BGS only, 3 all.
  int32_t se_and_bgm = 3;
};

extern GameSettingsBlock g_GameSettings;

/// The frames that one game update stands for, at least 1 whatever the settings hold.
[[nodiscard]] inline int32_t FramesPerUpdate() { return std::max(1, g_GameSettings.frames_per_update); }

/// The integer window scale S, 1 to 3 whatever the settings hold.
[[nodiscard]] inline int32_t GameWindowScale() { return std::clamp(g_GameSettings.screen_scale, 1, 3); }
/// The game-screen size in game pixels: the window size divided by the scale.
[[nodiscard]] inline int32_t GameScreenWidth() { return g_GameSettings.screen_width / GameWindowScale(); }
[[nodiscard]] inline int32_t GameScreenHeight() { return g_GameSettings.screen_height / GameWindowScale(); }

/// The frame loop's flags that the map, the windows and the scripts read and set. The scene number itself is
/// `Game_ScreenState::scene_number`.
struct GameSceneFlags {
  /// A message or choice window is open or closing.
  uint8_t messageWindowBusy = 0;
  /// A transfer or a screen transition is under way, with its two companion waits.
  uint8_t transfer_pending = 0;
  uint8_t transfer_wait = 0;
  uint8_t transition_wait = 0;
  /// Set by the frame loop around the map update that follows a data reload.
  uint8_t resynchronising = 0;
  /// Set while the map's tile layers come from the map file rather than from a save.
  uint8_t layers_from_file = 0;
};

extern GameSceneFlags g_SceneFlags;

/// The frame loop's state that the debug tools read and write. The scene number is
/// `Game_ScreenState::scene_number`.
struct FrameState {
  /// A reload of the game data waits for the next frame, and whether the screen is cleared after it.
  bool reload_pending = false;
  bool ClearScreenAfterReload = false;
  /// Frames skipped between two drawn, 0 to 2; "Game.ini" gives it and shutdown writes it back.
  int32_t frame_skip = 0;
  /// Set while a recorded input plays back, with the frames it has played.
  bool replay_playing = false;
  int32_t replay_frame = 0;
  /// When the last frame began, and how long the updates of each of the last five frames took (microseconds).
  uint64_t last_frame_us = 0;
  uint64_t event_times_us[5] = {};
  /// Whether the game shows the mouse cursor, and the size of its text.
  bool cursor_visible = true;
  int32_t font_size = 16;
};

extern FrameState g_FrameState;

/// Non-zero in test play (the command-line word "Test_Of_Main").
extern int32_t TestPlayMode;
