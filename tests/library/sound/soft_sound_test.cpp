/*
 * Checks the library's soft sounds, whose samples a program can reach in memory, from conversion
 * and resampling up to players that stream queued data. The fixture starts the sound system before
 * each test and ends it after. Most tests fill records directly through their data pointers, run
 * one library call and compare the resulting samples or a -1 return. The load tests go from a
 * generated WAV through the pitch and stretch settings to the PCM that the sound handle holds. The
 * last test takes over the work of the service thread and the device: it queues, feeds, mixes and
 * moves the clock itself, so that each output frame can be predicted.
 */
#include "library/sound/soft_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>
#include <utility>
#include <vector>

#include "decoder_fixture.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_handle.h"
#include "library/sound/sound_load.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output.h"
#include "library/sound/sound_output_internal.h"
#include "mixer_fixture.h"
#include "support/files.h"
#include "support/tone.h"

namespace {

using namespace ReZev;
using sound_test::Ffmpeg;

// Each test runs against a started sound system. The static helpers reach behind the public
// handles, to the records and their sample memory, so that exact values can be set and read back.
class SoftSound : public testing::Test {
 protected:
  void SetUp() override {
    // SDL reads these variables when it opens its audio, so they must be set before the sound
    // system starts. The disk driver writes the output to a file, so no sound card is needed.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "played.raw", 1);
    ASSERT_EQ(StartSoundSystem(), 0);
  }
  void TearDown() override { (void)EndSoundSystem(); }  // ends what the test started

  static SOFTSOUNDHANDLE& Record(HandleValue handle) {
    // The cast checks nothing and no lock is taken, so the handle must belong to a live soft sound
    // or soft sound player. Any other type's record would be read with the wrong layout.
    return *reinterpret_cast<SOFTSOUNDHANDLE*>(LookupHandleNoLock(handle));
  }

  /// A float soft sound holding a sine of `hz` at 44100 Hz.
  static HandleValue FloatSine(double hz, int64_t frames, double level = 0.5) {
    // The arguments are channels, bits, rate, length in frames and the float flag. With one
    // channel, frame i is simply element i of the data.
    const HandleValue h = MakeSoftSound(1, 32, 44100, frames, 1);
    auto* data = static_cast<float*>(Record(h).data);
    for (int64_t i = 0; i < frames; ++i)
      data[i] = static_cast<float>(level * std::sin(2 * std::numbers::pi * hz * double(i) / 44100));
    return h;
  }

