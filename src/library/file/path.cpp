#include "library/file/path.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/file/stream.h"
#include "library/text/char_code.h"

namespace ReZev {
namespace {

constexpr size_t kCurrentDirSize = 3072;  // Bytes.
constexpr size_t kFileNameUnits = 255;
constexpr size_t kNamePartUnits = 127;

template <class C>
[[nodiscard]] bool IsSeparator(C c) {
  return c == C('\\') || c == C('/');
}

template <class C>
[[nodiscard]] bool IsAsciiAlnum(C c) {
  return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z')) || (c >= C('0') && c <= C('9'));
}

// Characters of the text's code: one unit for UTF-16, whole double-byte characters for the API char code. UTF-8
// goes byte by byte, since no byte of a longer character can be taken for a separator.
template <class C>
[[nodiscard]] size_t CharLength(std::basic_string_view<C> text, size_t at) {
  if constexpr (sizeof(C) == 1) {
    const int code = GetApiCharCode();
    if (code == kCharCodeUtf8) return 1;
    const int length = GetCodeCharBytes(text.data() + at, code);
    return std::clamp<size_t>(length > 0 ? static_cast<size_t>(length) : 1, 1, text.size() - at);
  } else {
    return 1;
  }
}

template <class C>
[[nodiscard]] std::basic_string<C> BuildFullPath(std::basic_string_view<C> source, std::basic_string_view<C> base) {
  std::basic_string<C> result;
  size_t floor = 0;                // ".." never removes what lies below this.
  bool rooted = false;             // The path starts at "/", the one drive.
  std::vector<size_t> separators;  // Where each component above the floor begins its "\".
  bool network = false;            // The path starts with two separators: a share on another machine.

  auto take_base = [&](std::basic_string_view<C> text) {
    for (size_t at = 0; at < text.size();) {
      const size_t length = CharLength(text, at);
      if (length == 1 && IsSeparator(text[at])) {
        separators.push_back(result.size());
        result += C('\\');
      } else {
        result.append(text.substr(at, length));
      }
      at += length;
    }
  };

  size_t start = 0;
  size_t drive = 0;
  while (drive < source.size() && IsAsciiAlnum(source[drive])) ++drive;
  if (source.size() >= 2 && IsSeparator(source[0]) && IsSeparator(source[1])) {
    result = {C('\\'), C('\\')};
    network = true;
    floor = 2;
    start = 2;
  } else if (drive > 0 && drive < source.size() && source[drive] == C(':')) {
    result.assign(source.substr(0, drive + 1));
    floor = result.size();
    start = drive + 1;
    if (start < source.size() && IsSeparator(source[start])) ++start;
  } else if (!source.empty() && IsSeparator(source[0])) {
    if (base.size() >= 2 && base[1] == C(':')) {
      result.assign(base.substr(0, 2));
      floor = 2;
    } else {
      rooted = true;
    }
    start = 1;
  } else {
    if (base.size() >= 2 && IsSeparator(base[0]) && IsSeparator(base[1])) {
      result = {C('\\'), C('\\')};
      network = true;
      floor = 2;
      base.remove_prefix(2);
    } else if (!base.empty() && IsSeparator(base[0])) {
      rooted = true;
    } else {
      size_t base_drive = 0;
      while (base_drive < base.size() && IsAsciiAlnum(base[base_drive])) ++base_drive;
      if (base_drive > 0 && base_drive < base.size() && base[base_drive] == C(':')) {
        result.assign(base.substr(0, base_drive + 1));
        floor = result.size();
        base.remove_prefix(base_drive + 1);
      }
    }
    take_base(base);
    while (!separators.empty() && separators.back() + 1 == result.size()) {
      result.pop_back();  // A separator at the end of the base.
      separators.pop_back();
    }
  }

  for (size_t at = start; at <= source.size();) {
    size_t end = at;
    while (end < source.size() && !(CharLength(source, end) == 1 && IsSeparator(source[end]))) {
      end += CharLength(source, end);
    }
    const auto component = source.substr(at, end - at);
    if (component.size() == 1 && component[0] == C('.')) {
      // Dropped.
    } else if (component.size() == 2 && component[0] == C('.') && component[1] == C('.')) {
      result.resize(separators.empty() ? floor : separators.back());
      if (!separators.empty()) separators.pop_back();
    } else if (!component.empty()) {
      // A network prefix already ends in its separator.
      const bool at_network_prefix = network && result.size() == 2;
      if ((!result.empty() && !at_network_prefix) || (rooted && result.empty())) {
        separators.push_back(result.size());
        result += C('\\');
      }
      result.append(component);
    }
    at = end + 1;
  }
  if (rooted && result.empty()) result = {C('\\')};
  return result;
}

template <class C>
void CopyBounded(const std::basic_string<C>& text, C* destination, size_t size_in_bytes) {
  const size_t units = size_in_bytes / sizeof(C);
  if (!destination || units == 0) return;
  const size_t count = std::min(text.size(), units - 1);
  std::copy_n(text.data(), count, destination);
  destination[count] = 0;
}

// -1 with the destination emptied, when there is room for its terminator.
template <class C>
[[nodiscard]] int Refuse(C* destination, size_t size_in_bytes) {
  if (destination && size_in_bytes >= sizeof(C)) destination[0] = 0;
  return -1;
}

// A path goes whole or not at all: cut to the destination it would name another file. 0, or -1 with the
// destination emptied.
template <class C>
[[nodiscard]] int CopyWholePath(const std::basic_string<C>& text, C* destination, size_t size_in_bytes) {
  const size_t units = size_in_bytes / sizeof(C);
  if (!destination || text.size() >= units) return Refuse(destination, size_in_bytes);
  CopyBounded(text, destination, size_in_bytes);
  return 0;
}

template <class C>
[[nodiscard]] std::basic_string_view<C> View(const C* text) {
  return text ? std::basic_string_view<C>{text} : std::basic_string_view<C>{};
}

// Nothing when the table cannot give the folder whole: a base cut short would be another folder.
[[nodiscard]] std::optional<std::u16string> CurrentDirWide() {
  char16_t buffer[kCurrentDirSize / 2] = {};
  if (FileStreamGetCurrentDir(buffer, sizeof buffer) != 0) return std::nullopt;
  return buffer;
}

// The file name of a path: the text after its last "\", "/" or ":".
[[nodiscard]] size_t FileNameStart(std::u16string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] >= 0xD800 && path[i] < 0xDC00) {
      ++i;  // A surrogate pair is one character.
      continue;
    }
    if (IsSeparator(path[i]) || path[i] == u':') start = i + 1;
  }
  return start;
}

