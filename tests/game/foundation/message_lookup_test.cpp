/*
 * Checks the lookup that turns a Japanese key into the text for the current language, in a UTF-8
 * and a UTF-16 form, and then the table of rows behind it. The language is a process-wide setting,
 * so each fixture test sets it before its first lookup. Results are pointers into a ring of slots
 * that belongs to the calling thread, which is why several tests compare addresses as well as
 * text. The catalogue test walks the rows directly and guards the agreement between format strings
 * and the values callers pass.
 */
#include "game/foundation/message_lookup.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/foundation/message_catalogue.h"
#include "game/foundation/text_conversion.h"
#include "game/shell/settings.h"

namespace {

class MessageLookup : public testing::Test {
 protected:
  // Goes through SetMessageLanguage instead of writing the field, because one test changes the
  // language while another thread is looking messages up.
  void SetLanguage(int32_t language) { SetMessageLanguage(language); }
};

// Some rows give the key back unchanged in English, such as the arrows, so equal texts there do
// not mean that the lookup failed. A missing row would show as "<ERROR STRING>".
TEST_F(MessageLookup, GivesTheKeyInJapaneseAndTheRowsEnglishInEnglish) {
  struct Case {
    std::u16string_view key;
    std::string_view english;
  };
  const Case cases[] = {
      {u"Meiryo", "MS Gothic"},
      {u"書き込みエラー", "Writing Error"},
      {u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。",
       "Unable to write to %s\r\nPlease check access permissions."},
      {u"←", "←"},
      {u"↓", "↓"},
      {u"公式サイトのURLには接続できません", "公式サイトのURLには接続できません"},
      {u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。",
       "[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"},
      {u"【テストプレイ専用エラー】", "[Display Error]"},
      {u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです",
       "DB Initialization: Cannot initialized Data Number %d"},
      // The picture list's source kinds.
      {u"ファイル:", "File:"},
      {u"文字列:", "String:"},
      {u"ウィンドウ:", "Window:"},
      // The marks of the test-play title's load gauge.
      {u"■", "@"},
      {u"★", "*"},
      {u"# PictureWatch=> %d <%s>", "# PictureWatch=> %d <%s>"},
      {u"ボタン15", "Button 15"},
      {u"エラー：\\cE[の「]」が見つかりません", "ERROR: Cannot find \\cE of ]"},
      {u"エラー：\\wE[の「]」が見つかりません", "ERROR: Cannot find \\E of ]"},
      {u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています",
       "[%s] ERROR: Non-existant Type Number  %d is being read."},
  };
  SetLanguage(0);
  for (const auto& [key, english] : cases) {
    EXPECT_STREQ(GetLocalizedText(key), WideToUtf8(key));
    // EXPECT_STREQ has no form for char16_t strings, so the wide results are compared as views.
    EXPECT_EQ(std::u16string_view{GetLocalizedTextW(key)}, key);
  }
  SetLanguage(1);
  for (const auto& [key, english] : cases) {
    EXPECT_EQ(std::string_view{GetLocalizedText(key)}, english) << WideToUtf8(key);
    // The copy into std::string supplies the terminator that a string_view does not promise.
    EXPECT_STREQ(WideToUtf8(GetLocalizedTextW(key)), std::string{english}.c_str());
  }
}

// Rows whose English used to say something else than the Japanese: each now names its values in the same order.
TEST_F(MessageLookup, EnglishTextsSayWhatTheJapaneseSays) {
  SetLanguage(1);
  EXPECT_STREQ(GetLocalizedText(u"編集されたゲームデータのバージョンよりGame."
                                u"exeのバージョンの方が\r\n古いため、クラッシュする可能性があります。\r\n"
                                u"その場合は新しいGame.exeを使用してください。\r\n\r\nゲームデータのバージョン:%"
                                u"s\r\nGame.exeのバージョン:%s"),
               "Game.exe version is older than the game data. \r\nYou should use the new Game.exe.\r\n\r\n"
               "Game data version : %s\r\nGame.exe version : %s");
  EXPECT_STREQ(GetLocalizedText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"),
               "[%s] ERROR: Reading Type  %d, data number  %d, which does not exist.");
  EXPECT_STREQ(
      GetLocalizedText(u"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"),
      "Error: the following variables are unsecured, please increase the size of prepared variable %d to %d");
  EXPECT_STREQ(GetLocalizedText(
                   u"実行ファイルの場所に「 GuruGuruSMF4.dll 」が見つかりませんでした。\r\nMIDI再生なしで起動します。"),
               "Unable to find [GuruGuruSMF4.dll]. \r\nStarting without MIDI playback.");
  EXPECT_STREQ(GetLocalizedText(u"音声ファイル読み込みエラー  BGSにMIDIが設定されています"),
               "Sound File Read Error  MIDI set as BGS");
  EXPECT_STREQ(GetLocalizedText(u"ERROR -1番目以下のデータを読みに行っています"),
               "ERROR: Reading data number -1 or below");
  EXPECT_STREQ(GetLocalizedText(u"行 %d 】"), "Line %d] ");
  // The data-update screen's lines, one each.
  EXPECT_STREQ(GetLocalizedText(u"・マップファイル"), "- Map File");
  EXPECT_STREQ(GetLocalizedText(u"・タイルセット設定"), "- Tile Setting");
  EXPECT_STREQ(GetLocalizedText(u"・ユーザデータベース・システムデータベース"), "- User Database / System Database");
  EXPECT_STREQ(GetLocalizedText(u"・コモンイベント"), "- Common Event");
  EXPECT_TRUE(std::string_view{GetLocalizedText(u"【注意】テストプレイ時はShiftを押しながらF11で全画面化になります（【"
                                                u"非テストプレイ時】ならF11だけで全画面化です！）")}
                  .find("F11") != std::string_view::npos);
}

TEST_F(MessageLookup, AKeyThatDiffersInAnyCodeUnitHasNoRow) {
  SetLanguage(1);
  // Keys match as a whole, without trimming or folding: one trailing space or a bare LF is enough
  // to miss.
  for (const std::u16string_view key :
       {u"%sに書き込めませんでした。\nアクセス権限などをご確認下さい。",  // LF for CR LF
        u"コモン%d/",                                                     // full-width
        u"書き込みエラー ", u"", u"not a message"}) {
    EXPECT_STREQ(GetLocalizedText(key), "<ERROR STRING>");
    EXPECT_EQ(std::u16string_view{GetLocalizedTextW(key)}, u"<ERROR STRING>");
  }
}

// Thirty slots are in use per thread: the first result and the 29 after it fill them, and the next
// found message takes the first slot again. A caller that needs a text for longer has to copy it.
TEST_F(MessageLookup, AResultLastsThroughTwentyNineFoundMessages) {
  SetLanguage(1);
  const char* first = GetLocalizedText(u"ボタン1");
  std::vector<const char*> between;
  for (int i = 2; i <= 15; ++i) {
    // Fourteen lookups, for buttons 2 to 15, so the last of them sits at between[13].
    between.push_back(GetLocalizedText(u"ボタン" + std::u16string{Utf8ToWide(std::to_string(i))}));
    (void)GetLocalizedText(u"no such row");  // Uses no slot.
  }
  // Fifteen more make 29. Looking the same key up again still takes a new slot each time.
  for (int i = 16; i <= 30; ++i) between.push_back(GetLocalizedText(u"Meiryo"));
  ASSERT_EQ(between.size(), 29u);
  EXPECT_STREQ(first, "Button 1");
  EXPECT_STREQ(between[0], "Button 2");
  EXPECT_STREQ(between[13], "Button 15");
  const char* thirty_first = GetLocalizedText(u"エラー");
  // Compares addresses, not text: the old pointer now reads "Error", while its neighbour still
  // reads "Button 2".
  EXPECT_EQ(thirty_first, first);  // The same slot, overwritten.
  EXPECT_STREQ(first, "Error");
  EXPECT_STREQ(between[0], "Button 2");
}

// The narrow and the wide lookup are both asked after each change, since neither may keep
// answering from the previous language.
TEST_F(MessageLookup, EachLookupRebuildsForANewLanguageAtItsOwnNextCall) {
  SetLanguage(1);
  EXPECT_STREQ(GetLocalizedText(u"確認"), "Confirm");
  EXPECT_STREQ(WideToUtf8(GetLocalizedTextW(u"確認")), "Confirm");
  SetLanguage(0);
  EXPECT_STREQ(GetLocalizedText(u"確認"), "確認");
  EXPECT_EQ(std::u16string_view{GetLocalizedTextW(u"確認")}, u"確認");
  // 2 is neither of the languages used above, and even a key that has a row then gives the error
  // text.
  SetLanguage(2);
  EXPECT_STREQ(GetLocalizedText(u"確認"), "<ERROR STRING>");
  EXPECT_EQ(std::u16string_view{GetLocalizedTextW(u"確認")}, u"<ERROR STRING>");
  SetLanguage(1);
  EXPECT_STREQ(GetLocalizedText(u"確認"), "Confirm");
}

TEST_F(MessageLookup, AnotherThreadsLookupsLeaveThisThreadsResultsAlone) {
  SetLanguage(1);
  const char* mine = GetLocalizedText(u"確認");
  std::thread worker{[] {
    // A hundred lookups would go round a shared ring of thirty slots more than three times and
    // overwrite the text held here.
    for (int i = 0; i < 100; ++i) (void)GetLocalizedText(u"ファイル %s のダウンロードに失敗しました");  // Slots only.
  }};
  worker.join();
  EXPECT_STREQ(mine, "Confirm");
}

TEST_F(MessageLookup, TheLanguageChangesWhileTheDownloadWorkerLooksMessagesUp) {
  // Under the thread checker a plain write of the setting beside the worker's reads is a race.
  std::thread worker{[] {
    for (int i = 0; i < 2000; ++i) {
      const std::string_view text = GetLocalizedText(u"確認");
      // Either language is a correct answer, as the switch may fall before or after the lookup.
      // The error text or a mixture would mean that the worker saw a table in the middle of a
      // change.
      ASSERT_TRUE(text == "Confirm" || text == "確認") << text;
    }
  }};
  for (int i = 0; i < 2000; ++i) SetLanguage(i % 2);
  worker.join();
  // Leaves English set whatever the loop count, and the next line confirms that the setter writes
  // the shared settings field.
  SetLanguage(1);
  EXPECT_EQ(g_GameSettings.message_language, 1);
}

// Callers pass the values that the Japanese names, so an English text may take only a leading part of them, of the
// same kinds and in the same order.
TEST(MessageCatalogue, KeysAreUniqueAndEnglishTakesALeadingPartOfTheValues) {
  // Group 1 is the size prefix and group 2 the conversion letter; flags, width and precision are
  // matched but not kept. "ll" has to stand before "l", or "%lld" would be read as "l" followed by
  // the letter "l".
  static const std::regex kConversion{"%[-+ #0-9.]*(I64|I32|ll|l|h|I|w)?([a-zA-Z%])"};
  auto values = [](std::u16string_view text) {
    std::vector<std::string> kinds;
    const std::string utf8 = WideToUtf8(text);
    for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), kConversion); it != std::sregex_iterator(); ++it) {
      // "%%" prints a percent sign and takes no value. Of the others, "%I64d" is recorded as
      // "I64d" and "%-.2i" as "i".
      if ((*it)[2] != "%") kinds.push_back((*it)[1].str() + (*it)[2].str());
    }
    return kinds;
  };
  std::set<std::u16string_view> keys;
  for (const MessageRow& row : MessageCatalogue()) {
    EXPECT_TRUE(keys.insert(row.japanese).second) << WideToUtf8(row.japanese);
    EXPECT_FALSE(row.english.empty()) << WideToUtf8(row.japanese);
    const auto japanese = values(row.japanese);
    const auto english = values(row.english);
    // Has to stop the test on failure: std::equal below walks the Japanese list for the length of
    // the English one and would run past its end.
    ASSERT_LE(english.size(), japanese.size()) << WideToUtf8(row.english);
    EXPECT_TRUE(std::equal(english.begin(), english.end(), japanese.begin())) << WideToUtf8(row.english);
  }
  // Every message the game shows: the SoundFont and Japanese font notices, the picture list's "String:" and "Window:"
  // and the title's "★" among them.
  EXPECT_EQ(keys.size(), 356u);
}

}  // namespace
