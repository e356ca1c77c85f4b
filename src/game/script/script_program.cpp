/*
 * Copies a command list and works out beforehand where each of its branches leads.
 * BuildScriptProgram first writes the numbers of callees over their names, then finds where blocks
 * end by indent alone; those ends serve the block headers directly and the loops that lack an end
 * line. The flat lines are made last because they copy the numbers that the name pass may have
 * changed. The common events' programs sit in one global list parallel to g_CommonEvents, which
 * CommonEventProgram rebuilds when the two differ in length.
 */
#include "game/script/script_program.h"

#include <optional>

#include "game/foundation/globals.h"
#include "game/script/command_codes.h"

std::vector<std::shared_ptr<const ScriptProgram>> g_CommonEventPrograms;

namespace {

constexpr size_t kCallTarget = 1;
constexpr size_t kCallName = 0;

// A command without numbers reads as kCommandNone, so callers need not check for an empty list.
[[nodiscard]] int32_t Code(const EventCommand& command) {
  return command.numbers.empty() ? kCommandNone : command.numbers[0];
}

// Loop ends and breaks are left out: their targets depend on the loop around them, and LinkLoops
// sets those.
[[nodiscard]] bool IsBlockHeader(int32_t code) {
  switch (code) {
    case kCommandIfNumber:
    case kCommandIfString:
    case kCommandElse:
    case kCommandChoiceCase:
    case kCommandLoop:
      return true;
    default:
      return false;
  }
}

// For every line, the first later line whose indent is not deeper: where a block that starts there ends.
[[nodiscard]] std::vector<int32_t> BlockEnds(const std::vector<EventCommand>& commands) {
  const auto size = static_cast<int32_t>(commands.size());
  std::vector<int32_t> ends(commands.size());
  std::vector<int32_t> open;
  // Going backwards, the stack holds the later lines that can still end a block. A line deeper
  // than the current one is dropped for good, since the current line would end any earlier block
  // first. Indents 0, 1, 1, 0 give the ends 3, 2, 3, 4, where 4 is the list's size.
  for (int32_t i = size - 1; i >= 0; --i) {
    while (!open.empty() && commands[open.back()].indent > commands[i].indent) open.pop_back();
    ends[i] = open.empty() ? size : open.back();
    open.push_back(i);
  }
  return ends;
}

// A loop whose end has not been reached yet. Its breaks wait here because their target is known
// only once the loop closes.
struct OpenLoop {
  int32_t header;
  std::vector<int32_t> breaks;
};

// Loop ends go back to their loop's body; breaks go past their innermost loop's end. A loop whose end is missing
// lets its breaks out where its body ends.
void LinkLoops(const std::vector<EventCommand>& commands, const std::vector<int32_t>& block_ends,
               std::vector<int32_t>& jumps) {
  const auto size = static_cast<int32_t>(commands.size());
  std::vector<OpenLoop> loops;
  auto header_indent = [&](const OpenLoop& loop) { return commands[loop.header].indent; };
  auto close_unended = [&](const OpenLoop& loop) {
    for (const int32_t at : loop.breaks) jumps[at] = block_ends[loop.header];
  };
  for (int32_t i = 0; i < size; ++i) {
    const int32_t code = Code(commands[i]);
    const int32_t indent = commands[i].indent;
    // Every open loop at least as deep as this line has come to the end of its body here.
    bool matched = false;
    while (!loops.empty() && header_indent(loops.back()) >= indent) {
      // Only an end line at the header's own indent closes a loop. Deeper loops that are still
      // open are popped first, as loops without an end.
      if (code == kCommandLoopEnd && header_indent(loops.back()) == indent) {
        jumps[i] = loops.back().header + 1;
        for (const int32_t at : loops.back().breaks) jumps[at] = i + 1;
        loops.pop_back();
        matched = true;
        break;
      }
      close_unended(loops.back());
      loops.pop_back();
    }
    if (matched) continue;
    // Pushed only after the closing above, so a new loop at the same indent first ends the one
    // before it instead of nesting in it.
    if (code == kCommandLoop) loops.push_back({i, {}});
    if (code == kCommandBreak) {
      if (loops.empty()) {
        jumps[i] = size;
      } else {
        loops.back().breaks.push_back(i);
      }
    }
  }
  // No line after these headers was shallow enough to close them, so their block end is the list's
  // size and their breaks leave the script.
  for (const auto& loop : loops) close_unended(loop);
}

void ResolveCallNames(std::vector<EventCommand>& commands, const std::vector<CommonEventData>& common_events) {
  // Built at the first call by name, so a list without such calls does not pay for the index.
  std::optional<CommonEventNameIndex> names;
  for (auto& command : commands) {
    if (Code(command) != kCommandCallCommon || command.strings.empty() || command.strings[kCallName].empty()) continue;
    if (!names) names = BuildCommonEventNameIndex(common_events);
    // Old data may carry no number slot; it has to exist before the write below.
    if (command.numbers.size() <= kCallTarget) command.numbers.resize(kCallTarget + 1);
    const auto found = names->find(command.strings[kCallName]);
    // The name wins over any number already there; -1 marks a name that was not found.
    command.numbers[kCallTarget] = found == names->end() ? -1 : found->second;
  }
}

// The set-number and compare lines whose every parameter is given and in range.
[[nodiscard]] bool IsSimple(const EventCommand& command) {
  constexpr int32_t kLargestOperator = 6;
  constexpr int32_t kLargestCalculation = 7;
  constexpr int32_t kLargestAssignment = 7;
  // Entry 0 is the code, so a size of 7 means six parameters. The size is tested first, which
  // keeps the range checks from reading past the end.
  const auto& n = command.numbers;
  switch (Code(command)) {
    case kCommandSetNumber:
      return n.size() >= 7 && n[2] >= 0 && n[2] <= kLargestAssignment && n[5] >= 0 && n[5] <= kLargestCalculation;
    case kCommandIfNumber:
      return n.size() >= 5 && n[2] >= 0 && n[2] <= kLargestOperator;
    default:
      return false;
  }
}

[[nodiscard]] ScriptProgram::Line Flatten(const EventCommand& command) {
  ScriptProgram::Line line;
  line.code = Code(command);
  line.indent = command.indent;
  line.simple = IsSimple(command);
  // Shifted by one, because entry 0 is already in `code`: the command's entry 5 lands in
  // numbers[4]. Entries beyond the array are not copied, and adding to `i` rather than subtracting
  // from the size keeps an empty list from wrapping around.
  for (size_t i = 0; i < line.numbers.size() && i + 1 < command.numbers.size(); ++i) {
    line.numbers[i] = command.numbers[i + 1];
  }
  return line;
}

}  // namespace

