#include "library/filter/graph_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "filter_fixture.h"
#include "library/base/handle.h"
#include "library/filter/soft_kernels.h"
#include "library/graphics/graph_create.h"
#include "library/graphics/graph_transfer.h"
#include "library/graphics/graphics_fixture.h"
#include "library/graphics/mem_img.h"
#include "library/graphics/shadow_map.h"
#include "library/image/base_image.h"
#include "support/files.h"

namespace ReZev {
namespace {

using testing::Pixels;

class GraphFilter : public testing::FilterGraphs {};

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

// The same blur computed by Python from the weights of the normalised Gaussian, one case per kernel width.
TEST_F(GraphFilter, GaussEqualsPythonsConvolution) {
  constexpr int kWidth = 19, kHeight = 13;
  for (const auto& [pixelWidth, strength] : {std::pair{8, 150}, {16, 700}, {32, 1600}}) {
    const Pixels source = Noise(kWidth, kHeight, static_cast<uint32_t>(pixelWidth));
    const HandleValue graph = Make(kWidth, kHeight, source);
    const double args[] = {double(pixelWidth), double(strength)};
    ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterGauss, args), 0);
    std::string python =
        "import math, struct\n"
        "def f32(v): return struct.unpack('f', struct.pack('f', v))[0]\n"
        "W, H, n, var = " +
        std::to_string(kWidth) + ", " + std::to_string(kHeight) + ", " + std::to_string(pixelWidth / 2) + ", " +
        std::to_string(strength / 100.0) +
        "\n"
        "w = [math.exp(-0.5 * j * j / var) for j in range(n)]\n"
        "total = w[0] + 2 * sum(w[1:])\n"
        "wf = [int(f32(x / total) * 65536) for x in w]\n"
        "src = " +
        PythonList(source) +
        "\n"
        "def blur(img, dx, dy):\n"
        "  out = []\n"
        "  for y in range(H):\n"
        "    for x in range(W):\n"
        "      def at(d, c):\n"
        "        px, py = min(max(x + d * dx, 0), W - 1), min(max(y + d * dy, 0), H - 1)\n"
        "        return img[py * W + px] >> c & 255\n"
        "      v = 0\n"
        "      for c in (0, 8, 16, 24):\n"
        "        pairs = sum((at(1 - 2 * j, c) + at(-2 * j, c) + at(2 * j - 1, c) + at(2 * j, c)) * wf[j]"
        " for j in range(1, n))\n"
        "        v |= ((at(0, c) * wf[0] + (pairs >> 1)) >> 16) << c\n"
        "      out.append(v)\n"
        "  return out\n"
        "print(' '.join(map(str, blur(blur(src, 1, 0), 0, 1))))\n";
    EXPECT_EQ(Read(graph), ParseWords(test::RunPython(python))) << pixelWidth;
  }
}

