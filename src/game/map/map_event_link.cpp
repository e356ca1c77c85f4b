/*
 * Keeps a parallel common event's slot in step with its condition, an interpreter in the slot
 * meaning that it runs. The map state checks slots when it makes them and on each refresh, and
 * zeroes the command count every update.
 */
#include "game/map/map_event_link.h"

#include "game/foundation/globals.h"
#include "game/script/interpreter_state.h"
#include "game/state/variable_store.h"

ParallelCommonEvent::ParallelCommonEvent() = default;
ParallelCommonEvent::ParallelCommonEvent(const ParallelCommonEvent& other) : commonIndex(other.commonIndex) {
  for (size_t i = 0; i < other.interpreters.size(); ++i)
    interpreters.push_back(std::make_unique<Game_EventInterpreter>());
}
ParallelCommonEvent::ParallelCommonEvent(ParallelCommonEvent&&) noexcept = default;
ParallelCommonEvent& ParallelCommonEvent::operator=(const ParallelCommonEvent& other) {
  // The copy is built whole before it is moved in, so a failed allocation leaves this slot's
  // interpreters untouched.
  if (this != &other) *this = ParallelCommonEvent(other);
  return *this;
}
ParallelCommonEvent& ParallelCommonEvent::operator=(ParallelCommonEvent&&) noexcept = default;
ParallelCommonEvent::~ParallelCommonEvent() = default;

void CheckCommonEventCondition(ParallelCommonEvent& slot) {
  if (slot.commonIndex < 0 || static_cast<size_t>(slot.commonIndex) >= g_CommonEvents.size()) {
    slot.interpreters.clear();
    return;
  }
  const CommonEventData& common = g_CommonEvents[static_cast<size_t>(slot.commonIndex)];
  const int32_t index = slot.commonIndex;
  const bool run = CommonEventShouldRun(common, [index](int32_t id, int32_t) {
    return g_VariableStore.GetNumber(call_id::ResolveOwnCommonSelf(id, index));
  });
  if (!run) {
    slot.interpreters.clear();
    return;
  }
  // An interpreter already present is kept, so repeated checks do not restart its script midway.
  if (slot.interpreters.empty()) slot.interpreters.push_back(std::make_unique<Game_EventInterpreter>());
}

void ResetInterpreterCommandCount() { CommandsThisFrame = 0; }
