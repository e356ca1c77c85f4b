/*
 * Packs small folder trees with the test packer, opens them through the archive reader and
 * compares what comes back with what was written. The usual path is WriteTree, PackFolder, an open
 * call, ReadEntry and then CloseArchiveReader, with Open choosing among six ways to open the same
 * archive. Other tests patch bytes of a packed archive, or build one by hand, to check what the
 * reader refuses. Streams are closed before their reader, and a caller's image is compared only
 * after the close, when its bytes must be back as they were. The default key string and the API
 * character code are settings shared across tests.
 */
#include "library/archive/archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <tuple>

#include "library/archive/archive_entry_stream.h"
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
  std::mt19937 random{seed};
  test::Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // For text, random() % 3 / 2 is 1 for one remainder in three and 0 otherwise, so the
    // 20-character phrase keeps slipping by a letter. It still compresses well but is no exact
    // repetition.
    bytes[i] = std::byte(noisy ? random() & 0xFF : "the quick brown fox "[(i + random() % 3 / 2) % 20]);
  }
  return bytes;
}

// The sizes 2047, 2048 and 2049 lie around two parts of 1 KB. The empty and one-byte files are the
// smallest cases, and the two largest need many parts when parts are 1 KB.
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

// This is a view of the string's own bytes, not a copy. A temporary string passed in lives until
// the end of the full expression, so the span may go straight into a call but must not be kept in
// a variable.
std::span<const uint8_t> Path(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A path that does not open gives the text "<missing>", so callers can compare a failure like any
// other content. A read that returns 0 ends the loop whether the file is finished or its data
// could not be had, and the comparison with the expected bytes tells these apart.
test::Bytes ReadEntry(ArchiveReader& reader, const std::string& path, int async = 0) {
  ArchiveEntryStream stream{};
  if (ArchiveEntryStreamOpen(stream, reader, Path(path), async) != 0) return test::ToBytes("<missing>");
  test::Bytes bytes;
  // 777 does not divide 1024, so with 1 KB parts the reads run across part boundaries instead of
  // lining up with them.
  std::byte chunk[777];
  while (const uint64_t got = ArchiveEntryStreamRead(stream, chunk, sizeof chunk)) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ArchiveEntryStreamClose(stream);
  return bytes;
}

// The first three modes go through the file path, the other three through an image that the caller
// holds. kMemory lets the reader decrypt that image in place, kMemoryCopy has it work on a copy,
// and kMemoryDecryptOnRead leaves the bytes keyed until they are read.
enum class OpenMode { kFile, kFileToMemory, kFileToMemoryAsync, kMemory, kMemoryCopy, kMemoryDecryptOnRead };

// The image must outlive the open reader: without a copy the reader works on these very bytes, and
// closing it is what puts them back.
struct OpenedArchive {
  ArchiveReader reader;
  test::Bytes image;  // The caller's image in the memory modes.
};

// True means the reader is open and the caller must close it. After false the callers here do not
// close it.
bool Open(OpenedArchive& archive, const fs::path& path, OpenMode mode, const char* key) {
  InitArchiveReader(archive.reader);
  const auto wide = Wide(path);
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
  // Only the memory modes get this far, so an empty image later tells a test that there is nothing
  // of the caller's to compare.
  archive.image = test::ReadFile(path);
  return OpenArchiveFromMemory(archive.reader, archive.image.data(), archive.image.size(),
                               mode == OpenMode::kMemoryCopy, mode == OpenMode::kMemoryDecryptOnRead, key,
                               nullptr) == 0;
}

// A mode added to OpenMode must be listed here too, or the tests that loop over all modes will
// pass it by.
constexpr OpenMode kAllModes[] = {OpenMode::kFile,   OpenMode::kFileToMemory, OpenMode::kFileToMemoryAsync,
                                  OpenMode::kMemory, OpenMode::kMemoryCopy,   OpenMode::kMemoryDecryptOnRead};

// Four storage modes, keyed or plain, with two part sizes make 16 layouts. Each is opened in six
// modes and all eight files are read, 768 reads in all.
TEST(ArchiveReader, ReadsBackEveryStorageFormInEveryOpenMode) {
  const test::TempFolder folder;
  const auto files = SampleTree();
  WriteTree(folder.Path() / "tree", files);
  std::vector<test::PackOptions> layouts;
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
    // Taken before any open, so it holds the bytes that the caller's image must have again after
    // the close.
    const auto pristine = test::ReadFile(archive_path);
    for (const auto mode : kAllModes) {
      SCOPED_TRACE(options.mode + (options.plain ? " plain" : " keyed") + " part " + std::to_string(options.part_kb) +
                   " open mode " + std::to_string(static_cast<int>(mode)));
      OpenedArchive archive;
      // The key is passed for plain archives as well, which checks that it is ignored where
      // nothing is encrypted.
      ASSERT_TRUE(Open(archive, archive_path, mode, options.key.c_str()));
      for (const auto& [name, bytes] : files) {
        std::string inner = name;
        // The asynchronous flag is 1 only for kFile. The other modes read the same files
        // synchronously.
        EXPECT_EQ(ReadEntry(archive.reader, inner, mode == OpenMode::kFile), bytes) << name;
      }
      // The close has to come before the comparison, because a reader that decrypted the image in
      // place restores it only now.
      CloseArchiveReader(archive.reader);
      if (!archive.image.empty()) {
        EXPECT_EQ(archive.image, pristine) << "the caller's image comes back as it was";
      }
    }
  }
}

