/*
 * Checks the in-place scrambling of a byte range, its one-byte check sum, and what happens when
 * that sum is wrong. Expected bytes come from a Python model that shares no code with the C++
 * side. Scrambling is an XOR with seeded draws, so a second call with equal keys and range gives
 * the plain bytes back, and the sum covers the plain bytes. A failed check ends the process, so
 * those tests run it in a child through EXPECT_EXIT and then look at the files it left.
 */
#include "game/foundation/data_scramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "game/foundation/globals.h"
#include "game/shell/input_state.h"
#include "game/shell/settings.h"
#include "game/shell/start_up.h"
#include "game/state/screen_state.h"
#include "support/files.h"

namespace {

// The stated generator and passes, written again in Python.
constexpr char kModel[] = R"(
def passes(data, start, end, keys):
    for key, stride in zip(keys, (1, 2, 5)):
        state = key
        for i in range(start, end, stride):
            state = (state * 214013 + 2531011) % 2**32
            data[i] ^= ((state >> 16) & 0x7FFF) >> 12
    return data
for start, end, keys, data in CASES:
    print(passes(bytearray(data), start, end, keys).hex())
)";

// Bytes from start up to but not including end are scrambled, with one pass for each key. The
// model's zip stops at the shorter list, so two keys give the strides 1 and 2 and no pass with 5.
struct ScrambleCase {
  int32_t start, end;
  std::vector<uint8_t> keys;
};

// Repeatable bytes, so that input and expectation can be built apart from each other. 37 is odd,
// so 256 bytes in a row all differ; i = 7 gives 270, stored as 14.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  return bytes;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 15]};
  return text;
}

TEST(ScrambleAndCheckData, AgreesWithAnIndependentModelOfTheGenerator) {
  // A zero among other keys is still a pass, seeded with 0. In 17..18 all three passes visit just
  // byte 17, where the first draw from seed 4 is 51, which the shift by 12 turns into 0.
  const std::vector<ScrambleCase> cases = {
      {0, 300, {0x5A, 0xC3, 0x07}}, {20, 301, {1, 0, 255}}, {3, 64, {0x80}}, {0, 100, {9, 200}}, {17, 18, {4, 4, 4}},
  };
  std::ostringstream script;
  script << "CASES = [";
  for (const auto& c : cases) {
    script << '(' << c.start << ',' << c.end << ",[";
    for (const uint8_t key : c.keys) script << int{key} << ',';
    script << "],bytes.fromhex('" << Hex(Pattern(320)) << "')),";
  }
  script << "]\n" << kModel;
  std::istringstream expected{test::RunPython(script.str())};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = Pattern(320);
    uint8_t check = 0xEE;
    ScrambleAndCheckData(bytes, c.start, c.end, static_cast<int32_t>(c.keys.size()), c.keys, kCheckNone, &check, "x");
    std::string line;
    expected >> line;
    EXPECT_EQ(Hex(bytes), line) << c.start << ".." << c.end << " with " << c.keys.size() << " keys";
    EXPECT_EQ(check, 0xEE);  // No sum without a check mode.
    // A draw has 15 bits and loses 12, leaving 0 to 7, so the upper five bits of a byte never
    // change.
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i] & 0xF8, Pattern(320)[i] & 0xF8) << i;
  }
}

TEST(ScrambleAndCheckData, TheSameCallUnscramblesAndTheStoredSumVerifies) {
  const std::vector<uint8_t> plain = Pattern(1000);
  std::vector<uint8_t> bytes = plain;
  const std::array<uint8_t, 3> keys = {0x12, 0x34, 0x56};
  uint8_t check = 0;
  ScrambleAndCheckData(bytes, 20, 1000, 3, keys, kCheckStore, &check, "Game.dat");
  uint32_t sum = 0;
  for (size_t i = 20; i < 1000; ++i) sum += plain[i];
  EXPECT_EQ(check, static_cast<uint8_t>(sum));  // The sum of the plain bytes, taken before scrambling.
  EXPECT_NE(bytes, plain);

  ScrambleAndCheckData(bytes, 20, 1000, 3, keys, kCheckNone, &check, "Game.dat");
  EXPECT_EQ(bytes, plain);
  ScrambleAndCheckData(bytes, 20, 1000, 0, {}, kCheckVerify, &check, "Game.dat");  // Returns: the sum matches.
  // Two changes that cancel in the sum are not noticed.
  bytes[30] += 1;
  // Byte 30 went from 97 to 98 and byte 40 goes from 211 to 210, so the total stays the same.
  bytes[40] -= 1;
  ScrambleAndCheckData(bytes, 20, 1000, 0, {}, kCheckVerify, &check, "Game.dat");
}

