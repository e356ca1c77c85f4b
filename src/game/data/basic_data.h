#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/data/record_io.h"

/// The one "Game.dat" record, with its defaults until the file is read.
class BasicGameData {
 public:
  static constexpr size_t kOptionCount = 64;
  static constexpr size_t kStringCount = 32;
  static constexpr size_t kValueCount = 32;
  static constexpr size_t kFontCount = 4;

  BasicGameData();

  /// The game-data version; behaviour tied to a version is chosen by comparing with it.
  uint16_t version = 0;
  /// Option bytes, by number: 0 tile size, 1 character directions, 2 random-move directions, 4 frame rate,
  /// 5 shadows, 7 walking columns, 8 whole-tile movement, 9 two-row collision, 10 letter spacing (signed),
  /// 11 line spacing, 12 choice line spacing, 14 text rendering, 17 character set (signed), 18 texture filter,
  /// 22 to 27 allow F4, F5, F8, F11, F12 and the screenshot key, 34 simple cyclic animation.
  std::array<uint8_t, kOptionCount> options{};
  /// Strings, by number: 0 the game title, 8 the title addition, 12 the title-bar template.
  std::array<std::string, kStringCount> strings;
  /// 16-bit values; 1 to 14 are the move-speed tables in quarter pixels per frame unit (odd numbers for the
  /// player and followers, even numbers for map events, each by move speed 0 to 6).
  std::array<uint16_t, kValueCount> values{};
  std::array<std::string, kFontCount> font_names;

  [[nodiscard]] int8_t SignedOption(size_t index) const { return static_cast<int8_t>(options[index]); }
  /// Quarter pixels per frame unit at move speed `speed` (clamped to 0..6), for the player side or map events.
  [[nodiscard]] int32_t MoveSpeedDistance(int32_t speed, bool map_event) const;
};

template <class Io>
void Transfer(Io& io, BasicGameData& data) {
  io(data.version);
  for (auto& option : data.options) io(option);
  for (auto& text : data.strings) io(text);
  for (auto& value : data.values) io(value);
  for (auto& name : data.font_names) io(name);
}

/// Reads "BasicData/Game.dat" below `data_folder` into `data`. False when it is missing or damaged, in which case
/// `data` keeps its defaults.
[[nodiscard]] bool LoadBasicGameData(BasicGameData& data, const std::string& path);
