// A frame's event updates must cost by the events, not by their square: 1,000 walking events are updated at least
// half as fast, per event, as 100.
#include <vector>

#include "game/data/basic_data.h"
#include "game/foundation/globals.h"
#include "game/foundation/random.h"
#include "game/map/event.h"
#include "game/map/map_state.h"
#include "game/map/player.h"
#include "harness/comparison.h"

namespace {

constexpr int32_t kMapTiles = 200;
constexpr int32_t kSpacing = 6;  // Tiles between neighbours, so that walkers rarely meet.

// `count` events on a grid of an empty map, each walking at random with the default frequency of a new page.
void SetUpWalkers(int32_t count) {
  Game_MapState& map = g_MapState;
  map.Reset();
  map.mapId = 0;
  map.map.width = map.map.height = kMapTiles;
  map.map.cells.assign(static_cast<size_t>(3 * kMapTiles * kMapTiles), kEmptyMapCell);
  map.passFlags.assign(64, 0);
  map.terrainTags.assign(64, 0);
  map.map.events.clear();
  map.events.clear();
  map.events.reserve(static_cast<size_t>(count));
  const int32_t perRow = kMapTiles / kSpacing;
  for (int32_t i = 0; i < count; ++i) {
    MapEventData record;
    record.id = i + 1;
    record.x = 1 + (i % perRow) * kSpacing;
    record.y = 1 + (i / perRow) * kSpacing;
    EventPageData& page = record.pages.front();
    page.graphic_name = "walker.png";
    page.route.options = {2, 3, 3, 3, 3, 2};
    map.map.events.push_back(record);
    map.events.emplace_back(0, record);
  }
  g_Player.SetPosition(kMapTiles - 1, kMapTiles - 1, 0);
  (void)GetRandomValue(kRandomSet, 4711);  // Seeding draws nothing.
}

void UpdateWalkers(benchmark::State& state, int32_t count) {
  SetUpWalkers(count);
  for (auto _ : state) {
    for (Game_Event& event : g_MapState.events) event.Update();
  }
  state.SetItemsProcessed(state.iterations() * count);
  g_MapState.events.clear();
}

const bench::Comparison kEventScaling{"event_scaling", [](benchmark::State& state) { UpdateWalkers(state, 1000); },
                                      [](benchmark::State& state) { UpdateWalkers(state, 100); }, 0.5};

}  // namespace