// The sixteen-byte blur lines against the one-byte ones, over row tails and every kernel width.
TEST_F(GraphFilter, GaussWideAndOneByteFormsAgree) {
  for (const auto& [pixelWidth, width] : {std::pair{8, 37}, {16, 61}, {32, 5}, {32, 83}}) {
    const Pixels source = Noise(width, 21, static_cast<uint32_t>(width));
    const HandleValue wide = Make(width, 21, source), narrow = Make(width, 21, source);
    const double args[] = {double(pixelWidth), 900};
    ASSERT_EQ(ApplyGraphFilterInPlace(wide, kFilterGauss, args), 0);
    filter_kernels::UseBaselineOnly(true);
    ASSERT_EQ(ApplyGraphFilterInPlace(narrow, kFilterGauss, args), 0);
    filter_kernels::UseBaselineOnly(false);
    EXPECT_EQ(Read(wide), Read(narrow)) << pixelWidth << " " << width;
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

// Weights of variance `v`, as the blur normalises them: the centre once, every other weight twice.
std::vector<float> NormalisedWeights(int count, double v) {
  std::vector<double> w;
  for (int j = 0; j < count; ++j) w.push_back(std::exp(-0.5 * j * j / v));
  double total = w[0];
  for (int j = 1; j < count; ++j) total += 2 * w[j];
  std::vector<float> out;
  for (double x : w) out.push_back(static_cast<float>(x / total));
  return out;
}

TEST(GaussWeights, AreKeptWhileTheStrengthMovesByLessThanTwoTenThousandths) {
  const auto weights = [](const GaussKernel& k) { return std::vector<float>(k.weights, k.weights + k.count); };
  EXPECT_EQ(weights(GaussWeightTable(8, 1.0f)), NormalisedWeights(4, 1.0));
  // 0.0001 away: the weights of 1.0 serve again.
  EXPECT_EQ(weights(GaussWeightTable(8, 1.0001f)), NormalisedWeights(4, 1.0));
  // 0.0003 away: built anew, and then kept for a strength near the new one.
  EXPECT_EQ(weights(GaussWeightTable(8, 1.0003f)), NormalisedWeights(4, 1.0003f));
  EXPECT_EQ(weights(GaussWeightTable(8, 1.0002f)), NormalisedWeights(4, 1.0003f));
  // Another width is another kernel, whatever the strength.
  EXPECT_EQ(weights(GaussWeightTable(16, 1.0003f)), NormalisedWeights(8, 1.0003f));
  EXPECT_NE(NormalisedWeights(4, 1.0), NormalisedWeights(4, 1.0003f));
  // A software blur of strength 0 only copies, but its call still moves the kept strength.
  EXPECT_EQ(weights(GaussWeightTable(8, 1.0f)), NormalisedWeights(4, 1.0));
  uint32_t in = 0x80402010u, out = 0;
  ASSERT_TRUE(SoftGauss({reinterpret_cast<uint8_t*>(&in), 1, 1, 4}, {reinterpret_cast<uint8_t*>(&out), 1, 1, 4}, 8, 0));
  EXPECT_EQ(out, in);
  EXPECT_EQ(weights(GaussWeightTable(8, 1.0001f)), NormalisedWeights(4, 1.0001f));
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
  // The shader-only filters succeed in software without touching anything.
  for (int type : {kFilterBicubic, kFilterLanczos3, kFilterSsao, kFilterFloatColorScale})
    EXPECT_EQ(ApplyGraphFilterBlt(source, destination, type, {}), 0) << type;
  EXPECT_EQ(Read(destination), before);
}

// Shadow maps are valid ends of a filter, but their pixels live only on a GPU: in software the filter fails and
// writes nothing.
TEST_F(GraphFilter, ShadowMapsTakePartOnlyWhereTheirPixelsExist) {
  const HandleValue shadow = CreateHandle(kHandleTypeShadowMap, 0, -1);
  ASSERT_GE(shadow, 0);
  SHADOWMAPDATA* data = GetShadowMapData(shadow);
  ASSERT_NE(data, nullptr);
  const Pixels before = Opaque(Noise(8, 8, 6));
  const HandleValue graph = Make(8, 8, before);
  EXPECT_EQ(ApplyGraphFilterBlt(shadow, graph, kFilterInvert, {}), -1);  // not made yet
  data->width = data->height = 8;
  EXPECT_EQ(ApplyGraphFilterBlt(shadow, graph, kFilterInvert, {}), -1);
  EXPECT_EQ(ApplyGraphFilterBlt(graph, shadow, kFilterInvert, {}), -1);
  const double blur[] = {8, 100};
  EXPECT_EQ(ApplyGraphFilterInPlace(shadow, kFilterGauss, blur), -1);
  EXPECT_EQ(Read(graph), before);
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

// A graph of one pixel, filtered in place, read back.
uint32_t FilterOne(uint32_t pixel, int type, std::initializer_list<double> arguments) {
  BASEIMAGE image{};
  EXPECT_EQ(CreateARGB8BaseImage(1, 1, &image), 0);
  *static_cast<uint32_t*>(image.pixels) = pixel;
  const HandleValue graph = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, type, std::span(arguments.begin(), arguments.size())), 0);
  const int rect[4] = {0, 0, 1, 1};
  BASEIMAGE locked{};
  EXPECT_EQ(LockGraphToBaseImage(rect, &locked, graph, 0, 0, 1, 0), 0);
  const uint32_t out = GetBaseImagePixelARGB(&locked, 0, 0);
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
  return out;
}

TEST_F(GraphFilter, HsbFollowsItsWorkedValues) {
  const uint32_t orange = 0x80E07020u;
  // No change keeps the colour within the rounding of the integer steps.
  const uint32_t same = FilterOne(orange, kFilterHsb, {0, 0, 0, 0});
  for (int c = 0; c < 24; c += 8) EXPECT_NEAR(int(same >> c & 0xFF), int(orange >> c & 0xFF), 3) << c;
  EXPECT_EQ(same >> 24, 0x80u);
  EXPECT_EQ(FilterOne(orange, kFilterHsb, {0, 180, 0, 0}), FilterOne(orange, kFilterHsb, {0, -180, 0, 0}));
  EXPECT_EQ(FilterOne(orange, kFilterHsb, {0, 200, 0, 0}), FilterOne(orange, kFilterHsb, {0, 180, 0, 0}));
  EXPECT_EQ(FilterOne(orange, kFilterHsb, {1, 360, 0, 0}), FilterOne(orange, kFilterHsb, {1, 0, 0, 0}));
  EXPECT_EQ(FilterOne(orange, kFilterHsb, {0, 0, 0, -255}), 0x80000000u);
  EXPECT_EQ(FilterOne(orange, kFilterHsb, {0, 0, 0, 255}), 0x80FEFEFEu);
  // Brightness beyond the caller's range is held at its ends.
  EXPECT_EQ(FilterOne(orange, kFilterHsb, {0, 0, 0, 1000}), 0x80FEFEFEu);
  EXPECT_EQ(FilterOne(orange, kFilterHsb, {0, 0, 0, -1000}), 0x80000000u);
  // Grey stays grey whatever the hue and saturation; no saturation leaves grey at the pixel's lightness.
  const uint32_t grey = FilterOne(0xFF606060u, kFilterHsb, {1, 120, 255, 0});
  EXPECT_TRUE((grey & 0xFF) == (grey >> 8 & 0xFF) && (grey & 0xFF) == (grey >> 16 & 0xFF)) << std::hex << grey;
  const uint32_t flat = FilterOne(orange, kFilterHsb, {0, 0, -255, 0});
  EXPECT_TRUE((flat & 0xFF) == (flat >> 8 & 0xFF) && (flat & 0xFF) == (flat >> 16 & 0xFF)) << std::hex << flat;
  // Replacing the hue by 120 degrees makes green the largest channel.
  const uint32_t green = FilterOne(orange, kFilterHsb, {1, 120, 0, 0});
  EXPECT_GT(green >> 8 & 0xFF, green >> 16 & 0xFF);
  EXPECT_GT(green >> 8 & 0xFF, green & 0xFF);
}

TEST_F(GraphFilter, LuminanceFiltersFollowTheirWorkedValues) {
  // Mono: grey from the luminance, whose weights add up to 4094 of 4096; cb 255 lifts blue and, with a plus,
  // green.
  EXPECT_EQ(FilterOne(0x40FFFFFFu, kFilterMono, {0, 0}), 0x40FEFEFEu);
  EXPECT_EQ(FilterOne(0xFF0A0A0Au, kFilterMono, {255, 0}), 0xFF0935EBu);
  // Two colours: threshold 0 gives the bright one everywhere, 256 the dark one.
  const uint32_t white = FilterOne(0xFFFFFFFFu, kFilterTwoColor, {256, 0x0000FF, 200, 0xFF0000, 100});
  EXPECT_EQ(white, 0xC80000FFu);
  EXPECT_EQ(FilterOne(0xFF000000u, kFilterTwoColor, {0, 0x0000FF, 200, 0xFF0000, 100}), 0x64FF0000u);
  // Brightness clip: a bright pixel gets the fill, a dark one is copied; code 3 is no comparison.
  EXPECT_EQ(FilterOne(0xFFF0F0F0u, kFilterBrightClip, {5, 128, 1, 0x00FF00, 77}), 0x4D00FF00u);
  EXPECT_EQ(FilterOne(0xFF101010u, kFilterBrightClip, {5, 128, 1, 0x00FF00, 77}), 0xFF101010u);
  EXPECT_EQ(FilterOne(0xFFF0F0F0u, kFilterBrightClip, {5, 128, 0, 0, 0}), 0xFFF0F0F0u);
  const HandleValue graph = Make(1, 1, {0xFFF0F0F0u});
  const double badCompare[] = {3, 128, 0, 0, 0};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterBrightClip, badCompare), -1);
  const double fillWithoutColour[] = {5, 128, 1};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterBrightClip, fillWithoutColour), -1);
  EXPECT_EQ(Read(graph), Pixels{0xFFF0F0F0u});
}

