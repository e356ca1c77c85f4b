#include "library/sound/sound_loop_file.h"

#include <gtest/gtest.h>

#include <string>

#include "decoder_fixture.h"
#include "support/files.h"

namespace {

// The side file's text in `encoding`, written by Python, with an optional byte-order mark.
test::Bytes Encoded(const std::string& text, const std::string& encoding, const std::string& mark = "b''") {
  test::RunPython("open('side.txt', 'wb').write(" + mark + " + '''" + text + "'''.encode('" + encoding + "'))");
  return test::ReadFile("side.txt");
}

TEST(LoopSideFile, ReadsTheAreaInEveryEncoding) {
  const std::string text = "LOOPSTART=44100\r\nLOOPLENGTH=88200\r\n";
  const test::Bytes files[] = {
      Encoded(text, "utf-16-le", "b'\\xff\\xfe'"),
      Encoded(text, "utf-16-be", "b'\\xfe\\xff'"),
      Encoded(text, "utf-8", "b'\\xef\\xbb\\xbf'"),
      Encoded(text, "shift_jis"),
      // "キ" is 0x83 0x4C in Shift-JIS: a reader of bytes would take its second byte for the first "L".
      Encoded("\u30ad LOOPSTART=44100 LOOPEND=132300", "shift_jis"),
  };
  for (const auto& file : files) {
    const auto area = ReZev::ParseLoopSideText(file);
    ASSERT_TRUE(area) << test::ToText(file);
    EXPECT_EQ(area->start, 44100);
    EXPECT_EQ(area->end, 132300);
  }
}

TEST(LoopSideFile, NamesNoAreaUnlessTheTextIsWhole) {
  const char* cases[] = {
      "LOOPSTART=100\nLOOPEND=50",  // start not below the end
      "LOOPSTART=100\nLOOPEND=100",
      "Loop LOOPSTART=1 LOOPEND=9",    // the first "L" begins something else
      "LOOPSTART 100 LOOPEND=200",     // no "=" after the start
      "LOOPSTART=100 LOOPFINISH=200",  // the next "L" is no end keyword
      "LOOPSTART=100",
      "LOOPSTART=",
      "",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(ReZev::ParseLoopSideText(test::ToBytes(text))) << text;
  }
}

TEST(LoopSideFile, NumbersPastThirtyTwoBitsAreHeldAtTheLimit) {
  // A digit run is read as the library's 32-bit decimal reader reads it: held at 2147483647, never wrapped round.
  struct Case {
    const char* text;
    int64_t start, end;
  };
  const Case cases[] = {
      {"LOOPSTART=4294967396\nLOOPLENGTH=100", 2147483647, 2147483747},  // 2^32 + 100 is not 100
      {"LOOPSTART=10\nLOOPEND=99999999999", 10, 2147483647},
      {"LOOPSTART=0002147483647\nLOOPLENGTH=1", 2147483647, 2147483648},  // leading zeros are no overflow
  };
  for (const auto& [text, start, end] : cases) {
    const auto area = ReZev::ParseLoopSideText(test::ToBytes(text));
    ASSERT_TRUE(area) << text;
    EXPECT_EQ(area->start, start) << text;
    EXPECT_EQ(area->end, end) << text;
  }
}

TEST(LoopSideFile, SitsBesideTheSoundInPlaceOfItsExtension) {
  EXPECT_EQ(ReZev::LoopSideFilePath(u"BGM/field.theme.ogg"), u"BGM/field.theme_loop.txt");
  EXPECT_EQ(ReZev::LoopSideFilePath(u"BGM/field"), u"BGM/field_loop.txt");

  test::WriteFile("field_loop.txt", "LOOPSTART=10\nLOOPEND=2000\n");
  const auto area = ReZev::ReadLoopSideFile(u"field.ogg");
  ASSERT_TRUE(area);
  EXPECT_EQ(area->start, 10);
  EXPECT_EQ(area->end, 2000);
  EXPECT_FALSE(ReZev::ReadLoopSideFile(u"battle.ogg"));
}

TEST(RiffWaveImage, IsAWaveFileThatReadersAgreeOn) {
  ReZev::WAVEFORMATEX format{1, 2, 22050, 88200, 4, 16, 0};
  test::Bytes pcm(4000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::byte(i * 7);
  const auto image = ReZev::BuildRiffWaveImage(format, pcm);
  EXPECT_EQ(image.size(), pcm.size() + 18 + 28);
  test::WriteFile("built.wav", image);
  EXPECT_EQ(test::RunPython(R"(
import wave
w = wave.open('built.wav')
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), end='')
open('frames.raw', 'wb').write(w.readframes(w.getnframes()))
)"),
            "2 2 22050 1000");
  EXPECT_EQ(test::ReadFile("frames.raw"), pcm);
  sound_test::OpenedSound sound{test::Bytes(image.begin(), image.end())};
  ASSERT_TRUE(sound.Ok());
  EXPECT_EQ(sound.ReadAll(), pcm);
}

}  // namespace
