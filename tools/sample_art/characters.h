#pragma once

#include "canvas.h"

namespace art {

/// A character's look; the sheet has 3 walking patterns (left step, standing, right step) in columns and the
/// directions down, left, right and up in rows, each cell 32 x 48.
struct CharacterLook {
  Color skin, hair, top, bottom, shoes;
  enum class Hair { kShort, kLong, kBald } hair_style = Hair::kShort;
  enum class Hat { kNone, kPointed, kHelmet, kHood, kBandana } hat = Hat::kNone;
  Color hat_color{};
  bool robe = false;    // a long robe instead of trousers
  double height = 1.0;  // children are smaller
  bool beard = false;
};

inline constexpr int kCellWidth = 32;
inline constexpr int kCellHeight = 48;

Canvas CharacterSheet(const CharacterLook& look);

}  // namespace art
