#include "game/text/window_requests.h"

#include "game/script/interpreter_state.h"

WaitingInterpreter& WaitingInterpreter::operator=(Game_EventInterpreter* interpreter) {
  // Registered on first use rather than at start-up, so the interpreters' own list surely exists by then.
  if (!watched_) {
    RegisterInterpreterSlot(&interpreter_);
    watched_ = true;
  }
  interpreter_ = interpreter;
  return *this;
}

std::string pendingMessageText;
int32_t messageWaitKind = -1;
WaitingInterpreter waitingInterpreter;
uint8_t messageCloseRequest = 0;
uint8_t choiceFollowsMessage = 0;
uint8_t choiceAnswered = 0;
uint8_t messageTextComplete = 0;
int32_t messageWindowOpenFlag = 0;

std::string pendingChoiceText;
int32_t cancelResult = -1;
int32_t choiceOptions = 0;
int32_t choiceBranchSlot = -1;
WaitingInterpreter choiceInterpreter;
uint8_t choiceCloseRequest = 0;
int32_t currentChoice = -1;
