/*
 * Packs small folder trees into archives and reads them back through the archive reader, comparing
 * every file with its source bytes. The main test crosses each way of storing with each way of
 * opening, so a fault in one combination is named by its trace. The others cover a wrong key, a
 * changed version byte and the path lookup. A reader that opened successfully is closed before its
 * test lets go of the archive's bytes.
 */
#include "library/file/archive_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "library/file/archive_entry_stream.h"
#include "library/file/find_info.h"
#include "library/text/char_code.h"
#include "support/archive_packer.h"
#include "support/files.h"

namespace ReZev {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, test::Bytes>;

// Text that compresses, noise that does not, and sizes around the split boundary of a 1 KB part.
test::Bytes Sample(size_t size, uint32_t seed, bool noisy) {
  // The seed is fixed, so a sample has the same bytes in every run.
  std::mt19937 random{seed};
  test::Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // random() % 3 / 2 is 0, 0 or 1, so about a third of the letters are taken one place further
    // on. The text stays compressible without being a plain repetition of its 20 letters.
    bytes[i] = std::byte(noisy ? random() & 0xFF : "the quick brown fox "[(i + random() % 3 / 2) % 20]);
  }
  return bytes;
}

// 2047, 2048 and 2049 bytes lie around the end of the second 1 KB part. The empty file and the
// single byte cover the smallest entries.
Files SampleTree() {
  return {{"A.txt", Sample(5000, 1, false)},          {"empty.bin", {}},
          {"Map/Tile/a.png", Sample(2048, 2, false)}, {"Map/Tile/b.png", Sample(2049, 3, true)},
          {"Map/noise.dat", Sample(70000, 4, true)},  {"Map/text.dat", Sample(200000, 5, false)},
          {"Map/one.bin", Sample(1, 6, true)},        {"Sound/x.ogg", Sample(2047, 7, false)}};
}

void WriteTree(const fs::path& folder, const Files& files) {
  for (const auto& [name, bytes] : files) test::WriteFile(folder / name, bytes);
}

std::u16string Wide(const fs::path& path) { return path.u16string(); }

