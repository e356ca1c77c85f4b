#include "game/map/character_sprite.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/map/character.h"
#include "game/map/map_settings.h"
#include "game/map/map_state.h"
#include "game/picture/graphic_registry.h"
#include "game/picture/screen_mask.h"
#include "game/script/screen_effects.h"
#include "game/script/script_location.h"
#include "game/state/system_state.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/mask.h"

namespace {

constexpr size_t kOptionShadows = 5;
constexpr size_t kOptionWalkingColumns = 7;
constexpr int32_t kShadowType = 9;
constexpr int32_t kBushFlag = 0x40;
constexpr int32_t kOnTopPriority = 999;
constexpr int32_t kSheetRows = 4;
constexpr int32_t kNoShadowNumber = 255;

enum BlendMode : int { kBlendNone = 0, kBlendAlpha = 1, kBlendAdd = 2, kBlendSubtract = 3, kBlendMultiply = 11 };

[[nodiscard]] int32_t Patterns() { return g_BasicGameData.options[kOptionWalkingColumns]; }
[[nodiscard]] bool ShadowsOn() { return g_BasicGameData.options[kOptionShadows] == 1; }

[[nodiscard]] int32_t SheetColumns(int32_t layout, bool eight) {
  const int32_t p = Patterns();
  switch (layout) {
    case 0:
      return eight ? 2 * p : p;
    case 1:
      return eight ? 2 * p + 2 : p + 1;
    case 2:
      return eight ? 4 * p : 2 * p;
    default:
      return 1;
  }
}

[[nodiscard]] int32_t RegistryIndex(const std::string& name) {
  const auto found = g_GraphicRegistry.nameToIndex.find(name);
  return found == g_GraphicRegistry.nameToIndex.end() ? -1 : found->second;
}

// The whole image's size of a registry entry.
[[nodiscard]] bool ImageSize(int32_t index, int32_t& width, int32_t& height) {
  const auto* handles = g_GraphicRegistry.At(index);
  int w = 0;
  int h = 0;
  if (handles == nullptr || handles->empty() || ReZev::GetGraphDimensions(handles->front(), &w, &h) != 0) return false;
  width = w;
  height = h;
  return true;
}

// Loads `name` cut into `columns` x `rows` and gives its registry index, -1 when it failed.
[[nodiscard]] int32_t LoadSheet(const std::string& name, int32_t columns, int32_t rows) {
  if (!LoadGraphic(columns, rows, kDivideByCount, name)) return -1;
  return RegistryIndex(name);
}

}  // namespace

std::array<int32_t, 3> FlashShift(int32_t colour, int32_t strength) {
  std::array<int32_t, 3> shift{};
  for (size_t i = 0; i < 3; ++i) {
    const int32_t c = (colour >> (16 - 8 * static_cast<int32_t>(i))) & 0xFF;
    // Percent to 255 in integers: in doubles a full 100 % came out as 254.
    shift[i] = static_cast<int32_t>(int64_t{c - 100} * strength / 1000 * 255 / 100);
  }
  return shift;
}

bool Game_CharacterSprite::graphicsChanged = false;

Game_CharacterSprite::Game_CharacterSprite(Game_Character* c) : character{c} {
  if (character != nullptr) character->sprite = this;
  Update();
}

Game_CharacterSprite::~Game_CharacterSprite() {
  if (character != nullptr && character->sprite == this) character->sprite = nullptr;
}

