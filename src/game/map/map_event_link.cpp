#include "game/map/map_event_link.h"

#include "game/foundation/globals.h"
#include "game/state/variable_store.h"

#if __has_include("game/script/escape_codes.h")
#include "game/script/escape_codes.h"
#endif

ParallelCommonEvent::ParallelCommonEvent() = default;
ParallelCommonEvent::ParallelCommonEvent(const ParallelCommonEvent&) = default;
ParallelCommonEvent::ParallelCommonEvent(ParallelCommonEvent&&) noexcept = default;
ParallelCommonEvent& ParallelCommonEvent::operator=(const ParallelCommonEvent&) = default;
ParallelCommonEvent& ParallelCommonEvent::operator=(ParallelCommonEvent&&) noexcept = default;
ParallelCommonEvent::~ParallelCommonEvent() = default;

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

#if __has_include("game/script/escape_codes.h")
std::string RestoreLayerName(const std::string& text) { return RestoreEscapeCodes(text); }
#else
// Until the interpreter lands no script can write a layer text, so no text holds markers to restore.
std::string RestoreLayerName(const std::string& text) { return text; }
#endif
