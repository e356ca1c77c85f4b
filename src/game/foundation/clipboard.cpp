/*
 * Wraps the platform clipboard, turning an absent text into an empty one.
 */
#include "game/foundation/clipboard.h"

#include "platform/window/desktop.h"

bool SetClipboardText(std::string_view text) {
  // Ends at the first NUL ("a\0b" gives "a"); without one, `npos` keeps everything.
  const std::string copy{text.substr(0, text.find('\0'))};
  return !copy.empty() && platform::SetClipboardText(copy.c_str());
}

std::string GetClipboardText() { return platform::GetClipboardText().value_or(std::string{}); }
