// Archive images from the outside: opening, listing and reading every file must stay inside the buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "library/archive/archive_decode.h"
#include "library/archive/archive_entry_stream.h"
#include "library/archive/archive_reader.h"

namespace {

// The path of a directory, from the names of its ancestors.
std::string DirectoryPath(const ReZev::ArchiveReader& reader, int32_t directory) {
  std::string path;
  // The walk goes from the directory outwards and puts each name in front: for "b" inside "a" the
  // path is first "b\", then "a\b\". Index 0 or below ends it and adds no name, so files there get
  // an empty prefix.
  for (int32_t at = directory; at > 0;) {
    const auto& dir = reader.directories[static_cast<size_t>(at)];
    const auto& name = reader.entries[static_cast<size_t>(dir.own_entry)].name;
    path = std::string(name.begin(), name.end()) + "\\" + path;
    at = dir.parent;
  }
  return path;
}

// Takes the names from the reader's tables but opens each file by its full path, so the path
// lookup runs on the same image as the reads. The reader must already be open.
void ReadEveryFile(ReZev::ArchiveReader& reader) {
  std::vector<uint8_t> chunk(4096);
  for (size_t d = 0; d < reader.directories.size(); ++d) {
    const auto& dir = reader.directories[d];
    const std::string prefix = DirectoryPath(reader, static_cast<int32_t>(d));
    for (uint32_t i = 0; i < dir.count; ++i) {
      const auto& entry = reader.entries[dir.first + i];
      if (entry.IsDirectory()) continue;
      const std::string path = prefix + std::string(entry.name.begin(), entry.name.end());
      ReZev::ArchiveEntryStream stream{};
      if (ReZev::ArchiveEntryStreamOpen(stream, reader, {reinterpret_cast<const uint8_t*>(path.data()), path.size()},
                                        0) != 0) {
        continue;
      }
      // A result of 0 or below ends the reading, so a failed read stops it just as the end of the
      // data does.
      while (ReZev::ArchiveEntryStreamRead(stream, chunk.data(), chunk.size()) > 0) {
      }
      (void)ReZev::ArchiveEntryStreamSeek(stream, 3, 0);  // where it lands does not matter; only the bounds do
      static_cast<void>(ReZev::ArchiveEntryStreamRead(stream, chunk.data(), 5));  // Only the bounds matter here.
      ReZev::ArchiveEntryStreamClose(stream);
    }
  }
  static const uint8_t kAll[] = {'*'};
  if (auto* find = ReZev::ArchiveFindFirst(reader, kAll, nullptr)) {
    while (ReZev::ArchiveFindNextEntry(*find, nullptr) == 0) ++find->next;
    ReZev::ArchiveFindClose(find);
  }
}

// Calls each decoder twice: with an empty output it only returns the unpacked size, then it fills
// a buffer of exactly that size.
void DecodeRaw(std::span<const uint8_t> input) {
  for (auto* decode : {&ReZev::DecodeArchiveLZ, &ReZev::DecodeArchiveHuffman}) {
    const int64_t size = decode(input, {});
    // The size comes from the input, so a few bytes could ask for gigabytes; above 16 MiB
    // (16,777,216 bytes) the decoder is skipped.
    if (size <= 0 || size > (int64_t{1} << 24)) continue;
    std::vector<uint8_t> out(static_cast<size_t>(size));
    decode(input, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input{data, size};
  DecodeRaw(input);
  for (const int decrypt_on_read : {0, 1}) {
    // Each pass gets its own writable copy, so nothing done to the first reaches the second.
    // Declared before the reader, it also outlives it.
    std::vector<uint8_t> image(input.begin(), input.end());
    ReZev::ArchiveReader reader;
    if (ReZev::OpenArchiveFromMemory(reader, image.data(), image.size(), 0, decrypt_on_read, nullptr, nullptr) != 0) {
      continue;
    }
    ReadEveryFile(reader);
    ReZev::CloseArchiveReader(reader);
  }
  // The same bytes as an archive file: read on demand, and read whole into memory.
  static const std::string path = "fuzz_archive_" + std::to_string(getpid()) + ".zolt";
  // Widening byte by byte is enough because the name is plain ASCII. The process id in it keeps
  // fuzzers running side by side off each other's file.
  static const std::u16string wide{path.begin(), path.end()};
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, so both openings below find the whole input on disk.
    std::fclose(file);
    for (const bool to_memory : {false, true}) {
      ReZev::ArchiveReader reader;
      const int opened = to_memory ? ReZev::OpenArchiveFromFileToMemory(reader, wide.c_str(), nullptr, 1)
                                   : ReZev::OpenArchiveFromFile(reader, wide.c_str(), nullptr);
      if (opened != 0) continue;
      ReadEveryFile(reader);
      ReZev::CloseArchiveReader(reader);
    }
  }
  return 0;
}
