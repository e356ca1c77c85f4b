// Video frames in the six YUV layouts, into 32-bit pixels or into Y and UV planes.
#include "library/image/yuv_frame.h"

#include <algorithm>
#include <cstring>

namespace ReZev {
namespace {

// Finds where a frame's luma and chroma samples lie and hands those positions to shared loops. The
// 4:2:0 decoders share a 2x2 block loop, the packed ones a loop driven by a byte-order table, and
// every decoded pixel ends in PutPixel, which clamps through this function. The split functions do
// no colour arithmetic: they copy or reorder samples, and DecodeSplitPlanesToXRGB can turn such
// planes into pixels when given their pitches and chroma size. No state is kept between calls, and
// all buffers belong to the caller.
[[nodiscard]] uint8_t Clamp15(int32_t sum) {
  if (sum < 0) return 0;
  if (sum > 255 * 32768) return 255;
  return static_cast<uint8_t>(sum >> 15);
}

/// Full-range BT.601 in 15-bit fixed point.
void PutPixel(uint8_t* out, int y, int u, int v) {
  // Chroma is centred on 128, so u = v = 128 gives grey. With y = 128, u = 128, v = 228, dv is
  // 100: blue stays 128, green is 1854704 >> 15 = 56, and red sums to 8788304, above 8355840, and
  // clamps to 255. For byte inputs the sums stay well inside int32_t.
  const int32_t luma = y * 32768, du = u - 128, dv = v - 128;
  out[0] = Clamp15(luma + 58064 * du);
  out[1] = Clamp15(luma - 11272 * du - 23396 * dv);
  out[2] = Clamp15(luma + 45940 * dv);
  out[3] = 255;
}

// Rows are stepped by the image's own pitch in bytes, not by 4 * width, so padding between rows is
// left alone.
[[nodiscard]] uint8_t* Row(BASEIMAGE* image, int y) {
  return static_cast<uint8_t*>(image->pixels) + static_cast<ptrdiff_t>(y) * image->pitch;
}

/// 4:2:0 with chroma at (u_plane, v_plane), `chroma_step` bytes between samples and `chroma_pitch` per row.
void Decode420(const uint8_t* luma, const uint8_t* u_plane, const uint8_t* v_plane, int chroma_step, int chroma_pitch,
               int width, int height, BASEIMAGE* image) {
  // Each pass writes two output rows from one chroma row. Luma rows are taken as exactly `width`
  // bytes apart, with no padding.
  for (int pair = 0; pair < height / 2; ++pair) {
    const uint8_t* y0 = luma + static_cast<ptrdiff_t>(2 * pair) * width;
    const uint8_t* y1 = y0 + width;
    const ptrdiff_t chroma_row = static_cast<ptrdiff_t>(pair) * chroma_pitch;
    uint8_t* out0 = Row(image, 2 * pair);
    uint8_t* out1 = Row(image, 2 * pair + 1);
    for (int block = 0; block < width / 2; ++block) {
      const int u = u_plane[chroma_row + block * chroma_step], v = v_plane[chroma_row + block * chroma_step];
      PutPixel(out0 + 8 * block, y0[2 * block], u, v);
      PutPixel(out0 + 8 * block + 4, y0[2 * block + 1], u, v);
      PutPixel(out1 + 8 * block, y1[2 * block], u, v);
      PutPixel(out1 + 8 * block + 4, y1[2 * block + 1], u, v);
    }
  }
}

/// Packed 4:2:2 with the byte offsets of Y0, U, Y1, V in each 4-byte group.
struct PackedOrder {
  int y0, u, y1, v;
};
// The initialisers follow the field order y0, u, y1, v, not the byte order in memory: kYvyu has U
// at byte 3 and V at byte 1.
constexpr PackedOrder kYuy2{0, 1, 2, 3}, kUyvy{1, 0, 3, 2}, kYvyu{0, 3, 2, 1};

void DecodePacked(const uint8_t* frame, int width, int height, BASEIMAGE* image, PackedOrder order) {
  for (int y = 0; y < height; ++y) {
    // The start is worked out afresh for each row because the pair loop may stop short of it: at
    // width 5 a row is 10 bytes but only two groups, 8 bytes, are read.
    const uint8_t* in = frame + static_cast<ptrdiff_t>(y) * 2 * width;
    uint8_t* out = Row(image, y);
    for (int pair = 0; pair < width / 2; ++pair, in += 4, out += 8) {
      PutPixel(out, in[order.y0], in[order.u], in[order.v]);
      PutPixel(out + 4, in[order.y1], in[order.u], in[order.v]);
    }
  }
}

void SplitPacked(const uint8_t* frame, int width, int height, uint8_t* y_plane, uint8_t* uv_plane, PackedOrder order) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = frame + static_cast<ptrdiff_t>(y) * 2 * width;
    uint8_t* luma = y_plane + static_cast<ptrdiff_t>(y) * width;
    // Chroma keeps one row per luma row here, so uv_plane needs width * height bytes, twice what
    // the 4:2:0 splits fill.
    uint8_t* chroma = uv_plane + static_cast<ptrdiff_t>(y) * width;
    for (int pair = 0; pair < width / 2; ++pair, in += 4) {
      luma[2 * pair] = in[order.y0];
      luma[2 * pair + 1] = in[order.y1];
      chroma[2 * pair] = in[order.u];
      chroma[2 * pair + 1] = in[order.v];
    }
  }
}

}  // namespace