// Integer arguments beyond an int are held to its ends, and what is no number counts as 0; a threshold beyond the
// luminance's range compares as its end does.
TEST_F(GraphFilter, ArgumentsBeyondAnIntAreHeldToItsRange) {
  const double nan = std::nan(""), huge = 1e300;
  constexpr double kMost = 2147483647.0, kLeast = -2147483648.0;
  for (const uint32_t pixel : {0xFF808080u, 0xFFFFFFFFu, 0xFF000000u}) {
    EXPECT_EQ(FilterOne(pixel, kFilterMono, {nan, huge}), FilterOne(pixel, kFilterMono, {0, kMost})) << pixel;
    EXPECT_EQ(FilterOne(pixel, kFilterMono, {-huge, nan}), FilterOne(pixel, kFilterMono, {kLeast, 0})) << pixel;
    for (const double threshold : {huge, kMost})
      EXPECT_EQ(FilterOne(pixel, kFilterTwoColor, {threshold, 0x0000FF, 200, 0xFF0000, 100}), 0xC80000FFu);
    for (const double threshold : {-huge, kLeast})
      EXPECT_EQ(FilterOne(pixel, kFilterTwoColor, {threshold, 0x0000FF, 200, 0xFF0000, 100}), 0x64FF0000u);
  }
  // A colour's alpha beyond a byte is held to the byte's ends.
  EXPECT_EQ(FilterOne(0xFFF0F0F0u, kFilterBrightClip, {5, 128, 1, 0x00FF00, kMost}), 0xFF00FF00u);
  EXPECT_EQ(FilterOne(0xFF000000u, kFilterTwoColor, {0, 0x0000FF, kLeast, 0xFF0000, huge}), 0xFFFF0000u);
  EXPECT_EQ(FilterOne(0xFF000000u, kFilterTwoColor, {256, 0x0000FF, kLeast, 0xFF0000, huge}), 0x000000FFu);
}

