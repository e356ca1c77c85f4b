#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "synth.h"

namespace sample_sound {

/// Comment fields of the Ogg Vorbis file, such as {"LOOPSTART", "44100"}.
using Comments = std::vector<std::pair<std::string, std::string>>;

/// Encodes at `kRate` as Ogg Vorbis; a mono sound takes one channel. False when the file cannot be written.
[[nodiscard]] bool WriteOggVorbis(const std::filesystem::path& path, const Stereo& sound, const Comments& comments);
[[nodiscard]] bool WriteOggVorbis(const std::filesystem::path& path, const Mono& sound, const Comments& comments);

}  // namespace sample_sound
