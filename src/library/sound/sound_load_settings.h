#pragma once

#include <cstdint>

namespace ReZev {

/// What every sound loader takes. Loaders may write a loop area found in the file back into it.
struct SOUNDLOADSETTINGS {
  int32_t keep_on_delete_all;  // 1: `DeleteAllSoundMemHandles` leaves the handle alone.
  int32_t is_3d;
  int32_t load_kind;  // A `SoundLoadKind`.
  int32_t pitch_shift;
  float pitch_rate;
  int32_t time_stretch;
  float time_stretch_rate;
  int32_t reserved;
  int64_t loop_start_ms;
  int64_t loop_start_samples;
  int64_t loop_end_ms;
  int64_t loop_end_samples;
  int32_t ignore_loop_tags;
  int32_t decoder_skip_flags;    // `SoundDecoderSkip` bits.
  int32_t ogg_bytes_per_sample;  // 1: unsigned 8-bit output; 2: signed 16-bit.
  int32_t ogg_reader;

  [[nodiscard]] bool HasLoopAreaMs() const { return loop_start_ms != loop_end_ms; }
  [[nodiscard]] bool HasLoopAreaSamples() const { return loop_start_samples != loop_end_samples; }
  [[nodiscard]] bool HasLoopArea() const { return HasLoopAreaMs() || HasLoopAreaSamples(); }
};

enum SoundLoadKind : int32_t {
  kSoundLoadDecoded = 0,      // Decoded to PCM in memory.
  kSoundLoadMemoryImage = 2,  // The compressed image kept in memory and streamed from.
  kSoundLoadFileStream = 3,   // Streamed from the file.
};

/// Fills `settings` from the global load settings.
void FillSoundLoadSettings(SOUNDLOADSETTINGS& settings);

}  // namespace ReZev
