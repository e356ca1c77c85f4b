/*
 * Runs the mixer without a device: the tests call Fill themselves, so output can be compared frame
 * by frame. A test puts samples into a voice through Lock and Unlock, starts it, mixes a few
 * frames and compares them with values worked out by hand. Each mix moves the playing voices on,
 * so the order of calls decides what the next one returns. Voices that play together are summed,
 * which is why tests stop or destroy one before listening to another.
 */
#include "platform/audio/voice_mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace platform::audio {
namespace {

constexpr int kRate = 44100;
// The same rate as the default of VoiceOf, so such voices are read one frame per output frame
// without interpolation. The period sets how far the write cursor runs ahead.
const OutputFormat kFloatOutput{.rate = kRate, .type = SampleType::Float32, .periodFrames = 512};

// Stereo frames of the mix, left and right interleaved.
std::vector<float> Mix(VoiceMixer& mixer, int frames) {
  // Two floats a frame. Fill gets the buffer as bytes, because its sample type follows the output
  // format.
  std::vector<float> out(size_t(frames) * 2);
  mixer.Fill(std::as_writable_bytes(std::span{out}), frames);
  return out;
}

std::vector<float> Left(const std::vector<float>& stereo) {
  std::vector<float> left;
  for (size_t index = 0; index < stereo.size(); index += 2) left.push_back(stereo[index]);
  return left;
}

// A voice holding `samples` as 16-bit frames.
int VoiceOf(VoiceMixer& mixer, const std::vector<int16_t>& samples, int channels = 1, int rate = kRate) {
  const uint32_t bytes = uint32_t(samples.size() * 2);
  const int voice = mixer.Create({.channels = channels, .bits = 16, .rate = rate}, bytes);
  // Create answers -1 when it refuses.
  EXPECT_GT(voice, 0);
  // The whole ring from offset 0 comes as one part, so the second part is unlocked with 0 bytes.
  const auto range = mixer.Lock(voice, 0, bytes);
  EXPECT_TRUE(range);
  std::memcpy(range->first.data(), samples.data(), bytes);
  EXPECT_TRUE(mixer.Unlock(voice, bytes, 0));
  return voice;
}

std::vector<float> Scaled(std::initializer_list<int> values) {
  std::vector<float> out;
  // The mixer's scale for 16-bit samples: 16384 becomes 0.5.
  for (const int value : values) out.push_back(float(value) / 32768.0f);
  return out;
}

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
  // A size mismatch ends this helper before it can index past the shorter vector.
  ASSERT_EQ(actual.size(), expected.size());
  // One 16-bit step is about 0.00003, so the tolerance still catches a sample that is off by one.
  for (size_t index = 0; index < actual.size(); ++index)
    EXPECT_NEAR(actual[index], expected[index], 1e-6) << "at " << index;
}

TEST(VoiceMixer, VolumeAndPanAreDecibelsTakenOffEachSide) {
  struct Case {
    int volume, pan;
    double leftDb, rightDb;  // -200 = silent
  };
  // Both values are hundredths of a decibel, and pan lowers only the side it moves away from.
  // Volume -2000 with pan 5000 gives -20 - 50 = -70 dB left and -20 right. Volume above 0 counts
  // as 0, -10000 or less is silence, and pan 20000 acts like 10000.
  const Case cases[] = {
      {0, 0, 0, 0},        {-2000, 5000, -70, -20}, {-2000, -5000, -20, -70}, {500, 0, 0, 0}, {-10000, 0, -200, -200},
      {0, 10000, -200, 0}, {-600, 20000, -200, -6}, {-20000, 0, -200, -200},
  };
  for (const auto& [volume, pan, leftDb, rightDb] : cases) {
    VoiceMixer mixer{kFloatOutput};
    // A single looping sample of 0.5 gives a constant level, so one mixed frame is enough.
    const int voice = VoiceOf(mixer, {16384});
    ASSERT_TRUE(mixer.SetVolumePan(voice, volume, pan));
    ASSERT_TRUE(mixer.Play(voice, true));
    const auto out = Mix(mixer, 1);
    // -20 dB gives 0.5 * 0.1 = 0.05, while the silent mark must give exactly 0 rather than a very
    // small level.
    const auto level = [](double db) { return db <= -200 ? 0.0 : 0.5 * std::pow(10.0, db / 20); };
    EXPECT_NEAR(out[0], level(leftDb), 1e-6) << volume << '/' << pan;
    EXPECT_NEAR(out[1], level(rightDb), 1e-6) << volume << '/' << pan;
  }
}

