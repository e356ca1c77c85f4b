#include "game/foundation/file_helpers.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "library/window/message_box.h"
#include "platform/system/file.h"
#include "platform/system/program_path.h"

namespace fs = std::filesystem;

namespace {

// Repeats the replacement until none is left, each pass going on from its last change.
std::string ReplaceUntilGone(std::string text, std::string_view search, std::string_view replacement) {
  for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at)) {
    text.replace(at, search.size(), replacement);
  }
  return text;
}

std::string WithSeparator(std::string_view folder) {
  std::string text{folder};
  if (!text.ends_with('/')) text += '/';
  return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void TellWriteFailed(std::string_view file_name) {
  const std::string text =
      FormatMessage(GetLocalizedText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                    std::string{file_name}.c_str());
  ReZev::WinMessageBoxW(nullptr, Utf8ToWide(text), GetLocalizedTextW(u"書き込みエラー"), ReZev::kMessageBoxOk);
}

// A rename where both lie on one file system: at once, and the target is replaced whole or not at all, so a full
// disk cannot leave it half written. Across file systems, a copy that replaces the target, then the source goes.
bool MoveOneFile(const std::string& source, const std::string& target) {
  std::error_code error;
  fs::rename(fs::path{source}, fs::path{target}, error);
  if (!error) return true;
  if (!fs::copy_file(fs::path{source}, fs::path{target}, fs::copy_options::overwrite_existing, error)) return false;
  fs::remove(fs::path{source}, error);
  return true;
}

}  // namespace

std::string CreateFoldersForFile(std::string_view path, std::string_view base) {
  std::error_code error;
  fs::current_path(fs::path{base}, error);
  const std::string normal = ReplaceUntilGone(ReplaceAll(std::string{path}, "\\", "/"), "..", "");
  std::string folder = ReplaceUntilGone(std::string{base}, "//", "/");
  if (normal.size() >= 2) {
    for (size_t position = 0, slash; (slash = normal.find('/', position)) != std::string::npos; position = slash + 1) {
      folder.append(normal, position, slash - position).append("/");
      fs::create_directory(fs::path{folder}, error);  // An existing folder is no error.
      fs::current_path(fs::path{folder}, error);
    }
  }
  fs::current_path(fs::path{base}, error);
  const size_t last_slash = normal.rfind('/');
  if (normal.size() < 2 || last_slash == std::string::npos) return normal;
  return normal.substr(last_slash + 1);
}

std::string GetExeFolderUtf8() {
  const std::string program = platform::ProgramPathAsCalled();
  return program.substr(0, program.rfind('/') + 1);
}

std::string GetExeFolderA() { return GetExeFolderUtf8(); }

std::u16string GetExeFolderW() { return Utf8ToWide(GetExeFolderUtf8()); }

bool WriteTextFile(std::string_view text, std::string_view file_name) {
  text = text.substr(0, text.find('\0'));
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  const std::string name{file_name};
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) {
    TellWriteFailed(file_name);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    TellWriteFailed(file_name);
    return false;
  }
  return true;
}

bool MoveFolderContents(std::string_view source, std::string_view target) {
  if (source.empty() || target.empty()) return false;
  const std::string from = WithSeparator(source);
  const std::string to = WithSeparator(target);
  std::error_code error;
  if (!fs::is_directory(fs::path{from}, error) || SameIgnoringCase(from, to)) return false;
  fs::create_directory(fs::path{to}, error);

  fs::directory_iterator entries{fs::path{from}, error};
  if (error) return false;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) continue;
    const std::string source_entry = from + name;
    // An entry of another letter case is the same one to the game, which finds files without regard to case.
    const std::string target_entry = platform::ResolvePathForCreate(to + name).value_or(to + name);
    if (entry.is_directory(error)) {
      if (!MoveFolderContents(source_entry, target_entry)) return false;
      fs::remove(fs::path{source_entry}, error);
    } else if (!MoveOneFile(source_entry, target_entry)) {
      return false;
    }
  }
  return true;
}
