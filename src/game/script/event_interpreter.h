#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/data/event_data.h"
#include "game/script/script_program.h"
#include "game/state/variable_ids.h"

/// One running event script. Every frame `Update` runs its commands until one waits, the script ends or the
/// frame's command limit is reached. A common-event call runs in a child interpreter, which runs first until its
/// script ends; its caller goes on in the same frame.
class Game_EventInterpreter {
 public:
  /// What a command tells the loop that runs it.
  enum class Step : uint8_t {
    Next,    // go on with the following line
    Jumped,  // `line` was set by the command
    Wait,    // go on with the following line in a later frame
    Called,  // go on with the following line once the new child has ended
    End,     // the script ends here
  };

  Game_EventInterpreter() = default;
  /// Clears `CurrentInterpreter` when it names this interpreter, and every window slot that waits on it.
  ~Game_EventInterpreter();
  Game_EventInterpreter(const Game_EventInterpreter&) = delete;
  Game_EventInterpreter& operator=(const Game_EventInterpreter&) = delete;

  /// Empties the interpreter: no event, no common event, line 0, no waits, no command list, children destroyed, and
  /// no longer `CurrentInterpreter`. The queue of events to start stays.
  void Clear();
  /// Makes this the main interpreter, which starts events itself and holds the event-start lock while one runs;
  /// with `auto_run` it queues every automatic common event whose condition holds.
  void Setup(bool auto_run);
  /// Runs `commands` for map event `event_id` (-1 none) or common event `common_id` (-1 none) of map `map_id`, from
  /// `start_line`.
  void Setup(int32_t map_id, const std::vector<EventCommand>& commands, int32_t event_id, int32_t common_id,
             int32_t start_line);
  /// Runs common event `common_index` from its first line; false when there is no such common event.
  [[nodiscard]] bool SetupCommonEvent(int32_t common_index);

  /// Runs the interpreter for one frame.
  void Update();
  /// The main interpreter's event search: starts the first queued common event, else the first map event whose
  /// start was requested and that has no interpreter of its own (clearing the request). An event that does not
  /// start by itself is turned toward the player while its script runs, and back afterwards unless its facing is
  /// fixed. True when one started.
  [[nodiscard]] bool StartNextEvent();

  /// True while a script is set up and has not ended, here or in a child.
  [[nodiscard]] bool IsRunning() const { return program_ != nullptr; }
  /// Interpreters above this one, the outermost having none.
  [[nodiscard]] int32_t CallDepth() const;

  // Read by the windows, pictures, the location text and the debug pages.
  int32_t line = 0;
  int32_t map_event = -1;
  int32_t common_event = -1;
  int32_t map_id = 0;
  /// While set no command runs; the message and choice windows clear it when they close.
  uint8_t waiting = 0;
  /// Frames left of a wait command.
  int32_t wait_frames = 0;
  /// Set by the downloader while a download that the script waits for runs.
  int32_t download_wait = 0;
  /// Per indent level: the answer of a choice, or whether a branch of an if chain was taken.
  std::vector<int32_t> branch_slots;
  /// Interpreters of the common events that this one called and that still run; the first runs.
  std::vector<std::unique_ptr<Game_EventInterpreter>> children;
  /// The interpreter that called this one; null for an outermost one.
  Game_EventInterpreter* caller = nullptr;

  // The command helpers share these; see command_support.h.
  [[nodiscard]] const ScriptProgram& Program() const { return *program_; }
  /// `id` with the script's own forms made absolute: 1,100,000 + n (this map event's self variable n mod 10) and,
  /// in a common event, 1,600,000 + n below 1,600,100 (this common event's self variable n). Empty, after the error
  /// screen said why, when the script has no map event to own the self variable.
  [[nodiscard]] std::optional<VariableCallId> ResolveId(VariableCallId id) const;
  /// Starts common event `common_index` in a new child; false, after the error screen said why, when the event
  /// does not exist or the calls nest too deep.
  [[nodiscard]] bool CallCommonEvent(int32_t common_index);
  /// Loop counters per indent level: the passes left, or -1 for a loop without end.
  std::vector<int32_t> loop_counters;

 private:
  [[nodiscard]] Step RunCommands();
  [[nodiscard]] Step Execute(const EventCommand& command);
  void EndScript();
  [[nodiscard]] Game_EventInterpreter& Deepest();
  void TurnBackStartedEvent();
  void SetProgram(std::shared_ptr<const ScriptProgram> program, int32_t start_line);

  std::shared_ptr<const ScriptProgram> program_;
  bool main_ = false;
  /// The map event that the main interpreter started and turned, or -1.
  int32_t turned_event_ = -1;
  bool started_this_frame_ = false;
  /// Common events waiting for the main interpreter, by index.
  std::deque<int32_t> start_queue_;
};

/// Over the map state's parallel common-event slots: starts the common events whose condition now holds and stops those
/// whose condition no longer does, then runs each for one frame, in common-event order. A parallel event whose script
/// ended starts again from its first line in the next frame.
void UpdateParallelCommonEvents();

/// Hands the variable store what it takes from the interpreters: the running chain that system string 34 reads, and
/// an error report that ends with the running script's location.
void InstallInterpreterSources();
