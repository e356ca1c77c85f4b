// The tracked allocator keeps its speed as the number of live blocks grows: each allocation costs the same two
// bitmap lookups whether 300 blocks are live or 30,000.
#include <random>
#include <vector>

#include "harness/comparison.h"
#include "library/base/memory.h"

namespace {

// Keeps `live` blocks of mixed sizes alive and replaces a random one per allocation.
bench::Body Churn(size_t live) {
  return [live](benchmark::State& state) {
    std::mt19937 random{1};
    const auto size = [&] { return size_t{16} + random() % 1000; };
    std::vector<void*> blocks(live);
    for (void*& block : blocks) block = ReZev::MemAlloc(size());
    for (auto _ : state) {
      void*& slot = blocks[random() % live];
      ReZev::MemFree(slot);
      slot = ReZev::MemAlloc(size());
      benchmark::DoNotOptimize(slot);
    }
    for (void* block : blocks) ReZev::MemFree(block);
    state.SetItemsProcessed(state.iterations());
  };
}

const bench::Comparison kHeapScaling{"heap_scaling", Churn(30'000), Churn(300), 0.5};

}  // namespace
