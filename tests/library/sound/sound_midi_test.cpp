#include "library/sound/sound_midi.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "library/sound/sound_output_internal.h"

namespace ReZev {
namespace {

struct Music {
  int32_t playing = 0;
  int32_t seen_playing = 0;
  MusicPlatformPart part{};

  MusicPlatformFields Fields() { return {&playing, &seen_playing, &part}; }
};

TEST(MusicOutput, WithNoSequencerOpenTheHandlersChangeNothing) {
  SoundOutput().settings = {};
  Music music;
  EXPECT_EQ(OnMidiMciNotify(), 0);
  EXPECT_EQ(GetMusicPlayingPlatform(music.Fields()), 0);
  EXPECT_EQ(StopMusicPlatform(music.Fields()), 0);
  EXPECT_EQ(UpdateMusicPlatform(music.Fields()), 0);
  EXPECT_EQ(ReleaseMusicPlatform(music.Fields()), 0);
  EXPECT_EQ(GetMusicPlayingPlatform(music.Fields()), 0);
  EXPECT_EQ(music.seen_playing, 0);

  SoundOutput().settings.midi_output_kind = 3;
  EXPECT_EQ(GetMusicPlayingPlatform(music.Fields()), -1);
}

TEST(MusicOutput, SynthesizerKindOpensTheSystemMixedOutputWithIt) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
  SoundOutput().settings = {};
  SoundOutput().settings.midi_output_kind = 1;
  ASSERT_EQ(StartSoundOutput(), 0);
  EXPECT_EQ(IsSoundOutputReady(), 1);
  EXPECT_EQ(GetSoundOutputState().own_mixing, 0);
  EXPECT_EQ(SoundOutput().settings.use_xaudio2, 0);

  // A music whose song never starts is never reported as playing.
  Music music;
  for (int frame = 0; frame < 3; ++frame) UpdateMusicPlatform(music.Fields());
  EXPECT_EQ(music.seen_playing, 0);
  EXPECT_EQ(GetMusicPlayingPlatform(music.Fields()), 0);
  EXPECT_EQ(StopMusicPlatform(music.Fields()), 0);
  EndSoundOutput();
  EXPECT_EQ(IsSoundOutputReady(), 0);
}

}  // namespace
}  // namespace ReZev