void Game_CharacterSprite::LoadGraphics() {
  if (character == nullptr) return;
  Game_Character& c = *character;
  const int32_t tile = TileSize();
  bool reloadedFromName = false;
  // Without a sheet's name nothing casts a shadow, and nothing is loaded for the shadow's number either, so that a
  // name given later (to a chip as well) loads it again.
  const auto dropShadow = [&] {
    shadowGraphic = -1;
    c.loadedShadow = -1;
  };
  // A chip keeps the layout of the sheet before it, which need not be the character's: only a sheet compares it,
  // or a chip would be loaded again on every frame.
  const bool layoutChanged = c.graphicNumber < 0 && layout != c.graphicLayout;
  if (graphicsChanged || tileChip != c.graphicNumber || graphicName != c.graphicName || layoutChanged) {
    tileChip = c.graphicNumber;
    graphicName = c.graphicName;
    if (tileChip >= 0) {
      const std::string& chips = g_MapState.tileImageName;
      baseGraphic = LoadGraphic(tile, tile, kDivideByPieceSize, chips) ? RegistryIndex(chips) : -1;
      cellIndex = Saturate(int64_t{tileChip} + 1);  // A chip number at the top of the range names no chip.
      cellWidth = cellHeight = height = tile;
      halfWidth = tile / 2;
      columns = 1;
      // A chip named by no sheet casts no shadow, as a character without a graphic casts none: the shadow of the
      // sheet shown before would stay under it.
      if (graphicName.empty()) dropShadow();
    } else {
      layout = 0;
      columns = 2 * Patterns();
      if (graphicName.empty()) {
        baseGraphic = -1;
        dropShadow();
      } else {
        layout = c.graphicLayout;
        columns = SheetColumns(layout, c.eightDirections);
        const bool single = layout < 0;
        baseGraphic = LoadSheet(graphicName, single ? 1 : columns, single ? 1 : kSheetRows);
        int32_t w = 0;
        int32_t h = 0;
        if (baseGraphic < 0 || !ImageSize(baseGraphic, w, h)) {
          loadFailed = true;
          return;
        }
        cellWidth = single ? w : w / std::max(1, columns);
        cellHeight = single ? h : h / kSheetRows;
        halfWidth = cellWidth / 2;
        height = cellHeight;
        reloadedFromName = true;
      }
    }
  }
  c.imageWidth = cellWidth;
  c.imageHeight = cellHeight;

  const int32_t wantedShadow = c.pageBytes.empty() ? kNoShadowNumber : c.pageBytes[0];
  if ((reloadedFromName || wantedShadow != c.loadedShadow) && !graphicName.empty()) {
    c.loadedShadow = static_cast<int16_t>(wantedShadow);
    shadowColumns = c.eightDirections ? 2 * Patterns() : Patterns();
    shadowGraphic = -1;
    if (wantedShadow != kNoShadowNumber && ShadowsOn()) {
      const std::string shadowName = GetDatabaseString(g_SystemDatabase, kShadowType, wantedShadow, 0);
      if (!shadowName.empty()) {
        const int32_t index = LoadSheet(shadowName, shadowColumns, kSheetRows);
        int32_t w = 0;
        int32_t h = 0;
        if (index >= 0 && ImageSize(index, w, h)) {
          shadowGraphic = index;
          shadowHalfWidth = w / std::max(1, shadowColumns) / 2;
          shadowHeight = h / kSheetRows;
        }
      }
    }
  }

  if (c.overlaysChanged == 0) return;
  const size_t count = c.overlayNames.size();
  const bool all = count != overlayGraphics.size() || layout != overlayLayout_ || graphicsChanged;
  if (all) {
    overlayGraphics.assign(count, -1);
    overlayNames.assign(count, std::string{});
    overlayHalfWidths.assign(count, 0);
    overlayHeights.assign(count, 0);
    overlayCellWidths.assign(count, 0);
    overlayCellHeights.assign(count, 0);
    overlayLayout_ = layout;
  }
  const bool single = layout < 0;
  const int32_t rows = single ? 1 : kSheetRows;
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = c.overlayNames[i];
    if (!all && name == overlayNames[i]) continue;
    overlayNames[i] = name;
    overlayGraphics[i] = -1;
    if (name.empty()) continue;
    const int32_t index = LoadSheet(name, single ? 1 : columns, rows);
    int32_t w = 0;
    int32_t h = 0;
    if (index < 0 || !ImageSize(index, w, h)) {
      loadFailed = true;
      return;
    }
    const int32_t cw = single ? w : w / std::max(1, columns);
    const int32_t ch = h / rows;
    const int32_t wantedWidth = (single ? 1 : columns) * cellWidth;
    const int32_t wantedHeight = rows * cellHeight;
    if (w != wantedWidth || h != wantedHeight) {
      ShowErrorScreen(FormatMessage(GetLocalizedText(u"重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d "
                                                     u"(ベース %d x %d)"),
                                    w, h, wantedWidth, wantedHeight),
                      name, FormatScriptLocation());
      c.overlayNames[i].clear();
      overlayNames[i].clear();
      continue;
    }
    overlayGraphics[i] = index;
    overlayHalfWidths[i] = cw / 2;
    overlayHeights[i] = ch;
    overlayCellWidths[i] = cw;
    overlayCellHeights[i] = ch;
  }
  c.overlaysChanged = 0;
}