TEST(ArchiveReader, AnEmptyFileStoredCompressedInAKeyedArchiveReadsInEveryOpenMode) {
  // Its stored bytes are an LZ stream header of its own, XORed like every other stored byte.
  const test::TempFolder folder;
  const Files files{{"empty.bin", {}}, {"a.txt", Sample(300, 8, false)}};
  WriteTree(folder.Path() / "tree", files);
  for (const char* mode : {"lz", "both"}) {
    const auto path = folder.Path() / "tree.zolt";
    // compress_empty makes the packer store a compressed stream even for the file without content,
    // so the reader has to decrypt and decode something to arrive at zero bytes.
    test::PackFolder(folder.Path() / "tree", path, {.mode = mode, .key = "key", .compress_empty = true});
    const auto pristine = test::ReadFile(path);
    for (const auto open_mode : kAllModes) {
      OpenedArchive archive;
      ASSERT_TRUE(Open(archive, path, open_mode, "key")) << mode;
      for (const auto& [name, bytes] : files) {
        EXPECT_EQ(ReadEntry(archive.reader, name), bytes) << mode << ' ' << static_cast<int>(open_mode) << ' ' << name;
      }
      CloseArchiveReader(archive.reader);
      if (!archive.image.empty()) {
        EXPECT_EQ(archive.image, pristine) << mode << ' ' << static_cast<int>(open_mode);
      }
    }
  }
}

TEST(ArchiveReader, FileLocationsAreFoundForAPathInAnotherCode) {
  const test::TempFolder folder;
  const auto data = Sample(100, 9, false);
  WriteTree(folder.Path() / "tree", {{"Map/a.txt", data}});
  for (const int code_page : {kCharCodeGb2312, kCharCodeUhc, kCharCodeBig5, kCharCodeWindows1252, kCharCodeShiftJis,
                              kCharCodeUtf16Le, kCharCodeUtf8}) {
    const auto path = folder.Path() / "tree.zolt";
    // Stored as it is, so that the location can be checked against the archive's own bytes.
    test::PackFolder(folder.Path() / "tree", path, {.mode = "stored", .code_page = code_page, .plain = true});
    ArchiveReader reader;
    ASSERT_EQ(OpenArchiveFromFile(reader, Wide(path).c_str(), nullptr), 0) << code_page;
    uint32_t position = 0, size = 0;
    // The query differs from the stored path in code, in letter case and in separator, so it is
    // found only if it is converted to the archive's code and compared without regard to case.
    EXPECT_EQ(GetArchiveFileLocation(reader, kCharCodeUtf8, "map/A.TXT", &position, &size), 0) << code_page;
    EXPECT_EQ(size, 100u) << code_page;
    const auto bytes = test::ReadFile(path);
    // The sum is taken in size_t so that it cannot wrap at 32 bits. It must hold before std::equal
    // reads that many bytes from the position.
    ASSERT_LE(size_t{position} + size, bytes.size()) << code_page;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + position)) << code_page;
    const std::u16string wide = u"Map\\a.txt";
    // Both result pointers may be null when only the existence of the file matters.
    EXPECT_EQ(GetArchiveFileLocation(reader, kCharCodeUtf16Le, wide.c_str(), nullptr, nullptr), 0) << code_page;
    EXPECT_EQ(GetArchiveFileLocation(reader, kCharCodeUtf8, "map/b.txt", nullptr, nullptr), -1) << code_page;
    // A character that the code cannot hold is not left out to make the name of another file.
    EXPECT_EQ(GetArchiveFileLocation(reader, kCharCodeUtf16Le, u"Map\\a😀.txt", nullptr, nullptr), -1) << code_page;
    CloseArchiveReader(reader);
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
    // Either outcome is accepted: the open may fail on the garbled directory, or it may succeed,
    // and then the file must not read as its true content.
    if (OpenArchiveFromFile(reader, wide.c_str(), "another") == 0) {
      EXPECT_NE(ReadEntry(reader, "a.txt"), test::ToBytes("hello, world"));
      CloseArchiveReader(reader);
    }
  }
  for (const uint8_t version : {7, 9}) {
    auto bytes = test::ReadFile(path);
    // Offset 2 holds the low byte of the version, the place where ArchiveOfOneLongName writes
    // kArchiveVersion.
    bytes[2] = std::byte{version};
    const auto bad = folder.Path() / "bad.zolt";
    test::WriteFile(bad, bytes);
    ArchiveReader reader;
    EXPECT_EQ(OpenArchiveFromFile(reader, Wide(bad).c_str(), nullptr), -1) << int{version};
  }
}

TEST(ArchiveReader, ResolvesPathsFromTheRootWithEitherSeparatorAndAnyLetterCase) {
  const test::TempFolder folder;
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
  // A leading separator means the root, so this is the file "A.PNG" there and not the one of the
  // same name in "MAP".
  EXPECT_EQ(ReadEntry(reader, "/a.png"), test::ToBytes("root"));
  EXPECT_LT(FindArchiveFileEntry(reader, Path("FILE\\A.PNG"), &directory), 0) << "a file is no folder";
  EXPECT_LT(FindArchiveFileEntry(reader, Path("MAP"), &directory), 0) << "a folder is no file";
  EXPECT_LT(FindArchiveFileEntry(reader, Path("NONE\\A.PNG"), &directory), 0);
  uint32_t position = 0, size = 0;
  EXPECT_EQ(GetArchiveFileLocation(reader, kCharCodeUtf16Le, u"map\\a.png", &position, &size), 0);
  EXPECT_EQ(size, 1u);
  // Positions count from the start of the archive, so none can fall inside the 64-byte header.
  EXPECT_GE(position, 64u);
  CloseArchiveReader(reader);
}

