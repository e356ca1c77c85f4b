// Sound buffers that the system-mixed output plays for us: each buffer owns one voice of the voice mixer.
#include "library/sound/sound_platform_buffer.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "library/sound/sound_output_internal.h"
#include "platform/audio/voice_mixer.h"

namespace ReZev {
namespace {

constexpr int32_t kSilent = -10000;

/// The voice mixer and the buffer's voice, or null when either is missing.
[[nodiscard]] platform::audio::VoiceMixer* VoiceOf(const SOUNDBUFFER* buffer, int* voice) {
  if (buffer == nullptr || buffer->platform_voice <= 0) return nullptr;
  *voice = buffer->platform_voice - 1;
  return SoundOutputVoices();
}

}  // namespace

PlatformVolumePan PlatformVolumePanFor(const int32_t volumes[8], int32_t pan, int channels) {
  if (channels > 2) return {std::clamp(volumes[0], kSilent, 0), pan};
  const int64_t v = std::clamp(volumes[0], kSilent, 0) + 10000;
  int64_t a = v, b = v;
  if (pan < 0) {
    b = v * (10000 + pan) / 10000;
  } else {
    a = v * (10000 - pan) / 10000;
  }
  if (a > b) return {static_cast<int32_t>(a - 10000), static_cast<int32_t>(-10000 + 10000 * b / a)};
  if (a < b) return {static_cast<int32_t>(b - 10000), static_cast<int32_t>(10000 - 10000 * a / b)};
  return {static_cast<int32_t>(a - 10000), 0};
}

EngineVoiceGains EngineVoiceGainsFor(const int32_t volumes[8], int32_t pan, int channels) {
  const auto gain = [](int32_t hundredths) { return std::pow(10.0f, static_cast<float>(hundredths) / 100.0f / 20.0f); };
  EngineVoiceGains out{};
  out.gains.fill(1.0f);
  out.count = std::clamp(channels, 2, 8);
  for (int channel = 0; channel < out.count; ++channel) out.gains[channel] = gain(volumes[channel]);
  if (channels > 2) return out;
  if (channels == 1) out.gains[1] = out.gains[0];
  if (pan < 0) out.gains[1] *= gain(pan);
  if (pan > 0) out.gains[0] *= gain(-pan);
  return out;
}

int SoundBufferHasPlatformBuffer(const SOUNDBUFFER* buffer) { return buffer != nullptr && buffer->platform_voice > 0; }

int SoundBufferPlatformCreate(SOUNDBUFFER* buffer, uint32_t size, const WAVEFORMATEX* format, SOUNDBUFFER* source,
                              int) {
  platform::audio::VoiceMixer* voices = SoundOutputVoices();
  if (voices == nullptr || buffer == nullptr) return -1;
  int voice = -1;
  if (source != nullptr) {
    int source_voice = -1;
    if (VoiceOf(source, &source_voice) == nullptr) return -1;
    voice = voices->Duplicate(source_voice);
  } else {
    if (format == nullptr || format->nChannels == 0) return -1;
    const platform::audio::VoiceFormat wanted{format->nChannels, format->wBitsPerSample,
                                              static_cast<int>(format->nSamplesPerSec)};
    voice = voices->Create(wanted, size);
  }
  if (voice < 0) return -1;
  buffer->platform_voice = voice + 1;
  return 0;
}

int SoundBufferPlatformIsPlaying(SOUNDBUFFER* buffer) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  return voices == nullptr ? -1 : voices->IsPlaying(voice);
}

int SoundBufferPlatformPlay(SOUNDBUFFER* buffer, int loop) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  return voices != nullptr && voices->Play(voice, loop != 0) ? 0 : -1;
}

int SoundBufferPlatformStop(SOUNDBUFFER* buffer, int) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  return voices != nullptr && voices->Stop(voice) ? 0 : -1;
}

int SoundBufferPlatformGetPosition(SOUNDBUFFER* buffer, uint32_t* play, uint32_t* write) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  uint32_t p = 0, w = 0;
  if (voices == nullptr || !voices->GetCursors(voice, p, w)) return -1;
  if (play != nullptr) *play = p;
  if (write != nullptr) *write = w;
  return 0;
}

int SoundBufferPlatformSetPosition(SOUNDBUFFER* buffer, uint32_t bytes) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  return voices != nullptr && voices->SetPosition(voice, bytes) ? 0 : -1;
}

int SoundBufferPlatformGetFrequency(SOUNDBUFFER* buffer, int32_t* hz) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  uint32_t value = 0;
  if (voices == nullptr || !voices->GetFrequency(voice, value)) return -1;
  *hz = static_cast<int32_t>(value);
  return 0;
}

int SoundBufferPlatformSetFrequency(SOUNDBUFFER* buffer, int32_t hz) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  if (voices == nullptr) return -1;
  const uint32_t wanted =
      hz <= 0 ? 0
              : std::clamp<uint32_t>(static_cast<uint32_t>(hz), platform::audio::VoiceMixer::kMinFrequency,
                                     platform::audio::VoiceMixer::kMaxFrequency);
  return voices->SetFrequency(voice, wanted) ? 0 : -1;
}

int SoundBufferPlatformLock(SOUNDBUFFER* buffer, uint32_t offset, uint32_t size, void** region1, uint32_t* length1,
                            void** region2, uint32_t* length2) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  if (voices == nullptr) return -1;
  const auto range = voices->Lock(voice, offset, size);
  if (!range) return -1;
  *region1 = range->first.data();
  *length1 = static_cast<uint32_t>(range->first.size());
  *region2 = range->second.empty() ? nullptr : range->second.data();
  *length2 = static_cast<uint32_t>(range->second.size());
  return 0;
}

int SoundBufferPlatformUnlock(SOUNDBUFFER* buffer, void*, uint32_t length1, void*, uint32_t length2) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  return voices != nullptr && voices->Unlock(voice, length1, length2) ? 0 : -1;
}

int SoundBufferPlatformRefreshVolume(SOUNDBUFFER* buffer) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  if (voices == nullptr) return -1;
  const int channels = buffer->format.nChannels;
  if (SoundOutput().kind == SoundOutputKind::XAudio2) {
    const EngineVoiceGains level = EngineVoiceGainsFor(buffer->channel_volumes, buffer->pan, channels);
    // The voice brings one or two channels to the sides itself; more have no pan and a gain each.
    if (channels <= 2) return voices->SetGains(voice, level.gains[0], level.gains[1]) ? 0 : -1;
    const bool set = voices->SetChannelGains(voice, std::span{level.gains}.first(static_cast<size_t>(level.count)));
    return set && voices->SetGains(voice, 1.0f, 1.0f) ? 0 : -1;
  }
  const PlatformVolumePan level = PlatformVolumePanFor(buffer->channel_volumes, buffer->pan, channels);
  return voices->SetVolumePan(voice, level.volume, level.pan) ? 0 : -1;
}

int SoundBufferPlatformTerminate(SOUNDBUFFER* buffer) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  if (voices == nullptr) return -1;
  (void)voices->Destroy(voice);  // a voice found just above
  buffer->platform_voice = 0;
  return 0;
}

int SoundBufferPlatformCycle(SOUNDBUFFER*) { return -1; }

int GetReverbPresetParams(void*, int) { return -1; }

}  // namespace ReZev
