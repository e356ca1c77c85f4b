/*
 * Checks the Base64 encoder against Python's base64 module and the URL encoder against fixed
 * strings.
 */
#include "game/foundation/web_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support/files.h"

namespace {

TEST(EncodeBase64, AgreesWithPythonForEveryPaddingLength) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<uint8_t>(i * 73 + 5));
  std::istringstream expected{
      test::RunPython("import base64\nb=bytes((i*73+5)%256 for i in range(100))\n"
                      "for n in range(0,100,7): print(base64.b64encode(b[:n]).decode() or '-')\n")};
  // 7 leaves 1 when divided by 3, so lengths 0, 7, 14 need no, two and one padding signs.
  for (size_t n = 0; n < 100; n += 7) {
    std::string line;
    expected >> line;
    const std::string encoded = EncodeBase64(std::span<const uint8_t>{bytes}.first(n));
    // Python prints a dash for length 0 because >> skips blank lines, which would shift every
    // later comparison.
    EXPECT_EQ(encoded.empty() ? "-" : encoded, line) << n;
  }
  const uint8_t three[] = {1, 2, 3};
  EXPECT_EQ(EncodeBase64(three), "AQID");
}

TEST(UrlEncode, KeepsQueryPunctuationAndEscapesTheRest) {
  EXPECT_EQ(UrlEncode("a=b&c=d"), "a=b&c=d");
  EXPECT_EQ(UrlEncode("two words"), "two+words");
  EXPECT_EQ(UrlEncode("\xE3"), "%E3");
  // A literal plus becomes %2B, since a bare one already means a space.
  EXPECT_EQ(UrlEncode("*.-_~/+%"), "*.-_%7E%2F%2B%25");
  EXPECT_EQ(UrlEncode("あ"), "%E3%81%82");
}

}  // namespace
