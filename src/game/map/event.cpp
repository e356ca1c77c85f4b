/*
 * Picks the page that a map event shows, copies its settings into the character, moves the
 * character as the page says and raises `startRequested` when the page's trigger is met. The
 * request is a flag and nothing more; the commands that run from here are those of a parallel
 * page, in an interpreter the event owns. An update takes a fading erase first, then the
 * character's own update, the page's movement, the map's wrap, the touch test at the event's own
 * cell and the parallel interpreter. Places are counted in cells of half a tile. A script may
 * change the page of the event that is running it, so replaced interpreters are kept until their
 * frame returns.
 */
#include "game/map/event.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/random.h"
#include "game/map/character_steps.h"
#include "game/map/map_settings.h"
#include "game/map/map_state.h"
#include "game/map/move_route_runner.h"
#include "game/map/player.h"
#include "game/shell/settings.h"
#include "game/state/system_state.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"

namespace {

// An index into the basic data's options; the four after it index the options of a page's route.
constexpr size_t kOptionWholeTileSteps = 8;
constexpr size_t kRouteMoveType = 0;
constexpr size_t kRouteAnimationSpeed = 1;
constexpr size_t kRouteMoveSpeed = 2;
constexpr size_t kRouteMoveFrequency = 3;
constexpr int32_t kApproachReach = 20;  // Cells (across plus down) within which an approaching event approaches.

// A page may hold another value: `Update` then takes no step, as for `kMoveFixed`.
enum MoveType : int16_t { kMoveFixed = 0, kMoveOwnRoute = 1, kMoveRandom = 2, kMoveApproach = 3 };

[[nodiscard]] bool EventStartLocked() { return g_SystemState.event_start_lock != 0; }
[[nodiscard]] int32_t PlayerRows() { return g_Player.twoRowCollision ? 1 : 0; }

// Whether a character standing still long enough moves again: 20 x frequency squared frame units.
[[nodiscard]] bool RestedEnough(const Game_Character& c) {
  // Widened before the product, so that a large frequency cannot overflow it. With frequency 3 the
  // counter must pass 180; at exactly 180 the character still waits.
  const int64_t frequency = c.moveFrequency;
  return c.stopCounter > 20 * frequency * frequency;
}

// A map file may place an event half a tile from either end of the int range, where it stays: its distances to the
// player and the cells beside it are taken in 64 bits, and a cell handed on is held to the range.
[[nodiscard]] int32_t PlayerDistanceX(int32_t x) { return ShortenX(CellDistance(x, g_Player.x)); }
[[nodiscard]] int32_t PlayerDistanceY(int32_t y) { return ShortenY(CellDistance(y, g_Player.y)); }

}  // namespace

Game_Event::Game_Event() {
  passThrough = true;
  id = -1;
}

// The values set before `Refresh` are those of an event without a page, and they must be complete:
// when no page's conditions hold, `SelectPage` gives -1, which equals `pageIndex`, and
// `RefreshPage` returns without setting anything.
Game_Event::Game_Event(int32_t newMapId, const MapEventData& newRecord) : mapId{newMapId}, record{newRecord} {
  id = record.id;
  erased = false;
  startRequested = false;
  passThrough = true;
  pageIndex = -1;
  trigger = kTriggerActionButton;
  eraseTime = eraseDuration = -1;
  SetPosition(record.x, record.y, 0);
  if (!record.pages.empty()) {
    // When no page holds, the first page's bits decide the placement. They are read here and not
    // in `RefreshPage`, so a later page does not shift the event by half a tile.
    const int32_t chosen = std::max(0, SelectPage());
    const uint8_t bits = record.pages[static_cast<size_t>(chosen)].route.optionFlags();
    // Half a tile above or left of the record's tile, wherever the record puts it (a map made smaller in the editor
    // leaves its events beyond its edge). A tile near the ends of the int range is held half the range in, so that
    // the cells that the event's steps and touches reach beside it can still be counted.
    const int64_t cell = 2 * TileSize();
    // Tile 5 gives cell 9, one before the tile's own cell 10.
    const auto halfTileBefore = [](int32_t tile) {
      return static_cast<int32_t>(std::clamp(2 * int64_t{tile} - 1, -kFarthestCell, kFarthestCell));
    };
    if ((bits & page_option::kHalfTileHigher) != 0) {
      y = halfTileBefore(record.y);
      // The draw position must agree with the cell, or the event would seem to be gliding. With a
      // tile size of 32, cell 9 is drawn at 64 x 9 = 576.
      drawY = Saturate(cell * y);
    }
    if ((bits & page_option::kHalfTileLeft) != 0) {
      x = halfTileBefore(record.x);
      drawX = Saturate(cell * x);
    }
  }
  // Comes last because the new page may test the player's distance from x and y at once and
  // request a start.
  Refresh();
}

