/*
 * Creates the screen transition graphs, loads the rule graphic and applies the cursor lock,
 * reaching the graphics side through the optional function pointers in `services`.
 */
#include "game/state/screen_state.h"

#include "game/foundation/path_check.h"

namespace {
constexpr int32_t kReloadCurrent = -2;
}

void Game_ScreenState::CreateTransitionScreens() {
  for (auto& graph : transition_screens) {
    if (graph != -1 && services.delete_graph) services.delete_graph(graph);
    graph = services.make_screen ? services.make_screen(screen_width, screen_height) : -1;
  }
}

int32_t Game_ScreenState::LoadTransitionGraphic(const std::string& file_name) {
  // The old graph goes before the new load, and the name is stored even when loading fails, so a
  // later -2 reload tries that same name again.
  if (transition_rule_graph != -1 && services.delete_graph) services.delete_graph(transition_rule_graph);
  transition_rule_name = file_name;
  // The rule command reports a name outside the game folder; a reload of such a name opens nothing either.
  const bool loadable = !file_name.empty() && IsSafeRelativePath(file_name, /*strict=*/true);
  transition_rule_graph = services.load_graph && loadable ? services.load_graph(file_name) : -1;
  return transition_rule_graph;
}

int32_t Game_ScreenState::LoadTransitionGraphic(int32_t reload, int32_t, int32_t) {
  if (reload != kReloadCurrent) return transition_rule_graph;
  const std::string name = transition_rule_name;
  return LoadTransitionGraphic(name);
}

void Game_ScreenState::SetCursorClip(int32_t mode) {
  // A mode other than 0 or 1 keeps the lock but still applies the clip again; with no
  // `window_mode` installed the game counts as windowed.
  if (mode == 0 || mode == 1) cursor_locked = mode;
  const bool windowed = services.window_mode ? services.window_mode() : true;
  if (windowed && services.clip_cursor) services.clip_cursor(cursor_locked == 1);
}
