/*
 * Shows a modal message box from UTF-16 texts, after writing the same texts to stderr as UTF-8,
 * and turns the index of the pressed button into a MessageBoxResult.
 */
#include "library/window/message_box.h"

#include <cstdio>

#include "library/text/char_code.h"
#include "platform/window/window.h"

namespace ReZev {
namespace {

constexpr int kTextBytes = 8192;
constexpr unsigned kButtonMask = 0x0F;
constexpr unsigned kIconMask = 0xF0;

// The icon field is compared as a whole because warning (0x30) shares its bits with error (0x10)
// and question (0x20): style 0x34 masks to 0x30 and gives Warning. No icon counts as Information.
[[nodiscard]] platform::MessageBoxKind KindOf(unsigned style) {
  switch (style & kIconMask) {
    case kMessageBoxIconError:
      return platform::MessageBoxKind::Error;
    case kMessageBoxIconWarning:
      return platform::MessageBoxKind::Warning;
    case kMessageBoxIconQuestion:
      return platform::MessageBoxKind::Question;
    default:
      return platform::MessageBoxKind::Information;
  }
}

}  // namespace

int WinMessageBoxW(void*, const char16_t* text, const char16_t* caption, unsigned style) {
  char utf8_text[kTextBytes];
  char utf8_caption[kTextBytes];
  // A null text or caption stays an empty string.
  utf8_text[0] = utf8_caption[0] = 0;
  if (text)
    (void)ConvertCharCodeString(text, -1, kCharCodeUtf16Le, utf8_text, kTextBytes,
                                kCharCodeUtf8);  // Cut to the buffer, always terminated.
  if (caption)
    (void)ConvertCharCodeString(caption, -1, kCharCodeUtf16Le, utf8_caption, kTextBytes, kCharCodeUtf8);  // Likewise.
  std::fprintf(stderr, "%s: %s\n", utf8_caption, utf8_text);
  std::fflush(stderr);

  const bool yes_no = (style & kButtonMask) == kMessageBoxYesNo;
  static constexpr const char* kOk[] = {"OK"};
  static constexpr const char* kYesNo[] = {"はい", "いいえ"};
  const int chosen = yes_no ? platform::ShowMessageBox(utf8_caption, utf8_text, KindOf(style), kYesNo)
                            : platform::ShowMessageBox(utf8_caption, utf8_text, KindOf(style), kOk);
  // Tested before the button set, or a box that never opened would be reported as OK.
  if (chosen < 0) return kMessageBoxNotShown;
  if (!yes_no) return kMessageBoxChoseOk;
  return chosen == 0 ? kMessageBoxChoseYes : kMessageBoxChoseNo;
}

}  // namespace ReZev