// A corner left of the source moves the destination right by as much, and a destination left of the graph moves the
// corner: at the ends of the int range either lands past its graph, and nothing is drawn anywhere.
TEST_F(GraphFilter, CornersAtTheEndsOfTheIntRangeClipToNothing) {
  constexpr int kLeast = std::numeric_limits<int>::min(), kMost = std::numeric_limits<int>::max();
  const Pixels before = Noise(4, 4, 3);
  const Pixels source = Noise(4, 4, 4);
  const HandleValue from = Make(4, 4, source), to = Make(4, 4, before);
  const struct {
    int x1, y1, destX, destY;
  } cases[] = {{kLeast, 0, 0, 0}, {0, kLeast, 0, 0}, {0, 0, kLeast, 0}, {0, 0, 0, kLeast},
               {kLeast, 0, 1, 0}, {-1, 0, kMost, 0}, {3, 0, kLeast, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyGraphFilterRectBlt(from, to, c.x1, c.y1, 4, 4, c.destX, c.destY, kFilterInvert, {}), 0)
        << c.x1 << ',' << c.y1 << " to " << c.destX << ',' << c.destY;
    EXPECT_EQ(Read(to), before) << c.x1 << ',' << c.y1 << " to " << c.destX << ',' << c.destY;
  }
  // Where the moves cancel, or stay inside the range, the clip draws: a corner and a destination both 2^31 to the
  // left put the whole source at (0, 0), and three columns left of the source put its first column at column 3.
  const auto inverted = [&source](size_t at) { return (source[at] & 0xFF000000u) | (~source[at] & 0xFFFFFFu); };
  const HandleValue whole = Make(4, 4, before);
  ASSERT_EQ(ApplyGraphFilterRectBlt(from, whole, kLeast, kLeast, 4, 4, kLeast, kLeast, kFilterInvert, {}), 0);
  Pixels expected(16);
  for (size_t at = 0; at < 16; ++at) expected[at] = inverted(at);
  EXPECT_EQ(Read(whole), expected);
  ASSERT_EQ(ApplyGraphFilterRectBlt(from, to, -3, 0, 4, 4, 0, 0, kFilterInvert, {}), 0);
  expected = before;
  for (size_t y = 0; y < 4; ++y) expected[y * 4 + 3] = inverted(y * 4);
  EXPECT_EQ(Read(to), expected);
}

