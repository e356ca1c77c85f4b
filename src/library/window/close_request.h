#pragma once

namespace ReZev {

/// 1 once the library has asked its own main window to close, else 0.
int GetCloseRequestedFlag();

}  // namespace ReZev
