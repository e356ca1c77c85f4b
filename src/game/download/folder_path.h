#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Folders below the game folder for what the network brings. Paths are UTF-8 with "/" separators.

/// Makes each missing folder of `parts` below `root`, one by one; an existing one of the same name is matched
/// exactly first, then without regard to ASCII letter case. Gives the folder's native path, or nothing when a part
/// is not a folder, cannot be made, or is a link that leads out of the folder that files are confined to
/// (`platform::ConfineFilesTo`, the game's folder).
[[nodiscard]] std::optional<std::string> CreateFolderPath(const std::string& root,
                                                          const std::vector<std::string>& parts);

/// The parts of a relative path, both "/" and "\" taken as separators, empty and "." parts dropped.
[[nodiscard]] std::vector<std::string> SplitPathParts(std::string_view path);

/// True for a path whose last part is a folder: it ends with "/" or "\", or its last part is ".".
[[nodiscard]] bool NamesFolder(std::string_view path);

/// True for a part that may name a file or folder: not empty, ".", "..", and free of ":", control bytes and NUL,
/// at most 255 bytes.
[[nodiscard]] bool IsSafePathPart(std::string_view part);
