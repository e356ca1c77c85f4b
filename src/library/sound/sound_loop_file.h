#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "library/sound/wave_format.h"

namespace ReZev {

/// A loop area in samples; `start` < `end`.
struct SampleLoopArea {
  int64_t start;
  int64_t end;
};

/// The side file that names a sound's loop area: the sound's path cut before its last "." with "_loop.txt".
[[nodiscard]] std::u16string LoopSideFilePath(std::u16string_view sound_path);

/// The area named by a side file's text: "LOOPSTART=n" and then "LOOPEND=n" or "LOOPLENGTH=n", in UTF-16 (either
/// order of bytes) or UTF-8 with their marks, or else Shift-JIS. Nothing when the text names no area.
[[nodiscard]] std::optional<SampleLoopArea> ParseLoopSideText(std::span<const std::byte> text);

/// Reads the side file of `sound_path` through the library's file streams; nothing when there is none.
[[nodiscard]] std::optional<SampleLoopArea> ReadLoopSideFile(std::u16string_view sound_path);

/// A wave file image of PCM data: the 18-byte format record and one data chunk.
[[nodiscard]] std::vector<std::byte> BuildRiffWaveImage(const WAVEFORMATEX& format, std::span<const std::byte> pcm);

}  // namespace ReZev