void Game_CharacterSprite::ChooseCell() {
  const Game_Character& c = *character;
  // Any number below 0 loaded a sheet, as -1 does: its cell is chosen the same way.
  if (tileChip >= 0) return;
  if (layout < 0) {
    cellIndex = 1;
    return;
  }
  const int32_t d = c.direction;
  const int32_t p = c.pattern;
  const int32_t patterns = Patterns();
  const bool m = c.moving || c.movingBefore || c.movingTwoFramesBefore;
  const int32_t C = columns;
  int32_t k = p + 1;
  if (!c.eightDirections || d % 2 == 0) {
    if (layout == 1) k = m ? p + 2 : 1;
    if (layout == 2) k = (m ? patterns : 0) + p + 1;
    const int32_t r = (d - 2) / 2;
    shadowCellIndex = r * shadowColumns + p + 1;
    cellIndex = r * C + k;
  } else {
    if (layout == 1) k = m ? p + 2 : 1;
    if (layout == 2) k = (m ? C / 4 : 0) + p + 1;
    const int32_t r = d <= 3 ? (d - 1) / 2 : (d - 3) / 2;
    shadowCellIndex = shadowColumns / 2 + r * shadowColumns + p + 1;
    cellIndex = r * C + C / 2 + k;
  }
  const auto* handles = g_GraphicRegistry.At(baseGraphic);
  if (handles != nullptr && c.fixedCell >= 1 && static_cast<size_t>(c.fixedCell) < handles->size()) {
    cellIndex = c.fixedCell;
  }
}

bool Game_CharacterSprite::InBush() const {
  const Game_Character& c = *character;
  if (g_MapState.mapId < 0 || c.jumpCounter != 0 || c.altitude >= 1) return false;
  const auto bush = [](int32_t tileIndex) {
    const std::vector<int32_t>& flags = g_MapState.passFlags;
    return tileIndex >= 0 && static_cast<size_t>(tileIndex) < flags.size() &&
           (flags[static_cast<size_t>(tileIndex)] & kBushFlag) != 0;
  };
  for (int32_t layer = kMapLayerCount - 1; layer >= 0; --layer) {
    if (bush(g_MapState.GetTileIndex(c.x, c.y + 1, layer)) && bush(g_MapState.GetTileIndex(c.x + 1, c.y + 1, layer))) {
      return true;
    }
  }
  return false;
}

void Game_CharacterSprite::Update() {
  if (character == nullptr) return;
  LoadGraphics();
  if (loadFailed) return;
  Game_Character& c = *character;
  c.sprite = this;
  if (g_ScreenMask.exists) {
    if (c.maskSetting == 0)
      (void)ReZev::SetMaskScreenEnable(0);  // -1 only without a mask screen, which then masks nothing.
    if (c.maskSetting == 1)
      (void)ReZev::SetMaskScreenEnable(1);  // -1 only without a mask screen, which then masks nothing.
  }
  visible = !c.hidden;
  ChooseCell();

  // A screen place held at an end of the int range stays there when the map shakes.
  screenX = Saturate(int64_t{c.GetScreenX(true)} + g_MapState.shakeOffsetX);
  screenY = Saturate(int64_t{c.GetScreenY(true)} + g_MapState.shakeOffsetY);
  screenZ = Saturate(int64_t{c.GetScreenZ()} + g_MapState.shakeOffsetY);
  priority = c.alwaysOnTop ? kOnTopPriority : 0;
  const int32_t ceiling = 255 - map_settings::SoftModeFlag();
  opacity = Saturate(int64_t{std::min<int32_t>(c.opacity, ceiling)} + c.OpacityShiftNow());
  blendKind = c.drawMode;
  if (opacity == 0 || !visible) return;
  Draw(InBush(), ceiling);
}

