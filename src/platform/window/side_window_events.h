#pragma once

// Private to the window folder: how the main window's event poll hands the side window its events.

union SDL_Event;

namespace platform {

/// True when the event belongs to the side window (it is queued there, or dropped) and not to the main window.
[[nodiscard]] bool TakeSideWindowEvent(const SDL_Event& event);
/// True while the side window has the keyboard focus.
[[nodiscard]] bool KeyboardFocusInSideWindow();

}  // namespace platform
