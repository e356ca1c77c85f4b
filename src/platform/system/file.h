#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Paths are UTF-8 and may separate their components with "\" or "/". A path that starts with a separator starts
// at "/", the one drive; any other is relative to the current folder. Every component is matched exactly first
// and then without regard to ASCII letter case, so a game written for a case-blind system finds its files.

/// The native path of an existing file or folder, or nothing.
std::optional<std::string> ResolveExistingPath(std::string_view path);

/// For a file about to be made: the folders resolved as above, the last component matched to an existing
/// entry when there is one, else kept as given. Nothing when a folder is missing.
std::optional<std::string> ResolvePathForCreate(std::string_view path);

/// A file opened for reading, or -1.
int OpenFileForRead(std::string_view path);
/// Deletes a file of that name, then makes a new one for writing only; -1 on failure.
int CreateFileForWrite(std::string_view path);
/// A new, empty file of a unique name "tmpXXXXXX.tmp" in the temporary folder; its native path, or nothing.
std::optional<std::string> CreateUniqueTempFile();

/// Bytes read, fewer only at the end of the file; -1 on a failure of the system.
int64_t ReadFile(int file, void* buffer, size_t size);
/// Bytes written; -1 on failure.
int64_t WriteFile(int file, const void* buffer, size_t size);
/// The new position from the start, or -1. `origin` 0 start, 1 current, 2 end.
int64_t SeekFile(int file, int64_t offset, int origin);
/// -1 when the size cannot be had.
int64_t GetFileSize(int file);
bool CloseFile(int file);
bool DeleteFile(std::string_view path);

/// A file time counts 100 ns units since 1601-01-01 UTC.
struct FindEntry {
  std::string name;
  bool directory = false;
  int64_t size = 0;
  uint64_t creation_time = 0;
  uint64_t last_write_time = 0;
};

/// The entries of a folder whose names match the pattern's last component ("*" any run, "?" any one
/// character, ASCII case ignored), "." and ".." first as the folder lists them. Empty when the folder is missing.
std::vector<FindEntry> FindFiles(std::string_view pattern);

/// Enters a folder found as above; the current folder itself is read with `CurrentDirectory`.
bool SetCurrentFolder(std::string_view path);

struct LocalDate {
  int year, month, day, hour, minute, second;
};
LocalDate FileTimeToLocalDate(uint64_t file_time);

}  // namespace platform
