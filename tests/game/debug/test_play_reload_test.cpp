// The sound side of the data reload: the map's music starts again even when it is the music that played before.
#include "game/debug/test_play_reload.h"

#include <gtest/gtest.h>

#include "game/sound/sound_fixture.h"

namespace {

using sound_test::GameSound;

class ReloadSound : public GameSound {};

TEST_F(ReloadSound, TheSameMusicStartsAgainAndTheSoundRowsAreCountedAgain) {
  Tone("theme.ogg", 440, 3.0);
  Tone("wind.ogg", 220, 3.0);
  SetRow(kSoundBgm, 1, "theme.ogg");
  SetRow(kSoundBgs, 2, "wind.ogg");
  g_SoundManager.Play(kSoundBgm, 1, 0, 0, -1);
  g_SoundManager.Play(kSoundBgs, 2, 0, 0, -1);
  Updates(2);
  const int32_t before = Handle(kSoundBgm, 1);
  ASSERT_TRUE(Playing(before));

  // The reloaded database has one more music row.
  auto& music = g_SystemDatabase.types[kSoundBgm + 1];
  music.rows.push_back(music.rows.back());
  StopAndResetGameSound();
  EXPECT_TRUE(Deleted(before));
  EXPECT_FALSE(Playing(Handle(kSoundBgs, 2)));
  EXPECT_EQ(SoundRowCount[kSoundBgm], sound_test::kRows + 1);
  EXPECT_EQ(SoundRowCount[kSoundBgs], sound_test::kRows);

  // The map asks for the same music as before: it plays from the start on a new handle.
  g_SoundManager.Play(kSoundBgm, 1, 0, 0, -1);
  Updates(2);
  const int32_t after = Handle(kSoundBgm, 1);
  EXPECT_NE(after, 0);
  EXPECT_TRUE(Playing(after));
}

}  // namespace