int DecodeNV12FrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image) {
  const uint8_t* uv = frame + static_cast<ptrdiff_t>(width) * height;
  // U and V alternate in one plane, hence the start one byte apart, the step of 2 and a chroma row
  // as long as a luma row.
  Decode420(frame, uv, uv + 1, 2, width, width, height, image);
  return 0;
}

int DecodeYV12FrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image) {
  // The V plane comes before U. For a 4x4 frame, V starts at byte 16 and U at byte 20.
  const uint8_t* v = frame + static_cast<ptrdiff_t>(width) * height;
  const uint8_t* u = v + static_cast<ptrdiff_t>(width / 2) * (height / 2);
  Decode420(frame, u, v, 1, width / 2, width, height, image);
  return 0;
}

int DecodeNV11FrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image) {
  const uint8_t* uv_plane = frame + static_cast<ptrdiff_t>(width) * height;
  for (int y = 0; y < height; ++y) {
    const uint8_t* luma = frame + static_cast<ptrdiff_t>(y) * width;
    const uint8_t* uv = uv_plane + static_cast<ptrdiff_t>(y) * (width / 2);
    uint8_t* out = Row(image, y);
    // One U, V pair covers four pixels in a single row, so 8 pixels use 4 chroma bytes and fill 32
    // output bytes. Columns past the last whole group of four are not written.
    for (int group = 0; group < width / 4; ++group)
      for (int i = 0; i < 4; ++i)
        PutPixel(out + 16 * group + 4 * i, luma[4 * group + i], uv[2 * group], uv[2 * group + 1]);
  }
  return 0;
}

int DecodeYUY2FrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image) {
  DecodePacked(frame, width, height, image, kYuy2);
  return 0;
}

int DecodeUYVYFrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image) {
  DecodePacked(frame, width, height, image, kUyvy);
  return 0;
}

int DecodeYVYUFrameToXRGB(const uint8_t* frame, int width, int height, BASEIMAGE* image) {
  DecodePacked(frame, width, height, image, kYvyu);
  return 0;
}

int DecodeSplitPlanesToXRGB(const uint8_t* y_plane, int y_pitch, const uint8_t* uv_plane, int uv_pitch, int width,
                            int height, int pairs, int rows, BASEIMAGE* image) {
  // Zero pairs or rows must stop here: the limits below would become -1 and index before the
  // chroma plane.
  if (width <= 0 || height <= 0 || pairs <= 0 || rows <= 0) return -1;
  for (int y = 0; y < height; ++y) {
    const uint8_t* luma = y_plane + static_cast<ptrdiff_t>(y) * y_pitch;
    // Nearest lower chroma row by integer scaling, multiplied in 64 bits so large sizes cannot
    // overflow. With height 5 and rows 3, y = 0 to 4 takes rows 0, 0, 1, 1, 2.
    const int64_t chroma_row = std::min<int64_t>(int64_t{y} * rows / height, rows - 1);
    const uint8_t* uv = uv_plane + static_cast<ptrdiff_t>(chroma_row) * uv_pitch;
    uint8_t* out = Row(image, y);
    for (int x = 0; x < width; ++x) {
      const int64_t pair = std::min<int64_t>(int64_t{x} * pairs / width, pairs - 1);
      PutPixel(out + 4 * static_cast<ptrdiff_t>(x), luma[x], uv[2 * pair], uv[2 * pair + 1]);
    }
  }
  return 0;
}

int SplitNV12FrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane, uint8_t* uv_plane) {
  const size_t luma = static_cast<size_t>(width) * height;
  std::memcpy(y_plane, frame, luma);
  // The chroma is already in U, V order, so a straight copy of height / 2 rows is enough.
  std::memcpy(uv_plane, frame + luma, static_cast<size_t>(width) * (height / 2));
  return 0;
}

int SplitNV11FrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane, uint8_t* uv_plane) {
  const size_t luma = static_cast<size_t>(width) * height;
  std::memcpy(y_plane, frame, luma);
  // The UV rows stay width / 2 bytes long and number `height`, so a reader of this plane needs
  // that pitch, not `width`.
  std::memcpy(uv_plane, frame + luma, static_cast<size_t>(width / 2) * height);
  return 0;
}

int SplitYV12FrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane, uint8_t* uv_plane) {
  const size_t luma = static_cast<size_t>(width) * height;
  std::memcpy(y_plane, frame, luma);
  const size_t chroma_pitch = width / 2;
  const uint8_t* v = frame + luma;
  const uint8_t* u = v + chroma_pitch * (height / 2);
  for (int row = 0; row < height / 2; ++row) {
    // Output rows are `width` bytes apart, matching the NV12 split, while each source plane
    // advances by width / 2.
    uint8_t* out = uv_plane + static_cast<size_t>(row) * width;
    for (size_t i = 0; i < chroma_pitch; ++i) {
      out[2 * i] = u[row * chroma_pitch + i];
      out[2 * i + 1] = v[row * chroma_pitch + i];
    }
  }
  return 0;
}

int SplitYUY2FrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane, uint8_t* uv_plane) {
  SplitPacked(frame, width, height, y_plane, uv_plane, kYuy2);
  return 0;
}

int SplitUYVYFrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane, uint8_t* uv_plane) {
  SplitPacked(frame, width, height, y_plane, uv_plane, kUyvy);
  return 0;
}

int SplitYVYUFrameToPlanes(const uint8_t* frame, int width, int height, uint8_t* y_plane, uint8_t* uv_plane) {
  SplitPacked(frame, width, height, y_plane, uv_plane, kYvyu);
  return 0;
}

}  // namespace ReZev
