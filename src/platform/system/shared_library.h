#pragma once

// Libraries loaded at run time by file name.

#include <string>

namespace platform {

/// Opens `name` from the program's folder, then the current folder, then the system's own search path; null when
/// none of them has it (or it does not load).
void* OpenSharedLibrary(const std::string& name);
/// The address of `symbol` in a library that `OpenSharedLibrary` gave, or null.
void* FindSharedLibrarySymbol(void* library, const char* symbol);
void CloseSharedLibrary(void* library);

}  // namespace platform