// An image handed over in memory is always read as Shift-JIS, whatever its header names. The UTF-8 of "あ" ends in
// a Shift-JIS lead byte, which then takes the next letter with it, so that letter is no longer upper-cased.
TEST(ArchiveReader, AnImageFromMemoryComparesNamesAsShiftJis) {
  const test::TempFolder folder;
  WriteTree(folder.Path() / "tree", {{"あa.txt", test::ToBytes("kana")}});
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path, {.code_page = 65001});
  OpenedArchive from_file, from_memory;
  ASSERT_TRUE(Open(from_file, path, OpenMode::kFile, nullptr));
  ASSERT_TRUE(Open(from_memory, path, OpenMode::kMemoryCopy, nullptr));
  EXPECT_EQ(from_file.reader.code_page, kCharCodeUtf8);
  EXPECT_EQ(from_memory.reader.code_page, kCharCodeShiftJis);
  EXPECT_EQ(from_memory.reader.header.code_page, 0u);
  EXPECT_EQ(ReadEntry(from_file.reader, "あa.TXT"), test::ToBytes("kana"));
  // Read as Shift-JIS, the bytes E3 81 82 61 pair up as E3 81 and 82 61, so the "a" is a trail
  // byte and stays lower case. The stored upper-cased name has 41 in that place, and the two
  // differ.
  EXPECT_EQ(ReadEntry(from_memory.reader, "あa.TXT"), test::ToBytes("<missing>"));
  // Here the path already has 41 after 82, so it equals the stored name, while ".txt" is
  // upper-cased as usual.
  EXPECT_EQ(ReadEntry(from_memory.reader, "あA.txt"), test::ToBytes("kana"));
  // An archive read from its file has no image in memory to hand out.
  EXPECT_EQ(GetArchiveMemoryImage(from_file.reader), nullptr);
  EXPECT_NE(GetArchiveMemoryImage(from_memory.reader), nullptr);
  CloseArchiveReader(from_file.reader);
  CloseArchiveReader(from_memory.reader);
}

std::vector<std::u16string> FindAll(ArchiveReader& reader, const std::string& pattern) {
  std::vector<std::u16string> names;
  FILEFINDINFO info{};
  // Null means that nothing matched. In that case info is not read and there is no state to close.
  ArchiveFindState* find = ArchiveFindFirst(reader, Path(pattern), &info);
  if (!find) return names;
  // The first match is already in info, hence the do loop. The cursor find->next is advanced here,
  // after each successful call, and its new value is part of the loop condition.
  do names.emplace_back(info.name);
  while (ArchiveFindNextEntry(*find, &info) == 0 && ++find->next);
  ArchiveFindClose(find);
  return names;
}

TEST(ArchiveReader, FindsListEntriesThenDotsAndMatchWithBacktracking) {
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  const test::TempFolder folder;
  WriteTree(folder.Path() / "tree", {{"A.B.PNG", test::ToBytes("1")},
                                     {"Map/x.png", test::ToBytes("22")},
                                     {"Map/y.txt", test::ToBytes("3")},
                                     {"地図.png", test::ToBytes("4")}});
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path);
  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveFromFile(reader, Wide(path).c_str(), nullptr), 0);
  using Names = std::vector<std::u16string>;
  // The root lists "." but no "..", since it has no parent. The folder "Map" below lists both,
  // after its real entries.
  EXPECT_EQ(FindAll(reader, "*"), (Names{u"A.B.PNG", u"Map", u"地図.png", u"."}));
  EXPECT_EQ(FindAll(reader, "map\\*"), (Names{u"x.png", u"y.txt", u".", u".."}));
  EXPECT_EQ(FindAll(reader, "*.png"), (Names{u"A.B.PNG", u"地図.png"}));
  // ".." matches "?.*" because "?" takes the first dot, "." the second and "*" nothing. A lone "."
  // is too short for the pattern.
  EXPECT_EQ(FindAll(reader, "MAP/?.*"), (Names{u"x.png", u"y.txt", u".."}));
  // The first "*" takes "A", then ".B" matches, the second "*" takes ".PN" and "G" ends the name.
  EXPECT_EQ(FindAll(reader, "*.B*G"), (Names{u"A.B.PNG"}));
  EXPECT_EQ(FindAll(reader, "none/*"), Names{});
  FILEFINDINFO info{};
  ArchiveFindState* find = ArchiveFindFirst(reader, Path("Map/x.png"), &info);
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(info.size, 2);
  EXPECT_EQ(info.directory, 0);
  EXPECT_GT(info.last_write_time.Year, 2000);
  ArchiveFindClose(find);
  find = ArchiveFindFirst(reader, Path(".."), &info);
  EXPECT_EQ(find, nullptr) << "the root has no parent";
  CloseArchiveReader(reader);

  // For "A.B.PNG" against "*.PNG" the star first stops at ".B", fails on "P" and has to take more.
  // "ABBC" against "A*BC" needs the same retreat: the star begins empty and must then take one
  // "B".
  for (const auto& [name, pattern, expected] : {std::tuple{"A.B.PNG", "*.PNG", true},
                                                {"A.PNG", "*.PNG", true},
                                                {"A.PNG", "*.PN", false},
                                                {"ABC", "A*B*C", true},
                                                {"ABBC", "A*BC", true},
                                                {"AB", "A?C", false},
                                                {"..", "*", true}}) {
    EXPECT_EQ(MatchArchiveWildcard(Path(name), Path(pattern), kCharCodeShiftJis), expected) << name << " " << pattern;
  }
}

