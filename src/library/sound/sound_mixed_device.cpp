// The device stream of the outputs that mix in software: opened in the format asked for, fed from the software
// mixer whenever the device wants data.

#include <algorithm>
#include <cstring>
#include <string>

#include "library/base/log.h"
#include "library/sound/sound_mixer.h"
#include "library/sound/sound_output_internal.h"

namespace ReZev {
namespace {

constexpr uint16_t kExtensibleExtraSize = 22;

void FillFromMixer(std::span<std::byte> out, int frames, int bytes_per_sample) {
  std::memset(out.data(), 0, out.size());
  const int block_align = bytes_per_sample * platform::audio::OutputFormat::kChannels;
  // The period was cleared first: with own mixing off the device plays silence.
  static_cast<void>(MixOwnSoundBuffers(out.data(), out.data() + bytes_per_sample, static_cast<uint32_t>(block_align),
                                       static_cast<uint32_t>(frames)));
}

void SetOutputFormat(SoundOutputState& state, const platform::audio::OutputFormat& device) {
  SoundOutputFormat& f = state.output_format;
  const bool is_float = device.type == platform::audio::SampleType::Float32;
  f.format.wFormatTag = kWaveFormatExtensible;
  f.format.nChannels = platform::audio::OutputFormat::kChannels;
  f.format.nSamplesPerSec = static_cast<uint32_t>(device.rate);
  f.format.nBlockAlign = static_cast<uint16_t>(device.BytesPerFrame());
  f.format.nAvgBytesPerSec = f.format.nSamplesPerSec * f.format.nBlockAlign;
  f.format.wBitsPerSample = static_cast<uint16_t>(device.BytesPerSample() * 8);
  f.format.cbSize = kExtensibleExtraSize;
  f.valid_bits = f.format.wBitsPerSample;
  f.is_float = is_float ? 1 : 0;
  f.big_endian = 0;
}

}  // namespace

void LogFormat(const SoundOutputFormat& f) {
  (void)LogPrintfUtf16(u"チャンネル数  　   : %d ch", f.format.nChannels);
  (void)LogPrintfUtf16(u"量子化ビット深度   : %d bit", f.format.wBitsPerSample);
  (void)LogPrintfUtf16(u"有効ビット深度　   : %d bit", f.valid_bits);
  (void)LogPrintfUtf16(u"サンプリングレート : %d Hz", f.format.nSamplesPerSec);
  (void)LogWriteUtf16(f.is_float ? u"データ形式         : 浮動小数点型\n" : u"データ形式         : 整数型\n");
}

/// Opens the device, fixes the output format and sizes the mixer to the device's period. On failure nothing stays
/// open and `error` holds the reason.
bool OpenMixedDevice(SoundOutputModule& m, platform::audio::OutputRequest request, std::string* error) {
  request.clock = m.clock;
  const int bytes_per_sample = request.type == platform::audio::SampleType::Int16 ? 2 : 4;
  // The format asked for is what the device gets: it converts to the hardware itself.
  m.device = platform::audio::OutputDevice::Open(
      request,
      [bytes_per_sample](std::span<std::byte> out, int frames) { FillFromMixer(out, frames, bytes_per_sample); },
      error);
  if (!m.device) return false;
  SetOutputFormat(m.state, m.device->Format());
  if (m.device->Format().BytesPerSample() != bytes_per_sample) {
    *error = "the device format differs from the one asked for";
    m.device.reset();
    return false;
  }
  return true;
}

bool SizeMixer(SoundOutputModule& m) {
  const platform::audio::OutputFormat& format = m.device->Format();
  if (AllocMixBuffer(m.state.output_format.is_float, static_cast<uint32_t>(std::max(format.periodFrames, 1))) != 0) {
    (void)LogWriteUtf16(u"自前ミキシング作業用バッファの確保に失敗しました\n");
    m.device.reset();
    return false;
  }
  // A restart keeps the limiter and the sample clock, so that playing sounds go on where they were; its times are
  // counted in frames of the new device's rate.
  if (m.kind == SoundOutputKind::None) {
    ResetSoundMixer(format.rate);
    RestartSoundMixerClock();
    m.clock->frames.store(0, std::memory_order_release);  // Both count from the same start.
  } else {
    SetSoundMixerRate(format.rate);
  }
  return true;
}

double PeriodMs(int frames, int rate) { return rate > 0 ? 1000.0 * frames / rate : 0.0; }

/// Why the device did not open, as the device layer says it.
void LogOpenFailure(const std::string& error) {
  const std::u16string wide = Utf16FromUtf8(error);
  (void)LogPrintfUtf16(u"サウンドデバイスを開けませんでした : %s", wide.c_str());
}

}  // namespace ReZev
