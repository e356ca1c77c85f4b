#include "game/map/map_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/int_range.h"
#include "game/foundation/marked_text.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/map/map_event_link.h"
#include "game/map/map_settings.h"
#include "game/shell/start_up.h"
#include "game/sound/sound_manager.h"
#include "game/state/save_stream.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"

namespace {

constexpr int32_t kMapType = 0;  // System database type of the map rows.
constexpr int32_t kItemFile = 0;
constexpr int32_t kItemWrap = 3;
constexpr int32_t kItemPanorama = 4;
constexpr int32_t kItemPanoramaText = 7;
constexpr int32_t kPanoramaGivenAsText = -3;
constexpr int32_t kWrapHorizontal = 1;
constexpr int32_t kWrapVertical = 2;
constexpr int32_t kWrapBoth = 3;

constexpr int32_t kNoCellsMarker = -1;
constexpr int32_t kShakePhaseScale = 2048;
constexpr int32_t kShakeTurnScale = 128;
constexpr int32_t kDefaultScrollStep = 4;
constexpr int32_t kInstantScrollSpeed = 8;

// Save versions that introduced fields of the map section.
constexpr int16_t kVersionIntPassFlags = 100;
constexpr int16_t kVersionSizeAndCells = 105;
constexpr int16_t kVersionZoom = 114;
constexpr int16_t kVersionFifteenAutotiles = 115;
constexpr int16_t kVersionAllAutotiles = 138;
constexpr size_t kOldChipStart = 16;  // Saves before 138 had 15 autotiles: chips began at tile index 16.

/// No character record is shorter than this (the fields of the oldest save version, with an empty name and two
/// empty routes); a saved event count is checked against the bytes left with it, before any event is made for it.
constexpr size_t kMinCharacterRecordBytes = 73;
/// A size in a save that holds no cells cannot be checked against bytes; it must still be a map that could exist.
constexpr int64_t kMaxSavedMapTiles = int64_t{1} << 24;

/// A save-section text: an int32 of the byte length + 1, then the bytes and a terminating zero.
void WriteSectionText(SaveStream& stream, const std::string& text) {
  stream.WriteI32(static_cast<int32_t>(text.size() + 1));
  stream.WriteBytes(text.data(), text.size());
  stream.WriteU8(0);
}

[[nodiscard]] std::string ReadSectionText(SaveStream& stream) {
  if (stream.read_error) return {};
  const size_t start = stream.position;
  const int32_t count = stream.ReadI32();
  if (stream.read_error) return {};
  if (count < 1 || static_cast<size_t>(count) > stream.Remaining()) {
    stream.position = start;
    stream.read_error = true;
    return {};
  }
  std::string text(static_cast<size_t>(count), '\0');
  (void)stream.ReadBytes(text.data(), text.size());  // The count was checked against the bytes left.
  text.resize(std::min(text.find('\0'), text.size()));
  if (!stream.utf8) text = MarkedTextToUtf8(text, GameCharsetLocaleName());
  return text;
}

/// Reads an int32 that must be followed by nothing shorter than `count` x `width` bytes; on failure the stream
/// stands at the count and its read error is set.
[[nodiscard]] bool ReadFittingCount(SaveStream& stream, size_t width, size_t& count) {
  if (stream.read_error) return false;
  const size_t start = stream.position;
  const int32_t value = stream.ReadI32();
  if (stream.read_error) return false;
  if (value < 0 || static_cast<uint64_t>(value) * width > stream.Remaining()) {
    stream.position = start;
    stream.read_error = true;
    return false;
  }
  count = static_cast<size_t>(value);
  return true;
}

[[nodiscard]] std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

[[nodiscard]] std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

void ApplyPanoramaSetting(int32_t map_id) {
  if (GetDatabaseItemCount(g_SystemDatabase, kMapType) < kItemPanorama + 1) return;
  const int32_t number = GetDatabaseNumber(g_SystemDatabase, kMapType, map_id, kItemPanorama);
  if (number >= -1) {
    g_SystemState.panoramaNumber = number;
    return;
  }
  if (number != kPanoramaGivenAsText || GetDatabaseItemCount(g_SystemDatabase, kMapType) < kItemPanoramaText + 1) {
    return;
  }
  const std::string text =
      WithoutCarriageReturns(GetDatabaseString(g_SystemDatabase, kMapType, map_id, kItemPanoramaText));
  const auto lines = SplitLines(text);
  auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string_view{}; };
  g_SystemState.panoramaText = std::string{line(0)};
  g_SystemState.panoramaSpeedX = LeadingInteger(line(1));
  g_SystemState.panoramaSpeedY = LeadingInteger(line(2));
  g_SystemState.panoramaParallax = LeadingInteger(line(3));
  g_SystemState.panoramaByName = g_SystemState.panoramaText.empty() ? 0 : 1;
  if (g_SystemState.panoramaText.empty()) g_SystemState.panoramaNumber = -1;
}

