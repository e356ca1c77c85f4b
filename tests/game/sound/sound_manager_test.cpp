/*
 * Exercises loading, unloading, idle release and reset of the sound entries held by
 * g_SoundManager. A test writes a tone, points database rows at it, runs a call and then compares
 * the handle table, the current and previous track handles and the effect queue. Handles are
 * copied into locals before a call that may delete them, because the table entry is cleared along
 * with the sound.
 */
#include "game/sound/sound_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sound_fixture.h"

namespace {

using sound_test::GameSound;

// The setting works as two switches: 2 lets BGM and BGS load, 1 lets effects load, and 3 is both.
TEST_F(GameSound, TheSoundSettingDecidesWhichKindsLoad) {
  Tone("a.wav", 440, 0.2);
  for (const int kind : {kSoundBgm, kSoundBgs, kSoundSe}) SetRow(kind, 1, "a.wav");
  struct Case {
    int setting;
    bool music, effects;
  };
  // Reset opens each round so that a handle from the round before cannot pass for a fresh load:
  // setting 1 loads the effect, which setting 2 expects to be absent.
  for (const Case& c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, false}, Case{3, true, true}}) {
    (void)g_SoundManager.Reset();  // always 1
    g_GameSettings.se_and_bgm = c.setting;
    for (const int kind : {kSoundBgm, kSoundBgs, kSoundSe}) {
      // A kind that is switched off still reports success, so the handle is what shows whether a
      // load took place.
      EXPECT_TRUE(g_SoundManager.LoadDatabaseSound(kind, 1)) << c.setting << '/' << kind;
      const bool wanted = kind == kSoundSe ? c.effects : c.music;
      EXPECT_EQ(Handle(kind, 1) != 0, wanted) << c.setting << '/' << kind;
    }
  }
}

TEST_F(GameSound, ALoadedEntryIsNotReadAgainAndSpareRowsAreLeftToTheFileRoute) {
  Tone("a.wav", 440, 0.2);
  SetRow(kSoundSe, 0, "a.wav");
  SetRow(kSoundSe, sound_test::kRows, "a.wav");
  ASSERT_TRUE(g_SoundManager.LoadDatabaseSound(kSoundSe, 0));
  const int32_t handle = Handle(kSoundSe, 0);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(g_SoundManager.baseFrequency[handle], 22050);
  // With the file gone a second read would fail, so success with the same handle means the loaded
  // entry was reused.
  std::filesystem::remove("Data/a.wav");
  EXPECT_TRUE(g_SoundManager.LoadDatabaseSound(kSoundSe, 0));
  EXPECT_EQ(Handle(kSoundSe, 0), handle);
  // Row 4 is the first spare row. The call succeeds without giving it a handle, and it also
  // succeeds for an id of -1 and an unknown kind, while unloading an unknown kind is refused.
  EXPECT_TRUE(g_SoundManager.LoadDatabaseSound(kSoundSe, sound_test::kRows));
  EXPECT_EQ(Handle(kSoundSe, sound_test::kRows), 0);
  EXPECT_TRUE(g_SoundManager.LoadDatabaseSound(kSoundSe, -1));
  EXPECT_TRUE(g_SoundManager.LoadDatabaseSound(7, 0));
  EXPECT_FALSE(g_SoundManager.UnloadDatabaseSound(7, 0));
}

