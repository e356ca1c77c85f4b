#pragma once

#include <string>

/// Shows an error on the error screen, with the running script's location as its last line.
void ReportScriptError(const std::string& message, const std::string& detail = {});
