#include "game/script/event_interpreter.h"

#include <algorithm>
#include <utility>

#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/map/event.h"
#include "game/map/map_event_link.h"
#include "game/map/map_state.h"
#include "game/script/command_codes.h"
#include "game/script/command_support.h"
#include "game/script/interpreter_state.h"
#include "game/script/number_math.h"
#include "game/script/script_location.h"
#include "game/shell/map_scene.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"

namespace {

// Common-event trigger kinds that the interpreters start by themselves.
constexpr uint8_t kCommonAutomatic = 1;
constexpr uint8_t kTriggerMask = 0x0F;

// Set when the frame's commands ran out by counting, so the error screen says so once.
bool g_LimitReachedByCommands = false;

std::vector<Game_EventInterpreter**> g_InterpreterSlots;

[[nodiscard]] bool ShouldStartAutomatically(const CommonEventData& event) {
  if ((event.condition & kTriggerMask) != kCommonAutomatic) return false;
  return CompareByOperator(event.condition, g_VariableStore.GetNumber(event.variable), event.value);
}

}  // namespace

void RegisterInterpreterSlot(Game_EventInterpreter** slot) { g_InterpreterSlots.push_back(slot); }

void UnregisterInterpreterSlot(Game_EventInterpreter** slot) { std::erase(g_InterpreterSlots, slot); }

Game_EventInterpreter::~Game_EventInterpreter() {
  children.clear();  // The children first, so each lets go of its own slots.
  if (CurrentInterpreter == this) CurrentInterpreter = nullptr;
  for (Game_EventInterpreter** slot : g_InterpreterSlots) {
    if (*slot == this) *slot = nullptr;
  }
  if (main_ && program_ != nullptr) g_SystemState.event_start_lock = 0;
}

void Game_EventInterpreter::Clear() {
  // An emptied interpreter runs nothing, so a location text falls back to the last position (a loaded game clears
  // the main interpreter before it applies the save).
  if (CurrentInterpreter == this) CurrentInterpreter = nullptr;
  if (main_ && program_ != nullptr) g_SystemState.event_start_lock = 0;
  if (main_) TurnBackStartedEvent();
  children.clear();
  program_.reset();
  line = 0;
  map_event = -1;
  common_event = -1;
  waiting = 0;
  wait_frames = 0;
  download_wait = 0;
  branch_slots.clear();
  loop_counters.clear();
}

void Game_EventInterpreter::Setup(bool auto_run) {
  Clear();
  main_ = true;
  start_queue_.clear();
  if (!auto_run) return;
  for (size_t i = 0; i < g_CommonEvents.size(); ++i) {
    if (ShouldStartAutomatically(g_CommonEvents[i])) start_queue_.push_back(static_cast<int32_t>(i));
  }
}

void Game_EventInterpreter::Setup(int32_t map, const std::vector<EventCommand>& commands, int32_t event_id,
                                  int32_t common_id, int32_t start_line) {
  Clear();
  map_id = map;
  map_event = event_id;
  common_event = common_id;
  SetProgram(BuildScriptProgram(commands, g_CommonEvents), start_line);
}

bool Game_EventInterpreter::SetupCommonEvent(int32_t common_index) {
  auto program = CommonEventProgram(common_index);
  if (program == nullptr) return false;
  Clear();
  common_event = common_index;
  SetProgram(std::move(program), 0);
  return true;
}

void Game_EventInterpreter::SetProgram(std::shared_ptr<const ScriptProgram> program, int32_t start_line) {
  program_ = std::move(program);
  line = std::clamp(start_line, 0, program_->Size());
  if (main_) g_SystemState.event_start_lock = 1;
}

int32_t Game_EventInterpreter::CallDepth() const {
  int32_t depth = 0;
  for (const Game_EventInterpreter* at = caller; at != nullptr; at = at->caller) ++depth;
  return depth;
}

