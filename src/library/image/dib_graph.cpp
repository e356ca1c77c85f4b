// Bitmaps made in memory from any bitmap layout or from an image file.
#include "library/image/dib_graph.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "library/base/log.h"
#include "library/base/memory.h"
#include "library/image/bmp_runs.h"
#include "library/image/image_loaders.h"
#include "library/image/loader_input.h"

namespace ReZev {
namespace {

// Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which round up to 4
// units, so 16 bytes.
[[nodiscard]] int64_t RowBytes(int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

/// A header that describes no bitmap we can make.
[[nodiscard]] DibGraph* Refuse(DibGraph* graph) {
  (void)LogWriteUtf16(u"ＤＩＢの作成に失敗しました3\n");
  DeleteDIBGraph(graph);
  return nullptr;
}

/// No memory for the bitmap's pixels.
[[nodiscard]] DibGraph* NoPixels(DibGraph* graph) {
  (void)LogWriteUtf16(u"ＤＩＢの作成に失敗しました2\n");
  DeleteDIBGraph(graph);
  return nullptr;
}

}  // namespace

// The result holds its own pixels, so the caller may free `info` and `pixels` afterwards. Each
// failure after the first allocation leaves through Refuse or NoPixels, which also free the graph.
DibGraph* CreateDIBGraph(const DibInfo* info, const void* pixels, size_t pixel_bytes) {
  auto* graph = static_cast<DibGraph*>(MemAllocZero(sizeof(DibGraph)));
  if (!graph) {
    (void)LogWriteUtf16(u"メモリの確保に失敗しました in CreateDIBGraph \n");
    return nullptr;
  }
  const DibHeader& source = info->header;
  // INT_MIN is turned away here, so the absolute height below fits in 32 bits again when it is
  // negated into the new header.
  if (source.width <= 0 || source.height == 0 || source.height == INT_MIN) return Refuse(graph);
  const int64_t width = source.width, height = source.height < 0 ? -int64_t{source.height} : source.height;
  const bool eight = source.bit_count == 8;
  DibHeader& h = graph->info.header;
  h.size = sizeof(DibHeader);
  h.width = source.width;
  h.height = static_cast<int32_t>(-height);
  h.planes = 1;
  h.bit_count = eight ? 8 : 24;
  h.compression = kDibPlain;

  // The decoder allocates the 24-bit pixels, already top-down and padded to 4 bytes, and the graph
  // takes them over without a copy. When it fails it leaves no allocation behind.
  if (!eight) {
    BASEIMAGE colour{};
    const DibDecodeResult decoded =
        DecodeDibToFullColor(*info, {static_cast<const std::byte*>(pixels), pixel_bytes}, &colour);
    if (decoded == kDibOutOfMemory) return NoPixels(graph);
    if (decoded != kDibDecoded) return Refuse(graph);
    graph->pitch = colour.pitch;
    graph->pixels = colour.pixels;
    return graph;
  }

  // An 8-bit bitmap holds its indices plainly or in runs.
  if (source.compression != kDibPlain && source.compression != kDibRle8) return Refuse(graph);
  const int64_t pitch = RowBytes(width, 8);
  // Dividing the limit by the height tests the total size before the product is formed.
  if (pitch > kMaxDecodedImageBytes / height) return Refuse(graph);
  std::memcpy(graph->info.colours, info->colours, sizeof graph->info.colours);
  graph->pitch = static_cast<int32_t>(pitch);
  graph->pixels = MemAllocZero(static_cast<size_t>(pitch * height));
  if (!graph->pixels) return NoPixels(graph);
  const auto* in = static_cast<const uint8_t*>(pixels);
  auto* out = static_cast<uint8_t*>(graph->pixels);
  const bool bottom_up = source.height > 0;
  // The rows of a bottom-up source are turned over as they are written: with a height of 4, stored
  // row 0 lands in row 3.
  if (source.compression == kDibRle8) {
    ByteReader runs{{static_cast<const std::byte*>(pixels), pixel_bytes}};
    WalkBmpRuns(runs, false, width, height, [&](int64_t x, int64_t stored, uint8_t index) {
      out[(bottom_up ? height - 1 - stored : stored) * pitch + x] = index;
    });
    return graph;
  }
  // Input that ends early fills what it can: with a pitch of 8 and 20 bytes, two rows are copied
  // whole and the third gets 4 bytes. The rest keeps index 0 from the zeroed allocation.
  for (int64_t stored = 0; stored < height; ++stored) {
    const size_t start = static_cast<size_t>(stored * pitch);
    if (start >= pixel_bytes) break;
    const int64_t row = bottom_up ? height - 1 - stored : stored;
    std::memcpy(out + row * pitch, in + start, std::min(static_cast<size_t>(pitch), pixel_bytes - start));
  }
  return graph;
}

DibGraph* LoadImageToDIB(const char16_t* file_name, const void* memory, size_t memory_size, int source_kind) {
  DibInfo* info = nullptr;
  void* pixels = nullptr;
  if (LoadBaseImageFromFile(file_name, memory, memory_size, source_kind, 1, 0, nullptr, &info, &pixels) < 0)
    return nullptr;
  const DibHeader& h = info->header;
  const int64_t height = h.height < 0 ? -int64_t{h.height} : h.height;
  // The byte count is worked out from the loaded header. CreateDIBGraph copies or decodes what it
  // reads, so both loader buffers are freed next, whether or not it succeeded.
  DibGraph* graph = CreateDIBGraph(info, pixels, static_cast<size_t>(RowBytes(h.width, h.bit_count) * height));
  MemFree(pixels);
  MemFree(info);
  return graph;
}

DibGraph* LoadImageFileToDIB(const char16_t* file_name) {
  return LoadImageToDIB(file_name, nullptr, 0, kImageFromFile);
}

// Also used on half-built graphs, whose `pixels` is still null because the record was allocated
// zeroed.
void DeleteDIBGraph(DibGraph* graph) {
  if (!graph) return;
  MemFree(graph->pixels);
  MemFree(graph);
}

}  // namespace ReZev
