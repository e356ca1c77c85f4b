#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/data/event_data.h"
#include "game/map/character.h"

class Game_EventInterpreter;

/// Destroys an event's own interpreter where the interpreter is known, so that events need only its name.
struct EventInterpreterDeleter {
  void operator()(Game_EventInterpreter* interpreter) const;
};
using OwnedInterpreter = std::unique_ptr<Game_EventInterpreter, EventInterpreterDeleter>;

/// A new interpreter, cleared and ready to run a parallel page.
[[nodiscard]] OwnedInterpreter MakeClearedInterpreter();
/// Whether the interpreter holds a script that has not ended.
[[nodiscard]] bool InterpreterHasScript(const Game_EventInterpreter& interpreter);
/// Clears the interpreter and sets it to run `commands` of map event `eventId` on map `mapId` from the first line.
void StartEventScript(Game_EventInterpreter& interpreter, int32_t mapId, const std::vector<EventCommand>& commands,
                      int32_t eventId);
/// Runs the interpreter for one frame.
void RunInterpreterFrame(Game_EventInterpreter& interpreter);

/// Trigger kinds of an event page.
enum EventTrigger : int32_t {
  kTriggerActionButton = 0,
  kTriggerAutomatic = 1,
  kTriggerParallel = 2,
  kTriggerPlayerTouch = 3,
  kTriggerAnyTouch = 4,
};

/// Option bits of a page's route (option byte 4).
namespace page_option {
constexpr uint8_t kSteppingAnimation = 0x01;
constexpr uint8_t kWalkingAnimation = 0x02;
constexpr uint8_t kDirectionFix = 0x04;
constexpr uint8_t kPassThrough = 0x08;
constexpr uint8_t kAlwaysOnTop = 0x10;
constexpr uint8_t kTwoRowCollision = 0x20;
constexpr uint8_t kHalfTileHigher = 0x40;
constexpr uint8_t kHalfTileLeft = 0x80;
}  // namespace page_option

/// A map event at run time: shows its active page, moves by the page's movement type and asks for the page's
/// commands to run when its trigger is met.
///
/// The interpreter of a parallel page is owned here and lives on the heap, so it stays where it is when the map's
/// event vector grows; a page change while that interpreter runs retires it until its frame is over.
class Game_Event : public Game_Character {
 public:
  /// An empty event (id -1, no map), as a save with more events than its map needs.
  Game_Event();
  Game_Event(int32_t mapId, const MapEventData& record);
  /// A copy (a save snapshot's) has a parallel page interpreter of its own, cleared to run from the first line.
  Game_Event(const Game_Event& other);
  Game_Event& operator=(const Game_Event& other);
  Game_Event(Game_Event&& other) noexcept;
  Game_Event& operator=(Game_Event&& other) noexcept;
  ~Game_Event() override;

  /// Selects the active page: the last one whose conditions hold, none once erased.
  void Refresh() override { RefreshPage(); }
  void RefreshPage();
  void Update();

  /// Start requests: by touch at cell (x, y) (trigger 4, not walked on), and at the event's own cell.
  void TouchAt(int32_t x, int32_t y);
  void TouchHere();

  /// The steps of the character, with the touch test at the destination first; true when it moved (as the
  /// character's steps, an outcome that callers may leave unread).
  [[nodiscard]] bool StepDown(bool turnFirst);
  [[nodiscard]] bool StepLeft(bool turnFirst);
  [[nodiscard]] bool StepRight(bool turnFirst);
  [[nodiscard]] bool StepUp(bool turnFirst);
  [[nodiscard]] bool StepDownLeft(bool turnFirst);
  [[nodiscard]] bool StepDownRight(bool turnFirst);
  [[nodiscard]] bool StepUpLeft(bool turnFirst);
  [[nodiscard]] bool StepUpRight(bool turnFirst);
  [[nodiscard]] bool StepInDirection(int32_t direction, bool turnFirst);

  /// One step each with the event steps: random, toward the player and forward.
  static void MoveRandom(Game_Event& e);
  static void MoveTowardPlayer(Game_Event& e);
  static void MoveForward(Game_Event& e);

  /// The range extensions of the active page: across (R1) and down (R2); 0 without a page.
  [[nodiscard]] int32_t RangeX() const;
  [[nodiscard]] int32_t RangeY() const;
  /// A fading erase is under way.
  [[nodiscard]] bool Erasing() const { return eraseDuration != -1; }
  /// The interpreter of the parallel page, or none.
  [[nodiscard]] Game_EventInterpreter* OwnInterpreter() const;

  int32_t mapId = -1;
  std::vector<OwnedInterpreter> ownInterpreters;
  int32_t pageIndex = -1;
  EventPageData page;
  int32_t trigger = kTriggerActionButton;
  bool startRequested = false;
  MapEventData record;
  std::vector<EventCommand> commands;
  int32_t eraseTime = -1;
  int32_t eraseDuration = -1;
  int32_t eraseStartOpacity = 255;

 private:
  /// Whether the player stands within the active page's trigger range of cell (cellX, cellY): R1 more cells to
  /// each side and R2 more rows above and below, the player's own rows counted above and `lowerReach` of them below.
  [[nodiscard]] bool PlayerInTriggerRange(int32_t cellX, int32_t cellY, int32_t lowerReach) const;
  /// The player's rows that count below the event's own cell: none for an event that collides on two rows.
  [[nodiscard]] int32_t OwnLowerReach() const;

  [[nodiscard]] int32_t SelectPage() const;
  void CopyEventFrom(const Game_Event& other);
  [[nodiscard]] bool CanStart() const;
  void RunOwnInterpreter();
  bool interpreterRunning_ = false;
  std::vector<OwnedInterpreter> retiredInterpreters_;
};
