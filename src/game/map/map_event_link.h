#pragma once

// What the map state asks of its events and of the script interpreter, in one place.

#include <cstdint>

#include "game/data/event_data.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/script/event_interpreter.h"

/// Gives the slot an interpreter, cleared and ready to run its common event, while the common event's parallel
/// trigger holds, and destroys it when it no longer does.
void CheckCommonEventCondition(ParallelCommonEvent& slot);
/// Starts a new frame's count of script commands.
void ResetInterpreterCommandCount();
