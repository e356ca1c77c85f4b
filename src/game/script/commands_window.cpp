// The message and choice commands: they hand their texts to the two windows and wait until the window answers.

#include <algorithm>
#include <string>

#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/text/text_box.h"
#include "game/text/window_requests.h"

namespace {

constexpr int32_t kChoiceCountMask = 0x0F;
constexpr int32_t kChoiceOptionShift = 4;
constexpr int32_t kNoCancelSetting = 1;
constexpr int32_t kCancelOffset = 2;

[[nodiscard]] bool MessageOrChoicePending() { return !pendingMessageText.empty() || !pendingChoiceText.empty(); }

/// Runs the command again in the next frame.
[[nodiscard]] Step RetryNextFrame(Game_EventInterpreter& interpreter) {
  --interpreter.line;  // The loop steps past a waiting command.
  return Step::Wait;
}

// [102, options, cancel setting], one text per choice. Options: the low 4 bits the count, bit 4 the left exit,
// bit 5 the right exit, bit 6 a close request answers. False when the choice needs no window: its answer is
// written at once.
[[nodiscard]] bool PrepareChoice(Game_EventInterpreter& interpreter, const EventCommand& command) {
  const int32_t options = Parameter(command, 1);
  const int32_t count = options & kChoiceCountMask;
  const int32_t cancel_setting = Parameter(command, 2);
  if (count == 0) {
    interpreter.branch_slots.resize(std::max<size_t>(interpreter.branch_slots.size(), size_t{command.indent} + 1), 0);
    interpreter.branch_slots[command.indent] = cancel_setting;
    return false;
  }
  std::string choices;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) choices.push_back('\n');
    choices += ExpandText(interpreter, TextParameter(command, static_cast<size_t>(i)));
  }
  // A line break alone lays out no line, so a choice whose texts are all empty still opens and answers.
  pendingChoiceText = choices.empty() ? std::string{"\n"} : choices;
  choiceCount = count;
  // The window adds the offset back when it answers: both wrap, so that any setting comes back as it was set.
  cancelResult = cancel_setting == kNoCancelSetting
                     ? -1
                     : static_cast<int32_t>(static_cast<uint32_t>(cancel_setting) - uint32_t{kCancelOffset});
  choiceOptions = options >> kChoiceOptionShift;
  choiceBranchSlot = command.indent;
  choiceInterpreter = &interpreter;
  interpreter.waiting = 1;
  return true;
}

// [101], text 0 the message. A choice right after it opens with it.
[[nodiscard]] Step Message(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (MessageOrChoicePending()) return RetryNextFrame(interpreter);
  const std::string text = ExpandText(interpreter, TextParameter(command, 0));
  pendingMessageText = text.empty() ? std::string{" "} : text;
  messageWaitKind = 1;
  waitingInterpreter = &interpreter;
  interpreter.waiting = 1;

  const auto& commands = interpreter.Program().commands;
  const size_t next = static_cast<size_t>(interpreter.line) + 1;
  if (next < commands.size() && Parameter(commands[next], 0) == kCommandChoice) {
    if (PrepareChoice(interpreter, commands[next])) choiceFollowsMessage = 1;
    ++interpreter.line;  // The choice has been handled here; the loop steps past the message.
  }
  return Step::Wait;
}

[[nodiscard]] Step Choice(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (MessageOrChoicePending()) return RetryNextFrame(interpreter);
  return PrepareChoice(interpreter, command) ? Step::Wait : Step::Next;
}

}  // namespace

Step RunWindowCommand(Game_EventInterpreter& interpreter, const EventCommand& command) {
  switch (command.numbers[0]) {
    case kCommandMessage:
      return Message(interpreter, command);
    case kCommandChoice:
      return Choice(interpreter, command);
    case kCommandCloseChoice:
      choiceCloseRequest = 1;
      return Step::Next;
    case kCommandCloseMessage:
      messageCloseRequest = 1;
      return Step::Next;
    default:
      return ReportUnknownCommand(command.numbers[0]);
  }
}
