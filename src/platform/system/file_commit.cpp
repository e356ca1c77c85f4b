#include "platform/system/file_commit.h"

#include <unistd.h>

#include <cerrno>

#include "platform/system/file.h"

namespace platform {

bool SyncFile(int file) {
  while (fsync(file) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool ReplaceFile(std::string_view from, std::string_view to) {
  if (!RenameEntry(from, to, /*replace=*/true)) return false;
  // The rename itself lives in the folder's entries; flush those too. A folder that cannot be opened or flushed
  // still holds the new name, so this is not a failure of the replace.
  const int folder = OpenParentFolder(to);
  if (folder >= 0) {
    (void)SyncFile(folder);
    close(folder);
  }
  return true;
}

}  // namespace platform
