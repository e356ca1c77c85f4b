// Time stretch: the local pitch period is found by autocorrelation, and whole periods are dropped or repeated
// with a linear crossfade, so the length changes and the pitch does not.
#include "library/sound/time_stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "library/sound/sound_handle.h"

namespace ReZev {
namespace {

constexpr int64_t kRatioOne = 512;  // Length ratios are in 1/512 steps.

/// One channel of interleaved samples, read as silence outside the data and written only inside it.
template <typename T>
struct Channel {
  T* data;
  int64_t frames;
  int stride;
  T silence;

  T operator[](int64_t frame) const { return frame >= 0 && frame < frames ? data[frame * stride] : silence; }
  void Set(int64_t frame, T value) const {
    if (frame >= 0 && frame < frames) data[frame * stride] = value;
  }
};

template <typename T>
[[nodiscard]] auto Correlate(T a, T b) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return static_cast<int32_t>((int32_t{a} - 128) * (int32_t{b} - 128) / 128);
  } else if constexpr (std::is_same_v<T, int16_t>) {
    return static_cast<int32_t>(int32_t{a} * int32_t{b} / 32768);
  } else {
    return a * b;
  }
}

template <typename T>
[[nodiscard]] T Crossfade(T from, T to, int64_t i, int64_t period) {
  if constexpr (std::is_same_v<T, float>) {
    return (static_cast<float>(period - i) * from + static_cast<float>(i) * to) / static_cast<float>(period);
  } else {
    return static_cast<T>(((period - i) * int64_t{from} + i * int64_t{to}) / period);
  }
}

struct Lags {
  int64_t window, shortest, longest;
};

/// The lag of the strongest positive correlation at `d`; the first of equal maxima, the shortest lag when none.
template <typename T>
[[nodiscard]] int64_t FindPeriod(const Channel<const T>& x, int64_t d, const Lags& lags) {
  using Sum = decltype(Correlate(T{}, T{}));
  int64_t best_lag = lags.shortest;
  Sum best{};
  for (int64_t lag = lags.shortest; lag <= lags.longest; ++lag) {
    Sum sum{};
    const bool inside = d >= 0 && d + lag + lags.window <= x.frames;
    if (inside) {
      const T* a = x.data + d * x.stride;
      const T* b = x.data + (d + lag) * x.stride;
      for (int64_t k = 0; k < lags.window; ++k) sum += Correlate(a[k * x.stride], b[k * x.stride]);
    } else {
      for (int64_t k = 0; k < lags.window; ++k) sum += Correlate(x[d + k], x[d + lag + k]);
    }
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  return best_lag;
}

template <typename T>
void StretchChannel(const Channel<const T>& x, const Channel<T>& y, int64_t ratio, const Lags& lags) {
  int64_t d = 0, g = 0;
  if (ratio == kRatioOne) {
    // Lengths within 1/512 of each other: the step length would divide by zero, so the sound is copied as it is.
    for (; g < y.frames; ++g) y.Set(g, x[g]);
    return;
  }
  const bool compress = ratio > kRatioOne;
  // Every read and write is bounded, so a step of hundreds of periods near ratio 1 stays inside both sounds.
  while (d < x.frames && g < y.frames) {
    const int64_t p = FindPeriod(x, d, lags);
    if (compress) {
      for (int64_t i = 0; i < p; ++i) y.Set(g + i, Crossfade(x[d + i], x[d + p + i], i, p));
      const int64_t n = ((p * kRatioOne * kRatioOne) / (ratio - kRatioOne) + 256) / kRatioOne;
      const int64_t copy = std::min(n - p, y.frames - g - p);
      for (int64_t j = 0; j < copy; ++j) y.Set(g + p + j, x[d + 2 * p + j]);
      d += p + n;
      g += n;
    } else {
      for (int64_t i = 0; i < p; ++i) y.Set(g + i, x[d + i]);
      for (int64_t i = 0; i < p; ++i) y.Set(g + p + i, Crossfade(x[d + p + i], x[d + i], i, p));
      const int64_t n = ((ratio * p * kRatioOne) / (kRatioOne - ratio) + 256) / kRatioOne;
      const int64_t copy = std::min(n - p, y.frames - g - 2 * p);
      for (int64_t j = 0; j < copy; ++j) y.Set(g + 2 * p + j, x[d + p + j]);
      d += n;
      g += p + n;
    }
  }
  for (; g < y.frames; ++g) y.Set(g, y.silence);  // The source ran out first.
}

template <typename T>
void StretchAll(const WAVEFORMATEX& format, std::span<const std::byte> source, int64_t source_frames,
                std::span<std::byte> destination, int64_t destination_frames, T silence) {
  const int channels = format.nChannels;
  const int64_t rate = format.nSamplesPerSec;
  const Lags lags{std::max<int64_t>(static_cast<int64_t>(rate * 0.01), 1),
                  std::max<int64_t>(static_cast<int64_t>(rate * 0.005), 1),
                  std::max<int64_t>(static_cast<int64_t>(rate * 0.02), 1)};
  const auto ratio = static_cast<int64_t>(static_cast<double>(source_frames) / destination_frames * kRatioOne);
  // Samples are copied into aligned storage first: the spans need not be aligned for T.
  std::vector<T> in(static_cast<size_t>(source_frames) * channels);
  std::vector<T> out(static_cast<size_t>(destination_frames) * channels);
  if (!in.empty()) std::memcpy(in.data(), source.data(), in.size() * sizeof(T));
  for (int c = 0; c < channels; ++c) {
    const Channel<const T> x{in.data() + c, source_frames, channels, silence};
    const Channel<T> y{out.data() + c, destination_frames, channels, silence};
    StretchChannel(x, y, ratio, lags);
  }
  if (!out.empty()) std::memcpy(destination.data(), out.data(), out.size() * sizeof(T));
}

[[nodiscard]] bool Handled(const WAVEFORMATEX& f) {
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  if (f.wFormatTag == kWaveFormatPcm) return f.wBitsPerSample == 8 || f.wBitsPerSample == 16;
  return f.wFormatTag == kWaveFormatFloat && f.wBitsPerSample == 32;
}

[[nodiscard]] SOFTSOUNDHANDLE* FindSoftSound(HandleValue handle) {
  // Never loaded asynchronously: nothing to wait for.
  return reinterpret_cast<SOFTSOUNDHANDLE*>(LookupLoadedHandle(handle, kHandleTypeSoftSound, false));
}

}  // namespace

