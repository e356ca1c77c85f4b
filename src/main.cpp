// The player's entry point: the game folder is the folder of the program as it was called.
#include <string_view>
#include <vector>

#include "game/shell/start_up.h"
#include "platform/system/program_path.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  return RunGame(platform::ProgramPathAsCalled(), words);
}
