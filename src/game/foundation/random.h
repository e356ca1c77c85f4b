#pragma once

#include <cstdint>

/// What `GetRandomValue` does with the game's one random state.
enum RandomMode : int32_t {
  kRandomDraw = 0,  // advance, then return the new state (1 to 2,000,000,000)
  kRandomRead = 1,  // return the state unchanged (any mode other than 0 and 2 does this)
  kRandomSet = 2,   // set the state to `value`
};

/// The game's random numbers: the Park-Miller minimal standard generator, redrawn above 2,000,000,000. The state is
/// seeded from the millisecond clock at the first call of the process, and whenever it becomes 0. Saves store it
/// and replays check it, so the order of draws is part of the game. Main thread only.
[[nodiscard]] uint32_t GetRandomValue(int32_t mode, int32_t value);
