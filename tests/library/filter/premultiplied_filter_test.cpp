#include <gtest/gtest.h>

#include <algorithm>

#include "filter_fixture.h"
#include "library/filter/graph_filter.h"
#include "library/filter/soft_kernels.h"
#include "support/files.h"

namespace ReZev {
namespace {

using testing::Pixels;

class ColourFilter : public testing::FilterGraphs {
 protected:
  uint32_t One(uint32_t pixel, int type, std::initializer_list<double> arguments) {
    const HandleValue graph = Make(1, 1, {pixel});
    EXPECT_EQ(ApplyGraphFilterInPlace(graph, type, std::span(arguments.begin(), arguments.size())), 0) << type;
    return Read(graph)[0];
  }
};

// Each premultiplied form is its straight form between taking the colours apart and putting them back, with
// the image module's tables (c a / 255 and 255 c / a), written out again in Python.
TEST_F(ColourFilter, PremultipliedFormsWorkOnTheStraightColours) {
  // Straight opaque pixels: the premultiplied form must give the straight form's result.
  const Pixels opaque = Opaque(Noise(32, 2, 5));
  struct Case {
    int straight;
    std::vector<double> arguments;
  };
  for (const Case& c :
       {Case{kFilterInvert, {}}, Case{kFilterLevel, {20, 230, 150, 10, 240}}, Case{kFilterBrightnessScale, {40, 200}},
        Case{kFilterHsb, {0, 70, 100, -60}}, Case{kFilterTwoColor, {128, 0x102030, 255, 0xF0E0D0, 255}},
        Case{kFilterBrightClip, {5, 100, 1, 0x336699, 255}}}) {
    const HandleValue a = Make(32, 2, opaque), b = Make(32, 2, opaque);
    ASSERT_EQ(ApplyGraphFilterInPlace(a, c.straight, c.arguments), 0);
    ASSERT_EQ(ApplyGraphFilterInPlace(b, c.straight + kFilterPremultipliedOffset, c.arguments), 0);
    EXPECT_EQ(Read(a), Read(b)) << c.straight;
  }
  // Translucent pixels through the tables.
  const Pixels source = Noise(16, 1, 9);
  const HandleValue graph = Make(16, 1, source);
  ASSERT_EQ(ApplyGraphFilterInPlace(graph, kFilterInvertPma, {}), 0);
  const Pixels expected = ParseWords(
      test::RunPython("def mul(c, a): return c * a // 255\n"
                      "def div(c, a): return 0 if a == 0 else min(255, 255 * c // a)\n"
                      "for p in " +
                      PythonList(source) +
                      ":\n"
                      "  a = p >> 24\n"
                      "  print(a << 24 | sum(mul(255 - div(p >> s & 255, a), a) << s for s in (0, 8, 16)))\n"));
  EXPECT_EQ(Read(graph), expected);
  // A pixel without alpha stays empty.
  EXPECT_EQ(One(0x00000000u, kFilterHsbPma, {0, 90, 255, 255}), 0u);
  EXPECT_EQ(One(0x00000000u, kFilterBrightnessScalePma, {0, 255}), 0u);
  // Replacement compares the straight colour and puts the replacement premultiplied; any other pixel keeps its
  // premultiplied bytes.
  EXPECT_EQ(One(0x80800000u, kFilterReplacementPma, {255, 0, 0, 128, 0, 255, 0, 128}), 0x80008000u);
  EXPECT_EQ(One(0x80402010u, kFilterReplacementPma, {255, 0, 0, 128, 0, 255, 0, 128}), 0x80402010u);
}

TEST_F(ColourFilter, BrightnessScaleSpreadsTheLightnessRange) {
  // The full range keeps colours close; a grey stays grey with its lightness spread.
  const uint32_t orange = One(0xFFE07020u, kFilterBrightnessScale, {0, 255});
  for (int c = 0; c < 24; c += 8) EXPECT_NEAR(int(orange >> c & 0xFF), int(0xFFE07020u >> c & 0xFF), 3) << c;
  const uint32_t grey = One(0xFF606060u, kFilterBrightnessScale, {32, 160});
  EXPECT_TRUE((grey & 0xFF) == (grey >> 8 & 0xFF) && (grey & 0xFF) == (grey >> 16 & 0xFF)) << std::hex << grey;
  // An empty range becomes one step: lightness 100 or less black, 101 or more near white.
  EXPECT_EQ(One(0xFF646464u, kFilterBrightnessScale, {100, 100}), 0xFF000000u);
  EXPECT_EQ(One(0xFF656565u, kFilterBrightnessScale, {100, 100}), 0xFFFEFEFEu);
  // Out-of-range limits are held at the ends.
  EXPECT_EQ(One(0xFF336699u, kFilterBrightnessScale, {-50, 300}), One(0xFF336699u, kFilterBrightnessScale, {0, 255}));
  // A maximum below the minimum turns pixels lighter than the minimum black and lifts darker ones.
  EXPECT_EQ(One(0xFFE0E0E0u, kFilterBrightnessScale, {200, 50}), 0xFF000000u);
  EXPECT_NE(One(0xFFC0C0C0u, kFilterBrightnessScale, {200, 50}), 0xFF000000u);
  // Red and green tied for the largest, spread to lightness 128: green reaches 256 and is held at full rather
  // than wrapping to 0.
  EXPECT_EQ(One(0xFFFFFF00u, kFilterBrightnessScale, {0, 252}), 0xFFFFFF00u);
}

// The eight-pixel form of the hue filter against the one-pixel form, over row tails and every kind of step.
TEST_F(ColourFilter, HsbWideAndOnePixelFormsAgree) {
  constexpr int kWidth = 45, kHeight = 7;
  const Pixels source = Noise(kWidth, kHeight, 12);
  for (const auto& args : std::vector<std::vector<double>>{
           {0, 40, 80, -60}, {0, -170, -255, 200}, {1, 250, 255, 0}, {1, 360, -30, -255}, {0, 0, 0, 0}}) {
    const HandleValue wide = Make(kWidth, kHeight, source), narrow = Make(kWidth, kHeight, source);
    ASSERT_EQ(ApplyGraphFilterInPlace(wide, kFilterHsb, args), 0);
    filter_kernels::UseBaselineOnly(true);
    ASSERT_EQ(ApplyGraphFilterInPlace(narrow, kFilterHsb, args), 0);
    filter_kernels::UseBaselineOnly(false);
    EXPECT_EQ(Read(wide), Read(narrow)) << args[0] << " " << args[1];
  }
}

}  // namespace
}  // namespace ReZev