TEST(ScrambleAndCheckData, ZeroKeysSkipEverythingAndEmptyRangesSumToZero) {
  std::vector<uint8_t> bytes = Pattern(64);
  const std::array<uint8_t, 3> zero_keys = {0, 0, 0};
  uint8_t check = 0x77;
  // Three keys that are all zero end the call before the sum, so check keeps 0x77. A key count of
  // 0 is different: the sum is still handled, which the verifying calls rely on.
  ScrambleAndCheckData(bytes, 0, 64, 3, zero_keys, kCheckStore, &check, "x");
  EXPECT_EQ(bytes, Pattern(64));
  EXPECT_EQ(check, 0x77);

  ScrambleAndCheckData(bytes, 40, 10, 3, std::array<uint8_t, 3>{1, 2, 3}, kCheckStore, &check, "x");
  EXPECT_EQ(bytes, Pattern(64));
  EXPECT_EQ(check, 0);
  ScrambleAndCheckData(bytes, 40, 10, 0, {}, kCheckVerify, &check, "x");  // 0 matches the empty sum.

  // A range past the buffer's end is cut at the end.
  ScrambleAndCheckData(bytes, 60, 1 << 30, 1, std::array<uint8_t, 1>{9}, kCheckStore, &check, "x");
  // Bytes 60 to 63 are inside the cut range and may change, so the comparison stops before them.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60), std::vector<uint8_t>(Pattern(60)));
}

// A save of more than 2 GiB: its range lies beyond the 32-bit positions. The pages of the buffer are never touched
// but for the range.
TEST(ScrambleAndCheckData, ARangeBeyondTwoGibibytesIsScrambledAsAnyOther) {
  // The range runs from 2^31 - 8 to 2^31 + 56, so a position kept in a signed 32-bit integer would
  // overflow after eight bytes.
  constexpr int64_t kStart = (int64_t{1} << 31) - 8;
  constexpr int64_t kLength = 64;
  const size_t size = static_cast<size_t>(kStart + kLength);
  // Plain new leaves the bytes unset; std::make_unique would zero them and so touch all 2 GiB.
  const std::unique_ptr<uint8_t[]> huge{new uint8_t[size]};
  const std::span<uint8_t> buffer{huge.get(), size};
  const std::vector<uint8_t> plain = Pattern(kLength);
  std::copy(plain.begin(), plain.end(), buffer.begin() + kStart);
  const std::array<uint8_t, 3> keys = {1, 2, 3};

  // The draws depend on the distance from the start, not on the position, so the same bytes at 0
  // give the expected result and sum.
  std::vector<uint8_t> small = plain;
  uint8_t small_check = 0;
  ScrambleAndCheckData(small, 0, kLength, 3, keys, kCheckStore, &small_check, "x");
  uint8_t check = 0;
  ScrambleAndCheckData(buffer, kStart, kStart + kLength, 3, keys, kCheckStore, &check, "x");
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + kStart, buffer.end()), small);
  EXPECT_EQ(check, small_check);

  // One call unscrambles first and verifies after, as the stored sum is that of the plain bytes.
  ScrambleAndCheckData(buffer, kStart, kStart + kLength, 3, keys, kCheckVerify, &check, "x");
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + kStart, buffer.end()), plain);
}

