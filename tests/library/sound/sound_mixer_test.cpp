/*
 * Plays small hand-made buffers through the software mixer and compares the mixed samples with
 * values worked out by hand or by a Python model. The usual path is: UseOutput sets the output
 * layout where the fixture's own does not serve, Buffer makes a sound from a format and its bytes,
 * PlaySndBuf puts it on the play list, and Mix16 or MixOwnSoundBuffers pulls frames. Except in the
 * threaded test, buffers advance only by the frames a test pulls, so their positions are exact.
 * Play list, limiter and output state outlive a single mix, so a looping buffer left playing adds
 * to the next mix of the same test.
 */
#include "library/sound/sound_mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <thread>

#include "library/base/memory.h"
#include "mixer_fixture.h"
#include "support/files.h"
#include "support/paths.h"

namespace {
// Atomic because operator new may run on several threads at once, as it can in the test that mixes
// on a second thread.
std::atomic<long> news{0};
}

// Counts every C++ allocation of the program, so that a test can show that a stretch of code makes none. The
// sanitizers keep their own allocator, which tells new from malloc, so the count is left to the plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCountsNew = false;
#else
constexpr bool kCountsNew = true;
// The default array form of new forwards here, so vectors and strings are counted too. A request
// for 0 bytes becomes 1, because malloc(0) may return null, which would be taken for exhausted
// memory and throw.
void* operator new(size_t size) {
  ++news;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc{};
}
// Blocks come from malloc above, so both forms of delete have to hand them back with free.
// Replacing new alone would pair malloc with a foreign delete.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
#endif

