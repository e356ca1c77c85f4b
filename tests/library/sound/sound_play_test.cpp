/*
 * These tests play generated waves through the real mixer and output, with SDL's disk driver
 * writing what would be heard into played.raw. Each test makes a wave with Ffmpeg, loads it from
 * its image or file, then drives the handle through the play, stop, volume and position calls. The
 * fixture starts the sound system before each test and ends it afterwards, so handles need not be
 * deleted one by one. Output runs on its own thread, so tests wait on its frame counters where
 * timing matters.
 */
#include "library/sound/sound_play.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "decoder_fixture.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_output_internal.h"
#include "library/window/message_queue.h"
#include "library/window/window_state.h"
#include "support/files.h"
#include "support/tone.h"

namespace {

using sound_test::Ffmpeg;

class SoundPlay : public testing::Test {
 protected:
  void SetUp() override {
    // SDL reads both variables when it opens the audio device, so they must be set before the
    // sound system starts. The last argument overwrites values already in the environment.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    ASSERT_EQ(ReZev::StartSoundSystem(), 0);
  }
  // The result is dropped because a test may have ended the system itself, as the first one does
  // to get its output file written.
  void TearDown() override { (void)ReZev::EndSoundSystem(); }  // ends what the test started

  /// What the output wrote, first channel, from the first sample that sounds.
  static std::vector<float> Played() {
    // The raw file has no header, so the channel count and sample type come from the output state,
    // which is read here after the system has ended.
    const auto& format = ReZev::GetSoundOutputState().output_format;
    const int channels = format.format.nChannels;
    std::vector<float> channel = format.is_float ? test::ChannelOf(test::ReadFloatSamples("played.raw"), channels, 0)
                                                 : test::ChannelOf(test::ReadInt16Samples("played.raw"), channels, 0);
    // Skips the silence written before the play began. A negative index means nothing sounded, and
    // the empty result then fails the caller's size check.
    const auto first = test::FirstAbove(channel, 0.01f);
    if (first < 0) return {};
    return {channel.begin() + first, channel.end()};
  }
};

TEST_F(SoundPlay, ADuplicatePlaysTheToneAtItsPitchAndLevelAfterTheOriginalIsGone) {
  Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=1' -c:a pcm_s16le tone.wav");
  const auto image = test::ReadFile("tone.wav");
  const auto original = ReZev::LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(original, -1);
  EXPECT_EQ(ReZev::GetSoundMemTotalSamples(original), 44100);
  EXPECT_EQ(ReZev::GetSoundMemTotalTime(original), 1000);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(original), 44100);
  const auto copy = ReZev::CloneSoundMem(original, 2);
  ASSERT_NE(copy, -1);
  EXPECT_EQ(ReZev::DeleteHandle(original), 0);
  // A deleted handle answers -1, which differs from 0 for a stopped sound and 1 for a playing one.
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(original), -1);

  ASSERT_EQ(ReZev::PlaySoundMemByType(copy, ReZev::kPlayLoop), 0);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(copy), 1);
  const uint64_t start = ReZev::SoundOutput().clock->frames.load();
  const uint64_t rate = ReZev::GetSoundOutputState().output_format.format.nSamplesPerSec;
  // One and a half seconds of output is longer than the one-second wave, so the loop must go
  // round, and a full second remains to measure once leading silence is cut.
  ASSERT_TRUE(sound_test::WaitUntil([&] { return ReZev::SoundOutput().clock->frames.load() >= start + rate * 3 / 2; }));
  EXPECT_EQ(ReZev::StopSoundMemPlay(copy), 0);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(copy), 0);
  ASSERT_EQ(ReZev::EndSoundSystem(), 0);  // writes out what was played

  const auto played = Played();
  ASSERT_GT(played.size(), 44100u);
  const std::span<const float> second{played.data(), 44100};
  EXPECT_NEAR(test::DominantFrequency(second, 44100, 100, 2000), 440.0, 1.0);
  // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
  EXPECT_NEAR(test::Rms(second), 0.5 / std::sqrt(2.0), 0.02);
}

