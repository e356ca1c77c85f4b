// The one place where the events meet the interpreter's own header.
#include "game/map/event.h"
#include "game/script/event_interpreter.h"

// Deleting needs the complete interpreter type, which the interpreter's own header supplies here.
void EventInterpreterDeleter::operator()(Game_EventInterpreter* interpreter) const { delete interpreter; }

OwnedInterpreter MakeClearedInterpreter() {
  OwnedInterpreter interpreter{new Game_EventInterpreter};
  interpreter->Clear();
  return interpreter;
}

bool InterpreterHasScript(const Game_EventInterpreter& interpreter) { return interpreter.IsRunning(); }

void StartEventScript(Game_EventInterpreter& interpreter, int32_t mapId, const std::vector<EventCommand>& commands,
                      int32_t eventId) {
  // Clearing comes before the setup, so a script the interpreter was still running is given up,
  // not resumed after the new one.
  interpreter.Clear();
  interpreter.Setup(mapId, commands, eventId, -1, 0);
}

void RunInterpreterFrame(Game_EventInterpreter& interpreter) { interpreter.Update(); }
