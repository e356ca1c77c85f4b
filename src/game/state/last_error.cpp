/*
 * Defines the one program-wide error text, which starts out empty.
 */
#include "game/state/last_error.h"

std::string LastErrorText;