TEST(ArchiveEntryStream, SeeksAreClampedAndReadsStopAtTheEnd) {
  const test::TempFolder folder;
  const auto data = Sample(3000, 11, true);
  WriteTree(folder.Path() / "tree", {{"stored.bin", data}, {"empty.bin", {}}});
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path, {.mode = "stored"});
  // These modes cover bytes un-XORed while reading from the file, while reading from the caller's
  // image, and ahead of time in memory.
  for (const auto mode : {OpenMode::kFile, OpenMode::kMemoryDecryptOnRead, OpenMode::kMemory}) {
    OpenedArchive archive;
    ASSERT_TRUE(Open(archive, path, mode, nullptr));
    ArchiveEntryStream stream{};
    ASSERT_EQ(ArchiveEntryStreamOpen(stream, archive.reader, Path("stored.bin"), 0), 0);
    uint8_t out[16];
    (void)ArchiveEntryStreamSeek(stream, 5, 0);  // where it lands is read below
    // Starting at 5 rather than 0 means the key must be applied from the right place in its cycle,
    // not from its first byte.
    ASSERT_EQ(ArchiveEntryStreamRead(stream, out, 5), 5u);
    EXPECT_EQ(std::memcmp(out, data.data() + 5, 5), 0) << "a keyed file un-XORs from any position";
    (void)ArchiveEntryStreamSeek(stream, -4, 2);  // where it lands is read below
    // Four bytes before the end is position 2996, so a request for 10 gets 4.
    EXPECT_EQ(ArchiveEntryStreamRead(stream, out, 10), 4u);
    EXPECT_EQ(ArchiveEntryStreamTell(stream), 3000);
    // Reaching the end does not set the end-of-file state, even after a short read. It takes
    // another read that starts at the end, as the next two lines show.
    EXPECT_EQ(ArchiveEntryStreamEof(stream), 0);
    EXPECT_EQ(ArchiveEntryStreamRead(stream, out, 10), 0u);
    EXPECT_EQ(ArchiveEntryStreamEof(stream), -1);
    (void)ArchiveEntryStreamSeek(stream, 100, 2);  // where it lands is read below
    EXPECT_EQ(ArchiveEntryStreamTell(stream), 3000);
    // The seek has cleared the state, although the position is at the end again.
    EXPECT_EQ(ArchiveEntryStreamEof(stream), 0);
    (void)ArchiveEntryStreamSeek(stream, -1, 0);  // where it lands is read below
    EXPECT_EQ(ArchiveEntryStreamTell(stream), 0);
    // Offsets at the ends of their range are clamped too, from every origin.
    for (const int origin : {0, 1, 2}) {
      // where it lands is read below
      (void)ArchiveEntryStreamSeek(stream, 7, 0);
      (void)ArchiveEntryStreamSeek(stream, INT64_MAX, origin);
      // The position was 7 before this seek, so with origin 1 a plain addition to INT64_MAX would
      // overflow.
      EXPECT_EQ(ArchiveEntryStreamTell(stream), 3000) << origin;
      (void)ArchiveEntryStreamSeek(stream, INT64_MIN, origin);  // where it lands is read below
      // From origins 1 and 2 the seek starts at 3000, and the result still has to stop at 0.
      EXPECT_EQ(ArchiveEntryStreamTell(stream), 0) << origin;
    }
    ArchiveEntryStreamClose(stream);

    ASSERT_EQ(ArchiveEntryStreamOpen(stream, archive.reader, Path("empty.bin"), 0), 0);
    EXPECT_EQ(ArchiveEntryStreamRead(stream, out, 10), 0u);
    // An empty file is at its end from the start, so its first read already sets the state.
    EXPECT_EQ(ArchiveEntryStreamEof(stream), -1);
    ArchiveEntryStreamClose(stream);
    EXPECT_EQ(ArchiveEntryStreamOpen(stream, archive.reader, Path("missing.bin"), 0), -1);
    CloseArchiveReader(archive.reader);
  }
}

TEST(ArchiveEntryStream, AShortArchiveFileReadsWhatIsThereNotWhatWasAsked) {
  const test::TempFolder folder;
  const auto data = Sample(100000, 12, true);
  WriteTree(folder.Path() / "tree", {{"big.bin", data}});
  const auto path = folder.Path() / "tree.zolt";
  // Stored uncompressed, the file has one archive byte for each of its own, which makes the count
  // after the cut exact.
  test::PackFolder(folder.Path() / "tree", path, {.mode = "stored"});
  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveFromFile(reader, Wide(path).c_str(), nullptr), 0);
  ArchiveEntryStream stream{};
  ASSERT_EQ(ArchiveEntryStreamOpen(stream, reader, Path("big.bin"), 0), 0);
  // The archive is cut behind the reader's back: only the bytes still there count.
  fs::resize_file(path, 64 + 1000);
  std::vector<uint8_t> out(5000);
  // The data of the only file starts right after the 64-byte header, so cutting the archive to 64
  // + 1000 leaves 1000 of the 5000 bytes asked for.
  EXPECT_EQ(ArchiveEntryStreamRead(stream, out.data(), out.size()), 1000u);
  // The position moves by what was received, not by what was requested.
  EXPECT_EQ(ArchiveEntryStreamTell(stream), 1000);
  ArchiveEntryStreamClose(stream);
  CloseArchiveReader(reader);
}

