#pragma once

namespace platform {

/// Processors that this process may run on; at least 1.
[[nodiscard]] int LogicalProcessorCount();

}  // namespace platform