TEST_F(SoundPlay, VolumeFollowsTheCurveAndPositionsStayInsideTheData) {
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=22050:duration=0.5' -c:a pcm_s16le short.wav");
  const auto image = test::ReadFile("short.wav");
  const auto sound = ReZev::LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  struct Case {
    int curve, volume, db;
  };
  // The db field is in hundredths of a decibel. Curve 0 gives 5000 * log10(volume / 255) and curve
  // 1 gives 1000 * log10(volume / 255), cut toward zero: for 128 that is -1496 and -299. Curve 0
  // at volume 1 would be about -12032 and is held at -10000, the same as volume 0.
  for (const auto& c : {Case{0, 255, 0}, Case{0, 128, -1496}, Case{0, 64, -3001}, Case{0, 1, -10000},
                        Case{1, 128, -299}, Case{1, 26, -991}, Case{1, 1, -2406}, Case{0, 0, -10000}}) {
    // The curve is set first so that the volume set next is converted by it.
    ASSERT_EQ(ReZev::SetSoundVolumeCurveFlag(c.curve), 0);
    ASSERT_EQ(ReZev::SetSoundMemVolume255(c.volume, sound), 0);
    EXPECT_EQ(ReZev::GetSoundMemChannelVolume(0, sound), c.db + 10000) << c.curve << ' ' << c.volume;
  }
  EXPECT_EQ(ReZev::SetSoundVolumeCurveFlag(0), 0);
  ASSERT_EQ(ReZev::SetSoundMemVolume10000(12000, sound), 0);  // Above full: amplifies.
  EXPECT_EQ(ReZev::GetSoundMemChannelVolume(3, sound), 12000);
  // Subtracting 10000 from this value in 32 bits would overflow, so it tests the conversion as
  // well as the lower limit.
  ASSERT_EQ(ReZev::SetSoundMemVolume10000(INT32_MIN, sound), 0);  // Far below silence is silence.
  EXPECT_EQ(ReZev::GetSoundMemChannelVolume(3, sound), 0);

  EXPECT_EQ(ReZev::SetSoundMemCurrentPosition(-2, sound), -1);
  // Half a second at 22050 Hz is 11025 mono frames of two bytes, so 22049 is the last byte inside
  // the data.
  EXPECT_EQ(ReZev::SetSoundMemCurrentPosition(22050, sound), -1);  // The data ends at byte 22050.
  // 97391572 ms is 2^32 + 1028 bytes in: past the data, however 32 bits would have it.
  EXPECT_EQ(ReZev::SetSoundMemPlayTimeMs(97'391'572, sound), -1);
  // Multiplying this time by the sample rate overflows 64 bits; it must still be refused.
  EXPECT_EQ(ReZev::SetSoundMemPlayTimeMs(INT64_MAX, sound), -1);
  ASSERT_EQ(ReZev::SetSoundMemPlayTimeMs(250, sound), 0);
  // 250 ms is 5512.5 frames, cut to 5512, or byte 11024. Converted back, 5512 frames are 249.98
  // ms, which is cut to 249.
  EXPECT_EQ(ReZev::GetSoundMemCurrentPosition(sound), 11024);
  EXPECT_EQ(ReZev::GetSoundMemCurrentTime(sound), 249);

  // An out-of-range pan is accepted and limited to -10000, not refused.
  EXPECT_EQ(ReZev::SetSoundMemPan(-20000, sound), 0);
  EXPECT_EQ(ReZev::GetSoundMemPan(sound), -10000);
  EXPECT_EQ(ReZev::SetSoundMemFrequency(11025, sound), 0);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(sound), 11025);
  // A frequency of -1 brings back the rate of the wave itself.
  EXPECT_EQ(ReZev::SetSoundMemFrequency(-1, sound), 0);
  EXPECT_EQ(ReZev::GetSoundMemFrequency(sound), 22050);
}

