/*
 * Unpacks LZ, Huffman and base64 data and computes a CRC-32. The two archive decoders share a
 * contract: an empty output asks for the decoded size, otherwise the output must have exactly that
 * size, and -1 refuses the input. DecodeArchiveLZ alternates between literal runs and
 * escape-marked matches. DecodeArchiveHuffman reads byte weights from its header with
 * ArchiveReadBits, rebuilds the tree from them, then decodes through CodedBits, which takes bits
 * in the opposite order. No decoder keeps state between calls.
 */
#include "library/file/archive_decode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "library/base/byte_reader.h"

namespace ReZev {
namespace {

std::span<const std::byte> AsBytes(std::span<const uint8_t> bytes) { return std::as_bytes(bytes); }

// The longest match is 8195 bytes from a three-byte token: no stream grows by more than this factor.
constexpr uint64_t kLZMaxExpansion = 2732;

// encoded_size counts the header too, so the tokens take encoded_size less kArchiveLZHeaderSize
// bytes.
struct LZHeader {
  uint32_t decoded_size;
  uint32_t encoded_size;
  uint8_t escape;
};

bool ReadLZHeader(std::span<const uint8_t> input, LZHeader& header) {
  ByteReader in{AsBytes(input)};
  // A braced list is evaluated left to right, so the reads follow the order of the stream.
  header = {in.U32(), in.U32(), in.U8()};
  // The lower bound on encoded_size must come before the subtraction, which would wrap without it.
  // The product is taken in 64 bits: 10 token bytes may claim at most 27320 decoded bytes.
  return in.Ok() && header.encoded_size >= kArchiveLZHeaderSize && header.encoded_size <= input.size() &&
         header.decoded_size <= (uint64_t{header.encoded_size} - kArchiveLZHeaderSize) * kLZMaxExpansion;
}

// Repeats the last `distance` bytes; the chunks double so that short distances still copy in blocks.
void CopyMatch(uint8_t* out, size_t distance, size_t length) {
  const uint8_t* from = out - distance;
  if (distance >= length) {
    std::memcpy(out, from, length);
    return;
  }
  // With distance 3 and length 10 the copies are 3, 6 and 1 bytes, all from the same source.
  // Before each copy `done` is a multiple of distance, which keeps the pattern in phase, and the
  // source ends no later than the destination starts, as memcpy requires.
  size_t chunk = distance;
  size_t done = 0;
  while (done + chunk < length) {
    std::memcpy(out + done, from, chunk);
    done += chunk;
    chunk *= 2;
  }
  std::memcpy(out + done, from, length - done);
}

// Huffman tree: leaves 0-255 for the byte values, inner nodes 256-510, root 510.
constexpr int kLeafCount = 256;
// Joining 256 leaves into one tree takes 255 inner nodes, so the last node made is the root.
constexpr int kNodeCount = 511;
constexpr int kRoot = 510;
constexpr int kTableBits = 9;

struct HuffmanTree {
  std::array<std::array<int16_t, 2>, kNodeCount> child;
  // For each 9-bit window (bit k = k-th next coded bit), the deepest node within it and the bits it takes.
  std::array<int16_t, 1 << kTableBits> table_node;
  std::array<uint8_t, 1 << kTableBits> table_bits;
};

// Each weight is stored as a difference from the one before, with a sign bit and 2 to 16 bits of
// magnitude. After a weight of 10, a set sign and magnitude 3 give 7. Sums wrap at 16 bits.
bool ReadHuffmanHeader(ArchiveBitReader& bits, uint64_t& decoded_size, std::array<uint64_t, kLeafCount>& weights) {
  decoded_size = ArchiveReadBits(bits, static_cast<int>(ArchiveReadBits(bits, 6)) + 1);
  ArchiveReadBits(bits, static_cast<int>(ArchiveReadBits(bits, 6)) + 1);  // Coded size: not needed.
  uint16_t previous = 0;
  for (int i = 0; i < kLeafCount; ++i) {
    const int width = (static_cast<int>(ArchiveReadBits(bits, 3)) + 1) * 2;
    const bool negative = ArchiveReadBits(bits, 1) != 0;
    const auto magnitude = static_cast<uint16_t>(ArchiveReadBits(bits, width));
    if (i == 0) {
      // The first weight has no predecessor; its sign bit is read but has no effect.
      previous = magnitude;
    } else {
      previous = static_cast<uint16_t>(negative ? previous - magnitude : previous + magnitude);
    }
    weights[i] = previous;
  }
  return bits.ok;
}

// Joins the two lightest parentless nodes until one is left. The codes follow from the weights
// alone, with bit 0 leading to the lighter child. A byte value of weight 0 still gets a leaf.
void BuildTree(const std::array<uint64_t, kLeafCount>& leaf_weights, HuffmanTree& tree) {
  std::array<uint64_t, kNodeCount> weight{};
  std::array<bool, kNodeCount> has_parent{};
  std::copy(leaf_weights.begin(), leaf_weights.end(), weight.begin());
  for (auto& pair : tree.child) pair = {-1, -1};
  for (int next = kLeafCount; next < kNodeCount; ++next) {
    int lightest = -1, second = -1;
    for (int i = 0; i < next; ++i) {
      if (has_parent[i]) continue;
      // Strict comparisons let the lower index win a tie. Another tie rule would give different
      // codes for the same weights.
      if (lightest < 0 || weight[i] < weight[lightest]) {
        second = lightest;
        lightest = i;
      } else if (second < 0 || weight[i] < weight[second]) {
        second = i;
      }
    }
    weight[next] = weight[lightest] + weight[second];
    tree.child[next] = {static_cast<int16_t>(lightest), static_cast<int16_t>(second)};
    has_parent[lightest] = has_parent[second] = true;
  }
  // A leaf with a two-bit code fills the 128 windows that share those two low bits. For a code
  // longer than nine bits the entry holds an inner node, from which the decoder walks on.
  for (int window = 0; window < (1 << kTableBits); ++window) {
    int node = kRoot;
    int used = 0;
    while (node >= kLeafCount && used < kTableBits) node = tree.child[node][(window >> used++) & 1];
    tree.table_node[window] = static_cast<int16_t>(node);
    tree.table_bits[window] = static_cast<uint8_t>(used);
  }
}

// Coded bits, least significant first, from a bounded buffer. Past the end it feeds zeros and counts the
// overrun, which the caller checks once.
class CodedBits {
 public:
  explicit CodedBits(std::span<const uint8_t> data) : data_{data} { Refill(); }

