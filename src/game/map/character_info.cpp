/*
 * Answers reads of a character's state through two callbacks placed in the global variable store,
 * which turn an event id or party member into a character reference and share one field switch.
 * The character is looked up anew on each read, so no pointer is kept between reads.
 */
#include "game/map/character_info.h"

#include "game/foundation/globals.h"
#include "game/map/event.h"
#include "game/map/player.h"
#include "game/state/variable_store.h"

namespace {

constexpr int32_t kQuarterPixelsPerPixel = 4;

}  // namespace

// Takes a non-const character because IsMoving stores its answer in `moving`.
std::optional<int32_t> CharacterInformation(Game_Character& character, int32_t field) {
  switch (static_cast<CharacterInfoField>(field)) {
    case CharacterInfoField::kX:
      return character.x;
    case CharacterInfoField::kY:
      return character.y;
    case CharacterInfoField::kPixelX:
      // Division truncates toward zero: a draw position of 195 gives 48, and -3 gives 0.
      return character.drawX / kQuarterPixelsPerPixel;
    case CharacterInfoField::kPixelY:
      return character.drawY / kQuarterPixelsPerPixel;
    case CharacterInfoField::kDirection:
      return character.direction;
    case CharacterInfoField::kScreenX:
      return character.GetScreenX(true);
    case CharacterInfoField::kScreenY:
      return character.GetScreenY(true);
    case CharacterInfoField::kMoving:
      return character.IsMoving() ? 1 : 0;
    case CharacterInfoField::kOpacity:
      return character.opacity;
    case CharacterInfoField::kPage: {
      const auto* event = dynamic_cast<const Game_Event*>(&character);
      // Page index 2 reads as 3; a negative index or a character that is no event reads as 0.
      return event != nullptr && event->pageIndex >= 0 ? event->pageIndex + 1 : 0;
    }
  }
  return std::nullopt;
}

void InstallCharacterInformation() {
  VariableSources& sources = g_VariableStore.sources;
  sources.event_info = [](int32_t event_id, int32_t field) -> std::optional<int32_t> {
    // Negative ids are character references such as -2 for the player, so they are stopped before
    // the lookup.
    Game_Character* character = event_id >= 0 ? FindCharacter(event_id) : nullptr;
    return character ? CharacterInformation(*character, field) : std::nullopt;
  };
  sources.party_info = [](int32_t member, int32_t field) -> std::optional<int32_t> {
    if (member < 0 || member > Game_Player::kFollowers) return std::nullopt;
    // Followers count downward from -3: member 1 gives -3, member 5 gives -7.
    Game_Character* character = FindCharacter(member == 0 ? kCharacterPlayer : kCharacterFirstFollower - (member - 1));
    return character ? CharacterInformation(*character, field) : std::nullopt;
  };
}
