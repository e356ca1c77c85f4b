#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/midi/song_timing.h"
#include "sound_fixture.h"
#include "support/paths.h"
#include "support/tone.h"

namespace {

using sound_test::GameSound;

/// The sample sounds, made once for all the checks of this program run.
class SampleSounds : public GameSound {
 protected:
  void SetUp() override {
    GameSound::SetUp();
    ASSERT_EQ(std::system((test::BuildPath("bin/zolt-sample-sound").string() + " Data").c_str()), 0);
  }
  /// What ffprobe says of the first audio stream: "rate|channels|frames".
  static std::string Probe(const std::string& file) {
    const std::string out = test::RunCommand(
        "ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels,duration_ts -of "
        "compact=p=0:nk=1 'Data/" +
        file + "'");
    return out.substr(0, out.find('\n'));
  }
  // The loop tags and seams of the themes; the effects' lengths and edges; the MIDI tune's length.
  void CheckThemes();
  void CheckEffects();
  void CheckTune();

  /// One channel as ffmpeg decodes it.
  static std::vector<float> Decoded(const std::string& file, int channel) {
    test::RunCommand("ffmpeg -nostdin -v error -y -i 'Data/" + file + "' -f f32le decoded.raw");
    const auto channels = std::stoi(Probe(file).substr(Probe(file).find('|') + 1));
    return test::ChannelOf(test::ReadFloatSamples("decoded.raw"), channels, channel);
  }
};

// One run of the generator serves every check, since it takes a few seconds.
TEST_F(SampleSounds, ThemesLoopSeamlesslyEffectsStartAndEndInSilenceAndTheTuneIsEightBars) {
  CheckThemes();
  CheckEffects();
  CheckTune();
}

void SampleSounds::CheckThemes() {
  for (const std::string file : {"BGM/village.ogg", "BGM/cave.ogg", "BGS/stream.ogg"}) {
    const int32_t row = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, file);
    const int32_t handle = Handle(kSoundBgm, row);
    ASSERT_NE(handle, 0) << file;
    const int32_t start = g_SoundManager.loopPoint.contains(handle) ? g_SoundManager.loopPoint[handle] : 0;
    const int32_t end = g_SoundManager.loopEnd[handle];
    const std::string probe = Probe(file);
    EXPECT_EQ(probe, "44100|2|" + std::to_string(end)) << file;  // the loop runs to the last sample
    EXPECT_GE(end - start, 44100 * 20) << file;
    for (const int channel : {0, 1}) {
      const auto samples = Decoded(file, channel);
      ASSERT_EQ(samples.size(), size_t(end)) << file;
      std::vector<float> steps;
      for (int32_t i = start; i + 1 < end; ++i) steps.push_back(std::abs(samples[i + 1] - samples[i]));
      std::ranges::sort(steps);
      const float usual = steps[steps.size() * 99 / 100];
      // Playing round, the last sample is followed by the loop's first; neither that nor the intro's end jumps.
      EXPECT_LE(std::abs(samples[start] - samples[end - 1]), usual) << file << ' ' << channel;
      if (start > 0) {
        EXPECT_LE(std::abs(samples[start] - samples[start - 1]), usual) << file << ' ' << channel;
      }
      EXPECT_LT(test::Peak(samples), 0.99) << file;
      EXPECT_GT(test::Rms(samples), 0.02) << file;
    }
  }
}

void SampleSounds::CheckEffects() {
  struct Case {
    const char* file;
    double longest;  // seconds
  };
  for (const Case& c : {Case{"SE/cursor.ogg", 0.2}, Case{"SE/confirm.ogg", 0.6}, Case{"SE/cancel.ogg", 0.5},
                        Case{"SE/door.ogg", 1.0}, Case{"SE/chime.ogg", 2.5}}) {
    const auto samples = Decoded(c.file, 0);
    ASSERT_FALSE(samples.empty()) << c.file;
    EXPECT_LE(samples.size(), size_t(c.longest * 44100)) << c.file;
    // Silence give or take the codec's trace of noise: no click at either end.
    EXPECT_LT(std::abs(samples.front()), 0.03) << c.file;
    EXPECT_LT(std::abs(samples.back()), 0.03) << c.file;
    EXPECT_GT(test::Peak(samples), 0.3) << c.file;
    EXPECT_LT(test::Peak(samples), 0.99) << c.file;
    EXPECT_GE(g_SoundManager.ExecuteSoundCommand(kSoundSe, 0, 0, 100, 100, 0, c.file), sound_test::kRows);
  }
  EXPECT_EQ(std::ranges::count(SoundFileCache()[1], 0, [](const auto& entry) { return entry.second; }), 0);
}

void SampleSounds::CheckTune() {
  const auto song = test::ReadFile("Data/BGM/tune.mid");
  const auto timing = platform::midi::SongTiming::Read(song);
  ASSERT_TRUE(timing);
  EXPECT_EQ(timing->TotalMs(), 8 * 4 * 600);  // a quarter at 100 bpm is 600 ms
  // The tune is registered with the player as a MIDI BGM.
  MidiAvailable = 1;
  const int32_t row = g_SoundManager.ExecuteSoundCommand(kSoundBgm, 0, 0, 100, 100, 0, "BGM/tune.mid");
  EXPECT_EQ(g_SoundManager.bgmIsMidi[row], 1);
}

}  // namespace