  uint32_t Peek() const { return static_cast<uint32_t>(buffer_); }
  void Drop(int count) {
    buffer_ >>= count;
    held_ -= count;
    used_ += static_cast<uint64_t>(count);
    // Refilling below 32 keeps Peek's 32 bits filled after every Drop.
    if (held_ < 32) Refill();
  }
  bool Overran() const { return used_ > uint64_t{data_.size()} * 8; }

 private:
  void Refill() {
    // At most 56 held bits leave room for a whole byte, so the shift loses nothing.
    while (held_ <= 56) {
      const uint64_t byte = next_ < data_.size() ? data_[next_] : 0;
      ++next_;
      buffer_ |= byte << held_;
      held_ += 8;
    }
  }

  std::span<const uint8_t> data_;
  size_t next_ = 0;
  uint64_t buffer_ = 0;
  int held_ = 0;
  uint64_t used_ = 0;
};

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet keep the value 0, the same as 'A'.
constexpr std::array<uint8_t, 256> MakeBase64Values() {
  std::array<uint8_t, 256> values{};
  for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
  return values;
}
constexpr auto kBase64Values = MakeBase64Values();

constexpr size_t kBase64CountChars = 6;

}  // namespace

int64_t DecodeArchiveLZ(std::span<const uint8_t> input, std::span<uint8_t> output) {
  LZHeader header;
  if (!ReadLZHeader(input, header)) return -1;
  // A size query looks at the header only; the tokens may still be refused when they are decoded.
  if (output.empty()) return header.decoded_size;
  if (output.size() != header.decoded_size) return -1;

  const auto tokens = input.subspan(kArchiveLZHeaderSize, header.encoded_size - kArchiveLZHeaderSize);
  ByteReader in{AsBytes(tokens)};
  const uint8_t escape = header.escape;
  size_t written = 0;
  while (in.Remaining() > 0) {
    // A run of literals up to the next escape byte, copied as one block.
    const auto* start = tokens.data() + in.Position();
    const auto* found = static_cast<const uint8_t*>(std::memchr(start, escape, in.Remaining()));
    const size_t run = found ? static_cast<size_t>(found - start) : in.Remaining();
    if (run > output.size() - written) return -1;
    std::memcpy(output.data() + written, in.Bytes(run).data(), run);
    written += run;
    if (in.Remaining() == 0) break;

    in.Skip(1);
    const uint8_t code = in.U8();
    if (!in.Ok()) return -1;
    // A doubled escape stands for one literal byte of that value.
    if (code == escape) {
      if (written == output.size()) return -1;
      output[written++] = escape;
      continue;
    }
    // Codes above the escape are shifted down by one, since the escape's own value is taken by the
    // literal. With escape 16, code 17 gives packed 16: length bits 2, no extra length byte, a
    // one-byte distance. A distance byte of 0 then repeats the last byte six times.
    const unsigned packed = code > escape ? code - 1u : code;
    size_t length = packed >> 3;
    if (packed & 4) length |= size_t{in.U8()} << 5;
    size_t distance = 0;
    switch (packed & 3) {
      case 0:
        distance = in.U8();
        break;
      case 1:
        distance = in.U16();
        break;
      case 2:
        distance = in.U16() | (size_t{in.U8()} << 16);
        break;
      default:
        return -1;  // Never written.
    }
    distance += 1;
    length += 4;
    // A match may reach back only into bytes already written and must fit in what is left of the
    // output.
    if (!in.Ok() || distance > written || length > output.size() - written) return -1;
    CopyMatch(output.data() + written, distance, length);
    written += length;
  }
  return written == output.size() ? static_cast<int64_t>(written) : -1;
}

// Takes the most significant bit of each byte first. Past the end it yields zero bits and clears
// `ok`, which it never sets again, so a caller can check once after many reads.
uint64_t ArchiveReadBits(ArchiveBitReader& reader, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    if (reader.byte_position >= reader.data.size()) {
      reader.ok = false;
      value <<= 1;
      continue;
    }
    const unsigned bit = (reader.data[reader.byte_position] >> (7 - reader.bit_position)) & 1u;
    value = (value << 1) | bit;
    if (++reader.bit_position == 8) {
      reader.bit_position = 0;
      ++reader.byte_position;
    }
  }
  return value;
}

