#pragma once

#include <string_view>

/// True when a path that a script gives may be used below the game folder. Refused: an absolute path ("/x", "\x"
/// and the network forms), ".." anywhere but at the start and ".." alone, ":" (a drive), "%" (an expansion),
/// "./" and ".\", and with `strict` (which every caller sets) "../" and "..\" anywhere. Text that is not
/// well-formed UTF-8 is refused too, since a lenient decoder could turn an overlong form into "../".
bool IsSafeRelativePath(std::string_view path, bool strict);

/// True for a name ending in ".avi", ".mp4", ".mpg" or ".ogv", letter case aside.
bool IsMovieFileName(std::string_view name);