Game_Event::Game_Event(const Game_Event& other) : Game_Character(other) { CopyEventFrom(other); }

Game_Event& Game_Event::operator=(const Game_Event& other) {
  if (this == &other) return *this;
  Game_Character::operator=(other);
  // The assignment may come from the very script that this event is running; destroying its
  // interpreter now would pull it from under `RunInterpreterFrame`. `interpreterRunning_` itself
  // is not copied, as it describes this object's frame and not the other's.
  if (interpreterRunning_) {
    for (auto& interpreter : ownInterpreters) retiredInterpreters_.push_back(std::move(interpreter));
  }
  CopyEventFrom(other);
  return *this;
}

void Game_Event::CopyEventFrom(const Game_Event& other) {
  mapId = other.mapId;
  ownInterpreters.clear();
  // Matches the number of interpreters but none of their progress: `RunOwnInterpreter` finds no
  // script in the new one and starts it on `commands`.
  for (size_t i = 0; i < other.ownInterpreters.size(); ++i) {
    ownInterpreters.push_back(MakeClearedInterpreter());
  }
  pageIndex = other.pageIndex;
  page = other.page;
  trigger = other.trigger;
  startRequested = other.startRequested;
  record = other.record;
  commands = other.commands;
  eraseTime = other.eraseTime;
  eraseDuration = other.eraseDuration;
  eraseStartOpacity = other.eraseStartOpacity;
}

// Must stay noexcept: a growing vector copies elements whose move may throw, and a copied event
// would begin its parallel script again. Moving the base first is sound, since that takes the
// `Game_Character` part and leaves the members read below untouched.
Game_Event::Game_Event(Game_Event&& other) noexcept
    : Game_Character(std::move(other)),
      mapId{other.mapId},
      ownInterpreters{std::move(other.ownInterpreters)},
      pageIndex{other.pageIndex},
      page{std::move(other.page)},
      trigger{other.trigger},
      startRequested{other.startRequested},
      record{std::move(other.record)},
      commands{std::move(other.commands)},
      eraseTime{other.eraseTime},
      eraseDuration{other.eraseDuration},
      eraseStartOpacity{other.eraseStartOpacity},
      retiredInterpreters_{std::move(other.retiredInterpreters_)} {}

Game_Event& Game_Event::operator=(Game_Event&& other) noexcept {
  if (this == &other) return *this;
  Game_Character::operator=(std::move(other));
  mapId = other.mapId;
  ownInterpreters = std::move(other.ownInterpreters);
  pageIndex = other.pageIndex;
  page = std::move(other.page);
  trigger = other.trigger;
  startRequested = other.startRequested;
  record = std::move(other.record);
  commands = std::move(other.commands);
  eraseTime = other.eraseTime;
  eraseDuration = other.eraseDuration;
  eraseStartOpacity = other.eraseStartOpacity;
  retiredInterpreters_ = std::move(other.retiredInterpreters_);
  return *this;
}

Game_Event::~Game_Event() = default;

Game_EventInterpreter* Game_Event::OwnInterpreter() const {
  return ownInterpreters.empty() ? nullptr : ownInterpreters.front().get();
}