namespace ReZev::test_sound {
namespace {

// Adds to the shared fixture the one scene that both limiter tests start from.
class Mixer : public SoftwareMixing {
 protected:
  // Two stereo sounds at `rate` into an output at that rate: a first frame of 30,000 each, whose sum the limiter
  // holds at full scale, then 4,099 frames of 1,000 each, which show its release.
  void PlayTwoLoudThenQuiet(int rate) {
    // The arguments are channels, rate, container bits, valid bits and whether samples are float.
    // The rate equals that of the data, so each output frame takes exactly one buffer frame.
    UseOutput(2, rate, 16, 16, false);
    std::vector<int16_t> frames(2 * 4100, 1000);
    // Only frame 0 is loud, on both sides: two buffers give 30000 + 30000 = 60000, which the
    // limiter has to bring down to 32767. Each later frame sums to 2000, so its level shows the
    // limiter's gain directly.
    frames[0] = frames[1] = 30000;
    std::vector<std::byte> data(frames.size() * 2);
    std::memcpy(data.data(), frames.data(), data.size());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PlaySndBuf(&Buffer(Pcm(2, 16, rate), data), 0), 0);
  }
};

// Takes the values at even indices of interleaved stereo, so {1, 2, 3, 4} gives {1, 3}. The input
// has to hold whole left and right pairs.
std::vector<int16_t> LeftOf(const std::vector<int16_t>& stereo) {
  std::vector<int16_t> left;
  for (size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
  return left;
}

// The peak pulls the gain down to 32767 / 60000, about 0.546, and it then climbs in a straight
// line to 1 over 4000 frames. At frame 1000 a quarter of the way is done: 0.546 + 0.454 * 0.25 is
// about 0.660, so the sum of 2000 comes out near 1319.
TEST_F(Mixer, LimiterHoldsASumAtFullScaleAndRecoversOverHalfASecond) {
  constexpr int kRate = 8000;  // Half a second is 4000 frames.
  PlayTwoLoudThenQuiet(kRate);

  std::vector<int16_t> left;
  // Sixteen periods of 256 make 4096 frames, just inside the 4100 of the data. The release spans
  // many mix calls, so its count has to carry over from one period to the next.
  for (int part = 0; part < 16; ++part) {
    const auto mixed = LeftOf(Mix16(256));
    left.insert(left.end(), mixed.begin(), mixed.end());
  }
  const double gain = 32767.0 / 60000.0;
  EXPECT_NEAR(left[0], 32767, 1);
  for (int k : {1, 1000, 2000, 3999}) {
    EXPECT_NEAR(left[k], 2000 * ((1 - gain) * k / 4000 + gain), 1.0) << k;
  }
  // From frame 4000 the gain is back at 1, so the sum is compared exactly and not within a
  // tolerance.
  EXPECT_EQ(left[4000], 2000);
  EXPECT_EQ(left[4050], 2000);
}

TEST_F(Mixer, ARestartAtALowerRateGoesOnWithTheLimitersReleaseFromTheSameShare) {
  constexpr int kRate = 8000;  // Half a second is 4000 frames; after the restart at 2000 Hz, 1000.
  PlayTwoLoudThenQuiet(kRate);
  for (int part = 0; part < 12; ++part) (void)Mix16(256);  // 3,072 frames: three quarters of the release.
  // At this point 3072 / 4000 = 0.768 of the release is done and the gain is about 0.895. The
  // frame count has to shrink with the rate, to 768 of 1000, for the next sample to come out near
  // 1789.
  SetSoundMixerRate(2000);
  const double gain = 32767.0 / 60000.0;
  // The gain climbs on from where it stood, never past 1 (an unscaled count would be three releases in).
  const auto left = LeftOf(Mix16(4));
  EXPECT_NEAR(left[0], 2000 * ((1 - gain) * 3072 / 4000 + gain), 2.0);
  EXPECT_LE(left[0], 2000);
}

// A positive pan takes level off the left and a negative one off the right, while the favoured
// side keeps its full 10000. At 0 both sides stay whole.
TEST_F(Mixer, PanAtEitherEndSilencesTheOtherSide) {
  struct Case {
    int pan;
    int16_t left, right;
  };
  for (const auto& [pan, left, right] : {Case{10000, 0, 10000}, Case{-10000, 10000, 0}, Case{0, 10000, 10000}}) {
    SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({10000, 10000, 10000, 10000}));
    EXPECT_EQ(SetSndBufPan(&buffer, pan), 0);
    EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
    const auto out = Mix16(2);
    EXPECT_EQ(out[0], left) << pan;
    EXPECT_EQ(out[1], right) << pan;
    // The buffer loops, so without this stop it would still sound in the next case and be added to
    // that case's sum.
    EXPECT_EQ(StopSndBuf(&buffer, 0), 0);
  }
}

// At 22050 Hz into 44100 the read point moves half a frame per output frame. Output frame 1 lies
// midway between 0 and 1000 and gives 500; after eight output frames the position is 8 * 0.5 = 4.
TEST_F(Mixer, HalfRateBufferStepsHalfAFrameAndInterpolatesToTheMean) {
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 22050), Samples16({0, 1000, 2000, 3000, 4000, 5000}));
  EXPECT_EQ(PlaySndBuf(&buffer, 0), 0);
  const auto left = LeftOf(Mix16(8));
  EXPECT_EQ(left, (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2500, 3000, 3500}));
  EXPECT_EQ(buffer.base_position, 4);
  EXPECT_EQ(buffer.resampling, 1);
}

// Four frames last eight output frames. The eighth lies midway between the last frame, 400, and
// the first, 100, and so gives 250; a read of the frame after the last would go past the data.
TEST_F(Mixer, LoopingResampledBufferInterpolatesFromItsLastFrameToItsFirst) {
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 22050), Samples16({100, 200, 300, 400}));
  EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  const auto left = LeftOf(Mix16(10));
  EXPECT_EQ(left, (std::vector<int16_t>{100, 150, 200, 250, 300, 350, 400, 250, 100, 150}));
  EXPECT_EQ(IsSndBufPlaying(&buffer), 1);
}

