#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Whole texts in a system code page (932, 936, 949, 950, 1252, 65001 and the others the system knows) to
/// UTF-16 and back. Code page 0 is the system's default, which is UTF-8 here. Bytes that start no character become
/// U+FFFD; characters that the code page cannot hold become "?". Null when the system has no such code page.
[[nodiscard]] std::optional<std::u16string> DecodeCodePage(int code_page, std::string_view bytes);
[[nodiscard]] std::optional<std::string> EncodeCodePage(int code_page, std::u16string_view text);

}  // namespace platform
