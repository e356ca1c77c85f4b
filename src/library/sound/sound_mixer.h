#pragma once

#include <cstdint>

#include "library/base/handle.h"
#include "library/base/traced_lock.h"

namespace ReZev {

/// The software mixer's state, one for the process. The lock guards the play list, the work buffer, the limiter
/// and every field of a playing buffer that the mixer touches.
struct SoundMixerState {
  TracedLock lock;
  POINTERLINK play_list_head;
  POINTERLINK play_list_tail;
  void* work;  // Two 32-bit values (left, right) per frame: floats in float mode, else signed integers.
  uint32_t capacity;
  int32_t float_mix;
  int32_t limiter_active;
  float limiter_gain;
  int32_t limiter_counter;
  int32_t limiter_release;  // Frames over which the limiter gain climbs back to 1.
  uint64_t frames_mixed;
  int32_t play_counter;
  int32_t play_step;
  int16_t from_8bit[256];
};

/// Made on first use, with its lock ready and the play list empty.
[[nodiscard]] SoundMixerState& GetSoundMixer();
/// Sets the limiter release and play step for an output rate; the limiter and the play counter go on as they are.
void SetSoundMixerRate(int output_rate);
/// Sets the limiter release and play step for an output rate, and clears the limiter.
void ResetSoundMixer(int output_rate);
/// Counts the frames mixed from 0 again; the output does it together with its played-frames clock.
void RestartSoundMixerClock();
/// Frees the work buffer.
void FreeSoundMixer();

/// Sizes the work buffer to `frames` frames, zeroed, and fixes the mix mode. -1 (logged) when it cannot be had.
[[nodiscard]] int AllocMixBuffer(int float_mix, uint32_t frames);
/// Mixes every playing buffer into `frames` output frames: the first channel of frame k at left + k x step bytes,
/// the second at right + k x step (not written for a one-channel output). -1 when the output does not mix in
/// software.
[[nodiscard]] int MixOwnSoundBuffers(void* left, void* right, uint32_t step, uint32_t frames);

}  // namespace ReZev
