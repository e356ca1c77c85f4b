#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/data/move_route.h"
#include "game/data/record_io.h"

/// One script command: integer parameters whose first is the command code, the indent, texts and, for a move
/// command, its route.
struct EventCommand {
  std::vector<int32_t> numbers{0};
  uint8_t indent = 0;
  std::vector<std::string> strings;
  MoveRoute route;
};

/// A start condition: flag bit 0 marks it used, the high four bits are the operator.
struct EventCondition {
  uint8_t flags = 0;
  int32_t variable = 0;
  int32_t value = 0;
};

enum class CompareOperator : uint8_t { Greater, GreaterOrEqual, Equal, LessOrEqual, Less, NotEqual, AllBitsSet };

struct EventPageData {
  static constexpr size_t kConditionCount = 4;
  static constexpr uint8_t kNoShadow = 255;

  int32_t graphic_number = 0;
  std::string graphic_name;
  uint8_t direction = 2;
  uint8_t pattern = 1;
  uint8_t opacity = 255;
  uint8_t drawing_mode = 0;
  /// Low four bits: the trigger kind.
  uint8_t trigger = 0;
  std::array<EventCondition, kConditionCount> conditions{};
  MoveRoute route;
  std::vector<EventCommand> commands{EventCommand{}};
  /// [0] shadow number (255 none), [1] and [2] the horizontal and vertical range extensions; at least three.
  std::vector<uint8_t> extra{0, 0, 0};
};

struct MapEventData {
  int32_t id = -1;
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  std::vector<uint8_t> extra;
  std::vector<EventPageData> pages{EventPageData{}};
};

inline constexpr int32_t kEmptyMapCell = 100000;
inline constexpr int32_t kMapLayerCount = 3;

struct MapData {
  std::string name;
  int32_t tileset = 0;
  int32_t width = 20;
  int32_t height = 15;
  /// Layer by layer, column by column, row by row: cell (layer, x, y) at (layer * width + x) * height + y.
  std::vector<int32_t> cells = std::vector<int32_t>(kMapLayerCount * 20 * 15, kEmptyMapCell);
  std::vector<MapEventData> events;

  [[nodiscard]] int32_t Cell(int32_t layer, int32_t x, int32_t y) const;
};

/// One common event; its trigger kind is the low four bits of `condition`, the operator the high four.
struct CommonEventData {
  int32_t number = 0;
  std::string name;
  uint8_t condition = 0;
  int32_t variable = 0;
  int32_t value = 0;
  std::vector<EventCommand> commands{EventCommand{}};
};

/// Routes keep the one layout that saves use too.
template <class Io>
void Transfer(Io& io, MoveRoute& route) {
  if constexpr (Io::kReading) {
    if (!ReadMoveRoute(io.Bytes(), route, kMoveRouteFromDataFile)) io.Fail();
  } else {
    WriteMoveRoute(io.Bytes(), route);
  }
}

template <class Io>
void Transfer(Io& io, EventCommand& command) {
  io(command.numbers);
  io(command.indent);
  io(command.strings);
  io(command.route);
}

template <class Io>
void Transfer(Io& io, EventCondition& condition) {
  io(condition.flags);
  io(condition.variable);
  io(condition.value);
}

template <class Io>
void Transfer(Io& io, EventPageData& page) {
  io(page.graphic_number);
  io(page.graphic_name);
  io(page.direction);
  io(page.pattern);
  io(page.opacity);
  io(page.drawing_mode);
  io(page.trigger);
  for (auto& condition : page.conditions) io(condition);
  io(page.route);
  io(page.commands);
  io(page.extra);
}

template <class Io>
void Transfer(Io& io, MapEventData& event) {
  io(event.id);
  io(event.name);
  io(event.x);
  io(event.y);
  io(event.extra);
  io(event.pages);
}

template <class Io>
void Transfer(Io& io, CommonEventData& event) {
  io(event.number);
  io(event.name);
  io(event.condition);
  io(event.variable);
  io(event.value);
  io(event.commands);
}

/// True when `value` compared with `target` by the operator in the high four bits of `flags` holds; an unknown
/// operator never holds.
[[nodiscard]] bool CompareByOperator(uint8_t flags, int32_t value, int32_t target);

/// Reads a variable by its call id for the event `event_id` (-1 for a common event), which maps the event's own
/// self variables and information onto it.
using VariableLookup = std::function<int32_t(int32_t call_id, int32_t event_id)>;

/// True when every used start condition of `page` holds; the compare value is itself read as a call id.
[[nodiscard]] bool CheckEventPageConditions(const EventPageData& page, int32_t event_id, const VariableLookup& read);
/// The trigger kind of a common event: 3 always runs in parallel, 2 runs while its condition holds.
inline constexpr uint8_t kCommonParallelAlways = 3;
inline constexpr uint8_t kCommonParallelConditional = 2;
/// True when the common event should have a running interpreter now.
[[nodiscard]] bool CommonEventShouldRun(const CommonEventData& event, const VariableLookup& read);

/// The empty map: named "なし" in the player's language, 20 x 15 empty cells, no events.
[[nodiscard]] MapData InitMapData();

/// The body of a map file, for the builder and for tests.
[[nodiscard]] std::vector<std::byte> WriteMapBody(const MapData& map);
/// Reads a map body; false when damaged: a size that is not positive or does not match the cells, a page list that
/// is empty, or a range-extension list shorter than three. Events come out sorted by id.
[[nodiscard]] bool ReadMapBody(RecordReader& in, MapData& map);
/// Reads a whole map file; false when `path` is empty or the file is missing or damaged, `map` then unchanged.
[[nodiscard]] bool LoadMapFile(MapData& map, const std::string& path);
/// The index of the event with `id` in `map`'s (sorted) events, -1 when there is none.
[[nodiscard]] int32_t FindMapEventIndex(const MapData& map, int32_t id);

[[nodiscard]] std::vector<std::byte> WriteCommonEventBody(const std::vector<CommonEventData>& events);
/// Common-event position by name; a later event of the same name replaces an earlier one, and unnamed events are
/// not listed.
using CommonEventNameIndex = std::map<std::string, int32_t, std::less<>>;
[[nodiscard]] CommonEventNameIndex BuildCommonEventNameIndex(const std::vector<CommonEventData>& events);

/// Reads "CommonEvent.dat"; false when missing or damaged, `events` then unchanged.
[[nodiscard]] bool LoadCommonEventData(std::vector<CommonEventData>& events, const std::string& path);
