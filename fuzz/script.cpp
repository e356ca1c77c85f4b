// Scripts come from data files that anyone can edit: a list of commands read from the input runs in the main
// interpreter, with the game's windows, pictures, screen effects and map, for a few hundred frames drawn on a
// software screen. Whatever the commands say, nothing reads or writes outside what it owns and every frame ends.
//
// The input is a common-event body (a list of common events), or a whole common-event or map file, whose scripts
// all become common events (a map's followed by the game's own, which they call). The sample game's data, when the
// run's folder holds it in "Data/", is the game the scripts run in; without it they run in an empty one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "fuzzed_game.h"
#include "game/data/data_envelope.h"
#include "game/foundation/data_scramble.h"

namespace {

constexpr size_t kMostCommands = 4096;  // Keeps one input's frames short.

void AddScripts(std::vector<CommonEventData>& events, const MapData& map) {
  for (const MapEventData& event : map.events) {
    for (const EventPageData& page : event.pages) {
      CommonEventData common;
      common.name = event.name;
      common.commands = page.commands;
      events.push_back(std::move(common));
    }
  }
}

// The scripts of the input, or false when it holds none.
bool ReadScripts(std::span<const uint8_t> data, std::vector<CommonEventData>& events) {
  std::vector<std::byte> bytes(data.size());
  if (!bytes.empty()) std::memcpy(bytes.data(), data.data(), data.size());
  const std::string_view head{reinterpret_cast<const char*>(data.data()),
                              std::min(data.size(), kEnvelopeSignatureSize)};
  const bool common_file = head == envelope_signature::kCommonEvents;
  const bool map_file = head == envelope_signature::kMap;
  size_t body = 0;
  if ((common_file || map_file) && bytes.size() >= kEnvelopeHeaderSize) {
    // A whole file: the body unscrambled with the header's keys, the byte sum left unchecked.
    auto* raw = reinterpret_cast<uint8_t*>(bytes.data());
    const uint8_t keys[3] = {raw[6], raw[7], raw[8]};
    ScrambleAndCheckData({raw, bytes.size()}, static_cast<int32_t>(kEnvelopeHeaderSize),
                         static_cast<int32_t>(bytes.size()), 3, keys, kCheckNone, nullptr, {});
    body = kEnvelopeHeaderSize;
  }
  ReZev::ByteReader in{std::span<const std::byte>{bytes}.subspan(body)};
  RecordReader reader{in};
  if (map_file && body != 0) {
    MapData map;
    if (!ReadMapBody(reader, map)) return false;
    AddScripts(events, map);
    events.insert(events.end(), fuzzed_game::g_GameCommonEvents.begin(), fuzzed_game::g_GameCommonEvents.end());
  } else {
    reader(events);
    if (!reader.Ok()) return false;
  }
  size_t commands = 0;
  for (const CommonEventData& event : events) commands += event.commands.size();
  return !events.empty() && commands <= kMostCommands;
}

}  // namespace

// The game keeps its caches (fonts, sounds, pictures' images) from one input to the next, as it does from one
// script to the next, so nothing that lives on is a leak.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = fuzzed_game::StartGame(fuzzed_game::Renderer::Software);
  if (!started) return 0;
  std::vector<CommonEventData> events;
  if (!ReadScripts({data, size}, events)) return 0;
  fuzzed_game::PlayScripts(std::move(events));
  return 0;
}
