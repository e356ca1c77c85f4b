#pragma once

namespace platform {

/// Renames a file or folder (UTF-8 paths). False when it cannot be renamed or when `to` already exists, which
/// is never replaced.
bool RenameWithoutReplacing(const char* from, const char* to);

}  // namespace platform
