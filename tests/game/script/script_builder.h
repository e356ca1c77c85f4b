#pragma once

// Scripts for the interpreter tests, written as the editor writes them and read back through the common-event file
// layout that the player loads.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/data/event_data.h"
#include "game/script/command_codes.h"
#include "game/state/variable_ids.h"

namespace script_test {

inline constexpr int32_t kAsItStands = 1;  // operand flags: the first operand is a number, not an id
inline constexpr int32_t kBothAsTheyStand = 3;

/// The call id of normal variable `index`.
constexpr VariableCallId Var(int32_t index) { return call_id::kVariableSet + index; }
constexpr VariableCallId Str(int32_t index) { return call_id::kString + index; }

inline EventCommand Line(std::vector<int32_t> numbers, uint8_t indent = 0, std::vector<std::string> strings = {}) {
  EventCommand command;
  command.numbers = std::move(numbers);
  command.indent = indent;
  command.strings = std::move(strings);
  return command;
}

inline EventCommand Set(int32_t variable, int32_t value, uint8_t indent = 0) {
  return Line({kCommandSetNumber, Var(variable), 0, value, 0, 0, kAsItStands}, indent);
}
inline EventCommand Add(int32_t variable, int32_t value, uint8_t indent = 0) {
  return Line({kCommandSetNumber, Var(variable), 1, value, 0, 0, kAsItStands}, indent);
}
/// variable (operator) value, the value a number.
inline EventCommand If(int32_t variable, int32_t op, int32_t value, uint8_t indent = 0) {
  return Line({kCommandIfNumber, Var(variable), op, value, 2}, indent);
}
inline EventCommand Else(uint8_t indent = 0) { return Line({kCommandElse}, indent); }
inline EventCommand EndBranch(uint8_t indent = 0) { return Line({kCommandEndBranch}, indent); }
inline EventCommand Loop(int32_t passes, uint8_t indent = 0) { return Line({kCommandLoop, passes, 1}, indent); }
inline EventCommand Forever(uint8_t indent = 0) { return Line({kCommandLoop, 0, 2}, indent); }
inline EventCommand LoopEnd(uint8_t indent = 0) { return Line({kCommandLoopEnd}, indent); }
inline EventCommand Break(uint8_t indent = 0) { return Line({kCommandBreak}, indent); }
inline EventCommand Call(int32_t common, uint8_t indent = 0) { return Line({kCommandCallCommon, common, 1}, indent); }
inline EventCommand CallByName(std::string name, uint8_t indent = 0) {
  return Line({kCommandCallCommon, -1, 1}, indent, {std::move(name)});
}
inline EventCommand Wait(int32_t frames, uint8_t indent = 0) { return Line({kCommandWait, frames, 1}, indent); }

inline CommonEventData Common(std::string name, std::vector<EventCommand> commands, uint8_t condition = 0,
                              int32_t variable = 0, int32_t value = 0) {
  CommonEventData event;
  event.name = std::move(name);
  event.commands = std::move(commands);
  event.condition = condition;
  event.variable = variable;
  event.value = value;
  return event;
}

/// Writes `events` as "CommonEvent.dat" and loads them into the game's common events.
void LoadCommonEvents(std::vector<CommonEventData> events);

/// The error log so far, or empty.
std::string ErrorLog();

/// Sets up what the scripts need: Japanese messages, a running frame loop, a player who confirms every error at
/// once, 100 normal variables, 20 strings, and no common events.
void ResetGame();

}  // namespace script_test