TEST_F(GameSound, AMissingOrEmptyNameAndMidiOnBgsOrSeGoToTheErrorScreen) {
  // The container is forced to WAV because ffmpeg would otherwise choose it from the extension.
  // The data is thus playable sound, and the MIDI refusals below depend on the name alone.
  Tone("town.MID", 440, 0.2, "-f wav");
  Tone("town.Mid", 440, 0.2, "-f wav");
  SetRow(kSoundBgm, 0, "");
  SetRow(kSoundBgm, 1, "gone.ogg");
  SetRow(kSoundBgs, 0, "town.MID");
  SetRow(kSoundSe, 0, "town.MID");
  SetRow(kSoundBgs, 1, "town.Mid");
  EXPECT_FALSE(g_SoundManager.LoadDatabaseSound(kSoundBgm, 0));
  EXPECT_FALSE(g_SoundManager.LoadDatabaseSound(kSoundBgm, 1));
  EXPECT_FALSE(g_SoundManager.LoadDatabaseSound(kSoundBgs, 0));
  EXPECT_FALSE(g_SoundManager.LoadDatabaseSound(kSoundSe, 0));
  // Taken before town.Mid is loaded, so the comparison further down shows that this last load
  // logged no error.
  const std::string logged = ErrorLog();
  EXPECT_NE(logged.find("1-0. Check file name"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Data/gone.ogg"), std::string::npos) << logged;
  EXPECT_NE(logged.find("MIDI set as BGS\r\ntown.MID"), std::string::npos) << logged;
  EXPECT_NE(logged.find("SE set as MIDI\r\ntown.MID"), std::string::npos) << logged;
  // Only ".mid" and ".MID" are caught; other spellings are plain sounds (this one happens to decode).
  EXPECT_TRUE(g_SoundManager.LoadDatabaseSound(kSoundBgs, 1));
  EXPECT_EQ(logged, ErrorLog());
  for (const int kind : {kSoundBgm, kSoundBgs, kSoundSe}) EXPECT_EQ(Handle(kind, 0), 0);
}

TEST_F(GameSound, UnloadingRefusesTheCurrentTrackAndNoId) {
  Tone("a.wav", 440, 1);
  SetRow(kSoundBgm, 0, "a.wav");
  SetRow(kSoundBgm, 1, "a.wav");
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  ASSERT_TRUE(g_SoundManager.LoadDatabaseSound(kSoundBgm, 1));
  const int32_t other = Handle(kSoundBgm, 1);
  EXPECT_FALSE(g_SoundManager.UnloadDatabaseSound(kSoundBgm, 0));
  EXPECT_FALSE(g_SoundManager.UnloadDatabaseSound(kSoundBgm, -1));
  EXPECT_TRUE(Playing(Handle(kSoundBgm, 0)));
  EXPECT_TRUE(g_SoundManager.UnloadDatabaseSound(kSoundBgm, 1));
  EXPECT_TRUE(Deleted(other));
  EXPECT_EQ(Handle(kSoundBgm, 1), 0);
  g_SoundManager.ReleaseSoundHandle(kSoundBgm, Handle(kSoundBgm, 0));
  EXPECT_TRUE(Playing(Handle(kSoundBgm, 0)));
}

TEST_F(GameSound, UnloadingATrackThatFadesOutOrAWaitingEffectLeavesNoReferenceToIt) {
  Tone("a.wav", 440, 1);
  for (const int kind : {kSoundBgm, kSoundBgs, kSoundSe}) {
    SetRow(kind, 0, "a.wav");
    SetRow(kind, 1, "a.wav");
  }
  for (const int kind : {kSoundBgm, kSoundBgs}) {
    g_SoundManager.Play(kind, 0, 0, 0, -1);
    g_SoundManager.Play(kind, 1, 30, 0, -1);  // row 0 now fades out
  }
  g_SoundManager.Play(kSoundSe, 0, 30, 0, 0);  // waits 30 ticks
  const int32_t bgm = Handle(kSoundBgm, 0), bgs = Handle(kSoundBgs, 0);
  ASSERT_EQ(g_SoundManager.prevBgmHandle, bgm);
  ASSERT_EQ(g_SoundManager.prevBgsHandle, bgs);
  // Unloading must also clear the previous-track handles and drop the queued effect, or later
  // updates would go on fading or start a deleted handle.
  for (const int kind : {kSoundBgm, kSoundBgs, kSoundSe}) EXPECT_TRUE(g_SoundManager.UnloadDatabaseSound(kind, 0));
  EXPECT_TRUE(Deleted(bgm) && Deleted(bgs));
  EXPECT_EQ(g_SoundManager.prevBgmHandle, 0);
  EXPECT_EQ(g_SoundManager.prevBgsHandle, 0);
  EXPECT_TRUE(g_SoundManager.seQueue.empty());
  // The new tracks fade in undisturbed.
  Updates(32);
  // A fade of 30 counts from 31 down to 0 and then goes idle, so 32 updates take both new tracks
  // past its end.
  EXPECT_TRUE(Playing(g_SoundManager.curBgmHandle) && Playing(g_SoundManager.curBgsHandle));
}

TEST_F(GameSound, ReleasingIdleSoundsKeepsWhatPlaysOrWaits) {
  Tone("long.wav", 440, 2);
  for (const int kind : {kSoundBgm, kSoundBgs, kSoundSe}) {
    SetRow(kind, 0, "long.wav");
    SetRow(kind, 1, "long.wav");
  }
  g_SoundManager.Play(kSoundBgm, 0, 0, 0, -1);
  g_SoundManager.Play(kSoundSe, 0, 30, 0, 0);  // queued, not yet playing
  for (const int kind : {kSoundBgm, kSoundBgs, kSoundSe}) ASSERT_TRUE(g_SoundManager.LoadDatabaseSound(kind, 1));
  const int32_t bgm = Handle(kSoundBgm, 0), queued = Handle(kSoundSe, 0);
  const int32_t idle[] = {Handle(kSoundBgm, 1), Handle(kSoundBgs, 1), Handle(kSoundSe, 1)};
  EXPECT_TRUE(g_SoundManager.ReleaseIdleSounds(false));
  EXPECT_TRUE(Playing(bgm));
  // The effect is silent while it waits, so it is checked for not being deleted rather than for
  // playing.
  EXPECT_FALSE(Deleted(queued));
  for (const int32_t handle : idle) EXPECT_TRUE(Deleted(handle));
  EXPECT_EQ(Handle(kSoundBgm, 1), 0);

  g_SoundManager.Play(kSoundSe, 1, 30, 0, 5);  // a grouped effect waits as a duplicate
  ASSERT_EQ(g_SoundManager.seQueue.size(), 2u);
  // A group other than 0 queues its own copy of the sound, so this handle is found in the queue
  // and not in the table.
  const int32_t duplicate = g_SoundManager.seQueue.back().handle;
  EXPECT_TRUE(g_SoundManager.ReleaseIdleSounds(true));
  EXPECT_TRUE(Deleted(bgm));
  EXPECT_TRUE(Deleted(queued));
  EXPECT_TRUE(Deleted(duplicate));
  EXPECT_TRUE(g_SoundManager.seQueue.empty());
}

TEST_F(GameSound, ResetAndTheShellsRebuildReturnEverythingToTheStart) {
  Tone("a.wav", 440, 1);
  SetRow(kSoundBgm, 0, "a.wav");
  SetRow(kSoundBgs, 0, "a.wav");
  g_SoundManager.Play(kSoundBgm, 0, 10, 0, -1);
  g_SoundManager.Play(kSoundBgs, 0, 10, 0, -1);
  // A sound requested by file name goes into the file cache, which gives Reset something to empty
  // there besides the database entries.
  ASSERT_GE(g_SoundManager.ExecuteSoundCommand(kSoundSe, 0, 0, 100, 100, 0, "a.wav"), 0);
  const int32_t bgm = g_SoundManager.curBgmHandle;
  EXPECT_EQ(g_SoundManager.Reset(), 1);
  EXPECT_TRUE(Deleted(bgm));
  EXPECT_EQ(g_SoundManager.curBgmHandle, 0);
  EXPECT_EQ(g_SoundManager.bgmFadeLeft, -1);
  EXPECT_EQ(g_SoundManager.bgmVolume, 100);
  EXPECT_FALSE(g_SoundManager.midiReady);
  EXPECT_TRUE(SoundFileCache()[0].empty() && SoundFileCache()[1].empty());
  EXPECT_EQ(g_SoundManager.bgmIsMidi.size(), size_t{sound_test::kRows + kSpareSoundRows + 20});

  // The shell's rebuild at a reset: a fresh manager is copied in, and the temporary deletes every sound.
  ASSERT_GE(g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "a.wav"), 0);
  g_SoundManager = Game_SoundManager{};
  EXPECT_TRUE(SoundFileCache()[0].empty());
  // The assigned manager has no lists yet, so InitSoundLists has to follow before the sizes are
  // right again: 4 rows, 10 spare rows and 20 more make 34.
  EXPECT_TRUE(g_SoundManager.bgmIsMidi.empty());
  EXPECT_EQ(g_SoundManager.InitSoundLists(), 1);
  EXPECT_EQ(g_SoundManager.bgmIsMidi.size(), size_t{sound_test::kRows + kSpareSoundRows + 20});
}

}  // namespace
