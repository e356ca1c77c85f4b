/*
 * Works out the program's own path once, during static initialization, and hands out copies of the
 * kept string. The first command-line word is looked up along PATH when it has no slash, then
 * joined to the current folder if it is still relative.
 */
#include "platform/system/program_path.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace platform {
namespace {

[[nodiscard]] std::string FirstCommandLineWord() {
  // Each argument here ends with a zero byte, so a word with spaces in it is read whole.
  std::ifstream file{"/proc/self/cmdline", std::ios::binary};
  std::string word;
  std::getline(file, word, '\0');
  return word;
}

[[nodiscard]] std::string StartFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string{buffer} : std::string{};
}

[[nodiscard]] std::string FindAlongPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    std::string candidate{rest.substr(0, colon)};
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // An empty entry means the current folder: PATH "/usr/bin::/opt" tries "/usr/bin/run",
    // "./run", then "/opt/run".
    if (candidate.empty()) candidate = ".";
    candidate += '/' + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

[[nodiscard]] std::string ResolveAsCalled() {
  std::string word = FirstCommandLineWord();
  if (!word.empty() && word.find('/') == std::string::npos) word = FindAlongPath(word);
  if (word.empty()) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string{buffer, static_cast<size_t>(length)} : std::string{};
  }
  if (word.front() != '/') word = StartFolder() + '/' + word;
  // Works on the text alone: "/games/./run" becomes "/games/run", and links stay as called.
  return std::filesystem::path{word}.lexically_normal().string();
}

[[nodiscard]] const std::string& ProgramPath() {
  static const std::string path = ResolveAsCalled();
  return path;
}

// Taken while the process starts, before anything can change the current folder.
[[maybe_unused]] const bool kTakenAtStart = ((void)ProgramPath(), true);  // taken now, read later

}  // namespace

std::string ProgramPathAsCalled() { return ProgramPath(); }

}  // namespace platform