TEST(ArchiveEntryStream, ACompressedFileOpenedAsynchronouslyIsWholeAtTheFirstRead) {
  const test::TempFolder folder;
  const auto data = Sample(9000, 13, false);
  WriteTree(folder.Path() / "tree", {{"split.bin", data}});
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path, {.mode = "both", .part_kb = 1});
  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveFromFile(reader, Wide(path).c_str(), nullptr), 0);
  // ReadEntry reads at once after the open without waiting in between, so the first read must
  // itself wait until all parts are decoded.
  EXPECT_EQ(ReadEntry(reader, "split.bin", 1), data);
  CloseArchiveReader(reader);
}

// Every cut and many flipped bits: the open fails or the reads stay inside their buffers.
TEST(ArchiveReader, DamagedArchivesFailCleanly) {
  const test::TempFolder folder;
  WriteTree(folder.Path() / "tree", {{"a.txt", Sample(3000, 21, false)},
                                     {"d/b.bin", Sample(2100, 22, true)},
                                     {"d/e/c.txt", Sample(5000, 23, false)},
                                     {"f.bin", Sample(4000, 24, false)}});
  for (const bool unpacked : {false, true}) {
    const auto path = folder.Path() / "tree.zolt";
    test::PackFolder(folder.Path() / "tree", path, {.part_kb = 1, .unpacked_directory = unpacked});
    const auto pristine = test::ReadFile(path);
    std::mt19937 random{static_cast<unsigned>(unpacked)};
    std::vector<test::Bytes> variants;
    // The step is just over a 97th of the archive, which gives at most 97 cut lengths, beginning
    // with an archive of no bytes at all.
    for (size_t cut = 0; cut < pristine.size(); cut += 1 + pristine.size() / 97) {
      variants.emplace_back(pristine.begin(), pristine.begin() + static_cast<ptrdiff_t>(cut));
    }
    for (int flip = 0; flip < 300; ++flip) {
      auto bytes = pristine;
      // One bit is flipped per variant. The generator is seeded with a fixed value, so a failing
      // variant comes up again in the next run.
      bytes[random() % bytes.size()] ^= std::byte(1u << (random() % 8));
      variants.push_back(std::move(bytes));
    }
    // From memory, and from a file, whose size the stored sizes are checked against instead; the file's entries are
    // opened asynchronously, so that stored bytes which fail to decode only at the first read are met too.
    const auto damaged = folder.Path() / "damaged.zolt";
    for (auto& bytes : variants) {
      test::WriteFile(damaged, bytes);
      for (const bool from_file : {false, true}) {
        ArchiveReader reader;
        const int opened = from_file
                               ? OpenArchiveFromFile(reader, Wide(damaged).c_str(), nullptr)
                               : OpenArchiveFromMemory(reader, bytes.data(), bytes.size(), 1, 0, nullptr, nullptr);
        // A refusal is a good result here, and a reader that did not open is neither read nor
        // closed.
        if (opened != 0) continue;
        // The contents are not checked, since a flipped bit may simply change a byte of a file.
        // What counts is that the calls come back.
        for (const char* name : {"a.txt", "d/b.bin", "d/e/c.txt", "f.bin"}) ReadEntry(reader, name, from_file);
        FindAll(reader, "d/*");
        CloseArchiveReader(reader);
      }
    }
  }
}

TEST(ArchiveReader, ADirectoryThatContainsItselfFailsTheOpen) {
  const test::TempFolder folder;
  WriteTree(folder.Path() / "tree", {{"d/x.txt", test::ToBytes("x")}});
  const auto path = folder.Path() / "tree.zolt";
  // Plain and unpacked, the directory lies in the archive as it is, so its fields can be patched
  // without decoding or decrypting anything.
  test::PackFolder(folder.Path() / "tree", path, {.plain = true, .unpacked_directory = true});
  auto bytes = test::ReadFile(path);
  // Point the folder entry "d" back at the root's directory record.
  ArchiveHeader header{};
  ASSERT_TRUE(ParseArchiveHeader({reinterpret_cast<const uint8_t*>(bytes.data()), 64}, header));
  const size_t block = header.directory_position;
  const size_t d_entry = block + header.file_table_offset + kArchiveFileEntrySize;  // Root entry, then "d".
  uint64_t zero = 0;
  // Offset 40 of a folder's entry holds the offset of its directory record. Zero is the root's
  // record, so "d" now contains the root, which contains "d", and a walk through the tree would
  // have no end.
  std::memcpy(bytes.data() + d_entry + 40, &zero, 8);
  ArchiveReader reader;
  EXPECT_EQ(OpenArchiveFromMemory(reader, bytes.data(), bytes.size(), 0, 0, nullptr, nullptr), -1);
}

