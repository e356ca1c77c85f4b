#pragma once

#include <cstdint>

#include "library/base/handle.h"
#include "library/sound/sound_load_settings.h"

namespace ReZev {

/// Fills a fresh "SoftSound" record. Float flag 1 makes 32-bit float samples, else integer PCM of `bits`. A player
/// (flag 1) gets a one-second buffer and joins the player list instead of holding samples. 0 / -1.
[[nodiscard]] int AddSoftSoundData(HandleValue handle, int is_player, int channels, int bits, int rate, int float_flag,
                                   int64_t sample_count);
/// Tops up every started player's buffer from its queue, with silence when the queue runs dry. 0, or -1 when the
/// output is not ready.
[[nodiscard]] int FeedSoftSoundPlayers();
/// Pauses the playing players when the window is deactivated and resumes them when it comes back. 0 / -1.
[[nodiscard]] int SetSoftSoundPlayersActiveState(int deactivated);
/// The delete callback of the "SoftSound" type.
[[nodiscard]] int DestroySoftSoundData(HANDLEHEAD* head);

/// A new plain soft sound of `sample_count` silent frames, or -1.
[[nodiscard]] HandleValue MakeSoftSound(int channels, int bits, int rate, int64_t sample_count, int float_flag);
/// A new soft sound holding the whole decoded sound of a file or of a file image in memory, or -1.
[[nodiscard]] HandleValue LoadSoftSound(const SOUNDLOADSETTINGS& settings, const char16_t* path);
[[nodiscard]] HandleValue LoadSoftSound(const SOUNDLOADSETTINGS& settings, const void* image, int64_t size);
/// Between plain soft sounds of the same length and channels (one or two); 8- or 16-bit integer on the other side.
[[nodiscard]] int ConvertSoftSoundToFloat(HandleValue source, HandleValue destination);
[[nodiscard]] int ConvertSoftSoundFromFloat(HandleValue source, HandleValue destination);
/// Copies the samples between plain soft sounds of the same length and format. 0 / -1.
[[nodiscard]] int CopySoftSoundData(HandleValue source, HandleValue destination);
/// Each out pointer may be null. 0 / -1.
[[nodiscard]] int GetSoftSoundFormat(HandleValue handle, int* channels, int* bits, int* rate, int* float_flag);
[[nodiscard]] int64_t GetSoftSoundSampleCount(HandleValue handle);
/// Deletes a plain soft sound; players are refused. 0 / -1.
[[nodiscard]] int DeleteSoftSound(HandleValue handle);
/// Fills `destination` with `source` squeezed or spread to the destination's length (a windowed-sinc resampler);
/// both of the same format and of different lengths. 0 / -1.
[[nodiscard]] int ResampleSoftSound(HandleValue source, HandleValue destination);
/// Loads Sound handle `handle` from soft sound `soft` with the pitch shift and time stretch that `settings` ask for.
/// 0, or -1 .. -7 by the step that failed.
[[nodiscard]] int BuildResampledSoundMem(HandleValue handle, const SOUNDLOADSETTINGS& settings, HandleValue soft,
                                         int buffer_count);

}  // namespace ReZev
