#pragma once

#include <cstdint>

#include "library/base/handle.h"
#include "library/sound/wave_format.h"

namespace ReZev {

/// Pan runs from -10000 (left only) through 0 (centre) to 10000 (right only).
constexpr int32_t kPanLimit = 10000;
/// +100 dB, the most the 0..10000 volume scale goes above full, and where every gain stops: past about +770 dB a
/// gain is no finite float, and one such voice would turn the whole mix into NaN.
constexpr int32_t kLoudestSoundVolume = 10000;

/// PCM data shared by a buffer and its duplicates; freed when the last of them lets go.
struct SoundSampleBlock {
  void* data;    // 16-byte aligned inside the allocation.
  void* second;  // A second region of the same size after the first; null unless asked for.
  uint32_t size;
  int32_t reference_count;
};

/// The radius within which a 3D sound is heard, until one is set.
constexpr float kDefault3DRadius = 14.0f;

/// Where a 3D sound is and where it moves: its position, the front and top of its emitter, its velocity and the
/// radius within which it is heard.
struct Sound3DValues {
  float position[3];
  float front[3];
  float top[3];
  float velocity[3];
  float radius;
};

/// What the system-mixed output keeps of a 3D buffer: the emitter that the listener hears, and the effect last
/// worked out for it (distance times listener cone, and the side it lies on, -0.8 .. 0.8).
struct Sound3DPlatform {
  float position[3];
  float velocity[3];
  float radius;
  float attenuation;
  float pan;
};

/// The one listener that every 3D sound is heard by: where it stands, where it looks and where its right lies, and
/// its cone (angles in radians; volumes as linear factors inside the inner angle and outside the outer one).
struct Sound3DListener {
  float position[3];
  float front[3];
  float right[3];
  float inner_angle;
  float outer_angle;
  float inner_volume;
  float outer_volume;
};

/// The listener, as the sound start leaves it: at the origin, looking along +z with +x to its right.
[[nodiscard]] Sound3DListener& GetSound3DListener();
void ResetSound3DListener();

/// One playable copy of a sound: data, play position, loop flag, volume per channel, pan and rate.
struct SOUNDBUFFER {
  int32_t valid;
  int32_t pan;
  int32_t channel_volumes[8];
  int32_t frequency;  // -1: the data's own rate.
  int32_t frequency_set;
  int32_t length;  // Frames.
  WAVEFORMATEX format;
  SoundSampleBlock* samples;
  int32_t playing;
  int32_t position;
  int32_t base_position;
  double fine_position;
  int32_t resampling;
  int32_t loop;
  float pan_factor;
  float gain;
  int32_t mix_started;
  int64_t start_time;
  int32_t in_play_list;
  POINTERLINK play_list_node;
  int32_t mix_state;
  int32_t is_3d;     // Fixed at create.
  int32_t dirty_3d;  // The 3D values changed since the output last took them.
  Sound3DValues values_3d;
  int32_t platform_voice;  // The system-mixed voice plus one; 0 when the buffer has none.
  Sound3DPlatform platform_3d;
};

/// Every operation returns 0, or -1 on an invalid buffer or a platform failure, unless it says otherwise. Positions
/// and sizes are bytes; volumes hundredths of a decibel (0 full, -10000 silent); pan -10000 (left) .. 10000 (right).
[[nodiscard]] int CreateSndBuf(SOUNDBUFFER* buffer, uint32_t size, const WAVEFORMATEX* format, SOUNDBUFFER* source,
                               int is_3d);
/// A buffer sharing `source`'s data, with its volume, pan, frequency and format.
[[nodiscard]] int DuplicateSndBuf(SOUNDBUFFER* buffer, SOUNDBUFFER* source, int is_3d);
[[nodiscard]] int ReleaseSndBuf(SOUNDBUFFER* buffer);
[[nodiscard]] int PlaySndBuf(SOUNDBUFFER* buffer, int loop);
[[nodiscard]] int StopSndBuf(SOUNDBUFFER* buffer, int stop_reverb);
/// 1 playing, 0 stopped, -1 invalid.
[[nodiscard]] int IsSndBufPlaying(SOUNDBUFFER* buffer);
[[nodiscard]] int GetSndBufPosition(SOUNDBUFFER* buffer, uint32_t* play, uint32_t* write);
/// -1 for a negative position or one at or past the end of the data.
[[nodiscard]] int SetSndBufPosition(SOUNDBUFFER* buffer, int64_t bytes);
[[nodiscard]] int GetSndBufFrequency(SOUNDBUFFER* buffer, int32_t* hz);
/// 0 goes back to the data's own rate.
[[nodiscard]] int SetSndBufFrequency(SOUNDBUFFER* buffer, int32_t hz);
[[nodiscard]] int GetSndBufPan(SOUNDBUFFER* buffer, int32_t* pan);
[[nodiscard]] int SetSndBufPan(SOUNDBUFFER* buffer, int32_t pan);
/// -1 for a channel outside 0..7.
[[nodiscard]] int GetSndBufChannelVolume(SOUNDBUFFER* buffer, int channel, int32_t* volume);
[[nodiscard]] int SetSndBufChannelVolume(SOUNDBUFFER* buffer, int channel, int32_t volume);
[[nodiscard]] int SetSndBufVolume(SOUNDBUFFER* buffer, int32_t volume);
[[nodiscard]] int ApplySndBufVolume(SOUNDBUFFER* buffer);
/// The data from `offset` on, `size` bytes, as up to two regions: the second one, from the start of the data,
/// when the range runs past the end.
[[nodiscard]] int LockSndBuf(SOUNDBUFFER* buffer, uint32_t offset, uint32_t size, void** region1, uint32_t* length1,
                             void** region2, uint32_t* length2);
[[nodiscard]] int UnlockSndBuf(SOUNDBUFFER* buffer, void* region1, uint32_t length1, void* region2, uint32_t length2);
/// The 3D values of a 3D buffer; -1 for any other. A change of less than 0.001 in every component changes nothing.
/// A stopped buffer takes the new value at its next refresh; a playing one at once, and the result is then the
/// refresh's.
[[nodiscard]] int SetSndBuf3DPosition(SOUNDBUFFER* buffer, const float position[3]);
[[nodiscard]] int SetSndBuf3DVelocity(SOUNDBUFFER* buffer, const float velocity[3]);
[[nodiscard]] int SetSndBuf3DRadius(SOUNDBUFFER* buffer, float radius);
/// Hands the 3D values changed since the last refresh to the output (all of them with `force`); -1 unless the
/// buffer is valid and 3D, or when the output cannot take them.
[[nodiscard]] int RefreshSndBuf3D(SOUNDBUFFER* buffer, int force);

/// A block of `size` bytes with one reference; with `second_region`, room for a second region of the same size.
[[nodiscard]] SoundSampleBlock* AllocSoundSampleBlock(uint32_t size, int second_region);
void RetainSoundSampleBlock(SoundSampleBlock* block);
void ReleaseSoundSampleBlock(SoundSampleBlock* block);

/// The linear gain and pan factor that the software mixer applies for a volume and pan.
[[nodiscard]] float SoundGainFromVolume(int32_t volume);
[[nodiscard]] float SoundPanFactorFromPan(int32_t pan);

}  // namespace ReZev