TEST(ArchiveReader, TwoFilesOverOneRunOfStoredBytesFailEveryOpenThatDecryptsTheImage) {
  const test::TempFolder folder;
  const Files files{{"a.txt", Sample(100, 31, false)}, {"b.txt", Sample(100, 32, false)}};
  WriteTree(folder.Path() / "tree", files);
  const auto path = folder.Path() / "tree.zolt";
  // The directory is left unpacked but still keyed, so the edit below has to decrypt it, change it
  // and encrypt it again.
  test::PackFolder(folder.Path() / "tree", path, {.mode = "stored", .unpacked_directory = true});
  auto bytes = test::ReadFile(path);
  ArchiveHeader header{};
  ASSERT_TRUE(ParseArchiveHeader({reinterpret_cast<const uint8_t*>(bytes.data()), 64}, header));
  // Let "b.txt" name the stored bytes of "a.txt": no key can decrypt them for both in place.
  const std::span<uint8_t> block{reinterpret_cast<uint8_t*>(bytes.data()) + header.directory_position,
                                 header.directory_size};
  const auto key = MakeArchiveKey(Path(std::string{kDefaultArchiveKeyString}));
  // XOR is its own inverse, so the same call with the same position and key decrypts here and
  // encrypts again after the edit.
  XorArchiveData(block, 0, key);
  const size_t a_entry = header.file_table_offset + kArchiveFileEntrySize;  // Root entry, then a, then b.
  // Offset 40 is where a file's entry holds the position of its data. Both files are 100 bytes
  // long, so the two now cover exactly the same stored bytes.
  std::memcpy(block.data() + a_entry + kArchiveFileEntrySize + 40, block.data() + a_entry + 40, 8);
  XorArchiveData(block, 0, key);
  test::WriteFile(path, bytes);
  for (const auto mode :
       {OpenMode::kFileToMemory, OpenMode::kFileToMemoryAsync, OpenMode::kMemory, OpenMode::kMemoryCopy}) {
    OpenedArchive archive;
    EXPECT_FALSE(Open(archive, path, mode, nullptr)) << static_cast<int>(mode);
    if (!archive.image.empty()) {
      // The image must be unchanged after a failed open too: whatever was decrypted before the
      // refusal has to be undone.
      EXPECT_EQ(archive.image, bytes) << static_cast<int>(mode);
    }
  }
  // Read on demand, each file's bytes are un-XORed by its own key: "a.txt" still reads as it was written.
  for (const auto mode : {OpenMode::kFile, OpenMode::kMemoryDecryptOnRead}) {
    OpenedArchive archive;
    ASSERT_TRUE(Open(archive, path, mode, nullptr)) << static_cast<int>(mode);
    EXPECT_EQ(ReadEntry(archive.reader, "a.txt"), files.at("a.txt")) << static_cast<int>(mode);
    CloseArchiveReader(archive.reader);
  }
}

TEST(ArchiveReader, ADirectorySizeThatTheFileCannotHoldFailsWithoutAskingForIt) {
  const test::TempFolder folder;
  WriteTree(folder.Path() / "tree", {{"d/x.txt", test::ToBytes("x")}});
  for (const bool unpacked : {true, false}) {
    const auto path = folder.Path() / "tree.zolt";
    test::PackFolder(folder.Path() / "tree", path, {.plain = true, .unpacked_directory = unpacked});
    auto bytes = test::ReadFile(path);
    const uint32_t claimed = 0xF0000000;  // More than the allocator gives: asking would log a failure.
    // Offset 4 of the header holds the size of the directory block.
    std::memcpy(bytes.data() + 4, &claimed, sizeof claimed);
    test::WriteFile(path, bytes);
    // A log left by an earlier run could hold the very message searched for below.
    std::filesystem::remove("Log.txt");
    testing::internal::CaptureStderr();
    ArchiveReader reader;
    EXPECT_EQ(OpenArchiveFromMemory(reader, bytes.data(), bytes.size(), 0, 0, nullptr, nullptr), -1) << unpacked;
    EXPECT_EQ(OpenArchiveFromFile(reader, Wide(path).c_str(), nullptr), -1) << unpacked;
    std::string log = testing::internal::GetCapturedStderr();
    if (std::filesystem::exists("Log.txt")) log += test::ReadText("Log.txt");
    // The message may go to the error output or to the log file, so both are searched. The text
    // must be kept in step with the allocator's own wording.
    EXPECT_EQ(log.find("Alloc memory dump"), std::string::npos) << unpacked;
  }
}

TEST(ArchiveReader, DirectoriesThatShareMoreEntriesThanTheTableHoldsFailTheOpen) {
  const test::TempFolder folder;
  Files files;
  for (int i = 0; i < 10; ++i) files["d" + std::to_string(i) + "/f.txt"] = test::ToBytes("f");
  WriteTree(folder.Path() / "tree", files);
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path, {.plain = true, .unpacked_directory = true});
  auto bytes = test::ReadFile(path);
  ArchiveHeader header{};
  ASSERT_TRUE(ParseArchiveHeader({reinterpret_cast<const uint8_t*>(bytes.data()), 64}, header));
  ArchiveReader reader;
  // The untouched archive opens, so the refusal at the end is due to the patched records alone.
  ASSERT_EQ(OpenArchiveFromMemory(reader, bytes.data(), bytes.size(), 1, 0, nullptr, nullptr), 0);
  CloseArchiveReader(reader);
  // The table: the root, d0-d9, then their files. Let every folder list all ten files: a hundred entries
  // from a table of twenty-one, and a thousand folders would make a million.
  const uint64_t first_file = 11 * kArchiveFileEntrySize, ten = 10;
  for (size_t dir = 1; dir <= 10; ++dir) {
    const size_t record = header.directory_position + header.directory_table_offset + dir * kArchiveDirEntrySize;
    // Offset 16 of a directory record is the number of its entries and offset 24 the place of the
    // first one.
    std::memcpy(bytes.data() + record + 16, &ten, 8);
    std::memcpy(bytes.data() + record + 24, &first_file, 8);
  }
  EXPECT_EQ(OpenArchiveFromMemory(reader, bytes.data(), bytes.size(), 1, 0, nullptr, nullptr), -1);
}