TEST(VoiceMixer, OneShotStopsAtItsEndAndRewindsWhileALoopWraps) {
  VoiceMixer mixer{kFloatOutput};
  const int once = VoiceOf(mixer, {1000, 2000, 3000, 4000});
  ASSERT_TRUE(mixer.Play(once, false));
  ExpectNear(Left(Mix(mixer, 6)), Scaled({1000, 2000, 3000, 4000, 0, 0}));
  EXPECT_EQ(mixer.IsPlaying(once), 0);
  // Started at a value that no cursor here can have, so the check proves that GetCursors wrote it.
  uint32_t play = 99, write = 99;
  ASSERT_TRUE(mixer.GetCursors(once, play, write));
  EXPECT_EQ(play, 0u);

  // Played again without setting a position: the sound starts at 1000 only because the one-shot
  // went back to its start.
  ASSERT_TRUE(mixer.Play(once, true));
  ExpectNear(Left(Mix(mixer, 6)), Scaled({1000, 2000, 3000, 4000, 1000, 2000}));
  EXPECT_EQ(mixer.IsPlaying(once), 1);
  ASSERT_TRUE(mixer.GetCursors(once, play, write));
  EXPECT_EQ(play, 4u);  // frame 2 of 16-bit mono
}

TEST(VoiceMixer, FrequencyResamplesWithLinearSteps) {
  struct Case {
    uint32_t frequency;
    std::vector<float> expected;
  };
  // 22050 on a 44100 output moves half a frame at a time; at position 3.5 it blends 3000 with
  // frame 0 into 1500. 88200 moves two frames at a time and so meets only frames 0 and 2.
  const Case cases[] = {
      {22050, Scaled({0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0})},  // wraps towards frame 0
      {88200, Scaled({0, 2000, 0, 2000, 0, 2000, 0, 2000, 0})},
      {0, Scaled({0, 1000, 2000, 3000, 0, 1000, 2000, 3000, 0})},
  };
  for (const auto& [frequency, expected] : cases) {
    VoiceMixer mixer{kFloatOutput};
    const int voice = VoiceOf(mixer, {0, 1000, 2000, 3000});
    ASSERT_TRUE(mixer.SetFrequency(voice, frequency));
    uint32_t hz = 0;
    ASSERT_TRUE(mixer.GetFrequency(voice, hz));
    // Setting 0 returns to the rate the voice was created with, and that rate is reported instead
    // of 0.
    EXPECT_EQ(hz, frequency ? frequency : uint32_t(kRate));
    ASSERT_TRUE(mixer.Play(voice, true));
    ExpectNear(Left(Mix(mixer, 9)), expected);
  }
}

TEST(VoiceMixer, LockHandsOutBothPartsOfAWrappingRangeAndKeepsTheRest) {
  VoiceMixer mixer{kFloatOutput};
  const int voice = VoiceOf(mixer, {10, 11, 12, 13, 14, 15, 16, 17});
  EXPECT_FALSE(mixer.Lock(voice, 16, 2));  // past the end
  EXPECT_FALSE(mixer.Lock(voice, 0, 18));  // larger than the ring
  // The ring is 16 bytes, so 8 bytes from offset 12 split into bytes 12 to 15 and bytes 0 to 3.
  const auto range = mixer.Lock(voice, 12, 8);
  ASSERT_TRUE(range);
  EXPECT_FALSE(mixer.Lock(voice, 0, 2));  // already locked
  ASSERT_EQ(range->first.size(), 4u);
  ASSERT_EQ(range->second.size(), 4u);
  // A locked range shows the data already there, here samples 6 and 7, so a caller may change just
  // part of it.
  int16_t current[2];
  std::memcpy(current, range->first.data(), 4);
  EXPECT_EQ(current[0], 16);
  EXPECT_EQ(current[1], 17);

  const int16_t tail[] = {-6, -7}, head[] = {-100, -101};
  std::memcpy(range->first.data(), tail, 4);
  std::memcpy(range->second.data(), head, 4);
  // Only the bytes counted here take effect: -100 reaches the ring, while -101 is dropped and
  // sample 1 stays 11.
  ASSERT_TRUE(mixer.Unlock(voice, 4, 2));  // only the first sample of the second part was written
  // The first Unlock ended the lock, so a second has nothing to finish.
  EXPECT_FALSE(mixer.Unlock(voice, 4, 4));

  ASSERT_TRUE(mixer.Play(voice, true));
  ExpectNear(Left(Mix(mixer, 8)), Scaled({-100, 11, 12, 13, 14, 15, -6, -7}));
}

