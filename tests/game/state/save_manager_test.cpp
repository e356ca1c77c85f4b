#include "game/state/save_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/data_envelope.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/tileset.h"
#include "game/foundation/data_scramble.h"
#include "game/foundation/random.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "game/picture/picture_list.h"
#include "game/shell/settings.h"
#include "game/sound/sound_fixture.h"
#include "game/state/last_error.h"
#include "game/state/save_stream.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSave[] = "Save/SaveData01.sav";
constexpr char kTitle[] = "The Lantern Road";
// Enough normal variables that a save spans several pieces of the temporary file.
constexpr int32_t kManyVariables = 12'000;

// A game with one 6 x 4 map holding two events, a variable database of one type, and the sound of the fixture.
// Each test starts from this fresh game; `Play` moves it away from every default that a save must keep.
class SaveGameTest : public sound_test::GameSound {
 protected:
  void SetUp() override {
    GameSound::SetUp();
    g_GameSettings.tile_size = 32;
    g_BasicGameData.strings[0] = kTitle;
    auto& info = g_SystemDatabase.types[0].info;
    info.item_ids = {2000, 1000, 1001, 1002, 1003};
    info.number_defaults = {0, 0, 0, 0};
    info.string_defaults = {""};
    g_SystemDatabase.types[0].rows.assign(1, DatabaseRow{"town", {0, 0, 0, 0}, {"town.map"}});
    g_Tilesets = InitTilesetList();
    g_CommonEvents.assign(1, CommonEventData{});
    WriteMap();

    g_VariableDatabase = Database{kVariableDatabase};
    g_VariableDatabase.types.resize(1);
    g_VariableDatabase.types[0].info.name = "quests";
    g_VariableDatabase.types[0].info.item_ids = {1000, 2000};
    g_VariableDatabase.types[0].rows.assign(2, DatabaseRow{"q", {0}, {""}});
    BuildDatabaseNameIndex(g_VariableDatabase);

    g_VariableStore = Game_VariableStore{};
    g_VariableStore.Resize(kManyVariables, {5, 5}, 10);
    g_PictureList.Clear(false);
    g_MapState.Reset();
    g_MapState.Setup(0);
    g_Player = Game_Player{};
    g_GameSettings.message_language = 1;
    GetRandomValue(kRandomSet, 1);
    LastErrorText.clear();
  }
  void TearDown() override {
    g_SaveManager.write_hook = {};
    g_PictureList.Clear(false);
    g_MapState.Reset();
    GameSound::TearDown();
  }

  static void WriteMap() {
    MapData map = InitMapData();
    map.width = 6;
    map.height = 4;
    map.cells.assign(3 * 6 * 4, 7);
    for (const int32_t id : {1, 2}) {
      MapEventData event;
      event.id = id;
      event.name = "villager";
      event.x = 2 * id;
      map.events.push_back(event);
    }
    const std::array<uint8_t, 3> keys{};
    test::WriteFile("Data/town.map", SealDataEnvelope(envelope_signature::kMap, WriteMapBody(map), keys));
  }