TEST_F(GraphFilter, GradientMapLooksTheLuminanceUpInTheFirstRow) {
  Pixels ramp(512);
  for (int x = 0; x < 512; ++x) ramp[x] = 0x80000000u | static_cast<uint32_t>(x);
  const HandleValue gradient = Make(512, 1, ramp);
  // Grey 101 has luminance 100: entry 100 is pixel 200, reversed entry 155 is pixel 310.
  EXPECT_EQ(FilterOne(0xFF656565u, kFilterGradientMap, {double(gradient), 0}), 0x800000C8u);
  EXPECT_EQ(FilterOne(0xFF656565u, kFilterGradientMap, {double(gradient), 1}), 0x80000136u);
  const HandleValue dot = Make(1, 1, {0x11223344u});
  EXPECT_EQ(FilterOne(0xFFFFFFFFu, kFilterGradientMap, {double(dot), 0}), 0x11223344u);
  const HandleValue graph = Make(1, 1, {0xFF656565u});
  const double missing[] = {4242, 0};
  EXPECT_EQ(ApplyGraphFilterInPlace(graph, kFilterGradientMap, missing), -1);
  EXPECT_EQ(Read(graph), Pixels{0xFF656565u});
}

TEST_F(GraphFilter, LevelMapsThroughRangesAndGammaAndStepsOnAnEmptyInputRange) {
  struct Case {
    std::initializer_list<double> arguments;
    uint32_t in, out;
  };
  for (const Case& c : {
           Case{{0, 255, 100, 0, 255}, 0xFFFF0100u, 0xFFFE0000u},  // the output step loses one
           Case{{0, 255, 100, 255, 0}, 0xFFFF8040u, 0xFF000000u},  // a reversed output range is empty
           Case{{0, 255, 200, 0, 255}, 0xFF808080u, 0xFFB3B3B3u},  // gamma 2 lifts 128 to 180, then 179
           Case{{0, 255, 0, 0, 255}, 0xFF808080u, 0xFF000000u},    // gamma 0 is held at 0.001
           // Input minimum at or above the maximum: the output maximum from there up, the minimum below.
           Case{{200, 100, 100, 0, 255}, 0x7F6463FFu, 0x7FFE00FEu},
           Case{{100, 100, 100, 10, 255}, 0x7F6463FFu, 0x7FFE0AFEu},
       }) {
    EXPECT_EQ(FilterOne(c.in, kFilterLevel, c.arguments), c.out) << std::hex << c.in;
  }
}

// A graph whose format has no alpha is opaque: a filter reading it gives opaque pixels, and a blend with it mixes in
// full.
TEST_F(GraphFilter, AGraphWithoutAlphaIsReadAsOpaque) {
  const Pixels colours = {0x00102030u, 0x00F0E0D0u, 0x00808080u, 0x00FFFFFFu};
  BASEIMAGE image{};
  ASSERT_EQ(CreateXRGB8BaseImage(4, 1, &image), 0);
  std::memcpy(image.pixels, colours.data(), 16);
  const HandleValue opaque = CreateGraphFromBaseImage(&image);
  (void)ReleaseBaseImage(&image);  // Frees and clears the record; cannot fail.
  ASSERT_GE(opaque, 0);
  const HandleValue inverted = Make(4, 1, Pixels(4, 0u));
  ASSERT_EQ(ApplyGraphFilterBlt(opaque, inverted, kFilterInvert, {}), 0);
  EXPECT_EQ(Read(inverted), (Pixels{0xFFEFDFCFu, 0xFF0F1F2Fu, 0xFF7F7F7Fu, 0xFF000000u}));
  // Normal at full ratio over black takes the colours, less the weight's last 1 / 256.
  const HandleValue black = Make(4, 1, Pixels(4, 0xFF000000u)), mixed = Make(4, 1, Pixels(4, 0u));
  ASSERT_EQ(
      GraphFilterBlendCore(1, black, opaque, mixed, 255, kGraphBlendNormal, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, {}), 0);
  EXPECT_EQ(Read(mixed), (Pixels{0xFF0F1F2Fu, 0xFFEFDFCFu, 0xFF7F7F7Fu, 0xFFFEFEFEu}));
}

