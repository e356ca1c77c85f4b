#pragma once

#include <string>

/// The file beside the program that names the extension of the game's archives and the key they were packed with.
inline constexpr const char* kArchiveDescriptorName = "ArchiveInfo.dat";

struct ArchiveDescriptor {
  /// With its leading dot, e.g. ".zolt".
  std::string extension;
  /// The archives' key text; never logged or shown.
  std::string key;
};

template <class Io>
void Transfer(Io& io, ArchiveDescriptor& descriptor) {
  io(descriptor.extension);
  io(descriptor.key);
}

/// True when `extension` is a dot and 1 to 15 letters, digits or underscores: it is joined to folder names, so it
/// may not name another folder or file.
[[nodiscard]] bool IsValidArchiveExtension(const std::string& extension);

/// Reads the descriptor at `path`. False when it is missing or damaged, or names an invalid extension; `descriptor`
/// is then unchanged.
[[nodiscard]] bool LoadArchiveDescriptor(ArchiveDescriptor& descriptor, const std::string& path);
