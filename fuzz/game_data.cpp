// The game's data files can be edited by anyone: whatever the bytes say, a reader stays inside them, allocates no
// more than they can describe, and fails cleanly. The bytes are read as each record's body, and as whole files
// through the loaders (a scrambled body is unscrambled first and its keys cleared, since a failed byte sum ends the
// program by design); "Game.ini" is read from them as text too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/archive_descriptor.h"
#include "game/data/basic_data.h"
#include "game/data/data_envelope.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/data/move_route.h"
#include "game/data/tileset.h"
#include "game/foundation/data_scramble.h"
#include "game/shell/game_ini.h"

namespace {

template <class Record>
void ReadAs(std::span<const std::byte> bytes) {
  ReZev::ByteReader in{bytes};
  RecordReader reader{in};
  Record record;
  reader(record);
}

// Writes `bytes` as the file at `path` with its body plain and its keys cleared.
void WritePlainFile(std::span<const std::byte> bytes, const char* path) {
  std::vector<uint8_t> file(bytes.size());
  if (!file.empty()) std::memcpy(file.data(), bytes.data(), bytes.size());
  constexpr size_t kKeys = kEnvelopeSignatureSize + 1;
  if (file.size() >= kEnvelopeHeaderSize) {
    ScrambleAndCheckData(file, static_cast<int32_t>(kEnvelopeHeaderSize), static_cast<int32_t>(file.size()), 3,
                         std::span{file}.subspan(kKeys, 3), kCheckNone, nullptr, {});
    file[kKeys] = file[kKeys + 1] = file[kKeys + 2] = 0;
  }
  if (std::FILE* out = std::fopen(path, "wb")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  }
}

void LoadFiles(std::span<const std::byte> bytes) {
  WritePlainFile(bytes, "fuzz.dat");
  BasicGameData basic;
  (void)LoadBasicGameData(basic, "fuzz.dat");
  std::vector<CommonEventData> common;
  (void)LoadCommonEventData(common, "fuzz.dat");
  std::vector<TilesetData> tilesets;
  (void)LoadTilesetData(tilesets, "fuzz.dat");
  ArchiveDescriptor descriptor;
  (void)LoadArchiveDescriptor(descriptor, "fuzz.dat");
  MapData map;
  if (LoadMapFile(map, "fuzz.dat")) (void)map.Cell(0, map.width / 2, map.height / 2);
  // A database is a type file and a row file: the bytes from the row file's signature on are the second.
  const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  const size_t rows = text.find(envelope_signature::kDatabaseRows);
  if (rows != std::string_view::npos) {
    WritePlainFile(bytes.first(rows), "fuzz.project");
    WritePlainFile(bytes.subspan(rows), "fuzz.rows");
    Database database;
    (void)LoadDatabase(database, "fuzz.project", "fuzz.rows");
  }
  (void)ParseGameIni(text);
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
  LoadFiles(bytes);
  return 0;
}
