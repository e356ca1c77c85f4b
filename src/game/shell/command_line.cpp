/*
 * Turns command-line words into options and paths into folder names that end in "/", so a file
 * name can be appended directly.
 */
#include "game/shell/command_line.h"

#include <algorithm>

namespace {

[[nodiscard]] std::string AsFolderName(std::string_view word) {
  std::string folder{word};
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

}  // namespace

CommandLineOptions ParseCommandLine(std::span<const std::string_view> words) {
  CommandLineOptions options;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "Test_Of_Main") {
      options.test_play = true;
    } else if (words[i] == "Use_Debug_Window") {
      options.debug_window = true;
    } else if (words[i] == "-f" && i + 1 < words.size() && !words[i + 1].empty()) {
      // Moves past the folder word, so it is not read as an option itself. "My\Data" becomes
      // "My/Data/".
      options.data_folder = AsFolderName(words[++i]);
    }
  }
  return options;
}

std::string FolderOfProgram(std::string_view program_path) {
  const size_t slash = program_path.find_last_of('/');
  // A bare program name has no folder part and stands for the current folder.
  if (slash == std::string_view::npos) return "./";
  return std::string{program_path.substr(0, slash + 1)};
}
