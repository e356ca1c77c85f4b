// The log of a test play: the player's own start-up steps stand in the library's "Log.txt", in the order they run.
// Outside test play the same steps write nothing, so the game folder gains no log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/files.h"
#include "support/paths.h"
#include "support/player_process.h"

namespace {

namespace fs = std::filesystem;

std::string Tool(const char* name) { return test::BuildPath(fs::path{"bin"} / name).string(); }

// Where `line` (in either message language) first stands in `log` at or after `from`; npos when it is not there.
size_t FindLine(const std::string& log, size_t from, std::string_view japanese, std::string_view english) {
  const size_t in_japanese = log.find(japanese, from);
  return in_japanese != std::string::npos ? in_japanese : log.find(english, from);
}

// The sample game in `folder`/game, played for a few frames with `arguments`; returns the game folder.
fs::path PlaySample(const test::TempFolder& folder, const std::string& arguments) {
  const fs::path game = folder.Path() / "game";
  const fs::path data = game / "Data";
  test::RunCommand(Tool("zolt-build-data") + " " + data.string());
  test::RunCommand(Tool("zolt-sample-art") + " " + data.string());
  fs::copy_file(Tool("zolt-player"), game / "zolt-player");
  test::WriteFile(game / "Game.ini", "Start=0\nSoftModeFlag=1\nWindowModeFlag=1\nSEandBGM=0\n");
  test::WriteFile(folder.Path() / "schedule.txt", "output " + (folder.Path() / "out").string() + "\nclose 20\n");
  fs::create_directories(folder.Path() / "out");
  test::WriteFile(folder.Path() / "leaks.supp",
                  "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\n");

  const test::PlayLock lock;
  const std::string code = test::RunCommand(
      "cd '" + game.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY ZOLT_TOUR='" +
      (folder.Path() / "schedule.txt").string() + "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null " +
      "LSAN_OPTIONS=suppressions='" + (folder.Path() / "leaks.supp").string() + "' timeout 300 ./zolt-player " +
      arguments + " >'" + (folder.Path() / "printed.txt").string() + "' 2>&1; echo $?");
  EXPECT_EQ(code, "0\n") << test::ReadText(folder.Path() / "printed.txt");
  return game;
}

TEST(StartUpLog, ATestPlayLogsTheStartTheBasicDataAndTheTitleInThatOrder) {
  const test::TempFolder folder;
  const fs::path game = PlaySample(folder, "Test_Of_Main");
  ASSERT_FALSE(HasFailure());

  const std::string log = test::ReadText(game / "Log.txt");
  ASSERT_TRUE(log.starts_with("\xEF\xBB\xBF")) << log;
  // The first entry of the run opened the log: the player's own, before the library's start.
  const size_t start = FindLine(log, 0, "Main 初期化開始\r\n", "Main initialisation started\r\n");
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_EQ(log.find_first_of("\r\n"), log.find("\r\n", start)) << log;
  const size_t basic_data =
      FindLine(log, start, "ゲーム基本情報ファイル読み込み完了\r\n", "Basic game data file read\r\n");
  ASSERT_NE(basic_data, std::string::npos) << log;
  EXPECT_NE(FindLine(log, basic_data, "タイトル処理開始\r\n", "Title processing started\r\n"), std::string::npos)
      << log;
}

// The log is switched off before the first of the player's own lines would open it.
TEST(StartUpLog, APlayOutsideTestPlayLeavesNoLog) {
  const test::TempFolder folder;
  const fs::path game = PlaySample(folder, "");
  ASSERT_FALSE(HasFailure());
  EXPECT_FALSE(fs::exists(game / "Log.txt"));
}

}  // namespace