TEST_F(SoundPlay, PlaysTakeTheBuffersInTurnAndLeaveABusyOneAloneUnlessToldToRestart) {
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=22050:duration=4' -c:a pcm_s16le long.wav");
  const auto image = test::ReadFile("long.wav");
  const auto sound = ReZev::LoadSoundMemFromMemImage(image.data(), int64_t(image.size()), 3);
  ASSERT_NE(sound, -1);
  auto& record = *ReZev::GetSoundHandle(sound);
  ASSERT_EQ(record.buffer_count, 3);
  // The current buffer starts at 0 and a play steps on before it starts one, so three plays use 1,
  // 2 and then 0.
  for (const int expected : {1, 2, 0}) {
    ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayBackground, 1), 0);
    EXPECT_EQ(record.current_buffer, expected);
    EXPECT_EQ(ReZev::IsSndBufPlaying(&record.buffers[expected]), 1);
  }
  const auto started = [&](int buffer) { return record.buffers[buffer].start_time; };
  const int64_t first = started(1), second = started(2);
  // The output's thread counts under the mixer's lock.
  const auto frames_mixed = [] {
    ReZev::TracedLockScope hold{ReZev::GetSoundMixer().lock};
    return ReZev::GetSoundMixer().frames_mixed;
  };
  const uint64_t mixed = frames_mixed();
  // Lets the mixer move on by more than 2205 frames, so that a buffer started again gets a
  // start_time clearly later than its first.
  ASSERT_TRUE(sound_test::WaitUntil([&] { return frames_mixed() > mixed + 2205; }));
  // The play returns 0 and takes its turn even when it leaves the buffer alone, which is why the
  // next play reaches buffer 2.
  ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayBackground, 0), 0);  // Buffer 1 still sounds: left alone.
  EXPECT_EQ(started(1), first);
  ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayBackground, 1), 0);  // Buffer 2 starts again from 0.
  EXPECT_GT(started(2), second);

  // Ending the loop lets each looping play finish its pass.
  ASSERT_EQ(ReZev::StopSoundMemPlay(sound), 0);
  ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayLoop, 1), 0);
  EXPECT_EQ(record.buffers[record.current_buffer].loop, 1);
  ASSERT_EQ(ReZev::StopSoundMemPlay(sound, 1), 0);
  EXPECT_EQ(record.buffers[record.current_buffer].loop, 0);
  // The wave lasts four seconds, so the pass cannot have finished yet.
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 1);
}

TEST_F(SoundPlay, APauseForTheFocusStillCountsAsPlaying) {
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=22050:duration=2' -c:a pcm_s16le long.wav");
  const auto image = test::ReadFile("long.wav");
  const auto sound = ReZev::LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  ASSERT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayBackground), 0);
  // An argument of 1 holds the sounds and 0 lets them go on.
  ASSERT_EQ(ReZev::SetSoundsActiveState(1), 0);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 1);
  const auto paused_at = ReZev::GetSoundMemCurrentPosition(sound);
  // A running sound would move on by about 2205 frames in this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ReZev::GetSoundMemCurrentPosition(sound), paused_at);
  ASSERT_EQ(ReZev::SetSoundsActiveState(0), 0);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 1);
  EXPECT_EQ(ReZev::StopSoundMemPlay(sound), 0);
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 0);
}

TEST_F(SoundPlay, DamagedOrOverlongImagesGiveNoHandle) {
  const auto junk = test::ToBytes("RIFF\x10\0\0\0WAVEfmt \x02\0\0\0");
  EXPECT_EQ(ReZev::LoadSoundMemFromMemImage(junk.data(), int64_t(junk.size())), -1);
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=8000:duration=0.1' -c:a pcm_u8 tiny.wav");
  const auto image = test::ReadFile("tiny.wav");
  ReZev::SOUNDLOADSETTINGS settings;
  ReZev::FillSoundLoadSettings(settings);
  // Eleven buffers are refused here too. The handle count used for comparison is taken only after
  // this call, so the handle created inline does not disturb it.
  EXPECT_EQ(ReZev::LoadSoundMemByMemImageBase(settings, ReZev::CreateSoundHandle(0, 0), image.data(),
                                              int64_t(image.size()), 11, -1),
            -1);
  // An image load hands the body the count it was given, and leaves no handle; a file load cuts it to 10 first.
  const auto handles = ReZev::ListHandlesOfType(ReZev::kHandleTypeSound).size();
  EXPECT_EQ(ReZev::LoadSoundMemFromMemImage(image.data(), int64_t(image.size()), 11), -1);
  EXPECT_EQ(ReZev::ListHandlesOfType(ReZev::kHandleTypeSound).size(), handles);
  test::WriteFile("tiny_file.wav", image);
  const auto cut = ReZev::LoadSoundMemFromFileWithSettings(settings, u"tiny_file.wav", 11, -1);
  ASSERT_NE(cut, -1);
  EXPECT_EQ(ReZev::GetSoundHandle(cut)->buffer_count, 10);
  // Damaged, empty or missing files leave no handle behind, whether decoded or streamed.
  test::WriteFile("junk.wav", junk);
  test::WriteFile("empty.wav", std::string_view{});
  const auto before = ReZev::ListHandlesOfType(ReZev::kHandleTypeSound).size();
  // Kind 0 decodes at load, 2 streams from an image in memory and 3 streams from the open file.
  for (const int kind : {0, 2, 3}) {
    for (const char16_t* name : {u"junk.wav", u"empty.wav", u"missing.wav"}) {
      settings.load_kind = kind;
      EXPECT_EQ(ReZev::LoadSoundMemFromFileWithSettings(settings, name, 1, -1), -1) << kind;
    }
  }
  EXPECT_EQ(ReZev::ListHandlesOfType(ReZev::kHandleTypeSound).size(), before);
  const auto one = ReZev::CreateSoundHandle(0, 0);
  // The settings still carry load_kind 3 from the loop above, and the call must succeed with it.
  EXPECT_EQ(ReZev::LoadSoundMemByMemImageBase(settings, one, image.data(), int64_t(image.size()), 0, -1), 0);
  EXPECT_EQ(ReZev::GetSoundHandle(one)->buffer_count, 1);  // Buffer 0 is always made.
}

