#include "game/download/folder_path.h"

#include <algorithm>

#include "platform/system/file.h"

namespace {

constexpr size_t kMaxPartBytes = 255;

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
    // A "." part names the folder it stands in, as an empty one does.
    if (i > start && path.substr(start, i - start) != ".") parts.emplace_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

bool NamesFolder(std::string_view path) {
  if (path.empty()) return false;
  const size_t separator = path.find_last_of("/\\");
  const std::string_view last = separator == std::string_view::npos ? path : path.substr(separator + 1);
  return last.empty() || last == ".";
}

std::optional<std::string> CreateFolderPath(const std::string& root, const std::vector<std::string>& parts) {
  auto folder = platform::ResolveExistingPath(root);
  if (!folder) return std::nullopt;
  for (const std::string& part : parts) {
    if (!IsSafePathPart(part)) return std::nullopt;
    // Made, or found as a folder (letter case aside); a file of that name, or a link that leads out of the game's
    // folder, is no folder.
    const std::string next = *folder + "/" + part;
    if (!platform::MakeFolder(next)) return std::nullopt;
    folder = platform::ResolveExistingPath(next);
    if (!folder) return std::nullopt;
  }
  return folder;
}
