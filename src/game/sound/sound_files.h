#pragma once

// The sound manager's files: how a name tells a MIDI file, and reading a whole file through the library's file
// layer. Private to game/sound/.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sound_files {

/// ".mid" or ".MID" anywhere in the text, as a database entry's name is checked.
[[nodiscard]] bool NamesMidi(std::string_view text);
/// ".mid" or ".MID" at the end of the path or one character before it (".midi").
[[nodiscard]] bool IsMidiPath(std::string_view path);

/// The whole file `folder` + `name` through the library's file layer (archives included); nullopt when it cannot be
/// opened, or when `name`, which the game's data, a save or a script gave, would reach outside the folder.
[[nodiscard]] std::optional<std::vector<std::byte>> ReadSoundFile(std::string_view folder, const std::string& name);

}  // namespace sound_files
