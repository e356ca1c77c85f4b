/*
 * Keeps proxy credentials in one small text file, a line per proxy with a tab between its key and
 * its credentials. Loading and storing share one reader, which yields no lines unless the file
 * passes its ownership and permission checks. Storing makes the folder private first, then
 * rewrites the whole text beside the file and renames it into place. Control bytes are refused on
 * storing, so a tab or newline inside a key or value cannot break the line format.
 */
#include "platform/net/proxy_credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

constexpr mode_t kPrivateFolder = 0700, kPrivateFile = 0600;

[[nodiscard]] bool HasControlBytes(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Empty for a bare name or a file directly under the root; mkdir then fails on the empty path, so
// storing returns false.
[[nodiscard]] std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string{} : path.substr(0, slash);
}

// Makes the folder and any missing parent; the folder itself is the user's alone.
[[nodiscard]] bool MakePrivateFolder(const std::string& folder) {
  // The search starts at 1 to skip the leading slash: "/a/b/c" makes "/a" and "/a/b" here, and
  // "/a/b/c" below.
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    if (mkdir(folder.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(folder.c_str(), kPrivateFolder) != 0 && errno != EEXIST) return false;
  struct stat status {};
  // EEXIST is also reported for a file or a link, so the type is checked here; lstat makes a link
  // count as no folder.
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()) return false;
  return (status.st_mode & 077) == 0 || chmod(folder.c_str(), kPrivateFolder) == 0;
}

// The file's lines, when it is a plain file of the user's that no one else may read.
[[nodiscard]] std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  const int descriptor = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return lines;
  struct stat status {};
  std::string text;
  // Checked on the open descriptor, so the file judged is the very file read.
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
      (status.st_mode & 077) == 0) {
    char buffer[4096];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(got));
  }
  close(descriptor);
  for (size_t start = 0; start < text.size();) {
    // With no newline left, min turns npos into the text's size, so an unterminated last line is
    // kept.
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string ProxyCredentialFilePath() {
  constexpr std::string_view kFile = "/zolt-player/proxy-credentials";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string{config} + std::string{kFile};
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string{home} + "/.config" + std::string{kFile};
  return {};
}

std::string LoadProxyCredentials(const std::string& file, std::string_view proxy) {
  if (file.empty() || proxy.empty()) return {};
  for (const std::string& line : ReadLines(file)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos && std::string_view{line}.substr(0, tab) == proxy) return line.substr(tab + 1);
  }
  return {};
}

bool StoreProxyCredentials(const std::string& file, std::string_view proxy, std::string_view credentials) {
  if (file.empty() || proxy.empty() || HasControlBytes(proxy) || HasControlBytes(credentials)) return false;
  if (!MakePrivateFolder(FolderOf(file))) return false;
  std::string text;
  for (const std::string& line : ReadLines(file)) {
    if (line.empty() || std::string_view{line}.substr(0, line.find('\t')) == proxy) continue;
    text += line + "\n";
  }
  text += std::string{proxy} + "\t" + std::string{credentials} + "\n";

  const std::string temporary = file + ".new";
  // A leftover from an interrupted store would make O_EXCL fail.
  unlink(temporary.c_str());
  const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (descriptor < 0) return false;
  bool written = fchmod(descriptor, kPrivateFile) == 0;
  for (size_t at = 0; written && at < text.size();) {
    const ssize_t put = write(descriptor, text.data() + at, text.size() - at);
    // A write may take only part of the text; the next round goes on from there.
    written = put > 0;
    if (written) at += static_cast<size_t>(put);
  }
  // The call stands before && so that it, like close, runs even after a failed write.
  written = fsync(descriptor) == 0 && written;
  written = close(descriptor) == 0 && written;
  if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
