/*
 * Runs the filters that turn a luma graph and a chroma graph into RGB, and compares the pixels
 * with ffmpeg, with fixed values and with a one-pixel integer conversion kept in the fixture. Byte
 * planes are packed into graphs, the chroma handle travels to the filter as a number in its
 * argument list, and the result is read back. The later tests vary the chroma size, take alpha
 * from the right half of the luma graph, and check that refused calls leave the target as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "filter_fixture.h"
#include "library/filter/graph_filter.h"
#include "support/files.h"

namespace ReZev {
namespace {

using testing::Pixels;

class YuvFilter : public testing::FilterGraphs {
 protected:
  // A luma graph (Y in blue) or a chroma graph (U in blue, V in green) from byte planes.
  static HandleValue Plane(int width, int height, const std::vector<uint8_t>& first,
                           const std::vector<uint8_t>& second = {}) {
    // The first plane sets the pixel count, so a second plane must be at least as long. Without
    // one, green stays 0.
    Pixels pixels(first.size());
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = 0xFF000000u | first[i] | (second.empty() ? 0u : static_cast<uint32_t>(second[i]) << 8);
    return Make(width, height, pixels);
  }
  // The seed is a copy, so equal seeds repeat the same bytes; planes in one test take different
  // seeds to keep a mix-up of Y, U and V visible. The top byte is used because the low bits of
  // such a generator repeat after short periods.
  static std::vector<uint8_t> Bytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> out(count);
    for (auto& b : out) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return out;
  }
  // The conversion written out for one pixel, 0xAARRGGBB with alpha 255.
  static uint32_t Convert(int y, int u, int v) {
    // The factors carry 15 fraction bits: 32768 is 1.0 and 45940 about 1.402. The shift rounds
    // down, also below zero, and the clamp comes after it so that sums outside 0 to 255 stick to
    // the ends.
    const auto c = [](int value) { return static_cast<uint32_t>(std::clamp(value >> 15, 0, 255)); };
    return 0xFF000000u | c(y * 32768 + (v - 128) * 45940) << 16 |
           c(y * 32768 - (u - 128) * 11272 - (v - 128) * 23396) << 8 | c(y * 32768 + (u - 128) * 58064);
  }
};

// Chroma as large as the luma keeps any choice of chroma position out of the comparison, leaving
// just the colour arithmetic. The tolerance of 2 allows for different rounding in the two
// conversions.
TEST_F(YuvFilter, FullSizeChromaIsNearFfmpegsFullRangeConversion) {
  constexpr int kWidth = 24, kHeight = 10, kCount = kWidth * kHeight;
  const auto y = Bytes(kCount, 1), u = Bytes(kCount, 2), v = Bytes(kCount, 3);
  const HandleValue luma = Plane(kWidth, kHeight, y), chroma = Plane(kWidth, kHeight, u, v);
  const HandleValue out = Make(kWidth, kHeight, Pixels(kCount, 0));
  const double uv[] = {double(chroma)};
  ASSERT_EQ(ApplyGraphFilterBlt(luma, out, kFilterY2uv1ToRgb, uv), 0);
  const Pixels got = Read(out);

  // The raw format has no header: the whole Y plane comes first, then U, then V, 240 bytes each.
  std::string planes(y.begin(), y.end());
  planes.append(u.begin(), u.end()).append(v.begin(), v.end());
  test::WriteFile("in.yuv", planes);
  // The size is written out in the command, so it has to change together with kWidth and kHeight.
  test::RunCommand(
      "ffmpeg -v error -y -f rawvideo -pix_fmt yuvj444p -s 24x10 -i in.yuv -f rawvideo -pix_fmt rgb24 "
      "out.rgb");
  const std::string rgb = test::ReadText("out.rgb");
  // This stops the test before the loop can index past the end of a short or missing output.
  ASSERT_EQ(rgb.size(), size_t{kCount} * 3);
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(got[i] >> 24, 255u);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int(got[i] >> (16 - 8 * c) & 0xFF), int(static_cast<uint8_t>(rgb[i * 3 + c])), 2)
          << "pixel " << i << " channel " << c;
  }
}

TEST_F(YuvFilter, WorkedValues) {
  struct Case {
    int y, u, v;
    uint32_t want;
  };
  // In the second case red is 127 x 45940 >> 15 = 178, or 0xB2, while green falls below 0 and is
  // held there. In the third, green is 255 x 32768 - 127 x 11272, shifted to 211, or 0xD3, and
  // blue is held at 255.
  for (const Case c :
       {Case{255, 128, 128, 0xFFFFFFFFu}, Case{0, 128, 255, 0xFFB20000u}, Case{255, 255, 128, 0xFFFFD3FFu}}) {
    const HandleValue luma = Plane(1, 1, {uint8_t(c.y)}), chroma = Plane(1, 1, {uint8_t(c.u)}, {uint8_t(c.v)});
    const double uv[] = {double(chroma)};
    // The luma graph is source and target at once, so its Y values are gone after this call.
    ASSERT_EQ(ApplyGraphFilterInPlace(luma, kFilterY2uv1ToRgb, uv), 0);
    EXPECT_EQ(Read(luma)[0], c.want) << c.y << " " << c.u << " " << c.v;
  }
}

// Halved and quartered chroma: each pixel takes the chroma of its place in the luma graph, also an odd last row
// or column and a rectangle that starts on an odd column, and every accepted size converts.
TEST_F(YuvFilter, SubsampledChromaCoversEveryPixelByItsSourcePosition) {
  struct Layout {
    int width, height, uvWidth, uvHeight;
  };
  // Each axis has its own ratio. 5 x 3 with 2 x 1 halves both, 9 x 4 with 2 x 4 quarters the width
  // alone, and 8 x 8 with 4 x 2 halves the width and quarters the height.
  for (const Layout l : {Layout{5, 3, 2, 1}, Layout{7, 5, 7, 2}, Layout{9, 4, 2, 4}, Layout{9, 6, 2, 1},
                         Layout{8, 8, 4, 2}, Layout{6, 4, 6, 4}}) {
    const int count = l.width * l.height, uvCount = l.uvWidth * l.uvHeight;
    const auto y = Bytes(count, 5), u = Bytes(uvCount, 6), v = Bytes(uvCount, 7);
    const HandleValue luma = Plane(l.width, l.height, y), chroma = Plane(l.uvWidth, l.uvHeight, u, v);
    const HandleValue out = Make(l.width, l.height, Pixels(count, 0x12345678u));
    const double uv[] = {double(chroma)};
    ASSERT_EQ(ApplyGraphFilterRectBlt(luma, out, 1, 0, l.width, l.height, 1, 0, kFilterY2uv1ToRgb, uv), 0)
        << l.width << "x" << l.height << " " << l.uvWidth << "x" << l.uvHeight;
    const Pixels got = Read(out);
    // Chroma sizes are rounded down, so the ratio is found by comparing with full / 2 rather than
    // by dividing: 5 / 2 is 2, which means halved.
    const auto scale = [](int full, int part) { return part == full ? 1 : part == full / 2 ? 2 : 4; };
    const int sx = scale(l.width, l.uvWidth), sy = scale(l.height, l.uvHeight);
    for (int py = 0; py < l.height; ++py)
      for (int px = 1; px < l.width; ++px) {
        // The limit covers the odd remainder: in a width of 5 with two chroma columns, column 4
        // gives 4 / 2 = 2 and is held at column 1. px counts from the graph's left edge, not from
        // the rectangle's.
        const int ux = std::min(px / sx, l.uvWidth - 1), uy = std::min(py / sy, l.uvHeight - 1);
        const int ui = uy * l.uvWidth + ux;
        ASSERT_EQ(got[py * l.width + px], Convert(y[py * l.width + px], u[ui], v[ui]))
            << l.width << "x" << l.height << " " << l.uvWidth << "x" << l.uvHeight << " at " << px << "," << py;
      }
    EXPECT_EQ(got[0], 0x12345678u);  // left of the rectangle
  }
}

TEST_F(YuvFilter, RightHalfAlphaTakesTheRedOfTheRightPicture) {
  constexpr int kWidth = 8, kHeight = 4;
  const auto y = Bytes(kWidth * kHeight, 9), u = Bytes(kWidth * kHeight / 4, 10), v = Bytes(kWidth * kHeight / 4, 11);
  const HandleValue luma = Plane(kWidth, kHeight, y), chroma = Plane(kWidth / 2, kHeight / 2, u, v);
  const HandleValue out = Make(kWidth / 2, kHeight, Pixels(kWidth / 2 * kHeight, 0));
  const double uv[] = {double(chroma)};
  ASSERT_EQ(ApplyGraphFilterRectBlt(luma, out, 0, 0, kWidth / 2, kHeight, 0, 0, kFilterY2uv1ToRgbRra, uv), 0);
  const Pixels got = Read(out);
  for (int py = 0; py < kHeight; ++py)
    for (int px = 0; px < kWidth / 2; ++px) {
      // The right picture's chroma starts halfway across the chroma row, kWidth / 4 = 2 columns
      // in. For px = 3, py = 2 the colour uses index 5 and the alpha index 7.
      const int ui = (py / 2) * (kWidth / 2) + px / 2, ri = (py / 2) * (kWidth / 2) + px / 2 + kWidth / 4;
      const uint32_t colour = Convert(y[py * kWidth + px], u[ui], v[ui]);
      // Red does not depend on U, so a neutral 128 stands in for it.
      const uint32_t alpha = Convert(y[py * kWidth + px + kWidth / 2], 128, v[ri]) >> 16 & 0xFF;
      ASSERT_EQ(got[py * (kWidth / 2) + px], (colour & 0xFFFFFFu) | alpha << 24) << px << "," << py;
    }
  // Anything but the left half fails in software and writes nothing.
  const Pixels before = Read(out);
  // One column short of the left half is enough to be refused.
  EXPECT_EQ(ApplyGraphFilterRectBlt(luma, out, 0, 0, kWidth / 2 - 1, kHeight, 0, 0, kFilterY2uv1ToRgbRra, uv), -1);
  EXPECT_EQ(Read(out), before);
}

// A chroma graph one pixel wide has no right half of its own: both pictures take the chroma of its one column.
TEST_F(YuvFilter, RightHalfAlphaWithOneChromaColumnReadsOnlyThatColumn) {
  constexpr int kHeight = 2;
  // One chroma column is half of width 2 and a quarter of width 4, so both ratios are covered. The
  // chroma is as tall as the luma, which is why py alone indexes u and v below.
  for (const int width : {2, 4}) {
    const auto y = Bytes(size_t(width) * kHeight, 12), u = Bytes(kHeight, 13), v = Bytes(kHeight, 14);
    const HandleValue luma = Plane(width, kHeight, y), chroma = Plane(1, kHeight, u, v);
    const HandleValue out = Make(width / 2, kHeight, Pixels(size_t(width) / 2 * kHeight, 0));
    const double uv[] = {double(chroma)};
    ASSERT_EQ(ApplyGraphFilterRectBlt(luma, out, 0, 0, width / 2, kHeight, 0, 0, kFilterY2uv1ToRgbRra, uv), 0);
    const Pixels got = Read(out);
    for (int py = 0; py < kHeight; ++py)
      for (int px = 0; px < width / 2; ++px) {
        const uint32_t colour = Convert(y[py * width + px], u[py], v[py]);
        const uint32_t alpha = Convert(y[py * width + px + width / 2], 128, v[py]) >> 16 & 0xFF;
        EXPECT_EQ(got[py * (width / 2) + px], (colour & 0xFFFFFFu) | alpha << 24) << width << ": " << px << "," << py;
      }
  }
}

TEST_F(YuvFilter, RefusesChromaOfOtherSizesAndTheFormsWithoutAChromaGraph) {
  const HandleValue luma = Plane(16, 8, Bytes(128, 1));
  const Pixels before = Noise(16, 8, 2);
  const HandleValue out = Make(16, 8, before);
  // For 16 x 8 the accepted widths are 16, 8 and 4 and the heights 8, 4 and 2. Each pair breaks
  // one axis and keeps the other valid, so both checks are exercised.
  for (const auto& [w, h] : {std::pair{7, 4}, {16, 3}, {3, 2}, {32, 8}}) {
    const HandleValue chroma = Plane(w, h, Bytes(size_t(w) * h, 3), Bytes(size_t(w) * h, 4));
    const double uv[] = {double(chroma)};
    EXPECT_EQ(ApplyGraphFilterBlt(luma, out, kFilterY2uv1ToRgb, uv), -1) << w << "x" << h;
  }
  const double missing[] = {-1};
  EXPECT_EQ(ApplyGraphFilterBlt(luma, out, kFilterY2uv1ToRgb, missing), -1);
  EXPECT_EQ(ApplyGraphFilterBlt(luma, out, kFilterY2uv2ToRgb, {}), -1);
  // The rectangle is exactly the left half, so its shape is not what gets this call refused.
  EXPECT_EQ(ApplyGraphFilterRectBlt(luma, out, 0, 0, 8, 8, 0, 0, kFilterY2uv2ToRgbRra, {}), -1);
  // One comparison at the end covers all the refused calls above, since they share this target.
  EXPECT_EQ(Read(out), before);
}

}  // namespace
}  // namespace ReZev
