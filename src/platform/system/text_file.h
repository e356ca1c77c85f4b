#pragma once

#include <cstddef>

namespace platform {

/// Whole-file writes for a line log. Paths and texts are UTF-8.

/// Removes `path` and creates it anew holding `size` bytes. False when it cannot be created.
[[nodiscard]] bool RecreateFile(const char* path, const void* bytes, size_t size);

/// Appends to `path`, creating it when missing. False when it cannot be opened or written whole.
[[nodiscard]] bool AppendToFile(const char* path, const void* bytes, size_t size);

/// What an append came to: a file that opened but would not take every byte (a full disk) is still the file it
/// was, and should not be made anew.
enum class AppendOutcome { Written, NotOpened, NotWritten };
[[nodiscard]] AppendOutcome AppendToFileTelling(const char* path, const void* bytes, size_t size);

}  // namespace platform
