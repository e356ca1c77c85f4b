#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

/// One value for a message's conversion: a number for %d and %i, a UTF-8 text for %s.
using MessageArgument = std::variant<int64_t, std::string_view>;

/// Fills a message text (UTF-8, usually from `GetLocalizedText`) with its values, in order. A message may name
/// fewer values than given (an English text may show a leading part of them), never more: a conversion without a
/// value, or with a value of the other kind, is left as it stands. Flags, width and length modifiers are read
/// and dropped; "%%" gives "%".
std::string FormatMessage(std::string_view format, std::initializer_list<MessageArgument> arguments);