TEST(VoiceMixer, WriteCursorRunsOnePeriodAheadOfPlay) {
  VoiceMixer mixer{kFloatOutput};
  // 4000 frames of 4 bytes at half the output rate.
  const int voice = mixer.Create({.channels = 2, .bits = 16, .rate = 22050}, 4 * 4000);
  uint32_t play = 0, write = 0;
  ASSERT_TRUE(mixer.SetPosition(voice, 4 * 3999 + 3));  // rounded down to a frame
  ASSERT_TRUE(mixer.GetCursors(voice, play, write));
  EXPECT_EQ(play, 4u * 3999);
  EXPECT_EQ(write, play);  // stopped: nothing is read ahead
  // 16000 is the size of the ring, one past the last valid byte.
  EXPECT_FALSE(mixer.SetPosition(voice, 4 * 4000));

  ASSERT_TRUE(mixer.SetPosition(voice, 0));
  ASSERT_TRUE(mixer.Play(voice, true));
  // 100 output frames at half the rate move the play cursor by 50 voice frames.
  Mix(mixer, 100);
  ASSERT_TRUE(mixer.GetCursors(voice, play, write));
  EXPECT_EQ(play, 4u * 50);
  // 512 output frames read 256 frames at half the rate, and interpolation reads one more.
  EXPECT_EQ(write, 4u * (50 + 256 + 1));
}

TEST(VoiceMixer, EveryDepthAndSurroundDataReachBothSides) {
  VoiceMixer mixer{kFloatOutput};
  const int eight = mixer.Create({.channels = 1, .bits = 8, .rate = kRate}, 1);
  auto range = mixer.Lock(eight, 0, 1);
  // 8-bit samples are unsigned with silence at 0x80: (192 - 128) / 128 = 0.5.
  range->first[0] = std::byte{0xC0};
  EXPECT_TRUE(mixer.Unlock(eight, 1, 0));
  EXPECT_TRUE(mixer.Play(eight, true));
  ExpectNear(Mix(mixer, 1), {0.5f, 0.5f});
  // Destroyed so that its constant 0.5 does not add to the next mix.
  EXPECT_TRUE(mixer.Destroy(eight));

  // 24-bit stereo, least significant byte first: +0.5 left, -0.25 right.
  const int deep = mixer.Create({.channels = 2, .bits = 24, .rate = kRate}, 6);
  ASSERT_GT(deep, 0);
  range = mixer.Lock(deep, 0, 6);
  // 0x400000 / 0x800000 is 0.5. 0xE00000 has its sign bit set and stands for -0x200000, which
  // gives -0.25.
  const uint8_t frame[6] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0};
  std::memcpy(range->first.data(), frame, 6);
  EXPECT_TRUE(mixer.Unlock(deep, 6, 0));
  EXPECT_TRUE(mixer.Play(deep, true));
  ExpectNear(Mix(mixer, 1), {0.5f, -0.25f});
  EXPECT_TRUE(mixer.Destroy(deep));

  const int surround = VoiceOf(mixer, {0, 0, 16384, 16384, 0, 0}, 6);  // centre and low-frequency only
  EXPECT_TRUE(mixer.Play(surround, true));
  // The centre goes to both sides at 0.7071, about 0.354. The low-frequency channel is just as
  // loud in the data but adds nothing.
  ExpectNear(Mix(mixer, 1), {0.5f * 0.70710678f, 0.5f * 0.70710678f});
}

TEST(VoiceMixer, ChannelGainsScaleEachChannelBeforeItReachesTheSides) {
  VoiceMixer mixer{kFloatOutput};
  const int stereo = VoiceOf(mixer, {16384, 16384}, 2);
  const float halves[] = {0.5f, 0.25f};
  ASSERT_TRUE(mixer.SetChannelGains(stereo, halves));
  // Side gains multiply the channel gains: left 0.5 * 0.5 * 1 and right 0.5 * 0.25 * 2 both come
  // to 0.25.
  ASSERT_TRUE(mixer.SetGains(stereo, 1.0f, 2.0f));
  EXPECT_TRUE(mixer.Play(stereo, true));
  ExpectNear(Mix(mixer, 1), {0.25f, 0.25f});
  const int copy = mixer.Duplicate(stereo);
  // The original has to be silent, or the copy's output would be added to it.
  EXPECT_TRUE(mixer.Stop(stereo));
  EXPECT_TRUE(mixer.Play(copy, true));
  ExpectNear(Mix(mixer, 1), {0.25f, 0.25f});  // a duplicate keeps them

  // Surround: only the centre channel (third) sounds, at a quarter.
  const int surround = VoiceOf(mixer, {16384, 16384, 16384, 0, 0, 0}, 6);
  EXPECT_TRUE(mixer.Stop(copy));
  // Fewer gains than channels are accepted. The channels without one hold zeros here, so the
  // result does not depend on them.
  const float centre[] = {0.0f, 0.0f, 0.25f};
  ASSERT_TRUE(mixer.SetChannelGains(surround, centre));
  EXPECT_TRUE(mixer.Play(surround, true));
  ExpectNear(Mix(mixer, 1), {0.125f * 0.70710678f, 0.125f * 0.70710678f});

  const float negative[] = {-1.0f};
  EXPECT_FALSE(mixer.SetChannelGains(surround, negative));
  // Nine gains are refused, just as a voice of nine channels is below.
  EXPECT_FALSE(mixer.SetChannelGains(surround, std::vector<float>(9, 1.0f)));
}