  // What a player did in the game: every kind of state a save carries, `variant` telling two plays apart.
  static void Play(int32_t variant) {
    g_VariableStore.normal[3] = 77 + variant;
    g_VariableStore.normal.back() = -5;
    g_VariableStore.strings[1] = "ランタン" + std::to_string(variant);
    g_VariableStore.spare_sets[1][4] = 9;
    g_VariableStore.SetNumber(1'000'000 + 1 * 10 + 2, 31);  // event 1's self variable 2
    g_VariableDatabase.types[0].rows[1].numbers[0] = 400 + variant;
    g_VariableDatabase.types[0].rows[1].strings[0] = "found the key";
    g_SystemState.fog_opacity = 99;
    g_SystemState.title_override = "Chapter " + std::to_string(variant);
    g_GameSettings.message_language = 0;
    GetRandomValue(kRandomSet, 123'456 + variant);

    g_MapState.scrollX = 40 + variant;
    g_MapState.map.cells[5] = 100'000 * 3 + 4;
    g_MapState.zoomPercent = 150;
    g_MapState.events[1].SetPosition(5, 3, 0);
    g_Player.SetPosition(3, 2, 0);
    g_Player.Turn(6);
    g_Player.followers[2].SetPosition(1, 1, 0);

    g_PictureList.Clear(false);
    for (const int32_t id : {-3, 12}) {
      Game_PictureSlot& picture = g_PictureList.pictures.emplace_back();
      picture.id = id;
      picture.isWindow = true;
      picture.sourceName = "<frame>";
      picture.targetX = 100 + id;
      picture.targetOpacity = 128 + variant;
      picture.notShown = false;
    }
    g_PictureList.RebuildIndex();
  }

  // The saved state as text, read from the live objects.
  static std::string Fingerprint() {
    std::ostringstream out;
    const Game_VariableStore& v = g_VariableStore;
    out << "vars " << v.normal.size() << ' ' << v.normal[3] << ' ' << v.normal.back() << ' ' << v.strings[1] << ' '
        << v.spare_sets[1][4] << ' ' << v.event_self.size() << '\n';
    const DatabaseRow& row = g_VariableDatabase.types[0].rows[1];
    out << "db " << row.numbers[0] << ' ' << row.strings[0] << '\n';
    out << "system " << g_SystemState.fog_opacity << ' ' << g_SystemState.title_override << ' '
        << g_GameSettings.message_language << ' ' << GetRandomValue(kRandomRead, 0) << '\n';
    const Game_MapState& m = g_MapState;
    out << "map " << m.mapId << ' ' << m.scrollX << ' ' << m.map.cells[5] << ' ' << m.zoomPercent << ' '
        << m.events.size();
    for (const Game_Event& event : m.events) out << " (" << event.id << ' ' << event.x << ',' << event.y << ')';
    out << "\nplayer " << g_Player.x << ',' << g_Player.y << ' ' << g_Player.direction << ' ' << g_Player.followers[2].x
        << ',' << g_Player.followers[2].y << '\n';
    out << "pictures";
    for (const Game_PictureSlot& p : g_PictureList.pictures) {
      out << " (" << p.id << ' ' << p.sourceName << ' ' << p.targetX << ' ' << p.targetOpacity << ' ' << p.notShown
          << ')';
    }
    return out.str();
  }

  // Runs one of the child tests below in a new process of this program, in this folder.
  static std::string RunChild(const std::string& test, const std::string& environment = "") {
    return test::RunCommand("ZOLT_SAVE=" + fs::absolute(kSave).string() + " " + environment + " " +
                            fs::read_symlink("/proc/self/exe").string() +
                            " --gtest_also_run_disabled_tests --gtest_filter=SaveGameTest.DISABLED_" + test +
                            " 2>/dev/null");
  }
  static std::string FingerprintInChild() {
    const std::string output = RunChild("LoadsAndPrints");
    const size_t begin = output.find("<<<"), end = output.find(">>>");
    if (begin == std::string::npos || end == std::string::npos) return "no fingerprint: " + output;
    return output.substr(begin + 3, end - begin - 3);
  }

  static std::vector<std::byte> SavedBytes() { return test::ReadFile(kSave); }
};

// The child processes: a new run of the program that loads the save and prints what it holds, and one that plays
// and saves with the process killed at write step `ZOLT_KILL_AT`.
TEST_F(SaveGameTest, DISABLED_LoadsAndPrints) {
  ASSERT_EQ(g_SaveManager.LoadGame(std::getenv("ZOLT_SAVE")), SaveResult::kDone);
  std::cout << "<<<" << Fingerprint() << ">>>";
}

TEST_F(SaveGameTest, DISABLED_SavesAndIsKilled) {
  Play(2);
  const int kill_at = std::atoi(std::getenv("ZOLT_KILL_AT"));
  int step = 0;
  g_SaveManager.write_hook = [&](SaveWriteStep, size_t) {
    if (step++ == kill_at) kill(getpid(), SIGKILL);
    return true;
  };
  g_SaveManager.SaveGame(std::getenv("ZOLT_SAVE"));
}

TEST_F(SaveGameTest, AGameLoadedInANewProcessIsTheSavedOne) {
  const std::string fresh = Fingerprint();
  Play(1);
  const std::string played = Fingerprint();
  ASSERT_NE(played, fresh);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  EXPECT_FALSE(fs::exists(std::string{kSave} + ".tmp"));
  EXPECT_EQ(FingerprintInChild(), played);

  // The same file, loaded here over a fresh game, gives the same state, and the pictures show again.
  TearDown();
  SetUp();
  ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
  EXPECT_EQ(Fingerprint(), played);
  EXPECT_EQ(g_SystemState.event_start_lock, 0);
  EXPECT_TRUE(g_SaveManager.last_restore.map && g_SaveManager.last_restore.player);
  EXPECT_TRUE(g_SaveManager.last_restore.pictures && g_SaveManager.last_restore.sound);
}

TEST_F(SaveGameTest, TheHeaderNamesTheFormatAndTheBodyIsScrambledWithACheckByte) {
  Play(0);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  std::vector<std::byte> image = SavedBytes();
  ASSERT_GT(image.size(), save_file::kHeaderSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 5), "ZSAVE");
  EXPECT_EQ(static_cast<int>(image[5]), 1);
  EXPECT_EQ(static_cast<int>(image[6]) | static_cast<int>(image[7]) << 8, 138);
  uint32_t mark = 0;
  std::memcpy(&mark, &image[12], 4);
  EXPECT_EQ(mark, GameSaveMark(kTitle));
  // FNV-1a of "a", worked by hand: (2166136261 ^ 0x61) x 16777619 mod 2^32.
  EXPECT_EQ(GameSaveMark("a"), 0xE40C292Cu);

