#pragma once

#include <string_view>

namespace platform {

// Making a written file last: its bytes reach the disk before it takes the place of an older file, so that a crash
// or a power loss leaves either the old file or the whole new one.

/// Flushes a file opened for writing (`CreateFileForWrite`) to the disk. False when the system reports a failure.
[[nodiscard]] bool SyncFile(int file);

/// Renames `from` to `to` (UTF-8 paths, resolved as `ResolvePathForCreate` does), replacing a file of that name in
/// one step, then flushes the folder that holds `to`, so that the new name lasts. False when the rename fails; the
/// file that `to` named is then untouched.
[[nodiscard]] bool ReplaceFile(std::string_view from, std::string_view to);

}  // namespace platform
