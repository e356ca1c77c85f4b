/*
 * Puts the game's globals into a known state for script tests and sends their common events
 * through the real file layout: sealed in a data envelope, written to disk and loaded back.
 * ResetGame empties the common events, so it has to run before LoadCommonEvents.
 */
#include "script_builder.h"

#include <gtest/gtest.h>

#include <array>

#include "game/data/data_envelope.h"
#include "game/foundation/globals.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/script/script_program.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "game/state/system_state.h"
#include "game/state/variable_store.h"
#include "support/files.h"

namespace script_test {

void LoadCommonEvents(std::vector<CommonEventData> events) {
  // The place in the list decides the number: the third event becomes 2, whatever number it
  // carried.
  for (size_t i = 0; i < events.size(); ++i) events[i].number = static_cast<int32_t>(i);
  constexpr std::array<uint8_t, 3> kKeys{1, 2, 3};
  const auto file = SealDataEnvelope(envelope_signature::kCommonEvents, WriteCommonEventBody(events), kKeys);
  test::WriteFile("CommonEvent.dat", file);
  ASSERT_TRUE(LoadCommonEventData(g_CommonEvents, "CommonEvent.dat"));
  // Programs kept from an earlier load would belong to the replaced events.
  g_CommonEventPrograms.clear();
}

std::string ErrorLog() {
  // Nothing here empties the log, so a test also sees its earlier errors.
  return std::filesystem::exists("Game_ErrorLog.txt") ? test::ReadText("Game_ErrorLog.txt") : std::string{};
}

void ResetGame() {
  g_GameSettings.message_language = 0;
  g_GameSettings.charset_index = 1;
  g_ScreenState.scene_number = kSceneFrameLoop;
  ResetPending = 0;
  g_InputState = {};
  g_InputState.confirm_pressed = true;
  g_VariableStore.Resize(100, {10}, 20);
  g_CommonEvents.clear();
  g_CommonEventPrograms.clear();
  CommandsThisFrame = 0;
  CurrentInterpreter = nullptr;
  LastEventPosition = {};
  g_SystemState.event_start_lock = 0;
  InstallInterpreterSources();
}

}  // namespace script_test
