/*
 * Checks the base maths and byte routines against answers obtained another way: constants worked
 * out by hand, the standard library, the compiler's 128-bit integers, and a Python process for the
 * random generator. Each test calls the routines directly and compares what they return or write.
 * Some state outlives a call, such as the sine table and the projection screen size. The view and
 * projection test sets that size partway through, so its earlier assertions need a process where
 * none has been set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

#include "library/base/byte_memory.h"
#include "library/base/matrix.h"
#include "library/base/mersenne_twister.h"
#include "library/base/numeric.h"
#include "library/base/sin_cos.h"
#include "library/base/wide_arithmetic.h"
#include "support/files.h"

namespace ReZev {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(SinCos, TableValuesAtTheQuarterTurns) {
  (void)InitSinCosTable();  // always 0
  float s = 9, c = 9;
  LookupSinCos(0, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  LookupSinCos(static_cast<float>(kPi / 2), &s, &c);
  EXPECT_EQ(s, 1.0f);
  // The cosine is the sine entry a quarter turn, 16384 entries, further on: 16384 + 16384 = 32768.
  // The float nearest pi is slightly above pi, so this entry is about -8.7e-8 and a comparison
  // with 0 would fail.
  EXPECT_EQ(c, static_cast<float>(std::sin(static_cast<double>(static_cast<float>(kPi)))));  // entry 32768
  LookupSinCos(static_cast<float>(-kPi / 2), &s, &c);                                        // entry 49152
  EXPECT_EQ(s, -1.0f);
  EXPECT_EQ(c, 0.0f);
}

TEST(SinCos, TableIsWithinHalfAStepInsideTenAndExactBeyond) {
  (void)InitSinCosTable();  // always 0
  // Entries are 2 * pi / 65536 apart, so the nearest is at most pi / 65536, about 4.8e-5, from the
  // angle. Sine and cosine change no faster than the angle, so that bounds their error too; the
  // extra 1e-6 covers float rounding.
  const double half_step = kPi / 65536 + 1e-6;
  for (float angle = -10.0f; angle <= 10.0f; angle += 0.0137f) {
    float s, c;
    LookupSinCos(angle, &s, &c);
    EXPECT_NEAR(s, std::sin(angle), half_step) << angle;
    EXPECT_NEAR(c, std::cos(angle), half_step) << angle;
  }
  // 10.0 lies 0.22 of a step below entry 104304 mod 65536, so it reads that entry rather than the exact value.
  float s, c;
  LookupSinCos(10.0f, &s, &c);
  EXPECT_NEAR(s, std::sin(104304 * 2 * kPi / 65536), 2e-6);
  // The entry lies 0.22 * 9.6e-5, about 2.1e-5, past 10.0, which shifts the sine by about 1.8e-5.
  // That gap shows the table was read.
  EXPECT_GT(std::fabs(s - std::sin(10.0)), 1e-5);
  LookupSinCos(10.5f, &s, &c);
  EXPECT_EQ(s, static_cast<float>(std::sin(10.5)));
  EXPECT_EQ(c, static_cast<float>(std::cos(10.5)));
}

TEST(WideArithmetic, WorkedValues) {
  // 10^20 / 3 = 33333333333333333333, which keeps only its low 64 bits.
  const auto ten_to_20 = static_cast<unsigned __int128>(10'000'000'000u) * 10'000'000'000u;
  // Operands are given low half first. 10^20 is 5 * 2^64 + 7766279631452241920, and the true
  // quotient less 2^64 is the value expected here.
  EXPECT_EQ(Divide128By64({static_cast<uint64_t>(ten_to_20), static_cast<uint64_t>(ten_to_20 >> 64)}, 3),
            14886589259623781717u);
  EXPECT_EQ(Divide128By64({5, 0}, 6), 0u);
  EXPECT_EQ(Divide128By64({5, 0}, 0), 0u);  // no trap
  const Uint128 square = Multiply64To128(~uint64_t{0}, ~uint64_t{0});
  EXPECT_EQ(square.high, 0xFFFFFFFFFFFFFFFEu);
  EXPECT_EQ(square.low, 1u);

  const uint32_t a[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  uint32_t product[4];
  // This overload works on 32-bit words, least significant first, so the square 2^128 - 2^65 + 1
  // appears as 1, 0, 0xFFFFFFFE, 0xFFFFFFFF.
  Multiply64To128(a, a, product);
  EXPECT_EQ(product[0], 1u);
  EXPECT_EQ(product[1], 0u);
  EXPECT_EQ(product[2], 0xFFFFFFFEu);
  EXPECT_EQ(product[3], 0xFFFFFFFFu);
  const uint32_t dividend[4] = {0x63100000, 0x6BC75E2D, 5, 0};  // 10^20
  const uint32_t three[2] = {3, 0};
  uint32_t quotient[2];
  Divide128By64(dividend, three, quotient);
  EXPECT_EQ(quotient[0] | uint64_t{quotient[1]} << 32, 14886589259623781717u);
  const uint64_t value = 1234567890123;
  EXPECT_EQ(Uint64Mod(&value, 10), 3u);
}

TEST(WideArithmetic, AgreesWithTheCompilersIntegersOnRandomOperands) {
  std::mt19937_64 random{7};
  for (int i = 0; i < 20000; ++i) {
    const uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
    const auto wide = static_cast<unsigned __int128>(a) * b;
    const Uint128 product = Multiply64To128(a, b);
    ASSERT_EQ(product.low, static_cast<uint64_t>(wide));
    ASSERT_EQ(product.high, static_cast<uint64_t>(wide >> 64));
    // Setting the lowest bit keeps the divisor from being 0, for which the built-in division below
    // is undefined.
    const uint64_t divisor = (random() >> (random() % 64)) | 1;
    const unsigned __int128 dividend = static_cast<unsigned __int128>(random()) << 64 | random();
    ASSERT_EQ(Divide128By64({static_cast<uint64_t>(dividend), static_cast<uint64_t>(dividend >> 64)}, divisor),
              static_cast<uint64_t>(dividend / divisor));
  }
}

// Points are row vectors multiplied from the left, so the offsets go in the fourth row.
Matrix4 Translation(float x, float y, float z) {
  Matrix4 m;
  (void)SetMatrixIdentity(&m);  // writes its output, read below
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

TEST(Matrix, ProductAppliesTheLeftOperandFirstAndMayOverwriteIt) {
  Matrix4 scale{};
  scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2;
  scale.m[3][3] = 1;
  Matrix4 m = Translation(1, 0, 0);
  // writes its output, read below
  (void)MultiplyMatrixFloat(&m, m, scale);  // translate, then scale
  Vector3 p;
  (void)TransformVector3(&p, {1, 0, 0}, m);  // writes its output, read below
  // x = 1 moves to 2 and then doubles to 4. Scaling first would give 1 * 2 + 1 = 3.
  EXPECT_EQ(p.x, 4.0f);
  (void)TransformVector3NoTranslate(&p, {1, 0, 0}, m);  // writes its output, read below
  EXPECT_EQ(p.x, 2.0f);
  (void)MultiplyMatrixFloat(nullptr, m, scale);  // always 0: no crash, nothing written
  (void)TransposeMatrixFloat(&m, m);             // writes its output, read below
  EXPECT_EQ(m.m[0][3], 2.0f);
  EXPECT_EQ(m.m[3][0], 0.0f);
}

TEST(Matrix, InverseUndoesARandomMatrixAndRefusesASingularOne) {
  std::mt19937 random{3};
  std::uniform_real_distribution<double> value{-3, 3};
  for (int round = 0; round < 50; ++round) {
    Matrix4D m, inverse, product;
    for (auto& row : m.m) {
      for (double& v : row) v = value(random);
    }
    ASSERT_EQ(InvertMatrixDouble(&inverse, m), 0);
    (void)MultiplyMatrixDouble(&product, m, inverse);  // writes its output, read below
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(product.m[r][c], r == c ? 1 : 0, 1e-9);
    }
    Matrix4 f, f_inverse, f_product;
    (void)MatrixDoubleToFloat(&f, m);  // writes its output, read below
    Matrix4D back;
    (void)MatrixFloatToDouble(&back, f);  // writes its output, read below
    ASSERT_EQ(back.m[3][1], static_cast<double>(static_cast<float>(m.m[3][1])));
    ASSERT_EQ(InvertMatrixFloat(&f_inverse, f), 0);
    (void)MultiplyMatrixFloat(&f_product, f, f_inverse);  // writes its output, read below
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(f_product.m[r][c], r == c ? 1 : 0, 1e-3);
    }
  }
  // The output starts with recognisable contents so the byte comparison can show that a refused
  // inversion leaves it untouched.
  Matrix4 out = Translation(7, 7, 7);
  const Matrix4 before = out;
  EXPECT_EQ(InvertMatrixFloat(&out, Matrix4{}), -1);
  EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
  Matrix4 identity, inverse;
  (void)SetMatrixIdentity(&identity);  // writes its output, read below
  ASSERT_EQ(InvertMatrixFloat(&inverse, identity), 0);
  // Comparing bytes is stricter than comparing values: a -0.0 in the inverse would equal 0.0 but
  // has a different sign bit.
  EXPECT_EQ(std::memcmp(&inverse, &identity, sizeof inverse), 0);
}

TEST(Matrix, ViewAndProjectionBuilders) {
  // Looking from z = -5 at the origin: no rotation, and the eye moves to the origin.
  Matrix4D view;
  (void)MakeLookAtMatrixDouble(&view, {0, 0, -5}, {0, 0, 0}, {0, 1, 0});  // writes its output, read below
  Vector3D p;
  double w;
  (void)TransformVector4Double(&p, &w, {1, 2, 0}, 1, view);  // writes its output, read below
  EXPECT_DOUBLE_EQ(p.x, 1);
  EXPECT_DOUBLE_EQ(p.y, 2);
  EXPECT_DOUBLE_EQ(p.z, 5);
  EXPECT_DOUBLE_EQ(w, 1);

  // Before any screen size, a negative aspect means 0.75.
  Matrix4D ortho, perspective;
  ASSERT_EQ(MakeOrthoMatrixDouble(&ortho, 480, 1, 101, -1), 0);
  // With height 480 and aspect 0.75 the width is 480 / 0.75 = 640, and the scale maps that width
  // onto -1 to 1.
  EXPECT_DOUBLE_EQ(ortho.m[0][0], 2 / 640.0);
  EXPECT_DOUBLE_EQ(ortho.m[1][1], 2 / 480.0);
  (void)TransformVector4Double(&p, &w, {0, 0, 101}, 1, ortho);  // writes its output, read below
  EXPECT_DOUBLE_EQ(p.z, 1);
  ASSERT_EQ(MakePerspectiveFovMatrixDouble(&perspective, kPi / 2, 1, 100, -1), 0);
  EXPECT_DOUBLE_EQ(perspective.m[1][1], 1 / std::tan(kPi / 4));
  EXPECT_DOUBLE_EQ(perspective.m[0][0], perspective.m[1][1] * 0.75);
  for (const double z : {1.0, 100.0}) {
    (void)TransformVector4Double(&p, &w, {0, 0, z}, 1, perspective);  // writes its output, read below
    // Depth reaches its 0 to 1 range only after division by w: the near plane at 1 gives 0, the
    // far plane at 100 gives 1.
    EXPECT_NEAR(p.z / w, z == 1 ? 0 : 1, 1e-12);
  }
  (void)SetProjectionScreenSize(800, 400);  // always 0
  EXPECT_EQ(MakeOrthoMatrixDouble(&ortho, 400, 1, 101, -1), 0);
  // A screen of 800 by 400 replaces the default with 400 / 800 = 0.5, so a height of 400 gives a
  // width of 800.
  EXPECT_DOUBLE_EQ(ortho.m[0][0], 2 / 800.0);

  EXPECT_EQ(MakeOrthoMatrixDouble(&ortho, 480, 1, 1.00005, 1), -1);
  EXPECT_EQ(MakePerspectiveFovMatrixDouble(&perspective, 1, 1, 1.00005, 1), -1);
  EXPECT_EQ(MakePerspectiveFovMatrixDouble(&perspective, 0, 1, 100, 1), -1);

  Matrix4D viewport;
  // writes its output, read below
  (void)MakeViewportMatrixDouble(&viewport, 10, 20, 640, 480);
  (void)TransformVector4Double(&p, &w, {1, 1, 0.5}, 1, viewport);
  // The first two arguments act as the centre: x is 10 + 640 / 2 = 330. The y axis flips, giving
  // 20 - 480 / 2 = -220.
  EXPECT_DOUBLE_EQ(p.x, 330);
  EXPECT_DOUBLE_EQ(p.y, -220);
}

TEST(Vector, ZeroVectorsAndPlanes) {
  const Vector3 n = NormalizeVector3(0, 0, 0);
  // A zero vector has no direction, so the float version returns -1 in the components checked
  // instead of dividing by a zero length.
  EXPECT_EQ(n.x, -1.0f);
  EXPECT_EQ(n.z, -1.0f);
  EXPECT_EQ(GetVector3Length(0, 0, 0), 0.0f);
  EXPECT_EQ(GetVector3Length(3, 4, 0), 5.0f);
  EXPECT_EQ(NormalizeVector3(0, 3, 4).y, 0.6f);
  EXPECT_EQ(DotVector3({1, 2, 3}, {4, 5, 6}), 32.0f);
  Vector3D d;
  (void)NormalizeVector3Double(&d, {0, 0, 0});  // writes its output, read below
  EXPECT_FALSE(std::isfinite(d.x));
  (void)CrossVector3Double(&d, {1, 0, 0}, {0, 1, 0});  // writes its output, read below
  EXPECT_EQ(d.z, 1.0);
  (void)SubVector3Double(&d, {5, 7, 9}, {1, 2, 3});  // writes its output, read below
  EXPECT_EQ(d.x, 4.0);
  EXPECT_EQ(d.y, 5.0);
  EXPECT_EQ(d.z, 6.0);
  PlaneD plane;
  (void)MakePlaneDouble(&plane, {1, 1, 1}, {0, 0, 0});  // writes its output, read below
  EXPECT_EQ(plane.a, -1.0);
  EXPECT_EQ(plane.d, -1.0);
  (void)MakePlaneDouble(&plane, {0, 0, 3}, {0, 0, 2});  // writes its output, read below
  EXPECT_EQ(plane.c, 1.0);
  // The second argument is the normal. (0, 0, 2) is first scaled to length 1, then d = -(1 * 3).
  EXPECT_EQ(plane.d, -3.0);
}

TEST(Numeric, TruncatesTowardZeroAndNeverInvokesUndefinedConversions) {
  // The inputs straddle the limits: 2147483647.9 still fits once its fraction is cut, while
  // 2147483648.0 does not. Values that cannot fit, NaN included, yield INT32_MIN.
  const struct {
    double in;
    int out;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {-0.5, 0},
               {2147483647.9, 2147483647},
               {-2147483648.9, -2147483648},
               {2147483648.0, INT32_MIN},
               {std::nan(""), INT32_MIN},
               {1e300, INT32_MIN}};
  for (const auto& [in, out] : cases) EXPECT_EQ(TruncateDoubleToInt(in), out) << in;
  // A double has 53 bits of precision, so the literal itself already rounds to -9007199254740992
  // before the call.
  EXPECT_EQ(DoubleToInt64(-9007199254740993.0), -9007199254740992);
  EXPECT_EQ(DoubleToInt64(1e19), INT64_MIN);
  const double four[4] = {1.5, -1.5, 7.99, -0.1};
  int out[4];
  DoubleToInt4(four, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(out[3], 0);
  const float four_f[4] = {3.7f, -3.7f, 0, 100.5f};
  FloatToInt4(four_f, out);
  EXPECT_EQ(out[1], -3);
  EXPECT_EQ(out[3], 100);
  // Each wrapper at a point whose value is known exactly or by a constant.
  EXPECT_EQ(SqrtFloat(2), static_cast<float>(std::numbers::sqrt2));
  EXPECT_EQ(SqrtDouble(2.25), 1.5);
  EXPECT_EQ(PowFloat(2, 10), 1024.0f);
  EXPECT_EQ(PowFloat(4, 0.5f), 2.0f);
  EXPECT_EQ(ExpFloat(1), static_cast<float>(std::numbers::e));
  EXPECT_EQ(AcosFloat(-1), static_cast<float>(std::numbers::pi));
  EXPECT_DOUBLE_EQ(Atan2Double(1, -1), 3 * std::numbers::pi / 4);
  EXPECT_EQ(Log10Double(1000), 3.0);
  double sine = 0, cosine = 0;
  SinCosExactDouble(std::numbers::pi / 6, &sine, &cosine);
  EXPECT_DOUBLE_EQ(sine, 0.5);
  EXPECT_DOUBLE_EQ(cosine, std::numbers::sqrt3 / 2);
}

TEST(ByteMemory, MoveHandlesOverlapAndFillEndsOnBytes) {
  unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source and destination overlap by five bytes. A plain ascending byte copy would read bytes it
  // had just written and spread the first 1 over the whole range.
  MemMove(bytes + 1, bytes, 6);
  EXPECT_EQ(std::memcmp(bytes, "\x01\x01\x02\x03\x04\x05\x06\x08", 8), 0);
  MemMove(bytes, bytes + 1, 6);
  EXPECT_EQ(std::memcmp(bytes, "\x01\x02\x03\x04\x05\x06\x06\x08", 8), 0);
  unsigned char fill[9];
  std::memset(fill, 0xEE, sizeof fill);
  // Starts one byte in and runs for seven, so the guard bytes at both ends reveal a write rounded
  // up to whole words.
  MemFill(fill + 1, 0x5A, 7);
  EXPECT_EQ(std::memcmp(fill, "\xEE\x5A\x5A\x5A\x5A\x5A\x5A\x5A\xEE", 9), 0);
  uint32_t words[3] = {};
  // The count is in 32-bit words, not bytes: 2 fills words[0] and words[1] and leaves words[2] at
  // 0.
  MemFill32(words, 0xDEADBEEF, 2);
  EXPECT_EQ(words[1], 0xDEADBEEFu);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(MemCompareBytes("abc", "abc", 3), 0);
  EXPECT_NE(MemCompareBytes("abc", "abd", 3), 0);
}

// Each starting word joins the upper halves of two successive steps of x = 69069 * x + 1. With
// seed 0 the steps begin 0, 1, so word 0 is 0; x is then 69070 and word 1 is 65536 + 7257 = 72793.
TEST(MersenneTwister, FirstBlockAgreesWithPythonsGeneratorFromTheSameState) {
  // The 1998 seeding is written out again here; the renewal and tempering are those of Python's own generator,
  // which renews a state whose read position is at its end before its first draw.
  const std::string expected = test::RunPython(R"(
import random
M = 0xFFFFFFFF
def block(seed):
    mt, x = [], seed
    for _ in range(624):
        mt.append((x & 0xFFFF0000) | (((69069 * x + 1) & M) >> 16))
        x = (69069 * ((69069 * x + 1) & M) + 1) & M
    generator = random.Random()
    generator.setstate((3, tuple(mt) + (624,), None))
    return [generator.getrandbits(32) for _ in range(624)]
for seed in (4357, 0, 0xFFFFFFFF):
    print(' '.join(map(str, block(seed))))
)");
  std::istringstream lines{expected};
  // The seeds must keep the order of the Python loop, because the expected words are read from one
  // continuous stream.
  for (const uint32_t seed : {4357u, 0u, 0xFFFFFFFFu}) {
    SeedRandomMT(seed);
    const MersenneTwister& g = GetRandomMT();
    // Seeding already fills the whole output block, and position 0 means none of it has been
    // drawn.
    EXPECT_EQ(g.position, 0);
    EXPECT_EQ(g.seeded, 1);
    for (int i = 0; i < MersenneTwister::kWords; ++i) {
      uint32_t want = 0;
      lines >> want;
      ASSERT_EQ(g.output[i], want) << "seed " << seed << " word " << i;
    }
  }
}

}  // namespace
}  // namespace ReZev
