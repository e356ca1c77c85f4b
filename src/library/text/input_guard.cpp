/*
 * Calls the input module through two stored function pointers, loaded afresh on each query, so
 * hooks installed later take effect at the next one.
 */
#include "library/text/input_guard.h"

#include <atomic>

namespace ReZev {
namespace {

struct InputGuard {
  std::atomic<int (*)()> close_requested{nullptr};
  std::atomic<int (*)()> init_input_system{nullptr};
};

InputGuard guard;

}  // namespace

void SetInputSystemHooks(const InputSystemHooks& hooks) {
  guard.close_requested = hooks.close_requested;
  guard.init_input_system = hooks.init_input_system;
}

int EnsureInputSystem() {
  const auto close_requested = guard.close_requested.load();
  // With no close hook installed this check is skipped; a non-zero answer returns before init is
  // even loaded.
  if (close_requested && close_requested() != 0) return 0;
  const auto init = guard.init_input_system.load();
  return init ? init() : -1;
}

}  // namespace ReZev
