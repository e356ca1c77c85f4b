#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Game_Character;

/// The change of red, green and blue that a colour flash of `colour` (0x00RRGGBB, 100 neutral per component) gives
/// at `strength` (0 to 1000): -255 to +395, and 255 for a component of 200 at full strength.
[[nodiscard]] std::array<int32_t, 3> FlashShift(int32_t colour, int32_t strength);

/// Draws one character on the map: its sheet (or a tile chip), shadow and overlays, at its screen position with its
/// opacity, blend kind, flashes, bush depth and the map's zoom.
///
/// The sprite and its character point at each other; either one's destruction clears the other's pointer, and a
/// character moved to a new place (as the map's event vector grows) takes its sprite along.
class Game_CharacterSprite {
 public:
  explicit Game_CharacterSprite(Game_Character* c);
  Game_CharacterSprite(const Game_CharacterSprite&) = delete;
  Game_CharacterSprite& operator=(const Game_CharacterSprite&) = delete;
  ~Game_CharacterSprite();

  /// Loads what changed and draws one frame.
  void Update();
  /// (Re)loads the sheets when the character's graphic, chip, layout, shadow or overlays changed, or when the game's
  /// graphics changed.
  void LoadGraphics();

  /// The game's graphics-changed flag: the frame loop sets it after a tileset change, calls `LoadGraphics` of every
  /// event sprite, and clears it again; meanwhile every sprite reloads its sheets.
  static bool graphicsChanged;

  int32_t baseGraphic = -1;
  int32_t cellIndex = -1;
  int32_t shadowCellIndex = -1;
  int32_t shadowGraphic = -1;
  Game_Character* character = nullptr;
  int32_t screenX = 0;
  int32_t screenY = 0;
  int32_t priority = 0;  // 999 always on top.
  int32_t screenZ = 0;
  int32_t opacity = 0;
  int32_t blendKind = 0;
  int32_t tileChip = -1;
  int32_t halfWidth = 0;
  int32_t height = 0;
  int32_t shadowHalfWidth = 0;
  int32_t shadowHeight = 0;
  std::string graphicName;
  bool visible = false;
  bool loadFailed = false;
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  int32_t layout = 0;
  int32_t columns = 6;
  int32_t shadowColumns = 0;
  std::vector<int32_t> overlayGraphics;
  std::vector<std::string> overlayNames;
  std::vector<int32_t> overlayHalfWidths;
  std::vector<int32_t> overlayHeights;
  std::vector<int32_t> overlayCellWidths;
  std::vector<int32_t> overlayCellHeights;

 private:
  void ChooseCell();
  [[nodiscard]] bool InBush() const;
  void Draw(bool bush, int32_t ceiling);
  int32_t overlayLayout_ = 0;
};
