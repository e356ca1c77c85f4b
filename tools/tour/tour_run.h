#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "walkthrough.h"

namespace tour {

struct RunOptions {
  std::filesystem::path game;         // The folder of zolt-player and its game data.
  std::filesystem::path walkthrough;  // The steps to play, read when no `plan` is given.
  std::filesystem::path output;       // Shots, the debug text, the player's output and the tour's own game folder.
  Bounds bounds;
  /// The steps to play, made by the caller; the walkthrough file is then not read.
  std::optional<Plan> plan;
  /// On the clock: a player that has not ended by then is stopped.
  std::chrono::seconds deadline{1200};
  /// The player's "SoftModeFlag": true draws in software, false on the GPU (its default).
  bool softMode = false;
  /// The player's "Old_DirectX_Use": true draws on the Direct3D 9 back end instead of Direct3D 11 (its default).
  bool oldDirectX = false;
  /// The player's "WindowModeFlag" 0: the game starts on the full screen instead of in a window.
  bool fullScreen = false;
  /// The game's random seed, when not the tour's own.
  std::optional<uint32_t> seed;
  /// Frames between the player's reports of its live handles and memory into "Report.txt" (0: none).
  int64_t report_every = 0;
  /// And at these frames.
  std::vector<int64_t> report_frames;
};

/// What a run showed. `failures` is empty when the tour passed.
struct Outcome {
  std::vector<std::string> failures;
  int64_t frames = 0;
  size_t shots = 0;
};

/// Plays the walkthrough (or the given plan) with the player of `options.game` in a game folder of its own under
/// `options.output` (its links to the program and the data, a fresh "Game.ini" and the saves the tour makes) and checks
/// the run: the player exited with 0, the game showed its ending mark when the walkthrough expects it, the error log is
/// empty and every shot was written. Progress and failures are printed as they come.
Outcome RunTour(const RunOptions& options);

/// A command-line count: whole, positive, nothing after it.
bool ReadCount(const char* text, int64_t& value);
/// A command-line switch: "0" or "1".
bool IsFlag(std::string_view text);

enum class OptionRead : uint8_t { NotShared, Taken, BadValue };
/// Takes one of the options the tour and the soak share (--game, --walkthrough, --output, --deadline, --soft-mode,
/// --old-directx) with its value, which is null when the command line ends after the word.
OptionRead ReadSharedOption(std::string_view word, const char* value, RunOptions& options);

}  // namespace tour