/// Map rows name their file below the data folder, as every data file is named.
[[nodiscard]] std::string MapFilePath(int32_t map_id) {
  const std::string name = GetDatabaseString(g_SystemDatabase, kMapType, map_id, kItemFile);
  return name.empty() ? name : DataFolderPath + name;
}

/// The screen size in game pixels along one axis, for the scroll limits.
[[nodiscard]] int32_t ScreenExtent(bool horizontal) {
  int32_t width = 0;
  int32_t height = 0;
  map_settings::ScreenSize(width, height);
  return horizontal ? width : height;
}

/// One axis of the automatic scroll.
void ScrollAxis(int32_t& scroll, int32_t& rest, int32_t step, bool backward, bool wraps, int32_t map_tiles,
                bool horizontal) {
  if (rest <= 0) return;
  // A saved scroll may lie anywhere in the int range and a saved map may be wider than 2^31 quarter pixels: the sums
  // are taken in 64 bits and the scroll is held to the range.
  const int64_t tile = map_settings::TileSize();
  const int64_t d = std::clamp(step, -rest, rest);
  const int64_t map_extent = 4 * tile * map_tiles;
  if (backward) {
    const int64_t moved = scroll - d;
    if (wraps) {
      const int64_t period = std::max<int64_t>(map_extent, 1);
      const int64_t r = moved % period;
      scroll = Saturate(r < 0 ? r + period : r);
    } else {
      scroll = Saturate(std::max<int64_t>(moved, 0));
    }
  } else {
    const int64_t moved = scroll + d;
    const int64_t limit = std::max<int64_t>(0, 4 * (tile * map_tiles - ScreenExtent(horizontal)));
    scroll = Saturate(wraps ? moved : std::clamp<int64_t>(moved, 0, limit));
  }
  rest = std::max(0, rest - step);
}

void ShakeAxis(int32_t& value, int32_t& time, int32_t& direction, int32_t power, int32_t speed) {
  if (time <= 0 && value == 0) return;
  const int32_t frames = FramesPerUpdate();
  // Power and speed are a script's, each up to the top of the int range: their product times 64 needs more than
  // 64 bits, and the value it moves is held to the int range.
  const __int128 step = (static_cast<__int128>(speed) * power * direction * 64 / frames) / 10;
  const __int128 next = value + step;
  const bool sameSide = (next > 0 && value > 0) || (next < 0 && value < 0);
  if (time > 1 || sameSide) {
    value = Saturate(static_cast<int64_t>(std::clamp<__int128>(next, INT64_MIN, INT64_MAX)));
  } else {
    value = 0;
  }
  const int64_t turn = int64_t{power} * kShakeTurnScale;
  if (value > turn) direction = -1;
  if (value < -turn) direction = 1;
  if (time >= 1 && time < Game_MapState::kEndlessShake) --time;
}

