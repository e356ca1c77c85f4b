#include "game/foundation/file_helpers.h"

#include <algorithm>
#include <vector>

#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "library/window/message_box.h"
#include "platform/system/file.h"
#include "platform/system/file_commit.h"
#include "platform/system/program_path.h"

namespace {

constexpr size_t kCopyChunkBytes = 65536;

// Repeats the replacement until none is left, each pass going on from its last change.
[[nodiscard]] std::string ReplaceUntilGone(std::string text, std::string_view search, std::string_view replacement) {
  for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at)) {
    text.replace(at, search.size(), replacement);
  }
  return text;
}

[[nodiscard]] std::string WithSeparator(std::string_view folder) {
  std::string text{folder};
  if (!text.ends_with('/')) text += '/';
  return text;
}

[[nodiscard]] bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void TellWriteFailed(std::string_view file_name) {
  const std::string text =
      FormatMessage(GetLocalizedText(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                    std::string{file_name}.c_str());
  // A notice has one answer.
  (void)ReZev::WinMessageBoxW(nullptr, Utf8ToWide(text), GetLocalizedTextW(u"書き込みエラー"), ReZev::kMessageBoxOk);
}

// A rename where both lie on one file system: at once, and the target is replaced whole or not at all, so a full
// disk cannot leave it half written. Across file systems, a copy that replaces the target, then the source goes.
[[nodiscard]] bool MoveOneFile(const std::string& source, const std::string& target) {
  if (platform::ReplaceFile(source, target)) return true;
  const int from = platform::OpenFileForRead(source);
  if (from < 0) return false;
  const int to = platform::CreateFileForWrite(target);
  bool copied = to >= 0;
  std::vector<char> chunk(kCopyChunkBytes);
  while (copied) {
    const int64_t got = platform::ReadFile(from, chunk.data(), chunk.size());
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    copied = platform::WriteFile(to, chunk.data(), static_cast<size_t>(got)) == got;
  }
  (void)platform::CloseFile(from);  // Read only: nothing is lost when its close fails.
  if (to >= 0 && !platform::CloseFile(to)) copied = false;
  if (!copied) return false;
  (void)platform::DeleteFile(source);  // A source that stays is moved again at the next start.
  return true;
}

}  // namespace

std::string CreateFoldersForFile(std::string_view path, std::string_view base) {
  const std::string normal = ReplaceUntilGone(ReplaceAll(std::string{path}, "\\", "/"), "..", "");
  std::string folder = ReplaceUntilGone(std::string{base}, "//", "/");
  if (normal.size() >= 2) {
    for (size_t position = 0, slash; (slash = normal.find('/', position)) != std::string::npos; position = slash + 1) {
      folder.append(normal, position, slash - position).append("/");
      // An existing folder is no error; one that cannot be made shows when the file is opened.
      (void)platform::MakeFolder(folder);
    }
  }
  (void)platform::SetCurrentFolder(base);  // A base that cannot be entered has no folders made in it either.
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
  const int file = platform::CreateFileForWrite(file_name);
  if (file < 0) {
    TellWriteFailed(file_name);
    return false;
  }
  const bool written = platform::WriteFile(file, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
  const bool closed = platform::CloseFile(file);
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
  const auto folder = platform::LookUpEntry(source);
  // The source is a folder of its own: a link to one, inside or out, is not emptied into the game.
  if (!folder || folder->link || !folder->directory || SameIgnoringCase(from, to)) return false;
  if (!platform::MakeFolder(to)) return false;  // Also refused: a target that is a link leading out.

  for (const platform::FindEntry& entry : platform::FindFiles(from + "*")) {
    // A link is neither followed nor moved: it stays behind, and so does whatever it leads to.
    if (entry.name.starts_with('.') || entry.link) continue;
    const std::string source_entry = from + entry.name;
    // An entry of another letter case is the same one to the game, which finds files without regard to case.
    const std::string target_entry = platform::ResolvePathForCreate(to + entry.name).value_or(to + entry.name);
    if (entry.directory) {
      if (!MoveFolderContents(source_entry, target_entry)) return false;
      (void)platform::RemoveFolder(source_entry);  // Stays while something in it could not be moved.
    } else if (!MoveOneFile(source_entry, target_entry)) {
      return false;
    }
  }
  return true;
}
