/*
 * Steps a character through its list of route commands, from routeIndex onward, until something
 * takes time. RunRoute drives the loop: PrepareArguments rewrites a command's references, Execute
 * carries it out, and the Group it returns decides whether the index moves on and whether the loop
 * continues. The position, wait counter and saved route live in the character, so each call
 * resumes where the previous one stopped. Player-style characters and events share this path and
 * differ in four kinds of step, supplied by a small struct passed as a template argument.
 */
#include "game/map/move_route_runner.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/random.h"
#include "game/map/character.h"
#include "game/map/character_steps.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/script/number_math.h"
#include "game/script/script_location.h"
#include "game/sound/sound_manager.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"

namespace {

constexpr uint8_t kRouteRepeat = 0x01;
// Lets a blocked step count as done; without it the route stays on that command and tries it again
// at the next call.
constexpr uint8_t kRouteSkipBlocked = 0x02;
constexpr int32_t kCharacterGraphicsType = 8;
constexpr int32_t kSoundEffectKind = 2;

// The arguments a command reads, with the references to the route's own event rewritten.
struct Arguments {
  static constexpr size_t kRead = 2;
  std::array<int32_t, kRead> values{};
  // Resolves the stored number through the variable store, so it may be a literal or a reference.
  // Commands that need the reference itself, such as the target of an assignment, read `values`
  // directly. `i` must be below kRead, as nothing checks it.
  [[nodiscard]] int32_t Value(size_t i) const { return g_VariableStore.GetNumber(values[i]); }
};

void ReportRouteError(const char16_t* message) {
  ShowErrorScreen(GetLocalizedText(message), FormatScriptLocation(), "");
}

// Self variables and own-event information name the route's own event; a common event's self variables mean
// nothing here, nor do self variables on the player or a follower.
[[nodiscard]] Arguments PrepareArguments(const MoveCommand& command, const Game_Character& c, bool checkParty) {
  constexpr int32_t kCommonSelfFirst = call_id::kCommonSelf;
  constexpr int32_t kCommonSelfLast = 1'699'999;
  Arguments arguments;
  // Every argument is examined, so a forbidden reference is reported even in a position no command
  // reads; arguments that are absent stay 0.
  for (size_t i = 0; i < command.arguments.size(); ++i) {
    int32_t value = command.arguments[i];
    if (value >= call_id::kOwnEventSelf && value < call_id::kOwnEventSelfEnd && checkParty &&
        (c.isPlayer || c.isFollower)) {
      ReportRouteError(u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。");
      // The command still runs after the report, with 0 in place of the reference.
      value = 0;
    } else if (value >= kCommonSelfFirst && value <= kCommonSelfLast) {
      ReportRouteError(u"[動作指定]ではコモンセルフ変数を利用できません。");
      value = 0;
    } else {
      value = RemapOwnEventCallId(value, c.id);
    }
    if (i < Arguments::kRead) arguments.values[i] = value;
  }
  return arguments;
}

void FaceRandomly(Game_Character& c) {
  // Any count other than 8 or 4 leaves the facing as it is and draws no random number.
  const int32_t ways = RandomDirections();
  if (ways == 8) {
    // Draws 0 to 3 face straight; the diagonals of draws 4 to 7 fall back as the diagonal turns do.
    static constexpr std::array<int32_t, 8> kByDraw{8, 6, 4, 2, 1, 3, 7, 9};
    const uint32_t r = GetRandomValue(kRandomDraw, 0) & 7u;
    c.Turn(r < 4 ? kByDraw[r] : c.DiagonalFacing(kByDraw[r]));
  } else if (ways == 4) {
    static constexpr std::array<int32_t, 4> kByDraw{8, 6, 4, 2};
    c.Turn(kByDraw[GetRandomValue(kRandomDraw, 0) & 3u]);
  }
}

// The steps that differ between the two executors. A blocked step is an outcome, not a failure.
struct CharacterSteps {
  Game_Character& c;
  void Step(int32_t direction, bool turnFirst) { (void)c.MoveInDirection(direction, turnFirst); }
  void Random() { c.MoveRandom(); }
  void TowardPlayer() { c.MoveTowardPlayer(); }
  void Forward() { (void)c.MoveInDirection(c.direction, false); }
};

// Must offer the same four member names as CharacterSteps, because Execute calls them on whichever
// struct it is given.
struct EventSteps {
  Game_Event& e;
  void Step(int32_t direction, bool turnFirst) { (void)e.StepInDirection(direction, turnFirst); }
  void Random() { Game_Event::MoveRandom(e); }
  void TowardPlayer() { Game_Event::MoveTowardPlayer(e); }
  void Forward() { Game_Event::MoveForward(e); }
};

// What a command costs: Settings let the loop go on to the next command in the same call, Turn
// ends the call and advances, Move ends the call and advances only if the step counts as done.
enum class Group { Settings, Turn, Move };

// Reached when the index stands just past the last command. Repetition is tested first, so a
// forced route that repeats does not give way to the saved one here.
void EndRoute(Game_Character& c) {
  if ((c.route.routeFlags() & kRouteRepeat) != 0) {
    c.routeIndex = 0;
    // Leaving until the next call keeps a repeating route made of settings alone from looping
    // forever within one call.
    return;
  }
  if (c.forcedRoute) {
    c.forcedRoute = false;
    c.route.options = c.savedRoute.options;
    c.route.commands = c.savedRoute.commands;
    // The interrupted route goes on from the command it had reached, not from its start.
    c.routeIndex = c.savedRouteIndex;
    c.savedRoute.commands.clear();
  }
  c.stopCounter = 0;
}

template <class Steps>
[[nodiscard]] Group Execute(Game_Character& c, Steps& steps, uint8_t code, const Arguments& a) {
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: {
      // Directions follow the numeric keypad: code 0 gives 2 (down), code 4 gives 1 (down-left),
      // code 7 gives 9 (up-right).
      static constexpr std::array<int32_t, 8> kDirections{2, 4, 6, 8, 1, 3, 7, 9};
      steps.Step(kDirections[code], true);
      return Group::Move;
    }
    case 8:
      c.Turn(kDirectionDown);
      return Group::Turn;
    case 9:
      c.Turn(kDirectionLeft);
      return Group::Turn;
    case 10:
      c.Turn(kDirectionRight);
      return Group::Turn;
    case 11:
      c.Turn(kDirectionUp);
      return Group::Turn;
    case 12:
      c.Turn(c.DiagonalFacing(kDirectionDownLeft));
      return Group::Turn;
    case 13:
      c.Turn(c.DiagonalFacing(kDirectionDownRight));
      return Group::Turn;
    case 14:
      c.Turn(c.DiagonalFacing(kDirectionUpLeft));
      return Group::Turn;
    case 15:
      c.Turn(c.DiagonalFacing(kDirectionUpRight));
      return Group::Turn;
    case 16:
      steps.Random();
      return Group::Move;
    case 17:
      steps.TowardPlayer();
      return Group::Move;
    case 18:
      c.MoveAwayFromPlayer();
      return Group::Move;
    case 19:
      steps.Forward();
      return Group::Move;
    case 20:
      c.MoveBackward();
      return Group::Move;
    case 21: {
      // Separate statements fix the reading order, second argument first; C++ leaves the order of
      // evaluation within a call's argument list open.
      const int32_t dy = a.Value(1);
      const int32_t dx = a.Value(0);
      c.Jump(dx, dy);
      return Group::Move;
    }
    case 22:
      c.TurnRight();
      return Group::Turn;
    case 23:
      c.TurnLeft();
      return Group::Turn;
    case 24:
      (GetRandomValue(kRandomDraw, 0) & 1u) == 0 ? c.TurnRight() : c.TurnLeft();
      return Group::Turn;
    case 25:
      FaceRandomly(c);
      return Group::Turn;
    case 26:
      c.TurnTowardPlayer();
      return Group::Turn;
    case 27:
      c.TurnAwayFromPlayer();
      return Group::Turn;
    case 28:
      // The first argument is the variable to write, so it is passed unresolved; the second is the
      // value and is resolved.
      g_VariableStore.SetNumber(a.values[0], a.Value(1));
      g_MapState.refreshRequested = true;
      return Group::Settings;
    case 29:
      // Speed, frequency and animation speed are taken as written in the command, without a lookup
      // in the variable store.
      c.moveSpeed = static_cast<int16_t>(a.values[0]);
      return Group::Settings;
    case 30:
      c.moveFrequency = static_cast<int16_t>(a.values[0]);
      return Group::Settings;
    case 31:
      c.animationSpeed = static_cast<int16_t>(a.values[0]);
      return Group::Settings;
    case 32:
    case 33:
      // The paired codes share a body: the first of each pair switches the property on, the second
      // off.
      c.steppingAnimation = code == 32;
      return Group::Settings;
    case 34:
    case 35:
      c.walkingAnimation = code == 34;
      return Group::Settings;
    case 36:
    case 37:
      c.directionFix = code == 36;
      return Group::Settings;
    case 38:
    case 39:
      c.passThrough = code == 38;
      return Group::Settings;
    case 40:
    case 41:
      c.alwaysOnTop = code == 40;
      return Group::Settings;
    case 44:
      c.SetGraphic(GetDatabaseString(g_SystemDatabase, kCharacterGraphicsType, a.Value(0), 0));
      return Group::Settings;
    case 45:
      // Clamping comes before the narrowing to 16 bits, so 300 becomes 255 rather than a wrapped
      // value.
      c.opacity = static_cast<int16_t>(std::clamp(a.Value(0), 0, 255));
      return Group::Settings;
    case 46:
      g_SoundManager.Play(kSoundEffectKind, a.Value(0), 1, 0, -1);
      return Group::Settings;
    case 47:
      // Takes effect at once: the loop moves on, finds the counter above 0 and returns. A value of
      // 0 or less causes no pause.
      c.waitCounter = a.Value(0);
      return Group::Settings;
    case 48:
    case 49:
      // CanMove uses this as its distance in half tiles and as its passability mode: 1 is half a
      // tile, 2 a whole one.
      c.stepSize = code == 48 ? 1 : 2;
      return Group::Settings;
    case 50:
    case 51:
    case 52:
      c.basePattern = static_cast<int16_t>(code - 50);
      return Group::Settings;
    case 53:
      c.MoveTowardTarget(true, a.Value(0), 0);
      return Group::Move;
    case 54: {
      const int32_t tileY = a.Value(1);
      const int32_t tileX = a.Value(0);
      c.MoveTowardTarget(false, tileX, tileY);
      return Group::Move;
    }
    case 55: {
      // The sum goes round at the end of the range, as the script's own sums do.
      const int64_t added = a.Value(1);
      // The 64-bit operand widens the addition, so 2147483647 + 1 is computed exactly before
      // Wrapped brings it back into range.
      g_VariableStore.SetNumber(a.values[0], Wrapped(a.Value(0) + added));
      g_MapState.refreshRequested = true;
      return Group::Settings;
    }
    case 56:
    case 57:
      // Continues the patterns of codes 50 to 52, which give 0 to 2: 56 gives 3 and 57 gives 4.
      c.basePattern = static_cast<int16_t>(code - 53);
      return Group::Settings;
    case 58:
      c.altitude = a.Value(0);
      return Group::Settings;
    default:
      return Group::Settings;  // No meaning: skipped like a setting.
  }
}

template <class Steps>
void RunRoute(Game_Character& c, Steps steps, bool checkParty) {
  if (c.jumpCounter > 0 || c.IsMoving()) return;
  for (;;) {
    const auto count = static_cast<int32_t>(c.route.commands.size());
    if (c.routeIndex < 0 || c.routeIndex > count) return;
    // Tested before the end of the route, so a wait in last place is served in full before the
    // route repeats or ends.
    if (c.waitCounter > 0) return;
    if (c.routeIndex == count) {
      EndRoute(c);
      return;
    }
    const MoveCommand& command = c.route.commands[static_cast<size_t>(c.routeIndex)];
    // Prepared afresh at each attempt, so a blocked move that is retried follows variables changed
    // in the meantime.
    const Arguments arguments = PrepareArguments(command, c, checkParty);
    switch (Execute(c, steps, command.code, arguments)) {
      case Group::Settings:
        ++c.routeIndex;
        continue;
      case Group::Turn:
        ++c.routeIndex;
        return;
      case Group::Move:
        // Success is read from the character's state after the step: moving or jumping means it
        // began. Otherwise the index stays put, unless blocked steps are skipped.
        if ((c.route.routeFlags() & kRouteSkipBlocked) != 0 || c.IsMoving() || c.jumpCounter > 0) {
          ++c.routeIndex;
        }
        return;
    }
  }
}

}  // namespace

void RunMoveRoute(Game_Character& c) { RunRoute(c, CharacterSteps{c}, true); }

// The same event is passed both as the character and inside the steps, so settings and movement
// act on one object.
void RunOwnMoveRoute(Game_Event& e) { RunRoute(e, EventSteps{e}, false); }