// After the fifth frame the rest of the period has to be silence, and the buffer has to be
// unlinked in that same mix, without a call to StopSndBuf.
TEST_F(Mixer, BufferEndingInMidPeriodFallsSilentAndLeavesThePlayList) {
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({7, 7, 7, 7, 7}));
  EXPECT_EQ(PlaySndBuf(&buffer, 0), 0);
  const auto left = LeftOf(Mix16(12));
  EXPECT_EQ(left, (std::vector<int16_t>{7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(IsSndBufPlaying(&buffer), 0);
  EXPECT_EQ(buffer.in_play_list, 0);
  // The list runs between two fixed ends, so it is empty when the head points straight at the
  // tail.
  EXPECT_EQ(GetSoundMixer().play_list_head.next, &GetSoundMixer().play_list_tail);
}

TEST_F(Mixer, ResumingAnEndedBufferReadsNothingPastItsData) {
  for (int rate : {44100, 22050}) {
    SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, rate), Samples16({5, 5, 5, 5}));
    EXPECT_EQ(PlaySndBuf(&buffer, 0), 0);
    // Sixteen output frames get past four buffer frames at either rate: four are enough at 44100
    // Hz and eight at 22050 Hz.
    Mix16(16);
    ASSERT_EQ(buffer.base_position, 4);
    // Playing does not rewind: the buffer starts at position 4 of 4, where no frame is left to
    // read. The mix has to give eight silent stereo frames and end the buffer again.
    EXPECT_EQ(PlaySndBuf(&buffer, 0), 0);
    const auto out = Mix16(8);
    EXPECT_EQ(out, std::vector<int16_t>(16, 0)) << rate;
    EXPECT_EQ(IsSndBufPlaying(&buffer), 0);
  }
}

// A byte b becomes b * 257 - 32768, so that 0 and 255 reach both ends of the 16-bit range; the
// middle byte 128 gives 128 and not 0.
TEST_F(Mixer, ReadsEightAndTwentyFourBitDataAsSixteenBitValues) {
  const std::byte eight[] = {std::byte{0}, std::byte{128}, std::byte{255}};
  EXPECT_EQ(PlaySndBuf(&Buffer(Pcm(1, 8, 44100), eight), 0), 0);
  EXPECT_EQ(LeftOf(Mix16(3)), (std::vector<int16_t>{-32768, 128, 32767}));

  // One little-endian 24-bit sample, 0x563412. The mixer keeps its upper 16 bits, 0x5634, and
  // drops the low byte.
  const std::byte deep[] = {std::byte{0x12}, std::byte{0x34}, std::byte{0x56}};
  EXPECT_EQ(PlaySndBuf(&Buffer(Pcm(1, 24, 44100), deep), 0), 0);
  EXPECT_EQ(LeftOf(Mix16(1)), (std::vector<int16_t>{0x5634}));
}

// Creating and playing such a buffer succeeds; it is the mix that ends it, with silence as its
// output.
TEST_F(Mixer, EndsABufferWhoseFormatItCannotReadWithoutReadingIt) {
  WAVEFORMATEX wide_ints = Pcm(1, 32, 44100);
  WAVEFORMATEX short_block = Pcm(2, 16, 44100);
  short_block.nBlockAlign = 2;  // Less than one frame of two 16-bit samples.
  for (const WAVEFORMATEX& format : {wide_ints, short_block}) {
    SOUNDBUFFER& buffer = Buffer(format, Samples16({1000, 1000, 1000, 1000}));
    // Played looping, so it cannot end by running out of data. That it no longer plays after the
    // mix shows that the mixer itself gave it up.
    EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
    EXPECT_EQ(Mix16(4), std::vector<int16_t>(8, 0)) << format.wBitsPerSample;
    EXPECT_EQ(IsSndBufPlaying(&buffer), 0);
  }
  // A format without channels is turned down one step earlier, by CreateSndBuf.
  const WAVEFORMATEX no_frames = Pcm(0, 16, 44100);
  SOUNDBUFFER refused{};
  EXPECT_EQ(CreateSndBuf(&refused, 16, &no_frames, nullptr, 0), -1);
}

