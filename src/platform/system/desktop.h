#pragma once

#include <optional>
#include <string>

namespace platform {

/// Bits per pixel of the desktop; 0 when no display can be asked. A 24-bit X11 visual keeps its pixels in 32
/// bits, so it answers 32.
int DesktopColorDepth();

/// The clipboard's text, UTF-8. Both need the window's display to be open; without it they fail.
std::optional<std::string> GetClipboardText();
bool SetClipboardText(const char* text);

}  // namespace platform
