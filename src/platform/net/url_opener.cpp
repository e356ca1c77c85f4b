#include "platform/net/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>

#include "platform/net/http_fetch.h"

extern char** environ;

namespace platform {

bool OpenUrlInBrowser(std::string_view url) {
  if (!IsFetchableUrl(url)) return false;
  std::string program = "xdg-open";
  std::string argument{url};
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // The opener may stay until the browser ends; it is reaped whenever that is.
  std::thread{[child] { waitpid(child, nullptr, 0); }}.detach();
  return true;
}

}  // namespace platform
