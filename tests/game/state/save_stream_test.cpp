/*
 * Checks the save stream at byte level: typed values go through a counting pass, then a write pass
 * into a buffer, and come back through reads. The expected bytes are packed by Python, so a
 * mistake shared by the stream's writing and reading still shows. One fixed sample feeds the
 * layout, round-trip and truncation tests. The others cover texts stored in a code page and
 * corrupt counts, where a failed read sets read_error and gives an empty or zero value.
 */
#include "game/state/save_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/shell/settings.h"
#include "support/files.h"

namespace {

std::vector<std::byte> Bytes(const std::string& text) {
  std::vector<std::byte> bytes(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return bytes;
}

// Python's struct module packs the expected bytes.
std::vector<std::byte> Packed(const std::string& python_expression) {
  // sys.stdout.buffer takes raw bytes; print would encode text and add a newline.
  return Bytes(test::RunPython("import sys,struct\nsys.stdout.buffer.write(" + python_expression + ")\n"));
}

// The count and write passes must make the same calls in the same order, because the count fixes
// the size of the buffer. 0.25 is exact in binary, so the float can be compared for equality after
// the round trip.
void WriteSample(SaveStream& stream) {
  stream.WriteI8(-2);
  stream.WriteI16(-300);
  stream.WriteI32(-70000);
  stream.WriteU32(0xDEADBEEF);
  stream.WriteF32(0.25f);
  stream.WriteText("地図");
  stream.WriteI32List({7, -1});
  stream.WriteTextList({"", "ab"});
}

// '<' means little-endian without padding, so the five numbers take 1 + 2 + 4 + 4 + 4 = 15 bytes.
// The text takes 4 + 6, its length counting bytes and not characters, the number list 12 and the
// text list 14: 51 in total.
constexpr const char* kSampleBytes =
    "struct.pack('<bhiIf', -2, -300, -70000, 0xDEADBEEF, 0.25)"
    " + struct.pack('<i', 6) + '地図'.encode()"
    " + struct.pack('<iii', 2, 7, -1)"
    " + struct.pack('<iii', 2, 0, 2) + b'ab'";

TEST(SaveStream, CountPassMeasuresWhatTheWritePassWritesLittleEndian) {
  SaveStream stream;
  stream.BeginCountPass();
  WriteSample(stream);
  EXPECT_TRUE(stream.buffer.empty());
  const size_t counted = stream.position;

  stream.BeginWritePass();
  EXPECT_EQ(stream.buffer.size(), counted);
  WriteSample(stream);
  EXPECT_EQ(stream.position, counted);
  EXPECT_EQ(stream.size, counted);
  EXPECT_EQ(stream.buffer, Packed(kSampleBytes));
}

TEST(SaveStream, ReadsBackWhatItWrote) {
  SaveStream stream;
  stream.BeginCountPass();
  WriteSample(stream);
  stream.BeginWritePass();
  WriteSample(stream);
  stream.BeginRead(stream.buffer, kSaveFormatVersion, true);

  EXPECT_EQ(stream.ReadI8(), -2);
  EXPECT_EQ(stream.ReadI16(), -300);
  EXPECT_EQ(stream.ReadI32(), -70000);
  EXPECT_EQ(stream.ReadU32(), 0xDEADBEEFu);
  EXPECT_EQ(stream.ReadF32(), 0.25f);
  EXPECT_EQ(stream.ReadText(), "地図");
  EXPECT_EQ(stream.ReadI32List(), (std::vector<int32_t>{7, -1}));
  EXPECT_EQ(stream.ReadTextList(), (std::vector<std::string>{"", "ab"}));
  EXPECT_FALSE(stream.read_error);
  EXPECT_EQ(stream.Remaining(), 0u);
}

TEST(SaveStream, CodePageTextsKeepTheirMarkerBlocksAndOldSavesGetThreeByteMarkers) {
  g_GameSettings.charset_index = 0;  // Japanese: code page 932.
  // A block whose argument byte is a lead byte of the code page, then a letter, and an escaped backslash: in their
  // old two-byte form in a save before version 125, in their current form from then on.
  const auto want = Packed("'地'.encode() + b'\\x01\\x03\\x07\\x82' + b'O\\x01\\x02\\x01' + '図'.encode()");
  // 0x82 followed by 'O' (0x4F) is also one valid character in code page 932, so a conversion
  // running straight across the block would swallow the letter.
  for (const auto& [version, blocks] :
       {std::pair<int16_t, const char*>{124, "b'\\x01\\x07\\x82O\\x01\\x01'"},
        std::pair<int16_t, const char*>{125, "b'\\x01\\x03\\x07\\x82O\\x01\\x02\\x01'"}}) {
    // The length prefix counts the stored bytes, 10 for version 124 and 12 for 125, while the
    // UTF-8 result has 14.
    const auto saved = Packed("(lambda t: struct.pack('<i', len(t)) + t)('地'.encode('cp932') + " +
                              std::string{blocks} + " + '図'.encode('cp932'))");
    SaveStream stream;
    stream.BeginRead(saved, version, /*texts_are_utf8=*/false);
    EXPECT_EQ(stream.ReadText(), std::string(reinterpret_cast<const char*>(want.data()), want.size())) << version;
  }
}

TEST(SaveStream, EveryCutShortReadSetsTheErrorAndYieldsNothing) {
  const auto whole = Packed(kSampleBytes);
  // Stops one byte short of the whole sample, which would read without an error.
  for (size_t length = 0; length < whole.size(); ++length) {
    SaveStream stream;
    stream.BeginRead({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)}, kSaveFormatVersion, true);
    (void)stream.ReadI8();
    (void)stream.ReadI16();
    (void)stream.ReadI32();
    (void)stream.ReadU32();
    (void)stream.ReadF32();
    (void)stream.ReadText();
    (void)stream.ReadI32List();
    const auto texts = stream.ReadTextList();
    EXPECT_TRUE(stream.read_error) << length;
    // The empty first text can be complete before the cut reaches 'ab', so one entry may remain.
    EXPECT_LE(texts.size(), 1u) << length;
    // Once failed, the stream gives zero even where bytes would be left.
    EXPECT_EQ(stream.ReadI8(), 0) << length;
  }
}

TEST(SaveStream, RefusesCountsAndLengthsThatTheRestCannotHold) {
  const std::vector<std::string> cases = {
      "struct.pack('<i', -1)",                 // negative text length
      "struct.pack('<i', 5) + b'abcd'",        // text longer than the rest
      "struct.pack('<i', 0x40000001) + b'x'",  // a count whose byte size overflows 32 bits
  };
  // The same bytes are read as a text and as a number list. As a list count, 5 would need 20 bytes
  // where 4 are left, and 0x40000001 entries of 4 bytes make 0x100000004, which is just 4 in 32
  // bits.
  for (const auto& bytes : cases) {
    SaveStream stream;
    stream.BeginRead(Packed(bytes), kSaveFormatVersion, true);
    EXPECT_EQ(stream.ReadText(), "") << bytes;
    EXPECT_TRUE(stream.read_error) << bytes;

    stream.BeginRead(Packed(bytes), kSaveFormatVersion, true);
    EXPECT_TRUE(stream.ReadI32List().empty()) << bytes;
    EXPECT_TRUE(stream.read_error) << bytes;
  }
}

}  // namespace
