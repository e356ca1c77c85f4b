#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "game/picture/picture_slot.h"

/// How many IDs the lookup index samples.
constexpr int32_t kSampledIdCount = 31;

/// Shown pictures, sorted by ascending `id`, each ID at most once. The live list is `g_PictureList`; every save
/// snapshot holds another.
///
/// Whoever inserts or removes pictures calls `RebuildIndex` before the next lookup: a stale index can stop a lookup
/// at a wrong position, though never outside the list. Records are stored by value, so every pointer into
/// `pictures` is invalid after an insertion or removal.
class Game_PictureList {
 public:
  std::vector<Game_PictureSlot> pictures;
  int32_t count = 0;  // Pictures at the last rebuild of the index.
  /// For i = 0..30, the `id` of the picture at position count x (i + 1) / 32 at the last rebuild.
  std::array<int32_t, kSampledIdCount> sampledIds{};

  /// Destroys every picture and empties the index. With `releaseImages` also deletes the pictures' filtered copies
  /// and empties the whole picture image cache (every cached graph and pattern graph is deleted); the cache's
  /// release marks stay.
  void Clear(bool releaseImages);
  /// Recomputes `count` and `sampledIds` from `pictures`; an empty list keeps its sampled IDs.
  void RebuildIndex();
  /// Loads the pictures section of a save into this list (a snapshot's); with `reloadSources` the pictures get
  /// their images again. False only when the count cannot be read or is negative; a record cut short sets the
  /// stream's read error, and the pictures read by then stay.
  [[nodiscard]] bool Load(bool reloadSources);
};

/// True when every count and text of `list` fits the pictures section's 16-bit fields; a save that holds a list
/// for which this is false must be refused, or its texts arrive cut.
[[nodiscard]] bool PictureSectionFits(const Game_PictureList& list);

/// Position in the live list of the first picture whose `id` is not below `id`; the list's size when there is none.
void FindPictureIndex(const int& id, int& index);