TEST(ScrambleAndCheckData, TheGeneratorIsLeftWhereTheLastPassLeftIt) {
  std::vector<uint8_t> bytes(11);
  uint8_t check = 0;
  ScrambleAndCheckData(bytes, 0, 11, 3, std::array<uint8_t, 3>{1, 2, 3}, kCheckNone, &check, "x");
  const int32_t next = DrawScrambleGenerator();
  // The stride-5 pass seeded with 3 visited positions 0, 5 and 10: the fourth draw from 3 comes next.
  SeedScrambleGenerator(3);
  for (int i = 0; i < 3; ++i) (void)DrawScrambleGenerator();  // The three positions visited.
  EXPECT_EQ(next, DrawScrambleGenerator());
}

class ScrambleCheckFailure : public testing::Test {
 protected:
  void FailOn(const std::string& file) {
    test::WriteFile(file, "damaged");
    // These bytes add up to 29300, whose low byte is 116, so verifying against 0 fails.
    std::vector<uint8_t> bytes = Pattern(40);
    uint8_t check = 0;
    ScrambleAndCheckData(bytes, 0, 40, 0, {}, kCheckVerify, &check, file);
  }
};

TEST_F(ScrambleCheckFailure, WhileLoadingRenamesLogsAndEndsWithCodeOne) {
  g_GameSettings.message_language = 1;
  // No screen to show it on yet: a message box (whose text goes to stderr too) tells the player.
  EXPECT_EXIT(FailOn("Map001.mps"), testing::ExitedWithCode(1),
              "Error: The file Map001.mps may be corrupted or missing. The file has been renamed.");
  // The child process has ended, but its renamed file and its log stay on disk for these checks.
  EXPECT_FALSE(std::filesystem::exists("Map001.mps"));
  EXPECT_EQ(test::ReadText("Map001.mps.broken"), "damaged");
  EXPECT_EQ(test::ReadText("Game_ErrorLog.txt"),
            "The file Map001.mps may be corrupted or missing. The file has been renamed.\r\n--------------------\r\n");
}

TEST_F(ScrambleCheckFailure, WhileTheGameRunsGoesThroughTheErrorScreen) {
  g_GameSettings.message_language = 0;
  g_ScreenState.scene_number = kSceneFrameLoop;
  g_InputState.confirm_pressed = true;
  GameFolderPath = (std::filesystem::current_path() / "").string();
  EXPECT_EXIT(FailOn(GameFolderPath + "Save01.sav"), testing::ExitedWithCode(1), "");
  EXPECT_EQ(test::ReadText("Save01.sav.broken"), "damaged");
  EXPECT_EQ(test::ReadText("Game_ErrorLog.txt"),
            "ファイル Save01.sav が改竄されたか、破損している可能性があります。\r\nファイル名を変更しました。\r\n"
            "\r\n\r\n--------------------\r\n");
}

TEST_F(ScrambleCheckFailure, AnEarlierBrokenTwinGetsOneMoreX) {
  test::WriteFile("Save01.sav.broken", "first");
  test::WriteFile("Save01.sav.brokenx", "second");
  // The names .broken, .brokenx and .brokenxx are tried until one is free, so no earlier damaged
  // file is overwritten.
  EXPECT_EXIT(FailOn("Save01.sav"), testing::ExitedWithCode(1), "");
  EXPECT_EQ(test::ReadText("Save01.sav.broken"), "first");
  EXPECT_EQ(test::ReadText("Save01.sav.brokenx"), "second");
  EXPECT_EQ(test::ReadText("Save01.sav.brokenxx"), "damaged");
}

TEST_F(ScrambleCheckFailure, AFileThatCannotBeRenamedStillEnds) {
  std::vector<uint8_t> bytes = Pattern(8);
  uint8_t check = 0;
  // Nothing exists at this path, so the rename has to fail. The 8 bytes add up to 1124, low byte
  // 100, which differs from 0.
  EXPECT_EXIT(ScrambleAndCheckData(bytes, 0, 8, 0, {}, kCheckVerify, &check, "Data/inside/an/archive.dat"),
              testing::ExitedWithCode(1), "");
}

}  // namespace
