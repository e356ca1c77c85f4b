#include "game/foundation/random.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "library/base/clock.h"
#include "support/files.h"

namespace {

TEST(GetRandomValue, FollowsTheMinimalStandardFromOne) {
  (void)GetRandomValue(kRandomSet, 1);  // Seeding draws nothing.
  EXPECT_EQ(GetRandomValue(kRandomDraw, 0), 16807u);
  EXPECT_EQ(GetRandomValue(kRandomDraw, 0), 282475249u);
  EXPECT_EQ(GetRandomValue(kRandomDraw, 0), 1622650073u);
  EXPECT_EQ(GetRandomValue(kRandomRead, 0), 1622650073u);
  EXPECT_EQ(GetRandomValue(7, 0), 1622650073u);  // Any other mode only reads.
}

// Every draw from these states lands above the limit at least once, so each result is a redraw.
TEST(GetRandomValue, RedrawsAboveTwoBillionLikeAnIndependentModel) {
  const std::vector<uint32_t> seeds = {1, 2, 123456789, 2000000000, 2147483646, 4294967295u};
  std::ostringstream script;
  script << "M=2147483647\nfor s in [";
  for (const uint32_t seed : seeds) script << seed << ',';
  script << "]:\n  out=[]\n  for _ in range(50):\n    s=s*16807%M\n    while s>2000000000: s=s*16807%M\n"
            "    out.append(s)\n  print(' '.join(map(str,out)))\n";
  std::istringstream expected{test::RunPython(script.str())};
  for (const uint32_t seed : seeds) {
    (void)GetRandomValue(kRandomSet, static_cast<int32_t>(seed));  // Seeding draws nothing.
    for (int draw = 0; draw < 50; ++draw) {
      uint32_t value = 0;
      expected >> value;
      ASSERT_EQ(GetRandomValue(kRandomDraw, 0), value) << seed << " draw " << draw;
      ASSERT_LE(value, 2000000000u);
    }
  }
}

TEST(GetRandomValue, AZeroStateReseedsFromTheMillisecondClock) {
  const auto before = static_cast<uint32_t>(ReZev::GetMilliSecondCounter());
  const uint32_t seeded = GetRandomValue(kRandomSet, 0);
  const auto after = static_cast<uint32_t>(ReZev::GetMilliSecondCounter());
  EXPECT_GE(seeded, before);
  EXPECT_LE(seeded, after);
  // The modulus itself steps to 0, which reseeds as well.
  (void)GetRandomValue(kRandomSet, 2147483647);  // Seeding draws nothing.
  const uint32_t reseeded = GetRandomValue(kRandomDraw, 0);
  EXPECT_GE(reseeded, before);
  EXPECT_LE(reseeded, static_cast<uint32_t>(ReZev::GetMilliSecondCounter()));
}

}  // namespace