TEST_F(Mixer, ABufferReleasedAfterTheOutputClosedLeavesThePlayList) {
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({1, 1}));
  EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  // Puts the output in the state it has when the library does not mix. The release still has to
  // unlink the buffer, or the play list would go on pointing at a released handle.
  SoundOutput().state.own_mixing = 0;
  EXPECT_EQ(ReleaseSndBuf(&buffer), 0);
  EXPECT_EQ(GetSoundMixer().play_list_head.next, &GetSoundMixer().play_list_tail);
}

TEST_F(Mixer, TakesTheFirstTwoChannelsOfAWiderBuffer) {
  EXPECT_EQ(PlaySndBuf(&Buffer(Pcm(4, 16, 44100), Samples16({11, 22, 33, 44})), 0), 0);
  const auto out = Mix16(1);
  EXPECT_EQ(out, (std::vector<int16_t>{11, 22}));
}

// Each output frame is the mean of left and right: (1000 - 1000) / 2 = 0, and (3000 + 1001) / 2 =
// 2000.5, which comes out as 2000.
TEST_F(Mixer, OneChannelOutputAveragesBothSides) {
  UseOutput(1, 44100, 16, 16, false);
  EXPECT_EQ(PlaySndBuf(&Buffer(Pcm(2, 16, 44100), Samples16({1000, -1000, 3000, 1001})), 0), 0);
  EXPECT_EQ(Mix16(2), (std::vector<int16_t>{0, 2000}));
}

TEST_F(Mixer, WritesEveryIntegerOutputLayout) {
  struct Case {
    int container, valid;
    std::vector<uint8_t> expected;  // Left then right of one frame, little-endian.
  };
  // The 16-bit value sits at the top of the valid bits: 0x1234 is 0x123400 in 24 bits and
  // 0x12340000 in 32. With 24 valid bits in a 32-bit container, the value fills the low three
  // bytes and the top one is 0, even for the negative sample.
  const Case cases[] = {
      {24, 24, {0x00, 0x34, 0x12, 0x00, 0xFE, 0xFF}},
      {32, 24, {0x00, 0x34, 0x12, 0x00, 0x00, 0xFE, 0xFF, 0x00}},
      {32, 32, {0x00, 0x00, 0x34, 0x12, 0x00, 0x00, 0xFE, 0xFF}},
      {16, 16, {0x34, 0x12, 0xFE, 0xFF}},
  };
  for (const auto& [container, valid, expected] : cases) {
    UseOutput(2, 44100, container, valid, false);
    SOUNDBUFFER& buffer = Buffer(Pcm(2, 16, 44100), Samples16({0x1234, -2}));
    EXPECT_EQ(PlaySndBuf(&buffer, 0), 0);
    // Filled with 0xAA so that a byte the mixer leaves unwritten shows up, such as the unused top
    // byte of the 24-in-32 layout.
    std::vector<uint8_t> out(expected.size(), 0xAA);
    const uint32_t step = static_cast<uint32_t>(expected.size());
    // The mixer takes one pointer for each side, the bytes from one frame to the next and the
    // frame count. In an interleaved frame the right sample starts half a step after the left.
    ASSERT_EQ(MixOwnSoundBuffers(out.data(), out.data() + step / 2, step, 1), 0);
    EXPECT_EQ(out, expected) << container << '/' << valid;
  }
}

// A sample is divided by 32768, so 16384 is 0.5 and -32768 is -1. Volume is in hundredths of a
// decibel: -600 is -6 dB, a factor of 10^(-6/20), about 0.501.
TEST_F(Mixer, FloatOutputIsFullScaleOneWithTheGainApplied) {
  UseOutput(2, 44100, 32, 32, true);
  SOUNDBUFFER& buffer = Buffer(Pcm(2, 16, 44100), Samples16({16384, -32768}));
  EXPECT_EQ(SetSndBufVolume(&buffer, -600), 0);
  EXPECT_EQ(PlaySndBuf(&buffer, 0), 0);
  float out[2] = {};
  ASSERT_EQ(MixOwnSoundBuffers(out, out + 1, 8, 1), 0);
  const double gain = std::pow(10.0, -0.3);
  EXPECT_NEAR(out[0], 0.5 * gain, 1e-5);
  EXPECT_NEAR(out[1], -gain, 1e-5);
}

