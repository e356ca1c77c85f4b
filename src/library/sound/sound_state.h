#pragma once

// The sound module's global state, one set per process.

#include <cstdint>

#include "library/base/handle.h"
#include "library/base/traced_lock.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_midi.h"

namespace ReZev {

struct SoundSettings {
  int32_t started = 0;
  int32_t load_kind = 0;  // A `SoundLoadKind`; 1 is stored as 0.
  int32_t ignore_loop_tags = 0;
  int32_t volume_curve = 0;  // 1: factor 10 in the 0..255 volume formula; 0: factor 50.
  int32_t ogg_bytes_per_sample = 2;
  // Global loop area given to every load, in milliseconds and in samples; none while start equals end.
  int64_t loop_start_ms = 0;
  int64_t loop_start_samples = 0;
  int64_t loop_end_ms = 0;
  int64_t loop_end_samples = 0;
};

[[nodiscard]] SoundSettings& GetSoundSettings();

/// A short-tone buffer: half a second of mono 16-bit sound at 44,100 Hz, refilled from a wave table.
struct ToneBuffer {
  SOUNDBUFFER buffer;
  int32_t fill_position;  // Frames.
  int32_t table_position;
  int32_t table_length;
  int16_t* table;
  int32_t unmute_pending;
  int32_t unmute_time;
  int32_t stop_pending;
  int32_t stop_time;
};

constexpr int kToneBufferCount = 3;

/// The module's lists and locks, made by the sound start. The list of 3D sounds with per-step work keeps its own
/// (sound_active_3d.h).
struct SoundLists {
  HANDLELINK list_3d_first, list_3d_last;
  TracedLock list_3d_lock;
  HANDLELINK delete_when_stopped_first, delete_when_stopped_last;
  HANDLELINK stream_first, stream_last;
  TracedLock stream_lock;
  HANDLELINK soft_player_first, soft_player_last;
  ToneBuffer tones[kToneBufferCount];
  int32_t tone_playing;
  int32_t tone_index;
};

[[nodiscard]] SoundLists& GetSoundLists();

/// The record behind a "Music" handle.
struct MusicHandle {
  HANDLEHEAD head;
  int32_t playing;
  int32_t seen_playing;
  int32_t volume;  // 0..255.
  void* midi_data;
  int32_t midi_size;
  MusicPlatformPart platform;
};

/// A handle that plays the current music in place of the music output, and its kind (1: a Sound handle).
struct MusicAsSound {
  HandleValue handle = 0;  // 0: none.
  int32_t kind = 0;
};

[[nodiscard]] MusicAsSound& GetMusicAsSound();
[[nodiscard]] int InitMusicHandleData(HANDLEHEAD* head);
[[nodiscard]] int DestroyMusicHandleData(HANDLEHEAD* head);
/// 1 playing, 0 not, -1 for an invalid handle or an output that is not ready.
[[nodiscard]] int CheckMusicHandlePlaying(HandleValue music);
[[nodiscard]] int StopMusicHandle(HandleValue music);
/// Writes the next quarter second of a short tone from its wave table. 0 / -1.
[[nodiscard]] int FillToneBuffer(int index);
/// Tops up the playing short tones and carries out their pending unmute and stop.
void ServiceToneBuffers();

}  // namespace ReZev