std::shared_ptr<const ScriptProgram> BuildScriptProgram(const std::vector<EventCommand>& commands,
                                                        const std::vector<CommonEventData>& common_events) {
  auto program = std::make_shared<ScriptProgram>();
  program->commands = commands;
  ResolveCallNames(program->commands, common_events);
  const std::vector<int32_t> block_ends = BlockEnds(program->commands);
  // A loop end that closes no open loop keeps kNoJump.
  program->jumps.assign(program->commands.size(), ScriptProgram::kNoJump);
  for (size_t i = 0; i < program->commands.size(); ++i) {
    if (IsBlockHeader(Code(program->commands[i]))) program->jumps[i] = block_ends[i];
  }
  LinkLoops(program->commands, block_ends, program->jumps);
  program->lines.reserve(program->commands.size());
  for (const auto& command : program->commands) program->lines.push_back(Flatten(command));
  return program;
}

void OptimizeCommonEvents() {
  // This drops only the list's own references; a program that someone still holds through its
  // shared_ptr lives on.
  g_CommonEventPrograms.clear();
  g_CommonEventPrograms.reserve(g_CommonEvents.size());
  for (const auto& event : g_CommonEvents) {
    g_CommonEventPrograms.push_back(BuildScriptProgram(event.commands, g_CommonEvents));
  }
}

std::shared_ptr<const ScriptProgram> CommonEventProgram(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_CommonEvents.size()) return nullptr;
  // Only a change in number shows here. After a reload that keeps the count, OptimizeCommonEvents
  // has to be called explicitly, or the old programs are returned.
  if (g_CommonEventPrograms.size() != g_CommonEvents.size()) OptimizeCommonEvents();
  return g_CommonEventPrograms[static_cast<size_t>(index)];
}
