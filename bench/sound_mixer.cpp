// The software mixer must leave the device's deadline far behind: 32 looping voices at rates other than the
// output's, all resampled, against real time at 44100 frames a second.
#include "library/sound/sound_mixer.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "harness/comparison.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_output_internal.h"

namespace {

using namespace ReZev;

// Measures how many output frames a second the mixer makes while 32 looping buffers play. The body
// fills in the shared output state, resets the mixer, makes and starts the buffers, and then times
// the mixing of 441-frame periods into one stereo float buffer. Afterwards it releases the buffers
// before the mixer and clears own_mixing again. The other side of the comparison is a plain
// number, the output rate, not a second benchmark.
constexpr int kOutputRate = 44100;
constexpr uint32_t kPeriod = 441;
constexpr int kVoices = 32;

void MixThirtyTwoVoices(benchmark::State& state) {
  SoundOutputState& output = SoundOutput().state;
  output.own_mixing = 1;
  // A frame is two 32-bit float channels, 8 bytes, so the byte rate is 44100 * 8 = 352800.
  output.output_format.format = {kWaveFormatExtensible, 2, kOutputRate, kOutputRate * 8, 8, 32, 22};
  output.output_format.valid_bits = 32;
  output.output_format.is_float = 1;
  ResetSoundMixer(kOutputRate);
  if (AllocMixBuffer(1, kPeriod) != 0) return state.SkipWithError("no mix buffer");

  const int rates[] = {22050, 32000, 48000, 11025};
  std::deque<SOUNDBUFFER> buffers(kVoices);
  // Even voices are mono and odd ones stereo. As the rates repeat every four voices, 22050 and
  // 48000 are heard only in mono, 32000 and 11025 only in stereo.
  for (int v = 0; v < kVoices; ++v) {
    const int channels = v % 2 + 1;
    const int rate = rates[v % 4];
    // As many frames as the rate gives one second of sound for each buffer.
    const uint32_t frames = static_cast<uint32_t>(rate);
    WAVEFORMATEX format{kWaveFormatPcm,
                        static_cast<uint16_t>(channels),
                        static_cast<uint32_t>(rate),
                        static_cast<uint32_t>(rate * channels * 2),
                        static_cast<uint16_t>(channels * 2),
                        16,
                        0};
    SOUNDBUFFER& buffer = buffers[static_cast<size_t>(v)];
    if (CreateSndBuf(&buffer, frames * channels * 2, &format, nullptr, 0) != 0) return state.SkipWithError("no buffer");
    auto* data = static_cast<int16_t*>(buffer.samples->data);
    // Adding v shifts the phase, so that the voices do not carry the same wave.
    for (uint32_t i = 0; i < frames * channels; ++i) data[i] = static_cast<int16_t>(3000 * std::sin(i * 0.05 + v));
    // Volume runs from 0 for voice 0 down to -1550 for voice 31, and pan from -8000 to 7500, with
    // voice 16 at 0.
    if (SetSndBufVolume(&buffer, -(v * 50)) != 0 || SetSndBufPan(&buffer, (v - 16) * 500) != 0 ||
        PlaySndBuf(&buffer, 1) != 0)
      return state.SkipWithError("a buffer refused its settings");
  }
  std::vector<float> out(kPeriod * 2);
  for (auto _ : state) {
    // Left and right start one float apart in the same buffer, and the step of 8 bytes leads each
    // to its next sample, so the output is interleaved.
    if (MixOwnSoundBuffers(out.data(), out.data() + 1, 8, kPeriod) != 0) return state.SkipWithError("mixing refused");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPeriod);
  for (SOUNDBUFFER& buffer : buffers) (void)ReleaseSndBuf(&buffer);  // each made above
  FreeSoundMixer();
  output.own_mixing = 0;
}

const bench::Comparison kMixer32Voices{"mixer_32_voices", MixThirtyTwoVoices, kOutputRate, 100.0};

}  // namespace
