/*
 * Manages a map character's copied state, its link to the sprite that draws it, and its graphic
 * settings. Character and sprite point at each other: copying leaves the links where they are,
 * moving hands the sprite over, and destruction clears the sprite's side. Construction, copying
 * and moving share `CopyFrom`, which drops the link and leaves it to the caller to restore or take
 * over. The remaining methods derive layout, animation and movement values from the game options
 * and file names, and handle opacity shifts and overlays.
 */
#include "game/map/character.h"

#include <algorithm>
#include <utility>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/map/character_sprite.h"
#include "game/map/map_settings.h"

namespace {

// Indices into `g_BasicGameData.options`.
constexpr size_t kOptionDirections = 1;
constexpr size_t kOptionWalkingColumns = 7;
constexpr size_t kOptionWholeTileSteps = 8;
constexpr size_t kOptionTwoRowCollision = 9;
constexpr size_t kOverlaySlots = 5;

}  // namespace

int32_t TileSize() { return map_settings::TileSize(); }

Game_Character::Game_Character() {
  eightDirections = g_BasicGameData.options[kOptionDirections] == 8;
  // `ApplyGameOptions` sets the base pattern and cycle centre but not the current pattern, so five
  // columns need this extra step to start on the middle one.
  if (g_BasicGameData.options[kOptionWalkingColumns] == 5) pattern = 2;
  SetGraphic("");
  ApplyGameOptions();
}

// The copy starts without a sprite, because a sprite names a single character and goes on drawing
// the original.
Game_Character::Game_Character(const Game_Character& other) { CopyFrom(other); }

Game_Character& Game_Character::operator=(const Game_Character& other) {
  if (this != &other) {
    // Saved first because `CopyFrom` sets the link to null.
    Game_CharacterSprite* const own = sprite;
    CopyFrom(other);
    sprite = own;  // The sprite keeps drawing this object, now with the copied state.
  }
  return *this;
}

// `other` keeps its values and loses just the sprite. Being noexcept lets a growing `std::vector`
// move its characters, so their sprites follow them to the new addresses.
Game_Character::Game_Character(Game_Character&& other) noexcept {
  CopyFrom(other);
  TakeSpriteFrom(other);
}

Game_Character& Game_Character::operator=(Game_Character&& other) noexcept {
  // Needed for more than speed: moving an object onto itself would detach its sprite and then lose
  // the link.
  if (this != &other) {
    // Must come before `CopyFrom`, which forgets the old sprite; that sprite would otherwise still
    // point here beside the one taken over.
    if (sprite != nullptr) sprite->character = nullptr;
    CopyFrom(other);
    TakeSpriteFrom(other);
  }
  return *this;
}

// The sprite is not deleted here, and it is left alone if it already draws another character. It
// is read, however, so a sprite destroyed earlier must have had this link cleared.
Game_Character::~Game_Character() {
  if (sprite != nullptr && sprite->character == this) sprite->character = nullptr;
}

// A member added to the class must be added here as well, or copies and moves silently leave it
// out. Callers that want to keep a sprite must deal with the link themselves.
void Game_Character::CopyFrom(const Game_Character& other) {
  // Member by member; the sprite link is not state and stays with its object.
  graphicName = other.graphicName;
  id = other.id;
  x = other.x;
  y = other.y;
  drawX = other.drawX;
  drawY = other.drawY;
  graphicNumber = other.graphicNumber;
  opacity = other.opacity;
  drawMode = other.drawMode;
  direction = other.direction;
  pattern = other.pattern;
  basePattern = other.basePattern;
  pageDirection = other.pageDirection;
  graphicLayout = other.graphicLayout;
  forcedRoute = other.forcedRoute;
  passThrough = other.passThrough;
  isPlayer = other.isPlayer;
  eightDirections = other.eightDirections;
  hidden = other.hidden;
  moveType = other.moveType;
  moveSpeed = other.moveSpeed;
  animationSpeed = other.animationSpeed;
  moveFrequency = other.moveFrequency;
  animationPhase = other.animationPhase;
  cycleCentre = other.cycleCentre;
  stopCounter = other.stopCounter;
  jumpCounter = other.jumpCounter;
  jumpPeak = other.jumpPeak;
  waitCounter = other.waitCounter;
  directionBeforeStart = other.directionBeforeStart;
  route = other.route;
  savedRoute = other.savedRoute;
  routeIndex = other.routeIndex;
  savedRouteIndex = other.savedRouteIndex;
  walkingAnimation = other.walkingAnimation;
  steppingAnimation = other.steppingAnimation;
  directionFix = other.directionFix;
  alwaysOnTop = other.alwaysOnTop;
  turnedForStart = other.turnedForStart;
  stepSize = other.stepSize;
  twoRowCollision = other.twoRowCollision;
  alwaysCornerSlide = other.alwaysCornerSlide;
  cornerSlide = other.cornerSlide;
  loadedShadow = other.loadedShadow;
  erased = other.erased;
  isFollower = other.isFollower;
  stepRecorded = other.stepRecorded;
  moving = other.moving;
  movingBefore = other.movingBefore;
  altitude = other.altitude;
  reservedInts = other.reservedInts;
  imageWidth = other.imageWidth;
  imageHeight = other.imageHeight;
  flashColour = other.flashColour;
  flashDuration = other.flashDuration;
  flashTime = other.flashTime;
  swingX = other.swingX;
  swingY = other.swingY;
  swingCount = other.swingCount;
  swingPeriod = other.swingPeriod;
  swingTimer = other.swingTimer;
  swingOffsetX = other.swingOffsetX;
  swingOffsetY = other.swingOffsetY;
  blinkColour = other.blinkColour;
  blinkPeriod = other.blinkPeriod;
  blinkPhase = other.blinkPhase;
  blinkMode = other.blinkMode;
  lastStepDirection = other.lastStepDirection;
  movingTwoFramesBefore = other.movingTwoFramesBefore;
  pageBytes = other.pageBytes;
  stepHistory = other.stepHistory;
  opacityShiftTarget = other.opacityShiftTarget;
  opacityShiftStart = other.opacityShiftStart;
  opacityShiftTime = other.opacityShiftTime;
  opacityShiftDuration = other.opacityShiftDuration;
  overlayNames = other.overlayNames;
  fixedCell = other.fixedCell;
  overlaysChanged = other.overlaysChanged;
  maskSetting = other.maskSetting;
  sprite = nullptr;
  pixelOffsetX = other.pixelOffsetX;
  pixelOffsetY = other.pixelOffsetY;
  pixelMoved = other.pixelMoved;
  pixelCellChanged = other.pixelCellChanged;
  pixelRequestX = other.pixelRequestX;
  pixelRequestY = other.pixelRequestY;
  pixelDoneX = other.pixelDoneX;
  pixelDoneY = other.pixelDoneY;
  pixelHistoryX = other.pixelHistoryX;
  pixelHistoryY = other.pixelHistoryY;
  pixelStepRecorded = other.pixelStepRecorded;
  animationCounter = other.animationCounter;
}

