/*
 * Checks GraphFilterBlendCore against a second implementation and against hand-worked pixels. The
 * tests that expect a picture go through Run, which builds three equal-sized graphs, blends two
 * into the third and reads that back. The largest test has Python compute the expected pixels for
 * the same inputs, then consumes them in the order they were printed. The failure test calls the
 * blend directly, because Run expects success.
 */
#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "library/filter/graph_filter.h"
#include "support/files.h"

namespace ReZev {
namespace {

using testing::Pixels;

class GraphBlend : public testing::FilterGraphs {
 protected:
  // Blends the whole of `source` with `blend` into a fresh graph.
  Pixels Run(const Pixels& source, const Pixels& blend, int width, int type, int ratio,
             std::initializer_list<double> arguments = {}) {
    // The pixel count must be a multiple of a nonzero width: 256 pixels at width 64 give height 4,
    // and a partial last row would be dropped.
    const int height = static_cast<int>(source.size()) / width;
    const HandleValue from = Make(width, height, source), with = Make(width, height, blend);
    // The destination starts with a filler pattern, so a pixel the blend fails to write shows up
    // in the comparison.
    const HandleValue to = Make(width, height, Pixels(source.size(), 0x5A5A5A5Au));
    // EXPECT, not ASSERT: gtest's fatal macros return without a value, which a function returning
    // Pixels does not allow.
    EXPECT_EQ(GraphFilterBlendCore(1, from, with, to, ratio, type, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0, 0,
                                   std::span(arguments.begin(), arguments.size())),
              0)
        << type;
    return Read(to);
  }
};

// Every blend type over random pixel pairs at several ratios, against the formulas written out again in Python.
TEST_F(GraphBlend, EveryTypeFollowsItsFormulaInBothAlphaForms) {
  constexpr int kWidth = 64;
  const Pixels source = Noise(kWidth, 4, 3), blend = Noise(kWidth, 4, 8);
  // f32 rounds to single precision where the formula works in floats. tdiv truncates toward zero
  // as C++ does, while Python's // rounds down: type 8 with s = 200, b = 199 has -14080 / 200,
  // giving -70 and so 185, not 184. For pma, colours are divided by their own alpha, blended, then
  // multiplied by the result alpha. Types 14 and 15 return 0 before dividing by a zero alpha.
  const char* kReference = R"(
import struct
def f32(v): return struct.unpack('f', struct.pack('f', v))[0]
def mul(c, a): return c * a // 255
def div(c, a): return 0 if a == 0 else min(255, 255 * c // a)
def tdiv(a, b): return int(a / b) if (a < 0) != (b < 0) and a % b else a // b
def formula(t, s, b):
    if t == 0: return b
    if t == 2: return (b * s) >> 8
    if t == 3: return max(s - b, 0)
    if t == 4: return min(s + b, 255)
    if t == 5: return min(255, 255 - (((255 - b) * (255 - s)) >> 8))
    if t == 6: return (b * s * 2) >> 8 if s < 128 else min(255, ((((256 - b) * s + b * 256) * 2) >> 8) - 255)
    if t == 7: return 255 if b == 255 else min(255, (s * 256) // (255 - b))
    if t == 8: return max(0, tdiv((s - 255) * 256, b + 1) + 255)
    if t == 9: return min(s, b)
    if t == 10: return max(s, b)
    if t == 11:
        bf = f32(b / 255.0)
        e = f32(2.0 * f32(1.0 - bf)) if b < 128 else f32(0.5 / bf)
        return min(255, max(0, int(f32(255.0 * f32(f32(s / 255.0) ** e)))))
    if t == 12: return (s * b * 2) >> 8 if b < 128 else min(255, ((((256 - b) * s + b * 256) * 2) >> 8) - 255)
    if t == 13: return min(255, (((128 - b) * s + b * 128) * 2) >> 8)
def blend(t, sp, bp, k, pma):
    sa, ba = sp >> 24, bp >> 24
    S = [(sp >> sh) & 255 for sh in (16, 8, 0)]
    B = [(bp >> sh) & 255 for sh in (16, 8, 0)]
    if pma: S = [div(c, sa) for c in S]; B = [div(c, ba) for c in B]
    a = sa
    if t in (14, 15):
        tt = (ba * k) >> 8
        d = sa * (256 - tt) + tt * 256
        a = d >> 8
        if (d if t == 14 else a) == 0: return 0
        if t == 14: R = [(S[i] * sa * (256 - tt) + B[i] * tt * 256) // d for i in range(3)]
        else: R = [min(255, (B[i] * tt + S[i] * sa) // a) for i in range(3)]
    elif t == 16:
        R = S
        a = ((((ba * sa) >> 8) - sa) * k * 255 + sa * 65536) >> 16
    else:
        w = ba * k
        R = [((formula(t, S[i], B[i]) - S[i]) * w + S[i] * 65536) >> 16 for i in range(3)]
    R = [min(255, max(0, c)) for c in R]
    if pma: R = [mul(c, a) for c in R]
    return a << 24 | R[0] << 16 | R[1] << 8 | R[2]
)";
  for (int ratio : {0, 100, 255}) {
    std::string python = kReference;
    python += "src = " + PythonList(source) + "\nbl = " + PythonList(blend) + "\n";
    // The ratio becomes a weight out of 256: 0 gives 0, 100 gives 100 (100.39 truncated) and 255
    // gives 256.
    python += "k = int(f32(" + std::to_string(ratio) + " / 255.0) * 256)\n";
    // The type and pma loops must nest and run in the same order as the C++ loops below, since the
    // output is one flat list. Type 1 is left out because formula has no branch for it.
    python += "for t in [0] + list(range(2, 17)):\n  for pma in (0, 1):\n";
    python += "    print(' '.join(str(blend(t, s, b, k, pma)) for s, b in zip(src, bl)))\n";
    const Pixels expected = ParseWords(test::RunPython(python));
    // Start of the current image within the flat list; it advances by one image per type and form.
    size_t at = 0;
    for (int type : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
      for (int pma : {0, 1}) {
        const Pixels got = Run(source, blend, kWidth, type + pma * kGraphBlendPremultipliedOffset, ratio);
        const Pixels want(expected.begin() + at, expected.begin() + at + got.size());
        at += got.size();
        EXPECT_EQ(got, want) << "type " << type << " pma " << pma << " ratio " << ratio;
      }
  }
}

TEST_F(GraphBlend, WorkedValues) {
  // Normal at full ratio with an opaque blend graph takes its colours (within one: the weight tops out at
  // 255 / 256) and keeps the source alpha; ratio 0 keeps the source.
  EXPECT_EQ(Run({0x80102030u}, {0xFFA0B0C0u}, 1, kGraphBlendNormal, 255), Pixels{0x809FAFBFu});
  EXPECT_EQ(Run({0x80102030u}, {0xFFA0B0C0u}, 1, kGraphBlendNormal, 0), Pixels{0x80102030u});
  // The subtraction stops at zero: 10 - 200 gives 0, where an absolute difference would give about
  // 190.
  EXPECT_EQ(Run({0xFF0A0A0Au}, {0xFFC8C8C8u}, 1, kGraphBlendDifference, 255), Pixels{0xFF000000u});
  // A blend channel of 255 would make the divisor 255 - b zero, so it yields 255 outright; the
  // weight 65280 / 65536 then brings 0x12 to 254.
  EXPECT_EQ(Run({0xFF123456u}, {0xFFFFFFFFu}, 1, kGraphBlendDodge, 255), Pixels{0xFFFEFEFEu});
  // Where neither image has any alpha left, the alpha blends clear the pixel.
  EXPECT_EQ(Run({0x00123456u}, {0x00ABCDEFu}, 1, kGraphBlendNormalAlphaCh, 255), Pixels{0u});
  EXPECT_EQ(Run({0x00123456u}, {0x00ABCDEFu}, 1, kGraphBlendAddAlphaCh, 255), Pixels{0u});
}

TEST_F(GraphBlend, ChannelMixPicksChannelsAndClearsUnknownSelectors) {
  const Pixels source = {0x40112233u}, blend = {0x80AABBCCu};
  // Selectors are listed for red, green, blue, alpha. 0 to 3 name the source's channels in that
  // order and 4 to 7 the blend graph's.
  EXPECT_EQ(Run(source, blend, 1, kGraphBlendRgbaMix, 255, {4, 5, 6, 3}), Pixels{0x40AABBCCu});
  EXPECT_EQ(Run(source, blend, 1, kGraphBlendRgbaMix, 255, {2, 1, 0, 3}), Pixels{0x40332211u});
  EXPECT_EQ(Run(source, blend, 1, kGraphBlendRgbaMix, 255, {7, 3, 4, 0}), Pixels{0x118040AAu});
  // Selectors 9, -1 and 12 give 0. Blue still receives the source's green, 0x22, although the
  // result alpha is 0, so the premultiplied form does not scale the picked bytes by alpha.
  EXPECT_EQ(Run(source, blend, 1, kGraphBlendRgbaMix + kGraphBlendPremultipliedOffset, 255, {9, -1, 1, 12}),
            Pixels{0x00000022u});
}

TEST_F(GraphBlend, BadRequestsFailAndLeaveTheDestinationAlone) {
  const HandleValue from = Make(4, 4, Noise(4, 4, 1)), with = Make(4, 4, Noise(4, 4, 2));
  const Pixels before = Noise(4, 4, 3);
  const HandleValue to = Make(4, 4, before);
  EXPECT_EQ(GraphFilterBlendCore(1, from, with, to, 255, 34, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, {}), -1);
  EXPECT_EQ(GraphFilterBlendCore(1, from, with, to, 255, -1, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, {}), -1);
  EXPECT_EQ(GraphFilterBlendCore(1, from, 9999, to, 255, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, {}), -1);
  // A blend graph smaller than the source rectangle cannot be read there.
  const HandleValue small = Make(2, 2, Noise(2, 2, 4));
  EXPECT_EQ(GraphFilterBlendCore(1, from, small, to, 255, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, {}), -1);
  // The four failing calls share this destination, so one read at the end covers them together.
  EXPECT_EQ(Read(to), before);
}

}  // namespace
}  // namespace ReZev
