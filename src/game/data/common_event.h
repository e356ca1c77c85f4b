#pragma once

// Common events are event records; they live with the others.
#include "game/data/event_data.h"
