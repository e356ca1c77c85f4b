// The image loading chain over arbitrary bytes: every decoder, then the steps a loaded image goes through.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "library/base/memory.h"
#include "library/image/block_image.h"
#include "library/image/image_blit.h"
#include "library/image/image_loaders.h"

namespace {

using ReZev::MemoryStream;

MemoryStream* Stream(void* s) { return static_cast<MemoryStream*>(s); }
int64_t Tell(void* s) { return Stream(s)->position; }
int Seek(void* s, int64_t offset, int origin) {
  MemoryStream* m = Stream(s);
  const int64_t base = origin == 1 ? m->position : origin == 2 ? m->size : 0;
  m->position = static_cast<uint32_t>(std::clamp<int64_t>(base + offset, 0, m->size));
  return 0;
}
size_t Read(void* buffer, size_t element_size, size_t count, void* s) {
  MemoryStream* m = Stream(s);
  const size_t remaining = m->size - m->position;
  if (remaining == 0 || element_size == 0) return 0;
  size_t elements = std::min(count, remaining / element_size), bytes = elements * element_size;
  if (elements == 0) bytes = remaining, elements = 1;
  std::memcpy(buffer, m->data + m->position, bytes);
  m->position += static_cast<uint32_t>(bytes);
  return elements;
}
int Eof(void*) { return 0; }
int Idle(void*) { return 1; }
int Close(void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ReZev;
  IMAGELOADPARAM param{};
  param.memory_stream_ops = {Tell, Seek, Read, Eof, Idle, Close};
  MemoryStream stream{data, static_cast<uint32_t>(size), 0, 0};
  StreamSource source{param.memory_stream_ops, &stream};
  BASEIMAGE image{};
  if (RunImageLoaders(&param, &source, &image) != 0) return 0;
  // Everything a decoder reports must lie inside what it allocated.
  const int64_t bytes = GetBaseImageDataSize(&image);
  if (bytes > 0) {
    volatile uint8_t sink = static_cast<const uint8_t*>(image.pixels)[bytes - 1];
    (void)sink;
  }
  if (DecompressBlockBaseImage(&image, 1) == 0 && image.width > 0 && image.height > 0) {
    MirrorBaseImageHorizontal(&image);
    DibInfo info;
    void* pixels = nullptr;
    if (ConvertBaseImageToDIB(&image, &info, &pixels, 1, 0) == 1) MemFree(pixels);
  }
  ReleaseBaseImage(&image);
  return 0;
}