// The page index is tested because `RefreshPage` leaves the old contents in `page` when no page
// holds; without the test a vanished page would keep its range. Fewer than three extra bytes mean
// no extension.
int32_t Game_Event::RangeX() const { return pageIndex >= 0 && page.extra.size() >= 3 ? page.extra[1] : 0; }
int32_t Game_Event::RangeY() const { return pageIndex >= 0 && page.extra.size() >= 3 ? page.extra[2] : 0; }

int32_t Game_Event::OwnLowerReach() const { return twoRowCollision ? 0 : PlayerRows(); }

// The columns reach one cell to each side even without an extension. For an event at cell (10, 10)
// with no ranges and a one-row player, the player must be at x 9 to 11 and y 10. A two-row player
// with `lowerReach` 1 also counts at y 9 and 11, and R1 = 2 widens x to 7 to 13. The sums are
// taken in 64 bits because a cell may lie at the end of the int range.
bool Game_Event::PlayerInTriggerRange(int32_t cellX, int32_t cellY, int32_t lowerReach) const {
  const int64_t k = PlayerRows();
  const int64_t px = g_Player.x;
  const int64_t py = g_Player.y;
  const int64_t r1 = RangeX();
  const int64_t r2 = RangeY();
  const int64_t ex = cellX;
  const int64_t ey = cellY;
  const bool rows = py >= ey - r2 - k && py - lowerReach <= ey + r2;
  const bool columns = ex - r1 - 1 <= px && px <= ex + r1 + 1;
  return rows && columns;
}

// Goes from the last page down, so of pages 0 to 2 with 0 and 1 holding, 1 is chosen. The counter
// is signed: an empty list starts it at -1 and the loop is skipped.
int32_t Game_Event::SelectPage() const {
  const auto read = [](int32_t callId, int32_t eventId) {
    return g_VariableStore.GetNumber(RemapOwnEventCallId(callId, eventId));
  };
  for (auto n = static_cast<int32_t>(record.pages.size()) - 1; n >= 0; --n) {
    if (CheckEventPageConditions(record.pages[static_cast<size_t>(n)], record.id, read)) return n;
  }
  return -1;
}

// A fading event cannot be started, nor can one whose page has no commands, so no request is
// raised that would have nothing to run.
bool Game_Event::CanStart() const { return !commands.empty() && !Erasing(); }

