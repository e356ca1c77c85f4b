/*
 * Checks the archive decoders against streams built by hand and blocks coded by a separate Python
 * packer. Hand-made LZ tokens get their header from LZStream, while packed blocks come from
 * RunPacker. DecodeLZ and DecodeHuffman call a decoder twice, first with an empty output to learn
 * the size, then with a buffer of just that size. The CRC and Base64 results are compared with
 * those of Python's own modules.
 */
#include "library/archive/archive_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "support/files.h"
#include "support/paths.h"

namespace ReZev {
namespace {

using Buffer = std::vector<uint8_t>;

// The nine header bytes are the decoded size, the encoded size and the escape value. The encoded
// size counts the header itself, so one token byte gives 10.
Buffer LZStream(uint32_t decoded, uint8_t escape, const Buffer& tokens) {
  Buffer out(9);
  const uint32_t encoded = static_cast<uint32_t>(tokens.size() + 9);
  std::memcpy(out.data(), &decoded, 4);
  std::memcpy(out.data() + 4, &encoded, 4);
  out[8] = escape;
  out.insert(out.end(), tokens.begin(), tokens.end());
  return out;
}

// A refusal at either call comes back as the single byte 0xEE, so no case here may expect that
// byte as real output. A size of 0 returns before the second call, since an empty output would
// only ask for the size again.
Buffer DecodeLZ(const Buffer& stream) {
  const int64_t size = DecodeArchiveLZ(stream, {});
  if (size < 0) return {0xEE};
  Buffer out(static_cast<size_t>(size));
  if (size > 0 && DecodeArchiveLZ(stream, out) != size) return {0xEE};
  return out;
}

TEST(ArchiveLZ, DecodesEachTokenForm) {
  struct Case {
    const char* what;
    Buffer tokens;
    Buffer expected;
  };
  const Buffer abcdef{'a', 'b', 'c', 'd', 'e', 'f'};
  Buffer run70(70, 'z');
  // 0x31 is above the escape value, so it counts as 0x30: length 6 + 4 = 10 at distance 1, which
  // with the literal 0x41 makes eleven bytes.
  Buffer eleven_a(11, 0x41);
  const Case cases[] = {
      {"an escaped escape", {0x10, 0x10}, {0x10}},
      // c = 0x11 > E, so c' = 0x10: length 2 + 4, a one-byte distance of 6.
      {"a match past the escape value", {'a', 'b', 'c', 'd', 'e', 'f', 0x10, 0x11, 0x05}, {}},
      // c' = 0x0C: length 1, extended by 0x02 << 5 to 65, plus 4; distance 1: a run of the last byte.
      {"an extended length", {'z', 0x10, 0x0C, 0x02, 0x00}, run70},
      {"a run of distance 1", {0x41, 0x10, 0x31, 0x00}, eleven_a},
  };
  for (const auto& [what, tokens, expected] : cases) {
    Buffer want = expected;
    // An empty expectation stands for "abcdef" written twice, the result of the match case.
    if (want.empty()) {
      want = abcdef;
      want.insert(want.end(), abcdef.begin(), abcdef.end());
    }
    EXPECT_EQ(DecodeLZ(LZStream(static_cast<uint32_t>(want.size()), 0x10, tokens)), want) << what;
  }
  // A stream of the header alone decodes to nothing and still tells its size.
  EXPECT_EQ(DecodeArchiveLZ(LZStream(0, 0x10, {}), {}), 0);
}

TEST(ArchiveLZ, RefusesStreamsThatReachOutsideTheirBuffers) {
  struct Bad {
    const char* what;
    Buffer stream;
  };
  const Bad cases[] = {
      {"a distance before the start", LZStream(8, 0x10, {'a', 0x10, 0x20, 0x05})},
      {"more output than declared", LZStream(2, 0x10, {'a', 'b', 'c'})},
      {"less output than declared", LZStream(9, 0x10, {'a'})},
      {"a token cut short", LZStream(5, 0x10, {'a', 0x10, 0x04})},
      {"the unused distance size", LZStream(5, 0x10, {'a', 0x10, 0x03, 0, 0, 0})},
      {"an encoded size beyond the input",
       [] {
         auto s = LZStream(1, 0x10, {'a'});
         // Raises the low byte of the encoded size from 10 to 200 while the stream stays 10 bytes
         // long.
         s[4] = 200;
         return s;
       }()},
      {"a size no stream of that length can make", LZStream(4000000, 0x10, {'a'})},
  };
  for (const auto& [what, stream] : cases) EXPECT_EQ(DecodeLZ(stream), Buffer{0xEE}) << what;
}

// The function name is pasted into the script, so it must be one in archive_packer that takes
// bytes and returns bytes.
Buffer RunPacker(const std::string& function, const Buffer& input) {
  const test::TempFolder folder;
  const auto in = folder.Path() / "in.bin";
  const auto out = folder.Path() / "out.bin";
  test::WriteFile(in, std::as_bytes(std::span{input}));
  test::RunPython("import sys\nsys.path.insert(0, '" + test::SourcePath("tests/support").string() +
                  "')\nimport archive_packer as p\nopen('" + out.string() + "', 'wb').write(p." + function + "(open('" +
                  in.string() + "', 'rb').read()))\n");
  const auto bytes = test::ReadFile(out);
  return {reinterpret_cast<const uint8_t*>(bytes.data()),
          reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size()};
}

Buffer DecodeHuffman(const Buffer& block) {
  const int64_t size = DecodeArchiveHuffman(block, {});
  if (size < 0) return {0xEE};
  Buffer out(static_cast<size_t>(size));
  if (size > 0 && DecodeArchiveHuffman(block, out) != size) return {0xEE};
  return out;
}

TEST(ArchiveHuffman, DecodesWhatAnIndependentWriterCodes) {
  std::mt19937 random{9};
  Buffer skewed(50000);
  // About six bytes in seven fall in 0 to 4, which gives those short codes and the rest long ones.
  for (auto& b : skewed) b = static_cast<uint8_t>(random() % 7 == 0 ? random() : random() % 5);
  Buffer uniform(256 * 40);
  for (size_t i = 0; i < uniform.size(); ++i) uniform[i] = static_cast<uint8_t>(i);
  // Byte k taken 2^k times: codes far longer than the lookup table, decoded through its bit-by-bit tail.
  Buffer geometric;
  for (int k = 0; k <= 16; ++k) geometric.insert(geometric.end(), size_t{1} << k, static_cast<uint8_t>(k));
  std::shuffle(geometric.begin(), geometric.end(), random);
  // The last three inputs hold one distinct byte value, the edge case where a code has nothing to
  // tell apart.
  for (const Buffer& input : {skewed, uniform, geometric, Buffer{'x'}, Buffer(17, 'q'), Buffer(18, 'q')}) {
    const auto block = RunPacker("huffman_encode", input);
    EXPECT_EQ(DecodeHuffman(block), input) << input.size();
  }
  // Equal weights give every byte an 8-bit code: 256 distinct bytes take 256 coded bytes.
  const auto block = RunPacker("huffman_encode", Buffer(uniform.begin(), uniform.begin() + 256));
  EXPECT_EQ(DecodeHuffman(block), Buffer(uniform.begin(), uniform.begin() + 256));
}

TEST(ArchiveHuffman, ACutBlockFailsInsteadOfReadingOn) {
  Buffer input(4000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * i % 251);
  const auto block = RunPacker("huffman_encode", input);
  for (const size_t cut : {size_t{0}, size_t{10}, block.size() / 2, block.size() - 1}) {
    EXPECT_EQ(DecodeHuffman(Buffer(block.begin(), block.begin() + static_cast<ptrdiff_t>(cut))), Buffer{0xEE}) << cut;
  }
  Buffer small(10);
  // The block declares 4000 bytes. The output must be non-empty here, because an empty one asks
  // for the size instead of decoding.
  EXPECT_EQ(DecodeArchiveHuffman(block, small), -1) << "an output of the wrong size";
}

TEST(ArchiveLZ, DecodesWhatAnIndependentWriterCodes) {
  Buffer text;
  // The lines repeat after 97 of them, which is 10 * 26 + 87 * 27 = 2609 bytes, farther back than
  // a one-byte distance reaches.
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "line " + std::to_string(i % 97) + " of the sample text\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  text.insert(text.end(), 10000, 0);  // Long runs take the extended length and overlapping copies.
  EXPECT_EQ(DecodeLZ(RunPacker("lz_encode", text)), text);
}

TEST(ArchiveCRC32, AgreesWithZlib) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  const auto expected = test::RunPython("import zlib\nprint(zlib.crc32(b'" + text + "'))\n");
  // Python's print ends its number with a newline, hence the one added here.
  EXPECT_EQ(std::to_string(ComputeCRC32({reinterpret_cast<const uint8_t*>(text.data()), text.size()})) + "\n",
            expected);
  EXPECT_EQ(ComputeCRC32({}), 0u);
}

TEST(Base64Blob, DecodesInPlaceWhatPythonEncodes) {
  for (const size_t count : {0, 1, 2, 3, 100, 101}) {
    Buffer data(count);
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(i * 37 + 5);
    std::string hex;
    // Each byte is spelled as a \x escape, so quotes, backslashes and control bytes survive inside
    // the Python literal.
    for (const uint8_t b : data) hex += "\\x" + std::string{"0123456789abcdef"[b >> 4]} + "0123456789abcdef"[b & 15];
    // Count bytes and data encoded apart, each without padding.
    auto text = test::RunPython("import base64, struct\nd = b'" + hex +
                                "'\nprint((base64.b64encode(struct.pack('<I', len(d))).decode()[:6] + "
                                "base64.b64encode(d).decode().rstrip('=')), end='')\n");
    EXPECT_EQ(DecodeBase64Blob(text, nullptr, 0), static_cast<int64_t>(count));
    // Four count bytes make six Base64 characters without padding, so those six are enough to tell
    // the size.
    EXPECT_EQ(DecodeBase64Blob({text.data(), 6}, nullptr, 0), static_cast<int64_t>(count)) << "six characters";
    // Decoding in place overwrites the text, so the cut-short check below needs its own copy.
    const std::string intact = text;
    EXPECT_EQ(DecodeBase64Blob(text, text.data(), text.size()), static_cast<int64_t>(count));
    EXPECT_EQ(Buffer(text.begin(), text.begin() + static_cast<ptrdiff_t>(count)), data) << count;
    // With no data, the last character belongs to the count, so the cut would test something else.
    // For one byte the text has 6 + 2 characters, and 7 must fail.
    if (count > 0) {
      EXPECT_EQ(DecodeBase64Blob({intact.data(), intact.size() - 1}, text.data(), text.size()), -1);
    }
  }
}

}  // namespace
}  // namespace ReZev
