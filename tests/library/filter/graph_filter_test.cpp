#include "library/filter/graph_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_fixture.h"
#include "support/files.h"

namespace ReZev {
namespace {

using Pixels = std::vector<uint32_t>;  // 0xAARRGGBB, row by row

class GraphFilter : public testing::SoftwareGraphics {
 protected:
  // A graph holding `pixels` (width x height).
  static HandleValue Make(int width, int height, const Pixels& pixels) {
    BASEIMAGE image{};
    CreateARGB8BaseImage(width, height, &image);
    for (int y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(image.pixels) + static_cast<ptrdiff_t>(y) * image.pitch,
                  &pixels[static_cast<size_t>(y) * width], static_cast<size_t>(width) * 4);
    const HandleValue graph = CreateGraphFromBaseImage(&image);
    ReleaseBaseImage(&image);
    return graph;
  }
  static Pixels Read(HandleValue graph) {
    int width = 0, height = 0;
    GetGraphDimensions(graph, &width, &height);
    const int rect[4] = {0, 0, width, height};
    BASEIMAGE locked{};
    EXPECT_EQ(LockGraphToBaseImage(rect, &locked, graph, 0, 0, 1, 0), 0);
    Pixels out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(GetBaseImagePixelARGB(&locked, x, y));
    UnlockGraphBaseImage();
    return out;
  }
  static Pixels Noise(int width, int height, uint32_t seed = 1) {
    Pixels pixels(static_cast<size_t>(width) * height);
    for (auto& p : pixels) {
      seed = seed * 1664525u + 1013904223u;
      p = seed;
    }
    return pixels;
  }
  static Pixels Opaque(Pixels pixels) {
    for (auto& p : pixels) p |= 0xFF000000u;
    return pixels;
  }
};

TEST_F(GraphFilter, InvertMatchesImageMagicksNegateAndKeepsAlpha) {
  constexpr int kWidth = 37, kHeight = 11;
  const Pixels source = Noise(kWidth, kHeight);
  const HandleValue graph = Make(kWidth, kHeight, source);
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterInvert, {}), 0);
  const Pixels result = Read(graph);

  std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  for (uint32_t p : source) ppm += {char(p >> 16), char(p >> 8), char(p)};
  test::WriteFile("in.ppm", ppm);
  test::RunCommand("convert in.ppm -negate out.ppm");
  const std::string expected = test::ReadText("out.ppm");
  const size_t body = expected.size() - source.size() * 3;
  for (size_t i = 0; i < source.size(); ++i) {
    const auto byte = [&](int c) { return static_cast<uint8_t>(expected[body + i * 3 + c]); };
    const uint32_t want = (source[i] & 0xFF000000u) | byte(0) << 16 | byte(1) << 8 | byte(2);
    ASSERT_EQ(result[i], want) << "pixel " << i;
  }
  // A second inversion restores the image exactly.
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterInvert, {}), 0);
  EXPECT_EQ(Read(graph), source);
}

// The blur written as the plain convolution: every pixel of the pair reached by weight j counts w[j] / 2, taps
// past an edge read the edge pixel, each pass truncating in 16.16 fixed point.
Pixels ReferenceGauss(const Pixels& in, int width, int height, int kernelWidth, double variance) {
  const int n = kernelWidth / 2;
  std::vector<double> w(n);
  double sum = 0;
  for (int j = 0; j < n; ++j) sum += (j ? 2 : 1) * (w[j] = std::exp(-0.5 * j * j / variance));
  std::vector<uint32_t> wf(n);
  for (int j = 0; j < n; ++j) wf[j] = static_cast<uint32_t>(static_cast<float>(w[j] / sum) * 65536.0f);
  auto pass = [&](const Pixels& src, bool across) {
    Pixels out(src.size());
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t result = 0;
        for (int c = 0; c < 32; c += 8) {
          auto at = [&](int d) {
            const int px = across ? std::clamp(x + d, 0, width - 1) : x;
            const int py = across ? y : std::clamp(y + d, 0, height - 1);
            return (src[static_cast<size_t>(py) * width + px] >> c) & 0xFF;
          };
          uint32_t pairs = 0;
          for (int j = 1; j < n; ++j) pairs += (at(-2 * j + 1) + at(-2 * j) + at(2 * j - 1) + at(2 * j)) * wf[j];
          result |= ((at(0) * wf[0] + (pairs >> 1)) >> 16) << c;
        }
        out[static_cast<size_t>(y) * width + x] = result;
      }
    return out;
  };
  return pass(pass(in, true), false);
}

TEST_F(GraphFilter, GaussEqualsTheDirectConvolutionForEachKernelWidth) {
  struct Case {
    int pixelWidth, strength, kernelWidth, width, height;
  };
  // Odd sizes, a rectangle narrower than the kernel, and the pixel widths that choose each kernel.
  for (const Case c : {Case{0, 100, 8, 23, 17}, Case{-5, 250, 8, 5, 40}, Case{9, 400, 16, 41, 9},
                       Case{16, 1600, 16, 1, 3}, Case{17, 900, 32, 70, 33}, Case{100, 1600, 32, 3, 64}}) {
    const Pixels source = Noise(c.width, c.height, static_cast<uint32_t>(c.width * 31 + c.height));
    const HandleValue graph = Make(c.width, c.height, source);
    const double args[] = {double(c.pixelWidth), double(c.strength)};
    ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, args), 0);
    EXPECT_EQ(Read(graph), ReferenceGauss(source, c.width, c.height, c.kernelWidth, c.strength / 100.0))
        << c.pixelWidth << " " << c.strength;
  }
}

