// A frame's 5,000,000 script commands of a counting loop against the same loop in C++ on volatile variables.

#include <vector>

#include "game/foundation/globals.h"
#include "game/script/command_codes.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/state/variable_ids.h"
#include "game/state/variable_store.h"
#include "harness/comparison.h"

namespace {

constexpr int32_t kCommandsPerPass = 4;  // count, compare, the end of the compare's block, the loop's end
constexpr int32_t kPasses = kCommandsPerFrameLimit / kCommandsPerPass;

EventCommand Line(std::vector<int32_t> numbers, uint8_t indent) {
  EventCommand command;
  command.numbers = std::move(numbers);
  command.indent = indent;
  return command;
}

// Counts v0 up and compares it with v1 on every pass; the frame's command limit ends the frame.
std::vector<EventCommand> CountingLoop() {
  constexpr int32_t kCounter = call_id::kVariableSet + 0;
  constexpr int32_t kLimit = call_id::kVariableSet + 1;
  constexpr int32_t kGreaterOrEqual = 1;
  return {
      Line({kCommandLoop, 0, 2}, 0),
      Line({kCommandSetNumber, kCounter, 1, 1, 0, 0, 1}, 1),
      Line({kCommandIfNumber, kCounter, kGreaterOrEqual, kLimit, 0}, 1),
      Line({kCommandBreak}, 2),
      Line({kCommandEndBranch}, 1),
      Line({kCommandLoopEnd}, 0),
  };
}

void Ours(benchmark::State& state) {
  g_VariableStore.Resize(10, {}, 0);
  g_VariableStore.normal[1] = 2'000'000'000;
  const auto script = CountingLoop();
  Game_EventInterpreter interpreter;
  interpreter.Setup(1, script, 1, -1, 0);
  for (auto _ : state) {
    CommandsThisFrame = 0;
    interpreter.Update();
  }
  benchmark::DoNotOptimize(g_VariableStore.normal[0]);
  state.SetItemsProcessed(state.iterations() * kCommandsPerFrameLimit);
}

void VolatileLoop(benchmark::State& state) {
  volatile int32_t counter = 0;
  volatile int32_t limit = 2'000'000'000;
  for (auto _ : state) {
    for (int32_t pass = 0; pass < kPasses; ++pass) {
      counter = counter + 1;
      if (counter >= limit) break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCommandsPerFrameLimit);
}

const bench::Comparison kScriptLoop{"script_loop", Ours, VolatileLoop, 0.03};

}  // namespace