void Game_Event::RefreshPage() {
  const int32_t chosen = erased ? -1 : SelectPage();
  // Choosing the same page again changes nothing, so the route's progress, a pending request and a
  // running parallel script survive a refresh.
  if (chosen == pageIndex) return;

  // An interpreter that is running this frame is kept until its update returns.
  const auto dropInterpreters = [this] {
    if (interpreterRunning_) {
      for (auto& interpreter : ownInterpreters) retiredInterpreters_.push_back(std::move(interpreter));
    }
    ownInterpreters.clear();
  };

  // `page` keeps its old contents here; `pageIndex` -1 is what marks them as no longer valid.
  if (chosen < 0) {
    pageIndex = -1;
    startRequested = false;
    graphicNumber = -1;
    SetGraphic("");
    SetOverlayGraphic("", 1);
    passThrough = true;
    moveType = kMoveFixed;
    trigger = kTriggerActionButton;
    commands.clear();
    dropInterpreters();
    return;
  }

  page = record.pages[static_cast<size_t>(chosen)];
  pageIndex = chosen;
  startRequested = false;
  graphicNumber = page.graphic_number;
  const auto& options = page.route.options;
  const uint8_t bits = page.route.optionFlags();
  // While the resynchronising flag is set, the character keeps its present graphic, opacity and
  // movement settings. The collision bits, trigger and commands below still come from the page.
  if (g_SceneFlags.resynchronising == 0) {
    SetGraphic(page.graphic_name);
    walkingAnimation = (bits & page_option::kWalkingAnimation) != 0;
    steppingAnimation = (bits & page_option::kSteppingAnimation) != 0;
    opacity = page.opacity;
    drawMode = page.drawing_mode;
    moveType = options[kRouteMoveType];
    moveSpeed = options[kRouteMoveSpeed];
    moveFrequency = options[kRouteMoveFrequency];
    animationSpeed = options[kRouteAnimationSpeed];
  }
  // Compared with the direction the last page gave, not with the present one. If both pages face
  // down and the event has since turned left, it stays facing left; the pattern below follows the
  // same rule.
  if (page.direction != pageDirection) {
    direction = pageDirection = page.direction;
    directionBeforeStart = 0;
  }
  if (page.pattern != basePattern) pattern = basePattern = page.pattern;
  // A forced route is not interrupted by the page change: the page's route is put aside as the
  // saved one, to begin at its first step.
  if (forcedRoute) {
    savedRoute = page.route;
    savedRouteIndex = 0;
  } else {
    route = page.route;
    routeIndex = 0;
    forcedRoute = false;
  }
  // Ends a fade that the old page was in. It has to precede the start tests below, as `CanStart`
  // refuses while a duration is set.
  eraseTime = eraseDuration = -1;
  twoRowCollision = (bits & page_option::kTwoRowCollision) != 0;
  directionFix = (bits & page_option::kDirectionFix) != 0;
  passThrough = (bits & page_option::kPassThrough) != 0;
  alwaysOnTop = (bits & page_option::kAlwaysOnTop) != 0;
  trigger = page.trigger;
  commands = page.commands;
  pageBytes = page.extra;
  if (pageBytes.empty()) pageBytes.push_back(EventPageData::kNoShadow);
  // In cells: 2 is a whole tile, 1 half a tile.
  stepSize = g_BasicGameData.options[kOptionWholeTileSteps] == 1 ? 2 : 1;

  // The old interpreter goes before the new one is added, since `OwnInterpreter` hands out the
  // front one. The new one holds no script until `RunOwnInterpreter` gives it the page's commands.
  dropInterpreters();
  if (trigger == kTriggerParallel) {
    ownInterpreters.push_back(MakeClearedInterpreter());
  }

  // An event that can be walked on and appears under the player asks to start at once, without
  // waiting for its next update.
  if (trigger == kTriggerAnyTouch && !EventStartLocked()) {
    if (PlayerInTriggerRange(x, y, OwnLowerReach()) && jumpCounter <= 0 && IsWalkOnEvent() && CanStart()) {
      startRequested = true;
    }
  }
  if (trigger == kTriggerAutomatic && CanStart()) startRequested = true;
}