void Game_CharacterSprite::Draw(bool bush, int32_t ceiling) {
  const Game_Character& c = *character;
  const int32_t tile = TileSize();
  const int32_t q = bush ? 3 : 1;
  const auto limit = [ceiling](int32_t value) { return std::clamp(value, 0, ceiling); };
  // Settings that are always taken: table blend codes, clamped values.
  const auto setBlend = [&](int mode, int32_t param) { (void)ReZev::SetBlendMode(mode, limit(param)); };
  // The blend of the character's kind, reduced to a third in a bush.
  const auto kindBlend = [&] {
    switch (blendKind) {
      case 0:
        if (opacity == 255 && !bush) {
          setBlend(kBlendNone, 255);
        } else {
          setBlend(kBlendAlpha, opacity / q);
        }
        break;
      case 1:
        setBlend(kBlendAdd, opacity / q);
        break;
      case 2:
        setBlend(kBlendSubtract, opacity / q);
        break;
      case 3:
        setBlend(kBlendMultiply, opacity / q);
        break;
      default:
        break;
    }
  };
  kindBlend();

  // Position 0 of the list is the whole sheet, not one of its cells: a facing or pattern before the first cell
  // (a map file's or a save's) draws nothing.
  const auto* handles = g_GraphicRegistry.At(baseGraphic);
  if (handles == nullptr || cellIndex < 1 || static_cast<size_t>(cellIndex) >= handles->size()) return;

  const int32_t zoom = g_MapState.zoomPercent;
  // A script may zoom by any percentage about any centre, and a save may hold any: the sums are held to the range.
  const auto zoomed = [zoom](int32_t value, int32_t centre) { return Saturate(ZoomedAbout(value, centre, zoom)); };
  const auto size = [zoom](int32_t value) { return Saturate(int64_t{zoom} * value / 100); };
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  map_settings::ScreenSize(screenWidth, screenHeight);
  const int32_t x = zoomed(screenX, g_MapState.zoomX);
  int32_t y = zoomed(screenY, g_MapState.zoomY);
  int32_t z = zoomed(screenZ, g_MapState.zoomY);
  const int32_t half = size(halfWidth);
  const int32_t tall = size(height);
  // The place, the cell sizes and the offset may each lie at an end of the int range: every edge is summed in 64
  // bits and held to the range (scaled first, in window pixels, where the cell is stretched).
  if (int64_t{x} + size(cellWidth) < -tile || int64_t{x} - size(cellWidth) > screenWidth + tile || z < -4 * tile ||
      int64_t{y} - size(cellHeight) > screenHeight + tile) {
    return;
  }
  Shift(y, g_SystemState.character_offset_y);
  Shift(z, g_SystemState.character_offset_y);
  const int32_t scale = GameWindowScale();
  const auto scaled = [scale](int64_t v) { return Saturate(scale * v); };
  const bool stretched = scale != 1 || zoom != 100;

  if (shadowGraphic != -1 && ShadowsOn()) {
    const auto* shadows = g_GraphicRegistry.At(shadowGraphic);
    if (shadows != nullptr && shadows->size() > 1) {
      const auto cell =
          static_cast<size_t>(std::clamp<int32_t>(shadowCellIndex, 1, static_cast<int32_t>(shadows->size()) - 1));
      const int32_t w = size(shadowHalfWidth);
      const int32_t v = size(shadowHeight);
      const int32_t lift = std::max(0, c.altitude);
      const int64_t a = std::min(w / 2, lift / 8);
      const int64_t b = std::min<int64_t>(int64_t{4} * w / 5, lift / 4);
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawStretchGraph(scaled(int64_t{x} - w + b), scaled(int64_t{z} - v + a), scaled(int64_t{x} + w - b),
                                    scaled(z - a), (*shadows)[cell], 1);
    }
  }

  // The colour flash and the periodic flash add up per component.
  const bool flashing = c.flashTime > 0 || c.blinkPeriod > 0;
  std::array<int32_t, 3> shift{};
  if (flashing) {
    // Times and periods come from scripts: the per-mille shares are worked in 64 bits.
    const auto share = [](int64_t part, int32_t whole) { return Saturate(part * 1000 / std::max(1, whole)); };
    const int32_t k1 = share(c.flashTime, c.flashDuration);
    int32_t k2 = k1;
    if (c.blinkMode == 0) k2 = share(std::abs(int64_t{c.blinkPhase} - c.blinkPeriod), c.blinkPeriod);
    if (c.blinkMode == 1) k2 = share(int64_t{c.blinkPeriod} - c.blinkPhase, c.blinkPeriod);
    const auto d1 = FlashShift(c.flashColour, k1);
    const auto d2 = FlashShift(c.blinkColour, k2);
    for (size_t i = 0; i < 3; ++i) shift[i] = d1[i] + d2[i];
  }

  // Every layer of the character: the sheet, then each overlay with its own cell size.
  struct Layer {
    int32_t graph;
    int32_t half;
    int32_t tall;
    int32_t sourceWidth;
    int32_t sourceHeight;
  };
  std::array<Layer, 6> layers{};
  size_t layerCount = 0;
  layers[layerCount++] = {(*handles)[static_cast<size_t>(cellIndex)], half, tall, cellWidth, cellHeight};
  for (size_t i = 0; i < overlayGraphics.size() && layerCount < layers.size(); ++i) {
    const auto* pieces = g_GraphicRegistry.At(overlayGraphics[i]);
    if (pieces == nullptr || static_cast<size_t>(cellIndex) >= pieces->size()) continue;
    layers[layerCount++] = {(*pieces)[static_cast<size_t>(cellIndex)], size(overlayHalfWidths[i]),
                            size(overlayHeights[i]), overlayCellWidths[i], overlayCellHeights[i]};
  }

  const auto drawWhole = [&](const Layer& layer) {
    if (stretched) {
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawStretchGraph(scaled(int64_t{x} - layer.half), scaled(int64_t{y} - layer.tall),
                                    scaled(int64_t{x} + layer.half), scaled(y), layer.graph, 1);
    } else {
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawGraphAt(Saturate(int64_t{x} - layer.half), Saturate(int64_t{y} - layer.tall), layer.graph, 1);
    }
  };
  // A part of the cell by source rows [top, top + rows), landing with its bottom `bottom` rows above the foot.
  const auto drawRows = [&](const Layer& layer, int32_t top, int32_t rows, int64_t landTop, int64_t landBottom) {
    if (rows <= 0) return;
    if (stretched) {
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawGraphPartStretched(scaled(int64_t{x} - layer.half), scaled(landTop),
                                          scaled(int64_t{x} + layer.half), scaled(landBottom), 0, top,
                                          layer.sourceWidth, rows, layer.graph, 1);
    } else {
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawGraphPart(Saturate(int64_t{x} - layer.half), Saturate(landTop), 0, top, layer.sourceWidth, rows,
                                 layer.graph, 1, 0, 0);
    }
  };

  if (!bush) {
    if (flashing) {
      // Settings that are always taken: table blend codes, clamped values.
      (void)ReZev::SetDrawBrightness(std::min(255, 255 + shift[0]), std::min(255, 255 + shift[1]),
                                     std::min(255, 255 + shift[2]));
    }
    for (size_t i = 0; i < layerCount; ++i) drawWhole(layers[i]);
    if (flashing) {
      setBlend(kBlendAdd, 255);
      // Settings that are always taken: table blend codes, clamped values.
      (void)ReZev::SetDrawBrightness(std::min(shift[0], 255), std::min(shift[1], 255), std::min(shift[2], 255));
      for (size_t i = 0; i < layerCount; ++i) drawWhole(layers[i]);
    }
  } else {
    const int32_t bushRows = tile / 2;
    const int32_t bushTall = size(bushRows);
    // The lower half tile shows through the bush; the rest of the cell above it is drawn in full.
    const auto drawSplit = [&](const auto& lowerBlend, int upperMode) {
      for (size_t i = 0; i < layerCount; ++i) {
        const Layer& layer = layers[i];
        const int32_t upperRows = layer.sourceHeight - bushRows;
        lowerBlend();
        drawRows(layer, upperRows, bushRows, int64_t{y} - bushTall, y);
        setBlend(upperMode, opacity);
        drawRows(layer, 0, upperRows, int64_t{y} - layer.tall, int64_t{y} - bushTall);
      }
    };
    drawSplit(kindBlend, blendKind + 1);
    if (flashing) {
      // Settings that are always taken: table blend codes, clamped values.
      (void)ReZev::SetDrawBrightness(std::min(shift[0], 255), std::min(shift[1], 255), std::min(shift[2], 255));
      drawSplit([&] { setBlend(kBlendAdd, 255); }, kBlendAdd);
    }
  }

  // Back to the brightness the map layers are drawn with, whatever the tone: a brightening tone too, or the flash's
  // additive colour would stay on every tile and character drawn after this one.
  ApplyToneBrightness();
}