  /// The first channel of a loaded Sound handle's PCM as floats.
  static std::vector<float> HeldPcm(HandleValue handle) {
    const SOUNDHANDLE* sound = GetSoundHandle(handle);
    std::vector<float> out;
    // A handle without a record or without PCM gives an empty vector, so callers check the size
    // before they take a span of it.
    if (!sound || !sound->pcm) return out;
    const int channels = sound->format.nChannels;
    // A load may hold either float or 16-bit samples. `pcm_size` counts bytes, so it is divided by
    // the sample size, and stepping by the channel count picks the first channel. Integers are
    // divided by 32768 to share the float scale: 16384 becomes 0.5.
    if (sound->format.wFormatTag == kWaveFormatFloat) {
      const auto* f = static_cast<const float*>(sound->pcm);
      for (int32_t i = 0; i < sound->pcm_size / 4; i += channels) out.push_back(f[i]);
    } else {
      const auto* s = static_cast<const int16_t*>(sound->pcm);
      for (int32_t i = 0; i < sound->pcm_size / 2; i += channels) out.push_back(s[i] / 32768.0f);
    }
    return out;
  }
};

TEST_F(SoftSound, IntegerSamplesSurviveTheTripThroughFloat) {
  for (const int bits : {8, 16}) {
    const HandleValue source = MakeSoftSound(2, bits, 22050, 256, 0);
    const HandleValue back = MakeSoftSound(2, bits, 22050, 256, 0);
    const HandleValue as_float = MakeSoftSound(2, 32, 22050, 256, 1);
    ASSERT_NE(source, -1);
    ASSERT_NE(as_float, -1);
    auto* bytes = static_cast<uint8_t*>(Record(source).data);
    // 37 has no factor in common with 256, so any 256 bytes in a row take every byte value once.
    // The 8-bit round trip therefore covers every sample value, even after the first two are
    // overwritten below.
    for (int i = 0; i < 256 * 2 * bits / 8; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    if (bits == 16) {  // Both ends of the range.
      static_cast<int16_t*>(Record(source).data)[0] = -32768;
      static_cast<int16_t*>(Record(source).data)[1] = 32767;
    } else {
      bytes[0] = 0;
      bytes[1] = 255;
    }
    ASSERT_EQ(ConvertSoftSoundToFloat(source, as_float), 0);
    // The middle of unsigned 8-bit sound is 127 here, not 128: byte 0 becomes (0 - 127) / 128. A
    // middle of 128 would give -1.0 instead.
    if (bits == 8) {
      EXPECT_FLOAT_EQ(static_cast<float*>(Record(as_float).data)[0], -127.0f / 128);
    }
    ASSERT_EQ(ConvertSoftSoundFromFloat(as_float, back), 0);
    EXPECT_EQ(std::memcmp(Record(source).data, Record(back).data, 256 * 2 * bits / 8), 0) << bits;
  }
}

TEST_F(SoftSound, FloatOutOfRangeIsClampedWhenConvertedToIntegers) {
  const HandleValue f = MakeSoftSound(1, 32, 8000, 5, 1);
  const HandleValue s = MakeSoftSound(1, 16, 8000, 5, 0);
  const HandleValue b = MakeSoftSound(1, 8, 8000, 5, 0);
  auto* data = static_cast<float*>(Record(f).data);
  // What is not a number (a float file's bytes can say so) is silence.
  data[0] = 2.0f, data[1] = -2.0f, data[2] = 0.5f, data[3] = -1e9f, data[4] = NAN;
  ASSERT_EQ(ConvertSoftSoundFromFloat(f, s), 0);
  ASSERT_EQ(ConvertSoftSoundFromFloat(f, b), 0);
  const auto* out16 = static_cast<int16_t*>(Record(s).data);
  const auto* out8 = static_cast<uint8_t*>(Record(b).data);
  // 0.5 becomes 0.5 * 32768 = 16384 in 16 bits and 0.5 * 128 + 127 = 191 in 8 bits. The
  // out-of-range values must stop at the ends of the range rather than wrap, and silence is 0 in
  // 16 bits but 127 in 8.
  EXPECT_EQ(std::vector<int>(out16, out16 + 5), (std::vector<int>{32767, -32768, 16384, -32768, 0}));
  EXPECT_EQ(std::vector<int>(out8, out8 + 5), (std::vector<int>{255, 0, 191, 0, 127}));
}

TEST_F(SoftSound, MismatchedOrWrongHandlesAreRefused) {
  // Resampling needs two sounds of one format but different lengths, while conversion and copying
  // need equal lengths. `longer`, `stereo`, `other_rate` and `as_float` have 200 frames against
  // 100 here, so a refused resampling among them is due to the format and not to the length.
  const HandleValue a = MakeSoftSound(1, 16, 44100, 100, 0);
  const HandleValue longer = MakeSoftSound(1, 16, 44100, 200, 0);
  const HandleValue stereo = MakeSoftSound(2, 16, 44100, 200, 0);
  const HandleValue other_rate = MakeSoftSound(1, 16, 22050, 200, 0);
  const HandleValue same = MakeSoftSound(1, 16, 44100, 100, 0);
  const HandleValue as_float = MakeSoftSound(1, 32, 44100, 200, 1);
  EXPECT_EQ(ResampleSoftSound(a, same), -1);  // Equal lengths.
  EXPECT_EQ(ResampleSoftSound(a, stereo), -1);
  EXPECT_EQ(ResampleSoftSound(a, other_rate), -1);
  EXPECT_EQ(ResampleSoftSound(a, as_float), -1);
  EXPECT_EQ(ResampleSoftSound(a, longer), 0);
  EXPECT_EQ(ConvertSoftSoundToFloat(a, as_float), -1);  // Different lengths.
  EXPECT_EQ(CopySoftSoundData(a, longer), -1);
  EXPECT_EQ(CopySoftSoundData(a, same), 0);
  EXPECT_EQ(MakeSoftSound(0, 16, 44100, 10, 0), -1);
  EXPECT_EQ(MakeSoftSound(1, 12, 44100, 10, 0), -1);

  int channels = 0, bits = 0, rate = 0, is_float = 0;
  EXPECT_EQ(GetSoftSoundFormat(as_float, &channels, &bits, &rate, &is_float), 0);
  EXPECT_EQ(std::vector<int>({channels, bits, rate, is_float}), (std::vector<int>{1, 32, 44100, 1}));
  // Each out pointer may be null when the caller has no use for that value.
  EXPECT_EQ(GetSoftSoundFormat(as_float, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(GetSoftSoundSampleCount(longer), 200);
  EXPECT_EQ(DeleteSoftSound(longer), 0);
  // A deleted handle must fail cleanly in later calls, including a second delete.
  EXPECT_EQ(GetSoftSoundSampleCount(longer), -1);
  EXPECT_EQ(DeleteSoftSound(longer), -1);
}

TEST_F(SoftSound, ResamplingToHalfTheLengthDoublesThePitchAtTheSameLevel) {
  const HandleValue source = FloatSine(440, 44100);
  // The rate stays 44100 while the frames are halved, so the same waves pass in half the time and
  // 440 Hz becomes 880 Hz.
  const HandleValue half = MakeSoftSound(1, 32, 44100, 22050, 1);
  ASSERT_EQ(ResampleSoftSound(source, half), 0);
  const auto* data = static_cast<const float*>(Record(half).data);
  // Leaves out the first 1000 and the last 1050 frames, so that edge effects of the resampling
  // stay out of the measurement.
  const std::span<const float> body{data + 1000, 20000};
  EXPECT_NEAR(test::DominantFrequency(body, 44100, 100, 4000), 880, 2);
  EXPECT_NEAR(test::Rms(body), 0.5 / std::sqrt(2.0), 0.02);

  // Spreading a 16-bit ramp keeps it a ramp: the integer path goes through float and back.
  const HandleValue ramp = MakeSoftSound(1, 16, 44100, 1000, 0);
  const HandleValue spread = MakeSoftSound(1, 16, 44100, 2000, 0);
  auto* in = static_cast<int16_t*>(Record(ramp).data);
  for (int i = 0; i < 1000; ++i) in[i] = static_cast<int16_t>(i * 10);
  ASSERT_EQ(ResampleSoftSound(ramp, spread), 0);
  const auto* out = static_cast<const int16_t*>(Record(spread).data);
  // Output frame k lies at input frame k / 2, whose value is k / 2 * 10 = k * 5. The tolerance of
  // 60 equals six input steps, and 200 frames at either end are not checked.
  for (int k = 200; k < 1800; k += 97) EXPECT_NEAR(out[k], k * 5, 60) << k;
}

TEST_F(SoftSound, ResampledLoadsShiftThePitchOrStretchTheTime) {
  Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=0.5' -c:a pcm_s16le tone.wav");
  const auto image = test::ReadFile("tone.wav");
  // The tone has 22050 frames. A pitch shift must change the frequency and keep that length; a
  // time stretch must do the reverse, as with 1.5, which gives 33075 frames at 440 Hz. A pitch
  // rate of 1 must leave both alone.
  struct Case {
    int pitch;
    float pitch_rate;
    int stretch;
    float stretch_rate;
    double hz;
    int64_t frames;
  };
  // A pitch rate of 4 takes an octave step before the last one.
  for (const Case c : {Case{1, 2.0f, 0, 1.0f, 880, 22050}, Case{1, 4.0f, 0, 1.0f, 1760, 22050},
                       Case{0, 1.0f, 1, 1.5f, 440, 33075}, Case{1, 1.0f, 0, 1.0f, 440, 22050}}) {
    SOUNDLOADSETTINGS settings;
    FillSoundLoadSettings(settings);
    settings.pitch_shift = c.pitch;
    settings.pitch_rate = c.pitch_rate;
    settings.time_stretch = c.stretch;
    settings.time_stretch_rate = c.stretch_rate;
    const HandleValue handle =
        LoadSoundMemFromMemImageWithSettings(settings, 1, -1, image.data(), int64_t(image.size()), 1, -1);
    ASSERT_NE(handle, -1) << c.hz;
    const auto pcm = HeldPcm(handle);
    EXPECT_EQ(int64_t(pcm.size()), c.frames) << c.hz;
    // Stops the test before the span below, which reaches up to frame 18000, could run past a PCM
    // that came out too short.
    ASSERT_GT(pcm.size(), 20000u);
    const std::span<const float> body{pcm.data() + 3000, 15000};
    EXPECT_NEAR(test::DominantFrequency(body, 44100, 100, 5000), c.hz, 3) << c.hz;
    EXPECT_NEAR(test::Rms(body), 0.5 / std::sqrt(2.0), 0.06) << c.hz;
    EXPECT_EQ(DeleteHandle(handle), 0);
  }
  // The file loader takes the same path.
  SOUNDLOADSETTINGS settings;
  FillSoundLoadSettings(settings);
  settings.pitch_shift = 1;
  settings.pitch_rate = 2.0f;
  const HandleValue from_file = LoadSoundMemFromFileWithSettings(settings, u"tone.wav", 1, -1);
  ASSERT_NE(from_file, -1);
  const auto pcm = HeldPcm(from_file);
  ASSERT_EQ(pcm.size(), 22050u);
  EXPECT_NEAR(test::DominantFrequency(std::span<const float>{pcm.data() + 3000, 15000}, 44100, 100, 5000), 880, 3);

  // Rates that are no finite positive number, or that ask for more samples than a sound can hold, are refused.
  struct Rates {
    int pitch;
    float pitch_rate;
    float stretch_rate;
  };
  for (const auto& [pitch, pitch_rate, stretch_rate] : {Rates{1, INFINITY, 1}, Rates{1, NAN, 1}, Rates{1, -2, 1},
                                                        Rates{0, 1, NAN}, Rates{0, 1, 1e30f}, Rates{0, 1, 0}}) {
    SOUNDLOADSETTINGS wild;
    FillSoundLoadSettings(wild);
    wild.pitch_shift = pitch;
    wild.pitch_rate = pitch_rate;
    // Exactly one of the two effects is on in each case, so a refusal can be put down to that
    // effect's rate.
    wild.time_stretch = !pitch;
    wild.time_stretch_rate = stretch_rate;
    EXPECT_EQ(LoadSoundMemFromMemImageWithSettings(wild, 1, -1, image.data(), int64_t(image.size()), 1, -1), -1)
        << pitch_rate << '/' << stretch_rate;
  }

  settings.pitch_rate = 2.0f;
  // The image ends right after the WAVE tag, with no format and no data, so there is nothing to
  // process and the load must report the failure.
  const unsigned char damaged[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  EXPECT_EQ(LoadSoundMemFromMemImageWithSettings(settings, 1, -1, damaged, sizeof damaged, 1, -1), -1);
  EXPECT_EQ(LoadSoundMemFromFileWithSettings(settings, u"missing.wav", 1, -1), -1);
}

TEST_F(SoftSound, AStartedPlayerWithNothingQueuedIsFedSilenceAndMarksWhereTheDataEnded) {
  const HandleValue handle = CreateHandle(kHandleTypeSoftSound, 0, -1);
  ASSERT_EQ(AddSoftSoundData(handle, 1, 1, 8, 8000, 0, 0), 0);
  SOFTSOUNDHANDLE& player = Record(handle);
  // One second of 8-bit mono at 8000 Hz is 8000 bytes. The refill distance is 1/32 of that, 250,
  // and the low water mark is 8000 * 51 / 256, which integer division cuts to 1593.
  EXPECT_EQ(player.buffer_size, 8000);
  EXPECT_EQ(player.refill_distance, 250);
  EXPECT_EQ(player.low_water_size, 8000 * 51 / 256);
  EXPECT_EQ(FeedSoftSoundPlayers(), 0);
  EXPECT_EQ(player.write_offset, 0);  // Not started: not fed.
  player.started = 1;
  EXPECT_EQ(FeedSoftSoundPlayers(), 0);
  // With an empty queue the feed still writes two refill distances, 500 bytes, of silence.
  // `end_offset` stays 0 because the silence began at the very start of the buffer.
  EXPECT_EQ(player.write_offset, 2 * player.refill_distance);
  EXPECT_EQ(player.end_offset, 0);
  const auto* data = static_cast<const uint8_t*>(player.buffer.samples->data);
  for (int i = 0; i < player.write_offset; ++i) ASSERT_EQ(data[i], 127) << i;
  EXPECT_EQ(SetSoftSoundPlayersActiveState(1), 0);
  EXPECT_EQ(player.paused_by_deactivation, 1);
  // The player was started and fed, but its buffer was never played, so there is no playback to
  // note here.
  EXPECT_EQ(player.playing_at_deactivation, 0);
  EXPECT_EQ(SetSoftSoundPlayersActiveState(0), 0);
  EXPECT_EQ(player.paused_by_deactivation, 0);
  EXPECT_EQ(DeleteSoftSound(handle), -1);  // Players are not plain soft sounds.
  EXPECT_EQ(DeleteHandle(handle), 0);
}

TEST_F(SoftSound, AQueuedPlayerIsHeardOnceThenSilenceAtAFewFramesASecondAsAtOrdinaryRates) {
  // Samples far apart show a frame that is heard twice, blended with a stale one or never heard. What the output
  // should hold: output frame k lies k x rate / 44100 frames into the queued data, on the straight line between the
  // two frames around it, and past the last frame lies the silence that the feed writes when the queue runs dry.
  const std::vector<int> few = {-20000, 15000, -5000, 25000, -25000, 8000};
  // Neighbouring values differ by 7919 or by the wrap at 40000, so a misplaced frame shows. The
  // cast comes before the subtraction, since the unsigned value would otherwise wrap below zero.
  const std::vector<int> many = [] {
    std::vector<int> v(3000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int>(i * 7919 % 40000) - 20000;
    return v;
  }();
  SoundOutputModule& output = SoundOutput();
  // With the service thread stopped and the device paused, feeding, mixing and the clock move only
  // when the loop below does so.
  ASSERT_EQ(StopSoundServiceThread(), 0);
  output.device->Pause();
  for (const auto& [rate, samples] : {std::pair{1, &few}, std::pair{2, &few}, std::pair{7, &few}, std::pair{16, &few},
                                      std::pair{32, &few}, std::pair{11025, &many}, std::pair{44100, &many}}) {
    const HandleValue handle = CreateHandle(kHandleTypeSoftSound, 0, -1);
    ASSERT_EQ(AddSoftSoundData(handle, 1, 1, 16, rate, 0, 0), 0) << rate;
    SOFTSOUNDHANDLE& player = Record(handle);
    // Queued as an operation that queues would: the frames into the ring, counted in frames queued.
    const int bytes = static_cast<int>(samples->size()) * 2;
    ASSERT_EQ(RingBufferReserve(&player.ring, bytes), 0);
    for (size_t i = 0; i < samples->size(); ++i) {
      const auto value = static_cast<int16_t>((*samples)[i]);
      std::memcpy(player.ring.storage + player.ring.write_offset + i * 2, &value, 2);
    }
    // The ring counts bytes while `frames_queued` counts frames: the six 16-bit samples of `few`
    // are 12 bytes but 6 frames. The two must agree.
    player.ring.write_offset += bytes;
    player.ring.stored += bytes;
    player.frames_queued = static_cast<int32_t>(samples->size());
    player.started = 1;
    // The feed comes before the play call, so the buffer already holds the first samples when the
    // mixer starts to read it.
    ASSERT_EQ(FeedSoftSoundPlayers(), 0);
    ASSERT_EQ(PlaySndBuf(&player.buffer, 1), 0) << rate;

    const auto frames = static_cast<int64_t>(samples->size());
    // Rounded up, so that a partly covered output frame counts as data: 6 frames at 32 Hz give
    // 264600 / 32 = 8268.75, hence 8269.
    const int64_t length = (frames * 44100 + rate - 1) / rate;  // Output frames within the data.
    const int64_t total = length + 3 * 44100 / rate + 1000;     // And some silence after it.
    const auto& out = output.state.output_format;
    ASSERT_TRUE(output.state.own_mixing);
    ASSERT_EQ(out.format.nSamplesPerSec, 44100u);
    // 1/32 s is about 1378 output frames, so even the largest step, 441, leaves data ahead of the
    // mixer. The uneven sizes also move the feeds to changing positions within a source frame.
    const int steps[] = {441, 1, 300, 37};  // Feeds well within the 1/32 s that the feed keeps ahead.
    std::vector<int> heard;
    for (size_t n = 0; int64_t(heard.size()) < total; ++n) {
      const int step = steps[n % std::size(steps)];
      test_sound::MixFirstChannelInto(heard, out, step);
      // The clock advances by exactly the frames just mixed, and only then comes the feed, so that
      // the feed works from a position that matches what was heard.
      output.clock->frames.fetch_add(uint64_t(step));
      ASSERT_EQ(FeedSoftSoundPlayers(), 0);
    }
    // Past the last frame this gives 0, so the last sample is expected to slide down to silence
    // over one source frame rather than stop at once.
    const auto at = [&](int64_t i) { return i < frames ? (*samples)[static_cast<size_t>(i)] : 0; };
    for (int64_t k = 0; k < total; ++k) {
      // At 16 Hz, output frame 1000 gives 16000 / 44100, so i is 0 and part about 0.363: between
      // -20000 and 15000 that is about -7302. At 44100 Hz part is 0 and the samples must come
      // through unblended.
      const int64_t i = k * rate / 44100;
      const double part = double(k * rate % 44100) / 44100;
      const auto expected = std::lrint(at(i) + (at(i + 1) - at(i)) * part);
      ASSERT_NEAR(heard[size_t(k)], expected, 2) << rate << " Hz, output frame " << k << " of " << length;
    }
    EXPECT_EQ(player.frames_queued, 0) << rate;
    EXPECT_EQ(StopSndBuf(&player.buffer, 0), 0);
    EXPECT_EQ(DeleteHandle(handle), 0);
  }
  output.device->Start();
}

}  // namespace
