#include "platform/system/file_commit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/system/file.h"

namespace platform {

bool SyncFile(int file) {
  while (fsync(file) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool ReplaceFile(std::string_view from, std::string_view to) {
  const auto source = ResolveExistingPath(from);
  const auto target = ResolvePathForCreate(to);
  if (!source || !target) return false;
  if (std::rename(source->c_str(), target->c_str()) != 0) return false;
  // The rename itself lives in the folder's entries; flush those too. A folder that cannot be opened or flushed
  // still holds the new name, so this is not a failure of the replace.
  const size_t slash = target->rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target->substr(0, slash);
  const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle >= 0) {
    SyncFile(handle);
    close(handle);
  }
  return true;
}

}  // namespace platform
