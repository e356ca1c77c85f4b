// The image loading chain over arbitrary bytes: every decoder, then the steps a loaded image goes through.
#include <cstddef>
#include <cstdint>

#include "library/base/memory.h"
#include "library/image/block_image.h"
#include "library/image/dib_graph.h"
#include "library/image/image_blit.h"
#include "library/image/image_loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ReZev;
  BASEIMAGE image{};
  if (LoadBaseImageFromFile(nullptr, data, size, kImageFromMemory, 0, 1, &image, nullptr, nullptr) != 0) return 0;
  // Everything a decoder reports must lie inside what it allocated.
  const int64_t bytes = GetBaseImageDataSize(&image);
  if (bytes > 0) {
    volatile uint8_t last = static_cast<const uint8_t*>(image.pixels)[bytes - 1];
    (void)last;
  }
  if (DecompressBlockBaseImage(&image, 1) == 0 && image.width > 0 && image.height > 0) {
    DibInfo info;
    void* pixels = nullptr;
    if (ConvertBaseImageToDIB(&image, &info, &pixels, 1, 0) == 1) MemFree(pixels);
  }
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  // The same file through the chain into a bitmap for the window layer.
  DeleteDIBGraph(LoadImageToDIB(nullptr, data, size, kImageFromMemory));
  return 0;
}
