// A window start that cannot open its window reports why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "library/base/last_error.h"
#include "library/window/window_state.h"
#include "library/window/window_system.h"

namespace ReZev {
namespace {

// Takes a variable out of the environment for the life of the scope.
class WithoutVariable {
 public:
  explicit WithoutVariable(const char* name) : name_{name} {
    if (const char* value = std::getenv(name)) value_ = value;
    unsetenv(name);
  }
  ~WithoutVariable() {
    if (value_) setenv(name_, value_->c_str(), 1);
  }
  WithoutVariable(const WithoutVariable&) = delete;
  WithoutVariable& operator=(const WithoutVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(WindowStart, AWindowThatCannotBeOpenedLeavesItsCodeAndTextAsTheLastError) {
  // Without a display to open it on, no window can be made.
  const WithoutVariable x11{"DISPLAY"};
  const WithoutVariable wayland{"WAYLAND_DISPLAY"};
  EXPECT_EQ(StartWindowAndSystem(), -1);
  EXPECT_EQ(g_WindowModuleState.main_window, nullptr);
  EXPECT_EQ(GetLastErrorCode(), 0x1010003);
  EXPECT_EQ(GetLastErrorText(), u"ウインドウの作成に失敗しました\n");
}

}  // namespace
}  // namespace ReZev
