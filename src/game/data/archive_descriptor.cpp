/*
 * Checks archive extensions and loads the archive descriptor through the data envelope into a
 * local copy, handed over only when the whole read succeeds.
 */
#include "game/data/archive_descriptor.h"

#include <algorithm>
#include <vector>

#include "game/data/data_envelope.h"

namespace {

constexpr size_t kLongestExtension = 16;

// Plain ranges, so bytes from 0x80 up fail whatever the locale.
[[nodiscard]] bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool IsValidArchiveExtension(const std::string& extension) {
  return extension.size() >= 2 && extension.size() <= kLongestExtension && extension[0] == '.' &&
         std::all_of(extension.begin() + 1, extension.end(), IsNameCharacter);
}

bool LoadArchiveDescriptor(ArchiveDescriptor& descriptor, const std::string& path) {
  std::vector<std::byte> bytes;
  if (!ReadWholeDataFile(path, bytes)) return false;
  ArchiveDescriptor read;
  const bool ok = OpenDataEnvelope(bytes, envelope_signature::kArchiveDescriptor, path, [&](RecordReader& in) {
    in(read);
    // A bad extension fails the parser, so `OpenDataEnvelope` returns before it verifies the byte
    // sum.
    return in.Ok() && IsValidArchiveExtension(read.extension);
  });
  if (ok) descriptor = std::move(read);
  return ok;
}
