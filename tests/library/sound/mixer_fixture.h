#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <vector>

#include "library/sound/sound_buffer.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output_internal.h"

namespace ReZev::test_sound {

/// PCM format of a test buffer.
inline WAVEFORMATEX Pcm(int channels, int bits, int rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = kWaveFormatPcm;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(rate);
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  return f;
}

inline std::vector<std::byte> Samples16(std::initializer_list<int16_t> values) {
  std::vector<std::byte> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

/// Mixes `frames` frames of the software output in `out`'s format and appends the first channel of each, as a
/// 16-bit value, to `heard`.
inline void MixFirstChannelInto(std::vector<int>& heard, const SoundOutputFormat& out, int frames) {
  const int block = out.format.nBlockAlign, sample = out.format.wBitsPerSample / 8;
  std::vector<std::byte> period(static_cast<size_t>(frames) * block);
  EXPECT_EQ(MixOwnSoundBuffers(period.data(), period.data() + sample, uint32_t(block), uint32_t(frames)), 0);
  for (int f = 0; f < frames; ++f) {
    const std::byte* at = period.data() + f * block;
    if (out.is_float) {
      float v = 0;
      std::memcpy(&v, at, 4);
      heard.push_back(static_cast<int>(std::lrint(v * 32768)));
    } else {
      int16_t v = 0;
      std::memcpy(&v, at, 2);
      heard.push_back(v);
    }
  }
}

/// An output that mixes in software, set up without a device, and buffers that the mixer reads.
class SoftwareMixing : public ::testing::Test {
 protected:
  void UseOutput(int channels, int rate, int container_bits, int valid_bits, bool is_float) {
    SoundOutputState& state = SoundOutput().state;
    state.own_mixing = 1;
    SoundOutputFormat& out = state.output_format;
    out.format.wFormatTag = kWaveFormatExtensible;
    out.format.nChannels = static_cast<uint16_t>(channels);
    out.format.nSamplesPerSec = static_cast<uint32_t>(rate);
    out.format.wBitsPerSample = static_cast<uint16_t>(container_bits);
    out.format.nBlockAlign = static_cast<uint16_t>(channels * container_bits / 8);
    out.valid_bits = valid_bits;
    out.is_float = is_float;
    ResetSoundMixer(rate);
    RestartSoundMixerClock();
    ASSERT_EQ(AllocMixBuffer(is_float, 256), 0);
  }

  void SetUp() override { UseOutput(2, 44100, 16, 16, false); }

  void TearDown() override {
    for (SOUNDBUFFER& buffer : buffers_) (void)ReleaseSndBuf(&buffer);  // some of the fixture's buffers were never made
    FreeSoundMixer();
    SoundOutput().state.own_mixing = 0;
  }

  /// A valid buffer holding `data`; the block's slack after the data is filled with loud garbage, so that a read
  /// past the end would be heard.
  SOUNDBUFFER& Buffer(const WAVEFORMATEX& format, std::span<const std::byte> data) {
    SOUNDBUFFER& buffer = buffers_.emplace_back();
    EXPECT_EQ(CreateSndBuf(&buffer, static_cast<uint32_t>(data.size()), &format, nullptr, 0), 0);
    auto* block = static_cast<std::byte*>(buffer.samples->data);
    std::memcpy(block, data.data(), data.size());
    std::memset(block + data.size(), 0x7F, 16);
    return buffer;
  }

  /// `frames` output frames of the 16-bit output, interleaved.
  std::vector<int16_t> Mix16(uint32_t frames) {
    const int channels = SoundOutput().state.output_format.format.nChannels;
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    EXPECT_EQ(MixOwnSoundBuffers(out.data(), channels > 1 ? out.data() + 1 : nullptr,
                                 static_cast<uint32_t>(channels * 2), frames),
              0);
    return out;
  }

  std::deque<SOUNDBUFFER> buffers_;  // A deque keeps each buffer where it is while the mixer holds it.
};

}  // namespace ReZev::test_sound