bool TimeStretchFrames(const WAVEFORMATEX& format, std::span<const std::byte> source, int64_t source_frames,
                       std::span<std::byte> destination, int64_t destination_frames) {
  if (!Handled(format) || source_frames < 0 || destination_frames <= 0 || format.nSamplesPerSec == 0) return false;
  const uint64_t frame_bytes = uint64_t{format.nChannels} * format.wBitsPerSample / 8;
  if (uint64_t(source_frames) * frame_bytes > source.size() ||
      uint64_t(destination_frames) * frame_bytes > destination.size()) {
    return false;
  }
  if (format.wFormatTag == kWaveFormatFloat) {
    StretchAll<float>(format, source, source_frames, destination, destination_frames, 0.0f);
  } else if (format.wBitsPerSample == 16) {
    StretchAll<int16_t>(format, source, source_frames, destination, destination_frames, 0);
  } else {
    StretchAll<uint8_t>(format, source, source_frames, destination, destination_frames, 128);
  }
  return true;
}

int TimeStretchSoftSound(HandleValue source, HandleValue destination) {
  SOFTSOUNDHANDLE* from = FindSoftSound(source);
  SOFTSOUNDHANDLE* to = FindSoftSound(destination);
  if (from == nullptr || to == nullptr || from->is_player || to->is_player) return -1;
  if (from->sample_count == to->sample_count) return -1;
  const WAVEFORMATEX& a = from->format;
  const WAVEFORMATEX& b = to->format;
  if (a.wFormatTag != b.wFormatTag || a.nChannels != b.nChannels || a.nSamplesPerSec != b.nSamplesPerSec ||
      a.wBitsPerSample != b.wBitsPerSample) {
    return -1;
  }
  if (!Handled(a) || from->data == nullptr || to->data == nullptr) return 0;
  const size_t frame_bytes = size_t{a.nChannels} * a.wBitsPerSample / 8;
  const std::span<const std::byte> in{static_cast<const std::byte*>(from->data),
                                      static_cast<size_t>(from->sample_count) * frame_bytes};
  const std::span<std::byte> out{static_cast<std::byte*>(to->data),
                                 static_cast<size_t>(to->sample_count) * frame_bytes};
  return TimeStretchFrames(a, in, from->sample_count, out, to->sample_count) ? 0 : -1;
}

}  // namespace ReZev
