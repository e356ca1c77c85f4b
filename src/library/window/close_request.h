#pragma once

namespace ReZev {

/// 1 once the library has asked its own main window to close, else 0.
[[nodiscard]] int GetCloseRequestedFlag();

/// The request that the program end: raised when the main window goes or its start fails, and by the library's
/// message step; cleared by the library start. The flips and the GPU batches stop drawing while it stands. 0.
[[nodiscard]] int SetQuitRequested();
[[nodiscard]] int ClearQuitRequested();
/// 1 while the request stands, else 0.
[[nodiscard]] int GetQuitRequested();

}  // namespace ReZev
