#pragma once

#include <string>

namespace ReZev {

/// The library's last error: the code and text of the last log entry that carried a non-zero code.
constexpr int kLastErrorTextBytes = 8192;

/// Stores the code and a copy of the text (library wide code; null empties it), cut to 8192 bytes with its
/// terminator. 0.
[[nodiscard]] int SetLastErrorInfo(int error_code, const char16_t* text);
[[nodiscard]] int GetLastErrorCode();
[[nodiscard]] std::u16string GetLastErrorText();

}  // namespace ReZev
