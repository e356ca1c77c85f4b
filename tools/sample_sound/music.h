#pragma once

#include <cstddef>
#include <vector>

#include "synth.h"

namespace sample_sound {

/// A piece that plays an intro once and then loops: samples [loop_start, loop_start + loop_length) repeat.
struct Theme {
  Stereo sound;
  size_t loop_start = 0, loop_length = 0;
};

/// A bright village tune in C major: flute, harp, plucked bass and a soft pad.
Theme VillageTheme();
/// A slow, echoing cave piece in D minor: a drone, glassy bells and falling drops.
Theme CaveTheme();
/// A babbling stream, as a seamless loop.
Theme Stream();
/// The village tune's first half as a standard MIDI file for the General MIDI set: ocarina, harp and bass.
std::vector<std::byte> VillageTune();

}  // namespace sample_sound
