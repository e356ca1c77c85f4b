#pragma once

#include <string>

class Game_EventInterpreter;

/// The line that run-time error reports end with: "処理地点:【マップEv 3 行 12 】" in the player's language, with
/// the map event, the common event and the line of `CurrentInterpreter` (of `LastEventPosition` when none is
/// current), followed by the chain of its callers when it was called.
[[nodiscard]] std::string FormatScriptLocation();

/// The chain of nested interpreters, one entry such as "Ev7 Common12 line5" per interpreter: with `upward` from
/// `interpreter` up through its callers (" <- " and CR LF between entries), else from its outermost caller down
/// through the first child of each level (" -> " and CR LF). An entry's line is one lower while the interpreter
/// has a child, since its line has already moved past the call. Empty for a null interpreter.
[[nodiscard]] std::string FormatInterpreterChain(const Game_EventInterpreter* interpreter, bool upward);
