// zolt-pack FOLDER ARCHIVE [--key TEXT] [--plain] [--part-kb N] [--store|--lz|--huffman|--both]
// Packs a folder's tree into an archive that the player reads as that folder.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "archive_writer.h"

namespace fs = std::filesystem;
using namespace archive_tools;

// Returns 2 for bad usage and 1 when the output stream has failed. The whole tree is read into
// memory before anything is written.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: zolt-pack FOLDER ARCHIVE [--key TEXT] [--plain] [--part-kb N] "
                 "[--store|--lz|--huffman|--both]\n";
    return 2;
  }
  ArchiveOptions options;
  Storage storage = Storage::kLZAndHuffman;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    // As the last argument, --key has no value to take and is reported as unknown.
    if (arg == "--key" && i + 1 < argc) {
      options.key_string = std::string{argv[++i]}.substr(0, 63);
    } else if (arg == "--plain") {
      options.encrypted = false;
    } else if (arg == "--part-kb" && i + 1 < argc) {
      options.huffman_part_kb = static_cast<uint8_t>(std::stoi(argv[++i]));
    } else if (arg == "--store") {
      // When several storage options are given, the last one wins, and it applies to every file.
      storage = Storage::kStored;
    } else if (arg == "--lz") {
      storage = Storage::kLZ;
    } else if (arg == "--huffman") {
      storage = Storage::kHuffman;
    } else if (arg == "--both") {
      storage = Storage::kLZAndHuffman;
    } else {
      std::cerr << "zolt-pack: unknown option " << arg << "\n";
      return 2;
    }
  }
  ArchiveWriter writer{options};
  const fs::path root{argv[1]};
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // Folders enter the archive only through the files in them, so empty ones are left out.
    if (!item.is_regular_file()) continue;
    std::ifstream in{item.path(), std::ios::binary};
    const Bytes bytes{std::istreambuf_iterator<char>{in}, {}};
    // The generic form has "/" between folders on every platform, which AddFile needs to split the
    // path.
    writer.AddFile(fs::relative(item.path(), root).generic_string(), bytes, storage);
  }
  const Bytes archive = writer.Finish();
  // Opened only after Finish, so an exception while packing leaves an existing archive untouched.
  std::ofstream out{argv[2], std::ios::binary};
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  return out ? 0 : 1;
}