TEST(VoiceMixer, RefusesWhatItCannotPlayAndForgetsDestroyedVoices) {
  VoiceMixer mixer{kFloatOutput};
  // 800 and 1800 bytes are each 100 whole frames, so only the depth and the channel count can be
  // the reason. The third request has valid settings, but 3 bytes do not fill a 4-byte frame.
  EXPECT_EQ(mixer.Create({.channels = 2, .bits = 32, .rate = kRate}, 800), -1);
  EXPECT_EQ(mixer.Create({.channels = 9, .bits = 16, .rate = kRate}, 1800), -1);
  EXPECT_EQ(mixer.Create({.channels = 2, .bits = 16, .rate = kRate}, 3), -1);

  const int voice = mixer.Create({.channels = 1, .bits = 16, .rate = kRate}, 20);
  // Accepted rates start at 100 and end below 200001; 0 is the separate request for the voice's
  // own rate.
  EXPECT_FALSE(mixer.SetFrequency(voice, 99));
  EXPECT_FALSE(mixer.SetFrequency(voice, 200001));
  EXPECT_TRUE(mixer.SetFrequency(voice, 100));
  ASSERT_TRUE(mixer.Destroy(voice));
  // -1 means no such voice, as opposed to 0 for one that is stopped.
  EXPECT_EQ(mixer.IsPlaying(voice), -1);
  EXPECT_FALSE(mixer.Play(voice, false));
  EXPECT_FALSE(mixer.Destroy(voice));
  // An old number must not reach the voice that now uses its place, so the new voice gets a
  // different one.
  const int reused = mixer.Create({.channels = 1, .bits = 16, .rate = kRate}, 20);
  EXPECT_NE(reused, voice);  // the same slot under a new name
  EXPECT_EQ(mixer.IsPlaying(voice), -1);
  EXPECT_EQ(mixer.IsPlaying(reused), 0);
}

TEST(VoiceMixer, DuplicateSharesDataAndStartsFromTheOriginalsSettings) {
  VoiceMixer mixer{kFloatOutput};
  const int original = VoiceOf(mixer, {1000, 2000});
  // Set before duplicating, because the copy takes over the settings the original has at that
  // moment.
  EXPECT_TRUE(mixer.SetVolumePan(original, -600, 0));
  const int copy = mixer.Duplicate(original);
  ASSERT_GT(copy, 0);
  // A number that no voice has been given.
  EXPECT_EQ(mixer.Duplicate(copy + 1), -1);

  // Written through the original after the copy was made; hearing 3000 from the copy proves that
  // both read the same data.
  auto range = mixer.Lock(original, 0, 2);
  const int16_t changed = 3000;
  std::memcpy(range->first.data(), &changed, 2);
  EXPECT_TRUE(mixer.Unlock(original, 2, 0));

  EXPECT_TRUE(mixer.Play(copy, true));
  const double gain = std::pow(10.0, -0.3);
  ExpectNear(Left(Mix(mixer, 2)), {float(3000 / 32768.0 * gain), float(2000 / 32768.0 * gain)});
  // Data is shared but playing is not: starting the copy leaves the original stopped.
  EXPECT_EQ(mixer.IsPlaying(original), 0);
}

TEST(VoiceMixer, SixteenBitOutputClampsAtFullScale) {
  VoiceMixer mixer{{.rate = kRate, .type = SampleType::Int16, .periodFrames = 256}};
  // Two voices of 30000 sum to 60000, which must stop at 32767; wrapped to 16 bits it would come
  // out as -5536.
  for (const int16_t value : {int16_t{30000}, int16_t{-30000}}) {
    const int first = VoiceOf(mixer, {value, value});
    const int second = VoiceOf(mixer, {value, value});
    EXPECT_TRUE(mixer.Play(first, true));
    EXPECT_TRUE(mixer.Play(second, true));
    int16_t out[2];
    mixer.Fill(std::as_writable_bytes(std::span{out}), 1);
    EXPECT_EQ(out[0], value > 0 ? 32767 : -32768);
    EXPECT_EQ(out[1], out[0]);
    // Left playing, the positive pair would cancel the negative pair of the next round.
    EXPECT_TRUE(mixer.Destroy(first));
    EXPECT_TRUE(mixer.Destroy(second));
  }
}

}  // namespace
}  // namespace platform::audio
