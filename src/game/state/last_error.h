#pragma once

#include <string>

/// The latest error shown (UTF-8), which scripts read as a system string.
extern std::string LastErrorText;
