#include "platform/system/shared_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <vector>

#include "platform/system/program_path.h"

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

void* OpenPath(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

}  // namespace

void* OpenSharedLibrary(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return nullptr;  // A bare file name only.
  const std::string programFolder = FolderOf(ProgramPathAsCalled());
  if (!programFolder.empty() && access((programFolder + name).c_str(), F_OK) == 0)
    if (void* library = OpenPath(programFolder + name)) return library;
  // The current folder is not searched: whoever can write there must not choose the code that runs.
  return OpenPath(name);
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
