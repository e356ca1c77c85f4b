/*
 * Measures recorded sound: reads raw samples from a file, splits interleaved channels, and finds
 * pitch, loudness and onset. The measures treat their input as one channel, so interleaved sound
 * goes through ChannelOf first, which also brings 16-bit samples to the float scale. The pitch
 * search weighs the samples with a window once, then compares Fourier sums at many trial
 * frequencies.
 */
#include "support/tone.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "support/files.h"

namespace test {
namespace {

template <typename Sample>
std::vector<Sample> ReadSamples(const std::filesystem::path& path) {
  const Bytes bytes = ReadFile(path);
  // Bytes short of a whole sample at the end are dropped: 10 bytes give two floats.
  std::vector<Sample> samples(bytes.size() / sizeof(Sample));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(Sample));
  return samples;
}

// Combining the cosine and sine sums makes the result independent of the tone's phase. It is not
// divided by the sample count, so it only ranks frequencies over the same samples.
double Magnitude(std::span<const float> samples, const std::vector<double>& window, int rate, double frequency) {
  const double step = 2 * std::numbers::pi * frequency / rate;
  double real = 0, imaginary = 0;
  for (size_t index = 0; index < samples.size(); ++index) {
    const double value = samples[index] * window[index];
    real += value * std::cos(step * double(index));
    imaginary += value * std::sin(step * double(index));
  }
  return std::hypot(real, imaginary);
}

}  // namespace

// The channel count must be at least 1, as a step of 0 would never reach the end.
std::vector<float> ChannelOf(std::span<const float> interleaved, int channels, int channel) {
  std::vector<float> out;
  for (size_t index = size_t(channel); index < interleaved.size(); index += size_t(channels))
    out.push_back(interleaved[index]);
  return out;
}

// Dividing by 32768 maps -32768 to exactly -1, and 32767 to just under 1.
std::vector<float> ChannelOf(std::span<const int16_t> interleaved, int channels, int channel) {
  std::vector<float> out;
  for (size_t index = size_t(channel); index < interleaved.size(); index += size_t(channels))
    out.push_back(float(interleaved[index]) / 32768.0f);
  return out;
}

std::vector<float> ReadFloatSamples(const std::filesystem::path& path) { return ReadSamples<float>(path); }

std::vector<int16_t> ReadInt16Samples(const std::filesystem::path& path) { return ReadSamples<int16_t>(path); }

double DominantFrequency(std::span<const float> samples, int rate, double low, double high) {
  std::vector<double> window(samples.size());
  // A Hann window: it fades both ends to 0, so that a tone cut off mid-cycle spreads less into
  // other frequencies.
  for (size_t index = 0; index < window.size(); ++index)
    window[index] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(index) / double(window.size() - 1));
  // Starting below 0 lets the first frequency win even in silence, which therefore returns `low`;
  // ties keep the earlier find.
  double best = low, bestMagnitude = -1;
  const auto scan = [&](double from, double to, double step) {
    for (double frequency = from; frequency <= to; frequency += step) {
      const double magnitude = Magnitude(samples, window, rate, frequency);
      if (magnitude > bestMagnitude) bestMagnitude = magnitude, best = frequency;
    }
  };
  scan(low, high, 1.0);
  const double coarse = best;
  // Refines around the coarse winner: a 440.3 Hz tone found at 440 is searched again from 439 to
  // 441. This may step up to 1 Hz outside the range asked for.
  scan(coarse - 1.0, coarse + 1.0, 0.1);
  return best;
}

// Squares are summed in double to limit rounding over long recordings; no samples give 0.
double Rms(std::span<const float> samples) {
  double sum = 0;
  for (const float sample : samples) sum += double(sample) * sample;
  return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

double Peak(std::span<const float> samples) {
  double peak = 0;
  for (const float sample : samples) peak = std::max(peak, double(std::abs(sample)));
  return peak;
}

// Either sign counts and the threshold itself is enough: 0, -0.5, 0.2 at 0.5 gives 1.
std::ptrdiff_t FirstAbove(std::span<const float> samples, float threshold) {
  const auto found = std::ranges::find_if(samples, [&](float sample) { return std::abs(sample) >= threshold; });
  return found == samples.end() ? -1 : found - samples.begin();
}

}  // namespace test
