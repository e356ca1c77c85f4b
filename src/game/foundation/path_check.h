#pragma once

#include <string_view>

/// True when a path that a script gives may be used below the game folder. Refused: an empty path, a NUL byte, an
/// absolute path ("/x", "\x" and the network forms), "." or ".." as a component anywhere ("\" separates as "/"
/// does), ".." anywhere but at the start, ":" (a drive), "%" (an expansion),
/// "./" and ".\", and with `strict` (which every caller sets) "../" and "..\" anywhere. Text that is not
/// well-formed UTF-8 is refused too, since a lenient decoder could turn an overlong form into "../".
[[nodiscard]] bool IsSafeRelativePath(std::string_view path, bool strict);

/// True for a name ending in ".avi", ".mp4", ".mpg" or ".ogv", letter case aside.
[[nodiscard]] bool IsMovieFileName(std::string_view name);
