// The decoder table and the loop that tries it.
#include "library/image/image_loaders.h"

#include <cstring>

namespace ReZev {

// The order decides which decoder wins data that two would take; the raw layouts, with the weakest signatures,
// come last.
const ImageLoader BuiltInImageLoaders[] = {
    LoadBmpImage, LoadJpegImage, LoadPngImage,  LoadPngImageLib, LoadTgaImage,
    LoadDdsImage, LoadTiffImage, LoadBgraImage, LoadDbimImage,   nullptr,
};

int RunImageLoaders(const IMAGELOADPARAM* param, StreamSource* source, BASEIMAGE* image) {
  for (int i = 0; i < param->user_loader_count && i < kMaxUserImageLoaders; ++i) {
    source->ops.Seek(source->stream, 0, 0);
    std::memset(image, 0, sizeof *image);
    if (param->user_loaders[i](source, image, param->info_only) == 0) return 0;
  }
  for (const ImageLoader* loader = BuiltInImageLoaders; *loader; ++loader) {
    source->ops.Seek(source->stream, 0, 0);
    std::memset(image, 0, sizeof *image);
    if ((*loader)(source, image, param->info_only) == 0) return 0;
  }
  std::memset(image, 0, sizeof *image);
  return -1;
}

}  // namespace ReZev
