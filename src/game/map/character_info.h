#pragma once

#include <cstdint>
#include <optional>

class Game_Character;

/// What a script reads of a character by call ID, as event information (9,100,000 + event id x 10 + field) and
/// party information (9,180,000 + member x 10 + field; member 0 the player, 1 to 5 the followers).
enum class CharacterInfoField : int32_t {
  kX = 0,  // cell
  kY = 1,
  kPixelX = 2,  // on the map, in game pixels
  kPixelY = 3,
  kDirection = 4,  // 1 to 9 as on a numeric keypad
  kScreenX = 5,    // on the screen, in game pixels: the middle of its tile across, its feet down
  kScreenY = 6,
  kMoving = 7,   // 1 while it walks from one cell to the next
  kOpacity = 8,  // 0 to 255
  kPage = 9,     // the active page of an event, counted from 1; 0 when none (and for the party)
};

/// The field's value; none for a field number outside 0 to 9.
[[nodiscard]] std::optional<int32_t> CharacterInformation(Game_Character& character, int32_t field);

/// Lets the variable store read event and party information from the current map and the party. A missing event
/// or member reads as a bad id.
void InstallCharacterInformation();
