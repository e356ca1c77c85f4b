#pragma once

#include <array>

/// The reset loop's pass: releases the graphics and everything of the last game, reads "Game.dat", the common
/// events, databases and tilesets again and builds a new game. False when a data file cannot be read; the message
/// is shown and the run must end.
[[nodiscard]] bool RunResetPass(bool first_pass);

/// One pass of the frame loop (scene 1): wait, flip, input, one game frame, function keys, frame count.
void RunFrameLoopScene();

/// The main interpreter, which starts the events that ask to run.
class Game_EventInterpreter;
[[nodiscard]] Game_EventInterpreter& MainInterpreter();

/// Releases the frame loop's state before shutdown.
void EndFrameLoop();

/// What the main loop calls for each scene number: 0 the empty function (the main loop then goes back to the reset
/// loop), 1 the frame loop.
extern const std::array<void (*)(), 2> SceneTable;
