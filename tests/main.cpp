#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/files.h"

// Two system libraries keep allocations for the life of the process that the leak checker cannot see from
// anywhere: the desktop message bus that the window system opens, and the font configuration's parsed files. The
// software GL driver is a third.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:swrast_dri.so\n";
}

// CTest runs every test in a process of its own, so each starts from untouched library and game state.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);

  // No test needs a display or a sound card; one that wants another driver names it.
  setenv("SDL_VIDEODRIVER", "offscreen", /*replace=*/0);
  setenv("SDL_AUDIODRIVER", "dummy", /*replace=*/0);

  // Logs and fixtures land in a scratch folder, never in the build tree.
  const test::TempFolder scratch;
  std::filesystem::current_path(scratch.Path());
  return RUN_ALL_TESTS();
}