// Volume 10000 is a factor of 100,000, and the larger one would overflow a float to infinity.
// Infinity times a zero sample is NaN, so the output is also checked to be finite.
TEST_F(Mixer, ALoudSampleAtTheLargestGainsStaysAtFullScaleOnEveryOutput) {
  // +100 dB on a full-scale sample, and a volume past anything a float gain can hold.
  for (const int volume : {10000, 2'000'000'000}) {
    UseOutput(2, 44100, 16, 16, false);
    SOUNDBUFFER& loud = Buffer(Pcm(1, 16, 44100), Samples16({32767, -32768, 32767, 100}));
    EXPECT_EQ(SetSndBufVolume(&loud, volume), 0);
    EXPECT_EQ(PlaySndBuf(&loud, 0), 0);
    const auto left = LeftOf(Mix16(4));
    EXPECT_EQ(left[0], 32767) << volume;
    EXPECT_EQ(left[1], -32768) << volume;
    EXPECT_GT(left[2], 0) << volume;
    // Released before the output changes, so that this voice at its huge gain is not part of the
    // float mix that follows.
    EXPECT_EQ(ReleaseSndBuf(&loud), 0);

    UseOutput(2, 44100, 32, 32, true);
    SOUNDBUFFER& other = Buffer(Pcm(1, 16, 44100), Samples16({32767, -32768}));
    EXPECT_EQ(SetSndBufVolume(&other, volume), 0);
    EXPECT_EQ(PlaySndBuf(&other, 0), 0);
    float out[4] = {};
    ASSERT_EQ(MixOwnSoundBuffers(out, out + 1, 8, 2), 0);
    for (const float value : out) {
      EXPECT_TRUE(std::isfinite(value)) << volume;
      EXPECT_LE(std::abs(value), 1.0f) << volume;
    }
    EXPECT_NEAR(out[0], 1.0f, 1e-6) << volume;
    EXPECT_EQ(ReleaseSndBuf(&other), 0);
  }
}

TEST_F(Mixer, ARateFarAboveTheOutputsSkipsWholeFramesInOneStep) {
  // Nine frames a step through seven: frame 9k mod 7 each output frame, and a buffer that does not loop ends at once.
  SOUNDBUFFER& looping = Buffer(Pcm(1, 16, 44100), Samples16({0, 100, 200, 300, 400, 500, 600}));
  EXPECT_EQ(SetSndBufFrequency(&looping, 9 * 44100), 0);
  EXPECT_EQ(PlaySndBuf(&looping, 1), 0);
  const auto left = LeftOf(Mix16(8));
  // The loop wraps by remainder: output frame 1 reads frame 9 mod 7 = 2, which holds 200, and
  // output frame 3 reads 27 mod 7 = 6, which holds 600.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(left[size_t(k)], 100 * (9 * k % 7)) << k;
  EXPECT_EQ(StopSndBuf(&looping, 0), 0);
  SOUNDBUFFER& once = Buffer(Pcm(1, 16, 44100), Samples16({7, 7, 7}));
  EXPECT_EQ(SetSndBufFrequency(&once, 9 * 44100), 0);
  EXPECT_EQ(PlaySndBuf(&once, 0), 0);
  EXPECT_EQ(LeftOf(Mix16(3)), (std::vector<int16_t>{7, 0, 0}));
  EXPECT_EQ(IsSndBufPlaying(&once), 0);

  // The fastest rate a script can set, on many voices: a 100 ms period, which a walk frame by frame takes seconds to
  // mix, takes a few microseconds. The bound is far from both, so that a busy machine does not fail it.
  std::vector<std::byte> data(44100 * 2);
  // At INT32_MAX Hz each output frame steps over about 48,696 buffer frames, more than the whole
  // 44,100-frame loop, so every step wraps at least once.
  for (int v = 0; v < 8; ++v) {
    SOUNDBUFFER& fast = Buffer(Pcm(1, 16, 44100), data);
    EXPECT_EQ(SetSndBufFrequency(&fast, INT32_MAX), 0);
    EXPECT_EQ(PlaySndBuf(&fast, 1), 0);
  }
  const auto start = std::chrono::steady_clock::now();
  Mix16(4410);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

// mix_state holds the delay in output frames. With 2 set, two frames of silence go out and the
// data then starts from its first frame, so nothing is lost to the delay.
TEST_F(Mixer, StartDelaySkipsOutputFramesBeforeTheBufferSounds) {
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({1, 2, 3}));
  EXPECT_EQ(PlaySndBuf(&buffer, 0), 0);
  buffer.mix_state = 2;
  EXPECT_EQ(LeftOf(Mix16(6)), (std::vector<int16_t>{0, 0, 1, 2, 3, 0}));
}

TEST_F(Mixer, GrowsItsWorkBufferForALargerPeriodAndRefusesWithoutOwnMixing) {
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), Samples16({9, 9}));
  EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  const auto out = LeftOf(Mix16(1000));  // Larger than the 256 frames the output asked for.
  EXPECT_EQ(out, std::vector<int16_t>(1000, 9));
  EXPECT_EQ(GetSoundMixer().frames_mixed, 1000u);

  // Without own mixing the call has to return -1 before it writes, so the destination keeps its 5.
  SoundOutput().state.own_mixing = 0;
  int16_t untouched[2] = {5, 5};
  EXPECT_EQ(MixOwnSoundBuffers(untouched, untouched + 1, 4, 1), -1);
  EXPECT_EQ(untouched[0], 5);
}

