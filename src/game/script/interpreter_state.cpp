#include "game/script/interpreter_state.h"

RunningEventPosition g_RunningEvent;
int32_t CommandsThisFrame = 0;
Game_EventInterpreter* CurrentInterpreter = nullptr;
