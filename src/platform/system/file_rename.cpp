#include "platform/system/file_rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

bool RenameWithoutReplacing(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace flag: test first, accepting the small race.
  struct stat existing;
  if (lstat(to, &existing) == 0) return false;
  return rename(from, to) == 0;
}

}  // namespace platform