void CopyPart(std::u16string_view text, size_t max_units, char16_t* destination, size_t size_in_bytes) {
  CopyBounded(std::u16string{text.substr(0, std::min(text.size(), max_units))}, destination, size_in_bytes);
}

}  // namespace

// Whether the path needs no base at all: a network path, or a drive with a rooted path after it.
template <class C>
bool StandsAlone(std::basic_string_view<C> source) {
  if (source.size() >= 2 && IsSeparator(source[0]) && IsSeparator(source[1])) return true;
  size_t drive = 0;
  while (drive < source.size() && IsAsciiAlnum(source[drive])) ++drive;
  return drive > 0 && drive < source.size() && source[drive] == C(':');
}

int MakeFullPath(const char16_t* source, char16_t* destination, size_t destination_size, const char16_t* base) {
  const bool needs_base = !source || !StandsAlone(View(source));
  const auto current = base || !needs_base ? std::optional<std::u16string>{u""} : CurrentDirWide();
  if (!current) return Refuse(destination, destination_size);
  const std::u16string_view base_text = base ? View(base) : std::u16string_view{*current};
  if (!source) return CopyWholePath(std::u16string{base_text}, destination, destination_size);
  return CopyWholePath(BuildFullPath<char16_t>(View(source), base_text), destination, destination_size);
}

int MakeFullPathCharCode(const char* source, char* destination, size_t destination_size, const char* base) {
  SetDefaultCharCodes();
  std::string current;
  if (!base && (!source || !StandsAlone(View(source)))) {
    const auto wide = CurrentDirWide();
    if (!wide) return Refuse(destination, destination_size);
    current.resize(wide->size() * 4 + 1);
    (void)ConvertCharCodeString(wide->c_str(), -1, GetWideCharCode(), current.data(), static_cast<int>(current.size()),
                                GetApiCharCode());  // Room for any character of any code.
    current.resize(std::char_traits<char>::length(current.c_str()));
  }
  const std::string_view base_text = base ? View(base) : std::string_view{current};
  if (!source) return CopyWholePath(std::string{base_text}, destination, destination_size);
  return CopyWholePath(BuildFullPath<char>(View(source), base_text), destination, destination_size);
}

int SplitFileNameAndDir(const char16_t* path, char16_t* file_name, size_t file_name_size, char16_t* directory,
                        size_t directory_size) {
  const auto text = View(path);
  const size_t start = FileNameStart(text);
  if (file_name) CopyBounded(std::u16string{text.substr(start)}, file_name, file_name_size);
  if (directory) CopyBounded(std::u16string{text.substr(0, start > 0 ? start - 1 : 0)}, directory, directory_size);
  return 0;
}

int SplitFileNameAndExt(const char16_t* path, char16_t* base_name, size_t base_name_size, char16_t* extension,
                        size_t extension_size) {
  auto text = View(path);
  auto name = text.substr(FileNameStart(text));
  name = name.substr(0, std::min(name.size(), kFileNameUnits));
  const size_t dot = name.rfind(u'.');
  const auto stem = dot == std::u16string_view::npos ? name : name.substr(0, dot);
  const auto ext = dot == std::u16string_view::npos ? std::u16string_view{} : name.substr(dot + 1);
  if (base_name) CopyPart(stem, kNamePartUnits, base_name, base_name_size);
  if (extension) CopyPart(ext, kNamePartUnits, extension, extension_size);
  return 0;
}

}  // namespace ReZev
