// The game's data records arrive from files that anyone can edit: whatever the bytes say, a reader stays inside them,
// allocates no more than they can describe, and fails cleanly.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/data/archive_descriptor.h"
#include "game/data/basic_data.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/move_route.h"
#include "game/data/tileset.h"

namespace {

template <class Record>
void ReadAs(std::span<const std::byte> bytes) {
  ReZev::ByteReader in{bytes};
  RecordReader reader{in};
  Record record;
  reader(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span bytes{reinterpret_cast<const std::byte*>(data), size};
  {
    ReZev::ByteReader in{bytes};
    RecordReader reader{in};
    MapData map;
    if (ReadMapBody(reader, map)) {
      for (const auto& event : map.events) (void)FindMapEventIndex(map, event.id);
      (void)map.Cell(2, map.width - 1, map.height - 1);
    }
  }
  {
    ReZev::ByteReader in{bytes};
    MoveRoute route;
    (void)ReadMoveRoute(in, route);
  }
  ReadAs<BasicGameData>(bytes);
  ReadAs<std::vector<DatabaseTypeInfo>>(bytes);
  ReadAs<std::vector<std::vector<DatabaseRow>>>(bytes);
  ReadAs<std::vector<CommonEventData>>(bytes);
  ReadAs<std::vector<TilesetData>>(bytes);
  ReadAs<ArchiveDescriptor>(bytes);
  return 0;
}