std::optional<VariableCallId> Game_EventInterpreter::ResolveId(VariableCallId id) const {
  constexpr VariableCallId kOwnEventSelf = 1'100'000;
  constexpr VariableCallId kOwnEventSelfEnd = 1'200'000;
  if (id >= kOwnEventSelf && id < kOwnEventSelfEnd) {
    if (map_event < 0) {
      ReportScriptError(FormatMessage(
          GetLocalizedText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
          id));
      return std::nullopt;
    }
    return call_id::kEventSelf + map_event * call_id::kEventSelfCount + (id - kOwnEventSelf) % call_id::kEventSelfCount;
  }
  if (common_event >= 0 && id >= call_id::kCommonSelf && id < call_id::kCommonSelf + call_id::kCommonSelfCount) {
    return call_id::kCommonSelfConverted + common_event * call_id::kCommonSelfCount + (id - call_id::kCommonSelf);
  }
  return id;
}

bool Game_EventInterpreter::CallCommonEvent(int32_t common_index) {
  auto program = CommonEventProgram(common_index);
  if (program == nullptr) {
    ReportScriptError(FormatMessage(GetLocalizedText(u"存在しないコモンEv%dを呼び出そうとしました"), common_index));
    return false;
  }
  const auto& event = g_CommonEvents[static_cast<size_t>(common_index)];
  if (CallDepth() + 1 > kMaxCallDepth) {
    ReportScriptError(
        GetLocalizedText(
            u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び出されませんでした。"),
        FormatMessage(GetLocalizedText(u"コモンイベント %d [%s]"), event.number, event.name.c_str()));
    return false;
  }
  auto child = std::make_unique<Game_EventInterpreter>();
  child->caller = this;
  child->map_id = map_id;
  child->common_event = common_index;
  child->program_ = std::move(program);
  children.insert(children.begin(), std::move(child));
  return true;
}

Game_EventInterpreter& Game_EventInterpreter::Deepest() {
  Game_EventInterpreter* at = this;
  while (!at->children.empty()) at = at->children.front().get();
  return *at;
}

void Game_EventInterpreter::EndScript() {
  if (main_) {
    g_SystemState.event_start_lock = 0;
    TurnBackStartedEvent();
  }
  program_.reset();
  waiting = 0;
  wait_frames = 0;
  branch_slots.clear();
  loop_counters.clear();
}

bool Game_EventInterpreter::StartNextEvent() {
  // The scripts that ran may have changed what the pages' conditions read: every event takes its page, and every
  // parallel common event its state, before one is chosen to start.
  g_MapState.RefreshEvents();
  while (!start_queue_.empty()) {
    const int32_t index = start_queue_.front();
    start_queue_.pop_front();
    if (SetupCommonEvent(index)) return true;
  }
  // The events belong to the map being left: none starts again before the party has arrived.
  if (g_MapScene.TransferPending()) return false;
  for (Game_Event& event : g_MapState.events) {
    if (!event.startRequested || event.OwnInterpreter() != nullptr) continue;
    event.startRequested = false;
    const std::vector<EventCommand> commands = event.commands;  // The event may change its page meanwhile.
    Setup(g_MapState.mapId, commands, event.record.id, -1, 0);
    if (event.trigger != kTriggerAutomatic) {
      // An event still turned from an earlier start (as a save made mid-script leaves it) keeps the facing it had.
      if (!event.turnedForStart) {
        event.directionBeforeStart = event.direction;
        event.TurnTowardPlayer();
        event.turnedForStart = true;
      }
      turned_event_ = event.record.id;
    }
    return true;
  }
  return false;
}

void Game_EventInterpreter::TurnBackStartedEvent() {
  if (turned_event_ < 0) return;
  const int32_t id = std::exchange(turned_event_, -1);
  for (Game_Event& event : g_MapState.events) {
    if (event.record.id != id || !event.turnedForStart) continue;
    // A page change meanwhile gave the event its page's facing and no earlier one to go back to.
    if (!event.directionFix && event.directionBeforeStart != 0) {
      event.direction = static_cast<int16_t>(event.directionBeforeStart);
    }
    event.turnedForStart = false;
  }
}

void Game_EventInterpreter::Update() {
  LastEventPosition = {map_event, common_event, line};
  started_this_frame_ = false;
  for (;;) {
    Game_EventInterpreter& active = Deepest();
    if (active.waiting != 0 || active.download_wait != 0) return;
    if (active.wait_frames > 0) {
      --active.wait_frames;
      return;
    }
    if (active.program_ == nullptr) {
      if (&active != this) {
        active.caller->children.erase(active.caller->children.begin());
        continue;
      }
      // The main interpreter starts at most one event a frame, so an event that ends at once cannot fill the
      // frame by starting again and again.
      if (!main_ || started_this_frame_ || !StartNextEvent()) return;
      started_this_frame_ = true;
      continue;
    }
    LastEventPosition = {active.map_event, active.common_event, active.line};
    CurrentInterpreter = &active;
    if (active.RunCommands() == Step::Wait) return;
  }
}

namespace {

// The index in the normal variables that `id` names, or a number past them for any other id (unsigned, so that
// every id a script may give has one).
[[nodiscard]] inline uint32_t NormalVariableIndex(int32_t id) {
  return static_cast<uint32_t>(id) - static_cast<uint32_t>(call_id::kVariableSet);
}

// A literal, or a normal variable that exists.
[[nodiscard]] inline bool ReadFast(int32_t raw, bool literal, int32_t& value) {
  if (literal || raw < call_id::kEventSelf) {
    value = raw;
    return true;
  }
  const uint32_t index = NormalVariableIndex(raw);
  if (index >= g_VariableStore.normal.size()) return false;
  value = g_VariableStore.normal[index];
  return true;
}

[[nodiscard]] inline bool Compare(int32_t op, int32_t a, int32_t b) {
  switch (static_cast<CompareOperator>(op)) {
    case CompareOperator::Greater:
      return a > b;
    case CompareOperator::GreaterOrEqual:
      return a >= b;
    case CompareOperator::Equal:
      return a == b;
    case CompareOperator::LessOrEqual:
      return a <= b;
    case CompareOperator::Less:
      return a < b;
    case CompareOperator::NotEqual:
      return a != b;
    case CompareOperator::AllBitsSet:
      return (a & b) == b;
  }
  return false;
}

constexpr int32_t kFirstLiteral = 1 << 0;
constexpr int32_t kSecondLiteral = 1 << 1;
constexpr int32_t kGeneralForm = -1;

// The commands that loops run most, on literals and normal variables, none of which can fail: the line to go on
// with, or `kGeneralForm`, with nothing done, when the line needs the general form.
[[nodiscard]] inline int32_t RunFastCommand(const ScriptProgram::Line& command, int32_t at, int32_t jump,
                                            std::vector<int32_t>& branch_slots, std::vector<int32_t>& loop_counters) {
  const auto& n = command.numbers;  // the parameters after the code
  switch (command.code) {
    case kCommandNone:
    case kCommandEndBranch:
      return at + 1;
    case kCommandBreak:
      return jump;
    case kCommandLoopEnd: {
      if (jump == ScriptProgram::kNoJump) return at + 1;
      int32_t& passes = IndentSlot(loop_counters, command.indent);
      return passes == kEndlessLoop || --passes > 0 ? jump : at + 1;
    }
    case kCommandSetNumber: {
      // [target, assignment, first, second, calculation, flags]
      if (!command.simple) return kGeneralForm;
      const uint32_t target = NormalVariableIndex(n[0]);
      if (target >= g_VariableStore.normal.size()) return kGeneralForm;
      int32_t first = 0, second = 0;
      if (!ReadFast(n[2], (n[5] & kFirstLiteral) != 0, first)) return kGeneralForm;
      if (n[4] != kTakeFirst && !ReadFast(n[3], (n[5] & kSecondLiteral) != 0, second)) return kGeneralForm;
      int32_t& slot = g_VariableStore.normal[target];
      slot = Assign(n[1], slot, Calculate(n[4], first, second));
      return at + 1;
    }
    case kCommandIfNumber: {
      // [first, operator, second, flags]
      if (!command.simple) return kGeneralForm;
      int32_t first = 0, second = 0;
      if (!ReadFast(n[0], (n[3] & kFirstLiteral) != 0, first) ||
          !ReadFast(n[2], (n[3] & kSecondLiteral) != 0, second)) {
        return kGeneralForm;
      }
      const bool holds = Compare(n[1], first, second);
      IndentSlot(branch_slots, command.indent) = holds ? kBranchTaken : kBranchNotTaken;
      return holds ? at + 1 : jump;
    }
    default:
      return kGeneralForm;
  }
}

}  // namespace

// Runs commands until one waits (or the frame's commands are used up: `Step::Wait`), calls a common event
// (`Step::Called`) or the script ends (`Step::End`). While only fast commands run, the line and the frame's count
// stay in locals, since nothing else reads or changes them then.
Game_EventInterpreter::Step Game_EventInterpreter::RunCommands() {
  const auto& commands = program_->commands;
  const ScriptProgram::Line* lines = program_->lines.data();
  const int32_t* jumps = program_->jumps.data();
  const int32_t size = program_->Size();
  int32_t used = CommandsThisFrame;
  int32_t at = line;
  while (at < size) {
    if (used >= kCommandsPerFrameLimit) {
      line = at;
      LastEventPosition.line = at;
      CommandsThisFrame = used;
      if (g_LimitReachedByCommands) {
        g_LimitReachedByCommands = false;
        ReportScriptError(
            GetLocalizedText(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
      }
      return Step::Wait;
    }
    if (++used == kCommandsPerFrameLimit) g_LimitReachedByCommands = true;
    if (const int32_t next = RunFastCommand(lines[at], at, jumps[at], branch_slots, loop_counters); next >= 0) {
      at = next;
      continue;
    }
    line = at;
    LastEventPosition.line = at;
    CommandsThisFrame = used;
    const Step step = Execute(commands[static_cast<size_t>(at)]);
    used = CommandsThisFrame;
    switch (step) {
      case Step::Next:
        at = line + 1;
        break;
      case Step::Jumped:
        at = line;
        break;
      case Step::Wait:
      case Step::Called:
        ++line;
        return step;
      case Step::End:
        EndScript();
        return Step::End;
    }
  }
  line = at;
  CommandsThisFrame = used;
  EndScript();
  return Step::End;
}

Game_EventInterpreter::Step Game_EventInterpreter::Execute(const EventCommand& command) {
  const int32_t code = command.numbers.empty() ? kCommandNone : command.numbers[0];
  if (code == kCommandNone) return Step::Next;
  if (code >= kCommandIfNumber && code <= kCommandCallCommon) return RunControlCommand(*this, command);
  switch (code) {
    case kCommandSetNumber:
      return RunSetNumber(*this, command);
    case kCommandSetString:
      return RunSetString(*this, command);
    case kCommandDatabaseRead:
      return RunDatabaseRead(*this, command);
    case kCommandDatabaseWrite:
      return RunDatabaseWrite(*this, command);
    case kCommandMessage:
    case kCommandChoice:
    case kCommandCloseChoice:
    case kCommandCloseMessage:
      return RunWindowCommand(*this, command);
    default:
      break;
  }
  if (code == kCommandDownload || (code >= kCommandSave && code <= kCommandReturnToTitle)) {
    return RunGameCommand(*this, command);
  }
  if (code >= kCommandSoundById && code <= kCommandSoundTime) return RunSoundCommand(*this, command);
  if (code >= kCommandPictureShow && code <= kCommandPictureMoveCorners) return RunPictureCommand(*this, command);
  if (code >= kCommandScreenTone && code <= kCommandScreenSaveRegion) return RunScreenCommand(*this, command);
  if (code >= kCommandEventPlace && code <= kCommandTerrainQuery) return RunMapCommand(*this, command);
  return ReportUnknownCommand(code);
}

void UpdateParallelCommonEvents() {
  for (ParallelCommonEvent& slot : g_MapState.parallelCommons) {
    CheckCommonEventCondition(slot);
    if (slot.interpreters.empty()) continue;
    Game_EventInterpreter& interpreter = *slot.interpreters.front();
    // The slot was made for a common event that exists.
    if (!interpreter.IsRunning()) (void)interpreter.SetupCommonEvent(slot.commonIndex);
    interpreter.Update();
  }
}

void InstallInterpreterSources() {
  g_VariableStore.sources.interpreter_chain = [] {
    return FormatInterpreterChain(CurrentInterpreter, /*upward=*/false);
  };
  g_VariableStore.sources.report = [](const std::string& text) { ReportScriptError(text); };
}
