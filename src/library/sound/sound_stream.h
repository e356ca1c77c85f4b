#pragma once

#include <cstdint>

#include "library/base/handle.h"
#include "library/file/stream.h"
#include "library/sound/sound_load_settings.h"

namespace ReZev {

struct SOUNDHANDLE;

/// Adds a data source to a stream handle (the first makes it one). Kind 0 decodes now, kind 2 copies the image
/// and decodes while playing, kind 3 decodes from `stream`, which the caller leaves open. `consumed` tells whether
/// the source took what it needs, so that the caller may close `stream`. The first source of a handle borrows the
/// buffer of `union_handle` when that is a stream of the same format that plays through a buffer of its own; the
/// two then take turns, the one that starts stopping the other.
[[nodiscard]] int AddSreamSound(SOUNDLOADSETTINGS& settings, const StreamSource& stream, int repeat, HandleValue handle,
                                int kind, int* consumed, HandleValue union_handle = -1);
/// Turns a sound held in memory into a stream of the same handle, keeping its volume, position, rate and pan.
/// On failure the sound stays as it was.
[[nodiscard]] int ConvertSoundMemToStream(HandleValue handle);
[[nodiscard]] int StartStreamHandle(HandleValue handle, int play_type, int top_position);
/// Flag 0 stops where it is; flag 1 lets the sound run to the end of its data and stop there.
[[nodiscard]] int HaltStreamHandle(HandleValue handle, int flag);
[[nodiscard]] int IsStreamHandlePlaying(HandleValue handle);
[[nodiscard]] int PrimeStreamHandle(HandleValue handle);
[[nodiscard]] int RefillStreamHandle(HandleValue handle);
[[nodiscard]] int64_t ReadStreamPlayPosition(HandleValue handle);
/// The play time in ms, no more than the sound's length.
[[nodiscard]] int64_t ReadStreamPlayTime(HandleValue handle);
/// A refused seek (past the end, or a handle of several sources) gives -1 and leaves a playing sound playing.
[[nodiscard]] int SeekStreamHandle(int64_t bytes, HandleValue handle);
[[nodiscard]] int SeekStreamHandleMs(int64_t ms, HandleValue handle);
/// Loop points of a stream handle's one source, in samples; -1 clears.
[[nodiscard]] int SetStreamLoopStartSample(int64_t sample, HandleValue handle);
[[nodiscard]] int SetStreamLoopEndSample(int64_t sample, HandleValue handle);
/// The periodic refill of every prepared stream, and of the short tones. 0, or -1 when the output is not ready.
[[nodiscard]] int ServiceSoundStreams();
/// Follows the play position of every stream with its loop and end points. 0, or -1 when the output is not ready.
[[nodiscard]] int TrackStreamPlayPositions();

}  // namespace ReZev