TEST_F(Mixer, MixingAPeriodAllocatesNothing) {
  std::vector<std::byte> data(4410 * 4);
  for (int v = 0; v < 32; ++v) {
    // Varies channels, width and rate so that plain and resampled reads both run. The zero bytes
    // are silence in 16 bits but -32768 in 8 bits, so the 8-bit voices drive the sum past full
    // scale and the limiter works as well.
    SOUNDBUFFER& buffer = Buffer(Pcm(v % 2 + 1, v % 3 == 0 ? 8 : 16, v % 4 == 0 ? 44100 : 22050 + v * 100), data);
    EXPECT_EQ(SetSndBufVolume(&buffer, -v * 10), 0);
    EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  }
  // Made before the counters are read, so that its own allocation is not counted.
  std::vector<int16_t> out(2 * 256);
  const long before = news.load();
  const int blocks = GetMemAllocCount();
  int failed = 0;
  // Failures are only added up here, because a failing expectation inside the loop would allocate
  // its message and spoil the count.
  for (int period = 0; period < 50; ++period) failed += MixOwnSoundBuffers(out.data(), out.data() + 1, 4, 256) != 0;
  if (kCountsNew) {
    EXPECT_EQ(news.load(), before);
  }
  // The library's own block count is compared in every build; the count of news only where
  // operator new is replaced.
  EXPECT_EQ(GetMemAllocCount(), blocks);
  EXPECT_EQ(failed, 0);
}

