/*
 * Packs small sample records with the game's own writers, seals them in the data envelope, writes
 * them to a temporary folder and loads them back to compare the values. Variants of the same
 * samples that are cut short, wrongly sized or altered must be rejected. Some cases skip envelope
 * and file and run a reader straight on a bare body. The last cases take their input from a data
 * builder and a Python script, so the readers also meet bytes these tests did not pack. The test
 * of the error log changes global screen, window and language state and puts it back at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game/data/basic_data.h"
#include "game/data/data_envelope.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_lookup.h"
#include "game/shell/settings.h"
#include "game/state/screen_state.h"
#include "library/window/window_state.h"
#include "support/files.h"
#include "support/paths.h"

namespace {

constexpr std::array<uint8_t, 3> kKeys = {17, 0, 201};
constexpr std::array<uint8_t, 3> kNoKeys = {0, 0, 0};

// Returns the path as the string the loaders are called with. With the default keys the body is
// scrambled, so a load through this helper also exercises the unscrambling.
std::string Seal(const std::filesystem::path& path, std::string_view signature, const test::Bytes& body,
                 std::span<const uint8_t, 3> keys = kKeys) {
  test::WriteFile(path, SealDataEnvelope(signature, body, keys));
  return path.string();
}

MapData SampleMap() {
  MapData map;
  map.name = "Village";
  map.tileset = 1;
  map.width = 3;
  map.height = 2;
  // Three layers of 3 by 2 make 18 cells. Only the first layer is filled, with 32 to 37, so a read
  // that lands in the wrong layer or cell gives a different number.
  map.cells.assign(3 * 3 * 2, kEmptyMapCell);
  for (int32_t i = 0; i < 6; ++i) map.cells[static_cast<size_t>(i)] = 32 + i;
  MapEventData late;
  late.id = 9;
  late.name = "Guard";
  late.pages[0].route.commands.push_back({1, {2}, "x"});
  MapEventData early;
  early.id = 2;
  map.events = {late, early};
  // The events are stored with id 9 before id 2 on purpose: the loader has to sort them, and a
  // sample already in order would not show it.
  return map;
}

Database SampleDatabase(DatabaseKind kind) {
  Database database{kind};
  database.types.resize(4);
  for (auto& type : database.types) {
    // A row value is found through the item id, a default through the item's position. Item 0 has
    // the id one past the first number id and so reads the second number of a row, 70, while its
    // default is number_defaults[0], 100. Item 1 reads the first string, "a.ogg", and its default
    // is "none".
    type.info.item_ids = {kFirstNumberItemId + 1, kFirstStringItemId};
    type.info.item_names = {"volume", "file"};
    type.info.number_defaults = {100};
    type.info.string_defaults = {"", "none"};
    type.rows.push_back({"first", {0, 70}, {"a.ogg"}});
  }
  return database;
}

TEST(DataEnvelope, HeaderIsSignatureMarkerKeysAndTheSumOfThePlainBody) {
  const test::Bytes body = test::ToBytes("abc");
  const auto file = SealDataEnvelope("ZMAP_", body, kKeys);
  ASSERT_EQ(file.size(), kEnvelopeHeaderSize + 3);
  EXPECT_EQ(test::ToText(std::span{file}.first(5)), "ZMAP_");
  EXPECT_EQ(file[5], std::byte{1});
  EXPECT_EQ(file[6], std::byte{17});
  EXPECT_EQ(file[8], std::byte{201});
  // The sum is kept as its low byte: 97 + 98 + 99 = 294, and 294 & 0xFF = 38.
  EXPECT_EQ(file[9], std::byte{('a' + 'b' + 'c') & 0xFF});
  EXPECT_NE(test::Bytes(file.begin() + 10, file.end()), body);  // scrambled
}

TEST(DataEnvelope, RefusesShortHeadersForeignSignaturesAndOtherTextCodes) {
  auto good = SealDataEnvelope("ZCEVT", {}, kNoKeys);
  auto other_marker = good;
  other_marker[5] = std::byte{0};
  // This parser accepts everything, so a refusal below can only come from the check of the header.
  const auto parse = [](RecordReader&) { return true; };
  // Nine bytes are one short of the ten-byte header; the complete file, with its empty body, is
  // exactly the header and must still open.
  for (auto bytes : {test::Bytes(good.begin(), good.begin() + 9), SealDataEnvelope("ZTILE", {}, kNoKeys), other_marker})
    EXPECT_FALSE(OpenDataEnvelope(bytes, "ZCEVT", "x", parse));
  EXPECT_TRUE(OpenDataEnvelope(good, "ZCEVT", "x", parse));
}

TEST(DataEnvelope, ATamperedScrambledFileIsRenamedAndEndsTheProgram) {
  test::TempFolder folder;
  const auto path = folder.Path() / "Map001.dat";
  auto file = SealDataEnvelope(envelope_signature::kMap, WriteMapBody(SampleMap()), kKeys);
  // Flipping this bit moves the plain byte by 64 up or down, so the low byte of the sum can no
  // longer match the one in the header.
  file[kEnvelopeHeaderSize + 4] ^= std::byte{0x40};  // a bit the scrambler never touches
  test::WriteFile(path, file);
  MapData map;
  // The load runs in a child process that has to end with code 1. Its memory is lost to this test,
  // but the rename is done on disk and can be checked afterwards.
  EXPECT_EXIT((void)LoadMapFile(map, path.string()), testing::ExitedWithCode(1), "");
  EXPECT_TRUE(std::filesystem::exists(path.string() + ".broken"));
}

TEST(MapFile, ReadsAScrambledFileThroughTheFileLayerWithEventsSortedById) {
  test::TempFolder folder;
  const auto path = Seal(folder.Path() / "Map001.dat", envelope_signature::kMap, WriteMapBody(SampleMap()));
  MapData map = InitMapData();
  ASSERT_TRUE(LoadMapFile(map, path));
  EXPECT_EQ(map.name, "Village");
  EXPECT_EQ(map.width, 3);
  // The index within a layer is x * height + y: for x 1, y 0 it is 1 * 2 + 0 = 2, which holds 32 +
  // 2 = 34. For x 2, y 1 it is 5, which holds 37.
  EXPECT_EQ(map.Cell(0, 1, 0), 34);  // column-major within a layer
  EXPECT_EQ(map.Cell(0, 2, 1), 37);
  EXPECT_EQ(map.Cell(1, 0, 0), kEmptyMapCell);
  // A position outside the map reads as an empty cell, not as a neighbouring one.
  EXPECT_EQ(map.Cell(0, -1, 0), kEmptyMapCell);
  ASSERT_EQ(map.events.size(), 2u);
  EXPECT_EQ(map.events[0].id, 2);
  EXPECT_EQ(FindMapEventIndex(map, 9), 1);
  EXPECT_EQ(FindMapEventIndex(map, 3), -1);
  EXPECT_EQ(map.events[1].pages[0].route.commands[0].text, "x");
  // The name has a zero byte after the real path. A C file call would stop at that byte and open
  // the map, so the load must refuse the whole name.
  EXPECT_FALSE(LoadMapFile(map, path + std::string{"\0.png", 5}));  // no cut-short name opens this file
}

TEST(MapFile, EveryTruncationAndEveryBadSizeIsADamagedMap) {
  const auto body = WriteMapBody(SampleMap());
  // The loop stops one byte before the full body, so each prefix lacks something the reader needs.
  for (size_t size = 0; size < body.size(); ++size) {
    ReZev::ByteReader bytes{std::span{body}.first(size)};
    RecordReader in{bytes};
    MapData map;
    EXPECT_FALSE(ReadMapBody(in, map)) << size;
  }
  // A width of zero or less is refused, and 3 by 3 needs 27 cells where the sample has 18. 65536 *
  // 65536 is 2^32, which wraps to 0 in 32 bits, so a careless product would pass for an empty map.
  for (const auto& [width, height] : {std::pair{0, 2}, {-3, 2}, {3, 3}, {65536, 65536}}) {
    auto map = SampleMap();
    map.width = width;
    map.height = height;
    const auto damaged = WriteMapBody(map);
    ReZev::ByteReader bytes{damaged};
    RecordReader in{bytes};
    MapData read;
    EXPECT_FALSE(ReadMapBody(in, read)) << width << 'x' << height;
  }
  // An event needs at least one page, and two extra bytes are too few for a page; the map packed
  // in Python at the end reads well with three.
  auto no_pages = SampleMap();
  no_pages.events[0].pages.clear();
  auto short_extra = SampleMap();
  short_extra.events[1].pages[0].extra = {255, 0};
  for (const auto& map : {no_pages, short_extra}) {
    const auto damaged = WriteMapBody(map);
    ReZev::ByteReader bytes{damaged};
    RecordReader in{bytes};
    MapData read;
    EXPECT_FALSE(ReadMapBody(in, read));
  }
}

TEST(MapFile, MissingOrUnnamedFilesFailAndLeaveTheMapAlone) {
  MapData map = InitMapData();
  EXPECT_FALSE(LoadMapFile(map, ""));
  EXPECT_FALSE(LoadMapFile(map, "no/such/map.dat"));
  // These are the sizes InitMapData gave the map, with 3 * 20 * 15 = 900 cells, so a failed load
  // has changed nothing.
  EXPECT_EQ(map.width, 20);
  EXPECT_EQ(map.height, 15);
  EXPECT_EQ(map.cells.size(), 3u * 20 * 15);
}

TEST(Database, LoadsBothFilesAndAddsSpareSoundRowsToTheSystemDatabase) {
  test::TempFolder folder;
  const auto source = SampleDatabase(kSystemDatabase);
  const auto types =
      Seal(folder.Path() / "SysDataBase.project", envelope_signature::kDatabaseTypes, WriteDatabaseTypes(source));
  const auto rows =
      Seal(folder.Path() / "SysDataBase.dat", envelope_signature::kDatabaseRows, WriteDatabaseRows(source));
  Database system{kSystemDatabase};
  ASSERT_TRUE(LoadDatabase(system, types, rows));
  EXPECT_EQ(GetDatabaseDataCount(system, 0), 1);
  // Types 1 to 3 come from the file with one row and get ten spare ones, which makes 11. Type 0
  // keeps its single row.
  for (int32_t type = 1; type <= 3; ++type) EXPECT_EQ(GetDatabaseDataCount(system, type), 11) << type;
  EXPECT_EQ(GetDatabaseNumber(system, 0, 0, 0), 70);
  EXPECT_EQ(GetDatabaseString(system, 0, 0, 1), "a.ogg");
  EXPECT_EQ(GetDatabaseNumber(system, 1, 5, 0), 100);  // a spare row holds the defaults
  EXPECT_EQ(GetDatabaseString(system, 1, 5, 1), "none");

  // The same two files loaded as a user database stay at one row, so the spare rows depend on the
  // kind of the database and not on the files.
  Database user{kUserDatabase};
  ASSERT_TRUE(LoadDatabase(user, types, rows));
  EXPECT_EQ(GetDatabaseDataCount(user, 1), 1);
}

TEST(Database, OutOfRangeGivesTheDefaultOrTheErrorText) {
  const auto database = SampleDatabase(kSystemDatabase);
  struct Case {
    int32_t type, data, item, number;
    const char* text;
  };
  // A missing row of an existing item still gives that item's number default, hence 100 in the
  // third case. A missing type or item gives 0. The last case is a valid row: its text item reads
  // as text, and as a number it gives 0.
  for (const auto& [type, data, item, number, text] :
       {Case{-1, 0, 0, 0, "<<ERROR>>"}, Case{4, 0, 0, 0, "<<ERROR>>"}, Case{0, 1, 0, 100, "<<ERROR>>"},
        Case{0, -1, 1, 0, "<<ERROR>>"}, Case{0, 0, 2, 0, "<<ERROR>>"}, Case{0, 0, 1, 0, "a.ogg"}}) {
    EXPECT_EQ(GetDatabaseNumber(database, type, data, item), number) << type << ',' << data << ',' << item;
    EXPECT_EQ(GetDatabaseString(database, type, data, item), text) << type << ',' << data << ',' << item;
  }
  // -1 marks a type that does not exist, which keeps it apart from a real count.
  EXPECT_EQ(GetDatabaseDataCount(database, 7), -1);
  EXPECT_EQ(GetDatabaseItemCount(database, 0), 2);
  EXPECT_EQ(GetDatabaseDataName(database, 0, 0), "first");
  // The expected text goes through the same lookup as the game's, so the check holds in whichever
  // message language is set.
  EXPECT_STREQ(GetDatabaseDataName(database, 0, 3).c_str(), GetLocalizedText(u"×NoData"));
}

// The error names the database by its row in the message catalogue, so an English game shows it in English.
TEST(Database, AReadOutOfRangeNamesTheDatabaseInTheMessageLanguage) {
  struct Case {
    int32_t language;
    DatabaseKind kind;
    const char* line;
  };
  // Scene and language are globals shared with the other tests of this program, so they are saved
  // here and restored after the loop.
  const int32_t scene = g_ScreenState.scene_number;
  const int32_t language_before = g_GameSettings.message_language;
  for (const auto& [language, kind, line] :
       {Case{1, kUserDatabase, "[User DB] ERROR: Non-existant Type Number  9 is being read."},
        Case{1, kVariableDatabase, "[Variant DB] ERROR: Non-existant Type Number  9 is being read."},
        Case{1, kSystemDatabase, "[System DB] ERROR: Non-existant Type Number  9 is being read."},
        Case{0, kUserDatabase, "【ユーザDB】エラー：存在しないタイプ番号 9 を読みに行っています"}}) {
    // The old log goes first, so the text read below can only come from this case.
    std::filesystem::remove("Game_ErrorLog.txt");
    SetMessageLanguage(language);
    // Lets the report reach the error log; the window counts as closing, so the screen waits for no player.
    g_ScreenState.scene_number = kSceneFrameLoop;
    ReZev::g_WindowModuleState.close_posted = 1;
    // The sample has types 0 to 3, so type 9 is out of range. The read still returns 0; the report
    // is a side effect.
    EXPECT_EQ(GetDatabaseNumber(SampleDatabase(kind), 9, 0, 0), 0);
    ASSERT_TRUE(std::filesystem::exists("Game_ErrorLog.txt")) << line;
    EXPECT_TRUE(test::ReadText("Game_ErrorLog.txt").starts_with(line)) << test::ReadText("Game_ErrorLog.txt");
  }
  std::filesystem::remove("Game_ErrorLog.txt");
  ReZev::g_WindowModuleState.close_posted = 0;
  g_ScreenState.scene_number = scene;
  SetMessageLanguage(language_before);
}

TEST(Database, StoresTextsOnlyInTextItemsAndGrowsWithDefaults) {
  auto database = SampleDatabase(kSystemDatabase);
  EXPECT_TRUE(SetDatabaseString(database, 2, 0, 1, "b.ogg"));
  EXPECT_EQ(GetDatabaseString(database, 2, 0, 1), "b.ogg");
  // Item 0 holds numbers, so a text is refused there; the next call fails because the type has
  // only row 0.
  EXPECT_FALSE(SetDatabaseString(database, 2, 0, 0, "number item"));
  EXPECT_FALSE(SetDatabaseString(database, 2, 4, 1, "no such row"));
  // Growing from one row to three adds rows 1 and 2, and the new row 2 reads the default 100
  // instead of the 70 stored in row 0.
  SetDatabaseDataCount(database, 2, 3);
  EXPECT_EQ(GetDatabaseDataCount(database, 2), 3);
  EXPECT_EQ(GetDatabaseNumber(database, 2, 2, 0), 100);
  // After a count of 0 the type answers -1, the same as a type number beyond the list.
  SetDatabaseDataCount(database, 2, 0);
  EXPECT_EQ(GetDatabaseDataCount(database, 2), -1);
}

TEST(Database, DamagedFilesLeaveTheDatabaseAsItWas) {
  test::TempFolder folder;
  auto source = SampleDatabase(kUserDatabase);
  const auto rows = Seal(folder.Path() / "a.dat", envelope_signature::kDatabaseRows, WriteDatabaseRows(source));
  source.types[0].info.item_names.pop_back();  // names no longer match the items
  const auto bad_types =
      Seal(folder.Path() / "a.project", envelope_signature::kDatabaseTypes, WriteDatabaseTypes(source));
  Database user = SampleDatabase(kUserDatabase);
  // One type here against four in the files: if a failed load had replaced anything, the size
  // checked at the end would show it.
  user.types.resize(1);
  EXPECT_FALSE(LoadDatabase(user, bad_types, rows));
  EXPECT_FALSE(LoadDatabase(user, rows, rows));  // a row file where the type file belongs
  EXPECT_EQ(user.types.size(), 1u);
}

TEST(BasicData, DefaultsAndFileValuesWithClampedMoveSpeeds) {
  const BasicGameData defaults;
  EXPECT_EQ(defaults.options[0], 32);
  EXPECT_EQ(defaults.options[11], 6);
  EXPECT_EQ(defaults.SignedOption(17), 1);
  for (size_t key = 22; key <= 27; ++key) EXPECT_EQ(defaults.options[key], 1) << key;

  BasicGameData source;
  source.version = 230;
  // Options are stored as unsigned bytes, so -2 is kept as 254 and SignedOption has to turn it
  // back.
  source.options[10] = static_cast<uint8_t>(-2);
  source.strings[0] = "Title";
  // Each value is ten times its index, so a distance below tells which entry was read.
  for (uint16_t n = 1; n <= 14; ++n) source.values[n] = static_cast<uint16_t>(n * 10);
  test::TempFolder folder;
  ReZev::ByteWriter out;
  RecordWriter io{out};
  io(source);
  const auto path = Seal(folder.Path() / "Game.dat", envelope_signature::kBasicData, out.Take());
  BasicGameData data;
  ASSERT_TRUE(LoadBasicGameData(data, path));
  EXPECT_EQ(data.version, 230);
  EXPECT_EQ(data.SignedOption(10), -2);
  EXPECT_EQ(data.strings[0], "Title");
  // Player side on odd values, map events on even ones, speeds beyond 0..6 clamped.
  EXPECT_EQ(data.MoveSpeedDistance(0, false), 10);
  EXPECT_EQ(data.MoveSpeedDistance(0, true), 20);
  EXPECT_EQ(data.MoveSpeedDistance(6, false), 130);
  // Speed s reads entry 2 * s + 1 for the player and 2 * s + 2 for map events. Speed 9 is clamped
  // to 6 and reads entry 14, giving 140; speed -4 is clamped to 0 and reads entry 1, giving 10.
  EXPECT_EQ(data.MoveSpeedDistance(9, true), 140);
  EXPECT_EQ(data.MoveSpeedDistance(-4, false), 10);
}

TEST(TilesetsAndCommonEvents, RoundTripAndRefuseDamage) {
  test::TempFolder folder;
  std::vector<TilesetData> tilesets(2);
  tilesets[1].name = "Field";
  tilesets[1].autotile_images[30] = "water.png";
  tilesets[1].passability = {0, 15, 1};
  const auto tile_path =
      Seal(folder.Path() / "TileSetData.dat", envelope_signature::kTilesets, WriteTilesetBody(tilesets));
  auto list = InitTilesetList();
  ASSERT_TRUE(LoadTilesetData(list, tile_path));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].autotile_images[30], "water.png");
  EXPECT_EQ(list[1].passability, (std::vector<int32_t>{0, 15, 1}));
  // The envelope is valid but holds no tileset. The load fails, and the list keeps the two
  // tilesets loaded before.
  const auto empty = Seal(folder.Path() / "Empty.dat", envelope_signature::kTilesets, WriteTilesetBody({}));
  EXPECT_FALSE(LoadTilesetData(list, empty));
  EXPECT_EQ(list.size(), 2u);

  std::vector<CommonEventData> events(2);
  events[1].number = 1;
  events[1].name = "Clock";
  events[1].condition = 0x22;  // parallel while equal
  const auto common_path =
      Seal(folder.Path() / "CommonEvent.dat", envelope_signature::kCommonEvents, WriteCommonEventBody(events));
  std::vector<CommonEventData> loaded;
  ASSERT_TRUE(LoadCommonEventData(loaded, common_path));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1].name, "Clock");
  EXPECT_EQ(loaded[1].condition, 0x22);
}

TEST(EventConditions, OperatorsFromTheHighBitsAndValuesReadAsCallIds) {
  struct Case {
    uint8_t op;
    int32_t value, target;
    bool holds;
  };
  // Operator 6 wants all bits of the target set in the value: 1110 & 0110 is 0110 and holds, 1010
  // & 0110 is only 0010 and does not. Operator 7 fails even for equal numbers.
  for (const auto& [op, value, target, holds] :
       {Case{0, 3, 2, true}, Case{0, 2, 2, false}, Case{1, 2, 2, true}, Case{2, 2, 3, false}, Case{3, 3, 3, true},
        Case{4, 3, 3, false}, Case{5, 1, 3, true}, Case{6, 0b1110, 0b0110, true}, Case{6, 0b1010, 0b0110, false},
        Case{7, 1, 1, false}}) {
    // The operator sits in the upper four bits of the condition byte, so it is shifted there
    // first.
    EXPECT_EQ(CompareByOperator(static_cast<uint8_t>(op << 4), value, target), holds) << int(op);
  }

  EventPageData page;
  // The lowest bit of the first byte marks a condition as used, and the upper four bits, here 2,
  // ask for equality.
  page.conditions[0] = {0x21, 10, 11};  // used: variable 10 == variable 11
  page.conditions[1] = {0x40, 10, 11};  // not used
  std::vector<std::pair<int32_t, int32_t>> reads;
  const auto read = [&](int32_t id, int32_t event) {
    reads.emplace_back(id, event);
    return 5;
  };
  EXPECT_TRUE(CheckEventPageConditions(page, 7, read));
  // Both sides of the used condition are read as ids on behalf of event 7, and both give 5, so the
  // page holds. The unused condition causes no reads.
  EXPECT_EQ(reads, (std::vector<std::pair<int32_t, int32_t>>{{10, 7}, {11, 7}}));

  CommonEventData always;
  always.condition = kCommonParallelAlways;
  CommonEventData when_less;
  when_less.condition = 0x40 | kCommonParallelConditional;
  // The variable reads as 2 and 2 < 3 holds. The 3 is compared as it stands: read like an id it
  // would also give 2, and 2 < 2 fails.
  when_less.value = 3;
  CommonEventData called;
  called.condition = 0;
  const auto two = [](int32_t, int32_t) { return 2; };
  EXPECT_TRUE(CommonEventShouldRun(always, two));
  EXPECT_TRUE(CommonEventShouldRun(when_less, two));
  EXPECT_FALSE(CommonEventShouldRun(called, two));
}

}  // namespace

namespace {

TEST(SampleData, TheBuilderWritesFilesThatEveryReaderAccepts) {
  test::TempFolder folder;
  const auto data = folder.Path() / "Data";
  ASSERT_EQ(std::system((test::BuildPath("bin/zolt-build-data").string() + " " + data.string()).c_str()), 0);
  const auto basic = [&](const char* name) { return (data / "BasicData" / name).string(); };
  BasicGameData game;
  EXPECT_TRUE(LoadBasicGameData(game, basic("Game.dat")));
  Database system{kSystemDatabase}, user{kUserDatabase}, variable{kVariableDatabase};
  EXPECT_TRUE(LoadDatabase(system, basic("SysDataBase.project"), basic("SysDataBase.dat")));
  EXPECT_TRUE(LoadDatabase(user, basic("DataBase.project"), basic("DataBase.dat")));
  EXPECT_TRUE(LoadDatabase(variable, basic("CDataBase.project"), basic("CDataBase.dat")));
  std::vector<CommonEventData> common;
  EXPECT_TRUE(LoadCommonEventData(common, basic("CommonEvent.dat")));
  auto tilesets = InitTilesetList();
  EXPECT_TRUE(LoadTilesetData(tilesets, basic("TileSetData.dat")));
  MapData map;
  // The first text of the system database names a map relative to the data folder, so this also
  // checks that the built files fit together.
  const auto map_name = GetDatabaseString(system, 0, 0, 0);
  ASSERT_TRUE(LoadMapFile(map, (data / map_name).string())) << map_name;
  // The map's tileset is an index into the loaded list and has to lie inside it.
  EXPECT_GE(map.tileset, 0);
  EXPECT_LT(static_cast<size_t>(map.tileset), tilesets.size());
  EXPECT_FALSE(map.events.empty());
}

}  // namespace

namespace {

// The fuzzer's seed writer packs a map by the written layout in Python, apart from our writer.
TEST(MapFile, ReadsAMapPackedInPythonFromTheWrittenLayout) {
  test::TempFolder folder;
  // The -B switch keeps Python from writing bytecode files into the source tree.
  test::RunCommand("/usr/bin/python3 -B " + test::SourcePath("fuzz/game_data_seeds.py").string() + " " +
                   folder.Path().string());
  // The script writes a bare body without an envelope, so it goes straight to ReadMapBody.
  const auto body = test::ReadFile(folder.Path() / "map");
  ReZev::ByteReader bytes{body};
  RecordReader in{bytes};
  MapData map;
  ASSERT_TRUE(ReadMapBody(in, map));
  // Bytes left over would mean that reader and layout disagree on some field, even if the values
  // checked below happened to fit.
  EXPECT_EQ(bytes.Remaining(), 0u);
  EXPECT_EQ(map.name, "Field");
  EXPECT_EQ(map.Cell(0, 1, 0), 34);
  EXPECT_EQ(map.Cell(2, 1, 1), 43);
  ASSERT_EQ(map.events.size(), 1u);
  const auto& page = map.events[0].pages[0];
  EXPECT_EQ(map.events[0].name, "Guard");
  EXPECT_EQ(page.graphic_name, "hero.png");
  EXPECT_EQ(page.opacity, 255);
  ASSERT_EQ(page.route.commands.size(), 2u);
  EXPECT_EQ(page.route.commands[1].arguments, (std::vector<int32_t>{-1, 300}));
  ASSERT_EQ(page.commands.size(), 1u);
  EXPECT_EQ(page.commands[0].numbers, (std::vector<int32_t>{101}));
  EXPECT_EQ(page.commands[0].strings, (std::vector<std::string>{"hi"}));
  EXPECT_EQ(page.extra, (std::vector<uint8_t>{255, 0, 0}));
}

}  // namespace
