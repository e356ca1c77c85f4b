#include "game/map/map_event_link.h"

#include "game/foundation/globals.h"
#include "game/state/variable_store.h"

bool LayersFromFileFlag = false;

ParallelCommonEvent::ParallelCommonEvent() = default;
ParallelCommonEvent::ParallelCommonEvent(const ParallelCommonEvent&) = default;
ParallelCommonEvent::ParallelCommonEvent(ParallelCommonEvent&&) noexcept = default;
ParallelCommonEvent& ParallelCommonEvent::operator=(const ParallelCommonEvent&) = default;
ParallelCommonEvent& ParallelCommonEvent::operator=(ParallelCommonEvent&&) noexcept = default;
ParallelCommonEvent::~ParallelCommonEvent() = default;

Game_Event MakeMapEvent(int32_t map_id, const MapEventData& record) { return Game_Event{map_id, record}; }

void RefreshMapEvent(Game_Event& event) { event.Refresh(); }

#if __has_include("game/map/event.h")
void UpdateMapEvent(Game_Event& event) { event.Update(); }
void SaveMapEvent(Game_Event& event) { event.Save(); }
bool LoadMapEvent(Game_Event& event) { return event.Load(); }
#else
void UpdateMapEvent(Game_Event&) {}
void SaveMapEvent(Game_Event&) {}
bool LoadMapEvent(Game_Event&) { return false; }  // No event can be read back yet.
#endif

void CheckCommonEventCondition(ParallelCommonEvent& slot) {
  if (slot.commonIndex < 0 || static_cast<size_t>(slot.commonIndex) >= g_CommonEvents.size()) {
    slot.interpreters.clear();
    return;
  }
  const CommonEventData& common = g_CommonEvents[static_cast<size_t>(slot.commonIndex)];
  const bool run =
      CommonEventShouldRun(common, [](int32_t call_id, int32_t) { return g_VariableStore.GetNumber(call_id); });
  if (!run) {
    slot.interpreters.clear();
    return;
  }
  if (slot.interpreters.empty()) slot.interpreters.emplace_back();
}

void ResetInterpreterCommandCount() {}
