// The map and its characters: positions, routes, graphics and effects, erasing, scrolling, shaking, zooming, the
// tiles and the tileset, and the cell queries.

#include <algorithm>
#include <string>

#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/shell/map_scene.h"
#include "game/shell/settings.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"

namespace {

constexpr int32_t kThisEvent = -1;
constexpr int32_t kPlayerReference = -2;

// A character reference of a script: -1 the running map event, -2 the player, -3 to -7 the followers, 0 and above a
// map event by id.
[[nodiscard]] Game_Character* ScriptCharacter(const Game_EventInterpreter& interpreter, const EventCommand& command,
                                              size_t index) {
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
[[nodiscard]] Step Place(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  if (Game_Character* character = ScriptCharacter(interpreter, command, 1)) {
    character->SetPosition(ReadOperand(interpreter, command.numbers[2], false),
                           ReadOperand(interpreter, command.numbers[3], false), Parameter(command, 4) != 0 ? 1 : 0);
  }
  return Step::Next;
}

// [1602, character] with the command's own route, which runs in place of the character's until it ends.
[[nodiscard]] Step GiveRoute(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (Game_Character* character = ScriptCharacter(interpreter, command, 1)) character->SetForcedRoute(command.route);
  return Step::Next;
}

// [1604, event]: -1 the running one, which a common event does not have.
[[nodiscard]] Step EraseEvent(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (Parameter(command, 1) == kThisEvent && interpreter.map_event < 0) {
    ReportScriptError(
        GetLocalizedText(u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"));
    return Step::Next;
  }
  Game_Character* character = ScriptCharacter(interpreter, command, 1);
  auto* event = dynamic_cast<Game_Event*>(character);
  if (event == nullptr) return Step::Next;  // The player and the followers are not erased.
  // Over frames the event fades from its opacity and is erased by its own update when the time is up.
  const int32_t frames = ReadOperand(interpreter, Parameter(command, 2), false);
  if (frames > 0) {
    event->eraseTime = event->eraseDuration = frames;
    event->eraseStartOpacity = event->opacity;
    return Step::Next;
  }
  event->erased = true;
  event->RefreshPage();
  return Step::Next;
}

// [1606, character], text 0 the graphic file.
[[nodiscard]] Step CharacterGraphic(Game_EventInterpreter& interpreter, const EventCommand& command) {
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
[[nodiscard]] Step Party(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return Step::Next;
  const int32_t member = ReadOperand(interpreter, Parameter(command, 2), false);
  const size_t follower = static_cast<size_t>(member) - 1;  // Read only for members from 1.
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
[[nodiscard]] Step Scroll(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  g_MapState.StartScroll(ReadOperand(interpreter, command.numbers[1], false),
                         ReadOperand(interpreter, command.numbers[2], false),
                         ReadOperand(interpreter, command.numbers[3], false));
  return Step::Next;
}

// [1612, character, target x, target y]: its cell.
[[nodiscard]] Step PositionQuery(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  if (const Game_Character* character = ScriptCharacter(interpreter, command, 1)) {
    Store(interpreter, command.numbers[2], character->x);
    Store(interpreter, command.numbers[3], character->y);
  }
  return Step::Next;
}

// [1613 or 1614, x, y, target]: 1 when cell (x, y) can be stood on, or its terrain tag.
[[nodiscard]] Step CellQuery(Game_EventInterpreter& interpreter, const EventCommand& command) {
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
[[nodiscard]] Step Transfer(Game_EventInterpreter& interpreter, const EventCommand& command) {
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

enum CharacterEffect : int32_t {
  kEffectOpacity,       // value 1: 0 to 255
  kEffectBlend,         // value 1: 0 normal, 1 additive, 2 subtractive, 3 multiplicative
  kEffectFlash,         // value 1: colour (red x 65536 + green x 256 + blue, 100 neutral each), value 2: frames
  kEffectSwing,         // values: x and y amplitude in pixels, frames per quarter swing, half swings (100000 on)
  kEffectBlink,         // values: colour as for the flash, period, mode (0 or 1); a period of 0 stops it
  kEffectOpacityShift,  // values: the offset to reach, frames
  kEffectMask,          // value 1: 1 drawn through the screen mask, 0 not
  kEffectOverlay,       // value 1: overlay slot 1 to 5, text 0 its graphic (empty takes it off)
  kEffectPixelMove,     // values: pixels right and down
  kCharacterEffectCount,
};
constexpr int32_t kLargestBlendKind = 3;
constexpr int32_t kOverlaySlots = 5;

// The half swings to run: an endless count is held to the two that the swing steps between, so no count a script
// gives can be stepped past the largest number.
[[nodiscard]] int32_t SwingCount(int32_t count) {
  if (count >= kEndlessSwingCount) return kEndlessSwingCount + count % 2;
  return std::max(count, 0);
}

// [1605, character, effect, value 1 .. value 5], text 0 an overlay's graphic.
[[nodiscard]] Step CharacterEffectCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 3)) return Step::Next;
  const int32_t effect = ReadOperand(interpreter, command.numbers[2], false);
  if (effect < 0 || effect >= kCharacterEffectCount) {
    ReportBadParameter(command, 2);
    return Step::Next;
  }
  Game_Character* character = ScriptCharacter(interpreter, command, 1);
  if (character == nullptr) return Step::Next;
  const auto value = [&](size_t k) { return ReadOperand(interpreter, Parameter(command, 2 + k), false); };
  // Red, green and blue in per cent (100 neutral) from values 1 to 3, packed as the sprite reads them.
  const auto colour = [&] {
    const auto part = [&](size_t k) { return std::clamp(value(k), 0, 255); };
    return part(1) << 16 | part(2) << 8 | part(3);
  };
  switch (effect) {
    case kEffectOpacity:
      character->opacity = static_cast<int16_t>(std::clamp(value(1), 0, 255));
      break;
    case kEffectBlend:
      if (value(1) < 0 || value(1) > kLargestBlendKind) {
        ReportBadParameter(command, 3);
        break;
      }
      character->drawMode = static_cast<int16_t>(value(1));
      break;
    case kEffectFlash:
      character->flashColour = colour();
      character->flashDuration = std::max(value(4), 1);
      character->flashTime = std::max(value(4), 0);
      break;
    case kEffectSwing:
      character->swingX = value(1);
      character->swingY = value(2);
      character->swingPeriod = std::max(value(3), 1);
      character->swingCount = SwingCount(value(4));
      character->swingTimer = 0;
      break;
    case kEffectBlink:
      character->blinkColour = colour();
      character->blinkPeriod = std::max(value(4), 0);
      character->blinkMode = value(5) == 1 ? 1 : 0;
      character->blinkPhase = 0;
      break;
    case kEffectOpacityShift: {
      // From the offset reached so far, as the sprite draws it.
      character->opacityShiftStart = character->OpacityShiftNow();
      character->opacityShiftTarget = value(1);
      character->opacityShiftDuration = std::max(value(2), 0);
      character->opacityShiftTime = character->opacityShiftDuration;
      break;
    }
    case kEffectMask:
      character->maskSetting = value(1) == 1 ? 1 : 0;
      break;
    case kEffectOverlay: {
      if (value(1) < 1 || value(1) > kOverlaySlots) {
        ReportBadParameter(command, 3);
        break;
      }
      const std::string name = ScriptPath(interpreter, TextParameter(command, 0));
      if (!name.empty() && !CheckScriptPath(name)) break;
      character->SetOverlayGraphic(name, value(1));
      break;
    }
    case kEffectPixelMove:
      character->MoveByPixels(value(1), value(2));
      break;
    default:
      break;
  }
  return Step::Next;
}

enum ShakeAxes : int32_t { kShakeSideways, kShakeUpAndDown, kShakeBoth };

// [1608, strength, speed, frames, axes (optional)]: frames of 100000 or more shake until the next shake; a strength
// of 0 lets the shake die out at its next zero crossing.
[[nodiscard]] Step Shake(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 4)) return Step::Next;
  const int32_t power = std::max(ReadOperand(interpreter, command.numbers[1], false), 0);
  const int32_t speed = std::max(ReadOperand(interpreter, command.numbers[2], false), 0);
  const int32_t frames = power == 0 ? 0 : std::max(ReadOperand(interpreter, command.numbers[3], false), 0);
  const int32_t axes = ReadOperand(interpreter, Parameter(command, 4), false);
  if (axes < kShakeSideways || axes > kShakeBoth) {
    ReportBadParameter(command, 4);
    return Step::Next;
  }
  Game_MapState& map = g_MapState;
  if (axes != kShakeUpAndDown) {
    map.shakePowerX = power;
    map.shakeSpeedX = speed;
    map.shakeTimeX = frames;
    if (map.shakeDirX == 0) map.shakeDirX = 1;
  }
  if (axes != kShakeSideways) {
    map.shakePowerY = power;
    map.shakeSpeedY = speed;
    map.shakeTimeY = frames;
    if (map.shakeDirY == 0) map.shakeDirY = 1;
  }
  return Step::Next;
}

constexpr int32_t kNoZoom = 100;

// [1609, percent, centre x, centre y, frames]: the centre in screen pixels, the middle of the screen when left out;
// the zoom moves there from where it is over the frames.
[[nodiscard]] Step Zoom(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return Step::Next;
  const int32_t percent = ReadOperand(interpreter, command.numbers[1], false);
  if (percent <= 0) {
    ReportBadParameter(command, 1);
    return Step::Next;
  }
  const bool centred = command.numbers.size() > 3;
  const int32_t x = centred ? ReadOperand(interpreter, command.numbers[2], false) : GameScreenWidth() / 2;
  const int32_t y = centred ? ReadOperand(interpreter, command.numbers[3], false) : GameScreenHeight() / 2;
  const int32_t frames = std::max(ReadOperand(interpreter, Parameter(command, 4), false), 0);
  Game_MapState& map = g_MapState;
  // An unzoomed map has no centre yet: the zoom grows about the new one.
  const bool from_rest = map.zoomPercent == kNoZoom;
  map.zoomStartX = from_rest ? x : map.zoomX;
  map.zoomStartY = from_rest ? y : map.zoomY;
  map.zoomStart = map.zoomPercent;
  map.zoomTargetX = x;
  map.zoomTargetY = y;
  map.zoomTarget = percent;
  map.zoomDuration = frames;
  map.zoomTimeLeft = frames;
  return Step::Next;
}

constexpr int32_t kCustomChipMode = 1;

// In the custom chip mode the tile map steps over the columns it found empty: a changed tile or tileset has it
// look again.
void RequestCustomSkipTable() {
  if (g_SystemState.tile_draw_mode == kCustomChipMode) g_SystemState.custom_chip_list.rebuildRequested = true;
}

// [1610, layer, x, y, cell value]: a tile cell (value below 100000 a chip, 100000 x (n + 1) + shape autotile n).
[[nodiscard]] Step SetTile(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 5)) return Step::Next;
  const int32_t layer = ReadOperand(interpreter, command.numbers[1], false);
  const int32_t x = ReadOperand(interpreter, command.numbers[2], false);
  const int32_t y = ReadOperand(interpreter, command.numbers[3], false);
  MapData& map = g_MapState.map;
  if (layer < 0 || layer >= kMapLayerCount) {
    ReportBadParameter(command, 1);
    return Step::Next;
  }
  if (x < 0 || x >= map.width || y < 0 || y >= map.height) {
    ReportScriptError(GetLocalizedText(u"変数操作+ ERROR： 指定した「位置」は画面外です。"),
                      FormatMessage(GetLocalizedText(u"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"), x, y,
                                    map.width, map.height));
    return Step::Next;
  }
  const size_t cell = (static_cast<size_t>(layer) * map.width + x) * map.height + y;
  if (cell >= map.cells.size()) return Step::Next;
  map.cells[cell] = ReadOperand(interpreter, command.numbers[4], false);
  RequestCustomSkipTable();
  return Step::Next;
}

// [1611, tileset]: the map takes another tileset's images, passability and terrain; the tile map reloads them
// before it draws again.
[[nodiscard]] Step ChangeTileset(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return Step::Next;
  const int32_t id = ReadOperand(interpreter, command.numbers[1], false);
  if (id < 0 || static_cast<size_t>(id) >= g_Tilesets.size()) {
    ReportBadParameter(command, 1);
    return Step::Next;
  }
  g_MapState.TakeTileset(id);
  g_ScreenState.tile_refresh_request = 1;
  RequestCustomSkipTable();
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
    case kCommandCharacterEffect:
      return CharacterEffectCommand(interpreter, command);
    case kCommandMapShake:
      return Shake(interpreter, command);
    case kCommandMapZoom:
      return Zoom(interpreter, command);
    case kCommandMapTiles:
      return SetTile(interpreter, command);
    case kCommandTileset:
      return ChangeTileset(interpreter, command);
    default:
      ReportBadParameter(command, 0);
      return Step::Next;
  }
}
