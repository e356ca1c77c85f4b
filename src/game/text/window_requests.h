#pragma once

#include <cstdint>
#include <string>

class Game_EventInterpreter;

/// An interpreter that a window will answer. It reads as null once that interpreter is destroyed (a page refresh
/// or a map change can destroy it while its message is open), so no window writes through it afterwards. Meant
/// for the long-lived request values below.
class WaitingInterpreter {
 public:
  WaitingInterpreter& operator=(Game_EventInterpreter* interpreter);
  [[nodiscard]] Game_EventInterpreter* get() const { return interpreter_; }
  explicit operator bool() const { return interpreter_ != nullptr; }

 private:
  Game_EventInterpreter* interpreter_ = nullptr;
  bool watched_ = false;
};

// What the interpreter's message and choice commands hand the two windows.

/// The message to show, markers expanded; a single space for an empty one; empty when there is none.
extern std::string pendingMessageText;
/// 1 while `waitingInterpreter` waits for the message; -1 none.
extern int32_t messageWaitKind;
extern WaitingInterpreter waitingInterpreter;
/// Close the open message at the next update (the close-message command).
extern uint8_t messageCloseRequest;
/// The message command prepared the choice that follows it together with the message.
extern uint8_t choiceFollowsMessage;
/// The choice that followed the message was answered.
extern uint8_t choiceAnswered;
// From the frame a message or choice opens until it closes, `g_SceneFlags.messageWindowBusy` is set.
/// Set in an update that found the message completely typed.
extern uint8_t messageTextComplete;
/// 1 when the message window was open at the start of the update.
extern int32_t messageWindowOpenFlag;

/// The choices, one per line, markers expanded; empty when there is none to open.
extern std::string pendingChoiceText;
// `choiceCount` (0 to 15) is declared with the text box, which keeps one line record per choice.
/// The answer that cancelling gives (the command's cancel setting - 2); -1 when cancelling is not allowed.
extern int32_t cancelResult;
/// Bit 0: the left key answers 98; bit 1: the right key answers 99; bit 2: a close request answers 100.
extern int32_t choiceOptions;
/// The waiting interpreter's branch slot for the answer (its indent); -1 none.
extern int32_t choiceBranchSlot;
extern WaitingInterpreter choiceInterpreter;
/// Close the open choice as soon as its text is complete (the close-choice command).
extern uint8_t choiceCloseRequest;
/// The selected choice while a choice is open and answers, else -1.
extern int32_t currentChoice;

/// Choice option bits.
constexpr int32_t kChoiceLeftExit = 1;
constexpr int32_t kChoiceRightExit = 2;
constexpr int32_t kChoiceCloseAnswers = 4;