TEST_F(SoundPlay, APlayWaitsUntilTheWindowIsActiveAgain) {
  Ffmpeg("-f lavfi -i 'sine=frequency=300:sample_rate=8000:duration=0.5' -c:a pcm_s16le tiny.wav");
  const auto image = test::ReadFile("tiny.wav");
  const auto sound = ReZev::LoadSoundMemFromMemImage(image.data(), int64_t(image.size()));
  ASSERT_NE(sound, -1);
  int window = 0;
  auto& state = ReZev::g_WindowModuleState;
  // This points at a local variable, so it must be set back to null before the test returns.
  state.main_window = &window;
  state.run_while_inactive = 0;
  state.active = 0;
  // Posted before the play, because the play blocks this thread until the message arrives.
  ASSERT_TRUE(ReZev::PostWindowMessage(ReZev::kMessageActivateApp, 1, 0));  // What the window system sends next.
  EXPECT_EQ(ReZev::PlaySoundMemByType(sound, ReZev::kPlayBackground), 0);
  EXPECT_EQ(state.active, 1) << "the play ran the messages until the window came back";
  EXPECT_EQ(ReZev::CheckSoundMemPlaying(sound), 1);
  state.main_window = nullptr;
  ReZev::ResetWindowMessages();
}

TEST_F(SoundPlay, PlayingToTheEndWaitsForTheSoundButNotPastAQuit) {
  Ffmpeg("-f lavfi -i 'sine=frequency=500:sample_rate=44100:duration=0.2' -c:a pcm_s16le short.wav");
  Ffmpeg("-f lavfi -i 'sine=frequency=500:sample_rate=44100:duration=20' -c:a pcm_s16le long.wav");
  const auto short_image = test::ReadFile("short.wav");
  const auto long_image = test::ReadFile("long.wav");
  for (const int kind : {0, 2}) {  // Held in memory, and streamed.
    // The kind is read when a sound is loaded, so it is set before both loads.
    ASSERT_EQ(ReZev::SetSoundCreateKind(kind), 0);
    const auto brief = ReZev::LoadSoundMemFromMemImage(short_image.data(), int64_t(short_image.size()));
    const auto lengthy = ReZev::LoadSoundMemFromMemImage(long_image.data(), int64_t(long_image.size()));
    ASSERT_NE(brief, -1);
    ASSERT_NE(lengthy, -1);
    // This returns only once the sound has ended, so the check right after it must read 0.
    ASSERT_EQ(ReZev::PlaySoundMemByType(brief, ReZev::kPlayToEnd), 0);
    EXPECT_EQ(ReZev::CheckSoundMemPlaying(brief), 0) << kind;

    // The message step reports the application ending: the wait gives up with the sound still playing.
    ReZev::g_WindowModuleState.quit = 1;
    ASSERT_EQ(ReZev::PlaySoundMemByType(lengthy, ReZev::kPlayToEnd), 0);
    // Cleared before the next pass, whose short play has to wait to its end again.
    ReZev::g_WindowModuleState.quit = 0;
    EXPECT_EQ(ReZev::CheckSoundMemPlaying(lengthy), 1) << kind;
    // the handle goes either way; it fails only when already gone
    (void)ReZev::DeleteHandle(brief);
    (void)ReZev::DeleteHandle(lengthy);
  }
  // The kind is a process-wide setting and would otherwise reach later tests.
  ASSERT_EQ(ReZev::SetSoundCreateKind(0), 0);
}

}  // namespace
