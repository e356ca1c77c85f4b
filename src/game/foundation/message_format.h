#pragma once

#include <string>

/// Fills a message text (UTF-8, usually from `GetLocalizedText`) with its values through the library's own printf,
/// so the message formats mean the same on every system (%I64d is a 64-bit value, %ld 32 bits). String values
/// are UTF-8 for %s and UTF-16 for %S. An English text may show only a leading part of the values given.
[[nodiscard]] std::string FormatMessage(const char* format, ...);
