// Sound buffers that the system-mixed output plays for us: each buffer owns one voice of the voice mixer.
#include "library/sound/sound_platform_buffer.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "library/sound/sound_output_internal.h"
#include "platform/audio/voice_mixer.h"

namespace ReZev {
namespace {

// Hundredths of a decibel, so this floor is -100 dB; adding 10000 to a volume held at or above it
// gives a value that is never negative.
constexpr int32_t kSilent = -10000;

/// The voice mixer and the buffer's voice, or null when either is missing.
[[nodiscard]] platform::audio::VoiceMixer* VoiceOf(const SOUNDBUFFER* buffer, int* voice) {
  // The field holds the voice index plus one, so 0 in a buffer means that it has no voice and
  // index 0 stays usable.
  if (buffer == nullptr || buffer->platform_voice <= 0) return nullptr;
  *voice = buffer->platform_voice - 1;
  return SoundOutputVoices();
}

}  // namespace

namespace {

// Least distance used as a divisor, so a sound exactly at the listener gives a zero direction
// instead of a division by zero.
constexpr float kNearest = 1e-13f;
constexpr float kAtTheListener = 1e-7f;  // Squared distance below which the sound stands at the listener.
// With the pan held here, the left-side loss in Heard3DVolume leaves at least 1 - 0.8 = 0.2 of the
// gain, so pan alone never silences a sound.
constexpr float kWidestPan = 0.8f;

[[nodiscard]] float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/// Channel 0's volume as the listener hears a 3D sound, in hundredths of a decibel, held within silent .. 0.
[[nodiscard]] int32_t Heard3DVolume(int32_t volume, const Sound3DEffect& effect) {
  // Hundredths of a decibel become a linear gain: -2000 is -20 dB, which gives 0.1.
  double gain = std::pow(10.0, volume / 100.0 / 20.0);
  // A pan of -0.5 halves the gain. A positive pan changes nothing here, because only channel 0 is
  // worked out.
  if (effect.pan < 0) gain *= 1.0 + effect.pan;
  const double level = gain * effect.attenuation;
  // Silence, or no number at all, counts as the quietest; the rest is held before it becomes an integer.
  if (!(level > 0)) return kSilent;
  return static_cast<int32_t>(std::clamp(20.0 * std::log10(level) * 100.0, double{kSilent}, 0.0));
}

}  // namespace

// Combines a linear fall-off over distance with the listener's cone, and takes the pan from the
// direction alone. The listener's front vector has to be of unit length, since its dot product is
// used as a cosine.
Sound3DEffect Sound3DEffectFor(const float position[3], float radius, const Sound3DListener& listener) {
  const float d[3] = {position[0] - listener.position[0], position[1] - listener.position[1],
                      position[2] - listener.position[2]};
  const float squared = Dot(d, d);
  const float m = std::max(squared < kAtTheListener ? 0.0f : std::sqrt(squared), kNearest);
  // At distance 25 with radius 100 this gives 0.75. A radius of zero or less takes the first
  // branch, as m is always positive, so nothing is divided by zero.
  const float distance = m > radius ? 0.0f : 1.0f - m / radius;
  const float u[3] = {d[0] / m, d[1] / m, d[2] / m};
  // Doubling turns the angle off the front axis into a full cone angle: 0 straight ahead, pi
  // directly to the side, 2 pi behind. The clamp keeps acos in its domain, also for a sound so
  // near that d / m is longer than a unit vector.
  const float angle = 2.0f * std::acos(std::clamp(Dot(u, listener.front), -1.0f, 1.0f));
  // Blends linearly from the inner to the outer volume. The next two tests replace the result
  // outside that band, so the blend counts only between the two angles.
  float cone = listener.inner_volume + (angle - listener.inner_angle) / (listener.outer_angle - listener.inner_angle) *
                                           (listener.outer_volume - listener.inner_volume);
  if (angle < listener.inner_angle) cone = listener.inner_volume;
  if (angle > listener.outer_angle) cone = listener.outer_volume;
  Sound3DEffect effect{cone * distance, std::clamp(Dot(u, listener.right), -kWidestPan, kWidestPan)};
  // A position or radius that is no number leaves the sound unheard and in the middle.
  if (!(effect.attenuation >= 0)) effect.attenuation = 0;
  if (!(std::abs(effect.pan) <= kWidestPan)) effect.pan = 0;
  return effect;
}

PlatformVolumePan PlatformVolumePanFor(const int32_t volumes[8], int32_t pan, int channels,
                                       const Sound3DEffect* effect) {
  // Above two channels, channel 0's volume stands for the whole voice; the pan passes through as
  // given and the 3D effect is not applied.
  if (channels > 2) return {std::clamp(volumes[0], kSilent, 0), pan};
  const int32_t heard = effect != nullptr ? Heard3DVolume(volumes[0], *effect) : volumes[0];
  // Moves the volume onto a 0 .. 10000 scale, where a and b are the left and right sides. The pan
  // then reduces the opposite side in proportion on this scale, not as a linear gain.
  const int64_t v = std::clamp(heard, kSilent, 0) + 10000;
  int64_t a = v, b = v;
  if (pan < 0) {
    b = v * (10000 + pan) / 10000;
  } else {
    a = v * (10000 - pan) / 10000;
  }
  // The louder side becomes the volume and the ratio of the sides becomes the pan. Volume -2000
  // with pan -2500 gives v = 8000, a = 8000, b = 6000, so the result is -2000 and -2500. The
  // divisor is the larger side, hence not zero for a pan within -10000 .. 10000; a silent sound
  // has equal sides and comes out centred.
  if (a > b) return {static_cast<int32_t>(a - 10000), static_cast<int32_t>(-10000 + 10000 * b / a)};
  if (a < b) return {static_cast<int32_t>(b - 10000), static_cast<int32_t>(10000 - 10000 * a / b)};
  return {static_cast<int32_t>(a - 10000), 0};
}

EngineVoiceGains EngineVoiceGainsFor(const int32_t volumes[8], int32_t pan, int channels) {
  // Volumes above the loudest allowed one are cut to it before the conversion; -600 gives about
  // 0.5.
  const auto gain = [](int32_t hundredths) {
    return std::pow(10.0f, static_cast<float>(std::min(hundredths, kLoudestSoundVolume)) / 100.0f / 20.0f);
  };
  EngineVoiceGains out{};
  out.gains.fill(1.0f);
  // The upper bound keeps the loop inside the eight volumes and eight gains. Gains past the count
  // stay at 1.
  out.count = std::clamp(channels, 2, 8);
  for (int channel = 0; channel < out.count; ++channel) out.gains[channel] = gain(volumes[channel]);
  if (channels > 2) return out;
  // Replaces the gain just read from channel 1, whose volume means nothing in a one-channel
  // buffer. It has to come before the pan, which may lower either side.
  if (channels == 1) out.gains[1] = out.gains[0];
  // The pan is itself an attenuation in hundredths of a decibel: -600 brings the right side down
  // to about half and leaves the left alone. PlatformVolumePanFor treats the pan differently.
  if (pan < 0) out.gains[1] *= gain(pan);
  if (pan > 0) out.gains[0] *= gain(-pan);
  return out;
}

int SoundBufferHasPlatformBuffer(const SOUNDBUFFER* buffer) { return buffer != nullptr && buffer->platform_voice > 0; }

// With a source, the new voice is a duplicate of the source's, and size and format are not looked
// at. On failure the buffer's voice field is left as it was.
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
  // Reads into locals first, so a failure leaves the caller's values untouched; either pointer may
  // be null.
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
  // The sign is tested before the cast, so a negative rate cannot turn into a huge unsigned one.
  // Zero skips the clamp and reaches the mixer as 0, not as the minimum frequency.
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
  // The locked range comes back in up to two pieces. An empty second piece is reported as a null
  // pointer with length 0, and on failure none of the four outputs is written.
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
  // Only the two lengths are passed on; the region pointers play no part.
  return voices != nullptr && voices->Unlock(voice, length1, length2) ? 0 : -1;
}

