/*
 * Sends sound requests to g_SoundManager, mostly as the text a script would supply, and checks the
 * row that comes back against what was stored, cached, logged and played. A request is cut into a
 * file name and optional numbers, is given a spare database row, and has its file loaded through a
 * cache keyed by path. Play then starts what the row holds, and Updates or UpdateFades moves
 * queues and fades forward, so checks on playback come after them. The tests share the global
 * manager, database and system state, and many read the text of the error log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "game/foundation/message_lookup.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/script/event_interpreter.h"
#include "sound_fixture.h"

namespace {

using sound_test::GameSound;
using sound_test::kRows;

// Gives each test two short tones, with row 0 of the BGM holding a.wav and row 0 of the BGS
// holding b.wav.
class Commands : public GameSound {
 protected:
  void SetUp() override {
    GameSound::SetUp();
    Tone("a.wav", 440, 2);
    Tone("b.wav", 660, 2);
    SetRow(kSoundBgm, 0, "a.wav");
    SetRow(kSoundBgs, 0, "b.wav");
  }
  // The result is the row to play, kNothingToPlay when the request was dealt with on the spot, or
  // -1 when it was refused. Item three is always passed as 0 here, so tests that need it call
  // ExecuteSoundCommand themselves.
  static int32_t Request(int kind, const std::string& name, int fade = 0, int volume = 100, int tempo = 100,
                         int start = 0) {
    return g_SoundManager.ExecuteSoundCommand(kind, fade, 0, volume, tempo, start, name);
  }
  // The database types of the sounds sit one place after their kind, hence the + 1.
  static const DatabaseRow& Row(int kind, int id) { return g_SystemDatabase.types[kind + 1].rows[id]; }
};

TEST_F(Commands, InitializeStopsTheMusicAndResetsOnlyInCapitals) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  g_SoundManager.Play(kSoundBgs, 0, 0, 0, -1);
  const int32_t bgm = g_SoundManager.curBgmHandle, bgs = g_SoundManager.curBgsHandle;
  EXPECT_EQ(Request(kSoundBgm, "INITIALIZE"), kNothingToPlay);
  EXPECT_TRUE(Deleted(bgm) && Deleted(bgs));
  EXPECT_EQ(g_SystemState.current_bgm, -1);
  EXPECT_EQ(g_SystemState.current_bgs, -1);
  EXPECT_EQ(g_SoundManager.bgmFadeLeft, -1);
  // In small letters the word is an ordinary file name: it takes the first spare row even though
  // no such file exists, and the miss is logged.
  EXPECT_EQ(Request(kSoundBgm, "initialize"), kRows);
  EXPECT_NE(ErrorLog().find("Data/initialize"), std::string::npos);
}

TEST_F(Commands, TheRequestsLinesGiveFileVolumeTempoAndItemThree) {
  Tone("town.wav", 500, 1);
  // Lines in the request win over the arguments: 80 and 120 replace the two 100s, while item three
  // stays 7 because there is no fourth line.
  EXPECT_EQ(g_SoundManager.ExecuteSoundCommand(kSoundBgs, 0, 7, 100, 100, 0, "town.wav\r\n80\r\n120"), kRows);
  EXPECT_EQ(Row(kSoundBgs, kRows).strings[0], "town.wav");
  EXPECT_EQ(Row(kSoundBgs, kRows).numbers, (std::vector<int32_t>{80, 120, 7}));
  EXPECT_EQ(LastSoundRequestVolume, 80);
  EXPECT_NE(Handle(kSoundBgs, kRows), 0);
  // The empty second line makes the volume 0, not the 90 passed in. Text after a number, as in
  // "3000 ms", and a fifth line are ignored.
  EXPECT_EQ(g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 90, 100, 0, "town.wav\n\n-20\n3000 ms\nmore"), kRows);
  EXPECT_EQ(Row(kSoundBgm, kRows).numbers, (std::vector<int32_t>{0, -20, 3000}));
  // Digits beyond the int range read as its ends.
  const int32_t row =
      g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 90, 100, 0, "town.wav\n99999999999\n-99999999999");
  ASSERT_GE(row, kRows);
  EXPECT_EQ(Row(kSoundBgm, row).numbers, (std::vector<int32_t>{INT32_MAX, INT32_MIN, 0}));
  // As atoi reads them, a number may follow any white space, a line break among it.
  const int32_t spaced = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 90, 100, 0, "town.wav\n\v80\n100\n\n500");
  ASSERT_GE(spaced, kRows);
  EXPECT_EQ(Row(kSoundBgm, spaced).numbers, (std::vector<int32_t>{80, 100, 500}));
  // Cut at the first line break, each of these leaves a name of one character or none, for example
  // "a\r\n" leaves "a". Such a request gets no row.
  for (const char* refused : {"", "\r", "a\nb", "\nb", "a\r\n"}) EXPECT_EQ(Request(kSoundSe, refused), -1) << refused;
  EXPECT_EQ(Request(3, "a.wav"), -1);
}

TEST_F(Commands, TheSpareRowsAreUsedInTurnAndThePreviousOneLosesItsName) {
  std::vector<int32_t> rows;
  // The eleventh request has i = 10 and must come round to kRows again, which the name checks
  // below rely on: kRows was filled last, so it alone still has its name.
  for (int i = 0; i < 11; ++i) rows.push_back(Request(kSoundBgm, "a.wav"));
  std::vector<int32_t> expected;
  for (int i = 0; i < 11; ++i) expected.push_back(kRows + i % kSpareSoundRows);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(Row(kSoundBgm, kRows).strings[0], "a.wav");
  for (int i = 1; i < kSpareSoundRows; ++i) EXPECT_EQ(Row(kSoundBgm, kRows + i).strings[0], "") << i;
  // One file, one cached handle, in every row that named it.
  EXPECT_EQ(Handle(kSoundBgm, kRows + 3), Handle(kSoundBgm, kRows));
  EXPECT_EQ(SoundFileCache()[0].at("Data/a.wav"), Handle(kSoundBgm, kRows));
}

TEST_F(Commands, ATypeWithoutSpareRowsGrowsToHoldTheRequest) {
  g_SystemDatabase.types[kSoundSe + 1].rows.clear();
  // The count excludes the spare rows, so zero rows give 0 - kSpareSoundRows. The first request
  // then lands on row 0 and the second on row 1.
  SoundRowCount[kSoundSe] = -kSpareSoundRows;  // what the shell counts for an empty type
  EXPECT_EQ(Request(kSoundSe, "a.wav"), 0);
  EXPECT_EQ(Request(kSoundSe, "b.wav"), 1);
  ASSERT_EQ(g_SystemDatabase.types[kSoundSe + 1].rows.size(), 2u);
  EXPECT_EQ(Row(kSoundSe, 0).strings[0], "");
  EXPECT_EQ(Row(kSoundSe, 1).strings[0], "b.wav");
  g_SoundManager.Play(kSoundSe, 1, 0, 0, -1);
  Updates(1);
  ASSERT_EQ(g_SoundManager.seQueue.size(), 1u);
  EXPECT_TRUE(Playing(g_SoundManager.seQueue[0].handle));
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(Commands, RequestingThePlayingTrackRampsItsVolumeWithoutRestarting) {
  const int32_t row = Request(kSoundBgm, "a.wav");
  g_SoundManager.Play(kSoundBgm, row, 0, 0, -1);
  Updates(2);
  const int32_t handle = g_SoundManager.curBgmHandle;
  EXPECT_EQ(Request(kSoundBgm, "a.wav", 3, 40, 80), kNothingToPlay);
  EXPECT_EQ(g_SoundManager.curBgmHandle, handle);
  // A fade of 3 leaves four ticks to run. The tempo is not faded: 22050 x 80 / 100 = 17640 applies
  // at once.
  EXPECT_EQ(g_SoundManager.bgmFadeLeft, 4);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(handle), 22050 * 80 / 100);
  EXPECT_EQ(g_SystemState.bgm_volume, 40);
  // Five readings cover L = 4 down to 0. At L = 3 the volume is 10 + 75 = 85, and 85 x 5 / 2 gives
  // 212 in whole numbers.
  std::vector<int> volumes;
  for (int i = 0; i < 5; ++i) {
    g_SoundManager.UpdateFades();
    volumes.push_back(LibraryVolumeOf(handle));
  }
  // From 100 to 40 over four ticks: (T - L) x 40 / T + 100 x L / T.
  EXPECT_EQ(volumes, (std::vector<int>{250, (10 + 75) * 5 / 2, (20 + 50) * 5 / 2, (30 + 25) * 5 / 2, 40 * 5 / 2}));
  EXPECT_TRUE(Playing(handle));
}

TEST_F(Commands, AFileThatIsMissingIsReportedOnceUntilTheCacheEmpties) {
  EXPECT_EQ(Request(kSoundSe, "gone.wav"), kRows);
  EXPECT_EQ(Request(kSoundSe, "gone.wav"), kRows + 1);
  const std::string logged = ErrorLog();
  // The first and last match are the same when there is one entry, but also when there is none, so
  // the next check is needed too.
  EXPECT_EQ(logged.find("Data/gone.wav"), logged.rfind("Data/gone.wav"));
  EXPECT_NE(logged.find("Data/gone.wav"), std::string::npos);
  // The failure is cached as handle 0, which is why the second request found an entry and did not
  // report the file again.
  EXPECT_EQ(SoundFileCache()[1].at("Data/gone.wav"), 0);
  g_SoundManager.Play(kSoundSe, kRows, 0, 0, -1);
  EXPECT_TRUE(g_SoundManager.seQueue.empty());
  (void)g_SoundManager.ReleaseIdleSounds(true);  // always true
  Request(kSoundSe, "gone.wav");
  EXPECT_NE(ErrorLog().rfind("Data/gone.wav"), logged.find("Data/gone.wav"));

  test::WriteFile("Data/picture.png", "not a sound");
  // The release made no request of its own, so the third gone.wav took kRows + 2 and this one
  // follows it.
  EXPECT_EQ(Request(kSoundSe, "picture.png"), kRows + 3);
  EXPECT_NE(ErrorLog().find("sound file [Data/picture.png] is an image"), std::string::npos) << ErrorLog();
  EXPECT_EQ(Handle(kSoundSe, kRows + 3), 0);
}

// The script's sound command by file name: [1201, kind, fade, start ms, volume, tempo, item 3] and the request.
Step RunFileCommand(int kind, const std::string& request) {
  Game_EventInterpreter interpreter;
  EventCommand command;
  command.numbers = {kCommandSoundByFile, kind, 0, 0, 100, 100, 0};
  command.strings = {request};
  return RunSoundCommand(interpreter, command);
}

TEST_F(Commands, ANameThatLeavesTheDataFolderOpensNothingWhereverItComesFrom) {
  std::filesystem::create_directories("outside");
  // A real, playable sound is copied, so that a handle of 0 below comes from the name being
  // refused and not from a bad file.
  std::filesystem::copy_file("Data/a.wav", "outside/x.wav", std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(std::filesystem::exists("Data/../outside/x.wav"));

  // A script: the CR that the request loses before the name is used hid the name from the check.
  RunFileCommand(kSoundBgm, "\r../outside/x.wav");
  EXPECT_NE(ErrorLog().find("../outside/x.wav"), std::string::npos) << ErrorLog();
  EXPECT_EQ(g_SoundManager.curBgmHandle, 0);
  EXPECT_FALSE(SoundFileCache()[0].contains("Data/../outside/x.wav"));

  // The same name reaching the manager by another road (a saved spare row is replayed this way), and a row of the
  // database.
  const int32_t row = Request(kSoundSe, "\r../outside/x.wav\r\n80");
  ASSERT_GE(row, kRows);
  EXPECT_EQ(Handle(kSoundSe, row), 0);
  g_SoundManager.PlayFile(kSoundSe, kRows, "../outside/x.wav");
  // The entry may be absent or hold 0. Counting first keeps operator[] from adding the key.
  EXPECT_EQ(SoundFileCache()[1].count("Data/../outside/x.wav") ? SoundFileCache()[1]["Data/../outside/x.wav"] : 0, 0);
  SetRow(kSoundBgm, 1, "../outside/x.wav");
  EXPECT_FALSE(g_SoundManager.LoadDatabaseSound(kSoundBgm, 1));
  EXPECT_EQ(Handle(kSoundBgm, 1), 0);
  // An ordinary name in a neighbouring row still loads, so the refusal above is due to the path.
  SetRow(kSoundBgm, 2, "a.wav");
  EXPECT_TRUE(g_SoundManager.LoadDatabaseSound(kSoundBgm, 2));
  EXPECT_NE(Handle(kSoundBgm, 2), 0);
}

TEST_F(Commands, AnEmptyNameFromAScriptStopsTheChannel) {
  // "\n80" counts as empty as well: its first line has no name, and the volume after it does not
  // matter.
  for (const std::string empty : {"", "\r", "\n80"}) {
    RunFileCommand(kSoundBgm, "a.wav");
    Updates(2);
    const int32_t handle = g_SoundManager.curBgmHandle;
    ASSERT_TRUE(Playing(handle)) << empty;
    RunFileCommand(kSoundBgm, empty);
    EXPECT_EQ(g_SystemState.current_bgm, kNoSound) << empty;
    Updates(3);
    EXPECT_FALSE(Playing(handle)) << empty;
  }
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(Commands, TheSoundErrorScreensNameTheScriptPositionOnTheirThirdLine) {
  // A name that looks like an image warns before it is looked for; a database row whose file is missing, or a BGS
  // row naming a MIDI file, is refused. Each screen's third line is where the script stands.
  const auto screens = [] {
    // Removing the log makes the next read show only what was reported since.
    std::filesystem::remove("Game_ErrorLog.txt");
    return ErrorLog();
  };
  const auto located = [](const std::string& log) {
    // The mark is looked up the way the messages are, so the count does not depend on the language
    // in use.
    const std::string mark = GetLocalizedText(u"処理地点:【");
    size_t count = 0;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++count;
    return count;
  };
  (void)screens();
  RunFileCommand(kSoundSe, "picture.png");
  EXPECT_EQ(located(ErrorLog()), 1u) << ErrorLog();  // the warning; the missing file's screen has an empty line
  (void)screens();
  SetRow(kSoundBgm, 1, "missing.wav");
  EXPECT_FALSE(g_SoundManager.LoadDatabaseSound(kSoundBgm, 1));
  EXPECT_EQ(located(ErrorLog()), 1u) << ErrorLog();
  (void)screens();
  SetRow(kSoundBgs, 1, "a.mid");
  // The file has to exist with a MIDI header; otherwise this would repeat the missing file case
  // above.
  test::WriteFile("Data/a.mid", std::string("MThd"));
  EXPECT_FALSE(g_SoundManager.LoadDatabaseSound(kSoundBgs, 1));
  EXPECT_EQ(located(ErrorLog()), 1u) << ErrorLog();
}

TEST_F(Commands, AnEffectStillPlayingWhenItsRowIsReusedIsStoppedWithTheOthers) {
  // Filling every spare row makes the next request come back to kRows. Only that row names a.wav,
  // so its reuse leaves no spare row with the handle that is playing.
  for (int i = 0; i < kSpareSoundRows; ++i) Request(kSoundSe, i == 0 ? "a.wav" : "b.wav");
  g_SoundManager.Play(kSoundSe, kRows, 0, 0, 0);
  Updates(1);
  const int32_t first = Handle(kSoundSe, kRows);
  ASSERT_TRUE(Playing(first));
  EXPECT_EQ(Request(kSoundSe, "b.wav"), kRows);
  // The row now has b.wav's handle, so this list is what lets StopSoundEffects still reach the old
  // one.
  EXPECT_EQ(g_SoundManager.displacedSe, std::vector<int32_t>{first});
  g_SoundManager.StopSoundEffects(0);
  EXPECT_FALSE(Playing(first));
  EXPECT_TRUE(g_SoundManager.displacedSe.empty());
}

TEST_F(Commands, AStartPositionLoadsTheFileAnewAndLetsTheOldCopyFadeOut) {
  const int32_t row = Request(kSoundBgm, "a.wav");
  g_SoundManager.Play(kSoundBgm, row, 0, 0, -1);
  Updates(2);
  const int32_t old = g_SoundManager.curBgmHandle;
  // Without a start position this would only ramp the playing track. With 1000 ms it gets a row
  // and a second handle, despite the cached one.
  const int32_t again = Request(kSoundBgm, "a.wav", 10, 100, 100, 1000);
  ASSERT_GE(again, kRows);
  EXPECT_NE(Handle(kSoundBgm, again), old);
  EXPECT_TRUE(Playing(old));
  g_SoundManager.Play(kSoundBgm, again, 10, 1000, -1);
  EXPECT_GE(ReZev::GetSoundMemCurrentTime(g_SoundManager.curBgmHandle), 1000);
  // Twelve updates outlast the fade of 10, after which the old copy is deleted and not merely
  // silent.
  Updates(12);
  EXPECT_TRUE(Deleted(old));
}

TEST_F(Commands, LoopTagsAreReadFromTheFirstThousandBytes) {
  // Puts the tags at an exact offset after blanks and ends them with a byte that is not a digit.
  const auto image = [](size_t at, const std::string& tags) {
    std::string text(at, ' ');
    text += tags;
    return test::ToBytes(text + "\x01");
  };
  struct Case {
    size_t at;
    std::string tags;
    int32_t point, end;  // 0: not recorded
  };
  // The end is start plus length, 100 + 50 = 150, with a missing start taken as 0. The last of
  // repeated tags wins. A tag beginning at byte 999 is read whole, one at 1000 is not. A start too
  // large for int32_t is dropped, leaving 0 + 5 = 5, and an end that would overflow is not
  // recorded.
  const Case cases[] = {
      {20, "LOOPSTART=100 LOOPLENGTH=50", 100, 150},
      {20, "LOOPLENGTH=50", 0, 50},
      {20, "LOOPSTART=7 LOOPSTART=9", 9, 0},
      {999, "LOOPSTART=12", 12, 0},
      {1000, "LOOPSTART=12", 0, 0},
      {20, "LOOPSTART=99999999999 LOOPLENGTH=5", 0, 5},
      {20, "LOOPSTART=2147483647 LOOPLENGTH=1", 2147483647, 0},
      {20, "LOOPSTAR=5 LOOPLENGTH=x", 0, 0},
  };
  // Each case gets a handle of its own, so values recorded by an earlier case cannot show up in a
  // later one.
  int32_t handle = 100;
  for (const Case& c : cases) {
    g_SoundManager.ReadLoopTags(++handle, image(c.at, c.tags));
    EXPECT_EQ(g_SoundManager.loopPoint.contains(handle) ? g_SoundManager.loopPoint[handle] : 0, c.point) << c.tags;
    EXPECT_EQ(g_SoundManager.loopEnd.contains(handle) ? g_SoundManager.loopEnd[handle] : 0, c.end) << c.tags;
  }
}

TEST_F(Commands, AnOggLoopTagIsAppliedToTheBgm) {
  Tone("loop.ogg", 440, 1, "-c:a libvorbis -metadata LOOPSTART=11025 -metadata LOOPLENGTH=4410");
  const int32_t row = Request(kSoundBgm, "loop.ogg");
  const int32_t handle = Handle(kSoundBgm, row);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(g_SoundManager.loopPoint[handle], 11025);
  // 11025 + 4410 = 15435, in samples.
  EXPECT_EQ(g_SoundManager.loopEnd[handle], 15435);
  // BGM and BGS share their file cache.
  EXPECT_EQ(Request(kSoundBgs, "loop.ogg"), kRows);
  EXPECT_EQ(Handle(kSoundBgs, kRows), handle);
  // A deleted handle takes its loop values with it, for the next sound that gets the same handle value.
  (void)g_SoundManager.ReleaseIdleSounds(false);  // always true
  EXPECT_TRUE(Deleted(handle));
  EXPECT_FALSE(g_SoundManager.loopPoint.contains(handle));
  EXPECT_FALSE(g_SoundManager.loopEnd.contains(handle));
}

}  // namespace
