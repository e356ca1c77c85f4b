/*
 * Takes the record's random state once, at construction; only assigning another record replaces
 * it.
 */
#include "game/shell/replay.h"

#include "game/foundation/random.h"

ReplayRecord::ReplayRecord() : random_state_{GetRandomValue(kRandomRead, 0)} {}