// Sends the volumes, pan and last computed 3D hearing stored in the buffer to its voice, so those
// fields must be up to date before the call.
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
  // Uses the hearing from the last SoundBufferPlatformRefresh3D and does not compute it anew.
  const Sound3DEffect heard{buffer->platform_3d.attenuation, buffer->platform_3d.pan};
  const PlatformVolumePan level =
      PlatformVolumePanFor(buffer->channel_volumes, buffer->pan, channels, buffer->is_3d ? &heard : nullptr);
  return voices->SetVolumePan(voice, level.volume, level.pan) ? 0 : -1;
}

int SoundBufferPlatformInit3D(SOUNDBUFFER* buffer, const SOUNDBUFFER* source, int is_3d) {
  int voice;
  if (VoiceOf(buffer, &voice) == nullptr) return -1;
  if (!is_3d) return 0;
  // The default attenuation 1 and pan 0 leave the volume unchanged until the first 3D refresh. A
  // source that is not 3D gives these defaults too.
  buffer->platform_3d = source != nullptr && source->is_3d
                            ? source->platform_3d
                            : Sound3DPlatform{{0, 0, 0}, {0, 0, 0}, kDefault3DRadius, 1.0f, 0.0f};
  return 0;
}

int SoundBufferPlatformSet3DPosition(SOUNDBUFFER* buffer, const float position[3]) {
  int voice;
  if (VoiceOf(buffer, &voice) == nullptr) return -1;
  // Only stored: the voice sounds the same until SoundBufferPlatformRefresh3D runs.
  std::copy_n(position, 3, buffer->platform_3d.position);
  return 0;
}

