#pragma once

// What the characters ask of the script interpreter: the interpreter of a parallel page and the location text
// that error reports end with.

#if __has_include("game/script/event_interpreter.h")
#include "game/script/event_interpreter.h"
#include "game/script/script_location.h"
#else
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/event_data.h"
#include "game/foundation/error_screen.h"

// Until the interpreter lands a parallel page has nothing to run it, and says so on the error screen once.
class Game_EventInterpreter {
 public:
  void Clear() {}
  void Setup(int32_t, const std::vector<EventCommand>&, int32_t, int32_t, int32_t) {}
  bool IsRunning() const { return reported_; }
  void Update() {
    if (reported_) return;
    reported_ = true;
    ShowErrorScreen("parallel pages cannot run yet", "", "");
  }

 private:
  bool reported_ = false;
};
inline std::string FormatScriptLocation() { return RunningPositionText(); }
#endif
