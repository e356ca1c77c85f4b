#pragma once

// The library calls that the channels make on their Sound handles. Private to game/sound/.
//
// A channel names handles that may be 0 (nothing loaded) or deleted meanwhile (a file reloaded, a reset); such a
// call fails inside the library and changes nothing, which is all the channel needs, and a valid handle takes
// every value the channel gives it. So none of these reads a result.

#include <cstdint>

#include "library/sound/sound_play.h"

namespace sound_calls {

/// On the library's 0..255 scale.
inline void SetVolume(int32_t volume, int32_t handle) { (void)ReZev::SetSoundMemVolume255(volume, handle); }
/// In Hz; -1 is the data's own rate.
inline void SetRate(int32_t rate, int32_t handle) { (void)ReZev::SetSoundMemFrequency(rate, handle); }
inline void Stop(int32_t handle) { (void)ReZev::StopSoundMemPlay(handle, 0); }
/// Loops from the top.
inline void PlayLoopFromTop(int32_t handle) { (void)ReZev::PlaySoundMemByType(handle, ReZev::kPlayLoop, 1); }
/// Loops from `ms` milliseconds on.
inline void PlayLoopFrom(int64_t ms, int32_t handle) {
  (void)ReZev::SetSoundMemPlayTimeMs(ms, handle);
  (void)ReZev::PlaySoundMemByType(handle, ReZev::kPlayLoop, 0);
}
/// Plays once in the background, from the top.
inline void PlayOnce(int32_t handle) { (void)ReZev::PlaySoundMemByType(handle, ReZev::kPlayBackground, 1); }
/// The loop point in milliseconds (0: the start) or in samples, and the loop end in samples.
inline void SetLoopStartMs(int64_t ms, int32_t handle) { (void)ReZev::SetSoundMemLoopStartMs(ms, handle); }
inline void SetLoopStartSample(int64_t sample, int32_t handle) {
  (void)ReZev::SetSoundMemLoopStartSample(sample, handle);
}
inline void SetLoopEndSample(int64_t sample, int32_t handle) { (void)ReZev::SetSoundMemLoopEndSample(sample, handle); }

}  // namespace sound_calls
