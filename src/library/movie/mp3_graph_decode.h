#pragma once

// The sound decoders' whole-file MP3 step, which runs the file through a filter graph of the movie module's own
// filters and the platform's MPEG-audio decoder.

#include <cstdint>
#include <span>
#include <vector>

#include "library/sound/wave_format.h"

namespace ReZev {

/// Decodes the MP3 file image `file` into `output` as PCM of `format`. False, with a log line and both left as they
/// were, when the graph cannot be built, finds no PCM, fails or stalls, or the program is told to end meanwhile.
[[nodiscard]] bool DecodeMp3ThroughFilterGraph(std::span<const uint8_t> file, WAVEFORMATEX& format,
                                               std::vector<uint8_t>& output);

}  // namespace ReZev
