/*
 * Turns interpreter state into text saying where a script is. One function prints a whole call
 * chain, walking `caller` links upward or first children downward; the other prints the current
 * position and reuses the upward walk for its callers.
 */
#include "game/script/script_location.h"

#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"

namespace {

constexpr std::string_view kCallerSeparator = "       <=[ ";

[[nodiscard]] std::string ChainEntry(const Game_EventInterpreter& interpreter) {
  const bool map = interpreter.map_event != -1;
  const bool common = interpreter.common_event != -1;
  // The number texts come from one ring, so each is copied before the next is made.
  const std::string map_number = map ? IntToText(interpreter.map_event) : "";
  const std::string common_number = common ? IntToText(interpreter.common_event) : "";
  const int32_t line = interpreter.children.empty() ? interpreter.line : interpreter.line - 1;
  return FormatMessage("%s%s%s%s%s line%d", map ? "Ev" : "", map_number.c_str(), map ? " " : "", common ? "Common" : "",
                       common_number.c_str(), line);
}

}  // namespace

std::string FormatInterpreterChain(const Game_EventInterpreter* interpreter, bool upward) {
  if (interpreter == nullptr) return {};
  std::string text;
  if (upward) {
    for (const Game_EventInterpreter* at = interpreter; at != nullptr; at = at->caller) {
      text += ChainEntry(*at);
      if (at->caller != nullptr) text += " <- \r\n";
    }
    return text;
  }
  // Climbing to the outermost caller first makes the downward text the same whichever chain member
  // is passed.
  const Game_EventInterpreter* at = interpreter;
  while (at->caller != nullptr) at = at->caller;
  for (;;) {
    text += ChainEntry(*at);
    if (at->children.empty()) return text;
    text += " -> \r\n";
    at = at->children.front().get();
  }
}

std::string FormatScriptLocation() {
  std::string text = GetLocalizedText(u"処理地点:【");
  const Game_EventInterpreter* current = CurrentInterpreter;
  // With no current interpreter the last copied position stands in, and the caller part below is
  // skipped.
  const EventPosition position =
      current != nullptr ? EventPosition{current->map_event, current->common_event, current->line} : LastEventPosition;
  if (position.map_event != -1) text += FormatMessage(GetLocalizedText(u"マップEv %d "), position.map_event);
  if (position.common_event != -1) text += FormatMessage(GetLocalizedText(u"コモンEv %d "), position.common_event);
  text += FormatMessage(GetLocalizedText(u"行 %d 】"), position.line);
  if (current != nullptr && current->caller != nullptr) {
    text += kCallerSeparator;
    // Starts at the caller, since the current script is already described; removing the breaks
    // keeps the location on one line.
    text += ReplaceAll(FormatInterpreterChain(current->caller, /*upward=*/true), "\r\n", "");
    text += " ]";
  }
  return text;
}
