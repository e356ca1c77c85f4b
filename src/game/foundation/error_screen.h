#pragma once

#include <string>
#include <string_view>

struct InputState;

/// Reports an error that the game survives: appends it to "Game_ErrorLog.txt", draws it over the screen on a dark
/// green band, adds it with the running command's position to the debug log, makes it the last-error text that
/// scripts read, and holds the game until the player confirms or clicks (cancel does not end the wait). Three
/// UTF-8 lines: the message and two optional details (empty when not needed). The game folder is cut from the
/// lines. Nothing at all happens while no frame loop runs (a scene number of 0 or less) or a reset is pending.
/// When the program is told to end meanwhile, it stops the running scripts and sets the scene number to -1.
void ShowErrorScreen(std::string line1, std::string line2, std::string line3);

/// True when `ShowErrorScreen` would show and log an error now.
[[nodiscard]] bool ErrorScreenCanShow();

/// Appends `text` and a line break to "Game_ErrorLog.txt" in the current folder, every LF written as CR LF. True
/// when the file opened for appending at once; when it would not, it is deleted and made anew with the text, and
/// the result is false. A file that opened but would not take the text (a full disk) is kept as it was: false.
/// A line that could not be written at all goes to standard error.
[[nodiscard]] bool AppendErrorLog(std::string_view text);

/// The lines as the error screen and its log show them: the game folder and anything before it cut from line 1,
/// and from the start of lines 2 and 3.
struct ErrorLines {
  std::string line1, line2, line3;
};
[[nodiscard]] ErrorLines ShortenErrorPaths(ErrorLines lines, std::string_view game_folder);

/// Where a line too wide for the screen is split: at the middle byte, moved back to the start of the UTF-8
/// character that holds it.
[[nodiscard]] size_t ErrorLineSplitPoint(std::string_view line);

/// How a line `width` pixels wide is drawn: whole, or in two parts (the rest 10 pixels lower) when it may be split
/// and is at least as wide as the screen. Line 3 is never split.
struct ErrorLineParts {
  std::string_view first, rest;
};
[[nodiscard]] ErrorLineParts SplitErrorLine(std::string_view line, int width, int screen_width, bool may_split);

/// The running command's position as the debug log shows it: " -->[MapEv3/Common5/12line]".
[[nodiscard]] std::string RunningPositionText();

/// One turn of the error screen's wait, from the latest input: run the function-key handler and leave (F11 or F12
/// pressed this turn; one held from before the error does not count), leave (confirm or a click pressed, or either held
/// for an 11th turn in a row), or wait on. Cancel does not end the wait. `held_turns` starts at 0 and carries the count
/// from turn to turn.
enum class ErrorWaitStep { Wait, Leave, FunctionKeys };
[[nodiscard]] ErrorWaitStep NextErrorWaitStep(const InputState& input, int& held_turns);