// Four buffers of every path at once (plain, scaled, resampled at the data's rate and at a set frequency, 8, 16 and
// 24 bits, one, two and three channels, looping, ending in mid-period, delayed), loud enough for the limiter, in
// uneven periods, against an independent model of the mixer, sample for sample, in integer and float output.
TEST_F(Mixer, MixesAsAnIndependentModelDoesToTheSample) {
  struct Voice {
    int channels, bits, rate, frames, frequency, delay;
    bool loop;
    float gain, pan;
  };
  // Over the 6000 output frames, the mono voice ends at frame 3000 and the delayed one at 37 +
  // 1000 = 1037, both in the middle of a period. The other two loop past their ends. A frequency
  // of 0 means the data's own rate.
  const Voice voices[] = {
      {2, 16, 44100, 3000, 0, 0, true, 1.0f, 0.0f},
      {1, 8, 22050, 1500, 0, 0, false, 0.8f, 0.25f},
      {2, 24, 32000, 700, 33333, 0, true, 1.5f, -0.6f},
      {3, 16, 44100, 1000, 0, 37, false, 0.5f, 0.0f},
  };
  const uint32_t periods[] = {256, 1, 100, 700, 33, 1024, 256, 480, 2000, 1150};
  for (const bool is_float : {false, true}) {
    UseOutput(2, 44100, is_float ? 32 : 16, is_float ? 32 : 16, is_float);
    uint32_t seed = 12345;
    // A fixed seed gives the same data on every run. The shift drops the lowest bits, which repeat
    // after few steps in a generator of this kind.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::string json = "{\"rate\": 44100, \"float\": " + std::string(is_float ? "true" : "false") + ", \"periods\": [";
    for (size_t i = 0; i < std::size(periods); ++i) json += (i ? ", " : "") + std::to_string(periods[i]);
    json += "]";
    json += ", \"buffers\": [";
    for (const Voice& v : voices) {
      std::vector<std::byte> data(static_cast<size_t>(v.frames) * v.channels * v.bits / 8);
      for (size_t i = 0; i < data.size(); ++i) data[i] = std::byte(next() & 0xFF);
      if (v.bits == 16) {  // Loud, so that the sums pass full scale.
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
          const auto value = static_cast<int16_t>(static_cast<int>(next() % 40001) - 20000);
          std::memcpy(&data[i], &value, 2);
        }
      }
      SOUNDBUFFER& buffer = Buffer(Pcm(v.channels, v.bits, v.rate), data);
      ASSERT_EQ(PlaySndBuf(&buffer, v.loop), 0);
      // Written straight into the handle, so that mixer and model start from the same floats and
      // not from a decibel value each would convert. No other thread mixes here, so no lock is
      // needed.
      buffer.gain = v.gain;
      buffer.pan_factor = v.pan;
      buffer.frequency = v.frequency;
      buffer.mix_state = v.delay;
      char numbers[160];
      // Nine significant digits are enough to bring a float back to the very same value, which a
      // comparison to the last bit depends on.
      std::snprintf(numbers, sizeof numbers,
                    "{\"channels\": %d, \"bits\": %d, \"rate\": %d, \"frequency\": %d, \"delay\": %d, \"loop\": %s, "
                    "\"gain\": %.9g, \"pan\": %.9g, \"data\": [",
                    v.channels, v.bits, v.rate, v.frequency, v.delay, v.loop ? "true" : "false", v.gain, v.pan);
      // The first voice is known by its address, so v has to stay a reference into the array.
      json += (&v == voices ? "" : ", ") + std::string(numbers);
      for (size_t i = 0; i < data.size(); ++i) json += (i ? "," : "") + std::to_string(int(data[i]));
      json += "]}";
    }
    json += "]}";
    test::WriteFile("mix_case.json", json);
    std::istringstream model{test::RunPython("import runpy, sys\nsys.argv = ['', 'mix_case.json']\nrunpy.run_path('" +
                                             test::SourcePath("tests/support/mixer_reference.py").string() +
                                             "', run_name='__main__')\n")};

    std::vector<uint32_t> mixed;
    for (const uint32_t n : periods) {
      // Float samples are mixed straight into 32-bit integers, so the comparison is of bit
      // patterns and a difference in the last bit fails.
      std::vector<uint32_t> out(static_cast<size_t>(n) * 2);
      if (is_float) {
        ASSERT_EQ(MixOwnSoundBuffers(out.data(), out.data() + 1, 8, n), 0);
        mixed.insert(mixed.end(), out.begin(), out.end());
      } else {
        std::vector<int16_t> out16(static_cast<size_t>(n) * 2);
        ASSERT_EQ(MixOwnSoundBuffers(out16.data(), out16.data() + 1, 4, n), 0);
        for (const int16_t value : out16) mixed.push_back(static_cast<uint32_t>(value));
      }
    }
    // Proves that the data reached full scale at least once. Otherwise the test could pass without
    // the limiter ever having worked.
    bool limited = false;
    for (size_t i = 0; i < mixed.size(); ++i) {
      int64_t expected = 0;
      ASSERT_TRUE(model >> expected) << "the model gave " << i << " values";
      const uint32_t want = is_float ? static_cast<uint32_t>(expected) : static_cast<uint32_t>(int16_t(expected));
      ASSERT_EQ(mixed[i], want) << (is_float ? "float" : "integer") << " output value " << i;
      limited |= !is_float && (int16_t(expected) == 32767 || int16_t(expected) == -32768);
    }
    if (!is_float) {
      EXPECT_TRUE(limited) << "the case never reached the limiter";
    }
    // The buffers are released before the vector that holds them is cleared, so the play list
    // keeps no link to them when the float pass begins.
    for (SOUNDBUFFER& buffer : buffers_) (void)ReleaseSndBuf(&buffer);  // some of the fixture's buffers were never made
    buffers_.clear();
  }
}

