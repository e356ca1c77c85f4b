#pragma once

namespace platform {

/// Processors that this process may run on; at least 1.
int LogicalProcessorCount();

}  // namespace platform