// A plain archive with an unpacked directory: the root lists `count` empty files whose name records lie at
// `name_offset(i)` in a name table that holds one record with a written name of `long_name` bytes.
template <class NameOffset>
test::Bytes ArchiveOfOneLongName(size_t count, size_t long_name, NameOffset name_offset) {
  // The name block is two 16-bit fields, a four-byte upper-cased copy, the written name and a
  // closing zero.
  test::Bytes block(4 + 4 + long_name + 1);
  // The size counts units of four bytes, so 1 covers the copy "A" with its three zeros.
  const uint16_t units = 1, check = 'A';
  std::memcpy(block.data(), &units, 2);
  std::memcpy(block.data() + 2, &check, 2);
  block[4] = std::byte{'A'};
  // The written name is filled with the byte 1 and the last byte stays zero as its end. Since 1 is
  // not zero, a record that begins anywhere inside still finds the same end.
  std::fill(block.begin() + 8, block.end() - 1, std::byte{1});
  const auto put = [&](uint64_t value) {
    // Values are written low byte first, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) block.push_back(std::byte(value >> (8 * i)));
  };
  const uint64_t files = block.size();
  // Nine fields of eight bytes make one entry. All files share the zeros for times, position and
  // size, because they are empty.
  const auto entry = [&](uint64_t name, uint64_t attributes) {
    for (const uint64_t field : {name, attributes, uint64_t{0}, uint64_t{0}, uint64_t{0}, uint64_t{0}, uint64_t{0},
                                 kArchiveNone, kArchiveNone}) {
      put(field);
    }
  };
  entry(0, kArchiveAttributeDirectory);
  for (size_t i = 0; i < count; ++i) entry(name_offset(i), 0);
  const uint64_t dirs = block.size();
  // The root's record gives the number of files and the offset of the first, which is one entry
  // into the table, right behind the root's own.
  for (const uint64_t field : {uint64_t{0}, kArchiveNone, uint64_t{count}, uint64_t{kArchiveFileEntrySize}}) put(field);

  test::Bytes archive(kArchiveHeaderSize);
  const auto field = [&](size_t at, auto value) { std::memcpy(archive.data() + at, &value, sizeof value); };
  field(0, kArchiveMagic);
  field(2, kArchiveVersion);
  field(4, static_cast<uint32_t>(block.size()));
  // Both positions are the end of the header: empty files store no data, so the directory block
  // follows directly.
  field(8, uint64_t{kArchiveHeaderSize});
  field(16, uint64_t{kArchiveHeaderSize});
  // The table offsets count from the start of the directory block, not of the archive.
  field(24, files);
  field(32, dirs);
  field(40, uint32_t{kCharCodeUtf8});
  field(44, kArchiveFlagNotEncrypted | kArchiveFlagDirectoryUnpacked);
  field(48, kArchiveHuffmanWholeData);
  archive.insert(archive.end(), block.begin(), block.end());
  return archive;
}

TEST(ArchiveReader, ManyEntriesNamedInsideOneLongNameOpenInTimeThatGrowsWithTheFile) {
  // Handling the full name once per entry would mean 8000 * 1048576 bytes, over 8 GB, from an
  // archive of less than 2 MB.
  constexpr size_t kEntries = 8000, kLongName = 1 << 20;
  // All entries on one record, and each on its own record that begins inside the long name (its size, check and
  // upper-cased copy are name bytes, and its written name runs to the same end).
  const std::pair<const char*, std::function<uint64_t(size_t)>> layouts[] = {
      {"shared", [](size_t) { return uint64_t{0}; }},
      {"staggered", [](size_t i) { return uint64_t{8 + 4 * i}; }},
  };
  for (const auto& [layout, name_offset] : layouts) {
    auto bytes = ArchiveOfOneLongName(kEntries, kLongName, name_offset);
    const auto start = std::chrono::steady_clock::now();
    ArchiveReader reader;
    ASSERT_EQ(OpenArchiveFromMemory(reader, bytes.data(), bytes.size(), 0, 0, nullptr, nullptr), 0) << layout;
    const auto took = std::chrono::steady_clock::now() - start;
    // The root has an entry in the archive's table but is not counted among the reader's entries.
    EXPECT_EQ(reader.entries.size(), kEntries) << layout;
    // The written name starts after the record's size, check and copy: 257 units of the bytes 1.
    const uint64_t last = name_offset(kEntries - 1), written = last == 0 ? 8 : last + 4 + 4 * 0x101;
    // For the last staggered entry the record begins at 8 + 4 * 7999 = 32004 and its written name
    // at 32004 + 4 + 1028 = 33036, which leaves 1048584 - 33036 = 1015548 bytes. In the shared
    // layout the full 1048576 remain.
    EXPECT_EQ(reader.entries.back().name.size(), 8 + kLongName - written) << layout;
    EXPECT_LT(took, std::chrono::seconds(1)) << layout;  // A limit, not a speed: unbounded, this takes minutes.
    CloseArchiveReader(reader);
  }
}

