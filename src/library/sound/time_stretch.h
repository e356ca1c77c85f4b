#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "library/base/handle.h"
#include "library/sound/wave_format.h"

namespace ReZev {

/// Writes the sound of soft sound `source` into soft sound `destination`, at the destination's length and the
/// source's pitch. 0 when done, also for a format it leaves alone (anything but 8- or 16-bit PCM or 32-bit float,
/// one or two channels), which writes nothing. -1 for an invalid handle or a player, equal frame counts, or
/// formats that differ in tag, channels, rate or bits.
[[nodiscard]] int TimeStretchSoftSound(HandleValue source, HandleValue destination);

/// The same over interleaved frames in memory: `source` holds `source_frames` frames of `format` and `destination`
/// receives `destination_frames` of them. Nothing is read or written outside the two spans. False for a format it
/// leaves alone or spans too small for their frame counts.
[[nodiscard]] bool TimeStretchFrames(const WAVEFORMATEX& format, std::span<const std::byte> source,
                                     int64_t source_frames, std::span<std::byte> destination,
                                     int64_t destination_frames);

}  // namespace ReZev