// The mixing thread and callers changing volume, pan, rate and position meet only under the mixer lock.
TEST_F(Mixer, ChangesFromAnotherThreadWhileMixingAreSafe) {
  std::vector<int16_t> ramp(2000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  std::vector<std::byte> data(ramp.size() * 2);
  std::memcpy(data.data(), ramp.data(), data.size());
  SOUNDBUFFER& buffer = Buffer(Pcm(1, 16, 44100), data);
  EXPECT_EQ(PlaySndBuf(&buffer, 1), 0);
  SOUNDBUFFER& brief = Buffer(Pcm(1, 16, 44100), Samples16({1, 2, 3, 4}));
  std::atomic<bool> done{false};
  std::thread mixing([&] {
    std::vector<int16_t> out(512);
    while (!done) EXPECT_EQ(MixOwnSoundBuffers(out.data(), out.data() + 1, 4, 256), 0);
  });
  // The setters run against a buffer that is being mixed. Positions are in bytes, so the factor of
  // 2 keeps them on whole frames, and every other round a frequency of 0 returns to the data's own
  // rate.
  for (int round = 0; round < 2000; ++round) {
    EXPECT_EQ(SetSndBufVolume(&buffer, -(round % 3000)), 0);
    EXPECT_EQ(SetSndBufPan(&buffer, round % 20000 - 10000), 0);
    EXPECT_EQ(SetSndBufFrequency(&buffer, round % 2 ? 0 : 11025 + round), 0);
    EXPECT_EQ(SetSndBufPosition(&buffer, (round % 1000) * 2), 0);
    // Every hundredth round restarts the buffer, by turns looping and not, so the setters can also
    // meet a buffer that has run out.
    if (round % 100 == 0) {
      EXPECT_EQ(StopSndBuf(&buffer, 0), 0);
      EXPECT_EQ(PlaySndBuf(&buffer, round % 200 == 0), 0);
    }
  }
  // Played again and again while it plays, shorter than one mix, so that every pass reads the loop flag that
  // changes here.
  for (int round = 0; round < 20000; ++round) EXPECT_EQ(PlaySndBuf(&brief, round % 2), 0);
  done = true;
  // Joined before the position is read, since these fields are read without the lock.
  mixing.join();
  EXPECT_GE(buffer.base_position, 0);
  EXPECT_LE(buffer.base_position, buffer.length);
}

}  // namespace
}  // namespace ReZev::test_sound