TEST(ArchiveFormat, KeysNamesAndXorFollowTheFormat) {
  const auto key_of = [](std::string_view text) {
    return MakeArchiveKey({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  };
  // A key string shorter than four bytes has the default string appended before the key is
  // derived. "abcd" is long enough and is used alone.
  EXPECT_EQ(key_of("abc"), key_of("abcQTMPRWUK"));
  EXPECT_EQ(key_of(""), key_of("QTMPRWUK"));
  EXPECT_NE(key_of("abcd"), key_of("abcdQTMPRWUK"));
  // The same derivation computed with zlib's CRC.
  const auto expected = test::RunPython(
      "import zlib, struct\nk = b'secret key'\n"
      "print(list(struct.pack('<I', zlib.crc32(k[0::2])) + struct.pack('<I', zlib.crc32(k[1::2]))[:3]))\n");
  // The key is seven bytes: the CRC of the characters at even places gives four, the CRC of those
  // at odd places the other three.
  const auto key = key_of("secret key");
  std::string ours = "[";
  for (size_t i = 0; i < key.size(); ++i) ours += (i ? ", " : "") + std::to_string(key[i]);
  EXPECT_EQ(ours + "]\n", expected);

  // The name is padded to units of four bytes with at least one closing zero, so four letters need
  // a second unit and three fit in one.
  EXPECT_EQ(MakeArchiveNameKey(Path("ABCD"), kCharCodeShiftJis).units, 2);
  EXPECT_EQ(MakeArchiveNameKey(Path("ABC"), kCharCodeShiftJis).units, 1);
  const auto lower = MakeArchiveNameKey(Path("tile.png"), kCharCodeShiftJis);
  // The key stops at the separator, so a whole path may be passed to get the key of its first
  // part.
  const auto upper = MakeArchiveNameKey(Path("TILE.PNG\\rest"), kCharCodeShiftJis);
  EXPECT_EQ(lower.bytes, upper.bytes);
  EXPECT_EQ(lower.check, upper.check);
  // A Shift-JIS trail byte that looks like "a" or "\\" stays as it is.
  const auto kana = MakeArchiveNameKey(Path("\x83\x61\x95\x5C"), kCharCodeShiftJis);
  EXPECT_EQ(kana.bytes, (std::vector<uint8_t>{0x83, 0x61, 0x95, 0x5C, 0, 0, 0, 0}));

  std::array<uint8_t, 4> data{};
  const ArchiveKey seven{1, 2, 3, 4, 5, 6, 7};
  XorArchiveData(data, 12, seven);
  // XORing zeros shows the key bytes themselves. Position 12 is 12 % 7 = 5 in the key, so it
  // starts with 6 and 7 and then wraps to 1 and 2.
  EXPECT_EQ(data, (std::array<uint8_t, 4>{6, 7, 1, 2}));
}
// The string is the archive's key, the file's name and then its folders from the inside out,
// upper-cased and with no separators. This is why two files with equal content are still encrypted
// differently.
TEST(ArchiveFormat, AFilesKeyStringNamesItThenItsFoldersInnermostFirst) {
  const test::TempFolder folder;
  WriteTree(folder.Path() / "tree", {{"Map/Tile/a.png", test::ToBytes("a")}, {"b.png", test::ToBytes("b")}});
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path, {.key = "key"});
  ArchiveReader reader;
  ASSERT_EQ(OpenArchiveFromFile(reader, Wide(path).c_str(), "key"), 0);
  // The buffer starts uninitialised and has room for the longest key string. Only the returned
  // length may be read from it.
  std::array<uint8_t, kArchiveFileKeyStringMax> joined;
  auto key_string = [&](const std::string& inner) {
    int32_t directory = -1;
    const int32_t entry = FindArchiveFileEntry(reader, Path(inner), &directory);
    if (entry < 0) return std::string{"<missing>"};
    const size_t length =
        MakeArchiveFileKeyString(reader, directory, reader.entries[static_cast<size_t>(entry)], joined);
    return std::string(joined.begin(), joined.begin() + static_cast<ptrdiff_t>(length));
  };
  EXPECT_EQ(key_string("map/tile/A.png"), "keyA.PNGTILEMAP");
  // A file in the root adds just its own name, as the root has none.
  EXPECT_EQ(key_string("B.PNG"), "keyB.PNG");
  CloseArchiveReader(reader);
}

TEST(ArchiveReader, TheDefaultKeyStringIsASetting) {
  const test::TempFolder folder;
  WriteTree(folder.Path() / "tree", {{"a.txt", test::ToBytes("keyed by the setting")}});
  const auto path = folder.Path() / "tree.zolt";
  test::PackFolder(folder.Path() / "tree", path, {.mode = "stored", .key = "site key"});
  EXPECT_STREQ(GetArchiveDefaultKeyString(), "QTMPRWUK");
  SetArchiveDefaultKeyString("site key");
  ArchiveReader reader;
  // With a null key the open falls back on the string set just before, which is the one the
  // archive was packed with.
  ASSERT_EQ(OpenArchiveFromFile(reader, Wide(path).c_str(), nullptr), 0);
  EXPECT_EQ(ReadEntry(reader, "a.txt"), test::ToBytes("keyed by the setting"));
  CloseArchiveReader(reader);
  // Null restores the built-in string. Without this the setting would carry over into later tests
  // that open archives with a null key.
  SetArchiveDefaultKeyString(nullptr);
  EXPECT_STREQ(GetArchiveDefaultKeyString(), "QTMPRWUK");
  // With the built-in string the open may fail or may give other bytes. Only a successful open
  // that also returns the true content counts as an error.
  EXPECT_NE(OpenArchiveFromFile(reader, Wide(path).c_str(), nullptr) == 0 &&
                ReadEntry(reader, "a.txt") == test::ToBytes("keyed by the setting"),
            true);
  CloseArchiveReader(reader);
}

}  // namespace
}  // namespace ReZev
