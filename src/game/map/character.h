#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/data/move_route.h"
#include "game/shell/settings.h"
#include "game/state/save_stream.h"

class Game_CharacterSprite;

/// Facings and step directions, laid out as on a numeric keypad; 5 is none.
enum Direction : int16_t {
  kDirectionNone = 0,
  kDirectionDownLeft = 1,
  kDirectionDown = 2,
  kDirectionDownRight = 3,
  kDirectionLeft = 4,
  kDirectionRight = 6,
  kDirectionUpLeft = 7,
  kDirectionUp = 8,
  kDirectionUpRight = 9,
};

/// Character references in scripts and routes.
constexpr int32_t kCharacterNone = -1;
constexpr int32_t kCharacterPlayer = -2;
constexpr int32_t kCharacterFirstFollower = -3;  // Followers 1 to 5 are -3 to -7.

/// The farthest cell either way that any placement puts a character on (an event's half-tile start beyond the
/// edge of its map); its draw position is then held at the end of the int range.
inline constexpr int64_t kFarthestCell = int64_t{1} << 30;

/// A swing count from this on never runs out; its lowest bit still gives the side of the first half swing.
constexpr int32_t kEndlessSwingCount = 100000;

/// What the characters read of the running game: the tile size T in pixels, as the shell's settings hold it after
/// reading "Game.dat" (the frames per update F are the settings' `FramesPerUpdate`).
[[nodiscard]] int32_t TileSize();

/// Everything that stands and walks on the map: the player, its followers and the map events.
///
/// Positions come in three forms: the cell (half a tile; a character at cell (x, y) covers cells x and x + 1 and
/// stands with its feet in row y + 1), the draw position in quarter pixels (2T per cell), which glides toward the
/// cell every frame, and a pixel offset inside the cell. Copied member by member, except that a copy is drawn by
/// no sprite; a sprite and its character forget each other when either is destroyed, and a moved character takes
/// its sprite along.
class Game_Character {
 public:
  Game_Character();
  Game_Character(const Game_Character& other);
  Game_Character& operator=(const Game_Character& other);
  Game_Character(Game_Character&& other) noexcept;
  Game_Character& operator=(Game_Character&& other) noexcept;
  virtual ~Game_Character();

  /// Chooses what the character shows; empty here. Events select their page, the player becomes fully opaque.
  virtual void Refresh() {}

  /// Reads the step size, two-row collision and walking columns from "Game.dat".
  void ApplyGameOptions();

  /// Places the character at once: `unit` 0 takes tiles, 1 takes cells. A position beyond the map is reported on
  /// the error screen and brought into it.
  void SetPosition(int32_t x, int32_t y, int32_t unit);
  /// True while the draw position differs from the rest position; the answer is kept in `moving`.
  [[nodiscard]] bool IsMoving();
  /// The rest position: the draw position of the cell and its pixel offset, held to the int range, where a glide
  /// ends.
  [[nodiscard]] int32_t RestDrawX() const;
  [[nodiscard]] int32_t RestDrawY() const;
  /// Installs a route that runs in place of the own route until it ends, and runs it once at once.
  void SetForcedRoute(MoveRoute route);

  /// Screen x of the character's centre and screen y of its bottom, in pixels, with the swing; y includes the jump
  /// arc and the altitude. `wrapAround` brings a character on a wrapping map onto the screen.
  [[nodiscard]] int32_t GetScreenX(bool wrapAround) const;
  [[nodiscard]] int32_t GetScreenY(bool wrapAround) const;
  /// The depth key: screen y of the feet without the jump arc or the altitude.
  [[nodiscard]] int32_t GetScreenZ(int32_t unused = 0) const;

  /// Sets the sheet and its layout from the name: "T.png" 1, "TX.png" 2, "$.png" -1 (one image), else 0.
  void SetGraphic(const std::string& name);
  /// Sets overlay `slot` (1 to 5); trailing empty names are dropped.
  void SetOverlayGraphic(const std::string& name, int32_t slot);
  /// The opacity offset that the timed change has reached: end - (end - start) x frames left / length, held to
  /// the int range (its ends, frames and length are a script's or a save's).
  [[nodiscard]] int32_t OpacityShiftNow() const;
  /// Moves by pixels within and across cells, as far as passability allows; drags the camera for the player.
  void MoveByPixels(int32_t dx, int32_t dy);

