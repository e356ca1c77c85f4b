/*
 * Defines the shared script-position globals, starting with no current interpreter.
 */
#include "game/script/interpreter_state.h"

EventPosition LastEventPosition;
int32_t CommandsThisFrame = 0;
Game_EventInterpreter* CurrentInterpreter = nullptr;
