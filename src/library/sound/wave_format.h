#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ReZev {

/// The format of PCM or coded sound data as a program keeps it. Files hold it packed in 18 bytes, field by
/// field, little-endian (`kWaveFormatFileSize`); read and write it with the functions below.
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

/// A float sample as 16-bit PCM: scaled by 32768, cut toward zero and held to the range; what is not a number (a
/// float file's bytes can say so) is silence.
[[nodiscard]] inline int16_t FloatToPcm16(float sample) {
  const float scaled = std::trunc(sample * 32768.0f);
  if (std::isnan(scaled)) return 0;
  return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

/// A float sample as unsigned 8-bit PCM: scaled by 128 about 127, cut toward zero and held to 0..255; what is not a
/// number is silence (127).
[[nodiscard]] inline uint8_t FloatToPcm8(float sample) {
  if (std::isnan(sample)) return 127;
  return static_cast<uint8_t>(std::clamp(sample * 128 + 127, 0.0f, 255.0f));
}

constexpr int kWaveFormatFileSize = 18;
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

/// True when the two describe the same data, field by field (as the 18 bytes of a file would compare).
[[nodiscard]] inline bool SameWaveFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
         a.wBitsPerSample == b.wBitsPerSample && a.cbSize == b.cbSize;
}

}  // namespace ReZev