  /// Whether a step from cell (x, y) in `direction` is allowed (direction 0: whether the character may stand on
  /// (x, y)); and whether this event stands where the player walks over it. Both belong to the map's passability.
  [[nodiscard]] bool CanMove(int32_t x, int32_t y, int32_t direction);
  [[nodiscard]] bool IsWalkOnEvent();

  /// Writes one character record; always true.
  [[nodiscard]] bool Save(SaveStream& stream = g_SaveStream) const;
  /// Reads one character record. False, with the stream's read error set and what was read so far kept, when the
  /// record is cut short.
  [[nodiscard]] bool Load(SaveStream& stream = g_SaveStream);

  // Per frame (character_movement.cpp).
  /// Glides, jumps, counts the effect timers down, animates and runs a forced route.
  void Update();
  void UpdateWalk();

  /// One step; true when the character moved. `turnFirst` faces the step's direction even when it is blocked. A
  /// blocked step is an outcome, not a failure: callers that only ask for the step leave the result unread.
  [[nodiscard]] bool MoveDown(bool turnFirst);
  [[nodiscard]] bool MoveLeft(bool turnFirst);
  [[nodiscard]] bool MoveRight(bool turnFirst);
  [[nodiscard]] bool MoveUp(bool turnFirst);
  /// One diagonal step, sliding along a wall when allowed and blocked.
  [[nodiscard]] bool MoveDownLeft(bool turnFirst);
  [[nodiscard]] bool MoveDownRight(bool turnFirst);
  [[nodiscard]] bool MoveUpLeft(bool turnFirst);
  [[nodiscard]] bool MoveUpRight(bool turnFirst);
  /// A step in any of the eight directions; other values do nothing.
  [[nodiscard]] bool MoveInDirection(int32_t direction, bool turnFirst);

  void MoveRandom();
  void MoveTowardPlayer();
  /// Toward a character reference `a` (isCharacter) or toward tile (a, b).
  void MoveTowardTarget(bool isCharacter, int32_t a, int32_t b);
  void MoveAwayFromPlayer();
  void MoveBackward();
  /// Jumps by (dx, dy) steps; a blocked landing does nothing.
  void Jump(int32_t dx, int32_t dy);
  void TurnRight();
  void TurnLeft();
  void TurnTowardPlayer();
  void TurnAwayFromPlayer();
  /// Faces the direction of the vector (dx, dy); eight-direction characters only.
  void FaceByOffset(int32_t dx, int32_t dy);
  /// Faces `direction` unless the facing is fixed; a change resets the stop counter.
  void Turn(int32_t direction);
  /// The facing of a diagonal for this character: itself with eight directions, else a main direction.
  [[nodiscard]] int32_t DiagonalFacing(int32_t diagonal) const;

