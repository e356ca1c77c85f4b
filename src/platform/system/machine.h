#pragma once

#include <string>

namespace platform {

/// The operating system's name and release, as the log names it ("Linux 6.1.0"); "unknown" when the system does
/// not say.
[[nodiscard]] std::string OperatingSystemName();

}  // namespace platform
