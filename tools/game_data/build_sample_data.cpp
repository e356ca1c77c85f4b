// Writes the sample game's basic data and map into a data folder:
//   zolt-build-data DATA_FOLDER
// The files are scrambled with fixed keys, so that every build gives the same bytes.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "game/data/basic_data.h"
#include "game/data/data_envelope.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"

namespace {

constexpr std::array<uint8_t, 3> kKeys = {0x5A, 0x17, 0xC3};
constexpr int32_t kMapWidth = 24;
constexpr int32_t kMapHeight = 18;
constexpr int32_t kGrassChip = TilesetData::kFirstChip;
constexpr int32_t kWallChip = TilesetData::kFirstChip + 1;
constexpr int32_t kTreeChip = TilesetData::kFirstChip + 2;
constexpr int32_t kWaterAutotile = 1;
constexpr int32_t kPassAll = 0x0F;
constexpr int32_t kBlocked = 0;

bool Write(const std::filesystem::path& path, std::string_view signature, std::span<const std::byte> body) {
  std::filesystem::create_directories(path.parent_path());
  const auto file = SealDataEnvelope(signature, body, kKeys);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

std::vector<std::byte> BasicDataBody() {
  BasicGameData data;
  data.version = 230;
  data.strings[0] = "Zolt Sample";
  ReZev::ByteWriter out;
  RecordWriter io{out};
  io(data);
  return out.Take();
}

// A type whose rows hold one text item (a file name) and one number item (a volume).
DatabaseType FileType(std::string name, std::vector<std::pair<std::string, std::string>> rows) {
  DatabaseType type;
  type.info.name = std::move(name);
  type.info.item_ids = {kFirstStringItemId, kFirstNumberItemId};
  type.info.item_names = {"file", "volume"};
  type.info.number_defaults = {0, 100};
  type.info.string_defaults = {"", ""};
  for (auto& [row_name, file] : rows) {
    auto row = DefaultDatabaseRow(type.info);
    row.name = row_name;
    row.strings[0] = file;
    type.rows.push_back(std::move(row));
  }
  return type;
}

Database SystemDatabase() {
  Database system{kSystemDatabase};
  system.types = {
      FileType("maps", {{"Field", "MapData/Map001.dat"}}),
      FileType("music", {{"Field theme", "BGM/field.ogg"}}),
      FileType("ambience", {}),
      FileType("effects", {{"Cursor", "SE/cursor.ogg"}}),
  };
  return system;
}

MapData SampleMap() {
  MapData map;
  map.name = "Field";
  map.tileset = 1;
  map.width = kMapWidth;
  map.height = kMapHeight;
  map.cells.assign(static_cast<size_t>(kMapLayerCount * kMapWidth * kMapHeight), kEmptyMapCell);
  const auto cell = [&](int32_t layer, int32_t x, int32_t y) -> int32_t& {
    return map.cells[static_cast<size_t>((layer * kMapWidth + x) * kMapHeight + y)];
  };
  for (int32_t x = 0; x < kMapWidth; ++x) {
    for (int32_t y = 0; y < kMapHeight; ++y) {
      const bool edge = x == 0 || y == 0 || x == kMapWidth - 1 || y == kMapHeight - 1;
      cell(0, x, y) = edge ? kWallChip : kGrassChip;
    }
  }
  for (int32_t x = 14; x < 19; ++x)
    for (int32_t y = 4; y < 8; ++y) cell(0, x, y) = kWaterAutotile;
  for (int32_t y = 10; y < 14; ++y) cell(1, 6, y) = kTreeChip;

  // Two villagers who wander, and one who walks a fixed round.
  for (int32_t id = 0; id < 3; ++id) {
    MapEventData event;
    event.id = id;
    event.name = "Villager " + std::to_string(id);
    event.x = 4 + 5 * id;
    event.y = 9;
    auto& page = event.pages[0];
    page.graphic_name = "CharaChip/villager.png";
    page.route.options[0] = id < 2 ? 1 : 3;  // random moves, or the custom route below
    if (id == 2) {
      for (const uint8_t step : {3, 3, 2, 2, 4, 4, 1, 1}) page.route.commands.push_back({step, {}, ""});
    }
    map.events.push_back(std::move(event));
  }
  return map;
}

std::vector<TilesetData> Tilesets() {
  TilesetData field;
  field.name = "Field";
  field.base_image = "MapChip/field.png";
  field.autotile_images[0] = "MapChip/water.png";
  const size_t tile_count = TilesetData::kFirstChip + 3;
  field.terrain_tags.assign(tile_count, 0);
  field.passability.assign(tile_count, kPassAll);
  field.passability[kWaterAutotile] = kBlocked;
  field.passability[kWallChip] = kBlocked;
  field.passability[kTreeChip] = kBlocked;
  return {TilesetData{}, field};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zolt-build-data DATA_FOLDER\n");
    return 2;
  }
  const std::filesystem::path data = argv[1];
  const auto basic = data / "BasicData";
  const Database system = SystemDatabase();
  const Database empty{kUserDatabase};
  std::vector<CommonEventData> common(1);
  common[0].name = "Unused";

  bool ok = Write(basic / "Game.dat", envelope_signature::kBasicData, BasicDataBody());
  ok = Write(basic / "SysDataBase.project", envelope_signature::kDatabaseTypes, WriteDatabaseTypes(system)) && ok;
  ok = Write(basic / "SysDataBase.dat", envelope_signature::kDatabaseRows, WriteDatabaseRows(system)) && ok;
  for (const char* name : {"DataBase", "CDataBase"}) {
    ok = Write(basic / (std::string{name} + ".project"), envelope_signature::kDatabaseTypes,
               WriteDatabaseTypes(empty)) &&
         ok;
    ok = Write(basic / (std::string{name} + ".dat"), envelope_signature::kDatabaseRows, WriteDatabaseRows(empty)) && ok;
  }
  ok = Write(basic / "CommonEvent.dat", envelope_signature::kCommonEvents, WriteCommonEventBody(common)) && ok;
  ok = Write(basic / "TileSetData.dat", envelope_signature::kTilesets, WriteTilesetBody(Tilesets())) && ok;
  ok = Write(data / "MapData" / "Map001.dat", envelope_signature::kMap, WriteMapBody(SampleMap())) && ok;
  return ok ? 0 : 1;
}
