#pragma once

namespace platform {

/// Renames a file or folder (UTF-8 paths, resolved as `file.h` tells). False when it cannot be renamed or when `to`
/// already exists, which is never replaced.
[[nodiscard]] bool RenameWithoutReplacing(const char* from, const char* to);

}  // namespace platform
