#include "platform/system/shared_library.h"

#include <dlfcn.h>
#include <unistd.h>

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
  if (access(name.c_str(), F_OK) == 0)
    if (void* library = OpenPath("./" + name)) return library;
  return OpenPath(name);
}

void* FindSharedLibrarySymbol(void* library, const char* symbol) { return library ? dlsym(library, symbol) : nullptr; }

void CloseSharedLibrary(void* library) {
  if (library) dlclose(library);
}

}  // namespace platform
