// The player's entry point: the game folder is the folder of the program as it was called.
#include <csignal>
#include <string_view>
#include <vector>

#include "game/shell/start_up.h"
#include "platform/system/program_path.h"

int main(int argc, char** argv) {
  // A write to a connection whose far end has gone, the display's among them, fails with an error its caller handles
  // (a lost display ends the game with an exit code) instead of ending the process by a signal.
  (void)std::signal(SIGPIPE, SIG_IGN);  // The previous handler is the default one, which nothing restores.
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return RunGame(platform::ProgramPathAsCalled(), words);
}
