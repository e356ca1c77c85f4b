#pragma once

#include <span>
#include <string>
#include <string_view>

/// What the command line asks for.
struct CommandLineOptions {
  bool test_play = false;     // "Test_Of_Main"
  bool debug_window = false;  // "Use_Debug_Window": the debug window, when windowed
  /// "-f" followed by a folder name: the data folder, with "/" separators and a trailing "/"; "Data/" otherwise.
  std::string data_folder = "Data/";
};

/// Reads the words after the program's name. Unknown words are ignored, and a "-f" without a folder after it
/// keeps the default.
[[nodiscard]] CommandLineOptions ParseCommandLine(std::span<const std::string_view> words);

/// The folder holding `program_path` (as the program was called, links not resolved), with a trailing "/".
[[nodiscard]] std::string FolderOfProgram(std::string_view program_path);
