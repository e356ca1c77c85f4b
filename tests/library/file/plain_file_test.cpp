/*
 * Checks plain file access against real files on disk: reading through stream handles, finding by
 * wildcard, case-blind opening, naming the current folder, writing through descriptor-based
 * handles and making temporary files. Each test writes the files it needs, calls the functions
 * directly and compares return values, positions and bytes with what was written. Files are named
 * relative to the current folder, and the function table, the current folder and TMPDIR belong to
 * the whole process, so a test that changes one of them puts it back at its end.
 */
#include "library/file/plain_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "library/file/find_info.h"
#include "library/file/path.h"
#include "support/files.h"

namespace ReZev {
namespace {

namespace fs = std::filesystem;

// Naming the type on the first element of a brace list lets the remaining pairs, written as bare
// braces, take the same type.
struct OpenFlags {
  int read_cache;
  int async;
};

TEST(PlainFile, ReadsWholeElementsOnlyInEveryMode) {
  test::WriteFile("ten.bin", "0123456789");
  for (const auto& [read_cache, async] : {OpenFlags{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
    const StreamHandle stream = PlainFileOpen(u"ten.bin", read_cache, 1, async);
    ASSERT_NE(stream, 0u);
    char out[16] = {};
    // Twelve bytes are asked of ten. Only two whole elements of 4 fit, so the count is 2 and the
    // position stops at 8, not at 10.
    EXPECT_EQ(PlainFileRead(out, 4, 3, stream), 2u);
    // An asynchronous read may still be filling the buffer when it returns, so out must not be
    // examined before the idle check turns nonzero.
    while (!PlainFileIdleCheck(stream)) {
    }
    EXPECT_EQ(std::string(out, 8), "01234567");
    EXPECT_EQ(PlainFileTell(stream), 8);
    // Two bytes are left, less than one element: nothing is counted, the position stays at 8 and
    // the end flag is raised.
    EXPECT_EQ(PlainFileRead(out, 4, 1, stream), 0u);
    EXPECT_EQ(PlainFileEof(stream), -1);
    EXPECT_EQ(PlainFileRead(out, 0, 5, stream), 0u);
    // Origins are 0, 1 and 2; 3 is refused and must leave the position alone.
    EXPECT_EQ(PlainFileSeek(stream, 1, 3), -1);
    EXPECT_EQ(PlainFileTell(stream), 8);
    // Two back from the end of ten bytes is 8 again, and a successful seek also clears the end
    // flag.
    EXPECT_EQ(PlainFileSeek(stream, -2, 2), 0);
    EXPECT_EQ(PlainFileEof(stream), 0);
    EXPECT_EQ(PlainFileRead(out, 1, 5, stream), 2u);
    while (!PlainFileIdleCheck(stream)) {
    }
    EXPECT_EQ(std::string(out, 2), "89");
    EXPECT_EQ(PlainFileClose(stream), 0);
  }
  EXPECT_EQ(PlainFileOpen(u"missing.bin", 1, 1, 0), 0u);
  EXPECT_EQ(PlainFileOpen(u"missing.bin", 0, 1, 0), 0u);
}

TEST(PlainFile, AFileCutShortAfterTheOpenReadsWhatIsThere) {
  // Both cases are synchronous, so the count can be checked at once without waiting for idle.
  for (const auto& [read_cache, async] : {OpenFlags{0, 0}, {1, 0}}) {
    test::WriteFile("shrinks.bin", std::string(1000, 'x'));
    const StreamHandle stream = PlainFileOpen(u"shrinks.bin", read_cache, 1, async);
    ASSERT_NE(stream, 0u);
    // The stream was opened at 1000 bytes, so a size remembered from the open would promise 700
    // bytes that are gone.
    fs::resize_file("shrinks.bin", 300);
    char out[1000];
    EXPECT_EQ(PlainFileRead(out, 1, sizeof out, stream), 300u) << read_cache;
    EXPECT_EQ(PlainFileTell(stream), 300);
    (void)PlainFileClose(stream);  // the file is let go either way
  }
}

TEST(PlainFile, TheReadAheadCacheFollowsSeeks) {
  test::Bytes bytes(300000);
  // The pattern repeats every 251 bytes, which divides neither the 1000-byte step nor 131072, so a
  // block delivered from a wrong cache position shows up as a mismatch.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(i * 7 % 251);
  test::WriteFile("big.bin", bytes);
  const StreamHandle stream = PlainFileOpen(u"big.bin", 1, 1, 0);
  ASSERT_NE(stream, 0u);
  std::byte out[1000];
  // The jumps go forward, far ahead and back again. The last one leaves only 500 of the 1000 bytes
  // asked for, which is why the expected count is a minimum.
  for (const int64_t position : {0, 1000, 250000, 5, 131072, 299500}) {
    ASSERT_EQ(PlainFileSeek(stream, position, 0), 0);
    const size_t got = PlainFileRead(out, 1, sizeof out, stream);
    ASSERT_EQ(got, std::min<size_t>(sizeof out, bytes.size() - position));
    EXPECT_EQ(std::memcmp(out, bytes.data() + position, got), 0) << position;
  }
  // Sequential reads after the cache had time to fill.
  ASSERT_EQ(PlainFileSeek(stream, 2000, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  for (int64_t position = 2000; position < 200000; position += sizeof out) {
    ASSERT_EQ(PlainFileRead(out, 1, sizeof out, stream), sizeof out);
    ASSERT_EQ(std::memcmp(out, bytes.data() + position, sizeof out), 0) << position;
  }
  (void)PlainFileClose(stream);  // the file is let go either way
}

TEST(PlainFile, FindsWithWildcardsWithoutRegardToLetterCase) {
  test::WriteFile("Folder/A.B.PNG", "x");
  test::WriteFile("Folder/b.png", "yy");
  test::WriteFile("Folder/c.txt", "z");
  fs::create_directory("Folder/Sub");
  FILEFINDINFO info{};
  // The pattern differs from the disk in letter case and uses a backslash, so both must be
  // resolved before the folder is found.
  const intptr_t find = PlainFileFindFirst(u"folder\\*", &info);
  ASSERT_NE(find, -1);
  std::vector<std::u16string> names{info.name};
  // The first match comes from the find-first call itself, so both containers start with it before
  // the loop asks for more.
  std::map<std::u16string, FILEFINDINFO> by_name{{info.name, info}};
  while (PlainFileFindNext(find, &info) == 0) {
    names.emplace_back(info.name);
    by_name[info.name] = info;
  }
  EXPECT_EQ(PlainFileFindClose(find), 0);
  // Stops the test here when fewer than two names came back, since the next lines index the first
  // two.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], u".");
  EXPECT_EQ(names[1], u"..");
  // The two dot entries, three files and Sub make six.
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(by_name[u"Sub"].directory, 1);
  EXPECT_EQ(by_name[u"Sub"].size, 0);
  EXPECT_EQ(by_name[u"b.png"].size, 2);
  EXPECT_GT(by_name[u"b.png"].last_write_time.Year, 2000);

  std::vector<std::u16string> pngs;
  const intptr_t png = PlainFileFindFirst(u"FOLDER/*.png", &info);
  ASSERT_NE(png, -1);
  // The body runs before the first find-next call because info already holds a match.
  do pngs.emplace_back(info.name);
  while (PlainFileFindNext(png, &info) == 0);
  (void)PlainFileFindClose(png);  // the search is let go either way
  // The order in which a folder lists its files is not fixed, so the names are sorted before
  // comparing.
  std::sort(pngs.begin(), pngs.end());
  // A.B.PNG matches as well: the star spans the inner dot, and the extension is compared without
  // regard to case.
  EXPECT_EQ(pngs, (std::vector<std::u16string>{u"A.B.PNG", u"b.png"}));
  const intptr_t one = PlainFileFindFirst(u"folder/?.txt", &info);
  ASSERT_NE(one, -1);
  EXPECT_EQ(std::u16string{info.name}, u"c.txt");
  (void)PlainFileFindClose(one);  // the search is let go either way
  EXPECT_EQ(PlainFileFindFirst(u"nowhere/*", &info), -1);
}

TEST(PlainFile, OpensEveryComponentWithoutRegardToCaseExactMatchFirst) {
  // The two names differ only in case, so this test needs a file system that keeps both.
  test::WriteFile("Data/Map/Field.dat", "lower");
  test::WriteFile("Data/Map/FIELD.DAT", "upper");
  test::WriteFile("Data/地図/Ａ.dat", "wide");  // Full-width letters are not ASCII: they match only exactly.
  // A null expected text means that the open must fail.
  struct Case {
    const char16_t* path;
    const char* expected;
  };
  for (const auto& [path, expected] : {Case{u"data\\map\\FIELD.DAT", "upper"},
                                       {u"DATA/MAP/Field.dat", "lower"},
                                       {u"data/地図/Ａ.DAT", "wide"},
                                       {u"data/地図/ａ.dat", nullptr}}) {
    const StreamHandle stream = PlainFileOpen(path, 0, 1, 0);
    if (!expected) {
      EXPECT_EQ(stream, 0u);
      continue;
    }
    ASSERT_NE(stream, 0u);
    // At most 7 of the 8 zeroed bytes are filled, so the text stays terminated for the string
    // comparison.
    char out[8] = {};
    EXPECT_EQ(PlainFileRead(out, 1, 7, stream), std::strlen(expected));
    EXPECT_STREQ(out, expected);
    (void)PlainFileClose(stream);  // the file is let go either way
  }
}

// A current folder that was removed has no name the system can give: that is a failure, not an empty folder,
// which would make every relative name start at the root.
TEST(PlainFile, ACurrentFolderThatWasRemovedCannotBeRead) {
  const auto before = fs::current_path();
  {
    // The folder goes away at the end of this block while it is still the current one.
    const test::TempFolder folder;
    fs::current_path(folder.Path());
  }
  (void)SetStreamFunctionTable(&kPlainFileFunctions);  // always 0
  // The filler shows that a failing call really writes an empty string, rather than leaving the
  // buffer as it was.
  char16_t bounded[64] = {u'#'};
  EXPECT_EQ(PlainFileGetDirS(bounded, sizeof bounded), -1);
  EXPECT_EQ(std::u16string{bounded}, u"");
  std::vector<char16_t> whole(1536, u'#');
  EXPECT_EQ(PlainFileGetDir(whole.data()), -1);
  EXPECT_EQ(std::u16string{whole.data()}, u"");
  std::vector<char16_t> full(1024, u'#');
  // The size is given in bytes, hence two for each of the 1024 units.
  EXPECT_EQ(MakeFullPath(u"x", full.data(), full.size() * 2, nullptr), -1);
  EXPECT_EQ(std::u16string{full.data()}, u"");
  (void)SetStreamFunctionTable(nullptr);  // always 0
  fs::current_path(before);
}

TEST(WriteOnlyFile, ReplacesTheFileAndReportsFailures) {
  test::WriteFile("out.bin", "old contents");
  // The upper-case name has to reach the existing out.bin, which is read back under its own name
  // below.
  const WriteOnlyFile file = WriteOnlyFileOpen(u"OUT.BIN");
  ASSERT_NE(file, 0);
  size_t written = 0;
  EXPECT_EQ(WriteOnlyFileWrite(file, "abcdef", 6, &written), 0);
  EXPECT_EQ(written, 6u);
  // Moves back to offset 1, so the X replaces the b of abcdef. The final text has six characters,
  // which also shows that the twelve old ones were dropped.
  EXPECT_EQ(WriteOnlyFileSeek(file, 1, 0), 0);
  EXPECT_EQ(WriteOnlyFileWrite(file, "X", 1, nullptr), 0);
  EXPECT_EQ(WriteOnlyFileClose(file), 0);
  EXPECT_EQ(test::ReadText("out.bin"), "aXcdef");
  EXPECT_EQ(WriteOnlyFileDelete(u"out.bin"), 0);
  EXPECT_FALSE(fs::exists("out.bin"));
  EXPECT_EQ(WriteOnlyFileDelete(u"out.bin"), -1);
  EXPECT_EQ(WriteOnlyFileOpen(u"no/such/folder/x.bin"), 0);

  // A file opened for reading only refuses writes and seeks.
  test::WriteFile("read.bin", "r");
  // A handle is the descriptor plus one, which keeps 0 free to mean failure although 0 is a valid
  // descriptor.
  const WriteOnlyFile read_only = static_cast<WriteOnlyFile>(::open("read.bin", O_RDONLY)) + 1;
  EXPECT_EQ(WriteOnlyFileWrite(read_only, "abc", 3, &written), -1);
  // The variable still held 6 from the earlier write, so a failed write must reset it.
  EXPECT_EQ(written, 0u);
  // A pipe has no position, so the system refuses to seek on it.
  const WriteOnlyFile pipe_end = [] {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    return static_cast<WriteOnlyFile>(ends[1]) + 1;
  }();
  EXPECT_EQ(WriteOnlyFileSeek(pipe_end, 4, 0), -1);
}

TEST(TempFile, IsNewEmptyAndCarriesTheExtension) {
  char16_t path[512] = {};
  const WriteOnlyFile file = CreateTempFileForWrite(path, sizeof path, u"mp4");
  ASSERT_NE(file, 0);
  const fs::path made{std::u16string{path}};
  EXPECT_EQ(made.extension(), ".mp4");
  // The name has the form tmp….tmp.mp4: the requested extension is added after .tmp, not put in
  // its place.
  EXPECT_EQ(made.stem().extension(), ".tmp");
  EXPECT_TRUE(made.filename().string().starts_with("tmp"));
  EXPECT_EQ(fs::file_size(made), 0u);
  EXPECT_FALSE(fs::exists(made.parent_path() / made.stem())) << "the name without the extension is not left behind";
  EXPECT_EQ(WriteOnlyFileClose(file), 0);
  fs::remove(made);
}

// A name cut to the caller's room would lead it to another file, which the movie module opens and later deletes.
TEST(TempFile, IsRefusedWhenItsNameDoesNotFitTheCallersRoom) {
  test::TempFolder temporary;
  // Copied into a string because the pointer from getenv may no longer be valid once setenv
  // changes the variable.
  const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  ASSERT_EQ(setenv("TMPDIR", temporary.Path().c_str(), 1), 0);
  // The cast gives both list elements one type, which the loop needs to deduce; a bare nullptr
  // would not match.
  for (const char16_t* extension : {u"mp4", static_cast<const char16_t*>(nullptr)}) {
    // Eight units cannot hold the folder and the file name, with or without an extension.
    char16_t path[8] = {u'#', 0};
    EXPECT_EQ(CreateTempFileForWrite(path, sizeof path, extension), 0);
    EXPECT_EQ(std::u16string{path}, u"#") << "the caller's buffer is left alone";
  }
  EXPECT_TRUE(fs::is_empty(temporary.Path())) << "nothing is left in the temporary folder";
  // An unset variable was saved as an empty string, so it is removed again rather than set to
  // nothing.
  if (saved.empty()) {
    ASSERT_EQ(unsetenv("TMPDIR"), 0);
  } else {
    ASSERT_EQ(setenv("TMPDIR", saved.c_str(), 1), 0);
  }
}

}  // namespace
}  // namespace ReZev
