// Branches, loops, waits and common-event calls.

#include "game/foundation/globals.h"
#include "game/foundation/marked_text.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/state/variable_store.h"

namespace {

constexpr int32_t kEndless = kEndlessLoop;

// Flag bits are read per command: bit 0 marks the first operand, the passes, the frames or the
// callee as literal, while bit 1 means a literal second operand in IfNumber but an endless loop in
// Loop.
constexpr int32_t kFirstLiteral = 1 << 0;
constexpr int32_t kSecondLiteral = 1 << 1;
constexpr int32_t kLoopEndless = 1 << 1;
constexpr int32_t kLargestNumberOperator = 6;

// The values are the operator numbers found in scripts, so the order is fixed; a new operator goes
// just before kStringOperatorCount, which is the bound for the range check in IfString.
enum StringOperator : int32_t {
  kStringEqual,
  kStringNotEqual,
  kStringContains,
  kStringStartsWith,
  kStringOperatorCount
};

// Setting `line` and returning Step::Jumped belong together: Step::Next would stand for going on
// to the following command.
[[nodiscard]] Step JumpTo(Game_EventInterpreter& interpreter, int32_t target) {
  interpreter.line = target;
  return Step::Jumped;
}

// Takes the target from the jump table entry of the current line, so it must run before `line` is
// changed.
[[nodiscard]] Step JumpPastBlock(Game_EventInterpreter& interpreter) {
  return JumpTo(interpreter, interpreter.Program().jumps[static_cast<size_t>(interpreter.line)]);
}

// Records the result in the slot of this indent before any jump, because the Else at the same
// indent decides by it. Blocks nested deeper use their own slots and leave this one alone.
[[nodiscard]] Step Branch(Game_EventInterpreter& interpreter, const EventCommand& command, bool holds) {
  IndentSlot(interpreter.branch_slots, command.indent) = holds ? kBranchTaken : kBranchNotTaken;
  return holds ? Step::Next : JumpPastBlock(interpreter);
}

// [code, first, operator, second, flags]: flags bit 0 and 1 take the operands as they stand instead of as ids.
[[nodiscard]] Step IfNumber(Game_EventInterpreter& interpreter, const EventCommand& command) {
  // A command that cannot be evaluated counts as a condition that does not hold. Going through
  // Branch still sets the slot, so the else block runs instead of depending on an older result.
  if (!HasParameters(command, 4)) return Branch(interpreter, command, false);
  const int32_t op = command.numbers[2];
  if (op < 0 || op > kLargestNumberOperator) {
    ReportBadParameter(command, 2);
    return Branch(interpreter, command, false);
  }
  const int32_t flags = Parameter(command, 4);
  const int32_t first = ReadOperand(interpreter, command.numbers[1], (flags & kFirstLiteral) != 0);
  const int32_t second = ReadOperand(interpreter, command.numbers[3], (flags & kSecondLiteral) != 0);
  // CompareByOperator takes the operator in the upper four bits of a byte: operator 2 becomes 32,
  // and the largest, 6, becomes 96, which still fits.
  return Branch(interpreter, command, CompareByOperator(static_cast<uint8_t>(op << 4), first, second));
}

// [code, string id, operator, string id or 0, flags]: bit 0 compares with the text parameter instead of the id.
[[nodiscard]] Step IfString(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 3)) return Branch(interpreter, command, false);
  const int32_t op = command.numbers[2];
  if (op < 0 || op >= kStringOperatorCount) {
    ReportBadParameter(command, 2);
    return Branch(interpreter, command, false);
  }
  // An id that cannot be resolved, on either side, compares as an empty string.
  const auto first_id = interpreter.ResolveId(command.numbers[1]);
  const std::string first = first_id ? g_VariableStore.GetString(*first_id) : std::string{};
  std::string second;
  if ((Parameter(command, 4) & kFirstLiteral) != 0) {
    second = ExpandText(interpreter, TextParameter(command, 0));
  } else if (const auto id = interpreter.ResolveId(Parameter(command, 3))) {
    second = g_VariableStore.GetString(*id);
  }
  bool holds = false;
  switch (op) {
    case kStringEqual:
      holds = first == second;
      break;
    case kStringNotEqual:
      holds = first != second;
      break;
    case kStringContains:
      holds = FindInMarkedText(first, second, 0) >= 0;
      break;
    case kStringStartsWith:
      // An empty text is ruled out first, so no string counts as starting with it. The search must
      // find its match at position 0, not just somewhere.
      holds = !second.empty() && FindInMarkedText(first, second, 0) == 0;
      break;
  }
  return Branch(interpreter, command, holds);
}

[[nodiscard]] Step Else(Game_EventInterpreter& interpreter, const EventCommand& command) {
  int32_t& slot = IndentSlot(interpreter.branch_slots, command.indent);
  // Reached both by the jump of a failed if and by running off the end of a taken block; only the
  // slot tells them apart. A choice's answer or a fresh slot's 0 also skips the block.
  if (slot != kBranchNotTaken) return JumpPastBlock(interpreter);
  slot = kBranchTaken;
  return Step::Next;
}