// The span only borrows the string's bytes. A string made from a literal in a call lives until
// that call is over, which is enough here, but the span must not be kept longer.
std::span<const uint8_t> Path(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A path that does not open gives a marker text, so it cannot be mistaken for an empty file, which
// gives no bytes.
test::Bytes ReadEntry(ArchiveReader& reader, const std::string& path, int async = 0) {
  ArchiveEntryStream stream{};
  if (ArchiveEntryStreamOpen(stream, reader, Path(path), async) != 0) return test::ToBytes("<missing>");
  test::Bytes bytes;
  // 777 does not divide 1024, so reads start and end inside parts and cross their borders at
  // changing places.
  std::byte chunk[777];
  while (const uint64_t got = ArchiveEntryStreamRead(stream, chunk, sizeof chunk)) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ArchiveEntryStreamClose(stream);
  return bytes;
}

enum class OpenMode { kFile, kFileToMemory, kFileToMemoryAsync, kMemory, kMemoryCopy, kMemoryDecryptOnRead };

// In the memory modes the reader is opened on the image's own bytes, so the image must stay
// unchanged in place until the reader is closed.
struct OpenedArchive {
  ArchiveReader reader;
  test::Bytes image;  // The caller's image in the memory modes.
};

bool Open(OpenedArchive& archive, const fs::path& path, OpenMode mode, const char* key) {
  InitArchiveReader(archive.reader);
  const auto wide = Wide(path);
  // The file modes return from here. The three memory modes go on to the shared call below and
  // differ only in its two flags.
  switch (mode) {
    case OpenMode::kFile:
      return OpenArchiveFromFile(archive.reader, wide.c_str(), key) == 0;
    case OpenMode::kFileToMemory:
      return OpenArchiveFromFileToMemory(archive.reader, wide.c_str(), key, 0) == 0;
    case OpenMode::kFileToMemoryAsync:
      return OpenArchiveFromFileToMemory(archive.reader, wide.c_str(), key, 1) == 0;
    default:
      break;
  }
  archive.image = test::ReadFile(path);
  return OpenArchiveFromMemory(archive.reader, archive.image.data(), archive.image.size(),
                               mode == OpenMode::kMemoryCopy, mode == OpenMode::kMemoryDecryptOnRead, key,
                               nullptr) == 0;
}

constexpr OpenMode kAllModes[] = {OpenMode::kFile,   OpenMode::kFileToMemory, OpenMode::kFileToMemoryAsync,
                                  OpenMode::kMemory, OpenMode::kMemoryCopy,   OpenMode::kMemoryDecryptOnRead};

TEST(ArchiveReader, ReadsBackEveryStorageFormInEveryOpenMode) {
  const test::TempFolder folder;
  const auto files = SampleTree();
  WriteTree(folder.Path() / "tree", files);
  struct Layout {
    test::PackOptions options;
  };
  std::vector<test::PackOptions> layouts;
  // Four modes, keyed or plain, and two part sizes make 16 layouts, each opened in six ways. Parts
  // of 255 KB are larger than the largest sample, 200000 bytes, so only the 1 KB layouts split
  // files.
  for (const char* mode : {"stored", "lz", "huffman", "both"}) {
    for (const bool plain : {false, true}) {
      for (const int part_kb : {255, 1}) {
        // Names are compared as Shift-JIS in memory; the sample names are ASCII, the same in both codes.
        layouts.push_back({mode, "secret key", 932, part_kb, plain, part_kb == 1});
      }
    }
  }
  for (const auto& options : layouts) {
    const auto archive_path = folder.Path() / "tree.zolt";
    test::PackFolder(folder.Path() / "tree", archive_path, options);
    const auto pristine = test::ReadFile(archive_path);
    for (const auto mode : kAllModes) {
      SCOPED_TRACE(options.mode + (options.plain ? " plain" : " keyed") + " part " + std::to_string(options.part_kb) +
                   " open mode " + std::to_string(static_cast<int>(mode)));
      OpenedArchive archive;
      // The key is passed for the plain archives too, so they have to read correctly even when one
      // is given.
      ASSERT_TRUE(Open(archive, archive_path, mode, options.key.c_str()));
      for (const auto& [name, bytes] : files) {
        std::string inner = name;
        // The stream's asynchronous reading is asked for only when the archive stays a file; the
        // other modes read with 0.
        EXPECT_EQ(ReadEntry(archive.reader, inner, mode == OpenMode::kFile), bytes) << name;
      }
      CloseArchiveReader(archive.reader);
      // The image is compared only after the close. It is empty in the file modes, where there is
      // nothing to compare.
      if (!archive.image.empty()) {
        EXPECT_EQ(archive.image, pristine) << "the caller's image comes back as it was";
      }
    }
  }
}

TEST(ArchiveReader, AWrongKeyGivesOtherBytesButAWrongVersionDoesNotOpen) {
  const test::TempFolder folder;
  WriteTree(folder.Path() / "tree", {{"a.txt", test::ToBytes("hello, world")}});
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path, {.mode = "stored", .unpacked_directory = true});
  {
    // The directory block is keyed too: another key finds nothing in it.
    ArchiveReader reader;
    const auto wide = Wide(path);
    // Opening with another key may fail or succeed. If it succeeds, the entry must not give the
    // true text; not being found at all counts as well.
    if (OpenArchiveFromFile(reader, wide.c_str(), "another") == 0) {
      EXPECT_NE(ReadEntry(reader, "a.txt"), test::ToBytes("hello, world"));
      CloseArchiveReader(reader);
    }
  }
  for (const uint8_t version : {7, 9}) {
    auto bytes = test::ReadFile(path);
    // Only this one byte differs from an archive that was packed correctly, so the refusal comes
    // from the version.
    bytes[2] = std::byte{version};
    const auto bad = folder.Path() / "bad.zolt";
    test::WriteFile(bad, bytes);
    ArchiveReader reader;
    EXPECT_EQ(OpenArchiveFromFile(reader, Wide(bad).c_str(), nullptr), -1) << int{version};
  }
}

TEST(ArchiveReader, ResolvesPathsFromTheRootWithEitherSeparatorAndAnyLetterCase) {
  const test::TempFolder folder;
  // A.PNG exists both in the root and in MAP with different contents, so a lookup in the wrong
  // folder would show in the bytes read.
  WriteTree(folder.Path() / "tree",
            {{"MAP/A.PNG", test::ToBytes("a")}, {"A.PNG", test::ToBytes("root")}, {"FILE", test::ToBytes("f")}});
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path);
  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveFromFile(reader, Wide(path).c_str(), nullptr), 0);
  int32_t directory = -1;
  EXPECT_GE(FindArchiveFileEntry(reader, Path("map\\a.png"), &directory), 0);
  EXPECT_GE(FindArchiveFileEntry(reader, Path("Map/A.png"), &directory), 0);
  EXPECT_GE(FindArchiveFileEntry(reader, Path("\\MAP\\A.PNG"), &directory), 0);
  EXPECT_EQ(ReadEntry(reader, "/a.png"), test::ToBytes("root"));
  EXPECT_LT(FindArchiveFileEntry(reader, Path("FILE\\A.PNG"), &directory), 0) << "a file is no folder";
  EXPECT_LT(FindArchiveFileEntry(reader, Path("MAP"), &directory), 0) << "a folder is no file";
  EXPECT_LT(FindArchiveFileEntry(reader, Path("NONE\\A.PNG"), &directory), 0);
  uint32_t position = 0, size = 0;
  // Here the path comes in UTF-16 and the entry's place is returned without opening a stream. The
  // size 1 is the single "a" in MAP/A.PNG.
  EXPECT_EQ(GetArchiveFileLocation(reader, kCharCodeUtf16Le, u"map\\a.png", &position, &size), 0);
  EXPECT_EQ(size, 1u);
  EXPECT_GE(position, 64u);
  CloseArchiveReader(reader);
}

}  // namespace
}  // namespace ReZev
