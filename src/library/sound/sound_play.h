#pragma once

#include <cstdint>

#include "library/base/handle.h"

namespace ReZev {

enum SoundPlayType : int {
  kPlayToEnd = 0,  // Waits until the sound has ended.
  kPlayBackground = 1,
  kPlayLoop = 3,
};

[[nodiscard]] int PlaySoundMemByType(HandleValue handle, int play_type, int top_position = 1);
/// Runs the library's message step until the sound has ended or the application is ending.
void WaitForSoundEnd(HandleValue handle);
/// Flag 0 stops; flag 1 lets a loop end after its current pass.
[[nodiscard]] int StopSoundMemPlay(HandleValue handle, int flag = 0);
/// 1 playing (or paused while the program is inactive), 0 not, -1 for no sound.
[[nodiscard]] int CheckSoundMemPlaying(HandleValue handle);
/// 0..255 on the curve chosen by `SetSoundVolumeCurveFlag`; above 255 amplifies.
[[nodiscard]] int SetSoundMemVolume255(int volume, HandleValue handle);
[[nodiscard]] int SetSoundMemVolume10000(int volume, HandleValue handle);
[[nodiscard]] int SetSoundMemPan(int pan, HandleValue handle);
/// -1 or 0: the data's own rate.
[[nodiscard]] int SetSoundMemFrequency(int frequency, HandleValue handle);
[[nodiscard]] int GetSoundMemFrequency(HandleValue handle);
[[nodiscard]] int GetSoundMemPan(HandleValue handle);
/// The channel's volume on the 0..10000 scale.
[[nodiscard]] int GetSoundMemChannelVolume(int channel, HandleValue handle);
[[nodiscard]] int64_t GetSoundMemCurrentPosition(HandleValue handle);
/// -1 for a negative position or one past the data.
[[nodiscard]] int SetSoundMemCurrentPosition(int64_t bytes, HandleValue handle);
[[nodiscard]] int64_t GetSoundMemCurrentTime(HandleValue handle);
[[nodiscard]] int SetSoundMemPlayTimeMs(int64_t ms, HandleValue handle);
[[nodiscard]] int64_t GetSoundMemTotalSamples(HandleValue handle);
[[nodiscard]] int64_t GetSoundMemTotalTime(HandleValue handle);
/// Loop points in samples (or the start in milliseconds); -1 clears. A sound held in memory becomes a stream.
[[nodiscard]] int SetSoundMemLoopStartSample(int64_t sample, HandleValue handle);
[[nodiscard]] int SetSoundMemLoopEndSample(int64_t sample, HandleValue handle);
[[nodiscard]] int SetSoundMemLoopStartMs(int64_t ms, HandleValue handle);
/// Pauses (1) or resumes (0) every sound, as the program loses or regains the focus.
[[nodiscard]] int SetSoundsActiveState(int deactivated);

[[nodiscard]] int64_t MsToSamples(int64_t rate, int64_t ms);
[[nodiscard]] int64_t SamplesToMs(int64_t rate, int64_t samples);
/// The byte offset of a time in frames of `block` bytes; a time far past any sound is held at a length no sound has,
/// never wrapped round into the data.
[[nodiscard]] int64_t MsToBytes(int64_t rate, int64_t ms, int block);

}  // namespace ReZev