  // Unscrambled with the header's keys, the body is what the writers wrote, and its byte sum is the check byte.
  std::span<uint8_t> bytes{reinterpret_cast<uint8_t*>(image.data()), image.size()};
  ScrambleAndCheckData(bytes, 20, static_cast<int32_t>(bytes.size()), 3, bytes.subspan(8, 3), kCheckNone, nullptr, "");
  g_SaveStream.BeginCountPass();
  WriteSaveBody();
  g_SaveStream.BeginWritePass();
  WriteSaveBody();
  ASSERT_EQ(g_SaveStream.position, image.size() - 20);
  EXPECT_TRUE(
      std::equal(bytes.begin() + 20, bytes.end(), reinterpret_cast<const uint8_t*>(g_SaveStream.buffer.data())));
  uint8_t sum = 0;
  for (size_t i = 20; i < bytes.size(); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  EXPECT_EQ(sum, bytes[11]);
  EXPECT_EQ(Game_SaveManager::SlotPath(7), "Save/SaveData07.sav");
  EXPECT_EQ(Game_SaveManager::SlotPath(123), "Save/SaveData123.sav");
}

TEST_F(SaveGameTest, KillingTheProcessAtAnyStepLeavesTheOldOrTheNewSave) {
  Play(1);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  const std::string old_game = Fingerprint();
  Play(2);
  const std::string new_game = Fingerprint();
  ASSERT_NE(old_game, new_game);
  // Steps: created, one per piece, synced, replaced.
  const int pieces = static_cast<int>((SavedBytes().size() + save_file::kWriteChunk - 1) / save_file::kWriteChunk);
  ASSERT_GE(pieces, 3);
  const int steps = pieces + 3;
  for (int kill_at = 0; kill_at < steps; ++kill_at) {
    const std::string command = "ZOLT_SAVE=" + fs::absolute(kSave).string() +
                                " ZOLT_KILL_AT=" + std::to_string(kill_at) + " " +
                                fs::read_symlink("/proc/self/exe").string() +
                                " --gtest_also_run_disabled_tests --gtest_filter=SaveGameTest.DISABLED_SavesAndIsKilled"
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_NE(status, 0) << "the child was to be killed at step " << kill_at;
    // The rename is the last step before the hook hears of it: only a kill after it leaves the new save.
    EXPECT_EQ(FingerprintInChild(), kill_at < steps - 1 ? old_game : new_game) << "killed at step " << kill_at;
    if (kill_at == steps - 2) {
      ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);  // a save after a crash goes through
      Play(1);
      ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
      Play(2);
    }
  }
}

