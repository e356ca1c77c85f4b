// Saved pictures from the outside: the pictures section of any save version must read inside the stream, keep no
// released picture and leave the list's index matching the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/picture/picture_image_cache.h"
#include "game/picture/picture_list.h"
#include "game/state/save_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the save version, so that the older layouts are reached too.
  const auto version = static_cast<int16_t>(data[0] | (data[1] << 8));
  std::vector<std::byte> bytes(size - 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), data + 2, bytes.size());

  g_SaveStream.BeginRead(bytes, version, (data[0] & 1) == 0);
  Game_PictureList list;
  const bool loaded = list.Load(false);
  if (loaded) {
    if (list.count != static_cast<int32_t>(list.pictures.size())) std::abort();
    for (const Game_PictureSlot& picture : list.pictures) {
      if (picture.released) std::abort();
    }
  } else if (g_SaveStream.position > 2) {
    std::abort();  // Only the count can refuse the section.
  }
  g_PictureImageCache.releaseMarks.clear();
  g_PictureImageCache.releasedBy.clear();
  return 0;
}
