/*
 * Runs the music handlers with no sequencer open, then starts the whole output with the
 * synthesizer chosen and reads the log it leaves. The path taken depends on midi_output_kind in
 * the shared SoundOutput().settings, so each test first resets those settings and then sets the
 * kind before it calls anything that reads it.
 */
#include "library/sound/sound_midi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "library/sound/sound_output_internal.h"
#include "output_fixture.h"
#include "support/files.h"

namespace ReZev {
namespace {

using MusicOutputTest = OutputChoiceTest;

struct Music {
  int32_t playing = 0;
  int32_t seen_playing = 0;
  MusicPlatformPart part{};

  // The fields are pointers into this object, so what one handler writes the next one sees, and
  // the Music has to outlive their use.
  MusicPlatformFields Fields() { return {&playing, &seen_playing, &part}; }
};

TEST_F(MusicOutputTest, WithNoSequencerOpenTheHandlersChangeNothing) {
  SoundOutput().settings = {};
  Music music;
  EXPECT_EQ(OnMidiMciNotify(), 0);
  EXPECT_EQ(GetMusicPlayingPlatform(music.Fields()), 0);
  EXPECT_EQ(StopMusicPlatform(music.Fields()), 0);
  EXPECT_EQ(UpdateMusicPlatform(music.Fields()), 0);
  EXPECT_EQ(ReleaseMusicPlatform(music.Fields()), 0);
  EXPECT_EQ(GetMusicPlayingPlatform(music.Fields()), 0);
  EXPECT_EQ(music.seen_playing, 0);

  // With kind 3 the same query returns -1 instead of 0.
  SoundOutput().settings.midi_output_kind = 3;
  EXPECT_EQ(GetMusicPlayingPlatform(music.Fields()), -1);
}

TEST_F(MusicOutputTest, SynthesizerKindOpensTheSystemMixedOutputWithIt) {
  // SDL's disk driver writes the sound to a file, so no audio device is needed. Both variables
  // must be set before the output starts, when SDL picks its driver.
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
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(UpdateMusicPlatform(music.Fields()), 0);
  EXPECT_EQ(music.seen_playing, 0);
  EXPECT_EQ(GetMusicPlayingPlatform(music.Fields()), 0);
  EXPECT_EQ(StopMusicPlatform(music.Fields()), 0);
  EXPECT_EQ(EndSoundOutput(), 0);
  EXPECT_EQ(IsSoundOutputReady(), 0);

  // The synthesizer's start lists its port and sets up the system-mixed output without starting one itself.
  const std::string log = test::ReadText("Log.txt");
  // The searches for expected lines begin here, so earlier log text cannot satisfy them.
  const size_t start = log.find("DirectSound8 の初期化を行います");
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_NE(log.find("Output port  Device0:SoundFont synthesizer (", start), std::string::npos) << log;
  EXPECT_NE(log.find("DirectSound デバイスを列挙します", start), std::string::npos) << log;
  // This line is there because EndSoundOutput ran before the log was read.
  EXPECT_NE(log.find("DirectSound の終了処理は正常に終了しました", start), std::string::npos) << log;
  // The text differs from the line found above by the missing 8, so that line cannot match it.
  EXPECT_EQ(log.find("DirectSound の初期化を行います"), std::string::npos) << log;
  EXPECT_EQ(log.find("WASAPI"), std::string::npos) << log;
}

}  // namespace
}  // namespace ReZev
