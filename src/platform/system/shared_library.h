#pragma once

// Libraries loaded at run time by file name.

#include <string>

namespace platform {

/// Opens `name` from the program's folder, then through the system's own search (the loader's paths and cache);
/// null when neither has it (or it does not load). The current folder is never searched.
void* OpenSharedLibrary(const std::string& name);
/// The address of `symbol` in a library that `OpenSharedLibrary` gave, or null.
void* FindSharedLibrarySymbol(void* library, const char* symbol);
void CloseSharedLibrary(void* library);
/// Keeps the GL driver's libraries that this process has loaded so far loaded until it ends, whoever closes them:
/// a window that is made again then costs no reload, and the leak checker can still name the driver's own
/// allocations when the process ends.
void KeepGraphicsDriverLoaded();

}  // namespace platform
