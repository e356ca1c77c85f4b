/*
 * Turns byte buffers into LZ streams, Huffman blocks, Base64 text and whole archives held in
 * memory. AddFile grows a tree of nodes, and Finish walks that tree to lay out names, entries,
 * folder records and file data. A file's bytes pass through LZ, then Huffman, then the key XOR, as
 * its storage and the options ask, and the directory block goes through the same steps in the same
 * order. Finish leaves the tree unchanged, so it can be called again after more files are added.
 */
#include "archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace archive_tools {
namespace {

// Fills a 64-bit field that has no value: the size of a coding that was not used, or the root
// folder's parent. Zero can't serve, because 0 is the offset of the root's own record.
constexpr uint64_t kNone = ~uint64_t{0};
constexpr size_t kMinMatch = 4;
// A match token has 5 + 8 bits for the length beyond kMinMatch, so 4 + 8191 is the longest it can
// express.
constexpr size_t kMaxMatch = 8195;
// The distance is stored less 1 in at most 3 bytes, so 2^24 still fits, as 0xFFFFFF.
constexpr size_t kMaxDistance = 1u << 24;
constexpr int kHashBits = 16;
constexpr size_t kChainDepth = 16;

// Writes the low byte first; bits of the value above the given byte count are dropped.
void Put(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads 4 bytes at p, so callers must check that many remain. The top bits of the product index
// the table of 1 << kHashBits heads.
uint32_t Hash(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Packs bits into bytes, starting a new zeroed byte at every eighth bit, so the unused bits of the
// last byte stay 0. The flag only chooses which end of a byte fills first; Value sends the highest
// bit first either way.
class BitWriter {
 public:
  explicit BitWriter(bool msb_first) : msb_first_{msb_first} {}
  void Bit(unsigned bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    const int shift = msb_first_ ? 7 - static_cast<int>(count_ % 8) : static_cast<int>(count_ % 8);
    bytes_.back() |= static_cast<uint8_t>((bit & 1) << shift);
    ++count_;
  }
  void Value(uint64_t value, int width) {
    for (int k = width - 1; k >= 0; --k) Bit(static_cast<unsigned>(value >> k));
  }
  Bytes& Data() { return bytes_; }

 private:
  bool msb_first_;
  Bytes bytes_;
  size_t count_ = 0;
};

// Zero counts as one bit wide, so a width less 1 can be stored without going negative.
int BitLength(uint64_t value) {
  int width = 0;
  while (value >> width) ++width;
  return std::max(width, 1);
}

// Builds the tree over all 256 byte values, unused ones included: 256 leaves and 255 inner nodes
// make 511. Only weights go into the block, so a decoder has to rebuild this same tree, and the
// order of scanning and of breaking ties is part of the format.
std::array<std::vector<uint8_t>, 256> HuffmanCodes(const std::array<uint64_t, 256>& leaf_weights) {
  std::array<uint64_t, 511> weight{};
  std::array<int, 511> parent;
  std::array<std::array<int, 2>, 511> child;
  parent.fill(-1);
  std::copy(leaf_weights.begin(), leaf_weights.end(), weight.begin());
  for (int next = 256; next < 511; ++next) {
    int lightest = -1, second = -1;
    for (int i = 0; i < next; ++i) {
      if (parent[i] != -1) continue;
      // The strict comparisons let the lower index win a tie. A new lightest node pushes the old
      // one down to second place.
      if (lightest < 0 || weight[i] < weight[lightest]) {
        second = lightest;
        lightest = i;
      } else if (second < 0 || weight[i] < weight[second]) {
        second = i;
      }
    }
    weight[next] = weight[lightest] + weight[second];
    child[next] = {lightest, second};
    parent[lightest] = parent[second] = next;
  }
  std::array<std::vector<uint8_t>, 256> codes;
  for (int leaf = 0; leaf < 256; ++leaf) {
    // The walk runs from leaf to root and collects the bits backwards, hence the reversal after
    // it. A code can be up to 255 bits long, too long for an integer.
    for (int node = leaf; parent[node] != -1; node = parent[node]) {
      codes[leaf].push_back(child[parent[node]][1] == node ? 1 : 0);
    }
    std::reverse(codes[leaf].begin(), codes[leaf].end());
  }
  return codes;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::span<const uint8_t> data) {
  std::string out;
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const uint32_t v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += kBase64Alphabet[(v >> k) & 63];
  }
  // One leftover byte gives 2 characters and two give 3, with no "=" after them.
  if (data.size() - i == 1) {
    const uint32_t v = data[i] << 16;
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
  } else if (data.size() - i == 2) {
    const uint32_t v = data[i] << 16 | data[i + 1] << 8;
    for (int k = 18; k >= 6; k -= 6) out += kBase64Alphabet[(v >> k) & 63];
  }
  return out;
}

// Characters at even and odd positions are hashed apart: "ABCDE" gives the CRC-32 of "ACE" and of
// "BD". The key is all 4 bytes of the first, low byte first, then the low 3 of the second.
std::array<uint8_t, 7> MakeKey(std::string key_string) {
  if (key_string.size() < 4) key_string += "QTMPRWUK";
  std::string even, odd;
  for (size_t i = 0; i < key_string.size(); ++i) (i % 2 ? odd : even) += key_string[i];
  const auto crc = [](const std::string& s) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
  };
  const uint32_t c1 = crc(even), c2 = crc(odd);
  return {static_cast<uint8_t>(c1),       static_cast<uint8_t>(c1 >> 8), static_cast<uint8_t>(c1 >> 16),
          static_cast<uint8_t>(c1 >> 24), static_cast<uint8_t>(c2),      static_cast<uint8_t>(c2 >> 8),
          static_cast<uint8_t>(c2 >> 16)};
}

// Position sets where in the 7-byte key the data begins: at position 10 the first byte meets
// key[3]. A second call with the same position and key restores the data.
void Xor(Bytes& data, uint64_t position, const std::array<uint8_t, 7>& key) {
  for (size_t i = 0; i < data.size(); ++i) data[i] ^= key[(position + i) % 7];
}

// Leaves bytes outside a to z alone, so multi-byte UTF-8 characters stay intact.
std::string AsciiUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

Bytes EncodeLZ(std::span<const uint8_t> data) {
  std::array<size_t, 256> counts{};
  for (const uint8_t b : data) ++counts[b];
  // The rarest byte value becomes the escape, since each literal use of it costs two bytes.
  const auto escape = static_cast<uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
  Bytes tokens;
  std::vector<int64_t> head(size_t{1} << kHashBits, -1);
  std::vector<int64_t> previous(data.size(), -1);
  // Puts a position at the front of its hash chain. The last three positions are left out, as the
  // hash needs 4 bytes.
  auto insert = [&](size_t at) {
    if (at + kMinMatch > data.size()) return;
    const uint32_t h = Hash(&data[at]);
    previous[at] = head[h];
    head[h] = static_cast<int64_t>(at);
  };
  size_t i = 0;
  while (i < data.size()) {
    size_t best_length = 0, best_distance = 0;
    if (i + kMinMatch <= data.size()) {
      int64_t candidate = head[Hash(&data[i])];
      const size_t limit = std::min(kMaxMatch, data.size() - i);
      // The chain runs from newest to oldest, so distances only grow and the first one too far
      // ends the search. Hash collisions do no harm, because the bytes themselves are compared.
      for (size_t depth = 0; candidate >= 0 && depth < kChainDepth; ++depth, candidate = previous[candidate]) {
        const size_t from = static_cast<size_t>(candidate);
        if (i - from > kMaxDistance) break;
        size_t length = 0;
        while (length < limit && data[from + length] == data[i + length]) ++length;
        // Only a longer match replaces the best, so among equals the nearest wins. A match may run
        // past i into the bytes it is producing, so a decoder must copy byte by byte.
        if (length > best_length) {
          best_length = length;
          best_distance = i - from;
        }
      }
    }
    if (best_length >= kMinMatch) {
      const size_t extra = best_length - kMinMatch;
      const size_t distance = best_distance - 1;
      const unsigned size_code = distance < 0x100 ? 0 : distance < 0x10000 ? 1 : 2;
      // For length 100 at distance 300, extra is 96: its low 5 bits are 0, the next byte is 3, the
      // distance is stored as 299 in two bytes, and code is 0 | 4 | 1 = 5.
      const unsigned code = static_cast<unsigned>((extra & 31) << 3) | (extra >= 32 ? 4u : 0u) | size_code;
      tokens.push_back(escape);
      // An escape followed by itself means a literal, so codes from the escape value up move by
      // one. The largest code is 254, so the result still fits a byte.
      tokens.push_back(static_cast<uint8_t>(code >= escape ? code + 1 : code));
      if (extra >= 32) tokens.push_back(static_cast<uint8_t>(extra >> 5));
      Put(tokens, distance, static_cast<int>(size_code) + 1);
      // Positions inside the match are entered too, so later matches can start in the middle of
      // it.
      for (size_t k = i; k < i + best_length; ++k) insert(k);
      i += best_length;
    } else {
      tokens.push_back(data[i]);
      if (data[i] == escape) tokens.push_back(escape);
      insert(i);
      ++i;
    }
  }
  Bytes out;
  Put(out, data.size(), 4);
  // The stored total includes this 9-byte header; empty input yields the header alone.
  Put(out, tokens.size() + 9, 4);
  out.push_back(escape);
  out.insert(out.end(), tokens.begin(), tokens.end());
  return out;
}

Bytes EncodeHuffman(std::span<const uint8_t> data) {
  std::array<uint64_t, 256> counts{};
  for (const uint8_t b : data) ++counts[b];
  // At least 1, so empty input does not divide by zero.
  const uint64_t top = std::max<uint64_t>(*std::max_element(counts.begin(), counts.end()), 1);
  std::array<uint64_t, 256> weights{};
  // Scales the top count to 65535 and rounds up, so a byte that occurs never gets weight 0: a
  // count of 1 beside a top of 100000 becomes 1.
  for (int i = 0; i < 256; ++i) weights[i] = counts[i] ? (counts[i] * 65535 + top - 1) / top : 0;
  const auto codes = HuffmanCodes(weights);
  BitWriter symbols{false};
  for (const uint8_t b : data) {
    for (const uint8_t bit : codes[b]) symbols.Bit(bit);
  }
  BitWriter header{true};
  for (const uint64_t value : {uint64_t{data.size()}, uint64_t{symbols.Data().size()}}) {
    const int width = BitLength(value);
    // A size of 300 needs 9 bits, so it is written as 8 in six bits, then 300 in nine.
    header.Value(static_cast<uint64_t>(width - 1), 6);
    header.Value(value, width);
  }
  int64_t previous = 0;
  for (int i = 0; i < 256; ++i) {
    const int64_t w = static_cast<int64_t>(weights[i]);
    const int64_t delta = i == 0 ? w : w - previous;
    const uint64_t magnitude = static_cast<uint64_t>(delta < 0 ? -delta : delta);
    // Widths are even, from 2 to 16, so three bits hold width / 2 - 1. Going from weight 10 to 3
    // gives magnitude 7, width 4, code 1 and sign 1.
    const int width = std::max(2, (BitLength(magnitude) + 1) / 2 * 2);
    header.Value(static_cast<uint64_t>(width / 2 - 1), 3);
    header.Value(delta < 0 ? 1 : 0, 1);
    header.Value(magnitude, width);
    previous = w;
  }
  // The header ends on a whole byte, so the coded symbols can simply be appended.
  Bytes out = std::move(header.Data());
  out.insert(out.end(), symbols.Data().begin(), symbols.Data().end());
  return out;
}

std::string EncodeBase64Blob(std::span<const uint8_t> data) {
  const auto size = static_cast<uint32_t>(data.size());
  const uint8_t count[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                            static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  // Four bytes encode to exactly six characters, a fixed-length prefix.
  return Base64(count).substr(0, 6) + Base64(data);
}

ArchiveWriter::ArchiveWriter(ArchiveOptions options) : options_{std::move(options)} { nodes_.push_back({"", true}); }

// Finds or makes an entry, comparing names without ASCII case; the first spelling is kept. It
// returns an index because growing nodes_ would invalidate references.
size_t ArchiveWriter::Child(size_t folder, const std::string& name, bool is_folder) {
  for (const size_t index : nodes_[folder].children) {
    if (AsciiUpper(nodes_[index].name) == AsciiUpper(name)) {
      if (nodes_[index].folder != is_folder) throw std::invalid_argument{"a file and a folder share a name: " + name};
      return index;
    }
  }
  nodes_.push_back({name, is_folder});
  nodes_[folder].children.push_back(nodes_.size() - 1);
  return nodes_.size() - 1;
}

// For "a/b/c.txt" this finds or makes folders a and b, then the file in b. Adding the same path
// again replaces the data and storage.
void ArchiveWriter::AddFile(const std::string& path, std::span<const uint8_t> data, Storage storage) {
  size_t folder = 0;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    folder = Child(folder, path.substr(start, slash - start), true);
  }
  const size_t file = Child(folder, path.substr(start), false);
  nodes_[file].data.assign(data.begin(), data.end());
  nodes_[file].storage = storage;
}

Bytes ArchiveWriter::Finish() const {
  const uint64_t part = uint64_t{options_.huffman_part_kb} * 1024;
  const bool split_allowed = options_.huffman_part_kb != 255;
  Bytes names, files, dirs, data;
  auto name_record = [&](const std::string& name) {
    const std::string upper = AsciiUpper(name);
    const uint64_t offset = names.size();
    // Rounds up with room for at least one zero: 3 characters take 4 bytes, 4 take 8.
    const size_t padded = (upper.size() + 4) / 4 * 4;
    uint16_t check = 0;
    for (const char c : upper) check = static_cast<uint16_t>(check + static_cast<uint8_t>(c));
    Put(names, padded / 4, 2);
    Put(names, check, 2);
    names.insert(names.end(), upper.begin(), upper.end());
    names.resize(names.size() + padded - upper.size(), 0);
    names.insert(names.end(), name.begin(), name.end());
    names.push_back(0);
    return offset;
  };
  // Writes nine 8-byte fields, which is the 72 used for entry offsets below. For a folder, offset
  // points into the folder records; for a file, into the data section.
  auto file_entry = [&](uint64_t name, uint64_t attributes, uint64_t offset, uint64_t size, uint64_t lz,
                        uint64_t huffman) {
    for (const uint64_t field : {name, attributes, uint64_t{0}, uint64_t{0}, uint64_t{0}, offset, size, lz, huffman}) {
      Put(files, field, 8);
    }
  };

  // Folders breadth first; each lists its entries consecutively.
  struct Pending {
    size_t node;
    size_t dir_index;
    // Nearest folder first, without the root.
    std::vector<std::string> ancestors;
  };
  // Each record is 32 bytes: the folder's own entry offset, its parent's record offset, its number
  // of children and the offset of their first entry.
  std::vector<std::array<uint64_t, 4>> dir_records{{0, kNone, 0, 0}};
  file_entry(name_record(""), 0x10, 0, 0, kNone, kNone);
  std::deque<Pending> queue{{0, 0, {}}};
  size_t entry_count = 1;
  while (!queue.empty()) {
    const Pending at = queue.front();
    queue.pop_front();
    const auto& folder = nodes_[at.node];
    dir_records[at.dir_index][2] = folder.children.size();
    // Entry 0 is the root, so its children start at 72. With three of them, the next folder's
    // children start at 4 * 72 = 288.
    dir_records[at.dir_index][3] = entry_count * 72;
    const size_t first = entry_count;
    entry_count += folder.children.size();
    for (size_t k = 0; k < folder.children.size(); ++k) {
      const Node& node = nodes_[folder.children[k]];
      const uint64_t name = name_record(node.name);
      if (node.folder) {
        const size_t sub = dir_records.size();
        dir_records.push_back({(first + k) * 72, at.dir_index * 32, 0, 0});
        file_entry(name, 0x10, sub * 32, 0, kNone, kNone);
        auto ancestors = at.ancestors;
        ancestors.insert(ancestors.begin(), node.name);
        queue.push_back({folder.children[k], sub, std::move(ancestors)});
        continue;
      }
      Bytes stored = node.data;
      uint64_t lz = kNone, huffman = kNone;
      if ((node.storage == Storage::kLZ || node.storage == Storage::kLZAndHuffman) && !stored.empty()) {
        stored = EncodeLZ(stored);
        lz = stored.size();
      }
      if ((node.storage == Storage::kHuffman || node.storage == Storage::kLZAndHuffman) && !stored.empty()) {
        // Only the first and last part are coded when more than two parts exist; the middle
        // follows unchanged. The recorded Huffman size covers the coded piece alone.
        if (split_allowed && stored.size() > 2 * part) {
          Bytes ends(stored.begin(), stored.begin() + static_cast<ptrdiff_t>(part));
          ends.insert(ends.end(), stored.end() - static_cast<ptrdiff_t>(part), stored.end());
          Bytes coded = EncodeHuffman(ends);
          huffman = coded.size();
          coded.insert(coded.end(), stored.begin() + static_cast<ptrdiff_t>(part),
                       stored.end() - static_cast<ptrdiff_t>(part));
          stored = std::move(coded);
        } else {
          stored = EncodeHuffman(stored);
          huffman = stored.size();
        }
      }
      if (options_.encrypted && !node.data.empty()) {
        // For a/b/c.txt the key text is the key string followed by "C.TXT", "B" and "A", so moving
        // or renaming a file changes its key.
        std::string key = options_.key_string + AsciiUpper(node.name);
        for (const auto& ancestor : at.ancestors) key += AsciiUpper(ancestor);
        // The key starts at the unpacked size, not at the stored size or the data offset.
        Xor(stored, node.data.size(), MakeKey(key.substr(0, 2040)));
      }
      file_entry(name, 0x20, data.size(), node.data.size(), lz, huffman);
      data.insert(data.end(), stored.begin(), stored.end());
    }
  }
  // Entries were appended folder by folder as they were listed, which is the order the offsets promise.
  for (const auto& record : dir_records) {
    for (const uint64_t field : record) Put(dirs, field, 8);
  }
  names.resize((names.size() + 3) / 4 * 4, 0);
  Bytes block = names;
  block.insert(block.end(), files.begin(), files.end());
  block.insert(block.end(), dirs.begin(), dirs.end());
  Bytes stored_block = options_.packed_directory ? EncodeHuffman(EncodeLZ(block)) : block;
  // This key uses the key string alone, since file names can't be known before the directory is
  // read.
  if (options_.encrypted) Xor(stored_block, 0, MakeKey(options_.key_string));

  Bytes out{'D', 'X'};
  Put(out, 8, 2);
  // The size before packing; the packed size is not recorded in the header.
  Put(out, block.size(), 4);
  Put(out, 64, 8);
  Put(out, 64 + data.size(), 8);
  Put(out, names.size(), 8);
  Put(out, names.size() + files.size(), 8);
  Put(out, options_.code_page, 4);
  // The bits are set for what is turned off, so an encrypted archive with a packed directory has 0
  // here.
  Put(out, (options_.encrypted ? 0u : 1u) | (options_.packed_directory ? 0u : 2u), 4);
  out.push_back(options_.huffman_part_kb);
  // The fields above fill 49 bytes; zeros pad the header to the 64 at which the data section is
  // said to start.
  out.resize(64, 0);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), stored_block.begin(), stored_block.end());
  return out;
}

}  // namespace archive_tools
