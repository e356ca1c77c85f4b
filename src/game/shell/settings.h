#pragma once

#include <cstdint>

/// The run-time settings that the whole game reads.
struct GameSettingsBlock {
  /// 0 Japanese, 1 English; any other value selects no language. Written on the main thread only.
  int32_t message_language = 1;
  /// Indexes `CharsetLocaleNames`; "Game.dat" raises values below 1 to 1.
  int32_t charset_index = 1;
  int32_t screen_width = 640;  // window pixels: the game width times the scale
  int32_t screen_scale = 1;    // 1 to 3
  /// Ticks of 1/60 s per game frame: 60 over the frame rate of "Game.dat", at least 1.
  int32_t frames_per_update = 1;
  /// "SEandBGM" of "Game.ini": 0 no sound, 1 sound effects only, 2 BGM and BGS only, 3 all.
  int32_t se_and_bgm = 3;
};

extern GameSettingsBlock g_GameSettings;
