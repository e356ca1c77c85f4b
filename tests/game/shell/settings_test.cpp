// Game.ini, the command line and the game folder.
#include "game/shell/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/shell/command_line.h"
#include "game/shell/game_ini.h"
#include "game/shell/start_up.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Checks each source that the player's settings come from: the text of Game.ini, the command line,
// the option bytes of the game data and the locale variables of the environment. The ini tests go
// from text to a settings struct and back, first in memory and then through a file, and the crash
// guard changes such a struct in place. Formatting and the game data tests work through global
// state, so a test sets the globals it depends on before the call.
TEST(GameIni, ReadsTheThirteenKeysAndKeepsDefaultsForWhatIsMissingOrUnreadable) {
  // Apart from the unreadable FrameSkip, each value differs from its default, so a key that was
  // skipped would show. The text also mixes both line endings, spaces around names and values, and
  // a section with an unknown key, which must do no harm.
  const GameIniSettings read = ParseGameIni(
      "Start=1\r\nSoftModeFlag = 1\r\nWindowModeFlag=0\nSEandBGM=2\nFrameSkip=x2\nProxy= proxy.local \r\n"
      "ProxyPort=8080\nScreenShotFlag=0\nF12_Reset=0\nDisplay_Number=2\nOld_DirectX_Use=1\nClipBoard_Use=1\n"
      "MainText_to_ClipBoard=1\n[Other]\nUnknown=5");
  EXPECT_EQ(read.Start, 1);
  EXPECT_EQ(read.SoftModeFlag, 1);
  EXPECT_EQ(read.WindowModeFlag, 0);
  EXPECT_EQ(read.SEandBGM, 2);
  EXPECT_EQ(read.FrameSkip, 0) << "not a number: the default stays";
  EXPECT_EQ(read.Proxy, "proxy.local");
  EXPECT_EQ(read.ProxyPort, "8080");
  EXPECT_EQ(read.ScreenShotFlag, 0);
  EXPECT_EQ(read.F12_Reset, 0);
  EXPECT_EQ(read.Display_Number, 2);
  EXPECT_EQ(read.Old_DirectX_Use, 1);
  EXPECT_EQ(read.ClipBoard_Use, 1);
  EXPECT_EQ(read.MainText_to_ClipBoard, 1);

  // WindowModeFlag and SEandBGM have defaults other than 0, which tells real defaults from a
  // struct that was merely zeroed.
  const GameIniSettings empty = ParseGameIni("");
  EXPECT_EQ(empty.WindowModeFlag, 1);
  EXPECT_EQ(empty.SEandBGM, 3);
  EXPECT_EQ(empty.Start, 0);
}

TEST(GameIni, WritesTheThirteenKeysWithTheNoteInTheMessageLanguageAndReadsThemBack) {
  // The formatter takes the language of the note from this global at the time of the call: 1 gives
  // English, 0 Japanese.
  g_GameSettings.message_language = 1;
  GameIniSettings settings;
  settings.Start = 1;
  settings.SEandBGM = 2;
  settings.FrameSkip = 2;
  settings.Proxy = "proxy.local";
  const std::string text = FormatGameIni(settings);
  // The whole text is compared, so the order of the keys counts too, and an empty value such as
  // ProxyPort still gets its line.
  EXPECT_EQ(text,
            "Start=1\nSoftModeFlag=0\nWindowModeFlag=1\nSEandBGM=2  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON\n"
            "FrameSkip=2\nProxy=proxy.local\nProxyPort=\nScreenShotFlag=1\nF12_Reset=1\nDisplay_Number=0\n"
            "Old_DirectX_Use=0\nClipBoard_Use=0\nMainText_to_ClipBoard=0\n");
  const GameIniSettings back = ParseGameIni(text);
  EXPECT_EQ(back.Start, 1);
  EXPECT_EQ(back.SEandBGM, 2) << "the note after the number is not part of it";
  EXPECT_EQ(back.FrameSkip, 2);
  EXPECT_EQ(back.Proxy, "proxy.local");
  EXPECT_EQ(back.ProxyPort, "");

  g_GameSettings.message_language = 0;
  EXPECT_NE(FormatGameIni(settings).find("SEandBGM=2  # 0:SE･BGMなし"), std::string::npos);
  g_GameSettings.message_language = 1;
}

