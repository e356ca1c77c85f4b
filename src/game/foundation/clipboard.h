#pragma once

#include <string>
#include <string_view>

/// Puts UTF-8 text on the clipboard. False for an empty text or when the clipboard cannot be reached.
[[nodiscard]] bool SetClipboardText(std::string_view text);

/// The clipboard's text as UTF-8, or an empty text.
[[nodiscard]] std::string GetClipboardText();
