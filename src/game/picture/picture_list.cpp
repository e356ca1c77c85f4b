#include "game/picture/picture_list.h"

#include <cstddef>

#include "game/foundation/globals.h"
#include "game/picture/picture_effect.h"
#include "game/picture/picture_image_cache.h"

namespace {

constexpr int32_t kSampleDivisor = kSampledIdCount + 1;

[[nodiscard]] int32_t SamplePosition(int32_t count, int32_t i) {
  return static_cast<int32_t>(static_cast<int64_t>(count) * (i + 1) / kSampleDivisor);
}

}  // namespace

void Game_PictureList::Clear(bool releaseImages) {
  // A filtered copy belongs to its picture, which goes now; a snapshot's pictures never hold one.
  if (releaseImages) {
    for (Game_PictureSlot& picture : pictures) DropPrivatePictureCopy(picture);
  }
  pictures.clear();
  count = 0;
  sampledIds.fill(0);
  if (releaseImages) ClearPictureImageCache();
}

void Game_PictureList::RebuildIndex() {
  count = static_cast<int32_t>(pictures.size());
  if (count == 0) return;
  for (int32_t i = 0; i < kSampledIdCount; ++i) {
    sampledIds[static_cast<size_t>(i)] = pictures[static_cast<size_t>(SamplePosition(count, i))].id;
  }
}

void FindPictureIndex(const int& id, int& index) {
  const Game_PictureList& list = g_PictureList;
  const auto size = static_cast<int>(list.pictures.size());
  index = 0;
  for (int32_t i = 0; i < kSampledIdCount; ++i) {
    if (list.sampledIds[static_cast<size_t>(i)] >= id) break;
    index = SamplePosition(list.count, i);
  }
  // A stale index may point past a list that shrank since; the scan then starts from the end.
  if (index > size) index = size;
  while (index < size && list.pictures[static_cast<size_t>(index)].id < id) ++index;
}
