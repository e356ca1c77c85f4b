#pragma once

#include <cstddef>
#include <cstdint>

/// Where a new game starts, read from "Game.dat": its 16-bit values 15 to 17 hold the map (the row of system
/// database type 0) and the player's tile column and row. The party's looks are rows 0 to 5 of system database
/// type 8 (character graphics): the player, then the five followers; an empty row leaves that place empty.
inline constexpr size_t kStartMapValue = 15;
inline constexpr size_t kStartXValue = 16;
inline constexpr size_t kStartYValue = 17;
inline constexpr int32_t kCharacterGraphicsType = 8;
inline constexpr int32_t kPartySize = 6;
