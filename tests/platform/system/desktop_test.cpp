#include "platform/system/desktop.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Desktop, ThePaddedPixelsOfTheOffscreenDisplayCountAs32Bits) {
  // The test runner selects the offscreen display, whose pixels are 24 colour bits in 32.
  EXPECT_EQ(DesktopColorDepth(), 32);
}

TEST(Desktop, TheClipboardNeedsTheWindowsDisplay) {
  EXPECT_FALSE(GetClipboardText().has_value());
  EXPECT_FALSE(SetClipboardText("abc"));
}

}  // namespace
}  // namespace platform
