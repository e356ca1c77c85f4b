/*
 * Decides by text alone, without touching the disk, whether a relative path or a movie file name
 * is acceptable. The path check runs cheap searches for forbidden pieces first and walks the bytes
 * as UTF-8 last; one failed test refuses the path.
 */
#include "game/foundation/path_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

[[nodiscard]] bool Contains(std::string_view path, std::string_view part) {
  return path.find(part) != std::string_view::npos;
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool IsStrictUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length = 0;
    // These bounds apply to the second byte alone, where overlong forms, surrogates and too large
    // values show; later bytes take the full 0x80 to 0xBF. F0 8F BF BF would be U+FFFF, which fits
    // in three bytes, so 0x8F fails against 0x90.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto follow = static_cast<uint8_t>(text[i + k]);
      if (follow < (k == 1 ? low : 0x80) || follow > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

[[nodiscard]] bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "." or ".." as a whole component, wherever it stands; "\\" separates as "/" does, as everywhere in the game.
[[nodiscard]] bool HasDotComponent(std::string_view path) {
  size_t start = 0;
  // Runs one step past the last character so that the end closes the last component: "a/.." is
  // caught at i = 4.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    const std::string_view part = path.substr(start, i - start);
    if (part == "." || part == "..") return true;
    start = i + 1;
  }
  return false;
}

}  // namespace

bool IsSafeRelativePath(std::string_view path, bool strict) {
  // The explicit length matters: a view made from the bare literal would be empty, and an empty
  // pattern is found in every path.
  if (path.empty() || Contains(path, std::string_view{"\0", 1})) return false;
  if (IsSeparator(path.front()) || HasDotComponent(path)) return false;
  if (path.size() > 1 && Contains(path.substr(1), "..")) return false;
  if (Contains(path, ":") || Contains(path, "%")) return false;
  // This also refuses a component that merely ends in a dot, such as "a./b".
  if (Contains(path, ".\\") || Contains(path, "./")) return false;
  if (strict && (Contains(path, "../") || Contains(path, "..\\"))) return false;
  return IsStrictUtf8(path);
}

bool IsMovieFileName(std::string_view name) {
  constexpr size_t kExtensionLength = 4;
  // The dot must stand exactly fourth from the end, so "a.webm" fails here and a bare ".avi"
  // passes.
  if (name.size() < kExtensionLength || name[name.size() - kExtensionLength] != '.') return false;
  std::string extension{name.substr(name.size() - 3)};
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  constexpr std::array<std::string_view, 4> kMovieExtensions = {"AVI", "MP4", "MPG", "OGV"};
  return std::find(kMovieExtensions.begin(), kMovieExtensions.end(), extension) != kMovieExtensions.end();
}
