// Untrusted corners, texel positions, draw areas and draw state for the triangle and the quadrangle: the
// destination is a view inside a larger image whose frame must come out unchanged.
#include "library/raster/triangle.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "library/base/byte_reader.h"
#include "library/graphics/mem_img.h"

namespace {

using namespace ReZev;

constexpr int kFrame = 3;
constexpr int kModes[] = {0, 1, 2, 3, 4, 10, 11, 7};

/// Small values most of the time, so that triangles land on the image; any value now and then.
int32_t Coordinate(ByteReader& in) {
  // Of the 256 values of `kind`, 200 give -128 to 127, 50 a 16-bit value and 6 a full 32-bit one,
  // so 199 stays small and 250 is the first to allow any value.
  const uint8_t kind = in.U8();
  if (kind < 200) return in.I8();
  if (kind < 250) return in.I16();
  return in.I32();
}

// Ends the images on every way out, including the early return after a failed set-up. `dest` is a
// view of `whole`, so it goes first.
struct Images {
  MEMIMG whole{}, dest{}, source{}, graph{};
  ~Images() {
    MemImg_Terminate(&graph);
    MemImg_Terminate(&source);
    MemImg_Terminate(&dest);
    MemImg_Terminate(&whole);
  }
};

void FillBytes(const MEMIMG& image, ByteReader& in) {
  const MEMIMGPIXELS& store = *image.Store;
  const uint32_t seed = in.U32();
  uint8_t* bytes = store.PixelBuffer;
  const size_t size = static_cast<size_t>(store.Pitch) * store.Height;
  // Each byte is one of the seed's four bytes by turns plus 37 times its place: with seed
  // 0x04030201, byte 0 is 1 and byte 5 is 2 + 185 = 187. The row padding is filled too.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((seed >> (i % 4 * 8)) + i * 37);
  if (store.Palette) std::memset(store.Palette, static_cast<int>(seed & 0xFF), store.ColorType == 0 ? 512 : 1024);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int initialised = MemImg_InitializeManager();
  (void)initialised;
  ByteReader in{std::as_bytes(std::span{data, size})};
  const int color_type = in.U8() & 1;
  const uint8_t kinds = in.U8();
  const int width = 1 + in.U8() % 40, height = 1 + in.U8() % 30;
  const int source_width = in.U8() % 24, source_height = in.U8() % 24;
  const int graph_width = in.U8() % 26, graph_height = in.U8() % 26;

  Images images;
  // The `||` chain stops at the first failure, and the source's `U32` is read only once `whole`
  // exists. The source and graph may be 0 pixels wide or high; the view is at least 1 by 1.
  if (MemImg_Initialize(&images.whole, width + 2 * kFrame, height + 2 * kFrame, -1, 0, color_type, 0, 0, 0, nullptr) !=
          0 ||
      MemImg_Initialize(&images.source, source_width, source_height, -1, in.U32(), color_type, kinds & 1, kinds & 2, 0,
                        nullptr) != 0 ||
      MemImg_Initialize(&images.graph, graph_width, graph_height, -1, 0, 2, 0, 0, 0, nullptr) != 0) {
    return 0;
  }
  MemImg_CreateDerived(&images.dest, &images.whole, kFrame, kFrame, width, height);
  FillBytes(images.whole, in);
  FillBytes(images.source, in);
  FillBytes(images.graph, in);
  images.source.Store->TransparencyUsable = (kinds >> 2) & 1;
  // Taken after the fills and before the draw; a later fill would show up as a change in the
  // frame.
  const std::vector<uint8_t> before(
      images.whole.Pixels,
      images.whole.Pixels + static_cast<size_t>(images.whole.Store->Pitch) * images.whole.Store->Height);

  MemImgRect area;
  area.x1 = Coordinate(in), area.y1 = Coordinate(in), area.x2 = Coordinate(in), area.y2 = Coordinate(in);
  // Stores: always 0.
  (void)MemImg_SetDrawArea(&area);
  (void)MemImg_SetBlendMode(kModes[in.U8() % std::size(kModes)], in.U8());
  (void)MemImg_SetBright(in.U32());
  MemImg_SetBlendGraphParam(in.U8(), in.U8());
  const int transparency = in.U8() & 1;
  const MEMIMG* graph = (kinds & 8) ? &images.graph : nullptr;
  const MEMIMG* source = (kinds & 16) ? nullptr : &images.source;
  if (kinds & 32) {
    MemImgQuadCorners corners;
    for (auto& p : corners.point) p.x = Coordinate(in), p.y = Coordinate(in);
    // Once the input has run out, the draw is skipped. The quadrangle gets the source image even
    // when `kinds & 16` is set; only the triangle is tried with a null source.
    if (in.Ok()) (void)MemImg_DrawQuad(&images.dest, &images.source, &corners, transparency, graph);  // Always 0.
  } else {
    MEMIMGVERTEX v[3];
    for (auto& p : v) p = {Coordinate(in), Coordinate(in), Coordinate(in), Coordinate(in)};
    if (in.Ok()) MemImg_DrawTexturedTriangle(&images.dest, source, v, transparency, graph, in.U32());
  }

  // Nothing outside the view may change.
  const MEMIMGPIXELS& store = *images.whole.Store;
  const int pixel = store.Format->bytes_per_pixel;
  for (int y = 0; y < store.Height; ++y) {
    for (int x = 0; x < store.Width; ++x) {
      // With a width of 10, `whole` is 16 wide and columns 3 to 12 of the view's rows are skipped.
      // Bytes past `Width` in a row are not compared.
      if (x >= kFrame && x < kFrame + width && y >= kFrame && y < kFrame + height) continue;
      const size_t at = static_cast<size_t>(y) * store.Pitch + static_cast<size_t>(x) * pixel;
      if (std::memcmp(images.whole.Pixels + at, before.data() + at, pixel) != 0) std::abort();
    }
  }
  return 0;
}
