#pragma once

#include <vector>

#include "game/data/event_data.h"

// The sample game's story: the title screen, the village's talk, the memory stone, the cave and the ending.
//
// Two normal variables carry it: 0 how far the story has gone (1 once the elder has spoken), 1 the gift that the
// player chose (2 the lantern, 3 the charm), which decides how the crystal wakes and how the game ends.

/// Rows of the system database that the story's scripts name.
namespace sample_rows {
inline constexpr int32_t kTitleMap = 0, kVillageMap = 1, kCaveMap = 2;
inline constexpr int32_t kVillageMusic = 0, kCaveMusic = 1, kTuneMusic = 2;
inline constexpr int32_t kCursorSound = 0, kConfirmSound = 1, kCancelSound = 2, kDoorSound = 3, kChimeSound = 4;
inline constexpr int32_t kNoLayer = 0, kCavePanorama = 1, kCaveFog = 2;
inline constexpr int32_t kPartyShadow = 0;
}  // namespace sample_rows

/// Where a new game stands while the title shows (a corner, so that nothing of the party shows in the middle of the
/// screen as the title fades out), and where the player arrives in the village.
inline constexpr int32_t kTitleStartX = 0;
inline constexpr int32_t kTitleStartY = 0;
inline constexpr int32_t kVillageArrivalX = 12;
inline constexpr int32_t kVillageArrivalY = 20;

/// The title screen's map: a meadow under the title picture, whose one event runs the title's choice.
MapData SampleTitleMap();
/// The events of the story in the village: the elder, the memory stone and the cave's mouth, given the ids from
/// `first_id` on.
std::vector<MapEventData> VillageStoryEvents(int32_t first_id);
/// The cave: crystal walls, an underground pool, a chasm open to the glowing panorama, and the crystal's shrine.
MapData SampleCave();
/// The common events that the scripts call by name: the message panel shown and taken away.
std::vector<CommonEventData> SampleCommonEvents();
