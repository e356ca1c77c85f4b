#pragma once

#include <string>

namespace platform {

/// The process's current directory, in the file system's own bytes (UTF-8); empty when the system cannot tell.
[[nodiscard]] std::string CurrentDirectory();

/// False when the system refuses `path`; the current directory then stays as it was.
[[nodiscard]] bool ChangeCurrentDirectory(const std::string& path);

}  // namespace platform
