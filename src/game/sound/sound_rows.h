#pragma once

// What the sound manager reads and writes of the game's data: its rows in the system database, the settings it
// honours, and the arithmetic of the values they hold. Private to game/sound/ (the save replay writes rows too).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace sound_rows {

/// System-database type of a kind.
[[nodiscard]] constexpr int32_t TypeOf(int32_t kind) { return kind + 1; }
[[nodiscard]] constexpr bool IsKind(int32_t kind) { return kind >= 0 && kind <= 2; }
/// BGM and BGS share one file cache, sound effects have the other.
[[nodiscard]] constexpr size_t CacheOf(int32_t kind) { return static_cast<size_t>(kind / 2); }

/// Rows of the kind's type, spare rows included; 0 when the type is missing or empty.
[[nodiscard]] int32_t RowCount(int32_t kind);
[[nodiscard]] int32_t ItemNumber(int32_t kind, int32_t id, int32_t item);
[[nodiscard]] std::string ItemText(int32_t kind, int32_t id, int32_t item);
/// Writes a number item straight into the row, only when the item at that position is a number item.
void SetItemNumber(int32_t kind, int32_t id, int32_t item, int32_t value);
/// Fade counters run from the length + 1 down to 0, never below one tick nor past the longest fade.
[[nodiscard]] constexpr int32_t FadeTicks(int32_t fade) {
  return fade >= std::numeric_limits<int32_t>::max() ? fade : std::max(1, fade + 1);
}
/// a x b / c truncated toward zero, held inside 32 bits: volumes, masters and tempos come from scripts.
[[nodiscard]] constexpr int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  return static_cast<int32_t>(std::clamp<int64_t>(a * b / std::max<int64_t>(1, c), std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}
/// Volume and tempo items store 0 for 100 %.
[[nodiscard]] constexpr int32_t PercentOr100(int32_t value) { return value == 0 ? 100 : value; }

/// Whether "SEandBGM" lets music (BGM and BGS) or sound effects play.
[[nodiscard]] bool MusicEnabled();
[[nodiscard]] bool EffectsEnabled();
/// Game data of this version and older keeps the old volume scale and MIDI volume curve.
[[nodiscard]] bool IsOldGameData();

}  // namespace sound_rows