[[nodiscard]] int32_t ScrollBase(int32_t speed, int32_t distance) {
  if (speed == kInstantScrollSpeed) {
    const int64_t cell = 2 * map_settings::TileSize();
    return static_cast<int32_t>(std::min<int64_t>(2'000'000'000 / cell, distance) * cell);
  }
  const int32_t exponent = speed < kInstantScrollSpeed ? speed + 1 : speed;
  return 1 << std::clamp(exponent, 0, 30);
}

// The error screen has told the player which map failed; the run ends at the end of the frame, as a failure.
void EndRunOnBadMap() {
  g_ScreenState.scene_number = kSceneQuit;
  g_ScreenState.ended_by_failure = true;
}

}  // namespace

Game_MapState::Game_MapState() {
  map = InitMapData();
  Reset();
}

Game_MapState::Game_MapState(Game_MapState&&) noexcept = default;
Game_MapState& Game_MapState::operator=(Game_MapState&&) noexcept = default;
Game_MapState::~Game_MapState() = default;

void Game_MapState::Reset() {
  mapId = -1;
  scrollX = scrollY = 0;
  shakeOffsetX = shakeOffsetY = 0;
  shakePowerX = shakeSpeedX = shakePowerY = shakeSpeedY = 0;
  shakeTimeX = shakeTimeY = 0;
  shakeValueX = shakeValueY = 0;
  shakeDirX = shakeDirY = 0;
  zoomTargetX = zoomStartX = zoomTargetY = zoomStartY = 0;
  zoomTarget = zoomStart = zoomPercent = 100;
  zoomDuration = zoomTimeLeft = 0;
  zoomX = zoomY = 0;
  refreshRequested = false;
  frameCounter = 0;
  events.clear();
  parallelCommons.clear();
  reservedList.clear();
}

void Game_MapState::Setup(int32_t id) {
  mapId = id;
  const std::string file = MapFilePath(id);
  MapData loaded;
  if (!LoadMapFile(loaded, file)) {
    EndRunOnBadMap();
    return;
  }
  // A map that names a tileset the game does not have is as damaged as an unreadable one.
  if (loaded.tileset < 0 || static_cast<size_t>(loaded.tileset) >= g_Tilesets.size()) {
    ShowErrorScreen(
        FormatMessage(
            GetLocalizedText(u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
            file.c_str()),
        "", "");
    EndRunOnBadMap();
    return;
  }
  map = std::move(loaded);
  TakeTileset(map.tileset);
  scrollX = scrollY = 0;
  refreshRequested = false;

  // The new events choose their pages by their own self variables, which are those of the current map.
  g_VariableStore.current_map = id;
  events.clear();
  events.reserve(map.events.size());
  for (const MapEventData& record : map.events) events.emplace_back(id, record);

  // Slots are made once and then outlive map changes, until the next reset.
  if (parallelCommons.empty()) {
    for (size_t i = 0; i < g_CommonEvents.size(); ++i) {
      const uint8_t trigger = g_CommonEvents[i].condition & 0x0F;
      if (trigger != kCommonParallelConditional && trigger != kCommonParallelAlways) continue;
      ParallelCommonEvent slot;
      slot.commonIndex = static_cast<int32_t>(i);
      CheckCommonEventCondition(slot);
      parallelCommons.push_back(std::move(slot));
    }
  }

  scrollDirX = scrollDirY = scrollRestX = scrollRestY = 0;
  scrollStepX = scrollStepY = kDefaultScrollStep;
  ApplyPanoramaSetting(id);

  wrapX = wrapY = false;
  const int32_t wrap = GetDatabaseNumber(g_SystemDatabase, kMapType, id, kItemWrap);
  wrapX = wrap == kWrapHorizontal || wrap == kWrapBoth;
  wrapY = wrap == kWrapVertical || wrap == kWrapBoth;

  eventIdByName.clear();
  for (const MapEventData& record : map.events) eventIdByName[record.name] = record.id;
}

void Game_MapState::TakeTileset(int32_t id) {
  map.tileset = id;
  tileset = g_Tilesets[static_cast<size_t>(id)];
  tileImageName = tileset.base_image;
  for (size_t i = 0; i < TilesetData::kAutotileCount; ++i) autotileImageNames[i] = tileset.autotile_images[i];
  passFlags = tileset.passability;
  initialPassFlags = passFlags;
  terrainTags.assign(tileset.terrain_tags.begin(), tileset.terrain_tags.end());
}

void Game_MapState::LoadTileLayers(int32_t id) {
  mapId = id;
  MapData loaded;
  if (!LoadMapFile(loaded, MapFilePath(id))) {
    EndRunOnBadMap();
    return;
  }
  // The layers come with their own size: a save's size no longer fits an edited map.
  map.width = loaded.width;
  map.height = loaded.height;
  map.cells = std::move(loaded.cells);
}

int32_t Game_MapState::GetCellValue(int32_t x, int32_t y, int32_t layer) const {
  const int32_t w2 = 2 * std::max(map.width, 1);
  const int32_t h2 = 2 * std::max(map.height, 1);
  return map.Cell(layer, FloorMod(x, w2) / 2, FloorMod(y, h2) / 2);
}

int32_t Game_MapState::GetTileIndex(int32_t x, int32_t y, int32_t layer) const {
  return TileIndexOfCell(GetCellValue(x, y, layer));
}

bool Game_MapState::Save() {
  SaveStream& out = g_SaveStream;
  out.WriteI32(mapId);
  out.WriteI32(scrollX);
  out.WriteI32(scrollY);
  out.WriteI32(map.width);
  out.WriteI32(map.height);
  if (g_SystemState.no_cells_in_saves == 1) {
    out.WriteI32(kNoCellsMarker);
  } else {
    // Layer by layer, column by column, row by row: the order the cells are kept in.
    for (int32_t layer = 0; layer < kMapLayerCount; ++layer) {
      for (int32_t x = 0; x < map.width; ++x) {
        for (int32_t y = 0; y < map.height; ++y) out.WriteI32(map.Cell(layer, x, y));
      }
    }
  }
  WriteSectionText(out, tileImageName);
  for (size_t i = 0; i < TilesetData::kAutotileCount; ++i) WriteSectionText(out, autotileImageNames[i]);
  out.WriteI32(static_cast<int32_t>(passFlags.size()));
  for (const int32_t flags : passFlags) out.WriteI32(flags);
  out.WriteI32(static_cast<int32_t>(events.size()));
  for (const Game_Event& event : events) (void)event.Save(out);  // Writing a character cannot fail.
  for (const int32_t value : {zoomTargetX, zoomStartX, zoomTargetY, zoomStartY, zoomTarget, zoomStart, zoomDuration,
                              zoomTimeLeft, zoomX, zoomY, zoomPercent}) {
    out.WriteI32(value);
  }
  out.WriteI32(static_cast<int32_t>(reservedList.size()));
  for (const int32_t value : reservedList) out.WriteI32(value);
  return true;
}

bool Game_MapState::Load(bool setUp) {
  SaveStream& in = g_SaveStream;
  const int16_t version = in.version;
  const int32_t id = in.ReadI32();
  if (in.read_error) return false;
  mapId = id;
  if (setUp) Setup(mapId);
  const int32_t scroll_x = in.ReadI32();
  const int32_t scroll_y = in.ReadI32();
  if (in.read_error) return false;
  scrollX = scroll_x;
  scrollY = scroll_y;

  if (version >= kVersionSizeAndCells) {
    const size_t size_start = in.position;
    const int32_t width = in.ReadI32();
    const int32_t height = in.ReadI32();
    const int32_t first = in.ReadI32();
    if (in.read_error) return false;
    const int64_t tiles = int64_t{width} * height;
    if (width <= 0 || height <= 0 || tiles > kMaxSavedMapTiles) {
      in.position = size_start;
      in.read_error = true;
      return false;
    }
    const auto cell_count = static_cast<size_t>(tiles) * kMapLayerCount;
    if (first == kNoCellsMarker) {
      map.width = width;
      map.height = height;
      map.cells.assign(cell_count, kEmptyMapCell);
      g_SceneFlags.layers_from_file = 1;
    } else {
      // The first value already read is the first cell; the rest must all be there.
      in.position -= sizeof(int32_t);
      if (cell_count * sizeof(int32_t) > in.Remaining()) {
        in.read_error = true;
        return false;
      }
      std::vector<int32_t> cells(cell_count);
      for (auto& cell : cells) cell = in.ReadI32();
      map.width = width;
      map.height = height;
      map.cells = std::move(cells);
      g_SceneFlags.layers_from_file = 0;
    }
  }

  tileImageName = ReadSectionText(in);
  const size_t autotile_names = version < kVersionFifteenAutotiles ? 7
                                : version < kVersionAllAutotiles   ? 15
                                                                   : TilesetData::kAutotileCount;
  for (size_t i = 0; i < autotile_names; ++i) autotileImageNames[i] = ReadSectionText(in);
  if (in.read_error) return false;

  const size_t flag_width = version < kVersionIntPassFlags ? 1 : sizeof(int32_t);
  size_t flag_count = 0;
  if (!ReadFittingCount(in, flag_width, flag_count)) return false;
  std::vector<int32_t> flags(flag_count);
  for (auto& value : flags) value = flag_width == 1 ? in.ReadU8() : in.ReadI32();
  if (version < kVersionAllAutotiles && flags.size() > kOldChipStart) {
    flags.insert(flags.begin() + kOldChipStart, kFirstChipTileIndex - kOldChipStart, 0);
  }
  passFlags = std::move(flags);

  size_t event_count = 0;
  if (!ReadFittingCount(in, kMinCharacterRecordBytes, event_count)) return false;
  if (events.size() < event_count) {
    if (setUp) {
      ShowErrorScreen(
          GetLocalizedText(u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少"
                           u"なくなっています！"),
          GetLocalizedText(u"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
          GetLocalizedText(u"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
    }
    events.reserve(event_count);
    while (events.size() < event_count) events.emplace_back(-1, MapEventData{});
  }
  for (size_t i = 0; i < event_count; ++i) {
    if (!events[i].Load(in) || in.read_error) {
      in.read_error = true;
      return false;
    }
  }

  if (version >= kVersionZoom) {
    int32_t zoom[11];
    for (int32_t& value : zoom) value = in.ReadI32();
    if (in.read_error) return false;
    zoomTargetX = zoom[0];
    zoomStartX = zoom[1];
    zoomTargetY = zoom[2];
    zoomStartY = zoom[3];
    zoomTarget = zoom[4];
    zoomStart = zoom[5];
    zoomDuration = zoom[6];
    zoomTimeLeft = zoom[7];
    zoomX = zoom[8];
    zoomY = zoom[9];
    zoomPercent = zoom[10];
  }

  size_t reserved_count = 0;
  if (!ReadFittingCount(in, sizeof(int32_t), reserved_count)) return false;
  reservedList.resize(reserved_count);
  for (auto& value : reservedList) value = in.ReadI32();

  if (version < kVersionFifteenAutotiles && map.tileset >= 0 && static_cast<size_t>(map.tileset) < g_Tilesets.size()) {
    tileset = g_Tilesets[static_cast<size_t>(map.tileset)];
    passFlags = tileset.passability;
  }
  return !in.read_error;
}

void Game_MapState::Update() {
  ResetInterpreterCommandCount();
  if (refreshRequested) RefreshEvents();
  ScrollAxis(scrollX, scrollRestX, scrollStepX, scrollDirX == 4, wrapX, map.width, true);
  ScrollAxis(scrollY, scrollRestY, scrollStepY, scrollDirY == 8, wrapY, map.height, false);
  UpdateShake();
  // The shake reaches as far as the tiles are big: the tile size the game runs at, not the raw option byte,
  // which a damaged or hand-made "Game.dat" may hold as a value the player reads as 16.
  const int32_t tile = map_settings::TileSize();
  shakeOffsetX = static_cast<int32_t>(int64_t{tile} * shakeValueX / kShakePhaseScale);
  shakeOffsetY = static_cast<int32_t>(int64_t{tile} * shakeValueY / kShakePhaseScale);

  if (zoomTimeLeft > 0) {
    const int32_t t = --zoomTimeLeft;
    if (t <= 0) zoomStart = zoomTarget;
    const int32_t duration = std::max(zoomDuration, 1);  // A duration of 0 with time left would divide by it.
    // The ends may lie anywhere in the int range, and a saved time left beyond the duration carries the glide past
    // its start: the distance and the product are taken in 64 bits and the place held to the range.
    const auto glide = [t, duration](int32_t target, int32_t start) {
      return Saturate(target - int64_t{t} * (int64_t{target} - start) / duration);
    };
    zoomX = glide(zoomTargetX, zoomStartX);
    zoomY = glide(zoomTargetY, zoomStartY);
    zoomPercent = glide(zoomTarget, zoomStart);
  } else {
    zoomX = zoomTargetX;
    zoomY = zoomTargetY;
    zoomPercent = zoomTarget;
  }

  for (Game_Event& event : events) event.Update();
  frameCounter = (frameCounter + 1) % kFrameCounterPeriod;
}

void Game_MapState::UpdateShake() {
  ShakeAxis(shakeValueX, shakeTimeX, shakeDirX, shakePowerX, shakeSpeedX);
  ShakeAxis(shakeValueY, shakeTimeY, shakeDirY, shakePowerY, shakeSpeedY);
}

void Game_MapState::StartScroll(int32_t dx, int32_t dy, int32_t speed) {
  scrollDirX = dx > 0 ? 6 : 4;
  scrollDirY = dy > 0 ? 2 : 8;
  const int32_t ax = dx == INT32_MIN ? INT32_MAX : std::abs(dx);
  const int32_t ay = dy == INT32_MIN ? INT32_MAX : std::abs(dy);
  scrollRestX = ax;
  scrollRestY = ay;
  const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  if (length == 0.0) {
    // Nothing to scroll: the steps would divide by the zero length.
    scrollStepX = scrollStepY = 1;
    return;
  }
  auto step = [&](int32_t distance) {
    const double value = std::trunc(static_cast<double>(ScrollBase(speed, distance)) * distance / length);
    return std::max<int32_t>(1, static_cast<int32_t>(std::min<double>(value, INT32_MAX)));
  };
  scrollStepX = step(ax);
  scrollStepY = step(ay);
}

void Game_MapState::RefreshEvents() {
  if (mapId >= 0) {
    g_VariableStore.current_map = mapId;
    for (Game_Event& event : events) event.Refresh();
    for (ParallelCommonEvent& slot : parallelCommons) CheckCommonEventCondition(slot);
  }
  refreshRequested = false;
}

void Game_MapState::PlayAutoMusic() {
  struct Channel {
    SoundKind kind;
    int32_t idItem;
    int32_t fileItem;
    int32_t* mapVolume;
  };
  const Channel channels[] = {{kSoundBgm, 1, 5, &CurrentBgmDbVolume}, {kSoundBgs, 2, 6, &CurrentBgsDbVolume}};
  constexpr int32_t kGivenByFile = -3;
  constexpr int32_t kFade = 5;
  const int32_t items = GetDatabaseItemCount(g_SystemDatabase, kMapType);
  for (const Channel& channel : channels) {
    const int32_t sound = GetDatabaseNumber(g_SystemDatabase, kMapType, mapId, channel.idItem);
    int32_t volume = *channel.mapVolume;
    if (sound == kGivenByFile && items > channel.fileItem) {
      const std::string name = GetDatabaseString(g_SystemDatabase, kMapType, mapId, channel.fileItem);
      const int32_t row = g_SoundManager.ExecuteSoundCommand(channel.kind, kFade, 0, 100, 100, 0, name);
      // "Nothing to play" means the same track goes on; passed on, it would stop a BGS that two maps share.
      if (row != kNothingToPlay) g_SoundManager.Play(channel.kind, row, kFade, 0, -1);
      volume = LastSoundRequestVolume;
    } else if (sound >= -1) {
      g_SoundManager.Play(channel.kind, sound, kFade, 0, -1);
      volume = *channel.mapVolume;
    }
    g_SoundManager.SetMapVolume(channel.kind, volume);
  }
}
