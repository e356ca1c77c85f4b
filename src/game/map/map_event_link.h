#pragma once

// What the map state asks of its events and of the script interpreter, in one place.

#include <cstdint>
#include <string>

#include "game/data/event_data.h"
#include "game/map/event.h"
#include "game/map/map_state.h"

#include "game/script/event_interpreter.h"

/// Gives the slot an interpreter, cleared and ready to run its common event, while the common event's parallel
/// trigger holds, and destroys it when it no longer does.
void CheckCommonEventCondition(ParallelCommonEvent& slot);
/// Starts a new frame's count of script commands.
void ResetInterpreterCommandCount();

/// A scroll layer's file name with the escape markers that scripts leave in texts turned back into escape codes.
std::string RestoreLayerName(const std::string& text);