TEST_F(SaveGameTest, AFailedWriteKeepsTheOldSaveAndIsReported) {
  Play(1);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  const std::vector<std::byte> old_save = SavedBytes();
  Play(2);
  // The disk fills at the second piece, or when the file is flushed.
  for (const SaveWriteStep failing : {SaveWriteStep::kWrite, SaveWriteStep::kSynced}) {
    LastErrorText.clear();
    g_SaveManager.write_hook = [&](SaveWriteStep step, size_t offset) {
      return !(step == failing && (step != SaveWriteStep::kWrite || offset > 0));
    };
    EXPECT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kNoRoom);
    EXPECT_EQ(SavedBytes(), old_save);
    EXPECT_FALSE(fs::exists(std::string{kSave} + ".tmp"));
    EXPECT_NE(LastErrorText.find("ハードディスク容量が足りません"), std::string::npos) << LastErrorText;
  }
  // A folder that cannot be written to: the save cannot be made.
  g_SaveManager.write_hook = {};
  fs::create_directories("Locked");
  fs::permissions("Locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = geteuid() == 0;  // root writes anywhere
  if (!root) {
    EXPECT_EQ(g_SaveManager.SaveGame("Locked/SaveData01.sav"), SaveResult::kCannotWrite);
  }
  fs::permissions("Locked", fs::perms::owner_all);
}

TEST_F(SaveGameTest, EveryCutAndADamagedByteRefuseTheLoadAndChangeNothing) {
  g_VariableStore.Resize(10, {5, 5}, 10);  // a small save, cut at every length
  Play(1);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  const std::vector<std::byte> whole = SavedBytes();
  Play(2);
  const std::string live = Fingerprint();

  const auto refused = [&](const std::vector<std::byte>& bytes, SaveResult expected, const char* suffix) {
    test::WriteFile("damaged.sav", bytes);
    const SaveResult result = g_SaveManager.LoadGame("damaged.sav");
    const bool aside = fs::exists(std::string{"damaged.sav"} + suffix) && !fs::exists("damaged.sav");
    fs::remove(std::string{"damaged.sav"} + suffix);
    return result == expected && aside && Fingerprint() == live;
  };
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    ASSERT_TRUE(refused({whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut)}, SaveResult::kBroken, ".broken"))
        << "cut at " << cut;
  }
  std::vector<std::byte> bad_check = whole;
  bad_check[11] ^= std::byte{1};
  EXPECT_TRUE(refused(bad_check, SaveResult::kBroken, ".broken"));
  std::vector<std::byte> bad_body = whole;
  bad_body[whole.size() / 2] ^= std::byte{4};
  EXPECT_TRUE(refused(bad_body, SaveResult::kBroken, ".broken"));

  std::vector<std::byte> newer = whole;
  newer[6] = std::byte{139};
  EXPECT_TRUE(refused(newer, SaveResult::kAnotherGame, ".anotherGame"));
  g_BasicGameData.strings[0] = "Another Game";
  EXPECT_TRUE(refused(whole, SaveResult::kAnotherGame, ".anotherGame"));
  EXPECT_FALSE(LastErrorText.empty());

  // A second damaged file of the same name does not replace the first one set aside.
  g_BasicGameData.strings[0] = kTitle;
  test::WriteFile("damaged.sav", bad_check);
  test::WriteFile("damaged.sav.broken", "earlier");
  EXPECT_EQ(g_SaveManager.LoadGame("damaged.sav"), SaveResult::kBroken);
  EXPECT_EQ(test::ReadText("damaged.sav.broken"), "earlier");
  EXPECT_TRUE(fs::exists("damaged.sav.brokenx"));
  EXPECT_EQ(g_SaveManager.LoadGame("missing.sav"), SaveResult::kMissing);
}

}  // namespace
