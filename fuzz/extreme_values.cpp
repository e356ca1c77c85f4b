// Every number a script command takes comes from a data file that anyone can edit, and most reach arithmetic on
// positions, sizes, times, volumes and counts. Here the sample game's own commands are the shapes, and the input
// picks commands among them and gives each of their numbers a value at the edge of a range: the ends of 16 and 32
// bits, 0 and -1, call ids that read the variables the commands before have set, or 32 bits of its own. The list
// runs as a common event for a few hundred frames of updates and drawing, on the renderer that
// ZOLT_FUZZ_RENDERER names ("software", the default, "d3d9" or "d3d11"; the GPU ones draw off screen).
//
// The input: records of a little-endian 16-bit command pick (modulo the number of shapes) followed by one byte for
// each of the command's numbers after its code, which says what that number becomes (see `Pick`).
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "fuzzed_game.h"

namespace {

constexpr size_t kMostCommands = 512;  // Keeps one input's frames short.
constexpr uint8_t kRawValue = 0xFE;    // The next four bytes, little-endian, are the value.
constexpr uint8_t kKeep = 0xFF;        // The shape's own value.

constexpr std::array<int32_t, 40> kEdges = {
    INT32_MIN, INT32_MAX, 0, -1, 1, 2, 3, 100, 255, 256, 999, 1000, 32767, 32768, -32768, -32769, 65535, 65536,
    INT32_MIN + 1, INT32_MAX - 1, 1 << 30, -(1 << 30), 1'000'000, -1'000'000, 999'999, 9'999'999, 2'000'000'000,
    -2'000'000'000,
    // Call ids: what the commands before may have set becomes this command's value.
    1'100'000, 1'600'000, 2'000'000, 2'000'001, 3'000'000, 8'000'000, 9'000'061, 9'000'066, 9'100'000, 9'180'000,
    9'900'030, 1'000'000'000};

// The value that `choice` makes of a shape's number `value`: an edge, a neighbour of the shape's own value, 32 bits
// of the input's own, or (for `kKeep` and every choice not named) the shape's own value.
int32_t Pick(uint8_t choice, int32_t value, std::span<const uint8_t>& rest) {
  if (choice == kKeep) return value;
  if (choice < kEdges.size()) return kEdges[choice];
  const auto bits = static_cast<uint32_t>(value);
  switch (choice - kEdges.size()) {
    case 0:
      return static_cast<int32_t>(bits + 1);
    case 1:
      return static_cast<int32_t>(bits - 1);
    case 2:
      return static_cast<int32_t>(0u - bits);
    case 3:
      return static_cast<int32_t>(bits << 1);
    case 4:
      return static_cast<int32_t>(bits * 1000u);
    default:
      break;
  }
  if (choice == kRawValue && rest.size() >= 4) {
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i) raw |= uint32_t{rest[static_cast<size_t>(i)]} << (8 * i);
    rest = rest.subspan(4);
    return static_cast<int32_t>(raw);
  }
  return value;
}

// The commands of the sample game's common events and maps, the shapes the input picks from.
std::vector<EventCommand> LoadShapes() {
  std::vector<EventCommand> shapes;
  for (const CommonEventData& event : fuzzed_game::g_GameCommonEvents)
    shapes.insert(shapes.end(), event.commands.begin(), event.commands.end());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("Data/MapData", error)) {
    MapData map;
    if (!LoadMapFile(map, entry.path().string())) continue;
    for (const MapEventData& event : map.events)
      for (const EventPageData& page : event.pages)
        shapes.insert(shapes.end(), page.commands.begin(), page.commands.end());
  }
  std::erase_if(shapes, [](const EventCommand& command) { return command.numbers.empty(); });
  return shapes;
}

fuzzed_game::Renderer ChosenRenderer() {
  const char* name = std::getenv("ZOLT_FUZZ_RENDERER");
  const std::string_view chosen = name ? name : "software";
  if (chosen == "d3d9") return fuzzed_game::Renderer::Direct3D9;
  if (chosen == "d3d11") return fuzzed_game::Renderer::Direct3D11;
  return fuzzed_game::Renderer::Software;
}

}  // namespace

// The game keeps its caches (fonts, sounds, pictures' images) from one input to the next, as it does from one
// script to the next, so nothing that lives on is a leak.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = fuzzed_game::StartGame(ChosenRenderer());
  static const std::vector<EventCommand> shapes = LoadShapes();
  if (!started || shapes.empty()) return 0;

  CommonEventData script;
  std::span<const uint8_t> rest{data, size};
  while (rest.size() >= 2 && script.commands.size() < kMostCommands) {
    const size_t pick = (size_t{rest[0]} | size_t{rest[1]} << 8) % shapes.size();
    rest = rest.subspan(2);
    EventCommand command = shapes[pick];
    for (size_t i = 1; i < command.numbers.size() && !rest.empty(); ++i) {
      const uint8_t choice = rest[0];
      rest = rest.subspan(1);
      command.numbers[i] = Pick(choice, command.numbers[i], rest);
    }
    script.commands.push_back(std::move(command));
  }
  if (script.commands.empty()) return 0;
  // The game's own common events follow, so that the commands that call them by name or number find them.
  std::vector<CommonEventData> events{std::move(script)};
  events.insert(events.end(), fuzzed_game::g_GameCommonEvents.begin(), fuzzed_game::g_GameCommonEvents.end());
  fuzzed_game::PlayScripts(std::move(events));
  return 0;
}
