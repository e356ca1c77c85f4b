#include "platform/system/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr mode_t kFileMode = 0644;

bool WriteAll(int file, const void* bytes, size_t size) {
  const auto* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = write(file, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

AppendOutcome WriteFileTelling(const char* path, int flags, const void* bytes, size_t size) {
  const int file = open(path, flags | O_WRONLY | O_CLOEXEC, kFileMode);
  if (file < 0) return AppendOutcome::NotOpened;
  const bool ok = WriteAll(file, bytes, size);
  return close(file) == 0 && ok ? AppendOutcome::Written : AppendOutcome::NotWritten;
}

bool WriteFile(const char* path, int flags, const void* bytes, size_t size) {
  return WriteFileTelling(path, flags, bytes, size) == AppendOutcome::Written;
}

}  // namespace

bool RecreateFile(const char* path, const void* bytes, size_t size) {
  unlink(path);
  return WriteFile(path, O_CREAT | O_EXCL, bytes, size);
}

bool AppendToFile(const char* path, const void* bytes, size_t size) {
  return WriteFile(path, O_CREAT | O_APPEND, bytes, size);
}

AppendOutcome AppendToFileTelling(const char* path, const void* bytes, size_t size) {
  return WriteFileTelling(path, O_CREAT | O_APPEND, bytes, size);
}

}  // namespace platform
