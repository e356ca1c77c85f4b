#pragma once

#include <array>
#include <cstdint>
#include <string>

/// What the main loop runs: 1 the frame loop, 0 back to the reset loop, -1 the end of the program.
enum SceneNumber : int32_t { kSceneQuit = -1, kSceneReset = 0, kSceneFrameLoop = 1 };

/// The graphics calls that the screen state makes, installed by the graphics side. One left empty does nothing
/// and yields -1.
struct ScreenServices {
  int32_t (*make_screen)(int32_t width, int32_t height) = nullptr;
  int32_t (*load_graph)(const std::string& file_name) = nullptr;
  void (*delete_graph)(int32_t graph) = nullptr;
  /// Clips the mouse cursor to the window's client area, or frees it. Only called in window mode.
  void (*clip_cursor)(bool on) = nullptr;
  bool (*window_mode)() = nullptr;
};

/// The screen's run-time state. Not saved.
class Game_ScreenState {
 public:
  int32_t scene_number = kSceneReset;
  /// Set when the run ends because the game cannot go on (a map that cannot be read), after the error screen
  /// told the player why: the program then ends with a failure code rather than 0.
  bool ended_by_failure = false;

  /// The two screen-size work graphs of screen transitions, and the rule graphic with its name.
  std::array<int32_t, 2> transition_screens{-1, -1};
  int32_t transition_rule_graph = -1;
  std::string transition_rule_name;
  int32_t screen_width = 0;
  int32_t screen_height = 0;

  /// Set when the tile map must rebuild its draw flags and reload its tileset graphics; the frame loop clears it.
  uint8_t tile_refresh_request = 0;

  /// What the title bar shows besides the game's title.
  int32_t TitleInfoMode = 0;
  int32_t cursor_locked = 0;
  int32_t cursor_lock_key_allowed = 0;

  ScreenServices services;

  /// Deletes and makes again the two transition work graphs at the screen size.
  void CreateTransitionScreens();
  /// Loads `file_name` as the transition rule graphic; -2 reloads the current one under its name. The graph, or -1.
  [[nodiscard]] int32_t LoadTransitionGraphic(const std::string& file_name);
  [[nodiscard]] int32_t LoadTransitionGraphic(int32_t reload, int32_t, int32_t);
  /// -1 keeps the cursor lock, 0 frees the cursor, 1 locks it; in window mode the cursor is held in the window.
  void SetCursorClip(int32_t mode);
};
