/*
 * Draws the map in three passes that leave room for characters between them, and answers queries
 * about autotile cells. `Draw` branches to the custom chip path or reloads a changed tileset,
 * computes the visible range if it is stale, then visits cells row by row. A progress table holds
 * the last layer drawn in each cell, so a later pass resumes where the earlier one stopped. Pass 0
 * shifts the scroll origin and clears that table, so it must run first, once a frame. Handles come
 * from the graphic registry, where entry 0 of a list is the whole image.
 */
#include "game/map/tile_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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
#include "game/state/system_state.h"
#include "library/graphics/draw_graph.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph.h"
#include "library/graphics/mask.h"

// Shared by both drawing modes and stale from the start, so the first draw computes it; later
// passes reuse it until it is marked stale again.
TileViewRange g_TileViewRange;
// Null until a draw gets past its zoom check, a case `GetAutotilePiece` has to allow for.
Game_TileMap* currentTileMap = nullptr;

namespace {

constexpr int32_t kBaseImageColumns = 8;
constexpr int32_t kFramesPerAnimationStep = 20;
constexpr int32_t kShapeModulus = 10000;
// Autotile numbers 2 to 32 map to slots 0 to 30; a cell from this value on would index past the 31
// slots.
constexpr int32_t kFirstInvalidAutotileCell = 3'300'000;
constexpr int32_t kEmptyCustomCell = 104444;  // An empty cell with its shape digits filled in.
// Moves plain chip values behind the autotile numbers in the custom chip list: value 5 becomes
// entry 38.
constexpr int32_t kCustomChipShift = 33;
constexpr int32_t kUnloadedChip = 0;
// Together with the extra rows of the custom mode this stays inside one 200-entry table side: at
// most 149 + 10 = 159 rows.
constexpr int32_t kMaxViewSpan = 150;
// Custom images hang down from the top of their cell at their own size, so one whose cell lies
// above the view can still reach into it.
constexpr int32_t kCustomExtraRows = 10;
constexpr int32_t kNormalMode = 0;
constexpr int32_t kCustomMode = 1;
constexpr int32_t kFixedColumnsEnd = 21;
constexpr int32_t kFixedRowsEnd = 16;

// Bit 0x10 wins over 0x100, so flags 0x110 give kDrawOver.
[[nodiscard]] uint8_t DrawClassOf(int32_t flags) {
  if (flags & 0x10) return kDrawOver;
  if (flags & 0x100) return kDrawAtDepth;
  return kDrawUnder;
}

// Each edge of a piece goes through here on its own, so the right edge of one tile and the left
// edge of the next come from the same number and meet at any zoom.
[[nodiscard]] int32_t ZoomAbout(int32_t v, int32_t centre, int32_t scale, int32_t zoom) {
  return Saturate(ZoomedAbout(int64_t{v} * scale, int64_t{centre} * scale, zoom));
}

/// Draws `handle` over the rectangle of (x, y) and the given size in game pixels, scaled by the window and zoomed
/// about the map's zoom centre.
void DrawPieceAt(int32_t x, int32_t y, int32_t width, int32_t height, int32_t handle) {
  const int32_t scale = GameWindowScale();
  const Game_MapState& map = g_MapState;
  if (scale == 1 && map.zoomPercent == 100) {
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::DrawGraphAt(x, y, handle, 1);
    return;
  }
  // What fails to draw is missing from this frame only; the next frame draws it again.
  (void)ReZev::DrawStretchGraph(ZoomAbout(x, map.zoomX, scale, map.zoomPercent),
                                ZoomAbout(y, map.zoomY, scale, map.zoomPercent),
                                ZoomAbout(x + width, map.zoomX, scale, map.zoomPercent),
                                ZoomAbout(y + height, map.zoomY, scale, map.zoomPercent), handle, 1);
}

/// One axis of the view range that follows the zoom.
void ZoomAwareAxis(int32_t screen, int32_t window, int32_t centre, int32_t minOffset, int32_t& first, int32_t& end,
                   int32_t& offset) {
  // The zoom's centre and percentage come from a script or a save, anywhere in the int range: the range is worked in
  // wide integers, and a view beyond `kFarColumn` tiles is held there, where no cell of it reaches the screen.
  constexpr int64_t kFarColumn = int64_t{1} << 20;
  const int64_t tile = map_settings::TileSize();
  const int64_t zoom = g_MapState.zoomPercent;
  const int64_t z = std::min<int64_t>(zoom, 100);
  const int64_t q = 100 / z;
  // Worked for centre 160, tile 16 and a screen and window of 320 at 50%: z = 50, q = 2, from =
  // -10 - 2 = -12, to = 480 / 16 + 6 = 36. The window check then gives 320 - 288 + 32 = 64, so to
  // grows to 39. The zoom must be above 0, which both draw paths check before asking for a range.
  int64_t from = ((zoom - 100) * centre / tile) / zoom - q;
  int64_t to = ((int64_t{screen} - centre) * 100 / zoom + centre) / tile + 300 / z;
  if ((window - static_cast<__int128>(tile) * zoom * to / 100) + 32 > 0) to += q + 1;
  // Trims a wide range about its middle, so a far zoom-out loses cells at both edges instead of
  // running past the tables.
  if (to - from >= kMaxViewSpan) {
    const int64_t middle = (from + to) / 2;
    from = middle - kMaxViewSpan / 2;
    to = middle + kMaxViewSpan / 2;
  }
  first = static_cast<int32_t>(std::clamp(from, -kFarColumn, kFarColumn));
  end = static_cast<int32_t>(std::clamp(to, -kFarColumn, kFarColumn));
  // Makes the first cell land at index 0 or above: first = -12 needs an offset of 12.
  offset = std::max(minOffset, -first);
  end = std::min(end, first + kMaxViewSpan - 1);
}

void ScreenAxis(int32_t screen, int32_t& end) {
  const int32_t tile = map_settings::TileSize();
  // Rounds the tile count up and adds one for a view that starts partway through a tile. 320
  // pixels of 16-pixel tiles give 21, then 22, because 320 - 336 + 32 is above 0.
  end = screen / tile + (screen % tile > 0 ? 1 : 0) + 1;
  if (screen - end * tile + 32 > 0) ++end;
}

void ComputeViewRange(bool zoomAware, int32_t extraRowsAbove) {
  TileViewRange& view = g_TileViewRange;
  int32_t width = 0;
  int32_t height = 0;
  map_settings::ScreenSize(width, height);
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  map_settings::WindowSize(windowWidth, windowHeight);
  const int32_t mode = g_SystemState.top_margin;
  // The mode picks the range: 1 or more follows the zoom, 0 the screen size, and a negative value
  // the fixed 21 by 16. The custom chip path asks for the zoom-aware range whatever the mode.
  if (zoomAware || mode >= 1) {
    ZoomAwareAxis(width, windowWidth, g_MapState.zoomX, 1, view.firstColumn, view.endColumn, view.columnOffset);
    ZoomAwareAxis(height, windowHeight, g_MapState.zoomY, 2, view.firstRow, view.endRow, view.rowOffset);
    view.firstRow -= extraRowsAbove;
    // Moving firstRow up needs a larger offset. With firstRow going from -2 to -12, an offset left
    // at 2 would give index -10, and the draw loop would return at its first row.
    view.rowOffset = std::max(view.rowOffset, -view.firstRow);
  } else if (mode == 0) {
    ScreenAxis(width, view.endColumn);
    ScreenAxis(height, view.endRow);
    view.firstColumn = view.firstRow = -1;
    view.columnOffset = 1;
    view.rowOffset = 2;
  } else {
    view.firstColumn = view.firstRow = -1;
    view.endColumn = kFixedColumnsEnd;
    view.endRow = kFixedRowsEnd;
    view.columnOffset = 1;
    view.rowOffset = 2;
  }
}

void ApplyMaskSetting() {
  // Settings other than -1, 0 and 1 leave the mask switched as it was.
  if (!g_ScreenMask.exists) return;
  const int32_t setting = g_SystemState.map_mask;
  if (setting == -1 || setting == 0)
    (void)ReZev::SetMaskScreenEnable(0);                  // -1 only without a mask screen, which then masks nothing.
  if (setting == 1) (void)ReZev::SetMaskScreenEnable(1);  // -1 only without a mask screen, which then masks nothing.
}

/// The registry position of the piece for one quarter (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) of
/// shape digit `digit` in frame `frame` of an autotile with `frames` frames.
[[nodiscard]] int32_t AutotilePiecePosition(int32_t quarter, int32_t digit, int32_t frame, int32_t frames) {
  // The sheet is cut into half tiles, 2 * frames to a row, and each digit owns two such rows.
  // Digit 2, bottom-right, frame 1 of 3: row 5, then 2 * (5 * 3 + 1) + 1 + 1 = 34. The first + 1
  // steps over the whole image at entry 0.
  const int32_t row = quarter < 2 ? 2 * digit : 2 * digit + 1;
  return 2 * (row * frames + frame) + 1 + (quarter & 1);
}

// Quarter 0 reads the thousands and quarter 3 the ones: shape 1234 gives 1 for the top-left and 3
// for the bottom-left.
[[nodiscard]] int32_t ShapeDigit(int32_t shape, int32_t quarter) {
  static constexpr int32_t kPlaces[4] = {1000, 100, 10, 1};
  return shape / kPlaces[quarter] % 10;
}

}  // namespace

