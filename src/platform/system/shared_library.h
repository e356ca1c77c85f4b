#pragma once

// Libraries loaded at run time by file name.

#include <string>

namespace platform {

/// Opens `name`, a bare file name, through the system loader's own search (the library path that the user's
/// environment names, the loader's cache and the system's folders); null when the search does not find it or it
/// does not load. Neither the program's folder nor the current folder is ever searched, since a game writes there:
/// when the environment's library path holds an empty or relative entry, which the loader would take as the current
/// folder, nothing is opened.
[[nodiscard]] void* OpenSystemLibrary(const std::string& name);
/// The address of `symbol` in a library that `OpenSystemLibrary` gave, or null.
[[nodiscard]] void* FindSharedLibrarySymbol(void* library, const char* symbol);
void CloseSharedLibrary(void* library);
/// Keeps the GL driver's libraries that this process has loaded so far loaded until it ends, whoever closes them:
/// a window that is made again then costs no reload, and the leak checker can still name the driver's own
/// allocations when the process ends.
void KeepGraphicsDriverLoaded();

}  // namespace platform
