#include "game/foundation/message_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/foundation/message_lookup.h"
#include "game/shell/settings.h"

namespace {

TEST(FormatMessage, FillsLookedUpFormatsWithTheLibrarysOwnConversions) {
  g_GameSettings.message_language = 1;
  // %I64d takes a 64-bit value here, whatever the C library would make of it.
  EXPECT_EQ(
      FormatMessage(GetLocalizedText(u"FPS[描画%d=%I64d.%I64dms<%s>/内部%d]ﾏｳｽX%d Y%d/ｽﾌﾟﾗｲﾄ%d枚 [(%d.%dk)Ev処理]=%s"),
                    60, int64_t{16}, int64_t{6}, "High", 60, 10, 20, 300, 1, 5, "busy"),
      "FPS[Screen60=16.6ms<High>/Inner60]MouseX10 Y20/Sprite300 [(1.5k)Ev time]=busy");
  EXPECT_EQ(FormatMessage(GetLocalizedText(u"■V%d-%.2i:%5d(%s)"), 1, 3, 42, "hp"), "* V1-03:   42(hp)");
  g_GameSettings.message_language = 0;
  EXPECT_EQ(FormatMessage(GetLocalizedText(u"ファイル %s のダウンロードに失敗しました"), "a.zip"),
            "ファイル a.zip のダウンロードに失敗しました");
  // Two English texts carry a space flag, which a string ignores and a number shows as its sign's place.
  g_GameSettings.message_language = 1;
  EXPECT_EQ(
      FormatMessage(GetLocalizedText(u"次の文字がキャッシュできませんでした。サイズを小さくしてください =>　文字「%s」 "
                                     u"フォントサイズ %d"),
                    "あ", 24),
      "The next character could not be cached => Character [あ] font size 24");
  EXPECT_EQ(FormatMessage(GetLocalizedText(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"), 7, 100, 200),
            "[ERROR] Number of divisions of the pictures 7 is greater than or equal to 10,000!  > W100 H200 ");
  // An English text that shows fewer values than the caller gives.
  g_GameSettings.message_language = 1;
  EXPECT_EQ(FormatMessage(GetLocalizedText(u"■ファイル %s (分割 %d,%d)が見つかりません\n"), "x.png", 2, 3),
            "File Read Error");
}

TEST(FormatMessage, GrowsForLongResults) {
  const std::string long_value(5000, 'v');
  EXPECT_EQ(FormatMessage("[%s]", long_value.c_str()), "[" + long_value + "]");
  EXPECT_EQ(FormatMessage("%S", u"wide"), "wide");
  // A character of several bytes that misses the first buffer by a byte or two is not lost: the text grows.
  for (const size_t length : {508u, 509u, 510u}) {
    const std::string value(length, 'v');
    EXPECT_EQ(FormatMessage("%s」", value.c_str()), value + "」") << length;
  }
}

}  // namespace
