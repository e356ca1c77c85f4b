#pragma once

#include <filesystem>
#include <string>

namespace test {

/// How the Python packer stores an archive (see archive_packer.py).
struct PackOptions {
  std::string mode = "mixed";  // stored, lz, huffman, both, or mixed (each file the next form in turn).
  std::string key = "QTMPRWUK";
  int code_page = 65001;
  int part_kb = 255;   // 255: Huffman blocks are never split.
  bool plain = false;  // Nothing XORed.
  bool unpacked_directory = false;
  bool compress_empty = false;  // Empty files get an LZ stream of their own in the lz and both modes.
};

/// Packs the folder's tree into `archive` with the tests' own writer.
void PackFolder(const std::filesystem::path& folder, const std::filesystem::path& archive,
                const PackOptions& options = {});

}  // namespace test
