/*
 * Checks that TimeStretchFrames changes a sound's length without changing its pitch, and that
 * TimeStretchSoftSound applies it to two sound handles under the right conditions. Signals are
 * made in memory, viewed as raw bytes and stretched into a buffer of the wanted length. The result
 * is judged by dominant frequency and loudness, or sample by sample where it can be worked out.
 * Destination buffers are often filled with a marker value first, so that both missing and stray
 * writes show. The handle tests register the soft-sound type themselves and need no running sound
 * system.
 */
#include "library/sound/time_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "library/sound/sound_handle.h"
#include "support/tone.h"

namespace ReZev {
namespace {

constexpr int kRate = 44100;

// The byte counts follow from the arguments: two channels of 32 bits give a block of 8 bytes and
// 352800 bytes a second. Tests that need another rate overwrite nSamplesPerSec afterwards.
WAVEFORMATEX Format(uint16_t tag, int channels, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = tag;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = kRate;
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = kRate * f.nBlockAlign;
  return f;
}

// A const vector gives a read-only view for use as a source; the overload below gives a writable
// one, which a destination needs.
template <typename T>
std::span<const std::byte> Bytes(const std::vector<T>& v) {
  return std::as_bytes(std::span{v});
}
template <typename T>
std::span<std::byte> Bytes(std::vector<T>& v) {
  return std::as_writable_bytes(std::span{v});
}

// Channel c carries hz * (c + 1), so at 440 a second channel would hold 880 Hz and could be told
// from the first. The peak of 12000 stays well inside 16 bits.
std::vector<int16_t> Sine16(double hz, int64_t frames, int channels = 1) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      out[i * channels + c] =
          static_cast<int16_t>(std::lrint(12000 * std::sin(2 * std::numbers::pi * hz * (c + 1) * i / kRate)));
  return out;
}

// Dividing by 32768 maps the 16-bit range to -1 up to just under 1, the scale in which the
// expected loudness is written.
std::vector<float> AsFloat(std::span<const int16_t> samples) {
  std::vector<float> out;
  for (int16_t s : samples) out.push_back(s / 32768.0f);
  return out;
}

TEST(TimeStretch, KeepsTheTonesPitchWhenTheLengthChanges) {
  // The ratios are 2, 1/2, 3/4 and 5/4. Plain resampling to twice the length would drop the tone
  // to 220 Hz, far outside the tolerance of 2 Hz.
  for (const int64_t destination : {2 * kRate, kRate / 2, kRate * 3 / 4, kRate * 5 / 4}) {
    const auto source = Sine16(440, kRate);
    std::vector<int16_t> out(static_cast<size_t>(destination));
    ASSERT_TRUE(TimeStretchFrames(Format(kWaveFormatPcm, 1, 16), Bytes(source), kRate, Bytes(out), destination));
    // Leaves out the first 1000 and the last 3000 samples, as the end may fade or fall silent
    // where the source runs out. For the shortest output 18050 samples remain.
    const auto body = AsFloat(std::span{out}.subspan(1000, out.size() - 4000));
    EXPECT_NEAR(test::DominantFrequency(body, kRate, 100, 2000), 440, 2) << destination;
    // A sine's level is its peak divided by the square root of 2, here about 0.259. Crossfades
    // between periods that do not line up would cancel and lower it.
    EXPECT_NEAR(test::Rms(body), 12000 / 32768.0 / std::sqrt(2.0), 0.03) << destination;
  }
}

// At 1000 Hz the search compares 10 frames at lags 5 to 20. On a rising ramp the longest lag always correlates
// best, so every step works on periods of 20 frames and the output follows from the step rules by hand:
// doubling copies 20 frames, then crossfades back to a plateau at the next period's start value; halving
// crossfades each 40 source frames into 20, a ramp of twice the slope.
TEST(TimeStretch, StepsWholePeriodsAsWorkedOutForARamp) {
  WAVEFORMATEX slow = Format(kWaveFormatPcm, 1, 16);
  slow.nSamplesPerSec = 1000;
  std::vector<int16_t> ramp(300);
  // The last value is 29900, so the ramp fits 16 bits without wrapping.
  for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<int16_t>(100 * k);

  std::vector<int16_t> doubled(600);
  ASSERT_TRUE(TimeStretchFrames(slow, Bytes(ramp), 300, Bytes(doubled), 600));
  // Twelve steps of 40 outputs use up 240 of the 300 source frames; the end, where the source runs
  // short, is not compared.
  for (int m = 0; m < 480; ++m) {
    const int j = m / 40, i = m % 40;
    // Output 65 has j = 1 and i = 25, five frames into the crossfade: 4500 at weight 3/4 and 2500
    // at weight 1/4 give 4000, the plateau.
    ASSERT_EQ(doubled[m], i < 20 ? 2000 * j + 100 * i : 2000 * (j + 1)) << m;
  }

  std::vector<int16_t> halved(150);
  ASSERT_TRUE(TimeStretchFrames(slow, Bytes(ramp), 300, Bytes(halved), 150));
  // Output 25 is five frames into the second step: 4500 at weight 3/4 and 6500 at weight 1/4 give
  // 5000, which is 200 * 25. Seven steps cover these 140 outputs.
  for (int m = 0; m < 140; ++m) ASSERT_EQ(halved[m], 200 * m) << m;
}

TEST(TimeStretch, StretchesEachChannelOfFloatAndEightBitSoundOnItsOwn) {
  const int64_t frames = kRate / 2;
  std::vector<float> stereo(static_cast<size_t>(frames) * 2);
  // Each channel has its own pitch, so swapped or mixed channels would show up as the wrong
  // dominant frequency.
  for (int64_t i = 0; i < frames; ++i) {
    stereo[i * 2] = 0.4f * std::sin(2 * std::numbers::pi * 300 * i / kRate);
    stereo[i * 2 + 1] = 0.4f * std::sin(2 * std::numbers::pi * 700 * i / kRate);
  }
  // Half as many frames again, at two samples each, make three samples for each source frame.
  std::vector<float> out(static_cast<size_t>(frames) * 3);
  ASSERT_TRUE(TimeStretchFrames(Format(kWaveFormatFloat, 2, 32), Bytes(stereo), frames, Bytes(out), frames * 3 / 2));
  const auto left = test::ChannelOf(out, 2, 0);
  const auto right = test::ChannelOf(out, 2, 1);
  EXPECT_NEAR(test::DominantFrequency(std::span{left}.subspan(500, 20000), kRate, 100, 2000), 300, 2);
  EXPECT_NEAR(test::DominantFrequency(std::span{right}.subspan(500, 20000), kRate, 100, 2000), 700, 2);

  std::vector<uint8_t> unsigned8(static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i)
    unsigned8[i] = static_cast<uint8_t>(128 + std::lrint(90 * std::sin(2 * std::numbers::pi * 500 * i / kRate)));
  std::vector<uint8_t> out8(static_cast<size_t>(frames / 2));
  ASSERT_TRUE(TimeStretchFrames(Format(kWaveFormatPcm, 1, 8), Bytes(unsigned8), frames, Bytes(out8), frames / 2));
  std::vector<float> centred;
  // Eight-bit samples are unsigned with silence at 128, so that offset is removed before the
  // frequency is measured.
  for (uint8_t s : out8) centred.push_back((s - 128) / 128.0f);
  EXPECT_NEAR(test::DominantFrequency(std::span{centred}.subspan(200, 8000), kRate, 100, 2000), 500, 2);
}

TEST(TimeStretch, ASilentSourceGivesSilenceAndAShortSourceEndsInSilence) {
  const std::vector<uint8_t> silent(5000, 128);
  // Filled with 0, which is not silence in eight bits, so a byte left unwritten fails the
  // comparison with 128.
  std::vector<uint8_t> out(12000, 0);
  ASSERT_TRUE(TimeStretchFrames(Format(kWaveFormatPcm, 1, 8), Bytes(silent), 5000, Bytes(out), 12000));
  EXPECT_EQ(out, std::vector<uint8_t>(12000, 128));

  // Shorter than the 40 ms of room that the search needs; a constant signal keeps its value through crossfades.
  const std::vector<int16_t> constant(1000, 5000);
  // The 1000 source frames fall short of the 1764 that 40 ms takes at 44100 Hz. The fill of -1 is
  // outside the accepted values, so an unwritten sample fails below.
  std::vector<int16_t> longer(1500, -1);
  ASSERT_TRUE(TimeStretchFrames(Format(kWaveFormatPcm, 1, 16), Bytes(constant), 1000, Bytes(longer), 1500));
  for (size_t i = 0; i < 900; ++i) ASSERT_EQ(longer[i], 5000) << i;
  for (int16_t s : longer) ASSERT_TRUE(s == 5000 || s == 0 || (s > 0 && s < 5000));
}

TEST(TimeStretch, LengthsCloseToEqualStayInsideBothSounds) {
  const int64_t frames = kRate;
  const auto source = Sine16(440, frames);
  struct Case {
    int64_t destination;
    bool copied;  // Within 1/512 of the source: a plain copy.
  };
  // The destinations are 44099, 44101, 44014 and 44188. 44101 is just as near as the first but
  // asks for a frame more than the source has. Where copied is false, only the area past the end
  // is checked.
  for (const auto& [destination, copied] : {Case{frames - 1, true}, Case{frames + 1, false},
                                            Case{frames * 512 / 513, false}, Case{frames * 513 / 512 + 2, false}}) {
    // The 64 extra samples are a guard behind the span handed over. Their value, 23130, lies above
    // the source's peak of 12000, so a stray sine sample cannot pass for it.
    std::vector<int16_t> out(static_cast<size_t>(destination) + 64, 0x5A5A);
    ASSERT_TRUE(TimeStretchFrames(Format(kWaveFormatPcm, 1, 16), Bytes(source), frames,
                                  Bytes(out).first(static_cast<size_t>(destination) * 2), destination));
    for (size_t i = static_cast<size_t>(destination); i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A5A) << destination;
    if (copied) {
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + destination, source.begin())) << destination;
    }
  }
}

