#pragma once

#include <array>
#include <cstdint>

#include "library/sound/sound_buffer.h"

namespace ReZev {

/// The system-mixed side of a sound buffer, used when the output does not mix in software. Every operation
/// returns 0, -1 on failure or when the buffer has no voice, or `kPlatformUseSoftwareRule` when this output
/// leaves the answer to the caller.
constexpr int kPlatformUseSoftwareRule = 2;

[[nodiscard]] int SoundBufferHasPlatformBuffer(const SOUNDBUFFER* buffer);
[[nodiscard]] int SoundBufferPlatformCreate(SOUNDBUFFER* buffer, uint32_t size, const WAVEFORMATEX* format,
                                            SOUNDBUFFER* source, int reverb);
[[nodiscard]] int SoundBufferPlatformIsPlaying(SOUNDBUFFER* buffer);
[[nodiscard]] int SoundBufferPlatformPlay(SOUNDBUFFER* buffer, int loop);
[[nodiscard]] int SoundBufferPlatformStop(SOUNDBUFFER* buffer, int stop_reverb);
[[nodiscard]] int SoundBufferPlatformGetPosition(SOUNDBUFFER* buffer, uint32_t* play, uint32_t* write);
[[nodiscard]] int SoundBufferPlatformSetPosition(SOUNDBUFFER* buffer, uint32_t bytes);
[[nodiscard]] int SoundBufferPlatformGetFrequency(SOUNDBUFFER* buffer, int32_t* hz);
[[nodiscard]] int SoundBufferPlatformSetFrequency(SOUNDBUFFER* buffer, int32_t hz);
[[nodiscard]] int SoundBufferPlatformLock(SOUNDBUFFER* buffer, uint32_t offset, uint32_t size, void** region1,
                                          uint32_t* length1, void** region2, uint32_t* length2);
[[nodiscard]] int SoundBufferPlatformUnlock(SOUNDBUFFER* buffer, void* region1, uint32_t length1, void* region2,
                                            uint32_t length2);
[[nodiscard]] int SoundBufferPlatformRefreshVolume(SOUNDBUFFER* buffer);
/// The emitter of a new 3D buffer: at the origin, still, heard within `kDefault3DRadius`, or as `source`'s.
[[nodiscard]] int SoundBufferPlatformInit3D(SOUNDBUFFER* buffer, const SOUNDBUFFER* source, int is_3d);
[[nodiscard]] int SoundBufferPlatformSet3DPosition(SOUNDBUFFER* buffer, const float position[3]);
[[nodiscard]] int SoundBufferPlatformSet3DVelocity(SOUNDBUFFER* buffer, const float velocity[3]);
[[nodiscard]] int SoundBufferPlatformSet3DRadius(SOUNDBUFFER* buffer, float radius);
/// Works out how the listener hears the emitter and sets the voice's volume from it. -1 on the engine output,
/// which has no 3D computation here.
[[nodiscard]] int SoundBufferPlatformRefresh3D(SOUNDBUFFER* buffer, int force);
[[nodiscard]] int SoundBufferPlatformTerminate(SOUNDBUFFER* buffer);
/// The per-step work of a voice; 0 while some remains. The voices here have none, so always -1.
[[nodiscard]] int SoundBufferPlatformCycle(SOUNDBUFFER* buffer);

/// Copies reverb preset `preset` into `record`. The voices here carry no reverb, so there is none to copy: -1.
[[nodiscard]] int GetReverbPresetParams(void* record, int preset);

/// The volume and pan a system-mixed voice gets for a buffer's channel volumes and pan (hundredths of a decibel).
struct PlatformVolumePan {
  int32_t volume;
  int32_t pan;
};
/// For a 3D buffer, `effect` is the listener's hearing of it (`Sound3DPlatform`'s attenuation and pan): it scales
/// channel 0's gain, and a sound on the left side (negative pan) loses the more of it the further left it lies.
struct Sound3DEffect {
  float attenuation;
  float pan;
};
[[nodiscard]] PlatformVolumePan PlatformVolumePanFor(const int32_t volumes[8], int32_t pan, int channels,
                                                     const Sound3DEffect* effect = nullptr);

/// How `listener` hears a sound at `position` that carries `radius` far: silent beyond the radius and full at the
/// listener, times the listener's cone; the pan is the side the sound lies on, held within -0.8 .. 0.8.
[[nodiscard]] Sound3DEffect Sound3DEffectFor(const float position[3], float radius, const Sound3DListener& listener);

/// The linear gains an engine voice gets instead: one per channel at that channel's volume, and for one or two
/// channels the pan taken off the other side. A one-channel buffer plays as two channels, both at channel 0's
/// volume, so `count` is 2 for up to two channels and the channel count above that.
struct EngineVoiceGains {
  std::array<float, 8> gains;
  int count;
};
[[nodiscard]] EngineVoiceGains EngineVoiceGainsFor(const int32_t volumes[8], int32_t pan, int channels);

}  // namespace ReZev
