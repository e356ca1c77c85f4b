/*
 * Creates, writes and loads the tileset list, reading into a local list so that a failed load
 * leaves the caller's untouched.
 */
#include "game/data/tileset.h"

#include "game/data/data_envelope.h"

std::vector<TilesetData> InitTilesetList() { return std::vector<TilesetData>(1); }

std::vector<std::byte> WriteTilesetBody(const std::vector<TilesetData>& tilesets) {
  ReZev::ByteWriter out;
  RecordWriter io{out};
  io(tilesets);
  return out.Take();
}

bool LoadTilesetData(std::vector<TilesetData>& tilesets, const std::string& path) {
  std::vector<std::byte> bytes;
  if (!ReadWholeDataFile(path, bytes)) return false;
  std::vector<TilesetData> read;
  const bool ok = OpenDataEnvelope(bytes, envelope_signature::kTilesets, path, [&](RecordReader& in) {
    in(read);
    // An empty list parses without error, so it is refused separately; a loaded list has at least
    // one entry.
    return in.Ok() && !read.empty();
  });
  if (ok) tilesets = std::move(read);
  return ok;
}
