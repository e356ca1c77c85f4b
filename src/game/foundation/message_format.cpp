#include "game/foundation/message_format.h"

namespace {

constexpr std::string_view kFlagsAndWidth = "-+ #0123456789.";
constexpr std::string_view kLengthModifiers = "hlLqjztIw36";

}  // namespace

std::string FormatMessage(std::string_view format, std::initializer_list<MessageArgument> arguments) {
  std::string text;
  auto next = arguments.begin();
  size_t i = 0;
  while (i < format.size()) {
    const size_t percent = format.find('%', i);
    text.append(format.substr(i, percent - i));
    if (percent == std::string_view::npos) break;
    if (percent + 1 < format.size() && format[percent + 1] == '%') {
      text += '%';
      i = percent + 2;
      continue;
    }
    size_t end = format.find_first_not_of(kFlagsAndWidth, percent + 1);
    end = end == std::string_view::npos ? format.size() : format.find_first_not_of(kLengthModifiers, end);
    if (end == std::string_view::npos) {
      text.append(format.substr(percent));
      break;
    }
    const char conversion = format[end];
    const bool wants_number = conversion == 'd' || conversion == 'i';
    const bool wants_text = conversion == 's';
    if (next != arguments.end() && wants_number && std::holds_alternative<int64_t>(*next)) {
      text += std::to_string(std::get<int64_t>(*next++));
    } else if (next != arguments.end() && wants_text && std::holds_alternative<std::string_view>(*next)) {
      text.append(std::get<std::string_view>(*next++));
    } else {
      text.append(format.substr(percent, end + 1 - percent));
    }
    i = end + 1;
  }
  return text;
}
