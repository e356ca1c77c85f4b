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
//
// Every function here that takes a name reaches the file through one resolver. Once `ConfineFilesTo` has named the
// game's folder, that resolver walks each name from a handle of that folder and refuses, as if the file were
// missing, a name that climbs out of it or passes a link that leads out of it; a link that stays inside is followed.
// The program's own scratch files in the system's temporary folder (`CreateUniqueTempFile`) are not confined.

/// Confines every name from now on to the tree below `folder`, and keeps the program file itself from being
/// written, deleted or renamed. An empty `folder` lifts the confinement. False when the folder cannot be opened;
/// the confinement is then unchanged.
[[nodiscard]] bool ConfineFilesTo(std::string_view folder);
/// Leaves the tree below `folder` unconfined as well: where a scripted run of the program, named by the one who
/// starts it and never by a game, writes its reports.
void AllowFilesBelow(std::string_view folder);

/// The native path of an existing file or folder, or nothing.
[[nodiscard]] std::optional<std::string> ResolveExistingPath(std::string_view path);

/// For a file about to be made: the folders resolved as above, the last component matched to an existing
/// entry when there is one, else kept as given. Nothing when a folder is missing.
[[nodiscard]] std::optional<std::string> ResolvePathForCreate(std::string_view path);

/// A plain file opened for reading, or -1 (also for a folder, a pipe or a device).
[[nodiscard]] int OpenFileForRead(std::string_view path);
/// Deletes a file of that name (a link itself, never what it leads to), then makes a new one for writing only; -1 on
/// failure.
[[nodiscard]] int CreateFileForWrite(std::string_view path);
/// A file opened for appending, made when missing; -1 on failure.
[[nodiscard]] int OpenFileForAppend(std::string_view path);
/// The same for a line log, which opens its file for every line: while no confinement is set the name is opened as
/// it stands, taking no memory.
[[nodiscard]] int OpenFileForAppendQuickly(const char* path);
/// A new, empty file of a unique name "tmpXXXXXX.tmp" in the temporary folder; its native path, or nothing.
[[nodiscard]] std::optional<std::string> CreateUniqueTempFile();

/// Bytes read, fewer only at the end of the file; -1 on a failure of the system.
[[nodiscard]] int64_t ReadFile(int file, void* buffer, size_t size);
/// Bytes written; -1 on failure.
[[nodiscard]] int64_t WriteFile(int file, const void* buffer, size_t size);
/// The new position from the start, or -1. `origin` 0 start, 1 current, 2 end.
[[nodiscard]] int64_t SeekFile(int file, int64_t offset, int origin);
/// -1 when the size cannot be had.
[[nodiscard]] int64_t GetFileSize(int file);
[[nodiscard]] bool CloseFile(int file);
/// Deletes a file, or a link itself. False when there is none to delete.
[[nodiscard]] bool DeleteFile(std::string_view path);

/// Makes a folder; true when a folder of that name exists afterwards.
[[nodiscard]] bool MakeFolder(std::string_view path);
/// Removes an empty folder. False when it is missing, not empty or a link.
[[nodiscard]] bool RemoveFolder(std::string_view path);
/// Renames a file, folder or link (the link itself). With `replace` an entry of the name `to` is replaced in one
/// step; without, it is never replaced and the rename fails.
[[nodiscard]] bool RenameEntry(std::string_view from, std::string_view to, bool replace);
/// Opens the folder that holds `path` (for flushing its entries), or -1.
[[nodiscard]] int OpenParentFolder(std::string_view path);

/// A file time counts 100 ns units since 1601-01-01 UTC.
/// `directory` and the size and times are those of what a link leads to, when it leads somewhere inside; `link`
/// tells that the entry is a link.
struct FindEntry {
  std::string name;
  bool directory = false;
  bool link = false;
  int64_t size = 0;
  uint64_t creation_time = 0;
  uint64_t last_write_time = 0;
};

/// The entries of a folder whose names match the pattern's last component ("*" any run, "?" any one
/// character, ASCII case ignored), "." and ".." first as the folder lists them. Empty when the folder is missing.
[[nodiscard]] std::vector<FindEntry> FindFiles(std::string_view pattern);

/// The entry that `path` names, as `FindFiles` lists it (`link` tells a link apart from what it leads to), or nothing.
[[nodiscard]] std::optional<FindEntry> LookUpEntry(std::string_view path);

/// The bytes that may still be written on the disk that holds `path`, or -1 when it cannot be told.
[[nodiscard]] int64_t FreeDiskBytes(std::string_view path);

/// Makes a new folder of a fresh name inside the folder `parent`, one that no entry had before; its native path,
/// or nothing. `prefix` starts the name.
[[nodiscard]] std::optional<std::string> CreateUniqueFolder(std::string_view parent, std::string_view prefix);

/// Enters a folder found as above; the current folder itself is read with `CurrentDirectory`.
[[nodiscard]] bool SetCurrentFolder(std::string_view path);

struct LocalDate {
  int year, month, day, hour, minute, second;
};
[[nodiscard]] LocalDate FileTimeToLocalDate(uint64_t file_time);

}  // namespace platform
