#pragma once

#include <cstdint>

#include "library/base/handle.h"
#include "library/base/ring_buffer.h"
#include "library/file/stream.h"
#include "library/sound/sound_buffer.h"
#include "library/sound/sound_decoder.h"
#include "library/sound/sound_load_settings.h"
#include "library/sound/wave_format.h"

namespace ReZev {

constexpr int kMaxSoundBuffers = 10;
constexpr int kMaxStreamSources = 3;
constexpr int kSoundChannelVolumes = 8;
/// The write offset of a stream buffer that has not been filled yet.
constexpr int32_t kStreamNotFilled = -800;

/// One data source of a stream handle.
struct SoundStreamSource {
  int32_t repeat_count;  // Extra passes; 255 in the low byte marks a source with a loop area.
  int32_t kind;          // A `SoundLoadKind`.
  void* image;           // The file image or PCM-as-wave image in memory (kinds 0 and 2).
  int32_t image_size;
  StreamSource stream;  // Over the image; empty for a file source, whose decoder reads the loader's stream.
  int64_t loop_start_sample;
  int64_t loop_end_sample;  // -1: none.
  SOUNDCONV decoder;
};

/// The record behind a "Sound" handle. The block starts zeroed.
struct SOUNDHANDLE {
  HANDLEHEAD head;
  HANDLELINK list_3d_node;
  int32_t is_3d;
  int32_t in_active_3d_list;
  HANDLELINK active_3d_node;
  int32_t in_delete_when_stopped_list;
  HANDLELINK delete_when_stopped_node;
  int32_t keep_on_delete_all;
  int32_t buffer_count;  // 1..10; 1 for a stream handle.
  int32_t paused_by_deactivation[kMaxSoundBuffers];
  int32_t playing_at_deactivation[kMaxSoundBuffers];
  SOUNDBUFFER buffers[kMaxSoundBuffers];
  WAVEFORMATEX format;

  // Streams.
  int32_t is_stream;
  int32_t stream_play_type;
  HandleValue shared_buffer_owner;  // -1: plays through its own buffer.
  int32_t borrower_count;
  HandleValue current_buffer_user;
  int32_t delete_pending;
  int32_t stream_buffer_size;
  int32_t write_offset;  // `kStreamNotFilled` before the first fill.
  int32_t refill_limit_offset;
  SoundStreamSource sources[kMaxStreamSources + 1];
  uint8_t source_opened_by_name[kMaxStreamSources + 1];
  int32_t source_count;
  int32_t current_source;
  int32_t repeat_counter;
  int64_t bytes_decoded_from_source;
  int32_t has_file_source;
  int64_t total_samples;
  int64_t play_position;  // Bytes played since the start or the last seek.
  int32_t last_cursor;
  uint8_t prepared;
  uint8_t end_data_written;
  uint8_t loop_jump_pending;
  uint8_t end_reached;
  int64_t loop_base;
  int32_t end_after_this_pass;
  int32_t end_offset;
  int32_t end_cursor;
  int32_t jump_offset;
  // A loop pass shorter than a refill's step is queued several times over while the first jump is pending; the
  // last of those jumps, where the position comes back into the loop area for good. It lies before the pending
  // first jump when that one was queued after it; the bytes of one pass fold the position back between the two.
  uint8_t repeat_jump_pending;
  uint8_t repeat_before_jump;
  int32_t repeat_jump_offset;
  int32_t repeat_pass_bytes;
  // Nothing decoded since the last jump back: a loop whose data will not come (a seek that fails, a loop start
  // past what the data holds) would leave the ring playing what it held before.
  uint8_t loop_pass_empty;
  HANDLELINK stream_list_node;

  // Sounds held in memory.
  int32_t pcm_size;
  void* pcm;
  int32_t* pcm_reference_count;  // Shared with the duplicates; the data is freed when it reaches 0.

  int32_t current_buffer;
  int32_t channel_volumes[kSoundChannelVolumes];  // Hundredths of a decibel; above 0 amplifies.
  int32_t pan;
  int32_t frequency;  // 0: the data's own rate.
  float position_3d[3];
  float radius_3d;
  float velocity_3d[3];
};

/// The record behind a "SoftSound" handle: samples in memory, or the queue of a player.
struct SOFTSOUNDHANDLE {
  HANDLEHEAD head;
  int32_t is_player;
  WAVEFORMATEX format;  // Tag 1 (integer PCM) or 3 (32-bit float).
  int64_t sample_count;
  void* data;
  HANDLELINK player_list_node;
  int32_t frames_queued;
  RingBuffer ring;
  int32_t paused_by_deactivation;
  int32_t playing_at_deactivation;
  SOUNDBUFFER buffer;
  int32_t buffer_size;
  int32_t write_offset;
  int32_t end_offset;  // -1: none.
  int32_t last_cursor;
  int32_t end_passed;
  int32_t low_water_size;
  int32_t refill_distance;
  int32_t started;
};

/// Starts the sound output and the sound handle types. -1 when already started or when no output opens.
[[nodiscard]] int StartSoundSystem();
[[nodiscard]] int EndSoundSystem();
[[nodiscard]] HandleValue CreateSoundHandle(int is_3d, int keep_on_delete_all, int async_flag = 0);
/// The record of a live, loaded Sound handle, or null.
[[nodiscard]] SOUNDHANDLE* GetSoundHandle(HandleValue handle);
/// Releases the buffers of a sound held in memory, and its PCM when no duplicate shares it any more.
void ReleaseHeldPcm(SOUNDHANDLE& sound);
/// Gives a buffer about to play the handle's settings: its eight channel volumes, its pan and its frequency, and
/// for a 3D sound its position, radius and velocity, with any 3D change still pending applied.
void GiveSoundSettingsToBuffer(const SOUNDHANDLE& sound, SOUNDBUFFER& buffer);
[[nodiscard]] int SetSoundCreateKind(int kind);
[[nodiscard]] int SetSoundIgnoreLoopTagsFlag(int flag);
[[nodiscard]] int SetSoundVolumeCurveFlag(int flag);
[[nodiscard]] int DeleteAllSoundMemHandles();

}  // namespace ReZev