// Rows relative to the tile under the display origin; `end` itself is not drawn.
struct Game_TileMap::PassRows {
  int32_t first = 0;
  int32_t end = 0;
};

Game_TileMap::Game_TileMap()
    : layers{&g_MapState.map},
      layerProgress(kTableSize * kTableSize, -1),
      customLayerProgress(kTableSize * kTableSize, -1),
      customSkipTable(kTableSize * kTableSize, 0) {
  // 0 would be a valid registry index, so unset slots need -1, and they need it before the
  // graphics load below.
  autotileGraphics.fill(-1);
  drawClasses.assign(g_MapState.passFlags.size(), kDrawUnder);
  BuildDrawFlags();
  scrollX = scrollY = 0;
  animationStep = 0;
}

// Entry i of drawClasses belongs to entry i of passFlags, so the two are kept at one length.
void Game_TileMap::BuildDrawFlags() {
  LoadGraphics();
  const auto& flags = g_MapState.passFlags;
  drawClasses.resize(flags.size());
  std::ranges::transform(flags, drawClasses.begin(), DrawClassOf);
}

void Game_TileMap::LoadGraphics() {
  const int32_t mode = g_SystemState.tile_draw_mode;
  const int32_t tile = map_settings::TileSize();
  const Game_MapState& map = g_MapState;
  if (mode == kNormalMode) {
    baseImageName = map.tileImageName;
    for (int32_t i = 0; i < kAutotileCount; ++i) autotileImageNames[i] = map.autotileImageNames[i];
    // A new sheet that fails to load leaves no sheet, never the previous one's chips.
    baseGraphic = -1;
    // The empty test is needed because `LoadGraphic` answers true for an empty name without
    // registering it, and `at` would then throw.
    if (!baseImageName.empty() && LoadGraphic(tile, tile, kDivideByPieceSize, baseImageName)) {
      baseGraphic = g_GraphicRegistry.nameToIndex.at(baseImageName);
      int width = 0;
      // -1 leaves the zeros: what is not there measures nothing.
      (void)ReZev::GetGraphDimensions(g_GraphicRegistry.handleLists[static_cast<size_t>(baseGraphic)][0], &width,
                                      nullptr);
      // At 16-pixel tiles the sheet must be 128 wide. After the message the sheet stays in use.
      if (width != kBaseImageColumns * tile) {
        ShowErrorScreen(
            FormatMessage(GetLocalizedText(u"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                          kBaseImageColumns * tile, width),
            GetLocalizedText(u"このままでは強制終了の可能性があります。"),
            GetLocalizedText(u"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
      }
    }
    for (int32_t i = 0; i < kAutotileCount; ++i) {
      // Cleared first, so `DrawCell` skips a slot whose image is gone or fails to load even though
      // its old registry index remains.
      autotileLoaded[i] = 0;
      const std::string& name = autotileImageNames[i];
      // Cut into half tiles because each quarter of an autotile picks its own piece.
      if (name.empty() || !LoadGraphic(tile / 2, tile / 2, kDivideByPieceSize, name)) continue;
      autotileLoaded[i] = 1;
      autotileGraphics[i] = g_GraphicRegistry.nameToIndex.at(name);
      int width = 0;
      int height = 0;
      (void)ReZev::GetGraphDimensions(g_GraphicRegistry.handleLists[static_cast<size_t>(autotileGraphics[i])][0],
                                      &width,
                                      &height);  // -1 leaves the zeros: what is not there measures nothing.
      // Frames lie side by side: 48 pixels at a 16-pixel tile give 3. An image narrower than a
      // tile gives 0, which is raised to 1 wherever the count divides.
      autotileFrameCounts[i] = width / tile;
      if (width < tile || height < kAutotileRows * tile) {
        ShowErrorScreen(
            FormatMessage(GetLocalizedText(
                              u"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
                          name.c_str(), width, height, tile, kAutotileRows * tile),
            GetLocalizedText(u"このままでは強制終了の可能性があります。"),
            GetLocalizedText(u"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
      }
    }
    return;
  }
  if (mode != kCustomMode) return;
  CustomChipList& list = g_SystemState.custom_chip_list;
  const size_t count = list.chips.size();
  // These vectors and list.sizes run parallel to list.chips, indexed by chip number.
  customChipGraphics.assign(count, kUnloadedChip);
  customChipFrames.assign(count, {});
  list.sizes.resize(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const CustomChip& chip = list.chips[i];
    // Frames are stacked top to bottom in one column. Entry 0 of the handles serves as the loaded
    // mark, the rest are the frames.
    if (chip.file.empty() || !LoadGraphic(1, chip.frames, kDivideByCount, chip.file)) continue;
    const auto& handles = *g_GraphicRegistry.Find(chip.file);
    customChipGraphics[i] = handles[0];
    customChipFrames[i].assign(handles.begin() + 1, handles.end());
    if (customChipFrames[i].empty()) continue;  // A frame count below 1 cuts nothing: there is no size to give.
    int width = 0;
    int height = 0;
    // -1 leaves the zeros: what is not there measures nothing.
    (void)ReZev::GetGraphDimensions(customChipFrames[i][0], &width, &height);
    // An image wider than the entry can say (214,748 pixels) leaves it at its top.
    list.sizes[i] = Saturate(int64_t{width} * 10000 + height);
  }
}

bool Game_TileMap::PrepareRows(int32_t pass, int32_t row, PassRows& rows) const {
  const TileViewRange& view = g_TileViewRange;
  const int32_t tile = map_settings::TileSize();
  if (pass == 1) {
    // Map row 12 with scrollY 80 and 16-pixel tiles is relative row 7. Only rows too far down are
    // refused here; the table bound in the draw loops stops those too far up.
    const int32_t r = row - scrollY / tile;
    if (r > view.endRow) return false;
    if (!g_MapState.wrapY && (row < 0 || row >= layers->height)) return false;
    rows.first = r;
    rows.end = r + 1;
    return true;
  }
  rows.first = view.firstRow;
  rows.end = view.endRow;
  return true;
}

void Game_TileMap::DrawCell(int32_t pass, int32_t c, int32_t r, int32_t chipCount, const std::vector<int32_t>* chips) {
  const TileViewRange& view = g_TileViewRange;
  const int32_t column_index = c + view.columnOffset;
  // The caller has checked the row already; both are needed because they index one flat table.
  if (column_index < 0 || column_index >= kTableSize) return;
  int32_t& progress = layerProgress[static_cast<size_t>((r + view.rowOffset) * kTableSize + column_index)];
  const int32_t tile = map_settings::TileSize();
  const int32_t width = layers->width;
  const int32_t height = layers->height;
  const int32_t mapColumn = scrollX / tile + c;
  const int32_t mapRow = scrollY / tile + r;
  // Division truncates toward zero, but quotient * tile + remainder still equals the scroll.
  // ScrollX 37 at tile 16 puts map column 2 at x = -5; scrollX -5 puts column 0 at x = 5 and
  // column -1 at x = -11, which covers the left edge.
  const int32_t x = c * tile - scrollX % tile;
  const int32_t y = r * tile - scrollY % tile;
  auto draw_class = [&](int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < drawClasses.size() ? drawClasses[static_cast<size_t>(index)]
                                                                         : uint8_t{kDrawUnder};
  };
  // Resumes above the last layer drawn and stops at the first one due in a later pass, so layers
  // never change order. With classes under, over, under, pass 0 draws the first layer, pass 1
  // nothing, and pass 2 the second and third.
  for (int32_t layer = progress + 1; layer < kMapLayerCount; ++layer) {
    if (!g_MapState.wrapX && (mapColumn < 0 || mapColumn >= width)) continue;
    const int32_t v = layers->Cell(layer, FloorMod(mapColumn, width), FloorMod(mapRow, height));
    // Has to come before the chip branch: -1 could pass the bound there and draw entry 0, the
    // whole sheet.
    if (NamesNoTile(v)) {
      ShowErrorScreen(
          GetLocalizedText(u"【エラー】"),
          GetLocalizedText(
              u"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
          FormatMessage(GetLocalizedText(u"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"), v, layer + 1, mapColumn,
                        mapRow));
      std::exit(1);
    }
    if (v < kAutotileCellBase) {
      // Chip v sits at entry v + 1, after the whole sheet. With no sheet chipCount is 0, so each
      // chip is skipped.
      if (v >= chipCount - 1) continue;
      if (draw_class(v + kFirstChipTileIndex) > pass) break;
      progress = layer;
      DrawPieceAt(x, y, tile, tile, (*chips)[static_cast<size_t>(v + 1)]);
      continue;
    }
    // With kAutotileCellBase at 100000, cell 501234 gives n = 5, slot 3 and shape digits 1234; n =
    // 1 is the empty cell.
    const int32_t n = v / kAutotileCellBase;
    // An empty cell or an autotile without an image draws nothing, so it holds back none of the layers above.
    if (v >= kFirstInvalidAutotileCell || n == 1 || autotileLoaded[n - 2] == 0) continue;
    if (draw_class(n - 1) > pass) break;
    progress = layer;
    const int32_t slot = n - 2;
    const auto* pieces = g_GraphicRegistry.At(autotileGraphics[slot]);
    if (pieces == nullptr) continue;
    const int32_t frames = std::max(1, autotileFrameCounts[slot]);
    const int32_t frame = animationStep % frames;
    const int32_t half = tile / 2;
    for (int32_t quarter = 0; quarter < 4; ++quarter) {
      const int32_t position = AutotilePiecePosition(quarter, ShapeDigit(v % kShapeModulus, quarter), frame, frames);
      // A too-small image lacks some pieces: those quarters stay empty.
      if (position >= static_cast<int32_t>(pieces->size())) continue;
      DrawPieceAt(x + (quarter & 1) * half, y + (quarter >> 1) * half, half, half,
                  (*pieces)[static_cast<size_t>(position)]);
    }
  }
}

void Game_TileMap::Draw(int32_t pass, int32_t row) {
  ApplyMaskSetting();
  if (g_SystemState.tile_draw_mode == kCustomMode) {
    DrawCustomChips(pass, row);
    return;
  }
  const Game_MapState& map = g_MapState;
  // The name kept from the last load shows when the map has changed its tileset; images and draw
  // classes are then rebuilt together.
  if (map.tileImageName != baseImageName) BuildDrawFlags();
  // The view range divides by the zoom, so 0 must never get that far.
  if (map.zoomPercent <= 0) return;
  const auto* chips = baseImageName.empty() ? nullptr : g_GraphicRegistry.At(baseGraphic);
  const auto chipCount = chips == nullptr ? 0 : static_cast<int32_t>(chips->size());
  currentTileMap = this;
  // Passes 1 and 2 rely on the shifted origin and the progress left by this pass. Running it twice
  // on one origin would apply the shake twice.
  if (pass == 0) {
    scrollX -= map.shakeOffsetX;
    scrollY -= map.shakeOffsetY;
    std::ranges::fill(layerProgress, -1);
  }
  animationStep = map.frameCounter / kFramesPerAnimationStep;
  (void)ReZev::SetBlendMode(0, 255);  // Settings that are always taken: table blend codes, clamped values.
  if (g_TileViewRange.firstColumn == TileViewRange::kViewRangeStale) ComputeViewRange(false, 0);
  const TileViewRange& view = g_TileViewRange;

  PassRows rows;
  if (!PrepareRows(pass, row, rows)) return;
  const int32_t tile = map_settings::TileSize();
  for (int32_t r = rows.first; r < rows.end; ++r) {
    const int32_t mapRow = scrollY / tile + r;
    // `PrepareRows` has made this check for pass 1 already.
    if (pass != 1 && !map.wrapY && (mapRow < 0 || mapRow >= layers->height)) continue;
    // `DrawCell` indexes the progress table by row without a check of its own.
    if (r + view.rowOffset < 0 || r + view.rowOffset >= kTableSize) return;
    for (int32_t c = view.firstColumn; c < view.endColumn; ++c) DrawCell(pass, c, r, chipCount, chips);
  }
}

// Builds, for each row of the view, a chain of the columns holding something: an entry gives the
// next such column. With columns = 10 and chips at 3 and 7, entry 0 holds 3, entry 3 holds 7 and
// entry 7 holds 11, which ends the row. Columns count from the left edge of the view.
void Game_TileMap::RebuildCustomSkipTable() {
  const TileViewRange& view = g_TileViewRange;
  const Game_MapState& map = g_MapState;
  const int32_t tile = map_settings::TileSize();
  const int32_t width = layers->width;
  const int32_t height = layers->height;
  const int32_t left = scrollX / tile + view.firstColumn;
  const int32_t top = scrollY / tile + view.firstRow;
  // Leaves room for the end mark columns + 1, at most 199, within the row.
  const int32_t columns = std::min(view.endColumn - view.firstColumn, kTableSize - 2);
  const int32_t rowsInView = std::min(view.endRow - view.firstRow, kTableSize - 1);
  std::ranges::fill(customSkipTable, 0);
  for (int32_t i = 0; i <= rowsInView; ++i) {
    const int32_t y = top + i;
    // Such a row keeps its zeros, which the draw loop reads as no chain.
    if (!map.wrapY && (y < 0 || y >= height)) continue;
    int32_t* entries = &customSkipTable[static_cast<size_t>(i * kTableSize)];
    int32_t last = 0;
    for (int32_t j = 0; j <= columns; ++j) {
      const int32_t x = left + j;
      if (!map.wrapX && (x < 0 || x >= width)) continue;
      for (int32_t layer = 0; layer < kMapLayerCount; ++layer) {
        const int32_t v = layers->Cell(layer, FloorMod(x, width), FloorMod(y, height));
        // Any shape of the empty cell counts as empty, as does a column outside a map that does
        // not wrap.
        if (v >= kAutotileCellBase && v < 2 * kAutotileCellBase) continue;
        // When several layers of column j are filled, the entry points at itself for a moment; the
        // next filled column or the end mark overwrites it.
        entries[last] = j;
        last = j;
      }
    }
    entries[last] = columns + 1;
  }
}

void Game_TileMap::DrawCustomCell(int32_t pass, int32_t c, int32_t r) {
  const TileViewRange& view = g_TileViewRange;
  const int32_t column_index = c + view.columnOffset;
  if (column_index < 0 || column_index >= kTableSize) return;
  int32_t& progress = customLayerProgress[static_cast<size_t>((r + view.rowOffset) * kTableSize + column_index)];
  const Game_MapState& map = g_MapState;
  const CustomChipList& list = g_SystemState.custom_chip_list;
  const int32_t tile = map_settings::TileSize();
  const int32_t mapColumn = scrollX / tile + c;
  const int32_t mapRow = scrollY / tile + r;
  if (!map.wrapX && (mapColumn < 0 || mapColumn >= layers->width)) return;
  const int32_t x = c * tile - scrollX % tile;
  const int32_t y = r * tile - scrollY % tile;
  const int32_t scale = GameWindowScale();
  for (int32_t layer = progress + 1; layer < kMapLayerCount; ++layer) {
    const int32_t v = layers->Cell(layer, FloorMod(mapColumn, layers->width), FloorMod(mapRow, layers->height));
    if (v == kAutotileCellBase || v == kEmptyCustomCell) continue;
    // Value 5 is chip 38 and cell 501234 is chip 5; shape digits play no part, since an autotile
    // has one image here.
    const int32_t chip = v < kAutotileCellBase ? v + kCustomChipShift : v / kAutotileCellBase;
    if (chip < 0 || static_cast<size_t>(chip) >= customChipGraphics.size()) continue;
    if (customChipGraphics[static_cast<size_t>(chip)] == kUnloadedChip) continue;
    const size_t class_index = static_cast<size_t>(chip) + 1;
    // Stops rather than skips, as in `DrawCell`, so that no upper layer is drawn before a lower
    // one.
    if ((class_index < drawClasses.size() ? drawClasses[class_index] : uint8_t{kDrawUnder}) > pass) break;
    progress = layer;
    const CustomChip& settings = list.chips[static_cast<size_t>(chip)];
    const auto& frames = customChipFrames[static_cast<size_t>(chip)];
    if (frames.empty()) continue;
    // Interval 10 with 3 frames at counter 45 gives 4 % 3 = frame 1. The floor of 1 keeps an
    // interval of 0 from dividing.
    const int32_t frame =
        map.frameCounter / std::max(1, settings.interval) % std::max<int32_t>(1, static_cast<int32_t>(frames.size()));
    const int32_t handle = frames[static_cast<size_t>(frame)];
    // The offsets and the size entry are a script's or a save's to set, anywhere in the int range: the corners are
    // taken in 64 bits.
    if (scale == 1 && map.zoomPercent == 100) {
      // What fails to draw is missing from this frame only; the next frame draws it again.
      (void)ReZev::DrawGraphAt(Saturate(int64_t{x} + settings.offsetX), Saturate(int64_t{y} + settings.offsetY), handle,
                               1);
      continue;
    }
    // Width and height packed as width * 10000 + height: 480064 is 48 x 64.
    const int64_t size = list.sizes[static_cast<size_t>(chip)];
    const double zoom = (map.zoomPercent - 100.0) / 100.0;
    // Moves v away from the centre by the zoom's excess over 100%: at 150% with centre 160 and
    // scale 1, 200 becomes 200 + 40 * 0.5 = 220, while 160 stays put.
    auto zoomed = [&](int64_t v, int32_t centre) {
      return static_cast<double>(v) + (static_cast<double>(v) - static_cast<double>(centre) * scale) * zoom;
    };
    // The offset is added after the window scale: x = 32 at scale 2 with offset 5 gives 69.
    const int64_t x0 = int64_t{x} * scale + settings.offsetX;
    const int64_t y0 = int64_t{y} * scale + settings.offsetY;
    const int64_t x1 = (x + size / 10000) * scale + settings.offsetX;
    const int64_t y1 = (y + size % 10000) * scale + settings.offsetY;
    // What fails to draw is missing from this frame only; the next frame draws it again.
    (void)ReZev::DrawStretchGraphF(static_cast<float>(zoomed(x0, map.zoomX)), static_cast<float>(zoomed(y0, map.zoomY)),
                                   static_cast<float>(zoomed(x1, map.zoomX)), static_cast<float>(zoomed(y1, map.zoomY)),
                                   handle, 1);
  }
}

void Game_TileMap::DrawCustomChips(int32_t pass, int32_t row) {
  const Game_MapState& map = g_MapState;
  if (map.zoomPercent <= 0) return;
  currentTileMap = this;
  if (pass == 0) {
    scrollX -= map.shakeOffsetX;
    scrollY -= map.shakeOffsetY;
    std::ranges::fill(customLayerProgress, -1);
  }
  animationStep = map.frameCounter / kFramesPerAnimationStep;
  (void)ReZev::SetBlendMode(0, 255);  // Settings that are always taken: table blend codes, clamped values.
  if (g_TileViewRange.firstColumn == TileViewRange::kViewRangeStale) ComputeViewRange(true, kCustomExtraRows);
  const TileViewRange& view = g_TileViewRange;
  const int32_t tile = map_settings::TileSize();

  if (pass == 0) {
    CustomChipList& list = g_SystemState.custom_chip_list;
    const int32_t cornerX = FloorMod(scrollX / tile + view.firstColumn, std::max(layers->width, 1));
    const int32_t cornerY = FloorMod(scrollY / tile + view.firstRow, std::max(layers->height, 1));
    // The skip table counts from the view's corner, so it is stale once that corner sits on
    // another map tile. A changed cell needs rebuildRequested, or a chip put into an empty cell
    // could stay skipped.
    if (list.rebuildRequested || cornerX != list.builtTileX || cornerY != list.builtTileY) {
      list.rebuildRequested = false;
      list.builtTileX = cornerX;
      list.builtTileY = cornerY;
      RebuildCustomSkipTable();
    }
  }

  PassRows rows;
  if (!PrepareRows(pass, row, rows)) return;
  for (int32_t r = rows.first; r < rows.end; ++r) {
    const int32_t mapRow = scrollY / tile + r;
    if (pass != 1 && !map.wrapY && (mapRow < 0 || mapRow >= layers->height)) continue;
    if (r + view.rowOffset < 0 || r + view.rowOffset >= kTableSize) return;
    // The skip table starts at firstRow, while the progress table is indexed through rowOffset.
    const int32_t tableRow = r - view.firstRow;
    for (int32_t c = view.firstColumn; c < view.endColumn;) {
      DrawCustomCell(pass, c, r);
      const int32_t at = c - view.firstColumn;
      const int32_t next = tableRow >= 0 && tableRow < kTableSize && at >= 0 && at < kTableSize
                               ? customSkipTable[static_cast<size_t>(tableRow * kTableSize + at)]
                               : 0;
      // Follows the chain only forward; a 0 or any entry not beyond this column falls back to the
      // next one, so the loop always ends.
      c = next > at ? view.firstColumn + next : c + 1;
    }
  }
}

int32_t GetAutotilePiece(int32_t kind, int32_t autotile, int32_t x, int32_t y, int32_t layer, bool quarter) {
  const Game_TileMap* tiles = currentTileMap;
  const int32_t v = g_MapState.GetCellValue(x, y, std::clamp(layer, 0, kMapLayerCount - 1));
  // A plain chip or an empty cell gives a negative slot, and with it a frame count of 0.
  const int32_t slot = v / kAutotileCellBase - 2;
  const int32_t frames = tiles != nullptr && slot >= 0 && slot < Game_TileMap::kAutotileCount
                             ? tiles->autotileFrameCounts[static_cast<size_t>(slot)]
                             : 0;
  const int32_t step = tiles != nullptr ? tiles->animationStep : 0;
  const int32_t shape = v % kShapeModulus;
  // The quarter under cell (x, y): odd x is the right half, odd y the bottom half.
  const int32_t which = (FloorMod(x, 2) == 1 ? 1 : 0) + (FloorMod(y, 2) == 1 ? 2 : 0);
  switch (kind) {
    case 0:
      // The whole shape is reported with each digit counted from 1: 0123 becomes 1234.
      return quarter ? ShapeDigit(shape, which) + 1 : shape + 1111;
    case 1:
      return step % std::max(1, frames) + 1;
    case 2:
      return frames;
    case 3:
      return quarter ? AutotilePiecePosition(which, ShapeDigit(shape, which), step % std::max(1, frames),
                                             std::max(1, frames))
                     : -1;
    case 4:
      // 3 frames of 20 steps each make a cycle of 60.
      return frames * kFramesPerAnimationStep;
    case 5:
      return autotile;
    default:
      return kind;
  }
}
