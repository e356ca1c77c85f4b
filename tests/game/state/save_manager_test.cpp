#include "game/state/save_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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
#include "game/picture/graphic_registry.h"
#include "game/picture/picture_draw.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_list.h"
#include "game/picture/picture_show.h"
#include "game/picture/picture_update.h"
#include "game/script/command_codes.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/shell/settings.h"
#include "game/sound/sound_fixture.h"
#include "game/state/last_error.h"
#include "game/state/save_stream.h"
#include "game/text/text_resources.h"
#include "library/base/sin_cos.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/draw_shapes.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graphics_fixture.h"
#include "platform/system/file.h"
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
    (void)GetRandomValue(kRandomSet, 1);  // Seeding draws nothing.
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
    g_SystemState.fogOpacity = 99;
    EXPECT_TRUE(SetFontName(1, "No Such Face " + std::to_string(variant)));
    g_SystemState.title_override = "Chapter " + std::to_string(variant);
    g_GameSettings.message_language = 0;
    (void)GetRandomValue(kRandomSet, 123'456 + variant);  // Seeding draws nothing.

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
    out << "fonts " << g_SystemState.face_names[1] << ' ' << g_SystemState.font_status[1] << ' '
        << g_TextResources.fontNames[1] << '\n';
    out << "system " << g_SystemState.fogOpacity << ' ' << g_SystemState.title_override << ' '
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
  (void)g_SaveManager.SaveGame(std::getenv("ZOLT_SAVE"));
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
  Game_EventInterpreter running;
  CurrentInterpreter = &running;
  ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
  EXPECT_EQ(CurrentInterpreter, nullptr);
  EXPECT_EQ(Fingerprint(), played);
  EXPECT_EQ(g_SystemState.event_start_lock, 0);
  EXPECT_TRUE(g_SaveManager.last_restore.map && g_SaveManager.last_restore.player);
  EXPECT_TRUE(g_SaveManager.last_restore.pictures && g_SaveManager.last_restore.sound);
  EXPECT_TRUE(g_SaveManager.last_restore.Complete());
}

// The same game with the graphics drawing in software onto a 320 x 240 canvas, so that its pictures can be drawn.
class SavedPicturesTest : public SaveGameTest {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;
  void SetUp() override {
    SaveGameTest::SetUp();
    ReZev::g_WindowModuleState.main_window = &window_;
    ReZev::g_WindowModuleState.windowed = 1;
    ASSERT_EQ(ReZev::SetUseHardwareDrawing(0), 0);
    (void)ReZev::SetMainScreenSizeValue(kWidth, kHeight);  // A store: always 0.
    ReZev::g_GraphicsSystem.colorBits = 32;
    (void)ReZev::MemImg_SetScreenColorType(1);  // A store: always 0.
    ASSERT_EQ(ReZev::InitializeGraphics(), 0);
    (void)ReZev::InitSinCosTable();  // always 0
    g_GameSettings.screen_width = kWidth;
    g_GameSettings.screen_height = kHeight;
    g_GameSettings.screen_scale = 1;
    g_GameSettings.soft_mode = 1;
    g_BasicGameData.version = 250;
    // The game's images, in the scratch folder of each process.
    const auto write = [](const char* path, const std::vector<uint8_t>& bytes) {
      test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    };
    write("Data/pic.bmp", ReZev::testing::MakeBmp(24, 16, ReZev::testing::Pattern));
    write("Data/skin.bmp", ReZev::testing::MakeBmp(24, 24, [](int x, int y) {
            return static_cast<uint32_t>((x / 8 * 80) << 16 | (y / 8 * 90) << 8 | (x * y) % 256);
          }));
  }
  void TearDown() override {
    g_PictureList.Clear(true);
    (void)ReZev::TerminateGraphics();  // Ends what is there; always 0.
    SaveGameTest::TearDown();
  }

