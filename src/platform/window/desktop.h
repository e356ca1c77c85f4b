#pragma once

#include <optional>
#include <string>

namespace platform {

/// Bits per pixel of the desktop; 0 when no display can be asked. 24 colour bits in 32-bit pixels, X11's usual
/// visual, answer 32; only pixels really packed in three bytes answer 24.
[[nodiscard]] int DesktopColorDepth();

/// The clipboard's text, UTF-8. Both need the window's display to be open; without it they fail.
[[nodiscard]] std::optional<std::string> GetClipboardText();
[[nodiscard]] bool SetClipboardText(const char* text);

}  // namespace platform
