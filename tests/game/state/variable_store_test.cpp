/*
 * Exercises the store that turns one integer id into a value: a literal, a variable of some range,
 * a random draw, a database cell or a system value. The range an id falls in selects the storage,
 * and the digits below it select the entry. Bad ids go to a report callback, which the fixture
 * collects, so the tests can tell a real 0 from a refused read. System values and database cells
 * live in globals that the tests share, so tests that change them set them up and partly restore
 * them. The last test saves and loads the whole store.
 */
#include "game/state/variable_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/foundation/random.h"
#include "game/shell/settings.h"
#include "game/state/save_stream.h"
#include "game/state/system_state.h"

namespace {

// A small store of known size: 10 normal variables, spare sets 1 to 3 with 5, 0 and 3 entries, and
// 4 text variables. The bad ids in the tests below are chosen against these sizes. The report
// callback holds this object's address, so a Store must stay where it was built and not be copied
// or moved.
struct Store {
  Game_VariableStore store;
  std::vector<std::string> reports;
  Store() {
    store.Resize(10, {5, 0, 3}, 4);
    store.sources.report = [this](const std::string& text) { reports.push_back(text); };
  }
};

// A return to the title starts a new game: nothing of the last one is left, and the sets are as long as the system
// database names entries for.
TEST(VariableStore, ANewGameClearsEveryValueAndSizesTheSetsByTheSystemDatabase) {
  Store s;
  // Puts a value in five different ranges first, so that the new game has something to clear: the
  // last normal variable, a text, event 1's self variable 2, common event 1's self variable 0 and
  // system variable 3.
  s.store.SetNumber(2'000'000 + 9, 5);
  s.store.SetString(3'000'000, "old");
  s.store.SetNumber(1'000'000 + 12, 6);
  s.store.SetNumber(1'600'000 + 100, 7);
  s.store.SetNumber(9'000'000 + 3, 8);

  Database system{kSystemDatabase};
  // Indices 0 to 15, so the list ends with the type of spare set 1 and names no entries for spare
  // set 2, which must come out empty.
  system.types.resize(16);
  system.types[14].rows.resize(3);  // normal variables
  system.types[15].rows.resize(2);  // spare set 1
  system.types[4].rows.resize(1);   // text variables
  s.store.StartNewGame(system);

  EXPECT_EQ(s.store.normal, std::vector<int32_t>(3, 0));
  EXPECT_EQ(s.store.spare_sets[0], std::vector<int32_t>(2, 0));
  EXPECT_TRUE(s.store.spare_sets[1].empty());
  EXPECT_EQ(s.store.strings, std::vector<std::string>(1));
  EXPECT_EQ(s.store.GetNumber(1'000'000 + 12), 0);
  EXPECT_EQ(s.store.GetNumber(1'600'000 + 100), 0);
  EXPECT_EQ(s.store.GetNumber(9'000'000 + 3), 0);
  EXPECT_EQ(s.store.system.size(), static_cast<size_t>(kSystemVariableCount));
  EXPECT_TRUE(s.reports.empty());
  (void)s.store.GetNumber(2'000'000 + 3);  // One past the named entries: the report still reaches the installed sink.
  EXPECT_EQ(s.reports.size(), 1u);
}

TEST(VariableStore, LiteralsBelowTheFirstRangeAreThemselves) {
  Store s;
  // 999,999 is the last literal, since 1,000,000 already names an event's self variable. Negative
  // numbers are literals however large they are.
  for (const int32_t id : {0, 999'999, -1, -2'000'000'000}) EXPECT_EQ(s.store.GetNumber(id), id);
  EXPECT_TRUE(s.reports.empty());
}

TEST(VariableStore, EachRangeHoldsItsOwnNumbers) {
  struct Case {
    VariableCallId id;
    int32_t value;
  };
  const Case cases[] = {
      {2'000'000 + 9, 11},            // normal variable 9, the last
      {2'100'000 + 4, 12},            // spare set 1, index 4
      {2'300'000, 13},                // spare set 3, index 0
      {1'000'000 + 3 * 10 + 9, 14},   // event 3's self variable 9
      {1'600'000 + 7 * 100 + 0, 15},  // common event 7's self variable 0
      {1'600'000 + 7 * 100 + 99, 16},
      {9'000'000 + 5, 17},  // a plain system variable
  };
  Store s;
  // Everything is written before anything is read, so two ids that shared a cell would show up as
  // a wrong value.
  for (const auto& c : cases) s.store.SetNumber(c.id, c.value);
  for (const auto& c : cases) EXPECT_EQ(s.store.GetNumber(c.id), c.value) << c.id;
  EXPECT_EQ(s.store.normal[9], 11);
  EXPECT_EQ(s.store.VariableSetCount(), 10);
  // The vector counts from 0 while the ids count from 1: spare set 1, at 2,100,000, is
  // spare_sets[0].
  EXPECT_EQ(s.store.spare_sets[0][4], 12);
  // The converted common self ids name the same values.
  EXPECT_EQ(s.store.GetNumber(15'000'000 + 7 * 100 + 99), 16);
  EXPECT_TRUE(s.reports.empty());
}

TEST(VariableStore, EventSelfVariablesBelongToTheCurrentMap) {
  Store s;
  s.store.current_map = 1;
  // Event 2's self variable 0. The id carries no map, so current_map decides which map's event is
  // meant, and the same id holds 5 on map 1 and 6 on map 2.
  s.store.SetNumber(1'000'020, 5);
  s.store.current_map = 2;
  EXPECT_EQ(s.store.GetNumber(1'000'020), 0);
  s.store.SetNumber(1'000'020, 6);
  s.store.current_map = 1;
  EXPECT_EQ(s.store.GetNumber(1'000'020), 5);
}

TEST(VariableStore, BadIdsAreReportedAndStoreNothing) {
  // 2,000,010 and 2,100,005 are one past the end of their sets, and 2,200,000 points into the
  // empty spare set 2. 1,500,000 and 1,599,999 lie between the event and common event ranges.
  // 1,600,005 is a common event's self variable 5, which holds text and not a number.
  const VariableCallId bad_reads[] = {2'000'010, 2'100'005, 2'200'000, 1'500'000,    1'599'999,
                                      1'600'005, 4'000'000, 9'950'000, 1'000'000'000};
  // Some ids are bad here because of what they name: 3,000,000 is a text variable and 8,000,005 a
  // random draw, neither of which takes a number.
  const VariableCallId bad_writes[] = {2'000'010, 2'200'000, 1'550'000, 1'600'705,
                                       3'000'000, 4'000'000, 8'000'005, 1'000'000'000};
  for (const auto id : bad_reads) {
    Store s;
    EXPECT_EQ(s.store.GetNumber(id), 0) << id;
    ASSERT_EQ(s.reports.size(), 1u) << id;
    EXPECT_EQ(s.reports[0].find("<ERROR STRING>"), std::string::npos) << s.reports[0];
  }
  for (const auto id : bad_writes) {
    Store s;
    s.store.SetNumber(id, 42);
    // A text written to a number variable is an error too, so two reports are expected: one from
    // SetNumber and one from this call.
    s.store.SetString(2'000'000, "x");
    ASSERT_EQ(s.reports.size(), 2u) << id;
    // Every report is a catalogue message, found by its Japanese text.
    for (const auto& report : s.reports) EXPECT_EQ(report.find("<ERROR STRING>"), std::string::npos) << report;
  }
}

TEST(VariableStore, RandomIdsDrawFromZeroToTheirNumberInDrawOrder) {
  Store s;
  (void)GetRandomValue(kRandomSet, 1);  // Seeding draws nothing.
  // The draws from state 1 are 16807, 282475249 and 1622650073.
  EXPECT_EQ(s.store.GetNumber(8'000'000 + 9), 16807 % 10);
  // An id of 8,000,000 + N gives the draw modulo N + 1, so N itself can come up. Here 282475249 %
  // 100 is 49; the draw before it gave 16807 % 10 = 7.
  EXPECT_EQ(s.store.GetNumber(8'000'000 + 99), 282475249 % 100);
  // With N = 0 there is one possible result.
  EXPECT_EQ(s.store.GetNumber(8'000'000), 0);
  EXPECT_EQ(GetRandomValue(kRandomRead, 0), 1622650073u);
}

// 1,000,000,000 + database x 100,000,000 + type x 1,000,000 + data x 100 + item names a database's number cell.
TEST(VariableStore, DatabaseIdsReadAndWriteNumberCells) {
  Store s;
  DatabaseType type;
  // Thousands give the kind and the rest the slot within it: 1000 and 1001 are number slots 0 and
  // 1, 2000 is text slot 0. So item 2 is found in numbers[1].
  type.info.item_ids = {1000, 2000, 1001};
  // One default per item, in item order. The text item's 0 is passed over, so a default row gets
  // the numbers {7, 8}.
  type.info.number_defaults = {7, 0, 8};
  type.rows = {DefaultDatabaseRow(type.info), DatabaseRow{"second", {11, 12}, {"text"}}};
  for (Database* database : {&g_UserDatabase, &g_VariableDatabase, &g_SystemDatabase}) {
    database->types.assign(3, DatabaseType{});
    database->types[2] = type;
  }
  // Builds an id within type 2, the one type filled above. Data 1, item 2 adds 2,000,102 to the
  // start of the database's range.
  const auto cell = [](int32_t database, int32_t data, int32_t item) {
    return 1'000'000'000 + database * 100'000'000 + 2 * 1'000'000 + data * 100 + item;
  };
  EXPECT_EQ(s.store.GetNumber(cell(kUserDatabase, 1, 0)), 11);
  EXPECT_EQ(s.store.GetNumber(cell(kSystemDatabase, 1, 2)), 12);
  EXPECT_EQ(s.store.GetNumber(cell(kVariableDatabase, 0, 2)), 8);
  s.store.SetNumber(cell(kUserDatabase, 0, 2), -40);
  EXPECT_EQ(g_UserDatabase.types[2].rows[0].numbers[1], -40);
  EXPECT_TRUE(s.reports.empty());

  // A text item, a row past the end and a fourth database name nothing; only the variable database grows.
  for (const VariableCallId id : {cell(kUserDatabase, 1, 1), cell(kUserDatabase, 2, 0), cell(3, 0, 0)}) {
    s.reports.clear();
    EXPECT_EQ(s.store.GetNumber(id), 0) << id;
    s.store.SetNumber(id, 5);
    EXPECT_EQ(s.reports.size(), 2u) << id;
  }
  EXPECT_EQ(g_UserDatabase.types[2].rows.size(), 2u);
  s.reports.clear();
  s.store.SetNumber(cell(kVariableDatabase, 4, 1), 99);  // a text item: no rows for it
  EXPECT_EQ(g_VariableDatabase.types[2].rows.size(), 2u);
  s.reports.clear();
  // Row 4 is past the two existing rows, so rows 2, 3 and 4 are added. The skipped ones get the
  // defaults, as row 3 shows, and the write then lands in row 4.
  s.store.SetNumber(cell(kVariableDatabase, 4, 2), 99);
  EXPECT_TRUE(s.reports.empty());
  ASSERT_EQ(g_VariableDatabase.types[2].rows.size(), 5u);
  EXPECT_EQ(g_VariableDatabase.types[2].rows[3].numbers, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(s.store.GetNumber(cell(kVariableDatabase, 4, 2)), 99);
  // The databases are global. Without types they hold no cells, which the bad-id test relies on
  // for 1,000,000,000.
  for (Database* database : {&g_UserDatabase, &g_VariableDatabase, &g_SystemDatabase}) database->types.clear();
}

TEST(VariableStore, StringsAndTheirErrors) {
  Store s;
  s.store.SetString(3'000'002, "abc");
  s.store.SetString(3'000'050, "grown");  // Text variables grow as scripts use them.
  s.store.SetString(1'600'000 + 3 * 100 + 5, "common text");
  EXPECT_EQ(s.store.GetString(3'000'002), "abc");
  EXPECT_EQ(s.store.GetString(3'000'050), "grown");
  EXPECT_EQ(s.store.GetString(1'600'305), "common text");
  EXPECT_EQ(s.store.GetString(15'000'305), "common text");
  EXPECT_TRUE(s.reports.empty());

  // A normal variable, a common event's self variable 0 and a system variable: all three hold
  // numbers. Reading them as text gives the placeholder kNoStringText, and the six calls leave
  // three reports.
  for (const VariableCallId id : {2'000'001, 1'600'300, 9'000'001}) {
    s.store.SetString(id, "x");
    EXPECT_EQ(s.store.GetString(id), kNoStringText) << id;
  }
  EXPECT_EQ(s.reports.size(), 3u);
  // The refused text did not disturb the number stored there.
  EXPECT_EQ(s.store.GetNumber(2'000'001), 0);
}

TEST(VariableStore, SystemValuesReachTheSystemStateAndTheirOwners) {
  Store s;
  // System variables write through to this global, so it is reset first to drop what an earlier
  // test left in it.
  g_SystemState = Game_SystemState{};
  std::vector<std::pair<SystemVariable, int32_t>> sound;
  int aborts = 0;
  s.store.sources.sound_changed = [&](SystemVariable which, int32_t value) { sound.emplace_back(which, value); };
  s.store.sources.download_progress = [] { return std::array<int32_t, 6>{10, -1, 3, 4, 5, 1}; };
  s.store.sources.http_status = [] { return 404; };
  s.store.sources.abort_download = [&] { ++aborts; };

  // Indices 43 to 48 map in order onto the six download values: 43 reads 10, 44 reads -1 and 48
  // reads 1.
  for (int32_t index = 43; index <= 48; ++index) {
    EXPECT_EQ(s.store.GetNumber(9'000'000 + index), (std::array{10, -1, 3, 4, 5, 1})[index - 43]);
  }
  EXPECT_EQ(s.store.GetNumber(9'000'051), 404);
  // Index 48 is the one download value that reacts to a write: 0 does nothing, -1 calls
  // abort_download.
  s.store.SetNumber(9'000'048, 0);
  EXPECT_EQ(aborts, 0);
  s.store.SetNumber(9'000'048, -1);
  EXPECT_EQ(aborts, 1);

  s.store.SetNumber(9'000'061, 7);
  s.store.SetNumber(9'000'065, 128);
  s.store.SetNumber(9'000'068, -3);
  EXPECT_EQ(g_SystemState.fogNumber, 7);
  EXPECT_EQ(g_SystemState.fogOpacity, 128);
  EXPECT_EQ(g_SystemState.panoramaSpeedY, -3);

  s.store.SetString(9'900'030, "sky");
  EXPECT_EQ(g_SystemState.panoramaText, "sky");
  // Setting the text also switches the panorama to being chosen by name; the fog behaves the same
  // way below.
  EXPECT_EQ(g_SystemState.panoramaByName, 1);
  s.store.SetString(9'900'031, "mist");
  EXPECT_EQ(s.store.GetString(9'900'031), "mist");
  EXPECT_EQ(g_SystemState.fogByName, 1);

  s.store.SetNumber(9'000'000 + kSysBgmMasterVolume, -20);  // Never below 0.
  s.store.SetNumber(9'000'000 + kSysBgsVolume, 70);
  EXPECT_EQ(g_SystemState.bgm_master_volume, 0);
  // The sound side is told the value after clamping, 0 and not -20.
  EXPECT_EQ(sound, (std::vector<std::pair<SystemVariable, int32_t>>{{kSysBgmMasterVolume, 0}, {kSysBgsVolume, 70}}));
  s.store.SetNumber(9'000'044, 99);  // Download values are read-only.
  EXPECT_EQ(s.store.GetNumber(9'000'044), -1);

  std::vector<std::pair<SystemVariable, int32_t>> owned;
  // Some values belong to other parts of the game and are fetched and set through these callbacks.
  // The choice is readable but its write is dropped, so the window scale is the one entry in
  // owned.
  s.store.sources.read_owned = [](SystemVariable which) { return which == kSysCurrentChoice ? 2 : 0; };
  s.store.sources.write_owned = [&](SystemVariable which, int32_t value) { owned.emplace_back(which, value); };
  EXPECT_EQ(s.store.GetNumber(9'000'000 + kSysCurrentChoice), 2);
  s.store.SetNumber(9'000'000 + kSysCurrentChoice, 5);  // Read-only.
  s.store.SetNumber(9'000'000 + kSysWindowScale, 2);
  EXPECT_EQ(owned, (std::vector<std::pair<SystemVariable, int32_t>>{{kSysWindowScale, 2}}));

  std::vector<std::pair<int32_t, std::string>> faces;
  s.store.SetString(9'900'000 + kSysStrFontFamily, "Sans");  // Kept in the system state while no font side listens.
  EXPECT_EQ(g_SystemState.current_font_family, "Sans");
  // Once this callback is installed, a face name goes to it with its slot number, counted from
  // kSysStrFaceName0.
  s.store.sources.set_font_name = [&](int32_t slot, const std::string& name) { faces.emplace_back(slot, name); };
  s.store.SetString(9'900'000 + kSysStrFaceName0 + 1, "Mono");
  EXPECT_EQ(faces, (std::vector<std::pair<int32_t, std::string>>{{1, "Mono"}}));

  // 5 is stored as 1.
  s.store.SetNumber(9'000'000 + kSysPictureDrawMode, 5);
  EXPECT_EQ(g_SystemState.picture_draw_mode, 1);

  // The message language: above 1 is English, anything else is kept, even a value that selects no language.
  for (const auto& [written, stored] : {std::pair{0, 0}, {1, 1}, {7, 1}, {-3, -3}}) {
    s.store.SetNumber(9'000'000 + kSysMessageLanguage, written);
    EXPECT_EQ(g_GameSettings.message_language, stored) << written;
    EXPECT_EQ(s.store.GetNumber(9'000'000 + kSysMessageLanguage), stored) << written;
  }
  // The loop left -3 in the shared settings; later tests should not inherit it.
  g_GameSettings.message_language = 1;
  EXPECT_TRUE(s.reports.empty());
}

// Same two-pass saving as for any section: Write must emit identical fields both times, because
// the first pass sizes the buffer.
std::vector<std::byte> Saved(const Game_VariableStore& store) {
  SaveStream stream;
  stream.BeginCountPass();
  store.Write(stream);
  stream.BeginWritePass();
  store.Write(stream);
  return stream.buffer;
}

TEST(VariableStore, SavesAndLoadsEveryValueAndRefusesTruncatedSections) {
  Store s;
  s.store.SetNumber(2'000'003, 9);
  // Index 2 is the last entry of spare set 3, and the negative value checks that the sign
  // survives.
  s.store.SetNumber(2'300'002, -9);
  s.store.SetString(3'000'001, "text");
  s.store.current_map = 4;
  s.store.SetNumber(1'000'011, 77);
  s.store.SetNumber(1'600'201, 88);
  s.store.SetString(1'600'209, "self");
  s.store.SetString(9'900'010, "sys");
  const auto bytes = Saved(s.store);

  Store loaded;
  SaveStream stream;
  stream.BeginRead(bytes, kSaveFormatVersion, true);
  ASSERT_TRUE(loaded.store.Read(stream));
  EXPECT_EQ(Saved(loaded.store), bytes);
  // No map is set on the loaded store, so 77 is found because map 4 came back with the section.
  EXPECT_EQ(loaded.store.GetNumber(1'000'011), 77);
  EXPECT_EQ(loaded.store.GetString(1'600'209), "self");
  EXPECT_EQ(loaded.store.GetNumber(2'300'002), -9);

  // One store takes all the failed reads in turn, so a change left behind by any of them would
  // show in the comparison with its first bytes.
  Store untouched;
  const auto before = Saved(untouched.store);
  for (size_t length = 0; length < bytes.size(); ++length) {
    stream.BeginRead({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)}, kSaveFormatVersion, true);
    EXPECT_FALSE(untouched.store.Read(stream)) << length;
    EXPECT_EQ(Saved(untouched.store), before) << length;
  }
}

}  // namespace
