#include "game/shell/input_state.h"

InputState g_InputState;

// Until the input module is in place no poll changes anything.
void UpdateInputState() {}
