#pragma once

namespace ReZev {

enum MessageBoxStyle : unsigned {
  kMessageBoxOk = 0x0,
  kMessageBoxYesNo = 0x4,
  kMessageBoxIconError = 0x10,
  kMessageBoxIconQuestion = 0x20,
  kMessageBoxIconWarning = 0x30,
  kMessageBoxIconInformation = 0x40,
};

/// The button a box was closed with.
enum MessageBoxResult : int {
  kMessageBoxNotShown = 0,
  kMessageBoxChoseOk = 1,
  kMessageBoxChoseYes = 6,
  kMessageBoxChoseNo = 7
};

/// A modal message box over `window` (null for none), texts in the library's wide code. The button chosen,
/// or 0 when no box could be shown. The texts also go to the standard error stream, and without a display no box
/// opens, so nothing waits there.
[[nodiscard]] int WinMessageBoxW(void* window, const char16_t* text, const char16_t* caption, unsigned style);

}  // namespace ReZev
