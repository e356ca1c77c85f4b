/*
 * Checks that EnsureInputSystem passes on the start hook's result, and returns 0 without starting
 * anything while the library is closing.
 */
#include "library/text/input_guard.h"

#include <gtest/gtest.h>

namespace ReZev {
namespace {

int closing = 0;
int starts = 0;
int start_result = 0;

// The hooks read these variables when called, so the test can change them after installing.
InputSystemHooks Hooks() {
  return {[] { return closing; },
          [] {
            ++starts;
            return start_result;
          }};
}

TEST(EnsureInputSystem, StartsInputUnlessTheLibraryIsClosing) {
  EXPECT_EQ(EnsureInputSystem(), -1);  // No input module yet.
  SetInputSystemHooks(Hooks());
  EXPECT_EQ(EnsureInputSystem(), 0);
  EXPECT_EQ(starts, 1);
  start_result = -1;
  EXPECT_EQ(EnsureInputSystem(), -1);
  closing = 1;
  EXPECT_EQ(EnsureInputSystem(), 0);
  EXPECT_EQ(starts, 2);
}

}  // namespace
}  // namespace ReZev