void Game_Event::Update() {
  const int32_t frames = FramesPerUpdate();
  // `erased` is tested too because the duration stays set after the erase, when no page is chosen
  // to reset it; otherwise every later update would refresh again.
  if (eraseDuration != -1 && !erased) {
    if (eraseTime <= 0) {
      erased = true;
      Refresh();
    }
    // From opacity 255 over 30 frames, the first single-frame update leaves 29 and gives 255 x 29
    // / 30 = 246. The time is checked before it is reduced, so the erase falls in the update after
    // the one that brings it to 0.
    eraseTime -= frames;
    // A script may fade over any number of frames: the product is taken in 64 bits.
    opacity = static_cast<int16_t>(int64_t{eraseStartOpacity} * eraseTime / (eraseDuration == 0 ? 1 : eraseDuration));
  }

  Game_Character::Update();

  // The start lock holds back new steps of the page's movement, unless `keep_moving` is set; the
  // character's own update above runs either way.
  if ((!EventStartLocked() || g_SystemState.keep_moving != 0) && RestedEnough(*this)) {
    switch (moveType) {
      case kMoveOwnRoute:
        RunOwnMoveRoute(*this);
        break;
      case kMoveRandom: {
        // Four of the six outcomes step at random, one steps forward, and one resets the counter
        // so that the event waits out its whole rest again.
        const uint32_t r = GetRandomValue(kRandomDraw, 0) % 6;
        if (r <= 3) {
          MoveRandom(*this);
        } else if (r == 4) {
          MoveForward(*this);
        } else {
          stopCounter = 0;
        }
        break;
      }
      case kMoveApproach: {
        // Held in 64 bits so that neither the absolute value of INT32_MIN nor the sum overflows.
        // Distances of 12 and 7 make 19 and the event approaches; 12 and 8 make 20 and it wanders
        // at random.
        const int64_t dx = PlayerDistanceX(x);
        const int64_t dy = PlayerDistanceY(y);
        if (std::abs(dx) + std::abs(dy) < kApproachReach) {
          const uint32_t r = GetRandomValue(kRandomDraw, 0) % 6;
          if (r <= 3) {
            MoveTowardPlayer(*this);
          } else if (r == 4) {
            MoveRandom(*this);
          } else {
            MoveForward(*this);
          }
        } else {
          MoveRandom(*this);
        }
        break;
      }
      default:
        break;
    }
  }

  // Handles a pixel move on both axes at once, testing the diagonal neighbour. An event with a
  // pixel offset already stands part of the way past its cell, so going back touches that cell
  // itself: from x 10 a move left tests 10 with an offset of 1 or more and 9 without, while a move
  // right tests 11.
  if (pixelRequestX != 0 && pixelRequestY != 0) {
    const int32_t a = pixelOffsetY >= 1 ? 1 : 0;
    const int32_t b = pixelOffsetX >= 1 ? 1 : 0;
    const int64_t toX = pixelRequestX > 0 ? int64_t{x} + 1 : int64_t{x} - 1 + b;
    const int64_t toY = pixelRequestY > 0 ? int64_t{y} + 1 : int64_t{y} - 1 + a;
    TouchAt(Saturate(toX), Saturate(toY));
  }

  // On a wrapping map a character that glided past an edge comes back in on the other side, its glide unchanged.
  // A saved map may be 2^24 tiles across, a turn of it more than 2^31 quarter pixels, and a save may place a
  // character 2^30 cells out: the whole turns are counted in 64 bits and taken at once, the draw position held to
  // the int range.
  const int64_t cell = 2 * int64_t{TileSize()};
  if (g_MapState.wrapX && g_MapState.map.width > 0) {
    const int32_t period = 2 * g_MapState.map.width;
    if ((x < 0 && drawX >= cell * x) || (x >= period && drawX <= cell * x)) {
      // Counted before x is replaced, and rounded down so that places left of the map count as a
      // turn. On a map 20 tiles wide the period is 40: x -1 is turn -1 and becomes 39, and the
      // draw position moves 40 cells right with it.
      const int64_t turns = FloorDiv(x, period);
      x = static_cast<int32_t>(FloorMod(x, period));
      Shift(drawX, -turns * cell * period);
    }
  }
  if (g_MapState.wrapY && g_MapState.map.height > 0) {
    const int32_t period = 2 * g_MapState.map.height;
    if ((y < 0 && drawY <= cell * y) || (y >= period && drawY >= cell * y)) {
      const int64_t turns = FloorDiv(y, period);
      y = static_cast<int32_t>(FloorMod(y, period));
      Shift(drawY, -turns * cell * period);
    }
  }

  // After the wrap, so that the player's distance is measured from the cell the event ends up in.
  TouchHere();
  RunOwnInterpreter();
  // Cleared at the end because the diagonal touch test above still reads the requests; left set,
  // they would be acted on again in the next update.
  pixelMoved = pixelCellChanged = 0;
  pixelRequestX = pixelRequestY = 0;
  pixelDoneX = pixelDoneY = 0;
}

void Game_Event::RunOwnInterpreter() {
  Game_EventInterpreter* interpreter = OwnInterpreter();
  if (interpreter == nullptr || Erasing()) return;
  // Also true once the script has ended, which makes a parallel page start over from its first
  // line for as long as it is active.
  if (!InterpreterHasScript(*interpreter)) StartEventScript(*interpreter, g_MapState.mapId, commands, record.id);
  // Tells `RefreshPage` and the copy assignment to retire this interpreter instead of destroying
  // it, should the script change its own event.
  interpreterRunning_ = true;
  RunInterpreterFrame(*interpreter);
  interpreterRunning_ = false;
  // The call has returned, so nothing is running in the retired interpreters and they can be
  // destroyed.
  retiredInterpreters_.clear();
}