int SoundBufferPlatformSet3DVelocity(SOUNDBUFFER* buffer, const float velocity[3]) {
  int voice;
  if (VoiceOf(buffer, &voice) == nullptr) return -1;
  // Kept with the emitter; the listener here hears no motion, only where the sound is.
  std::copy_n(velocity, 3, buffer->platform_3d.velocity);
  return 0;
}

int SoundBufferPlatformSet3DRadius(SOUNDBUFFER* buffer, float radius) {
  int voice;
  if (VoiceOf(buffer, &voice) == nullptr) return -1;
  buffer->platform_3d.radius = radius;
  return 0;
}

int SoundBufferPlatformRefresh3D(SOUNDBUFFER* buffer, int) {
  int voice;
  if (VoiceOf(buffer, &voice) == nullptr || !buffer->is_3d) return -1;
  // The engine voices would need a 3D computation of their own, which this output does not have.
  if (SoundOutput().kind == SoundOutputKind::XAudio2) return -1;
  // The listener is read at this moment, so a listener that moves later is not heard until the
  // next refresh.
  const Sound3DEffect heard =
      Sound3DEffectFor(buffer->platform_3d.position, buffer->platform_3d.radius, GetSound3DListener());
  // Both values must be stored before the volume refresh below, which reads them from the buffer.
  buffer->platform_3d.attenuation = heard.attenuation;
  buffer->platform_3d.pan = heard.pan;
  return SoundBufferPlatformRefreshVolume(buffer);
}

int SoundBufferPlatformTerminate(SOUNDBUFFER* buffer) {
  int voice;
  auto* voices = VoiceOf(buffer, &voice);
  if (voices == nullptr) return -1;
  (void)voices->Destroy(voice);  // a voice found just above
  // Marks the buffer as having no voice, so later operations on it, a second terminate included,
  // return -1 and do not reach a destroyed voice.
  buffer->platform_voice = 0;
  return 0;
}

int SoundBufferPlatformCycle(SOUNDBUFFER*) { return -1; }

int GetReverbPresetParams(void*, int) { return -1; }

}  // namespace ReZev