TEST(GameIni, SavesAndLoadsThroughTheFile) {
  test::TempFolder folder;
  const std::string path = (folder.Path() / "Game.ini").string();
  EXPECT_EQ(LoadGameIni(path).WindowModeFlag, 1) << "a missing file gives the defaults";
  GameIniSettings settings;
  settings.Display_Number = 3;
  settings.Proxy = "p";
  ASSERT_TRUE(SaveGameIni(path, settings));
  const GameIniSettings back = LoadGameIni(path);
  EXPECT_EQ(back.Display_Number, 3);
  EXPECT_EQ(back.Proxy, "p");
  // Saving does not create a missing folder; it reports failure.
  EXPECT_FALSE(SaveGameIni((folder.Path() / "missing" / "Game.ini").string(), settings));
}

// A write that stops part-way, as on a full disk or over a quota (here a file-size limit, whose signal is ignored
// so that the write fails instead): the old settings stay whole and no partial file is left.
TEST(GameIni, AWriteThatFailsPartWayLeavesTheOldFileAsItWas) {
  test::TempFolder folder;
  const fs::path path = folder.Path() / "Game.ini";
  GameIniSettings old_settings;
  old_settings.Display_Number = 2;
  ASSERT_TRUE(SaveGameIni(path.string(), old_settings));
  const std::string before = test::ReadText(path);
  signal(SIGXFSZ, SIG_IGN);
  // The first two lines of the file take 23 bytes and the third ends at byte 40, so a limit of 32
  // stops the write inside WindowModeFlag. The limit holds for writing alone, so the old file can
  // still be read back below.
  const rlimit limit{32, 32};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  GameIniSettings new_settings;
  new_settings.Display_Number = 5;
  EXPECT_FALSE(SaveGameIni(path.string(), new_settings));
  EXPECT_EQ(test::ReadText(path), before);
  EXPECT_EQ(LoadGameIni(path.string()).Display_Number, 2);
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST(GameIni, TheCrashGuardForcesSoftwareInAWindowAfterAStartThatNeverFinished) {
  GameIniSettings clean;
  clean.SoftModeFlag = 0;
  // Both flags start at 0, the opposite of what the guard forces, so that a change made too early
  // would show.
  clean.WindowModeFlag = 0;
  EXPECT_FALSE(ApplyCrashGuard(clean));
  EXPECT_EQ(clean.Start, 1) << "until the start finishes";
  EXPECT_EQ(clean.SoftModeFlag, 0);
  EXPECT_EQ(clean.WindowModeFlag, 0);

  // The copy carries Start=1, and that alone makes the second call act where the first did not.
  GameIniSettings failed = clean;  // what the unfinished start left in the file
  EXPECT_TRUE(ApplyCrashGuard(failed));
  EXPECT_EQ(failed.SoftModeFlag, 1);
  EXPECT_EQ(failed.WindowModeFlag, 1);
}

TEST(CommandLine, ReadsTheThreeWords) {
  struct Case {
    std::vector<std::string_view> words;
    bool test_play, debug_window;
    std::string data_folder;
  };
  // The folder comes out with forward slashes and exactly one at its end, whether or not the word
  // had one. A -f with nothing or an empty word after it keeps the default folder.
  const Case cases[] = {
      {{}, false, false, "Data/"},
      {{"Test_Of_Main"}, true, false, "Data/"},
      {{"Use_Debug_Window", "Test_Of_Main"}, true, true, "Data/"},
      {{"-f", "Other"}, false, false, "Other/"},
      {{"-f", "Games\\Second\\"}, false, false, "Games/Second/"},
      {{"-f"}, false, false, "Data/"},
      {{"-f", ""}, false, false, "Data/"},
      {{"test_of_main", "-F", "X"}, false, false, "Data/"},  // words are exact
  };
  for (const Case& c : cases) {
    const CommandLineOptions options = ParseCommandLine(c.words);
    EXPECT_EQ(options.test_play, c.test_play) << c.words.size();
    EXPECT_EQ(options.debug_window, c.debug_window) << c.words.size();
    EXPECT_EQ(options.data_folder, c.data_folder) << c.words.size();
  }
}

TEST(CommandLine, TheGameFolderIsTheFolderOfTheProgramAsCalled) {
  // The result runs up to and including the last slash, and a bare name gives "./", so a file name
  // can be put straight after it in each case.
  EXPECT_EQ(FolderOfProgram("/home/p/games/sample/zolt-player"), "/home/p/games/sample/");
  EXPECT_EQ(FolderOfProgram("/zolt-player"), "/");
  EXPECT_EQ(FolderOfProgram("zolt-player"), "./");
}

}  // namespace

