// The map and its characters: positions, routes, graphics, erasing, scrolling and the cell queries.

#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/shell/map_scene.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"

namespace {

constexpr int32_t kThisEvent = -1;
constexpr int32_t kPlayerReference = -2;

// A character reference of a script: -1 the running map event, -2 the player, -3 to -7 the followers, 0 and above a
// map event by id.
Game_Character* ScriptCharacter(const Game_EventInterpreter& interpreter, const EventCommand& command, size_t index) {
  const int32_t reference = ReadOperand(interpreter, Parameter(command, index), false);
  const int32_t resolved = reference == kThisEvent ? interpreter.map_event : reference;
  if (Game_Character* character = resolved == kThisEvent ? nullptr : FindCharacter(resolved)) return character;
  if (reference == kThisEvent) {
    ReportScriptError(GetLocalizedText(u"「このイベント」のID番号のイベントが見つかりません。"));
  } else {
    ReportBadParameter(command, static_cast<int32_t>(index));
  }
  return nullptr;
}

// [1600, character, x, y, unit]: unit 0 tiles, 1 cells.
Step Place(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  if (Game_Character* character = ScriptCharacter(interpreter, command, 1)) {
    character->SetPosition(ReadOperand(interpreter, command.numbers[2], false),
                           ReadOperand(interpreter, command.numbers[3], false), Parameter(command, 4) != 0 ? 1 : 0);
  }
  return Step::Next;
}

// [1602, character] with the command's own route, which runs in place of the character's until it ends.
Step GiveRoute(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (Game_Character* character = ScriptCharacter(interpreter, command, 1)) character->SetForcedRoute(command.route);
  return Step::Next;
}

// [1604, event]: -1 the running one, which a common event does not have.
Step EraseEvent(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (Parameter(command, 1) == kThisEvent && interpreter.map_event < 0) {
    ReportScriptError(
        GetLocalizedText(u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"));
    return Step::Next;
  }
  Game_Character* character = ScriptCharacter(interpreter, command, 1);
  auto* event = dynamic_cast<Game_Event*>(character);
  if (event == nullptr) return Step::Next;  // The player and the followers are not erased.
  event->erased = true;
  event->RefreshPage();
  return Step::Next;
}

// [1606, character], text 0 the graphic file.
Step CharacterGraphic(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const std::string name = ScriptPath(interpreter, TextParameter(command, 0));
  if (!CheckScriptPath(name)) return Step::Next;
  if (Game_Character* character = ScriptCharacter(interpreter, command, 1)) character->SetGraphic(name);
  return Step::Next;
}

enum PartyOperation : int32_t { kGather, kSpread, kMemberGraphic, kShadow };
constexpr int32_t kPartyShadow = 0;

// [1603, operation, member, value], text 0 a member's graphic: 0 the followers walk together with the player, 1
// they follow in line again, 2 member 1 to 5 takes the graphic, 3 the shadow of the party (member 0) or of a
// member becomes the value.
Step Party(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return Step::Next;
  const int32_t member = ReadOperand(interpreter, Parameter(command, 2), false);
  const auto follower = static_cast<size_t>(member - 1);
  const bool is_follower = member >= 1 && follower < g_Player.followers.size();
  switch (command.numbers[1]) {
    case kGather:
      g_Player.followersTogether = true;
      g_Player.togetherDirection = 0;
      return Step::Next;
    case kSpread:
      g_Player.followersTogether = false;
      g_Player.togetherDirection = 0;
      return Step::Next;
    case kMemberGraphic: {
      if (!is_follower) break;
      const std::string name = ScriptPath(interpreter, TextParameter(command, 0));
      if (!CheckScriptPath(name)) return Step::Next;
      g_Player.followers[follower].SetGraphic(name);
      g_Player.ResetFollowers();
      return Step::Next;
    }
    case kShadow: {
      const int32_t value = ReadOperand(interpreter, Parameter(command, 3), false);
      if (member == kPartyShadow) {
        g_SystemState.party_shadow = value;
        return Step::Next;
      }
      if (!is_follower) break;
      g_SystemState.follower_shadows[follower] = value;
      return Step::Next;
    }
    default:
      ReportBadParameter(command, 1);
      return Step::Next;
  }
  ReportBadParameter(command, 2);
  return Step::Next;
}

// [1607, x, y, speed]: scrolls the view by that many cells.
Step Scroll(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  g_MapState.StartScroll(ReadOperand(interpreter, command.numbers[1], false),
                         ReadOperand(interpreter, command.numbers[2], false),
                         ReadOperand(interpreter, command.numbers[3], false));
  return Step::Next;
}

// [1612, character, target x, target y]: its cell.
Step PositionQuery(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  if (const Game_Character* character = ScriptCharacter(interpreter, command, 1)) {
    Store(interpreter, command.numbers[2], character->x);
    Store(interpreter, command.numbers[3], character->y);
  }
  return Step::Next;
}

// [1613 or 1614, x, y, target]: 1 when cell (x, y) can be stood on, or its terrain tag.
Step CellQuery(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  const int32_t x = ReadOperand(interpreter, command.numbers[1], false);
  const int32_t y = ReadOperand(interpreter, command.numbers[2], false);
  const int32_t value = command.numbers[0] == kCommandPassabilityQuery ? (g_MapState.IsCellPassable(x, y) ? 1 : 0)
                                                                       : g_MapState.GetTerrainTag(x, y);
  Store(interpreter, command.numbers[3], value);
  return Step::Next;
}

// [1601, character, map, x, y]: the player (and the party) go to another map at the start of the next frame; an
// event moves to a cell of the map it stands on.
Step Transfer(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 5)) return Step::Next;
  const int32_t map = ReadOperand(interpreter, command.numbers[2], false);
  const int32_t x = ReadOperand(interpreter, command.numbers[3], false);
  const int32_t y = ReadOperand(interpreter, command.numbers[4], false);
  if (ReadOperand(interpreter, command.numbers[1], false) == kPlayerReference) {
    if (map < 0) {
      ReportBadParameter(command, 2);
      return Step::Next;
    }
    g_MapScene.RequestTransfer({map, x, y, 0});
    return Step::Next;
  }
  Game_Character* character = ScriptCharacter(interpreter, command, 1);
  if (character == nullptr) return Step::Next;
  if (map != g_MapState.mapId) {
    ReportBadParameter(command, 2);
    return Step::Next;
  }
  character->SetPosition(x, y, 0);
  return Step::Next;
}

}  // namespace

Step RunMapCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  switch (command.numbers[0]) {
    case kCommandTransfer:
      return Transfer(interpreter, command);
    case kCommandEventPlace:
      return Place(interpreter, command);
    case kCommandMoveRoute:
      return GiveRoute(interpreter, command);
    case kCommandParty:
      return Party(interpreter, command);
    case kCommandEraseEvent:
      return EraseEvent(interpreter, command);
    case kCommandCharacterGraphic:
      return CharacterGraphic(interpreter, command);
    case kCommandMapScroll:
      return Scroll(interpreter, command);
    case kCommandPositionQuery:
      return PositionQuery(interpreter, command);
    case kCommandPassabilityQuery:
    case kCommandTerrainQuery:
      return CellQuery(interpreter, command);
    default:  // Effects, shake, zoom, tiles and tilesets: not there yet.
      return ReportUnavailable(command);
  }
}