TEST_F(GraphFilter, GaussLosesALittleOnFlatAreasAndCopiesAtStrengthZero) {
  const HandleValue flat = Make(20, 20, Pixels(400, 0xFFFFFFFFu));
  const double blur[] = {8, 100};
  ASSERT_EQ(ApplyGraphFilterInPlace(flat, kFilterGauss, blur), 0);
  EXPECT_EQ(Read(flat)[210], 0xFDFDFDFDu);  // 255 comes out as 253 after two truncating passes

  const Pixels source = Noise(9, 9);
  const HandleValue graph = Make(9, 9, source);
  const double none[] = {8, 0};
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, none), 0);
  EXPECT_EQ(Read(graph), source);
}

TEST_F(GraphFilter, BadArgumentsFailAndLeaveTheDestinationUntouched) {
  const HandleValue source = Make(8, 8, Opaque(Noise(8, 8, 5)));
  const Pixels before = Opaque(Noise(8, 8, 9));
  const HandleValue destination = Make(8, 8, before);
  const double hueKind2[] = {2, 0, 0, 0};
  const double hueKindMinus[] = {-1, 0, 0, 0};
  EXPECT_EQ(ApplyGraphFilterBlt(source, destination, 29, {}), -1);
  EXPECT_EQ(ApplyGraphFilterBlt(source, destination, -1, {}), -1);
  EXPECT_EQ(ApplyGraphFilterBlt(source, destination, kFilterHsb, hueKind2), -1);
  EXPECT_EQ(ApplyGraphFilterBlt(source, destination, kFilterHsb, hueKindMinus), -1);
  EXPECT_EQ(ApplyGraphFilterBlt(source, 12345, kFilterInvert, {}), -1);
  EXPECT_EQ(ApplyGraphFilterBlt(12345, destination, kFilterInvert, {}), -1);
  EXPECT_EQ(ApplyGraphFilterRectBlt(source, destination, 4, 0, 4, 8, 0, 0, kFilterInvert, {}), -1);
  EXPECT_EQ(ApplyGraphFilterRectBlt(source, destination, 0, 5, 8, 2, 0, 0, kFilterInvert, {}), -1);
  EXPECT_EQ(Read(destination), before);
}

TEST_F(GraphFilter, RectanglesClipAgainstBothGraphs) {
  const Pixels source = Opaque(Noise(16, 12, 3));
  const HandleValue from = Make(16, 12, source);
  const Pixels blank(8 * 6, 0xFF102030u);
  auto inverted = [&](int x, int y) { return source[y * 16 + x] ^ 0x00FFFFFFu; };

  // Starting at x1 = -10 moves the destination 10 pixels right: nothing is left for an 8-wide destination.
  HandleValue to = Make(8, 6, blank);
  EXPECT_EQ(ApplyGraphFilterRectBlt(from, to, -10, 0, 16, 12, 0, 0, kFilterInvert, {}), 0);
  EXPECT_EQ(Read(to), blank);
  EXPECT_EQ(ApplyGraphFilterRectBlt(from, to, -3, -2, 16, 12, 0, 0, kFilterInvert, {}), 0);
  Pixels got = Read(to);
  EXPECT_EQ(got[0], blank[0]);
  EXPECT_EQ(got[2 * 8 + 3], inverted(0, 0));
  EXPECT_EQ(got[5 * 8 + 7], inverted(4, 3));

  // A larger source fills only the destination's size from its upper-left corner.
  to = Make(8, 6, blank);
  ASSERT_EQ(ApplyGraphFilterBlt(from, to, kFilterInvert, {}), 0);
  got = Read(to);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(got[y * 8 + x], inverted(x, y));

  // A negative destination position moves the read the other way; a rectangle off the source does nothing.
  to = Make(8, 6, blank);
  EXPECT_EQ(ApplyGraphFilterRectBlt(from, to, 0, 0, 16, 12, -4, -1, kFilterInvert, {}), 0);
  EXPECT_EQ(Read(to)[0], inverted(4, 1));
  to = Make(8, 6, blank);
  EXPECT_EQ(ApplyGraphFilterRectBlt(from, to, 20, 0, 30, 12, 0, 0, kFilterInvert, {}), 0);
  EXPECT_EQ(Read(to), blank);
}

TEST_F(GraphFilter, ReplacementAndAlphaConversionsFollowTheirWorkedValues) {
  const HandleValue graph = Make(3, 1, {0xFFFF00FFu, 0xFFFE00FFu, 0x140A141Eu});
  const double magentaToClear[] = {255, 0, 255, 255, 0, 0, 0, 0};
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterReplacement, magentaToClear), 0);
  EXPECT_EQ(Read(graph), (Pixels{0x00000000u, 0xFFFE00FFu, 0x140A141Eu}));

  const HandleValue colours = Make(2, 1, {0x140A141Eu, 0x000A141Eu});
  ASSERT_EQ(ApplyGraphFilterInPlace(colours, kFilterInterpolatedAlpha, {}), 0);
  EXPECT_EQ(Read(colours), (Pixels{0x147FFFFFu, 0x00000000u}));

  const HandleValue white = Make(1, 1, {0xFFFFFFFFu});
  ASSERT_EQ(ApplyGraphFilterInPlace(white, kFilterPremultipliedAlpha, {}), 0);
  EXPECT_EQ(Read(white), (Pixels{0xFFFEFEFEu}));
}

}  // namespace
}  // namespace ReZev
