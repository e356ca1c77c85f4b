#pragma once

#include <cstdint>

#include "library/base/handle.h"
#include "library/sound/wave_format.h"

namespace ReZev {

struct SoundSampleBlock;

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
  int32_t is_3d;
  int32_t dirty_3d;
  void* platform;  // The system-mixed voice, when the output has one.
};

}  // namespace ReZev
