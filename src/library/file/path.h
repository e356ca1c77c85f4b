#pragma once

#include <cstddef>

namespace ReZev {

/// Makes `source` absolute against `base` (null: the current folder as the stream table reports it) and writes
/// it to `destination` with "\" separators; "." is dropped and ".." never climbs above the drive, the network
/// share or the root. A null source gives the base. Sizes are in bytes. 0, or -1 with an empty destination when
/// the result, or the current folder that it needs, does not fit whole: cut short, it would name another file.
[[nodiscard]] int MakeFullPath(const char16_t* source, char16_t* destination, size_t destination_size,
                               const char16_t* base);
/// The same for text in the API char code, stepping over whole characters of that code.
[[nodiscard]] int MakeFullPathCharCode(const char* source, char* destination, size_t destination_size,
                                       const char* base);

/// Splits at the last "\", "/" or ":": the file name after it (all of the path without one), the folder before
/// it (empty without one). Either destination may be null; sizes in bytes.
[[nodiscard]] int SplitFileNameAndDir(const char16_t* path, char16_t* file_name, size_t file_name_size,
                                      char16_t* directory, size_t directory_size);
/// Splits the file name at its last ".": base name and extension, each kept to 127 units.
[[nodiscard]] int SplitFileNameAndExt(const char16_t* path, char16_t* base_name, size_t base_name_size,
                                      char16_t* extension, size_t extension_size);

}  // namespace ReZev
