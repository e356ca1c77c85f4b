#pragma once

#include <string_view>

namespace platform {

/// Hands a UTF-8 text to an attached debugger: it goes to standard error while the process is traced, and
/// nowhere otherwise.
void WriteDebuggerOutput(std::string_view text);

}  // namespace platform
