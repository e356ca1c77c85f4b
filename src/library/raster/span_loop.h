#pragma once

// The span loops: one row of pixels combined into a destination row by one pixel operation, with every choice
// (format, source kind, mode, tint, blend graph, per-pixel form) made once when the loop is looked up. Feeders
// (the plain walk with its run map, the 16.16 scaled walk, and those of the triangles and rotated blits) bring
// the source samples and blend-graph bytes of a row and call the loop.

#include <cstddef>
#include <cstdint>

namespace ReZev::raster {

enum class PixelFormat : uint8_t { k16, k32 };

/// Palette sources hand the loop index bytes; direct ones their pixels (2 or 4 bytes), alpha ones 4-byte pixels.
enum class SourceKind : uint8_t { kPalette, kDirect, kAlpha };

/// How each pixel of a span is drawn.
enum class SpanForm : uint8_t {
  kOpaque,       // Every pixel without its alpha.
  kAlpha,        // Every pixel weighted by its alpha, 0 and 255 included.
  kKeyed,        // Pixels whose key (index or whole pixel) equals the transparent colour are left alone.
  kAlphaTested,  // Alpha 0 is left alone, 255 drawn opaque, the rest weighted.
  kAlphaCapped,  // 255 drawn opaque, the rest weighted, 0 included.
};

/// What the loop reads besides the pixels; set up once per draw.
struct SpanContext {
  int param;                      // Blend parameter, 0..255.
  const int32_t* param_row;       // Product table row of the parameter.
  const int32_t* signed_row;      // Signed product row of the parameter, at the entry for 0.
  const int32_t* bright_rows[3];  // Product table rows of the bright colour's blue, green and red.
  const uint8_t* graph_table;     // Blend-graph byte to weight.
  const void* palette;            // 256 entries of 2 or 4 bytes.
  uint32_t key;                   // The source's transparent colour.
};

struct SpanKey {
  PixelFormat format;
  SourceKind source;
  int mode;  // 0, 1, 2, 3, 4, 10 or 11.
  bool tint;
  bool graph;
  SpanForm form;
};

/// Draws `count` pixels: `source` steps by the source kind's pixel size, `graph` (null without one) by 1 byte.
using SpanFn = void (*)(uint8_t* dest, const uint8_t* source, const uint8_t* graph, int count, const SpanContext&);

/// The loop for `key` on the best instruction set of this processor; null for a mode outside the seven.
[[nodiscard]] SpanFn FindSpan(const SpanKey& key);

/// Copies the 4-byte pixels of `row` at `columns` into `out`, in order: the scaled and rotated feeders' gather.
using GatherFn = void (*)(uint8_t* out, const uint8_t* row, const int32_t* columns, int count);
[[nodiscard]] GatherFn FindGather32();

/// Copies the 4-byte pixels that a turned walk samples into `out`: pixel i is at column (u + i * du) >> 18 and row
/// (v + i * dv) >> 18 of the image at `pixels`, whose rows are `pitch` bytes apart. Every sample lies inside the
/// image; `pitch` is a multiple of 4 and the image holds fewer than 2^31 pixels of its pitch.
using TurnedGatherFn = void (*)(uint8_t* out, const uint8_t* pixels, ptrdiff_t pitch, int32_t u, int32_t v, int32_t du,
                                int32_t dv, int count);
[[nodiscard]] TurnedGatherFn FindTurnedGather32();

/// Tests compare the vector builds with the plain one; true makes `FindSpan` return the plain build.
void UseBaselineSpans(bool baseline);

}  // namespace ReZev::raster