namespace {

TEST(StartUpSettings, GameDatSetsTileSizeFrameUnitScreenAndLanguage) {
  struct Case {
    uint8_t tile, rate, size, scale, depth;
    int8_t language, charset;
    int32_t want_tile, want_frames, want_width, want_height, want_scale, want_bits, want_language, want_charset;
  };
  // Frames per update are 60 divided by the rate: 30 gives 2, 20 gives 3, and 61 still gives 1.
  // The screen is the size's base times the scale: size 1 at scale 2 is 800 x 600 doubled, 1600 x
  // 1200. A scale of 0 counts as 1 and 7 as 3, and the unknown size 9 falls back to 640 x 480.
  // Language 0 stays 0 with charset 1 but becomes 1 with charset 2.
  const Case cases[] = {
      {32, 60, 0, 1, 0, 0, 1, 32, 1, 640, 480, 1, 32, 0, 1},
      {48, 30, 1, 2, 16, 1, 1, 48, 2, 1600, 1200, 2, 16, 1, 1},
      {40, 20, 2, 3, 0, 1, 0, 40, 3, 960, 720, 3, 32, 1, 1},      // a charset below 1 counts as 1
      {24, 0, 9, 0, 0, 0, 2, 16, 1, 640, 480, 1, 32, 1, 2},       // other tile sizes are 16; no rate is 60
      {32, 61, 4, 7, 0, -1, 1, 32, 1, 3840, 2160, 3, 32, -1, 1},  // the language byte is kept as it is
  };
  for (const Case& c : cases) {
    // The input starts afresh for each row, but g_GameSettings does not: the 32 bits wanted in the
    // third row must replace the 16 left by the second.
    g_BasicGameData = BasicGameData{};
    g_BasicGameData.options[0] = c.tile;
    g_BasicGameData.options[4] = c.rate;
    g_BasicGameData.options[3] = c.size;
    g_BasicGameData.options[6] = c.scale;
    g_BasicGameData.options[13] = c.depth;
    // The options are unsigned bytes, so -1 is stored as 255 and has to be read back as signed.
    g_BasicGameData.options[16] = static_cast<uint8_t>(c.language);
    g_BasicGameData.options[17] = static_cast<uint8_t>(c.charset);
    ApplyBasicDataSettings();
    EXPECT_EQ(g_GameSettings.tile_size, c.want_tile) << int{c.tile};
    EXPECT_EQ(g_GameSettings.frames_per_update, c.want_frames) << int{c.rate};
    EXPECT_EQ(g_GameSettings.screen_width, c.want_width) << int{c.size};
    EXPECT_EQ(g_GameSettings.screen_height, c.want_height) << int{c.size};
    EXPECT_EQ(g_GameSettings.screen_scale, c.want_scale) << int{c.scale};
    EXPECT_EQ(g_GameSettings.color_bits, c.want_bits);
    EXPECT_EQ(g_GameSettings.message_language, c.want_language) << int{c.language} << "/" << int{c.charset};
    EXPECT_EQ(g_GameSettings.charset_index, c.want_charset);
  }
}

TEST(StartUpSettings, TheSystemsLanguageChoosesJapaneseOrEnglish) {
  struct Case {
    const char* all;
    const char* lang;
    int32_t language;
  };
  // LC_ALL outranks LANG, so "C" there gives English despite a Japanese LANG. An empty LC_ALL
  // counts as not set and lets LANG decide.
  const Case cases[] = {
      {nullptr, "ja_JP.UTF-8", 0}, {nullptr, "en_GB.UTF-8", 1}, {"ja_JP.UTF-8", "en_US.UTF-8", 0}, {"", "ja_JP", 0},
      {nullptr, nullptr, 1},       {"C", "ja_JP.UTF-8", 1},
  };
  for (const Case& c : cases) {
    c.all ? setenv("LC_ALL", c.all, 1) : unsetenv("LC_ALL");
    // It ranks between the other two, so a value from the tester's own environment would override
    // LANG.
    unsetenv("LC_MESSAGES");
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    // A null pointer must not be streamed as text, hence the dash.
    EXPECT_EQ(SystemMessageLanguage(), c.language) << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
