#pragma once

#include <cstddef>

namespace ReZev {

int InitArchiveLayer();
int TermArchiveLayer();
/// Installs a stream-function table; null installs the archive-aware default.
int SetStreamFunctionTableCharCode(const void* table);
/// The current folder into `buffer` (`size` bytes); 0, or -1.
int FileStreamGetCurrentDir(char16_t* buffer, size_t size);
int FileStreamChDir(const char16_t* path);

}  // namespace ReZev
