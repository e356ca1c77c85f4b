#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Writers of the library's archive format and of its embedded data, for build steps and fixtures.
namespace archive_tools {

using Bytes = std::vector<uint8_t>;

/// An LZ stream (9-byte header, escape-coded tokens) that the library's LZ decoder restores.
Bytes EncodeLZ(std::span<const uint8_t> data);

/// A Huffman block (weight header, then the coded bytes) that the library's Huffman decoder restores.
Bytes EncodeHuffman(std::span<const uint8_t> data);

/// Six characters of byte count, then the Base64 of the data without padding.
std::string EncodeBase64Blob(std::span<const uint8_t> data);

enum class Storage { kStored, kLZ, kHuffman, kLZAndHuffman };

struct ArchiveOptions {
  std::string key_string = "QTMPRWUK";
  bool encrypted = true;
  uint32_t code_page = 65001;     // Names are given in UTF-8 and kept so; ASCII names suit every code page.
  uint8_t huffman_part_kb = 255;  // 255: Huffman blocks are never split.
  bool packed_directory = true;
};

/// Builds an archive in memory. Paths use "/" between folders; folders are made as paths need them.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(ArchiveOptions options = {});
  void AddFile(const std::string& path, std::span<const uint8_t> data, Storage storage);
  /// The whole archive file.
  Bytes Finish() const;

 private:
  struct Node {
    std::string name;
    bool folder = false;
    Bytes data;
    Storage storage = Storage::kStored;
    std::vector<size_t> children;
  };
  size_t Child(size_t folder, const std::string& name, bool is_folder);

  ArchiveOptions options_;
  std::vector<Node> nodes_;  // 0 is the root.
};

}  // namespace archive_tools
