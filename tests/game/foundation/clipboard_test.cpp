#include "game/foundation/clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/system/library.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"
#include "support/x_display.h"

namespace {

// Tests run without a display, so the clipboard cannot be reached.
TEST(Clipboard, WithoutADisplayNothingIsPlacedAndNothingRead) {
  EXPECT_FALSE(SetClipboardText(""));
  EXPECT_FALSE(SetClipboardText("テキスト"));
  EXPECT_EQ(GetClipboardText(), "");
}

std::u16string LibraryClipboardText() {
  const int bytes = ReZev::GetClipboardWideText(nullptr);
  if (bytes <= 0) return {};
  std::vector<char16_t> buffer(static_cast<size_t>(bytes) / sizeof(char16_t) + 1);
  if (ReZev::GetClipboardWideText(buffer.data()) != 0) return {};
  return buffer.data();
}

// The game's text is UTF-8 on the way to the clipboard and on the way back, and the wide text that the library
// (as any other program) reads and writes means the same characters.
TEST(Clipboard, CarriesUtf8BothWays) {
  test::XDisplay display{320, 240};
  if (!display.Ok()) {
    if (test::XServerRequired()) FAIL() << "the virtual X server would not start";
    GTEST_SKIP() << "no virtual X server here";
  }
  ReZev::g_WindowModuleState.windowed = 1;
  ASSERT_EQ(ReZev::StartWindowAndSystem(), 0);

  const std::string japanese = "日本語のテキスト\nÄ";
  EXPECT_FALSE(SetClipboardText(""));
  ASSERT_TRUE(SetClipboardText(japanese));
  EXPECT_EQ(GetClipboardText(), japanese);
  EXPECT_EQ(LibraryClipboardText(), u"日本語のテキスト\nÄ");

  ASSERT_EQ(ReZev::SetClipboardWideText(u"Ωテキスト"), 0);
  EXPECT_EQ(GetClipboardText(), "Ωテキスト");

  (void)ReZev::TermWindowAndSystem();  // Always 0.
}

}  // namespace