// Updates both ends of the link. The sprite this object held before is overwritten without being
// told, so the caller detaches it first.
void Game_Character::TakeSpriteFrom(Game_Character& other) {
  sprite = std::exchange(other.sprite, nullptr);
  if (sprite != nullptr) sprite->character = this;
}

void Game_Character::ApplyGameOptions() {
  twoRowCollision = g_BasicGameData.options[kOptionTwoRowCollision] == 1;
  stepSize = g_BasicGameData.options[kOptionWholeTileSteps] == 1 ? 2 : 1;
  // The middle column, counted from 0, is the resting one: 1 of 3 or 2 of 5. Any other option
  // value leaves both members as they were.
  switch (g_BasicGameData.options[kOptionWalkingColumns]) {
    case 3:
      cycleCentre = basePattern = 1;
      break;
    case 5:
      cycleCentre = basePattern = 2;
      break;
    default:
      break;
  }
}

// The layout comes from marks in the file name: "hero.png" gives 0, "heroT.png" 1, "heroTX.png" 2
// and "hero$.png" -1. Any name with a capital T right before the extension counts as marked, and
// an extension in mixed case such as ".Png" matches nothing. If a name contains several marks, the
// last test that matches wins.
void Game_Character::SetGraphic(const std::string& name) {
  graphicName = name;
  graphicLayout = 0;
  const auto contains = [&name](const char* mark) { return name.find(mark) != std::string::npos; };
  if (contains("T.png") || contains("T.PNG")) graphicLayout = 1;
  if (contains("TX.png") || contains("TX.PNG")) graphicLayout = 2;
  if (contains("$.png") || contains("$.PNG")) graphicLayout = -1;
}

int32_t Game_Character::OpacityShiftNow() const {
  // The span is below 2^32 and the frames left at most 2^31 either way: the product, and the end less it, stay
  // inside 64 bits.
  const int64_t span = int64_t{opacityShiftTarget} - opacityShiftStart;
  // `opacityShiftTime` counts down, so the full duration gives the start value and 0 the target.
  // From 255 to 55 over 20 frames with 5 left: the span is -200, -200 * 5 / 20 is -50, and 55 + 50
  // gives 105. The lower limit of 1 prevents a division by zero when no shift was set.
  return Saturate(opacityShiftTarget - span * opacityShiftTime / std::max(1, opacityShiftDuration));
}

void Game_Character::SetOverlayGraphic(const std::string& name, int32_t slot) {
  // Slots count from 1, and a number outside the range lands on the nearest one: 0 becomes 1 and 9
  // becomes 5.
  const auto index = static_cast<size_t>(std::clamp<int32_t>(slot, 1, kOverlaySlots));
  // Slots skipped over become empty names: slot 3 on an empty list gives two empty names and then
  // the new one. The loop at the end trims trailing empty names, so the list's size is the highest
  // slot in use, and clearing that slot 3 again empties the list.
  if (overlayNames.size() < index) overlayNames.resize(index);
  overlayNames[index - 1] = name;
  overlaysChanged = 1;
  while (!overlayNames.empty() && overlayNames.back().empty()) overlayNames.pop_back();
}
