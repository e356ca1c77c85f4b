/*
 * Reads and changes the working directory, which all threads share.
 */
#include "platform/system/current_directory.h"

#include <unistd.h>

#include <memory>

namespace platform {

std::string CurrentDirectory() {
  // Given no buffer, getcwd allocates one, which `free` must release.
  const std::unique_ptr<char, decltype(&free)> path{getcwd(nullptr, 0), &free};
  return path ? std::string{path.get()} : std::string{};
}

bool ChangeCurrentDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

}  // namespace platform
