/*
 * Tells MIDI names by their extension and reads sound files whole into memory.
 */
#include "game/sound/sound_files.h"

#include <algorithm>

#include "game/foundation/path_check.h"
#include "library/base/handle.h"
#include "library/file/file_handle.h"

namespace sound_files {

namespace {

[[nodiscard]] bool HasAt(std::string_view text, size_t at, std::string_view what) {
  return at + what.size() <= text.size() && text.substr(at, what.size()) == what;
}

}  // namespace

bool NamesMidi(std::string_view text) {
  return text.find(".mid") != std::string_view::npos || text.find(".MID") != std::string_view::npos;
}

bool IsMidiPath(std::string_view path) {
  // Five characters back finds ".mid" in "a.midi", four finds it in "a.mid". Any last character is
  // accepted in the first case, while mixed case such as ".Mid" is not.
  for (const size_t back : {size_t{5}, size_t{4}}) {
    if (path.size() < back) continue;
    const size_t at = path.size() - back;
    if (HasAt(path, at, ".mid") || HasAt(path, at, ".MID")) return true;
  }
  return false;
}

std::optional<std::vector<std::byte>> ReadSoundFile(std::string_view folder, const std::string& name) {
  if (!IsSafeRelativePath(name, /*strict=*/true)) return std::nullopt;
  const std::string path = std::string(folder) + name;
  const ReZev::HandleValue file = ReZev::OpenFileForRead(path.c_str(), 0);
  if (file <= 0) return std::nullopt;
  // A negative size counts as an empty file.
  const int64_t size = std::max<int64_t>(0, ReZev::GetFileSizeByPath(path.c_str()));
  std::vector<std::byte> image(static_cast<size_t>(size));
  const int64_t read = image.empty() ? 0 : ReZev::ReadFileHandle(image.data(), image.size(), file);
  // A short read trims the image to the bytes that came, and a negative result empties it; the
  // caller then gets an empty image, not nullopt.
  image.resize(static_cast<size_t>(std::clamp<int64_t>(read, 0, size)));
  (void)ReZev::DeleteHandle(file);  // the handle goes either way; it fails only when already gone
  return image;
}

}  // namespace sound_files
