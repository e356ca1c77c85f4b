#include "game/foundation/clipboard.h"

#include <gtest/gtest.h>

namespace {

// Tests run without a display, so the clipboard cannot be reached.
TEST(Clipboard, WithoutADisplayNothingIsPlacedAndNothingRead) {
  EXPECT_FALSE(SetClipboardText(""));
  EXPECT_FALSE(SetClipboardText("テキスト"));
  EXPECT_EQ(GetClipboardText(), "");
}

}  // namespace
