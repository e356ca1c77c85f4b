#pragma once

#include <cstdint>

class Game_EventInterpreter;

/// The command being run: -1 for the kind of event that is not running. The interpreter copies the position of
/// the interpreter it runs here at the start of its update and again before it executes commands, so a location
/// text can still be made when no interpreter is current.
struct EventPosition {
  int32_t map_event = -1;
  int32_t common_event = -1;
  int32_t line = 0;
};
extern EventPosition LastEventPosition;

/// Commands run in this frame; none runs once it reaches `kCommandsPerFrameLimit`. The frame's first update sets it
/// back to 0; the error screen sets it to the limit to stop the scripts for the rest of the frame.
constexpr int32_t kCommandsPerFrameLimit = 5'000'000;
extern int32_t CommandsThisFrame;

/// The interpreter whose commands are being executed; null when none is, and cleared when that interpreter is
/// destroyed or a game is loaded.
extern Game_EventInterpreter* CurrentInterpreter;

/// How many common-event calls may be nested below an outermost interpreter.
constexpr int32_t kMaxCallDepth = 500;

/// A window that waits on an interpreter (the message and choice windows) registers the member that holds it; an
/// interpreter that is destroyed sets every registered slot that holds it to null, so no window writes through a
/// pointer that a page refresh or a map change has let go. A slot must stay registered only while it exists.
void RegisterInterpreterSlot(Game_EventInterpreter** slot);
void UnregisterInterpreterSlot(Game_EventInterpreter** slot);
