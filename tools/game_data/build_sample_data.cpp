// Writes the sample game's basic data and maps into a data folder:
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
#include "game/shell/new_game.h"
#include "sample_village.h"

namespace {

constexpr std::array<uint8_t, 3> kKeys = {0x5A, 0x17, 0xC3};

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
  data.options[0] = 32;                                           // tile size
  data.options[1] = 4;                                            // four directions
  data.options[4] = 60;                                           // updates a second
  data.options[7] = 3;                                            // walking patterns
  data.options[8] = 1;                                            // whole-tile steps
  data.options[16] = 1;                                           // messages in English
  data.options[17] = 1;                                           // character set
  for (size_t key = 22; key <= 27; ++key) data.options[key] = 1;  // F4, F5, F8, F11, F12 and screenshots allowed
  data.values[kStartMapValue] = 0;
  data.values[kStartXValue] = kVillageStartX;
  data.values[kStartYValue] = kVillageStartY;
  ReZev::ByteWriter out;
  RecordWriter io{out};
  io(data);
  return out.Take();
}

struct Item {
  bool text;
  std::string name;
};

// A type with the items in this order: number items take ids from 1000, text items from 2000.
DatabaseType MakeType(std::string name, const std::vector<Item>& items) {
  DatabaseType type;
  type.info.name = std::move(name);
  int32_t numbers = 0, texts = 0;
  for (const Item& item : items) {
    type.info.item_ids.push_back(item.text ? kFirstStringItemId + texts++ : kFirstNumberItemId + numbers++);
    type.info.item_names.push_back(item.name);
    type.info.number_defaults.push_back(0);
    type.info.string_defaults.push_back("");
  }
  return type;
}

DatabaseRow& AddRow(DatabaseType& type, std::string name) {
  type.rows.push_back(DefaultDatabaseRow(type.info));
  type.rows.back().name = std::move(name);
  return type.rows.back();
}

// Rows of a sound type: file, volume, tempo and loop point. The player adds the spare rows that sounds named by
// file use when it loads the database.
DatabaseType SoundType(std::string name, const std::vector<std::pair<std::string, std::string>>& sounds) {
  DatabaseType type = MakeType(std::move(name), {{true, "file"}, {false, "volume"}, {false, "tempo"}, {false, "loop"}});
  for (const auto& [row_name, file] : sounds) {
    DatabaseRow& row = AddRow(type, row_name);
    row.strings[0] = file;
    row.numbers[0] = 100;
    row.numbers[1] = 100;
  }
  return type;
}

// A type whose rows only name entries: the variables a new game makes are as many as these rows.
DatabaseType NameList(std::string name, int32_t count) {
  DatabaseType type = MakeType(std::move(name), {});
  for (int32_t i = 0; i < count; ++i) AddRow(type, "");
  return type;
}

Database SystemDatabase() {
  Database system{kSystemDatabase};
  DatabaseType maps = MakeType("maps", {{true, "file"},
                                        {false, "music"},
                                        {false, "ambience"},
                                        {false, "wrap"},
                                        {false, "panorama"},
                                        {true, "music file"},
                                        {true, "ambience file"},
                                        {true, "panorama text"}});
  DatabaseRow& village = AddRow(maps, "Village");
  village.strings[0] = "MapData/Village.dat";
  village.numbers = {0, 0, 0, -1};  // music 0, ambience 0, no wrap, no panorama

  DatabaseType graphics = MakeType("character graphics", {{true, "file"}});
  for (const char* sheet : {"hero", "mage", "knight", "ranger", "", "", "elder", "woman", "child", "merchant"}) {
    DatabaseRow& row = AddRow(graphics, sheet);
    if (*sheet) row.strings[0] = std::string{"CharaChip/"} + sheet + ".png";
  }

  // Row 0 is what a new game's panorama and fog numbers name: no image.
  DatabaseType layers =
      MakeType("panorama and fog", {{true, "file"}, {false, "speed x"}, {false, "speed y"}, {false, "parallax"}});
  AddRow(layers, "None");

  system.types = {
      std::move(maps),
      SoundType("music", {{"Village", "BGM/village.ogg"}, {"Cave", "BGM/cave.ogg"}, {"Tune", "BGM/tune.mid"}}),
      SoundType("ambience", {{"Stream", "BGS/stream.ogg"}}),
      SoundType("effects", {{"Cursor", "SE/cursor.ogg"},
                            {"Confirm", "SE/confirm.ogg"},
                            {"Cancel", "SE/cancel.ogg"},
                            {"Door", "SE/door.ogg"},
                            {"Chime", "SE/chime.ogg"}}),
      NameList("text variables", 20),
      MakeType("unused 5", {}),
      MakeType("unused 6", {}),
      MakeType("unused 7", {}),
      std::move(graphics),
      MakeType("shadows", {{true, "file"}}),
      MakeType("window graphics", {{true, "file"}}),
      MakeType("unused 11", {}),
      MakeType("text colours", {{false, "colour"}}),
      std::move(layers),
      NameList("normal variables", 100),
  };
  return system;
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
  ok = Write(basic / "TileSetData.dat", envelope_signature::kTilesets, WriteTilesetBody(SampleTilesets())) && ok;
  ok = Write(data / "MapData" / "Village.dat", envelope_signature::kMap, WriteMapBody(SampleVillage())) && ok;
  return ok ? 0 : 1;
}
