#include "game/download/folder_path.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxPartBytes = 255;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The existing entry of `folder` called `name`, exact match first.
std::optional<fs::path> FindEntry(const fs::path& folder, const std::string& name) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(folder / name, error))) return folder / name;
  for (const fs::directory_entry& entry : fs::directory_iterator{folder, error}) {
    if (SameIgnoringCase(entry.path().filename().string(), name)) return entry.path();
  }
  return std::nullopt;
}

bool Inside(const fs::path& path, const fs::path& root) {
  const auto [end, unused] = std::ranges::mismatch(root, path);
  return end == root.end();
}

}  // namespace

bool IsSafePathPart(std::string_view part) {
  if (part.empty() || part == "." || part == ".." || part.size() > kMaxPartBytes) return false;
  return std::ranges::none_of(part, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == ':' || c == '/' || c == '\\';
  });
}

std::vector<std::string> SplitPathParts(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

std::optional<std::string> CreateFolderPath(const std::string& root, const std::vector<std::string>& parts) {
  std::error_code error;
  const fs::path real_root = fs::canonical(root, error);
  if (error) return std::nullopt;
  fs::path folder = real_root;
  for (const std::string& part : parts) {
    if (!IsSafePathPart(part)) return std::nullopt;
    if (const auto found = FindEntry(folder, part)) {
      const fs::file_status status = fs::symlink_status(*found, error);
      if (fs::is_symlink(status)) {
        const fs::path target = fs::canonical(*found, error);
        if (error || !Inside(target, real_root) || !fs::is_directory(target, error)) return std::nullopt;
        folder = target;
        continue;
      }
      if (!fs::is_directory(status)) return std::nullopt;
      folder = *found;
      continue;
    }
    folder /= part;
    if (!fs::create_directory(folder, error) && !fs::is_directory(fs::symlink_status(folder, error))) {
      return std::nullopt;
    }
  }
  return folder.string();
}
