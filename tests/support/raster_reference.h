#pragma once

// A plain per-channel model of the software blits, written from the blend rules channel by channel (no packed
// words, no tables, no spans), to check the library's kernels against.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test::raster {

struct RefImage {
  int color_type = 1;  // 0 R5G6B5, 1 X8R8G8B8
  bool palette = false;
  bool alpha = false;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // Row-major: an index, a colour word (16-bit with alpha in bits 16-23), a pixel.
  std::vector<uint32_t> entries = std::vector<uint32_t>(256);
  uint32_t key = 0;
  bool key_usable = true;

  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct RefState {
  int mode = 0;
  int param = 255;
  uint32_t bright = 0xFFFFFF;
  int clip[4] = {0, 0, 1 << 30, 1 << 30};
  std::vector<uint8_t> graph_table;  // 256 weights, when a blend graph is used.
};

/// The mode after the parameter shortcuts, or -1 when nothing is drawn. Subtraction at parameter 0 still runs when
/// `stretched_palette_source` (a palette source drawn stretched or turned).
int RefEffectiveMode(const RefState& state, bool stretched_palette_source);

/// How a drawn pixel is weighed: not at all, or by its alpha.
enum class RefForm { kOpaque, kAlpha };

/// The new destination pixel. `t` is the blend-graph weight (with `graph`), `a` the source alpha.
uint32_t RefCombine(int color_type, int mode, int param, uint32_t bright, RefForm form, bool graph, uint32_t t,
                    uint32_t colour, uint32_t a, uint32_t dest);

uint32_t RefPackedAdd32(uint32_t d, uint32_t t);
uint32_t RefPackedSub32(uint32_t d, uint32_t t);
uint32_t RefPackedAdd16(uint32_t d, uint32_t t);
uint32_t RefPackedSub16(uint32_t d, uint32_t t);

/// `graph` holds one byte per source pixel (row-major, source size) or is empty. `run_map` models the walk that
/// the run map drives: an unclipped draw with the transparency flag at 1 over a source with a valid map.
void RefBlitPlain(RefImage& dest, const RefImage& source, int x, int y, int transparency,
                  const std::vector<uint8_t>& graph, const RefState& state, bool run_map);

void RefBlitScaled(RefImage& dest, const RefImage& source, int x1, int y1, int x2, int y2, int transparency,
                   const std::vector<uint8_t>& graph, const RefState& state);

/// The rotated blit without mirroring, each pixel's sample worked out on its own from the turn's fixed-point
/// mapping (2^18 units a pixel, floats in single precision, sine and cosine in double rounded to float).
void RefBlitRotated(RefImage& dest, const RefImage& source, int x, int y, float angle, float scale_x, float scale_y,
                    int transparency, const std::vector<uint8_t>& graph, const RefState& state);

/// One pixel of a constant-colour shape: the colour tinted by (channel x bright) >> 8, then the mode's rule.
/// Leaves the pixel when the mode and parameter draw nothing.
void RefPaintConstant(int color_type, uint32_t colour, const RefState& state, uint32_t& pixel);

}  // namespace test::raster

namespace test::raster {

/// The blend-graph weights for a border and range, from their defining formula.
std::vector<uint8_t> RefBlendGraphTable(int border, int range);

}  // namespace test::raster

namespace test::raster {

struct RefVertex {
  int x, y, u, v;
};

/// The textured triangle (with `source`) or the solid fill (without), each row's edges and each pixel's texel
/// position worked out in closed form from the triangle's corners. `graph` as for the blits.
void RefDrawTriangle(RefImage& dest, const RefImage* source, const RefVertex* vertices, int transparency,
                     const std::vector<uint8_t>& graph, const RefState& state, uint32_t colour);

}  // namespace test::raster
