#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace test {

/// One channel of interleaved samples, as floats of full scale 1.
std::vector<float> ChannelOf(std::span<const float> interleaved, int channels, int channel);
std::vector<float> ChannelOf(std::span<const int16_t> interleaved, int channels, int channel);

/// Raw native-endian samples of a file, such as SDL's disk output or `ffmpeg -f s16le`.
std::vector<float> ReadFloatSamples(const std::filesystem::path& path);
std::vector<int16_t> ReadInt16Samples(const std::filesystem::path& path);

/// The strongest frequency between `low` and `high` Hz, to a tenth of a hertz, found with a windowed
/// Fourier sum over the samples.
double DominantFrequency(std::span<const float> samples, int rate, double low, double high);

double Rms(std::span<const float> samples);
double Peak(std::span<const float> samples);

/// The index of the first sample whose magnitude reaches `threshold`, or -1.
std::ptrdiff_t FirstAbove(std::span<const float> samples, float threshold);

}  // namespace test
