#pragma once

#include <cstdint>

/// The command being run: -1 for the kind of event that is not running.
struct RunningEventPosition {
  int32_t map_event = -1;
  int32_t common_event = -1;
  int32_t line = 0;
};
extern RunningEventPosition g_RunningEvent;

/// Commands run in this frame; none runs once it reaches `kCommandsPerFrameLimit`.
constexpr int32_t kCommandsPerFrameLimit = 5'000'000;
extern int32_t CommandsThisFrame;