  std::string graphicName;
  int32_t id = kCharacterPlayer;
  int32_t x = 0;
  int32_t y = 0;
  int32_t drawX = 0;  // Quarter pixels.
  int32_t drawY = 0;
  int32_t graphicNumber = -1;  // A tile chip shown in place of a sheet; -1 none.
  int16_t opacity = 255;
  int16_t drawMode = 0;  // 0 normal, 1 additive, 2 subtractive, 3 multiplicative.
  int16_t direction = kDirectionDown;
  int16_t pattern = 1;
  int16_t basePattern = 1;
  int16_t pageDirection = kDirectionDown;
  int16_t graphicLayout = 0;
  bool forcedRoute = false;
  bool passThrough = false;
  bool isPlayer = false;
  bool eightDirections = false;
  bool hidden = false;
  int16_t moveType = 0;
  int16_t moveSpeed = 3;  // 0 to 6 into the move-speed tables; clamped where it is used.
  int16_t animationSpeed = 2;
  int16_t moveFrequency = 6;
  int16_t animationPhase = 0;
  int16_t cycleCentre = 1;
  int32_t stopCounter = 0;  // Frame units since the last step or turn.
  int32_t jumpCounter = 0;
  int32_t jumpPeak = 0;
  int32_t waitCounter = 0;
  int32_t directionBeforeStart = 0;
  MoveRoute route;
  MoveRoute savedRoute;
  int16_t routeIndex = 0;
  int16_t savedRouteIndex = 0;
  bool walkingAnimation = true;
  bool steppingAnimation = false;
  bool directionFix = false;
  bool alwaysOnTop = false;
  bool turnedForStart = false;
  int32_t stepSize = 1;  // 1 half-tile steps, 2 whole-tile steps.
  bool twoRowCollision = false;
  bool alwaysCornerSlide = false;
  bool cornerSlide = false;
  int16_t loadedShadow = -1;
  bool erased = false;
  bool isFollower = false;
  bool stepRecorded = false;
  bool moving = false;
  bool movingBefore = false;
  int32_t altitude = 0;  // Pixels.
  std::vector<int32_t> reservedInts;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t flashColour = 0;
  int32_t flashDuration = 1;
  int32_t flashTime = 0;
  int32_t swingX = 0;
  int32_t swingY = 0;
  int32_t swingCount = 0;  // Half swings left; `kEndlessSwingCount` or more swings on and on.
  int32_t swingPeriod = 1;
  int32_t swingTimer = 0;
  int32_t swingOffsetX = 0;
  int32_t swingOffsetY = 0;
  int32_t blinkColour = 0;
  int32_t blinkPeriod = 0;
  int32_t blinkPhase = 0;
  int32_t blinkMode = 0;
  int32_t lastStepDirection = 0;
  bool movingTwoFramesBefore = false;
  /// Entry 0 is the shadow number wanted (255 none); events hold their page's whole byte list.
  std::vector<uint8_t> pageBytes{0};
  std::vector<int32_t> stepHistory;  // The player's, newest first.
  int32_t opacityShiftTarget = 0;
  int32_t opacityShiftStart = 0;
  int32_t opacityShiftTime = 0;
  int32_t opacityShiftDuration = 0;
  std::vector<std::string> overlayNames;  // Overlays 1 to 5.
  int32_t fixedCell = 0;
  int32_t overlaysChanged = 0;
  uint8_t maskSetting = 0;
  /// The sprite that draws this character, or none; not owned.
  Game_CharacterSprite* sprite = nullptr;
  int32_t pixelOffsetX = 0;  // 0 to T/2 - 1.
  int32_t pixelOffsetY = 0;
  int32_t pixelMoved = 0;
  int32_t pixelCellChanged = 0;
  int32_t pixelRequestX = 0;
  int32_t pixelRequestY = 0;
  int32_t pixelDoneX = 0;
  int32_t pixelDoneY = 0;
  std::vector<int32_t> pixelHistoryX;  // The player's, newest first.
  std::vector<int32_t> pixelHistoryY;
  bool pixelStepRecorded = false;
  double animationCounter = 0.0;

 private:
  void StepBy(int32_t dx, int32_t dy, int32_t stepDirection);
  /// One straight step. The pixel offset on the step's axis goes when the way ends: after a step right or down onto
  /// a cell from which the next one is blocked, and at once when a step left or up is blocked.
  [[nodiscard]] bool StepStraight(int32_t direction, bool turnFirst);
  [[nodiscard]] bool StepDiagonal(int32_t diagonal, bool turnFirst);
  void ApproachBy(int32_t dx, int32_t dy);
  void CopyFrom(const Game_Character& other);
  void TakeSpriteFrom(Game_Character& other);
  void FollowWithCamera(int32_t oldDrawX, int32_t oldDrawY);
  friend class Game_Player;
};

/// The move-speed entry of `speed` (clamped to 0..6) in quarter pixels per frame unit: the player and its
/// followers use the first table, map events the second.
[[nodiscard]] int32_t MoveSpeedEntry(const Game_Character& character, int32_t speed);
/// The frame units per animation column at `speed` (clamped to 0..6).
[[nodiscard]] int32_t AnimationSpeedEntry(int32_t speed);

/// `from - to` in cells; a distance far past any map keeps its sign and its order against others, and stays
/// shortenable.
[[nodiscard]] int32_t CellDistance(int64_t from, int64_t to);
/// A difference in cells made as short as a wrapping map allows.
[[nodiscard]] int32_t ShortenX(int32_t d);
[[nodiscard]] int32_t ShortenY(int32_t d);
