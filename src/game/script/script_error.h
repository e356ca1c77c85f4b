#pragma once

#include <string>

/// Where the interpreter's errors go: the message, a detail and the script location, as the error screen's three
/// lines. `ShowErrorScreen` unless a program that has no player to hold the game for (a test) puts its own in
/// place.
using ScriptErrorDisplay = void (*)(std::string message, std::string detail, std::string location);
extern ScriptErrorDisplay ShowScriptError;

/// Shows an error with the running script's location as its last line.
void ReportScriptError(const std::string& message, const std::string& detail = {});