TEST_F(GraphFilter, TheScreenAsDestinationReceivesThePixelsAtTheDestinationPosition) {
  const Pixels source = Opaque(Noise(6, 4, 21));
  const HandleValue graph = Make(6, 4, source);
  ASSERT_EQ(ApplyGraphFilterRectBlt(graph, kFilterScreen, 0, 0, 6, 4, 100, 50, kFilterInvert, {}), 0);
  const int rect[4] = {100, 50, 106, 54};
  BASEIMAGE locked{};
  ASSERT_EQ(LockGraphToBaseImage(rect, &locked, kFilterScreen, 0, 0, 1, 0), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(GetBaseImagePixelARGB(&locked, x, y) & 0xFFFFFF, (source[y * 6 + x] ^ 0xFFFFFFu) & 0xFFFFFF);
  EXPECT_EQ(UnlockGraphBaseImage(), 0);
}

// The rest of an in-place down-scale is cleared by a transfer, not a fill: a plain graph, which a fill would draw
// into in the software blend settings left in force, still comes out black there.
TEST_F(GraphFilter, AnInPlaceDownScaleClearsTheRestWhateverTheSoftwareBlendSettings) {
  const HandleValue graph = MakeEmptyGraph(8, 8, 0);
  ASSERT_EQ(FillGraph(graph, 0xFF, 0xFF, 0xFF, 255), 0);
  (void)MemImg_SetBlendMode(1, 64);  // A store: always 0.
  const double two[] = {2};
  const int result = ApplyGraphFilterInPlace(graph, kFilterDownScale, two);
  (void)MemImg_SetBlendMode(0, 255);  // A store: always 0.
  ASSERT_EQ(result, 0);
  const Pixels got = Read(graph);
  EXPECT_EQ(got[0] & 0xFFFFFF, 0xFFFFFFu) << "the reduced white";
  EXPECT_EQ(got[7 * 8 + 7] & 0xFFFFFF, 0u) << "the rest is cleared, not blended";
}

TEST_F(GraphFilter, DownScaleAveragesBlocksAndClearsTheRestInPlace) {
  // Alternating 0 and 255 columns average to 127; the rate picks the block size.
  Pixels stripes(16 * 16);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 ? 0xFFFFFFFFu : 0x00000000u;
  for (const auto& [rate, factor] : {std::pair{-3, 2}, {0, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {100, 8}}) {
    const HandleValue from = Make(16, 16, stripes);
    const HandleValue to = Make(16, 16, Pixels(256, 0x01020304u));
    const double args[] = {double(rate)};
    ASSERT_EQ(ApplyGraphFilterBlt(from, to, kFilterDownScale, args), 0);
    const Pixels got = Read(to);
    const int side = 16 / factor;
    EXPECT_EQ(got[(side - 1) * 16 + side - 1], 0x7F7F7F7Fu) << rate;
    EXPECT_EQ(got[side], 0x01020304u) << rate;
  }
  // In place, 9 x 9 by 2: the reduced 4 x 4 at the destination position from the first 8 x 8, the rest of the
  // whole 9 x 9 area transparent.
  Pixels source = Opaque(Noise(9, 9, 4));
  const HandleValue graph = Make(9, 9, source);
  const double two[] = {2};
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterDownScale, two), 0);
  const Pixels got = Read(graph);
  auto average = [&](int x, int y) {
    uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) {
      uint32_t sum = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) sum += source[(2 * y + dy) * 9 + 2 * x + dx] >> c & 0xFF;
      out |= (sum >> 2) << c;
    }
    return out;
  };
  EXPECT_EQ(got[0], average(0, 0));
  EXPECT_EQ(got[3 * 9 + 3], average(3, 3));
  EXPECT_EQ(got[4], 0u);
  EXPECT_EQ(got[7 * 9 + 7], 0u);
  EXPECT_EQ(got[8 * 9 + 8], 0u);
  // A source smaller than one block does nothing.
  const HandleValue tiny = Make(3, 3, Pixels(9, 0xFF112233u));
  const double eight[] = {8};
  EXPECT_EQ(ApplyGraphFilterInPlace(tiny, kFilterDownScale, eight), 0);
  EXPECT_EQ(Read(tiny), Pixels(9, 0xFF112233u));
}

}  // namespace
}  // namespace ReZev
