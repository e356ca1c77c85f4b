#include "platform/system/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeEpochSeconds = 11644473600ull;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::string Join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string{name};
  return folder.back() == '/' ? folder + std::string{name} : folder + "/" + std::string{name};
}

// The entry of `folder` named `name`: exact first, then the first that differs only in ASCII case.
std::optional<std::string> MatchEntry(const std::string& folder, std::string_view name) {
  const std::string exact = Join(folder, name);
  if (name == "." || name == ".." || Exists(exact)) return exact;
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (!listing) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(listing)) {
    if (EqualIgnoringAsciiCase(entry->d_name, name)) {
      found = Join(folder, entry->d_name);
      break;
    }
  }
  closedir(listing);
  return found;
}

std::optional<std::string> ResolveFolders(std::string_view path, std::string_view* last) {
  std::string resolved = !path.empty() && IsSeparator(path.front()) ? "/" : "";
  auto parts = Components(path);
  if (parts.empty()) {
    *last = {};
    return resolved;
  }
  *last = parts.back();
  parts.pop_back();
  for (const auto part : parts) {
    auto next = MatchEntry(resolved, part);
    if (!next) return std::nullopt;
    resolved = std::move(*next);
  }
  return resolved;
}

bool MatchWildcard(std::string_view name, std::string_view pattern) {
  // Greedy with one backtrack point: the last "*" seen.
  size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

uint64_t ToFileTime(const timespec& time) {
  return (static_cast<uint64_t>(time.tv_sec) + kFileTimeEpochSeconds) * kFileTimeUnitsPerSecond +
         static_cast<uint64_t>(time.tv_nsec) / 100;
}

}  // namespace

std::optional<std::string> ResolveExistingPath(std::string_view path) {
  // The exact path first, in one look-up: the usual case of a path written as it lies on disk.
  std::string exact{path};
  std::replace(exact.begin(), exact.end(), '\\', '/');
  if (!exact.empty() && Exists(exact)) return exact;
  std::string_view last;
  auto folder = ResolveFolders(path, &last);
  if (!folder) return std::nullopt;
  if (last.empty()) return folder->empty() ? std::string{"."} : *folder;
  return MatchEntry(*folder, last);
}

std::optional<std::string> ResolvePathForCreate(std::string_view path) {
  std::string_view last;
  auto folder = ResolveFolders(path, &last);
  if (!folder || last.empty()) return std::nullopt;
  if (auto existing = MatchEntry(*folder, last)) return existing;
  return Join(*folder, last);
}

int OpenFileForRead(std::string_view path) {
  const auto resolved = ResolveExistingPath(path);
  if (!resolved) return -1;
  const int file = open(resolved->c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return -1;
  struct stat info;
  if (fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(file);
    return -1;
  }
  return file;
}

int CreateFileForWrite(std::string_view path) {
  const auto resolved = ResolvePathForCreate(path);
  if (!resolved) return -1;
  unlink(resolved->c_str());
  return open(resolved->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

std::optional<std::string> CreateUniqueTempFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string name = Join(folder && *folder ? folder : "/tmp", "tmpXXXXXX.tmp");
  const int file = mkstemps(name.data(), 4);
  if (file < 0) return std::nullopt;
  close(file);
  return name;
}

int64_t ReadFile(int file, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(file, static_cast<char*>(buffer) + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int64_t WriteFile(int file, const void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t put = write(file, static_cast<const char*>(buffer) + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -1;
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

int64_t SeekFile(int file, int64_t offset, int origin) {
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return lseek(file, offset, whence);
}

int64_t GetFileSize(int file) {
  struct stat info;
  return fstat(file, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool CloseFile(int file) { return close(file) == 0; }

bool DeleteFile(std::string_view path) {
  const auto resolved = ResolveExistingPath(path);
  return resolved && unlink(resolved->c_str()) == 0;
}

std::vector<FindEntry> FindFiles(std::string_view pattern) {
  std::vector<FindEntry> found;
  std::string_view last;
  const auto folder = ResolveFolders(pattern, &last);
  if (!folder || last.empty()) return found;
  const std::string listed = folder->empty() ? "." : *folder;
  DIR* listing = opendir(listed.c_str());
  if (!listing) return found;
  std::vector<FindEntry> dots;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!MatchWildcard(name, last)) continue;
    struct stat info;
    if (stat(Join(listed, name).c_str(), &info) != 0) continue;
    FindEntry item{std::string{name}, S_ISDIR(info.st_mode), S_ISDIR(info.st_mode) ? 0 : info.st_size,
                   ToFileTime(info.st_ctim), ToFileTime(info.st_mtim)};
    (name == "." || name == ".." ? dots : found).push_back(std::move(item));
  }
  closedir(listing);
  if (dots.size() == 2 && dots[0].name == "..") std::swap(dots[0], dots[1]);
  found.insert(found.begin(), dots.begin(), dots.end());
  return found;
}

bool SetCurrentFolder(std::string_view path) {
  const auto resolved = ResolveExistingPath(path);
  return resolved && chdir(resolved->c_str()) == 0;
}

LocalDate FileTimeToLocalDate(uint64_t file_time) {
  const auto seconds =
      static_cast<int64_t>(file_time / kFileTimeUnitsPerSecond) - static_cast<int64_t>(kFileTimeEpochSeconds);
  const time_t when = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&when, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace platform
