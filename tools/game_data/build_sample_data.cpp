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
#include "sample_story.h"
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
  data.options[5] = 1;                                            // characters cast shadows
  data.options[7] = 3;                                            // walking patterns
  data.options[8] = 1;                                            // whole-tile steps
  data.options[16] = 1;                                           // messages in English
  data.options[17] = 1;                                           // character set
  data.options[19] = 1;                                           // the title's tune is MIDI
  for (size_t key = 22; key <= 27; ++key) data.options[key] = 1;  // F4, F5, F8, F11, F12 and screenshots allowed
  // The game's four faces: a Japanese face with Latin letters, so that both languages read alike.
  for (std::string& face : data.font_names) face = "VL Gothic";
  data.values[kStartMapValue] = sample_rows::kTitleMap;
  data.values[kStartXValue] = kTitleStartX;
  data.values[kStartYValue] = kTitleStartY;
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
  // Items past the file: music, ambience (-1 stops it), wrap, panorama.
  const auto map_row = [&](const char* name, std::vector<int32_t> numbers) {
    DatabaseRow& row = AddRow(maps, name);
    row.strings[0] = std::string{"MapData/"} + name + ".dat";
    row.numbers = std::move(numbers);
  };
  map_row("Title", {-1, -1, 0, -1});
  map_row("Village", {sample_rows::kVillageMusic, 0, 0, -1});
  map_row("Cave", {sample_rows::kCaveMusic, -1, 0, sample_rows::kCavePanorama});

  DatabaseType graphics = MakeType("character graphics", {{true, "file"}});
  for (const char* sheet : {"hero", "mage", "knight", "ranger", "", "", "elder", "woman", "child", "merchant"}) {
    DatabaseRow& row = AddRow(graphics, sheet);
    if (*sheet) row.strings[0] = std::string{"CharaChip/"} + sheet + ".png";
  }

  // Row 0 is what a new game's panorama and fog numbers name: no image.
  DatabaseType layers =
      MakeType("panorama and fog", {{true, "file"}, {false, "speed x"}, {false, "speed y"}, {false, "parallax"}});
  AddRow(layers, "None");
  DatabaseRow& glow = AddRow(layers, "Cave glow");
  glow.strings[0] = "Picture/cave_panorama.png";
  glow.numbers = {0, 0, 2};
  DatabaseRow& mist = AddRow(layers, "Cave mist");
  mist.strings[0] = "Picture/cave_fog.png";
  mist.numbers = {6, 3, 1};

  DatabaseType shadows = MakeType("shadows", {{true, "file"}});
  AddRow(shadows, "Soft").strings[0] = "CharaChip/shadow.png";

  // Row 0 the key-wait cursor, 1 the window skin, 2 the choice cursor; "rows" counts a cursor's frames.
  DatabaseType windows = MakeType("window graphics", {{true, "file"}, {false, "rows"}});
  const auto window_row = [&](const char* name, const char* file, int32_t rows) {
    DatabaseRow& row = AddRow(windows, name);
    row.strings[0] = file;
    row.numbers[0] = rows;
  };
  window_row("Message cursor", "SystemFile/message_cursor.png", 4);
  window_row("Window skin", "SystemFile/window_skin.png", 1);
  window_row("Choice cursor", "SystemFile/choice_cursor.png", 1);

  // The text colours that "\c[n]" names, as red, green and blue; row 13 is the colour of ruby text.
  DatabaseType colours = MakeType("text colours", {{false, "red"}, {false, "green"}, {false, "blue"}});
  const std::pair<const char*, std::array<int32_t, 3>> palette[] = {
      {"White", {255, 255, 255}}, {"Grey", {180, 180, 190}}, {"Gold", {255, 214, 100}},   {"Sky", {140, 210, 255}},
      {"Flame", {255, 165, 80}},  {"Rose", {255, 150, 190}}, {"Leaf", {150, 230, 140}},   {"Ink", {40, 40, 50}},
      {"Red", {255, 90, 90}},     {"Blue", {110, 140, 255}}, {"Violet", {200, 140, 255}}, {"Teal", {90, 220, 210}},
      {"Cream", {255, 245, 220}}, {"Ruby", {255, 240, 180}},
  };
  for (const auto& [name, rgb] : palette) AddRow(colours, name).numbers = {rgb[0], rgb[1], rgb[2]};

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
      std::move(shadows),
      std::move(windows),
      MakeType("unused 11", {}),
      std::move(colours),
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
  const std::vector<CommonEventData> common = SampleCommonEvents();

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
  ok = Write(data / "MapData" / "Title.dat", envelope_signature::kMap, WriteMapBody(SampleTitleMap())) && ok;
  ok = Write(data / "MapData" / "Village.dat", envelope_signature::kMap, WriteMapBody(SampleVillage())) && ok;
  ok = Write(data / "MapData" / "Cave.dat", envelope_signature::kMap, WriteMapBody(SampleCave())) && ok;
  return ok ? 0 : 1;
}