// [code, answer]: runs its block when the choice at this indent gave `answer`.
[[nodiscard]] Step ChoiceCase(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return JumpPastBlock(interpreter);
  int32_t& slot = IndentSlot(interpreter.branch_slots, command.indent);
  // With answer 2 and cases 1, 2 and 3, case 1 is skipped, case 2 runs and marks the slot, and
  // case 3 then finds kBranchTaken. The mark is tested separately so that a case whose own number
  // equals it cannot run.
  if (slot == kBranchTaken || slot != command.numbers[1]) return JumpPastBlock(interpreter);
  slot = kBranchTaken;
  return Step::Next;
}

// [code, passes, flags]: bit 0 takes the passes as they stand, bit 1 loops until a break.
[[nodiscard]] Step Loop(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const int32_t flags = Parameter(command, 2);
  int32_t passes = kEndless;
  if ((flags & kLoopEndless) == 0) {
    passes = ReadOperand(interpreter, Parameter(command, 1), (flags & kFirstLiteral) != 0);
    // A count read as -1 ends here as well, so it is never mistaken for kEndlessLoop; only the
    // flag makes a loop endless.
    if (passes <= 0) {  // Past the loop's end too, which sits where its body ends.
      const int32_t end = interpreter.Program().jumps[static_cast<size_t>(interpreter.line)];
      // Landing on the loop end itself would make LoopEnd count down a counter that this loop
      // never set. The size check comes first because the target may lie just past the last
      // command.
      const bool at_loop_end = end < interpreter.Program().Size() &&
                               interpreter.Program().commands[static_cast<size_t>(end)].numbers[0] == kCommandLoopEnd;
      return JumpTo(interpreter, at_loop_end ? end + 1 : end);
    }
  }
  IndentSlot(interpreter.loop_counters, command.indent) = passes;
  return Step::Next;
}

[[nodiscard]] Step LoopEnd(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const int32_t body = interpreter.Program().jumps[static_cast<size_t>(interpreter.line)];
  if (body == ScriptProgram::kNoJump) return Step::Next;  // No loop of its own.
  int32_t& passes = IndentSlot(interpreter.loop_counters, command.indent);
  // With 3 passes the counter goes 3, 2, 1, 0, jumping back twice, so the body runs three times.
  // The endless test must come first: counting -1 down would give -2 and end the loop.
  if (passes == kEndless || --passes > 0) return JumpTo(interpreter, body);
  return Step::Next;
}

// [code, frames, flags]: bit 0 takes the frames as they stand. The script goes on that many frames later.
[[nodiscard]] Step Wait(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const int32_t frames = ReadOperand(interpreter, Parameter(command, 1), (Parameter(command, 2) & kFirstLiteral) != 0);
  if (frames <= 0) return Step::Next;
  // Returning Step::Wait already accounts for one frame, so a wait of 1 stores 0 and a wait of 10
  // stores 9.
  interpreter.wait_frames = frames - 1;
  return Step::Wait;
}

// [code, common event, flags], text 0 the callee's name, which the program build turns into its number.
[[nodiscard]] Step CallCommon(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 2)) return Step::Next;
  const int32_t target = ReadOperand(interpreter, command.numbers[1], (Parameter(command, 2) & kFirstLiteral) != 0);
  // A negative number together with a name means that the name led to no common event, so the
  // report shows the name. Without a name the number goes on to CallCommonEvent as it is.
  if (target < 0 && !TextParameter(command, 0).empty()) {
    ReportScriptError(FormatMessage(GetLocalizedText(u"存在しないコモンEv%dを呼び出そうとしました"), target),
                      TextParameter(command, 0));
    return Step::Next;
  }
  return interpreter.CallCommonEvent(target) ? Step::Called : Step::Next;
}

}  // namespace

Step RunControlCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  switch (command.numbers[0]) {
    case kCommandIfNumber:
      return IfNumber(interpreter, command);
    case kCommandIfString:
      return IfString(interpreter, command);
    case kCommandElse:
      return Else(interpreter, command);
    case kCommandEndBranch:
      return Step::Next;
    case kCommandChoiceCase:
      return ChoiceCase(interpreter, command);
    case kCommandLoop:
      return Loop(interpreter, command);
    case kCommandLoopEnd:
      return LoopEnd(interpreter, command);
    case kCommandBreak:
      // The loop counter stays as it is; the next Loop at that indent sets it anew before it is
      // used.
      return JumpTo(interpreter, interpreter.Program().jumps[static_cast<size_t>(interpreter.line)]);
    case kCommandWait:
      return Wait(interpreter, command);
    case kCommandCallCommon:
      return CallCommon(interpreter, command);
    default:
      return Step::Next;
  }
}
