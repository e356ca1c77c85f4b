#pragma once

// What the command families share. Private to game/script.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/event_data.h"
#include "game/script/event_interpreter.h"
#include "game/script/script_error.h"

using Step = Game_EventInterpreter::Step;

/// What an if chain leaves in its indent's branch slot. A choice leaves its answer there, which is never one of
/// these.
inline constexpr int32_t kBranchTaken = INT32_MIN;
inline constexpr int32_t kBranchNotTaken = INT32_MIN + 1;
/// A loop counter of a loop that runs until a break.
inline constexpr int32_t kEndlessLoop = -1;

/// The slot of `indent`, grown to hold it.
[[nodiscard]] inline int32_t& IndentSlot(std::vector<int32_t>& slots, uint8_t indent) {
  if (slots.size() <= indent) slots.resize(size_t{indent} + 1, 0);
  return slots[indent];
}

/// A message in the player's language, for the script errors that the message catalogue has no row for.
[[nodiscard]] const char* ScriptText(const char* japanese, const char* english);

/// Reports that the command has fewer number or text parameters than it needs; false then.
[[nodiscard]] bool HasParameters(const EventCommand& command, size_t numbers, size_t strings = 0);
/// Reports a parameter outside the values the command knows.
void ReportBadParameter(const EventCommand& command, int32_t position);
/// Reports a command code that the player does not know; the script goes on.
[[nodiscard]] Step ReportUnknownCommand(int32_t code);

/// Number parameter `index`, or 0 past the end.
[[nodiscard]] inline int32_t Parameter(const EventCommand& command, size_t index) {
  return index < command.numbers.size() ? command.numbers[index] : 0;
}
/// Text parameter `index`, or empty past the end.
[[nodiscard]] inline const std::string& TextParameter(const EventCommand& command, size_t index) {
  static const std::string kEmpty;
  return index < command.strings.size() ? command.strings[index] : kEmpty;
}

/// The value of an operand: `raw` itself when `literal`, else what `raw` names as a call id (a number below
/// 1,000,000 names itself). 0 when the id cannot be resolved.
[[nodiscard]] int32_t ReadOperand(const Game_EventInterpreter& interpreter, int32_t raw, bool literal);
/// A text operand with its escape codes expanded for this interpreter.
[[nodiscard]] std::string ExpandText(const Game_EventInterpreter& interpreter, std::string_view text);

/// Writes `value` to what `raw_target` names as a call id; nothing when it names nothing.
void Store(const Game_EventInterpreter& interpreter, int32_t raw_target, int32_t value);

/// A path that a script names: its value codes expanded, its backslashes kept as backslashes.
[[nodiscard]] std::string ScriptPath(const Game_EventInterpreter& interpreter, std::string_view text);
/// False, after the error screen showed the path, when a path that a script names would leave the game folder.
[[nodiscard]] bool CheckScriptPath(const std::string& path);

// The command families, one file each.
[[nodiscard]] Step RunControlCommand(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunSetNumber(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunSetString(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunDatabaseRead(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunDatabaseWrite(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunSoundCommand(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunGameCommand(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunWindowCommand(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunPictureCommand(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunScreenCommand(Game_EventInterpreter& interpreter, const EventCommand& command);
[[nodiscard]] Step RunMapCommand(Game_EventInterpreter& interpreter, const EventCommand& command);
