/*
 * Loads maps and common events from their data files, writes their bodies, and evaluates the
 * conditions under which event pages and common events run. A load reads the whole file, lets
 * `OpenDataEnvelope` hand a `RecordReader` to a callback, and fills a local record that replaces
 * the caller's only on success. `LoadMapFile` reports its failures on the error screen, while
 * `LoadCommonEventData` leaves that to its caller. `ReadMapBody` also sorts the events, which the
 * binary search in `FindMapEventIndex` relies on.
 */
#include "game/data/event_data.h"

#include <algorithm>

#include "game/data/data_envelope.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"

namespace {

constexpr size_t kRangeExtensionEntries = 3;

// Checked once at load, so a page's shadow number and both range extensions can be indexed without
// a size test.
[[nodiscard]] bool PagesSound(const MapEventData& event) {
  return !event.pages.empty() && std::ranges::all_of(event.pages, [](const EventPageData& page) {
    return page.extra.size() >= kRangeExtensionEntries;
  });
}

}  // namespace

int32_t MapData::Cell(int32_t layer, int32_t x, int32_t y) const {
  if (layer < 0 || layer >= kMapLayerCount || x < 0 || x >= width || y < 0 || y >= height) return kEmptyMapCell;
  // On a 20 x 15 map, layer 1, x 2, y 3 is at (1 * 20 + 2) * 15 + 3 = 333.
  return cells[(static_cast<size_t>(layer) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                   static_cast<size_t>(height) +
               static_cast<size_t>(y)];
}

bool CompareByOperator(uint8_t flags, int32_t value, int32_t target) {
  // Flags 0x21 give operator 2, Equal; the low four bits play no part here. Operators 7 to 15
  // match no case and end at the final false.
  switch (static_cast<CompareOperator>(flags >> 4)) {
    case CompareOperator::Greater:
      return value > target;
    case CompareOperator::GreaterOrEqual:
      return value >= target;
    case CompareOperator::Equal:
      return value == target;
    case CompareOperator::LessOrEqual:
      return value <= target;
    case CompareOperator::Less:
      return value < target;
    case CompareOperator::NotEqual:
      return value != target;
    case CompareOperator::AllBitsSet:
      // A target of 0 holds for every value, since no bit is asked for.
      return (value & target) == target;
  }
  return false;
}

bool CheckEventPageConditions(const EventPageData& page, int32_t event_id, const VariableLookup& read) {
  constexpr uint8_t kUsed = 1;
  // The used conditions are joined by "and"; a page that uses none passes.
  for (const auto& condition : page.conditions) {
    if ((condition.flags & kUsed) == 0) continue;
    const int32_t value = read(condition.variable, event_id);
    const int32_t target = read(condition.value, event_id);
    if (!CompareByOperator(condition.flags, value, target)) return false;
  }
  return true;
}

bool CommonEventShouldRun(const CommonEventData& event, const VariableLookup& read) {
  constexpr uint8_t kTriggerMask = 0x0F;
  const uint8_t trigger = event.condition & kTriggerMask;
  if (trigger == kCommonParallelAlways) return true;
  if (trigger != kCommonParallelConditional) return false;
  // Unlike a page condition, `event.value` is compared as a plain number and not looked up.
  return CompareByOperator(event.condition, read(event.variable, -1), event.value);
}

MapData InitMapData() {
  MapData map;
  map.name = GetLocalizedText(u"なし");
  return map;
}

std::vector<std::byte> WriteMapBody(const MapData& map) {
  ReZev::ByteWriter out;
  RecordWriter io{out};
  io(map.name);
  io(map.tileset);
  io(map.width);
  io(map.height);
  io(map.cells);
  io(map.events);
  return out.Take();
}

bool ReadMapBody(RecordReader& in, MapData& map) {
  MapData read;
  in(read.name);
  in(read.tileset);
  in(read.width);
  in(read.height);
  // Must come before the product below: a negative size cast to uint64_t would become huge. With
  // both positive, 3 * width * height fits in 64 bits.
  if (read.width <= 0 || read.height <= 0) return false;
  in(read.cells);
  const auto expected =
      static_cast<uint64_t>(kMapLayerCount) * static_cast<uint64_t>(read.width) * static_cast<uint64_t>(read.height);
  if (!in.Ok() || read.cells.size() != expected) return false;
  in(read.events);
  if (!in.Ok() || !std::ranges::all_of(read.events, PagesSound)) return false;
  // Stable, so events sharing an id keep their file order and a search finds the first of them.
  std::ranges::stable_sort(read.events, {}, &MapEventData::id);
  map = std::move(read);
  return true;
}

bool LoadMapFile(MapData& map, const std::string& path) {
  if (path.empty()) {
    ShowErrorScreen(GetLocalizedText(u"マップファイル名が設定されていないマップに移動しようとしました。"), "", "");
    return false;
  }
  std::vector<std::byte> bytes;
  if (!ReadWholeDataFile(path, bytes)) {
    ShowErrorScreen(FormatMessage(GetLocalizedText(u"マップファイル %s がありません"), path.c_str()), "", "");
    return false;
  }
  const bool ok =
      OpenDataEnvelope(bytes, envelope_signature::kMap, path, [&](RecordReader& in) { return ReadMapBody(in, map); });
  if (!ok) {
    ShowErrorScreen(
        FormatMessage(
            GetLocalizedText(u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
            path.c_str()),
        "", "");
  }
  return ok;
}

int32_t FindMapEventIndex(const MapData& map, int32_t id) {
  const auto found = std::ranges::lower_bound(map.events, id, {}, &MapEventData::id);
  // The lower bound is the first id not below `id`, so with ids 1, 3 a search for 2 stops at 3 and
  // must be turned down.
  if (found == map.events.end() || found->id != id) return -1;
  return static_cast<int32_t>(found - map.events.begin());
}

std::vector<std::byte> WriteCommonEventBody(const std::vector<CommonEventData>& events) {
  ReZev::ByteWriter out;
  RecordWriter io{out};
  io(events);
  return out.Take();
}

bool LoadCommonEventData(std::vector<CommonEventData>& events, const std::string& path) {
  std::vector<std::byte> bytes;
  if (!ReadWholeDataFile(path, bytes)) return false;
  std::vector<CommonEventData> read;
  const bool ok = OpenDataEnvelope(bytes, envelope_signature::kCommonEvents, path, [&](RecordReader& in) {
    in(read);
    return in.Ok();
  });
  if (ok) events = std::move(read);
  return ok;
}

// Positions count unnamed events too, so they index `events` directly: names "A", "", "B" give A 0
// and B 2.
CommonEventNameIndex BuildCommonEventNameIndex(const std::vector<CommonEventData>& events) {
  CommonEventNameIndex index;
  for (size_t position = 0; position < events.size(); ++position)
    if (!events[position].name.empty()) index.insert_or_assign(events[position].name, static_cast<int32_t>(position));
  return index;
}
