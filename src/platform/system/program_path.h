#pragma once

#include <string>

namespace platform {

/// The program's file as it was called (UTF-8, absolute): the first command-line word made absolute against the
/// folder that was current when the process started, or found along PATH when it names no folder. Links are not
/// resolved, so a game folder that links to a shared program still counts as the program's folder.
[[nodiscard]] std::string ProgramPathAsCalled();

}  // namespace platform