TEST(TimeStretch, AVeryLowRateStillHasALagToSearch) {
  WAVEFORMATEX slow = Format(kWaveFormatPcm, 1, 16);
  slow.nSamplesPerSec = 100;  // Under 200 Hz the shortest lag would truncate to 0 frames.
  const auto source = Sine16(440, 300);
  std::vector<int16_t> out(450);
  // Only the return value matters here: one call lengthens and the other shortens, so both kinds
  // of step have to find a lag.
  EXPECT_TRUE(TimeStretchFrames(slow, Bytes(source), 300, Bytes(out), 450));
  EXPECT_TRUE(TimeStretchFrames(slow, Bytes(source), 300, Bytes(out), 150));
}

TEST(TimeStretch, LeavesFormatsItDoesNotHandle) {
  const std::vector<uint8_t> source(3000 * 3, 1);
  std::vector<uint8_t> out(2000 * 3, 7);
  // For the first two calls the buffers fit the frame counts exactly, so the format alone is the
  // reason to refuse. The third has a format that is handled but asks for 7000 bytes of a
  // 6000-byte buffer.
  EXPECT_FALSE(TimeStretchFrames(Format(kWaveFormatPcm, 1, 24), Bytes(source), 3000, Bytes(out), 2000));
  EXPECT_FALSE(TimeStretchFrames(Format(kWaveFormatPcm, 3, 8), Bytes(source), 3000, Bytes(out), 2000));
  EXPECT_FALSE(TimeStretchFrames(Format(kWaveFormatPcm, 1, 8), Bytes(source), 3000, Bytes(out), 7000));
  EXPECT_EQ(out, std::vector<uint8_t>(2000 * 3, 7));
}

}  // namespace
}  // namespace ReZev

