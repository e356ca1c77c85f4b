// Reading files out of archives, against zlib's inflate and a plain read of the same bytes.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "archive_writer.h"
#include "harness/comparison.h"
#include "library/archive/archive_entry_stream.h"
#include "library/archive/archive_reader.h"
#include "library/archive/archive_stream.h"
#include "library/file/stream.h"
#include "support/files.h"

namespace {

using archive_tools::Bytes;

// This is 8,388,608 bytes. The four benchmarks count each pass as this many items, so their rates
// are bytes per second.
constexpr size_t kDataSize = 8 << 20;

// Game data as it comes: scripts and tables of text, and pictures with flat areas and noisy edges.
const Bytes& GameData() {
  // Built once, on the first call. The fixed seed gives the same bytes on every run, and the
  // benchmarks compare what they read against this one copy.
  static const Bytes data = [] {
    std::mt19937 random{7};
    Bytes bytes;
    bytes.reserve(kDataSize);
    static const char* words[] = {"map ", "event ", "switch ", "variable ", "picture ", "message ",
                                  "\r\n", "0 ",     "12 ",     "self ",     "common ",  "tile "};
    // The size is tested before a whole word goes in, so this half can end up to eight bytes past
    // the middle (the longest word has nine). The loop below adds single bytes and stops at
    // exactly kDataSize, which the whole-buffer comparisons rely on.
    while (bytes.size() < kDataSize / 2) {
      const char* word = words[random() % std::size(words)];
      bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    uint8_t pixel = 0;
    while (bytes.size() < kDataSize) {
      if (random() % 16 == 0) pixel = static_cast<uint8_t>(random());
      // The noise, 0 to 4 on about one byte in eight, is added to the output and not to `pixel`,
      // so a flat area keeps its base value until the next change of `pixel`. The sum wraps at
      // 256.
      bytes.push_back(static_cast<uint8_t>(pixel + (random() % 8 == 0 ? random() % 5 : 0)));
    }
    return bytes;
  }();
  return data;
}

// The span borrows the text and leaves out its terminating zero, so the text must outlive it.
std::span<const uint8_t> Name(const char* text) { return {reinterpret_cast<const uint8_t*>(text), strlen(text)}; }

void UnpackFromArchive(benchmark::State& state) {
  archive_tools::ArchiveWriter writer;
  writer.AddFile("data.bin", GameData(), archive_tools::Storage::kLZAndHuffman);
  Bytes image = writer.Finish();
  // The library's own copy, as a preloaded archive is held while the game runs.
  ReZev::ArchiveReader reader;
  if (ReZev::OpenArchiveFromMemory(reader, image.data(), image.size(), 1, 0, nullptr, nullptr) != 0) {
    return state.SkipWithError("the archive did not open");
  }
  Bytes out(kDataSize);
  // Opening and closing are timed with the read, as each pass needs a stream that starts at the
  // first byte. The contents are compared only after the loop, outside the measured time.
  for (auto _ : state) {
    ReZev::ArchiveEntryStream stream{};
    if (ReZev::ArchiveEntryStreamOpen(stream, reader, Name("data.bin"), 0) != 0) {
      return state.SkipWithError("the file did not open");
    }
    benchmark::DoNotOptimize(ReZev::ArchiveEntryStreamRead(stream, out.data(), out.size()));
    ReZev::ArchiveEntryStreamClose(stream);
  }
  if (out != GameData()) state.SkipWithError("the data came back wrong");
  ReZev::CloseArchiveReader(reader);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void InflateWithZlib(benchmark::State& state) {
  uLongf packed_size = compressBound(kDataSize);
  Bytes packed(packed_size);
  // `packed_size` goes in as the room available, the worst case from compressBound, and comes back
  // as the length really written. `packed` keeps its larger size, so the loop must pass
  // `packed_size` and not packed.size().
  compress2(packed.data(), &packed_size, GameData().data(), kDataSize, Z_DEFAULT_COMPRESSION);
  Bytes out(kDataSize);
  for (auto _ : state) {
    // uncompress reads this as the room in `out` and overwrites it with the length produced, so it
    // is set anew on each pass.
    uLongf size = kDataSize;
    benchmark::DoNotOptimize(uncompress(out.data(), &size, packed.data(), packed_size));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

// Both read the same bytes from files in the page cache.
struct Files {
  // `folder` is initialized before this body runs, so its path can be used here. The archive entry
  // is stored unpacked, which leaves the archive layer's own cost to be compared with the plain
  // read.
  Files() {
    archive_tools::ArchiveWriter writer;
    writer.AddFile("data.bin", GameData(), archive_tools::Storage::kStored);
    const Bytes image = writer.Finish();
    test::WriteFile(folder.Path() / "Data.arc", std::as_bytes(std::span{image}));
    test::WriteFile(folder.Path() / "plain.bin", std::as_bytes(std::span{GameData()}));
  }
  test::TempFolder folder;
};

const Files& BenchFiles() {
  // Both file benchmarks share this one object. Whichever runs first writes the files, and the
  // folder object lives until the program ends.
  static const Files files;
  return files;
}

void ReadStoredFromArchive(benchmark::State& state) {
  // The folder holds Data.arc but no directory called Data, so the first part of this path stands
  // for the archive and data.bin is the entry inside it.
  const auto path = (BenchFiles().folder.Path() / "Data/data.bin").u16string();
  Bytes out(kDataSize);
  for (auto _ : state) {
    const ReZev::StreamHandle stream = ReZev::FileStreamOpen(path.c_str(), 0, 1, 0);
    benchmark::DoNotOptimize(ReZev::FileStreamRead(out.data(), 1, kDataSize, stream));
    (void)ReZev::FileStreamClose(stream);  // the stream is let go either way
  }
  if (out != GameData()) state.SkipWithError("the data came back wrong");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void ReadPlainFile(benchmark::State& state) {
  const auto path = BenchFiles().folder.Path() / "plain.bin";
  Bytes out(kDataSize);
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(out.data(), 1, kDataSize, file));
    std::fclose(file);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

// The last number is the required ratio of our rate to the reference's: unpacking has to match
// zlib, while a stored read may run at half the speed of the plain file.
const bench::Comparison kUnpack{"archive_unpack", UnpackFromArchive, InflateWithZlib, 1.0};
const bench::Comparison kStored{"archive_stored", ReadStoredFromArchive, ReadPlainFile, 0.5};

}  // namespace
