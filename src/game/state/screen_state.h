#pragma once

#include <cstdint>

/// What the main loop runs: 1 the frame loop, 0 back to the reset loop, -1 the end of the program.
enum SceneNumber : int32_t { kSceneQuit = -1, kSceneReset = 0, kSceneFrameLoop = 1 };

/// The game's screen state.
class Game_ScreenState {
 public:
  int32_t scene_number = kSceneReset;
};