namespace ReZev {
namespace {

class TimeStretchHandles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitHandleType(kHandleTypeSoftSound, sizeof(SOFTSOUNDHANDLE), 16, nullptr, nullptr, u"SoftSound"), 0);
  }
  void TearDown() override { (void)TermHandleType(kHandleTypeSoftSound); }  // fails only for a type never set up

  // The record borrows the vector's memory, so the vector must stay alive and must not grow while
  // the handle is in use. The vector serves as raw bytes; the format says how they are read.
  HandleValue Make(const WAVEFORMATEX& format, std::vector<int16_t>& samples, int64_t frames, int player = 0) {
    const HandleValue handle = CreateHandle(kHandleTypeSoftSound, 0, -1);
    auto* record = reinterpret_cast<SOFTSOUNDHANDLE*>(LookupHandleNoLock(handle));
    record->format = format;
    record->sample_count = frames;
    record->data = samples.data();
    record->is_player = player;
    return handle;
  }
};

TEST_F(TimeStretchHandles, WritesTheDestinationOnlyForMatchingSoundsOfAnotherLength) {
  auto source = Sine16(440, 8000);
  std::vector<int16_t> out(12000, 77);
  const WAVEFORMATEX mono = Format(kWaveFormatPcm, 1, 16);
  WAVEFORMATEX other_rate = mono;
  other_rate.nSamplesPerSec = 22050;
  const HandleValue from = Make(mono, source, 8000);
  struct Case {
    WAVEFORMATEX format;
    int64_t frames;
    int player;
    int result;
  };
  // Each row breaks one condition: equal length, another rate, another sample format, and a
  // destination that is a player. The marker 77 must survive every refusal.
  const Case refused[] = {{mono, 8000, 0, -1},
                          {other_rate, 12000, 0, -1},
                          {Format(kWaveFormatFloat, 1, 32), 12000, 0, -1},
                          {mono, 12000, 1, -1}};
  for (const auto& [format, frames, player, result] : refused) {
    const HandleValue to = Make(format, out, frames, player);
    EXPECT_EQ(TimeStretchSoftSound(from, to), result) << frames;
    EXPECT_EQ(out, std::vector<int16_t>(12000, 77));
  }
  EXPECT_EQ(TimeStretchSoftSound(from, -1), -1);
  // Clears the five bits from bit 26 up, where the handle's type is kept, and leaves the rest of
  // the number as it was.
  EXPECT_EQ(TimeStretchSoftSound(from, from & ~(31 << 26)), -1);  // Not a soft-sound handle.

  const HandleValue to = Make(mono, out, 12000);
  EXPECT_EQ(TimeStretchSoftSound(from, to), 0);
  EXPECT_NE(out, std::vector<int16_t>(12000, 77));

  // Three-byte samples are left as they are, and the call still succeeds.
  std::vector<int16_t> deep(3 * 1000, 1), deep_out(3 * 1000, 9);
  const WAVEFORMATEX wide = Format(kWaveFormatPcm, 1, 24);
  EXPECT_EQ(TimeStretchSoftSound(Make(wide, deep, 2000), Make(wide, deep_out, 1500)), 0);
  EXPECT_EQ(deep_out, std::vector<int16_t>(3 * 1000, 9));
}

}  // namespace
}  // namespace ReZev