int64_t DecodeArchiveHuffman(std::span<const uint8_t> input, std::span<uint8_t> output) {
  ArchiveBitReader header_bits{input};
  uint64_t decoded_size = 0;
  std::array<uint64_t, kLeafCount> weights;
  if (!ReadHuffmanHeader(header_bits, decoded_size, weights)) return -1;
  // The coded data starts on a whole byte: a header ending inside byte 40 puts it at byte 41.
  const uint64_t start = header_bits.byte_position + (header_bits.bit_position ? 1 : 0);
  const auto coded = input.subspan(std::min<uint64_t>(start, input.size()));
  // Every symbol takes at least one bit.
  if (decoded_size > uint64_t{coded.size()} * 8 || decoded_size > INT64_MAX) return -1;
  if (output.empty()) return static_cast<int64_t>(decoded_size);
  if (output.size() != decoded_size) return -1;

  HuffmanTree tree;
  BuildTree(weights, tree);
  CodedBits bits{coded};
  for (auto& out : output) {
    const uint32_t window = bits.Peek();
    int node = tree.table_node[window & ((1u << kTableBits) - 1)];
    bits.Drop(tree.table_bits[window & ((1u << kTableBits) - 1)]);
    // Runs only for codes longer than the table's nine bits.
    while (node >= kLeafCount) {
      node = tree.child[node][bits.Peek() & 1];
      bits.Drop(1);
    }
    out = static_cast<uint8_t>(node);
    if (bits.Overran()) return -1;
  }
  return static_cast<int64_t>(decoded_size);
}

// The common reflected CRC-32, one table step per byte; empty input gives 0.
uint32_t ComputeCRC32(std::span<const uint8_t> bytes) {
  static const auto kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
      table[i] = crc;
    }
    return table;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t byte : bytes) crc = (crc >> 8) ^ kTable[(crc ^ byte) & 0xFF];
  return crc ^ 0xFFFFFFFFu;
}

// The first six characters hold the byte count, lowest byte first, and the data follows. A null
// output asks for the count alone.
int64_t DecodeBase64Blob(std::span<const char> text, void* output, size_t output_size) {
  if (text.size() < kBase64CountChars) return -1;
  uint8_t v[kBase64CountChars];
  for (size_t i = 0; i < kBase64CountChars; ++i) v[i] = kBase64Values[static_cast<uint8_t>(text[i])];
  // The casts drop bits that belong to the neighbouring byte. "BQAAAA" gives values 1, 16, 0, 0,
  // 0, 0, so the lowest byte is 1 * 4 + 16 / 16 = 5 and the others are 0.
  const uint32_t count = uint32_t{static_cast<uint8_t>(v[0] * 4 + v[1] / 16)} |
                         uint32_t{static_cast<uint8_t>(v[1] * 16 + v[2] / 4)} << 8 |
                         uint32_t{static_cast<uint8_t>(v[2] * 64 + v[3])} << 16 |
                         uint32_t{static_cast<uint8_t>(v[4] * 4 + v[5] / 16)} << 24;
  if (!output) return count;
  // A rest of one byte takes two characters and a rest of two takes three, with no padding
  // required: a count of 5 needs 6 + 4 + 3 = 13.
  const uint64_t needed = kBase64CountChars + uint64_t{count} / 3 * 4 + (count % 3 ? count % 3 + 1 : 0);
  if (text.size() < needed || output_size < count) return -1;

  // Each group is read whole before its bytes are written, and output never overtakes input.
  auto* out = static_cast<uint8_t*>(output);
  size_t read = kBase64CountChars;
  auto value = [&](size_t at) { return uint32_t{kBase64Values[static_cast<uint8_t>(text[at])]}; };
  for (uint32_t group = 0; group < count / 3; ++group, read += 4) {
    const uint32_t bits = value(read) << 18 | value(read + 1) << 12 | value(read + 2) << 6 | value(read + 3);
    out[0] = static_cast<uint8_t>(bits >> 16);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits);
    out += 3;
  }
  if (count % 3 == 1) {
    const uint32_t bits = value(read) << 18 | value(read + 1) << 12;
    out[0] = static_cast<uint8_t>(bits >> 16);
  } else if (count % 3 == 2) {
    const uint32_t bits = value(read) << 18 | value(read + 1) << 12 | value(read + 2) << 6;
    out[0] = static_cast<uint8_t>(bits >> 16);
    out[1] = static_cast<uint8_t>(bits >> 8);
  }
  return count;
}

}  // namespace ReZev
