#pragma once

// The sound module's global state, one set per process.

#include <cstdint>

namespace ReZev {

struct SoundSettings {
  int32_t started = 0;
  int32_t output_rate = 0;  // 44100 once started.
  int32_t load_kind = 0;    // A `SoundLoadKind`; 1 is stored as 0.
  int32_t ignore_loop_tags = 0;
  int32_t volume_curve = 0;  // 1: factor 10 in the 0..255 volume formula; 0: factor 50.
  int32_t ogg_bytes_per_sample = 2;
  // Global loop area given to every load, in milliseconds and in samples; none while start equals end.
  int64_t loop_start_ms = 0;
  int64_t loop_start_samples = 0;
  int64_t loop_end_ms = 0;
  int64_t loop_end_samples = 0;
};

SoundSettings& GetSoundSettings();

}  // namespace ReZev