// The counterpart of `TouchHere` for events that cannot be walked on: the cell is one the event is
// heading for, and both rows of a two-row player count below it, whatever the event's own
// collision.
void Game_Event::TouchAt(int32_t cellX, int32_t cellY) {
  if (EventStartLocked() || trigger != kTriggerAnyTouch) return;
  if (PlayerInTriggerRange(cellX, cellY, PlayerRows()) && jumpCounter <= 0 && !IsWalkOnEvent() && CanStart()) {
    startRequested = true;
  }
}

void Game_Event::TouchHere() {
  // An automatic page asks again on every update and does not heed the start lock; the touch test
  // below waits until the lock is off.
  if (trigger == kTriggerAutomatic) {
    if (CanStart()) startRequested = true;
    return;
  }
  if (trigger != kTriggerAnyTouch || EventStartLocked()) return;
  if (PlayerInTriggerRange(x, y, OwnLowerReach()) && jumpCounter <= 0 && IsWalkOnEvent() && CanStart()) {
    startRequested = true;
  }
}

// The offsets serve the touch test alone; `MoveInDirection` works out the step itself. With
// whole-tile steps, down-right from (10, 10) tests (12, 12). An unknown direction returns false
// with neither a test nor a step.
bool Game_Event::StepInDirection(int32_t stepDirection, bool turnFirst) {
  const int32_t s = stepSize;
  int32_t dx = 0;
  int32_t dy = 0;
  switch (stepDirection) {
    case kDirectionDownLeft:
      dx = -s, dy = s;
      break;
    case kDirectionDown:
      dy = s;
      break;
    case kDirectionDownRight:
      dx = s, dy = s;
      break;
    case kDirectionLeft:
      dx = -s;
      break;
    case kDirectionRight:
      dx = s;
      break;
    case kDirectionUpLeft:
      dx = -s, dy = -s;
      break;
    case kDirectionUp:
      dy = -s;
      break;
    case kDirectionUpRight:
      dx = s, dy = -s;
      break;
    default:
      return false;
  }
  // Tested before the step, while x and y are still the place it starts from. A blocked way may
  // mean the player stands there; with a range extension the player can be near enough even when
  // the way is free. The step is tried whether or not a start was requested.
  if (!CanMove(x, y, stepDirection) || RangeX() != 0 || RangeY() != 0)
    TouchAt(Saturate(int64_t{x} + dx), Saturate(int64_t{y} + dy));
  return MoveInDirection(stepDirection, turnFirst);
}

bool Game_Event::StepDown(bool turnFirst) { return StepInDirection(kDirectionDown, turnFirst); }
bool Game_Event::StepLeft(bool turnFirst) { return StepInDirection(kDirectionLeft, turnFirst); }
bool Game_Event::StepRight(bool turnFirst) { return StepInDirection(kDirectionRight, turnFirst); }
bool Game_Event::StepUp(bool turnFirst) { return StepInDirection(kDirectionUp, turnFirst); }
bool Game_Event::StepDownLeft(bool turnFirst) { return StepInDirection(kDirectionDownLeft, turnFirst); }
bool Game_Event::StepDownRight(bool turnFirst) { return StepInDirection(kDirectionDownRight, turnFirst); }
bool Game_Event::StepUpLeft(bool turnFirst) { return StepInDirection(kDirectionUpLeft, turnFirst); }
bool Game_Event::StepUpRight(bool turnFirst) { return StepInDirection(kDirectionUpRight, turnFirst); }

void Game_Event::MoveRandom(Game_Event& e) {
  // A blocked step is an outcome, not a failure.
  RandomStep([&e](int32_t direction, bool turnFirst) { (void)e.StepInDirection(direction, turnFirst); });
}

void Game_Event::MoveTowardPlayer(Game_Event& e) {
  // The distances are the event's place less the player's, the sign `ApproachStep` expects: -3
  // across means the player is to the right.
  ApproachStep(e, PlayerDistanceX(e.x), PlayerDistanceY(e.y),
               [&e](int32_t direction, bool turnFirst) { (void)e.StepInDirection(direction, turnFirst); });
}

void Game_Event::MoveForward(Game_Event& e) {
  (void)e.StepInDirection(e.direction, false);  // A blocked step is an outcome, not a failure.
}
