#include "platform/system/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// True when every entry of the environment's library path names an absolute folder: the loader reads an empty or
// relative entry against the current folder, and "$ORIGIN" as the program's.
[[nodiscard]] bool LibraryPathIsAbsolute() {
  const char* path = std::getenv("LD_LIBRARY_PATH");
  if (path == nullptr || path[0] == '\0') return true;
  std::string_view rest{path};
  while (true) {
    const size_t colon = rest.find_first_of(":;");
    const std::string_view entry = rest.substr(0, colon);
    if (entry.empty() || entry.front() != '/' || entry.find('$') != std::string_view::npos) return false;
    if (colon == std::string_view::npos) return true;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

void* OpenSystemLibrary(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return nullptr;  // A bare file name only.
  if (!LibraryPathIsAbsolute()) return nullptr;
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSharedLibrarySymbol(void* library, const char* symbol) { return library ? dlsym(library, symbol) : nullptr; }

void CloseSharedLibrary(void* library) {
  if (library) dlclose(library);
}

void KeepGraphicsDriverLoaded() {
  static constexpr std::array<std::string_view, 6> kDriverParts = {"_dri.so",  "libgallium", "libGLX_mesa",
                                                                   "libglapi", "libLLVM",    "libEGL_mesa"};
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
        for (const std::string_view part : kDriverParts) {
          if (path.find(part) != std::string_view::npos) {
            static_cast<std::vector<std::string>*>(found)->emplace_back(path);
            break;
          }
        }
        return 0;
      },
      &paths);
  // A library opened again with "no delete" stays mapped after its last close; the handle itself is not needed.
  for (const std::string& path : paths) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace platform
