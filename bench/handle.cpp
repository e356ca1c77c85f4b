// Handle speed must not fall with the number of live objects: a handle is found by its slot, never searched.
#include "library/base/handle.h"

#include <vector>

#include "harness/comparison.h"

namespace {

using namespace ReZev;

constexpr int kType = kHandleTypeGraph;
constexpr int kMaximum = 262144;

// Creates, looks up and deletes one handle at a time among `live` others of its type.
void CreateLookupDelete(benchmark::State& state, int live) {
  (void)InitHandleType(kType, sizeof(HANDLEHEAD) + 64, kMaximum, nullptr, nullptr,
                       u"Graph");  // an unset type refuses every handle, so a failure shows at the first one made
  std::vector<HandleValue> others;
  for (int i = 0; i < live; ++i) others.push_back(CreateHandle(kType, 0, -1));
  // Free slots scattered below the top, as a running game leaves them.
  for (size_t i = 0; i < others.size(); i += 7)
    (void)DeleteHandle(others[i]);  // the handle goes either way; it fails only when already gone
  for (auto _ : state) {
    const HandleValue handle = CreateHandle(kType, 0, -1);
    benchmark::DoNotOptimize(LookupHandleNoLock(handle));
    (void)DeleteHandle(handle);  // the handle goes either way; it fails only when already gone
  }
  state.SetItemsProcessed(state.iterations());
  (void)TermHandleType(kType);  // fails only for a type never set up
}

const bench::Comparison kHandleScaling{"handle_scaling",
                                       [](benchmark::State& state) { CreateLookupDelete(state, 30000); },
                                       [](benchmark::State& state) { CreateLookupDelete(state, 300); }, 0.5};

}  // namespace
