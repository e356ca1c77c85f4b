#include "platform/system/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace platform {
namespace {

TEST(CodePageDecoder, DecodesWholeSingleCharactersOnly) {
  CodePageDecoder japanese{932};
  ASSERT_TRUE(japanese.Ok());
  const uint8_t a[] = {0x82, 0xA0};
  EXPECT_EQ(japanese.DecodeOne(a), u'あ');
  const uint8_t lead_alone[] = {0x82};
  EXPECT_FALSE(japanese.DecodeOne(lead_alone));
  const uint8_t two[] = {'a', 'b'};
  EXPECT_FALSE(japanese.DecodeOne(two));
  const uint8_t bad_second[] = {0x82, 0x20};
  EXPECT_FALSE(japanese.DecodeOne(bad_second));
  EXPECT_EQ(japanese.DecodeOne(a), u'あ');  // A refused input leaves nothing behind.
  const uint8_t vendor[] = {0xA0};          // Defined by the Windows code page, not by every converter.
  EXPECT_EQ(japanese.DecodeOne(vendor), u'\xF8F0');

  CodePageDecoder western{1252};
  const uint8_t unlettered[] = {0x81};  // The Windows code page reads it as the C1 control of that number.
  EXPECT_EQ(western.DecodeOne(unlettered), u'\x0081');
  const uint8_t euro[] = {0x80};
  EXPECT_EQ(western.DecodeOne(euro), u'€');

  CodePageDecoder unknown{1000};
  EXPECT_FALSE(unknown.Ok());
  EXPECT_FALSE(unknown.DecodeOne(two));
  EXPECT_EQ(OemCodePage(), 932);
}

}  // namespace
}  // namespace platform
