/*
 * Checks what is heard after a play, stop or volume request: fades, effect delays, tags, tempo and
 * the values shown to scripts. Time is stepped by hand, since fades and delays move when
 * UpdateFades runs, by frames_per_update ticks a call. A fade of f ticks has a total of f + 1; its
 * first update shows the starting volume, the update that reaches 0 shows the target, and the
 * counter then rests at -1. Even a fade of 0 therefore needs two updates to settle, which is why
 * many tests call Updates(2) first. Sound itself runs in real time, so tests that wait for it to
 * end or record it sleep.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/script/event_interpreter.h"
#include "game/state/variable_store.h"
#include "library/sound/sound_output.h"
#include "sound_fixture.h"
#include "support/tone.h"

namespace {

using sound_test::GameSound;

// Adds tones and rows to the base fixture. The 2 second tones outlast the stepped updates, while
// the 0.05 second blip is over within a short sleep. Row 3 of each kind keeps its empty file name
// for tests that need a row without a sound.
class Playback : public GameSound {
 protected:
  void SetUp() override {
    // The base must run first: it starts the sound system and builds the database that SetRow
    // writes into.
    GameSound::SetUp();
    Tone("a.wav", 440, 2);
    Tone("b.wav", 660, 2);
    Tone("blip.wav", 880, 0.05);
    SetRow(kSoundBgm, 0, "a.wav");
    SetRow(kSoundBgm, 1, "b.wav", 50, 150);
    SetRow(kSoundBgm, 2, "a.wav");
    SetRow(kSoundBgs, 0, "a.wav");
    SetRow(kSoundBgs, 1, "b.wav", 1);
    SetRow(kSoundSe, 0, "blip.wav");
    SetRow(kSoundSe, 1, "blip.wav", 40, 200);
    SetRow(kSoundSe, 2, "a.wav");
  }

  /// The library volume of `handle` after each of `count` updates.
  static std::vector<int> VolumesOver(int32_t handle, int count) {
    // Element i is the volume after update i + 1. The updates move all channels and the effect
    // queue, not just the handle being read.
    std::vector<int> volumes;
    for (int i = 0; i < count; ++i) {
      g_SoundManager.UpdateFades();
      volumes.push_back(LibraryVolumeOf(handle));
    }
    return volumes;
  }
};

TEST_F(Playback, AFadeInRampsToTheTargetOnTheScaleOfTheDataVersion) {
  struct Case {
    uint16_t version;
    int master;
    std::vector<int> volumes;  // percent x 2.5 truncated, or the percent itself for old data
  };
  // A fade of 2 has a total of 3, so the share reached is 0, 33, 66 and 100 percent. At a master
  // of 50 the percentages are 0, 16, 33 and 50, which the 2.5 scale turns into 0, 40, 82 and 125.
  // Version 210 is the last one tested on the plain percent scale and 211 the first on the larger
  // one.
  for (const Case& c :
       {Case{250, 100, {0, 82, 165, 250}}, Case{211, 50, {0, 40, 82, 125}}, Case{210, 100, {0, 33, 66, 100}}}) {
    (void)g_SoundManager.Reset();  // always 1
    g_SystemState = Game_SystemState{};
    g_BasicGameData.version = c.version;
    g_SystemState.bgm_master_volume = c.master;
    g_SoundManager.Play(kSoundBgm, 0, 2, 0, -1);
    const int32_t handle = g_SoundManager.curBgmHandle;
    ASSERT_TRUE(Playing(handle));
    EXPECT_EQ(VolumesOver(handle, 4), c.volumes) << c.version;
    EXPECT_EQ(g_SoundManager.bgmFadeLeft, -1);
  }
}

TEST_F(Playback, TheEntrysTempoAndLoopAreAppliedAndShownToScripts) {
  g_SoundManager.Play(kSoundBgm, 1, 0, 0, -1);
  const int32_t handle = g_SoundManager.curBgmHandle;
  EXPECT_EQ(ReZev::GetSoundMemFrequency(handle), 22050 * 150 / 100);
  EXPECT_EQ(g_SystemState.current_bgm, 1);
  EXPECT_EQ(g_SystemState.current_bgm_file, "b.wav");
  EXPECT_EQ(g_SystemState.bgm_volume, 50);
  EXPECT_EQ(g_SystemState.bgm_tempo, 150);
  // This keeps the row's own volume, before the master volume is applied.
  EXPECT_EQ(CurrentBgmDbVolume, 50);
  Updates(2);
  EXPECT_EQ(LibraryVolumeOf(handle), 50 * 5 / 2);
}

TEST_F(Playback, TheSameBgmOnlyRefreshesItsVolumeUnlessAStartIsGiven) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  const int32_t handle = g_SoundManager.curBgmHandle;
  Updates(2);
  // A marker value: the second Play has to replace it with the row's volume, and a row volume of 0
  // counts as 100.
  CurrentBgmDbVolume = 7;
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  EXPECT_EQ(g_SoundManager.curBgmHandle, handle);
  EXPECT_EQ(g_SoundManager.bgmFadeLeft, -1);
  EXPECT_EQ(CurrentBgmDbVolume, 100);
  EXPECT_LT(ReZev::GetSoundMemCurrentTime(handle), 1000);
  // A start position, in milliseconds, makes even the current track jump there. 1500 lies inside
  // the 2 second tone.
  g_SoundManager.Play(kSoundBgm, 0, 0, 1500, -1);
  EXPECT_TRUE(Playing(handle));
  EXPECT_GE(ReZev::GetSoundMemCurrentTime(handle), 1500);
}

TEST_F(Playback, StoppingFadesOutAndReleasesTheTrack) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  Updates(2);
  const int32_t handle = g_SoundManager.curBgmHandle;
  g_SoundManager.Play(kSoundBgm, kNoSound, 60, 0, -1);
  EXPECT_EQ(g_SystemState.current_bgm, -1);
  EXPECT_EQ(g_SystemState.current_bgm_file, "");
  // The total is 61. Update 31 finds the counter at 31, giving 100 x 31 / 61 = 50 percent, or 125.
  // Update 61 finds it at 1, so the track still plays, and the next one reaches 0 and deletes it.
  const auto volumes = VolumesOver(handle, 61);
  EXPECT_EQ(volumes.front(), 250);
  EXPECT_EQ(volumes[30], (100 * 31 / 61) * 5 / 2);
  EXPECT_TRUE(Playing(handle));
  Updates(1);
  EXPECT_TRUE(Deleted(handle));
  EXPECT_EQ(Handle(kSoundBgm, 0), 0);
  EXPECT_EQ(g_SoundManager.bgmFadeLeft, -1);

  // Without a fade the handle of a database entry goes at once, and the channel settles in two updates.
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  const int32_t again = g_SoundManager.curBgmHandle;
  Updates(2);
  g_SoundManager.Play(kSoundBgm, kNoSound, 0, 0, -1);
  EXPECT_TRUE(Deleted(again));
  EXPECT_EQ(g_SoundManager.prevBgmHandle, 0);
  Updates(1);
  // The handle is already gone, yet the fade counter still runs through its two updates before the
  // channel is idle.
  EXPECT_NE(g_SoundManager.bgmFadeLeft, -1);
  Updates(1);
  EXPECT_EQ(g_SoundManager.bgmFadeLeft, -1);
}

TEST_F(Playback, ANewTrackCutsTheOneStillFadingOutUnlessItIsThatTrack) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  const int32_t a = g_SoundManager.curBgmHandle;
  g_SoundManager.Play(kSoundBgm, 1, 30, 0, -1);
  const int32_t b = g_SoundManager.curBgmHandle;
  Updates(5);
  EXPECT_EQ(g_SoundManager.prevBgmHandle, a);
  // There is one slot for a track that fades out. Going back to A swaps the two tracks, so B takes
  // the slot; the third track then needs it for A, and B is deleted in the middle of its fade.
  g_SoundManager.Play(kSoundBgm, 0, 30, 0, -1);  // back to A while it fades out: A goes on
  EXPECT_TRUE(Playing(a));
  EXPECT_EQ(g_SoundManager.curBgmHandle, a);
  EXPECT_EQ(g_SoundManager.prevBgmHandle, b);
  Updates(5);
  g_SoundManager.Play(kSoundBgm, 2, 30, 0, -1);  // a third track cuts B
  EXPECT_TRUE(Deleted(b));
  EXPECT_EQ(g_SoundManager.prevBgmHandle, a);
}

TEST_F(Playback, TheBgsTargetIsAtLeastOneAndTheSoundSettingOnlyRecordsIds) {
  g_SystemState.bgs_master_volume = 10;
  g_SoundManager.Play(kSoundBgs, 1, 0, 0, -1);
  // 1 percent under a master of 10 would truncate to 0, so the target is held at 1.
  EXPECT_EQ(g_SoundManager.bgsVolume, 1);
  EXPECT_EQ(g_SystemState.bgs_volume, 1);

  g_GameSettings.se_and_bgm = 1;
  // With music switched off the id is still recorded, but nothing is loaded, so the missing file
  // name of row 3 does not matter.
  g_SoundManager.Play(kSoundBgm, 3, 0, 0, -1);
  EXPECT_EQ(g_SystemState.current_bgm, 3);
  EXPECT_EQ(g_SoundManager.curBgmHandle, 0);
  EXPECT_EQ(Handle(kSoundBgm, 3), 0);
}

TEST_F(Playback, EffectsStartAfterTheirDelayAtTheirOwnVolumeAndRate) {
  g_SystemState.se_master_volume = 50;
  // For an effect the third argument is the delay, not a fade. Volume and rate are set when it is
  // queued: 40 percent of 50 is 20, or 50 for the library, and a tempo of 200 doubles the rate.
  g_SoundManager.Play(kSoundSe, 1, 3, 0, 0);
  const int32_t handle = Handle(kSoundSe, 1);
  EXPECT_EQ(LibraryVolumeOf(handle), (40 * 50 / 100) * 5 / 2);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(handle), 22050 * 2);
  // The delay goes 3, 2, 1, 0, so the sound starts in the fourth update. After that -1 marks the
  // entry as started.
  Updates(3);
  EXPECT_FALSE(Playing(handle));
  Updates(1);
  EXPECT_TRUE(Playing(handle));
  EXPECT_EQ(g_SoundManager.seQueue.at(0).delay, -1);

  g_SystemState.se_master_volume = 0;
  // An effect that a master volume of 0 would silence is not queued, so the count stays at the one
  // entry from before.
  g_SoundManager.Play(kSoundSe, 0, 0, 0, 0);
  EXPECT_EQ(g_SoundManager.seQueue.size(), 1u);
}

TEST_F(Playback, AtThirtyFramesASecondFadesAndDelaysCountTwoTicksAnUpdate) {
  g_GameSettings.frames_per_update = 2;
  // The totals are odd on purpose of the check: stepping by two from 1 is held at 0 and does not
  // skip to -1, the idle value, so the final volume is still applied and the effect still starts.
  g_SoundManager.Play(kSoundBgm, 0, 4, 0, -1);
  g_SoundManager.Play(kSoundSe, 2, 3, 0, 0);
  const int32_t effect = Handle(kSoundSe, 2), track = g_SoundManager.curBgmHandle;
  // Fade counters 5, 3, 1, 0: (T - L) x 100 / T on the way, the target at the end. The effect's delay goes
  // 3, 1, 0, so it starts in the third update.
  EXPECT_EQ(VolumesOver(track, 2), (std::vector<int>{0, 40 * 5 / 2}));
  EXPECT_FALSE(Playing(effect));
  EXPECT_EQ(VolumesOver(track, 2), (std::vector<int>{80 * 5 / 2, 250}));
  EXPECT_EQ(g_SoundManager.bgmFadeLeft, -1);
  EXPECT_TRUE(Playing(effect));
  EXPECT_EQ(g_SoundManager.seQueue.at(0).delay, -1);
}

TEST_F(Playback, TaggedEffectsPlayAsDuplicatesAndStopByTag) {
  // The last argument is the tag. A tag other than 0 gives each play a copy of its own, so the
  // same row can overlap itself, while tag 0 uses the row's own handle.
  g_SoundManager.Play(kSoundSe, 2, 0, 0, 5);
  g_SoundManager.Play(kSoundSe, 2, 0, 0, 5);
  g_SoundManager.Play(kSoundSe, 2, 0, 0, 0);
  ASSERT_EQ(g_SoundManager.seQueue.size(), 3u);
  const int32_t first = g_SoundManager.seQueue[0].handle, second = g_SoundManager.seQueue[1].handle;
  const int32_t own = Handle(kSoundSe, 2);
  EXPECT_NE(first, second);
  EXPECT_NE(first, own);
  EXPECT_EQ(g_SoundManager.seQueue[2].handle, own);
  Updates(1);
  EXPECT_TRUE(Playing(first) && Playing(second) && Playing(own));
  g_SoundManager.StopSoundEffects(7);
  EXPECT_TRUE(Playing(first) && Playing(second));
  g_SoundManager.StopSoundEffects(5);
  EXPECT_TRUE(Deleted(first) && Deleted(second));
  EXPECT_TRUE(Playing(own));
  ASSERT_EQ(g_SoundManager.seQueue.size(), 1u);
  // Stopping the tag 0 effect silences the row's handle but leaves it loaded, whereas the tagged
  // copies above were deleted.
  g_SoundManager.StopSoundEffects(0);
  EXPECT_TRUE(g_SoundManager.seQueue.empty());
  EXPECT_FALSE(Playing(own));
  EXPECT_FALSE(Deleted(own));
}

TEST_F(Playback, ADelayedStopEndsItsTagAndHoldsBackTheEntriesBehindIt) {
  g_SoundManager.Play(kSoundSe, 2, 0, 0, 4);
  // A stop with a delay waits in the queue like a play. It and the play behind it both fall due in
  // the fourth update, but the stop is carried out first and the play has to wait for the fifth.
  g_SoundManager.Play(kSoundSe, kNoSound, 3, 0, 4);
  g_SoundManager.Play(kSoundSe, 2, 3, 0, 9);
  const int32_t stopped = g_SoundManager.seQueue[0].handle, behind = g_SoundManager.seQueue[2].handle;
  Updates(3);
  EXPECT_TRUE(Playing(stopped));
  Updates(1);
  EXPECT_TRUE(Deleted(stopped));
  // The stop removes itself together with the entries of its tag, which leaves the play with tag
  // 9.
  ASSERT_EQ(g_SoundManager.seQueue.size(), 1u);
  EXPECT_FALSE(Playing(behind));
  Updates(1);
  EXPECT_TRUE(Playing(behind));

  g_SoundManager.Play(kSoundSe, kNoSound, 0, 0, -1);  // no delay: everything stops at once
  EXPECT_TRUE(g_SoundManager.seQueue.empty());
  EXPECT_TRUE(Deleted(behind));
}

TEST_F(Playback, FinishedEffectsAreReleasedOnlyWhenNoQueuedPlayNeedsThem) {
  g_SoundManager.Play(kSoundSe, 0, 0, 0, 0);
  g_SoundManager.Play(kSoundSe, 0, 20, 0, 0);  // the same row's handle, queued behind
  const int32_t handle = Handle(kSoundSe, 0);
  Updates(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first play has ended
  // This update drops the finished entry. The handle has to survive, because the second entry,
  // still counting down, would otherwise start a deleted sound.
  Updates(1);
  EXPECT_EQ(g_SoundManager.seQueue.size(), 1u);
  EXPECT_FALSE(Deleted(handle));
  // The second play starts in its 21st update, and 23 have run by now. Stepping them takes almost
  // no real time, so the blip is still sounding.
  Updates(20);
  EXPECT_TRUE(Playing(handle));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Updates(1);
  EXPECT_TRUE(g_SoundManager.seQueue.empty());
  EXPECT_TRUE(Deleted(handle));  // the next play loads it again
  EXPECT_EQ(Handle(kSoundSe, 0), 0);
}

TEST_F(Playback, ChoiceSoundsPlayOnlyForRowsWithAFile) {
  PlaySoundEffectIfSet(-1);
  // Row 3 exists but has no file name, so it is passed over just like the id -1.
  PlaySoundEffectIfSet(3);
  EXPECT_TRUE(g_SoundManager.seQueue.empty());
  PlaySoundEffectIfSet(0);
  EXPECT_EQ(g_SoundManager.seQueue.size(), 1u);
}

// The same changes as a script makes them, through the system values: each reaches the playing track.
TEST_F(Playback, ScriptsWritingTheSoundValuesMoveThePlayingTrack) {
  // Connects the variable store to the sound manager, so that the writes below reach the playing
  // track.
  InstallSoundSources();
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  const int32_t handle = g_SoundManager.curBgmHandle;
  Updates(2);
  g_VariableStore.SetNumber(call_id::kSystem + kSysBgmVolume, 40);
  EXPECT_EQ(VolumesOver(handle, 4).back(), 40 * 5 / 2);
  g_VariableStore.SetNumber(call_id::kSystem + kSysBgmMasterVolume, 50);
  EXPECT_EQ(VolumesOver(handle, 1), std::vector<int>{50 * 5 / 2});
  g_VariableStore.SetNumber(call_id::kSystem + kSysBgmTempo, 50);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(handle), 22050 / 2);
  // The store is global and the fixture does not reset it, so the hook is removed by hand to keep
  // it out of later tests.
  g_VariableStore.sources.sound_changed = {};
}

TEST_F(Playback, ScriptsAndTheMapMoveThePlayingTracksVolume) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  const int32_t handle = g_SoundManager.curBgmHandle;
  Updates(2);
  g_SoundManager.SetTrackVolume(kSoundBgm, 40);
  // A new track volume is blended over a total of 3, each share truncated by itself: 100, then 66
  // + 13 = 79, then 33 + 26 = 59, then 40 percent.
  EXPECT_EQ(VolumesOver(handle, 4),
            (std::vector<int>{250, (100 * 2 / 3 + 40 / 3) * 5 / 2, (100 / 3 + 40 * 2 / 3) * 5 / 2, 40 * 5 / 2}));
  g_SystemState.bgm_master_volume = 50;
  g_SoundManager.ApplyMasterVolume(kSoundBgm, 50);
  // The result is 50 percent and not 20: the 40 set by SetTrackVolume no longer counts once the
  // master volume is applied.
  EXPECT_EQ(VolumesOver(handle, 1), std::vector<int>{50 * 5 / 2});
  g_SoundManager.SetMapVolume(kSoundBgm, 80);
  // The map volume replaces the entry's own volume: 80 under a master of 50 gives 40 percent,
  // reached in the second update.
  EXPECT_EQ(VolumesOver(handle, 2), (std::vector<int>{50 * 5 / 2, 40 * 5 / 2}));
  EXPECT_EQ(CurrentBgmDbVolume, 80);
  g_SoundManager.SetTrackTempo(kSoundBgm, 50);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(handle), 22050 / 2);
}

}  // namespace

namespace {

TEST_F(Playback, AFadeOfMinusOneStillTakesOneTick) {
  g_SoundManager.Play(kSoundBgm, 0, -1, 0, -1);
  // One more than -1 would be a total of 0, and the fade divides by its total, so the total is
  // held at 1 or more. The -5 below meets the same limit.
  EXPECT_EQ(g_SoundManager.bgmFadeTotal, 1);
  EXPECT_EQ(VolumesOver(g_SoundManager.curBgmHandle, 2), (std::vector<int>{0, 250}));
  g_SoundManager.Play(kSoundBgs, 0, -5, 0, -1);
  EXPECT_EQ(g_SoundManager.bgsFadeTotal, 1);
}

TEST_F(Playback, TheLongestFadeTakesItsTimeOnEveryRoad) {
  // Play, a stop, and a request by file name for the track that plays: INT32_MAX ticks never wrap to one tick.
  g_SoundManager.Play(kSoundBgm, 0, INT32_MAX, 0, -1);
  EXPECT_EQ(g_SoundManager.bgmFadeTotal, INT32_MAX);
  // Three ticks out of INT32_MAX are far below one percent and truncate to 0. A total that had
  // wrapped or been cut to 1 would show 250 in the second update.
  EXPECT_EQ(VolumesOver(g_SoundManager.curBgmHandle, 3), (std::vector<int>{0, 0, 0}));
  g_SoundManager.Play(kSoundBgs, 0, 0, 0, -1);
  Updates(2);
  g_SoundManager.Play(kSoundBgs, kNoSound, INT32_MAX, 0, -1);
  EXPECT_EQ(g_SoundManager.bgsFadeLeft, INT32_MAX);
  const int32_t row = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "b.wav");
  g_SoundManager.Play(kSoundBgm, row, 0, 0, -1);
  Updates(2);
  // The requested file is already playing, so the call starts the volume change toward 50 itself
  // and returns kNothingToPlay instead of a row.
  EXPECT_EQ(g_SoundManager.ExecuteSoundCommand(kSoundBgm, INT32_MAX, 0, 50, 100, 0, "b.wav"), kNothingToPlay);
  EXPECT_EQ(g_SoundManager.bgmFadeTotal, INT32_MAX);
  // From the second update on the old volume's share is just under 100 percent and truncates to
  // 99, while the new one's is still 0, giving 247.
  for (const int volume : VolumesOver(g_SoundManager.curBgmHandle, 3)) EXPECT_GE(volume, 99 * 5 / 2);  // 99 % truncated
}

TEST_F(Playback, TheLargestVolumesAndTemposAScriptCanWriteStayLoudAndFast) {
  // A volume of INT32_MAX under a master of 1000 % is held at the top, not wrapped round to silence; so is the tempo.
  g_SystemState.bgm_master_volume = 1000;
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  Updates(2);
  const int32_t handle = g_SoundManager.curBgmHandle;
  g_SoundManager.SetTrackVolume(kSoundBgm, INT32_MAX);
  Updates(5);
  // Read directly, since LibraryVolumeOf searches no further than 255. A reading of 10000 is full
  // volume, so a larger one means amplification.
  EXPECT_GT(ReZev::GetSoundMemChannelVolume(0, handle), 10000);
  g_SoundManager.SetTrackTempo(kSoundBgm, INT32_MAX);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(handle), INT32_MAX);
}

TEST_F(Playback, AVolumeAbove100PercentIsLouderThanFull) {
  // 150 % reaches the library as 150 x 2.5 = 375, which amplifies: +0.837 dB on the library's curve.
  SetRow(kSoundSe, 3, "blip.wav", 150);
  g_SoundManager.Play(kSoundSe, 3, 0, 0, 0);
  // The logarithm of 375 / 255 is about 0.1675, and 5000 times that truncates to 837, so the
  // expected reading is 10837.
  const int expected = static_cast<int>(std::log10(375.0 / 255.0) * 50 * 100);
  EXPECT_EQ(ReZev::GetSoundMemChannelVolume(0, Handle(kSoundSe, 3)), 10000 + expected);
}

TEST_F(Playback, AMidiFileNamedForARowBelowZeroRegistersNothing) {
  std::filesystem::create_directories("Data");
  test::WriteFile("Data/song.mid", "MThd");
  MidiPlayerEntryPoints.add_list_from_memory = [](const std::byte*, int32_t, int32_t, int32_t) { return false; };
  // The row id is the index into this list, so -1 would fall in front of its first element.
  // Comparing the whole list shows that no other row was touched either.
  const std::vector<int32_t> before = g_SoundManager.bgmIsMidi;
  g_SoundManager.PlayFile(kSoundBgm, -1, "song.mid");
  EXPECT_EQ(g_SoundManager.bgmIsMidi, before);
  g_SoundManager.PlayFile(kSoundBgm, 2, "song.mid");
  EXPECT_EQ(g_SoundManager.bgmIsMidi.at(2), -1);  // the player refused it
}

TEST_F(Playback, AFailedLoadKeepsThePlayingTrackAtTheNewVolumeUnderTheMaster) {
  SetRow(kSoundBgm, 3, "gone.wav", 80);
  SetRow(kSoundBgs, 3, "gone.wav", 60);
  g_SystemState.bgm_master_volume = 50;
  g_SystemState.bgs_master_volume = 50;
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  g_SoundManager.Play(kSoundBgs, 0, 0, 0, -1);
  Updates(2);
  const int32_t bgm = g_SoundManager.curBgmHandle, bgs = g_SoundManager.curBgsHandle;
  // The load of row 3 fails, but the request still counts as a volume change for the track that
  // goes on playing, with a fade total of 2.
  g_SoundManager.Play(kSoundBgm, 3, 1, 0, -1);
  g_SoundManager.Play(kSoundBgs, 3, 1, 0, -1);
  EXPECT_EQ(g_SoundManager.curBgmHandle, bgm);
  EXPECT_EQ(g_SystemState.bgm_volume, 80);
  // From where it was (50 % of the master) toward 80 % of it, without a dip to silence on the way.
  EXPECT_EQ(VolumesOver(bgm, 3), (std::vector<int>{50 * 5 / 2, (20 + 25) * 5 / 2, 40 * 5 / 2}));
  // The updates above moved the BGS as well, which has reached 60 x 50 / 100 = 30 percent.
  EXPECT_EQ(LibraryVolumeOf(bgs), 30 * 5 / 2);
  EXPECT_TRUE(Playing(bgm) && Playing(bgs));
}

TEST_F(Playback, ARowWithoutASoundStopsTheBgmByFadingTheOldTrackOut) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  Updates(2);
  const int32_t old = g_SoundManager.curBgmHandle;
  // The file does not exist yet at this point. The request still returns a row, and that row stays
  // without a sound.
  const int32_t row = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "broken.wav");
  test::WriteFile("Data/broken.wav", "RIFF");  // there now, but the request already recorded it as missing
  g_SoundManager.Play(kSoundBgm, row, 2, 0, -1);
  EXPECT_NE(ErrorLog().find("broken.wav"), std::string::npos);
  EXPECT_EQ(g_SystemState.current_bgm, -1);
  // The fade of 2 belongs to the old track: 100 percent, then 66, then 33, and the fourth update
  // deletes it.
  EXPECT_EQ(VolumesOver(old, 2), (std::vector<int>{250, 66 * 5 / 2}));
  Updates(2);
  EXPECT_TRUE(Deleted(old));
}

TEST_F(Playback, ATrackNamedByFileIsDeletedWhenStoppedWithoutFade) {
  for (const int kind : {kSoundBgm, kSoundBgs}) {
    const int32_t row = g_SoundManager.ExecuteSoundCommand(kind, 0, 0, 100, 100, 0, "b.wav");
    g_SoundManager.Play(kind, row, 0, 0, -1);
    Updates(2);
    const int32_t handle = kind == kSoundBgm ? g_SoundManager.curBgmHandle : g_SoundManager.curBgsHandle;
    ASSERT_TRUE(Playing(handle));
    g_SoundManager.Play(kind, kNoSound, 0, 0, -1);
    // Unlike a database entry, whose handle goes at the stop itself, a track named by file is let
    // go when its fade ends, so two updates are needed even without a fade.
    Updates(2);
    EXPECT_TRUE(Deleted(handle)) << kind;
    EXPECT_FALSE(SoundFileCache()[0].contains("Data/b.wav")) << kind;
  }
}

TEST_F(Playback, ATrackStoppedWithoutFadeKeepsItsTempoWhileItsFileStaysLoaded) {
  // 22,050 Hz at 150 %, by hand.
  constexpr int kFast = 22050 * 150 / 100;
  // Stopped and asked for again before the fade lets it go: the cached handle plays on at its tempo.
  int32_t row = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 150, 0, "b.wav");
  g_SoundManager.Play(kSoundBgm, row, 0, 0, -1);
  Updates(2);
  const int32_t handle = g_SoundManager.curBgmHandle;
  ASSERT_EQ(ReZev::GetSoundMemFrequency(handle), kFast);
  g_SoundManager.Play(kSoundBgm, kNoSound, 0, 0, -1);
  // No update runs between the stop and this request, so the file is still cached and the same
  // handle comes back.
  row = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 150, 0, "b.wav");
  g_SoundManager.Play(kSoundBgm, row, 0, 0, -1);
  ASSERT_EQ(g_SoundManager.curBgmHandle, handle);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(handle), kFast);

  // The same file as the background sound shares the handle: the music's stop leaves its rate alone.
  row = g_SoundManager.ExecuteSoundCommand(kSoundBgs, 0, 0, 100, 150, 0, "b.wav");
  g_SoundManager.Play(kSoundBgs, row, 0, 0, -1);
  ASSERT_EQ(g_SoundManager.curBgsHandle, handle);
  g_SoundManager.Play(kSoundBgm, kNoSound, 0, 0, -1);
  // These updates end the music's fade. The handle must outlive it, because the background sound
  // is still using it.
  Updates(2);
  g_SoundManager.SetTrackTempo(kSoundBgs, 50);
  // The tempo is taken from the file's own rate of 22050, not from the current 33075, so 50
  // percent gives 11025.
  EXPECT_EQ(ReZev::GetSoundMemFrequency(handle), 22050 * 50 / 100);
}

TEST_F(Playback, NothingToPlayIsNeverPlayedAndEveryIdBelowMinusOneStopsTheBgs) {
  // The file route answers "nothing to play" for the track that already plays: the script command plays nothing.
  Game_EventInterpreter interpreter;
  // Builds the script command that plays a.wav by name with a fade of 5. Each call must step on to
  // the next command, whether or not there was something to play.
  const auto by_file = [&interpreter](int32_t kind) {
    EventCommand command;
    command.numbers = {kCommandSoundByFile, kind, 5, 0, 100, 100, 0};
    command.strings = {"a.wav"};
    EXPECT_EQ(RunSoundCommand(interpreter, command), Game_EventInterpreter::Step::Next);
  };
  by_file(kSoundBgm);
  by_file(kSoundBgs);
  const int32_t bgm_row = g_SystemState.current_bgm, bgs_row = g_SystemState.current_bgs;
  const int32_t bgs = g_SoundManager.curBgsHandle;
  // Checked so that the comparisons below cannot pass by matching one "no sound" value with
  // another.
  ASSERT_GE(bgs_row, 0);
  ASSERT_NE(bgs, 0);
  Updates(3);
  by_file(kSoundBgs);
  by_file(kSoundBgm);
  EXPECT_EQ(g_SystemState.current_bgs, bgs_row);
  EXPECT_EQ(g_SystemState.current_bgm, bgm_row);
  EXPECT_EQ(g_SoundManager.curBgsHandle, bgs);
  // If the answer had been passed on to Play it would have stopped the BGS. Three updates are
  // enough for an unfaded stop to delete the handle, so the check after them would notice.
  Updates(3);
  EXPECT_TRUE(Playing(bgs));
  // By id, any id below -1 stops the BGS, that of the answer too, and is the BGM's current id; 65535 is "none".
  for (const int32_t id : {kNothingToPlay, -2}) {
    // Row 0 is started again in each round, so that there is a track for the id to stop.
    g_SoundManager.Play(kSoundBgs, 0, 0, 0, -1);
    g_SoundManager.Play(kSoundBgs, id, 0, 0, -1);
    EXPECT_EQ(g_SystemState.current_bgs, -1) << id;
    EXPECT_EQ(g_SoundManager.curBgsHandle, 0) << id;
    g_SoundManager.Play(kSoundBgm, id, 0, 0, -1);
    EXPECT_EQ(g_SystemState.current_bgm, id);
  }
  g_SoundManager.Play(kSoundBgm, kNoSound16, 0, 0, -1);
  EXPECT_EQ(g_SystemState.current_bgm, -1);
}

}  // namespace

namespace {

TEST_F(Playback, TheMusicIsHeardAndGoesQuietWhenStopped) {
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  Updates(2);
  const auto& output = ReZev::GetSoundOutputState().output_format;
  const uint64_t rate = output.format.nSamplesPerSec;
  // Leaves well over the half second of music that is analysed below.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  g_SoundManager.Play(kSoundBgm, kNoSound, 10, 0, -1);
  Updates(12);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // The format is copied before the sound system ends, because output refers to the library's own
  // state.
  const int channels = output.format.nChannels;
  const bool is_float = output.is_float;
  ASSERT_EQ(ReZev::EndSoundSystem(), 0);  // writes out what was played

  const auto left = is_float ? test::ChannelOf(test::ReadFloatSamples("played.raw"), channels, 0)
                             : test::ChannelOf(test::ReadInt16Samples("played.raw"), channels, 0);
  // The recording may open with silence, so the music is taken from the first sample above 0.01,
  // and the length check keeps the half second span inside the buffer.
  const auto first = test::FirstAbove(left, 0.01f);
  ASSERT_GE(first, 0);
  ASSERT_GT(left.size(), size_t(first) + rate);
  const std::span<const float> music{left.data() + first, rate / 2};
  EXPECT_NEAR(test::DominantFrequency(music, int(rate), 100, 2000), 440.0, 1.0);
  EXPECT_GT(test::Rms(music), 0.05);
  // The last quarter second lies within the 600 ms slept after the fade had ended, so it should be
  // silent.
  EXPECT_LT(test::Rms(std::span{left}.last(rate / 4)), 0.001);
}

}  // namespace
