#include "platform/net/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "platform/net/http_fetch.h"

extern char** environ;

namespace platform {
namespace {

// The opener as the search path finds it, taken only from folders named absolutely: the system reads an empty or
// relative entry against the current folder, which is the game's, and a game could put its own "xdg-open" there.
[[nodiscard]] std::string FindOpener() {
  constexpr std::string_view kOpener = "xdg-open";
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate = std::string{folder} + "/" + std::string{kOpener};
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

bool OpenUrlInBrowser(std::string_view url) {
  if (!IsFetchableUrl(url)) return false;
  std::string program = FindOpener();
  if (program.empty()) return false;
  std::string argument{url};
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // The opener may stay until the browser ends; it is reaped whenever that is. Without a thread to wait for it,
  // the URL is still handed over and the ended opener waits for the player's own end.
  try {
    std::thread{[child] { waitpid(child, nullptr, 0); }}.detach();
  } catch (const std::system_error&) {
  }
  return true;
}

}  // namespace platform