  // The next frame of the pictures, every band, as 0x00RRGGBB pixels.
  static std::vector<uint32_t> NextFrame() {
    UpdateAllPictures();
    ReZev::GRAPHCREATEPARAM param{};
    param.bitDepth = 32;
    const int32_t canvas = ReZev::CreateEmptyGraphHandle(&param, kWidth, kHeight, 0, 0, 0, 0, 0);
    EXPECT_EQ(ReZev::SetDrawTarget(canvas), 0);
    EXPECT_EQ(ReZev::ClearDrawTarget(nullptr), 0);
    for (const int band : {kBandBelowMap, kBandOverMap, kBandBelowWindows, kBandOverWindows}) DrawPictureLayer(band);
    std::vector<uint32_t> pixels;
    const ReZev::MEMIMG& image = ReZev::GetGraphData(canvas)->softImage;
    for (int y = 0; y < kHeight; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(image.Pixels + static_cast<ptrdiff_t>(y) * image.Store->Pitch);
      for (int x = 0; x < kWidth; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
    (void)ReZev::DeleteGraphHandle(canvas);  // A handle already gone is nothing to delete.
    return pixels;
  }

 private:
  int window_ = 0;
};

// The child: a new run of the program loads the save and writes its next frame to `ZOLT_FRAME`.
TEST_F(SavedPicturesTest, DISABLED_LoadsAndDraws) {
  ASSERT_EQ(g_SaveManager.LoadGame(std::getenv("ZOLT_SAVE")), SaveResult::kDone);
  const std::vector<uint32_t> frame = NextFrame();
  test::WriteFile(std::getenv("ZOLT_FRAME"),
                  std::string(reinterpret_cast<const char*>(frame.data()), frame.size() * sizeof(uint32_t)));
}

TEST_F(SavedPicturesTest, AGameLoadedInANewProcessDrawsTheSameNextFrame) {
  const auto show = [](int32_t id, std::string source, int32_t x, int32_t y) {
    PictureShowRequest r;
    r.source = std::move(source);
    r.x = x;
    r.y = y;
    return std::pair{id, r};
  };
  // Anchors, zooms, tints, blends, a turn, a cut into patterns, a frame, shapes and a gradient, by corners.
  auto [id1, tinted] = show(1, "pic.bmp", 30, 20);
  tinted.zoomX = 200;
  tinted.zoomY = 150;
  tinted.colour = 180 * 65536 + 60 * 256 + 100;
  auto [id2, turned] = show(2, "pic.bmp", 120, 60);
  turned.anchor = 1;
  turned.angle = 300;
  turned.opacity = 160;
  turned.flags = 1;  // additive
  auto [id3, pattern] = show(-5, "pic.bmp", 200, 20);
  pattern.divX = 2;
  pattern.pattern = 2;
  auto [id4, frame] = show(100'001, "skin.bmp", 20, 150);
  frame.kind = kShowWindow;
  frame.divX = 90;
  frame.divY = 60;
  auto [id5, gradient] = show(7, "<GRADX-900-009>", 150, 150);
  gradient.kind = kShowWindow;
  gradient.divX = 80;
  gradient.divY = 40;
  auto [id6, circle] = show(8, "<CIRCLE>", 250, 120);
  circle.kind = kShowWindow;
  circle.divX = 50;
  circle.divY = 30;
  circle.colour = 40 * 65536 + 200 * 256 + 120;
  for (const auto& [id, r] : {std::pair{id1, tinted}, std::pair{id2, turned}, std::pair{id3, pattern},
                              std::pair{id4, frame}, std::pair{id5, gradient}, std::pair{id6, circle}}) {
    ShowPictureRange(id, id, r);
  }
  PictureShowRequest corners;
  corners.source = "pic.bmp";
  corners.kind = kShowCorners;
  const int32_t cx[4] = {220, 300, 230, 310}, cy[4] = {170, 180, 230, 220};
  std::copy(std::begin(cx), std::end(cx), corners.cornerX);
  std::copy(std::begin(cy), std::end(cy), corners.cornerY);
  ShowPictureCornersRange(9, 9, corners);
  // A filter and a tone that has reached its target: effects that have nothing left to run.
  ApplyPictureEffectRange(1, 1, kEffectInvert, 0, 0, 0, 0);
  ApplyPictureEffectRange(-5, -5, kEffectTone, 100, -60, 0, 0);
  UpdateAllPictures();  // Every show has arrived.
  ASSERT_EQ(g_PictureList.pictures.size(), 7u);

  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  const std::vector<uint32_t> here = NextFrame();
  ASSERT_GT(std::ranges::count_if(here, [](uint32_t c) { return c != 0; }), 10'000);  // A frame worth comparing.

  const std::string drawn = fs::absolute("drawn.raw").string();
  test::RunCommand("ZOLT_SAVE=" + fs::absolute(kSave).string() + " ZOLT_FRAME=" + drawn + " " +
                   fs::read_symlink("/proc/self/exe").string() +
                   " --gtest_also_run_disabled_tests --gtest_filter=SavedPicturesTest.DISABLED_LoadsAndDraws"
                   " >/dev/null 2>&1");
  const std::vector<std::byte> there = test::ReadFile(drawn);
  ASSERT_EQ(there.size(), here.size() * sizeof(uint32_t));
  std::vector<uint32_t> loaded(here.size());
  std::memcpy(loaded.data(), there.data(), there.size());
  int differing = 0;
  for (size_t i = 0; i < here.size(); ++i) {
    if (here[i] != loaded[i] && ++differing <= 4) {
      ADD_FAILURE() << "pixel " << i % kWidth << ',' << i / kWidth << " is " << std::hex << loaded[i] << ", was "
                    << here[i];
    }
  }
  EXPECT_EQ(differing, 0);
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
  // A picture text too long for its 16-bit length refuses the save rather than cutting it.
  g_SaveManager.write_hook = {};
  g_PictureList.pictures[0].sourceName.assign(40'000, 'a');
  EXPECT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kTooLarge);
  EXPECT_EQ(SavedBytes(), old_save);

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

// A game that ships links: the save and its setting aside never reach the user's files through them.
TEST_F(SaveGameTest, SavesAndLoadsNeverGoThroughALinkOut) {
  const test::TempFolder outside;
  test::WriteFile(outside.Path() / "victim.sav", "the user's");
  fs::create_directory_symlink(outside.Path(), "Save");
  fs::create_symlink(outside.Path() / "victim.sav", "linked.sav");
  ASSERT_TRUE(platform::ConfineFilesTo(fs::current_path().string()));
  Play(1);
  EXPECT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kCannotWrite);
  EXPECT_EQ(g_SaveManager.LoadGame("linked.sav"), SaveResult::kMissing);  // never renamed ".broken"
  EXPECT_EQ(g_SaveManager.LoadGame("Save/victim.sav"), SaveResult::kMissing);
  EXPECT_EQ(test::ReadText(outside.Path() / "victim.sav"), "the user's");
  EXPECT_EQ(std::distance(fs::directory_iterator{outside.Path()}, {}), 1);
  // Saving over the link replaces the link with the save.
  EXPECT_EQ(g_SaveManager.SaveGame("linked.sav"), SaveResult::kDone);
  EXPECT_FALSE(fs::is_symlink("linked.sav"));
  EXPECT_EQ(test::ReadText(outside.Path() / "victim.sav"), "the user's");
  EXPECT_TRUE(platform::ConfineFilesTo(""));
}

// The saved language: -1 (kept by no save of this player, but a value the field may hold) leaves the running one;
// any other above 0 is English and the rest Japanese.
TEST_F(SaveGameTest, TheSavedLanguageIsReadAsJapaneseOrEnglish) {
  const struct {
    int32_t saved, running, loaded;
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 1}, {-5, 1, 0}, {-1, 0, 0}, {-1, 1, 1}};
  for (const auto& c : cases) {
    g_GameSettings.message_language = c.saved;
    ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
    g_GameSettings.message_language = c.running;
    ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
    EXPECT_EQ(g_GameSettings.message_language, c.loaded) << "saved " << c.saved << ", running " << c.running;
  }
}

TEST_F(SaveGameTest, ALoadedGameKeepsNoGraphicOfTheGameThatRan) {
  Play(0);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  GraphicRegistry& registry = g_GraphicRegistry;
  registry.nameToIndex["stale.png"] = static_cast<int32_t>(registry.handleLists.size());
  registry.handleLists.push_back({-1});
  registry.columnCounts.push_back(1);
  registry.rowCounts.push_back(1);
  ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
  EXPECT_EQ(registry.Find("stale.png"), nullptr);
}

// The slots of the parallel common events are made anew for the loaded game: none of the game that ran goes on.
TEST_F(SaveGameTest, ALoadedGameRunsNoParallelCommonEventOfTheGameThatRan) {
  Play(0);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  g_MapState.parallelCommons.emplace_back();
  g_MapState.parallelCommons.back().commonIndex = 7;  // One that only the running game has.
  ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
  for (const ParallelCommonEvent& slot : g_MapState.parallelCommons) EXPECT_NE(slot.commonIndex, 7);
}

// With the no-cells setting on, a save holds no cell values: the loaded map takes its layers from its file again
// rather than showing an empty map.
TEST_F(SaveGameTest, ASaveWithoutCellsTakesTheLayersFromTheMapFile) {
  Play(0);
  g_SystemState.no_cells_in_saves = 1;
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  g_MapState.map.cells.assign(g_MapState.map.cells.size(), 0);
  ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
  EXPECT_EQ(g_MapState.map.cells, std::vector<int32_t>(3 * 6 * 4, 7));
  EXPECT_EQ(g_MapState.scrollX, 40);  // The rest of the section is the saved one.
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

TEST_F(SaveGameTest, ScriptsSaveAndLoadBetweenFrames) {
  constexpr int32_t kVariables = 2'000'000;  // call id of normal variable 0
  const auto set = [](int32_t index, int32_t value) {
    EventCommand line;
    line.numbers = {kCommandSetNumber, kVariables + index, 0, value, 0, 0, 1};
    return line;
  };
  const auto save_or_load = [](int32_t code, int32_t slot, std::vector<std::string> texts = {}) {
    EventCommand line;
    line.numbers = {code, slot};
    line.strings = std::move(texts);
    return line;
  };
  g_VariableStore.normal[2] = 4;
  std::vector<EventCommand> script{
      set(1, 5),
      save_or_load(kCommandSave, kVariables + 2),  // the slot from variable 2
      save_or_load(kCommandSave, 0, {"mine/\\v[2].sav"}),
      save_or_load(kCommandSave, 0, {"../outside.sav"}),
      set(1, 9),
      save_or_load(kCommandLoad, 4),
      set(1, 11),  // not in this frame: the load comes first
  };
  Game_EventInterpreter interpreter;
  interpreter.Setup(0, script, -1, -1, 0);
  interpreter.Update();

  EXPECT_TRUE(fs::exists("Save/SaveData04.sav"));
  EXPECT_TRUE(fs::exists("mine/4.sav"));  // value codes expanded in the name
  EXPECT_FALSE(fs::exists("../outside.sav"));
  EXPECT_NE(LastErrorText.find("../outside.sav"), std::string::npos) << LastErrorText;
  EXPECT_EQ(g_VariableStore.normal[1], 9);
  ASSERT_TRUE(g_SaveManager.LoadPending());
  EXPECT_TRUE(g_SaveManager.ApplyPendingLoad());
  EXPECT_FALSE(g_SaveManager.LoadPending());
  EXPECT_EQ(g_VariableStore.normal[1], 5);

  // A slot with no save changes nothing and leaves no load waiting.
  CommandsThisFrame = 0;  // a new frame
  interpreter.Setup(0, {save_or_load(kCommandLoad, 77), set(1, 12)}, -1, -1, 0);
  interpreter.Update();
  EXPECT_FALSE(g_SaveManager.LoadPending());
  EXPECT_EQ(g_VariableStore.normal[1], 12);
}

TEST_F(SaveGameTest, TheSavedMusicAndAmbiencePlayAgain) {
  Tone("field.wav", 440, 1.0);
  Tone("cave.wav", 330, 1.0);
  Tone("rain.wav", 550, 1.0);
  SetRow(kSoundBgm, 1, "field.wav");
  SetRow(kSoundBgm, 2, "cave.wav");
  g_SoundManager.Play(kSoundBgm, 1, 0, 0, -1);
  const int32_t rain = g_SoundManager.ExecuteSoundCommand(kSoundBgs, 0, 0, 80, 100, 0, "rain.wav");
  ASSERT_GE(rain, sound_test::kRows);  // a spare row
  g_SoundManager.Play(kSoundBgs, rain, 0, 0, -1);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);

  // Another track plays, the spare row was given to another file, the ambience stopped and an effect of a group
  // waits in the queue.
  g_SoundManager.Play(kSoundBgm, 2, 0, 0, -1);
  SetRow(kSoundBgs, rain, "cave.wav");
  g_SoundManager.Play(kSoundBgs, kNoSound, 0, 0, -1);
  SetRow(kSoundSe, 1, "rain.wav");
  g_SoundManager.Play(kSoundSe, 1, 600, 0, 5);
  ASSERT_EQ(g_SoundManager.seQueue.size(), 1u);
  const int32_t waiting = g_SoundManager.seQueue.front().handle;
  Updates(30);
  ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
  // The running game's track was stopped and let go, and its queued effect with its duplicate.
  EXPECT_EQ(Handle(kSoundBgm, 2), 0);
  EXPECT_TRUE(g_SoundManager.seQueue.empty());
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(waiting), -1);
  Updates(30);
  EXPECT_EQ(g_SystemState.current_bgm, 1);
  EXPECT_TRUE(Playing(Handle(kSoundBgm, 1)));
  EXPECT_EQ(g_SystemState.current_bgs, rain);
  EXPECT_EQ(g_SystemDatabase.types[kSoundBgs + 1].rows[rain].strings[0], "rain.wav");
  EXPECT_TRUE(Playing(g_SoundManager.curBgsHandle));

  // A save with nothing playing stops what plays.
  g_SoundManager.Play(kSoundBgm, kNoSound, 0, 0, -1);
  g_SoundManager.Play(kSoundBgs, kNoSound, 0, 0, -1);
  Updates(30);
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  g_SoundManager.Play(kSoundBgm, 2, 0, 0, -1);
  ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
  Updates(60);
  EXPECT_EQ(g_SystemState.current_bgm, kNoSound);
  EXPECT_FALSE(Playing(Handle(kSoundBgm, 2)));
}

TEST_F(SaveGameTest, ASavedTrackNamingAFileOutsideTheDataFolderPlaysNothing) {
  Tone("rain.wav", 550, 1.0);
  std::filesystem::create_directories("outside");
  std::filesystem::copy_file("Data/rain.wav", "outside/x.wav", std::filesystem::copy_options::overwrite_existing);
  const int32_t rain = g_SoundManager.ExecuteSoundCommand(kSoundBgs, 0, 0, 80, 100, 0, "rain.wav");
  g_SoundManager.Play(kSoundBgs, rain, 0, 0, -1);
  g_SystemState.current_bgs_file = "../outside/x.wav";  // what a save from a stranger may hold
  ASSERT_EQ(g_SaveManager.SaveGame(kSave), SaveResult::kDone);
  g_SoundManager.Play(kSoundBgs, kNoSound, 0, 0, -1);
  Updates(3);
  ASSERT_EQ(g_SaveManager.LoadGame(kSave), SaveResult::kDone);
  Updates(30);
  EXPECT_EQ(g_SoundManager.curBgsHandle, 0);
  const auto& cache = SoundFileCache()[0];
  const auto outside = cache.find("Data/../outside/x.wav");
  EXPECT_TRUE(outside == cache.end() || outside->second == 0);
}

// Packs the sections of an old save by hand, as the layouts give them.
class OldSave {
 public:
  OldSave& I8(uint8_t v) { return Raw(&v, 1); }
  OldSave& I16(int16_t v) { return Raw(&v, 2); }
  OldSave& I32(int32_t v) { return Raw(&v, 4); }
  OldSave& MapText(const std::string& text) {  // the map section's: length + 1, the bytes, a zero
    I32(static_cast<int32_t>(text.size() + 1));
    return Raw(text.c_str(), text.size() + 1);
  }
  // A character record of version 116: the fields of 112 and 115 are there, those of 120 on are not.
  OldSave& Character(int32_t id, int32_t x, int32_t y) {
    I32(id).I32(x).I32(y).I32(0).I8(0).I32(-1);
    I16(1).I8(0);  // an empty name
    I16(255).I16(0).I16(4).I16(1).I8(0).I8(0);
    for (int route = 0; route < 2; ++route) I8(0).I8(3).I8(3).I8(3).I8(0).I8(0).I32(0);
    I16(0).I16(3).I16(3).I16(3).I16(0).I16(0).I8(0).I8(0).I8(0).I32(0);
    I8(1).I8(0);                         // walking, stepping (112)
    return I32(0).I32(0).I32(0).I32(0);  // blink (115)
  }
  OldSave& Body(const SaveStream& stream) {
    bytes.insert(bytes.end(), stream.buffer.begin(), stream.buffer.begin() + static_cast<ptrdiff_t>(stream.position));
    return *this;
  }
  std::vector<std::byte> bytes;

 private:
  OldSave& Raw(const void* data, size_t size) {
    const auto* p = static_cast<const std::byte*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return *this;
  }
};

TEST_F(SaveGameTest, AnOldSaveReadsOnlyTheFieldsItsVersionHad) {
  constexpr int16_t kVersion = 116;
  OldSave body;
  body.I32(0).I32(12).I32(20).I32(6).I32(4);  // map 0, scroll, size
  for (int cell = 0; cell < 3 * 6 * 4; ++cell) body.I32(cell);
  body.MapText("old chips.png");
  for (int name = 0; name < 15; ++name) body.MapText(name == 2 ? "old water.png" : "");
  body.I32(20);  // chip flags began at tile index 16 then
  for (int32_t flag = 0; flag < 20; ++flag) body.I32(flag == 16 ? 0xF : 0);
  body.I32(2).Character(1, 4, 0).Character(2, 5, 2);
  for (int32_t value : {0, 0, 0, 0, 150, 100, 0, 0, 0, 0, 150}) body.I32(value);  // zoom (114)
  body.I32(0);                                                                    // reserved
  body.Character(-2, 3, 3).I32(5);                                                // the player and 5 followers
  for (int follower = 0; follower < 5; ++follower) body.Character(-3 - follower, follower, 1);
  body.I8(0).I8(0).I32(2).I32(6).I32(4);  // flags; step history; no pixel history (138)
  body.I16(0);                            // no pictures
  Play(1);
  g_SaveStream.BeginCountPass();
  const auto rest = [] {
    g_VariableStore.Write(g_SaveStream);
    g_SaveStream.WriteI32(1);  // the variable database: one type of two rows
    g_SaveStream.WriteI32(2);
    for (const int32_t value : {7, 8}) {
      g_SaveStream.WriteText("q");
      g_SaveStream.WriteI32List({value});
      g_SaveStream.WriteTextList({"old"});
    }
    g_SystemState.Write(g_SaveStream);
    g_SaveStream.WriteI32(0);
    g_SaveStream.WriteU32(4242);
  };
  rest();
  g_SaveStream.BeginWritePass();
  rest();
  body.Body(g_SaveStream);

  std::vector<std::byte> image(20);
  std::memcpy(image.data(), "ZSAVE", 5);
  image[5] = std::byte{1};
  std::memcpy(&image[6], &kVersion, 2);
  const uint32_t mark = GameSaveMark(kTitle);
  std::memcpy(&image[12], &mark, 4);
  image.insert(image.end(), body.bytes.begin(), body.bytes.end());
  std::span<uint8_t> bytes{reinterpret_cast<uint8_t*>(image.data()), image.size()};
  const std::array<uint8_t, 3> keys{7, 8, 9};
  std::memcpy(&image[8], keys.data(), 3);
  ScrambleAndCheckData(bytes, 20, static_cast<int32_t>(bytes.size()), 3, keys, kCheckStore, &bytes[11], "");
  test::WriteFile("old.sav", image);

  TearDown();
  SetUp();
  g_Player.stepSize = 2;  // a field of 120 on: an older save leaves it alone
  ASSERT_EQ(g_SaveManager.LoadGame("old.sav"), SaveResult::kDone);
  EXPECT_EQ(g_MapState.scrollX, 12);
  EXPECT_EQ(g_MapState.map.cells[71], 71);
  EXPECT_EQ(g_MapState.autotileImageNames[2], "old water.png");
  ASSERT_GT(g_MapState.passFlags.size(), 32u);
  EXPECT_EQ(g_MapState.passFlags[16], 0);
  EXPECT_EQ(g_MapState.passFlags[32], 0xF);  // moved to where chips begin now
  EXPECT_EQ(g_MapState.zoomPercent, 150);
  ASSERT_EQ(g_MapState.events.size(), 2u);
  EXPECT_EQ(g_MapState.events[1].x, 5);
  EXPECT_EQ(g_MapState.events[1].y, 2);
  EXPECT_EQ(g_Player.x, 3);
  EXPECT_EQ(g_Player.direction, 4);
  EXPECT_EQ(g_Player.stepSize, 2);
  EXPECT_EQ(g_Player.followers[4].x, 4);
  EXPECT_EQ(g_Player.stepHistory, (std::vector<int32_t>{6, 4}));
  EXPECT_EQ(g_VariableStore.normal[3], 78);  // the sections after the old ones are in their places
  EXPECT_EQ(g_VariableDatabase.types[0].rows[1].numbers[0], 8);
  EXPECT_EQ(g_SystemState.title_override, "Chapter 1");
  EXPECT_EQ(GetRandomValue(kRandomRead, 0), 4242u);
}

}  // namespace
