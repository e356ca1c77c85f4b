#include "library/archive/archive_decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "library/base/byte_reader.h"

namespace ReZev {
namespace {

[[nodiscard]] std::span<const std::byte> AsBytes(std::span<const uint8_t> bytes) { return std::as_bytes(bytes); }

// The longest match is 8195 bytes from a three-byte token: no stream grows by more than this factor.
constexpr uint64_t kLZMaxExpansion = 2732;
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

struct LZHeader {
  uint32_t decoded_size;
  uint32_t encoded_size;
  uint8_t escape;
};

[[nodiscard]] bool ReadLZHeader(std::span<const uint8_t> input, LZHeader& header) {
  ByteReader in{AsBytes(input)};
  header = {in.U32(), in.U32(), in.U8()};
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
constexpr int kNodeCount = 511;
constexpr int kRoot = 510;
constexpr int kTableBits = 12;

// A table entry: bits 0-3 the bits that all its symbols take, 4-5 how many whole symbols (0-2), 8-15 and 16-23
// the symbols, 24-27 the bits of the first one. With no whole symbol, bits 8-16 hold the node reached.
[[nodiscard]] constexpr uint32_t TableEntry(int bits, int symbols, uint32_t first, uint32_t second, int first_bits) {
  return static_cast<uint32_t>(bits) | static_cast<uint32_t>(symbols) << 4 | first << 8 | second << 16 |
         static_cast<uint32_t>(first_bits) << 24;
}

struct HuffmanTree {
  std::array<std::array<int16_t, 2>, kNodeCount> child;
  // For each window of coded bits (bit k = k-th next bit), what it decodes to: up to two whole symbols, or,
  // when the first code is longer than the window, the deepest node reached (see `TableEntry`).
  std::array<uint32_t, 1 << kTableBits> table;
};

[[nodiscard]] bool ReadHuffmanHeader(ArchiveBitReader& bits, uint64_t& decoded_size,
                                     std::array<uint64_t, kLeafCount>& weights) {
  decoded_size = ArchiveReadBits(bits, static_cast<int>(ArchiveReadBits(bits, 6)) + 1);
  // The coded size: read past, as the decoder stops after the decoded size.
  static_cast<void>(ArchiveReadBits(bits, static_cast<int>(ArchiveReadBits(bits, 6)) + 1));
  uint16_t previous = 0;
  for (int i = 0; i < kLeafCount; ++i) {
    const int width = (static_cast<int>(ArchiveReadBits(bits, 3)) + 1) * 2;
    const bool negative = ArchiveReadBits(bits, 1) != 0;
    const auto magnitude = static_cast<uint16_t>(ArchiveReadBits(bits, width));
    if (i == 0) {
      previous = magnitude;
    } else {
      previous = static_cast<uint16_t>(negative ? previous - magnitude : previous + magnitude);
    }
    weights[i] = previous;
  }
  return bits.ok;
}

void BuildTree(const std::array<uint64_t, kLeafCount>& leaf_weights, HuffmanTree& tree) {
  std::array<uint64_t, kNodeCount> weight{};
  std::array<bool, kNodeCount> has_parent{};
  std::copy(leaf_weights.begin(), leaf_weights.end(), weight.begin());
  for (auto& pair : tree.child) pair = {-1, -1};
  for (int next = kLeafCount; next < kNodeCount; ++next) {
    int lightest = -1, second = -1;
    for (int i = 0; i < next; ++i) {
      if (has_parent[i]) continue;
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
  for (int window = 0; window < (1 << kTableBits); ++window) {
    uint32_t symbols[2] = {0, 0};
    int found = 0, used = 0, first_bits = 0;
    int node = kRoot;
    while (found < 2 && used < kTableBits) {
      node = tree.child[node][(window >> used++) & 1];
      if (node < kLeafCount) {
        symbols[found++] = static_cast<uint32_t>(node);
        if (found == 1) first_bits = used;
        node = kRoot;
      }
    }
    if (found == 0) {
      tree.table[window] = TableEntry(used, 0, static_cast<uint32_t>(node), 0, 0);
    } else {
      const int bits = found == 2 ? used : first_bits;  // A partial second code is left for the next lookup.
      tree.table[window] = TableEntry(bits, found, symbols[0], symbols[1], first_bits);
    }
  }
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[nodiscard]] constexpr std::array<uint8_t, 256> MakeBase64Values() {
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
  if (output.empty()) return header.decoded_size;
  if (output.size() != header.decoded_size) return -1;

  // The header went through the bounded reader; the tokens are the hot loop, so they are read by index, and every
  // index is checked against the token count and every write against the output size before it is made.
  const auto tokens = input.subspan(kArchiveLZHeaderSize, header.encoded_size - kArchiveLZHeaderSize);
  const uint8_t* const in = tokens.data();
  const size_t end = tokens.size();
  uint8_t* const out = output.data();
  const size_t capacity = output.size();
  const uint8_t escape = header.escape;
  size_t at = 0;
  size_t written = 0;
  while (at < end) {
    const uint8_t byte = in[at];
    if (byte != escape && end - at >= 8 && capacity - written >= 8) {
      // Eight token bytes at once: all are copied, and the literals before the first escape byte are kept.
      uint64_t word;
      std::memcpy(&word, in + at, 8);
      const uint64_t differs = word ^ (kEveryByte * escape);
      const uint64_t escapes = (differs - kEveryByte) & ~differs & (kEveryByte << 7);
      const size_t run = escapes ? static_cast<size_t>(std::countr_zero(escapes)) / 8 : 8;
      std::memcpy(out + written, &word, 8);
      written += run;
      at += run;
      continue;
    }
    if (byte != escape) {
      if (written == capacity) return -1;
      out[written++] = byte;
      ++at;
      continue;
    }
    if (end - at < 2) return -1;
    const uint8_t code = in[at + 1];
    at += 2;
    if (code == escape) {
      if (written == capacity) return -1;
      out[written++] = escape;
      continue;
    }
    const unsigned packed = code > escape ? code - 1u : code;
    const size_t distance_bytes = (packed & 3) + 1;
    if ((packed & 3) == 3) return -1;  // Never written.
    const size_t extra_bytes = (packed & 4) ? 1 : 0;
    if (end - at < extra_bytes + distance_bytes) return -1;
    size_t length = packed >> 3;
    if (extra_bytes) length |= size_t{in[at++]} << 5;
    size_t distance = in[at];
    if (distance_bytes > 1) distance |= size_t{in[at + 1]} << 8;
    if (distance_bytes > 2) distance |= size_t{in[at + 2]} << 16;
    at += distance_bytes;
    distance += 1;
    length += 4;
    if (distance > written || length > capacity - written) return -1;
    uint8_t* const to = out + written;
    if (distance >= 16 && capacity - written >= length + 16) {
      for (size_t k = 0; k < length; k += 16) std::memcpy(to + k, to + k - distance, 16);
    } else if (distance >= 8 && capacity - written >= length + 8) {
      // Eight bytes at a time, overshooting into room that later bytes overwrite.
      for (size_t k = 0; k < length; k += 8) std::memcpy(to + k, to + k - distance, 8);
    } else {
      CopyMatch(to, distance, length);
    }
    written += length;
  }
  return written == capacity ? static_cast<int64_t>(written) : -1;
}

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
  const uint64_t start = header_bits.byte_position + (header_bits.bit_position ? 1 : 0);
  const auto coded = input.subspan(std::min<uint64_t>(start, input.size()));
  // Every symbol takes at least one bit.
  if (decoded_size > uint64_t{coded.size()} * 8 || decoded_size > INT64_MAX) return -1;
  if (output.empty()) return static_cast<int64_t>(decoded_size);
  if (output.size() != decoded_size) return -1;

  HuffmanTree tree;
  BuildTree(weights, tree);
  // The bit state lives in locals: stores to the output may alias anything, and would otherwise force it back to
  // memory on every byte.
  const uint8_t* const source = coded.data();
  const size_t source_size = coded.size();
  size_t next = 0;      // Bytes taken into `window`; past the end, zeros are fed.
  uint64_t window = 0;  // Coded bits, least significant first.
  int held = 0;
  auto refill = [&] {
    if (next + 8 <= source_size) {
      uint64_t word;
      std::memcpy(&word, source + next, 8);
      const int bytes = (63 - held) >> 3;  // At least 1: only called with fewer than 56 bits held.
      window |= (word & (~uint64_t{0} >> (64 - 8 * bytes))) << held;
      next += static_cast<size_t>(bytes);
      held += 8 * bytes;
      return;
    }
    for (; held <= 56; held += 8, ++next) window |= uint64_t{next < source_size ? source[next] : uint8_t{0}} << held;
  };
  constexpr uint32_t kMask = (1u << kTableBits) - 1;
  uint8_t* const out = output.data();
  const size_t count = output.size();
  // A code longer than the table: bit by bit from the node the table reached.
  auto finish_long_code = [&](uint32_t entry) {
    int node = static_cast<int>((entry >> 8) & 0x1FF);
    window >>= entry & 15;
    held -= static_cast<int>(entry & 15);
    while (node >= kLeafCount) {
      if (held == 0) refill();
      node = tree.child[node][window & 1];
      window >>= 1;
      --held;
    }
    return static_cast<uint8_t>(node);
  };
  size_t i = 0;
  // Both symbols of an entry are stored; a second that was not whole is overwritten by the next lookup.
  while (count - i >= 2) {
    if (held < kTableBits) refill();
    const uint32_t entry = tree.table[window & kMask];
    const uint32_t whole = (entry >> 4) & 3;
    if (whole == 0) {
      out[i++] = finish_long_code(entry);
      continue;
    }
    out[i] = static_cast<uint8_t>(entry >> 8);
    out[i + 1] = static_cast<uint8_t>(entry >> 16);
    i += whole;
    window >>= entry & 15;
    held -= static_cast<int>(entry & 15);
  }
  if (i < count) {
    if (held < kTableBits) refill();
    const uint32_t entry = tree.table[window & kMask];
    if (((entry >> 4) & 3) == 0) {
      out[i] = finish_long_code(entry);
    } else {
      out[i] = static_cast<uint8_t>(entry >> 8);
      window >>= (entry >> 24) & 15;
      held -= static_cast<int>((entry >> 24) & 15);
    }
  }
  // More bits taken than the block holds: it was cut short.
  if (uint64_t{next} * 8 - static_cast<uint64_t>(held) > uint64_t{source_size} * 8) return -1;
  return static_cast<int64_t>(decoded_size);
}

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

int64_t DecodeBase64Blob(std::span<const char> text, void* output, size_t output_size) {
  if (text.size() < kBase64CountChars) return -1;
  uint8_t v[kBase64CountChars];
  for (size_t i = 0; i < kBase64CountChars; ++i) v[i] = kBase64Values[static_cast<uint8_t>(text[i])];
  const uint32_t count = uint32_t{static_cast<uint8_t>(v[0] * 4 + v[1] / 16)} |
                         uint32_t{static_cast<uint8_t>(v[1] * 16 + v[2] / 4)} << 8 |
                         uint32_t{static_cast<uint8_t>(v[2] * 64 + v[3])} << 16 |
                         uint32_t{static_cast<uint8_t>(v[4] * 4 + v[5] / 16)} << 24;
  if (!output) return count;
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
