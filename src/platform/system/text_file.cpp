#include "platform/system/text_file.h"

#include <unistd.h>

#include <cerrno>

#include "platform/system/file.h"

namespace platform {
namespace {

[[nodiscard]] bool WriteAll(int file, const void* bytes, size_t size) {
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

// The file comes through the one resolver, so a log name that a game has made a link out writes nothing outside.
[[nodiscard]] AppendOutcome WriteTelling(int file, const void* bytes, size_t size) {
  if (file < 0) return AppendOutcome::NotOpened;
  const bool ok = WriteAll(file, bytes, size);
  return close(file) == 0 && ok ? AppendOutcome::Written : AppendOutcome::NotWritten;
}

}  // namespace

bool RecreateFile(const char* path, const void* bytes, size_t size) {
  return WriteTelling(CreateFileForWrite(path), bytes, size) == AppendOutcome::Written;
}

bool AppendToFile(const char* path, const void* bytes, size_t size) {
  return AppendToFileTelling(path, bytes, size) == AppendOutcome::Written;
}

AppendOutcome AppendToFileTelling(const char* path, const void* bytes, size_t size) {
  return WriteTelling(OpenFileForAppendQuickly(path), bytes, size);
}

}  // namespace platform
