#include "library/file/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "library/file/find_info.h"
#include "library/file/plain_file.h"
#include "library/text/char_code.h"
#include "support/files.h"

namespace ReZev {
namespace {

TEST(MemoryStream, DeliversWholeElementsThenTheShortTailAsOne) {
  const char data[] = "0123456789";
  auto* stream = OpenMemoryStream(data, 10);
  const auto& ops = GetMemoryStreamOps();
  char out[16] = {};
  EXPECT_EQ(ops.Read(out, 4, 3, stream), 2u);
  EXPECT_EQ(ops.Tell(stream), 8);
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(ops.Read(out, 4, 1, stream), 1u);
  EXPECT_STREQ(out, "89");
  EXPECT_EQ(ops.Eof(stream), 0);
  EXPECT_EQ(ops.Read(out, 4, 1, stream), 0u);
  EXPECT_NE(ops.Eof(stream), 0);
  EXPECT_EQ(ops.IdleCheck(stream), 1);
  ops.Close(stream);
}

TEST(MemoryStream, AReadOfNothingCopiesNothing) {
  const char data[] = "0123456789";
  auto* stream = OpenMemoryStream(data, 10);
  char out[16] = {};
  for (const auto& [size, count] : {std::pair{1u, 0u}, {0u, 5u}}) {
    EXPECT_EQ(MemoryStreamRead(out, size, count, stream), 0u);
    EXPECT_EQ(MemoryStreamTell(stream), 0);
    EXPECT_EQ(out[0], 0);
  }
  (void)MemoryStreamClose(stream);  // the stream is let go either way
}

TEST(MemoryStream, SeeksAreClampedAndClearTheEnd) {
  const char data[] = "0123456789";
  auto* stream = OpenMemoryStream(data, 10);
  struct Case {
    uint32_t from;
    int64_t offset;
    int origin;
    int64_t expected;
  };
  for (const auto& [from, offset, origin, expected] :
       {Case{4, -5, 0, 0},
        {4, 100, 2, 10},
        {4, 4, 7, 0},
        {0, 3, 0, 3},
        {3, 2, 1, 5},
        {3, -1, 2, 9},
        {3, 20, 1, 10},
        // Offsets at the ends of their range land at the ends of the stream: no sum leaves the range.
        {3, INT64_MAX, 1, 10},
        {3, INT64_MAX, 2, 10},
        {3, INT64_MIN, 1, 0},
        {3, INT64_MIN, 2, 0}}) {
    char out[16];
    (void)MemoryStreamRead(out, 1, 16, stream);  // Reads to the end, whatever it holds.
    (void)MemoryStreamRead(out, 1, 16, stream);
    ASSERT_EQ(MemoryStreamEof(stream), 1);
    ASSERT_EQ(MemoryStreamSeek(stream, from, 0), 0);
    EXPECT_EQ(MemoryStreamSeek(stream, offset, origin), 0);
    EXPECT_EQ(MemoryStreamTell(stream), expected) << offset << " from " << origin;
    EXPECT_EQ(MemoryStreamEof(stream), 0);
  }
  (void)MemoryStreamClose(stream);  // the stream is let go either way
}

// A program without the archive module reads plain files only, and that set is its default.
TEST(StreamFunctionTable, WithoutArchivesThePlainSetIsTheDefault) {
  EXPECT_EQ(GetStreamFunctionTable()->Open, &PlainFileOpen);
  EXPECT_EQ(IsDefaultStreamFunctionTable(), 1);
  StreamFunctionTable idle = kPlainFileFunctions;
  idle.InArchive = nullptr;
  (void)SetStreamFunctionTable(&idle);  // always 0
  EXPECT_EQ(IsDefaultStreamFunctionTable(), 1);
}

uint32_t g_read_count = 0;
size_t CountingRead(void*, uint32_t, uint32_t count, StreamHandle) {
  g_read_count = count;
  return 0;
}

// A request beyond what the table's 32-bit count carries is cut to the largest count, not wrapped to a small one.
TEST(FileStreamOps, ALargeReadIsCutNotWrapped) {
  StreamFunctionTable table = kPlainFileFunctions;
  table.Read = CountingRead;
  (void)SetStreamFunctionTable(&table);  // always 0
  GetFileStreamOps().Read(nullptr, 1, (uint64_t{1} << 32) + 5, reinterpret_cast<void*>(1));
  EXPECT_EQ(g_read_count, UINT32_MAX);
  (void)SetStreamFunctionTable(nullptr);  // always 0
}

int g_get_dir_calls = 0;
int GetDirOnly(char16_t* buffer) {
  ++g_get_dir_calls;
  buffer[0] = u'Q';
  buffer[1] = 0;
  return 0;
}

TEST(StreamFunctionTable, WithoutABoundedGetDirTheUnboundedOneIsAsked) {
  StreamFunctionTable table = kPlainFileFunctions;
  table.GetDir = GetDirOnly;
  table.GetDirS = nullptr;
  (void)SetStreamFunctionTable(&table);  // always 0
  char16_t buffer[8] = {};
  (void)FileStreamGetCurrentDir(buffer, sizeof buffer);  // The call and the buffer are what is checked.
  EXPECT_EQ(g_get_dir_calls, 1);
  EXPECT_EQ(buffer[0], u'Q');
}

// A program's table in the API char code sees 8-bit paths, and wide callers get wide results.
std::string g_opened;
StreamHandle NarrowOpen(const char* path, int, int, int) {
  g_opened = path;
  return 7;
}
int NarrowGetDirS(char* buffer, size_t) {
  std::strcpy(buffer, "/ゲーム");
  return 0;
}
intptr_t NarrowFindFirst(const char*, FILEFINDINFOCharCode* info) {
  std::strcpy(info->name, "地図.png");
  info->size = 12;
  return 3;
}

TEST(StreamFunctionTable, CharCodeTablesConvertPathsAndFindResults) {
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  StreamFunctionTableCharCode narrow{};
  narrow.Open = NarrowOpen;
  narrow.GetDirS = NarrowGetDirS;
  narrow.FindFirst = NarrowFindFirst;
  (void)SetStreamFunctionTableCharCode(&narrow);  // always 0
  EXPECT_EQ(FileStreamOpen(u"データ/a.dat", 0, 1, 0), 7u);
  EXPECT_EQ(g_opened, "データ/a.dat");
  char16_t dir[16] = {};
  (void)FileStreamGetCurrentDir(dir, sizeof dir);  // The buffer is what is checked.
  EXPECT_EQ(std::u16string{dir}, u"/ゲーム");
  FILEFINDINFO info{};
  EXPECT_EQ(GetStreamFunctionTable()->FindFirst(u"*", &info), 3);
  EXPECT_EQ(std::u16string{info.name}, u"地図.png");
  EXPECT_EQ(info.size, 12);
  FILEFINDINFOCharCode back{};
  EXPECT_EQ(FileFindFirst("*", &back), 3);
  EXPECT_STREQ(back.name, "地図.png");
}

int g_narrow_calls = 0;
StreamHandle CountingOpen(const char*, int, int, int) { return ++g_narrow_calls, 7; }
int CountingChDir(const char*) { return ++g_narrow_calls, 0; }
intptr_t CountingFindFirst(const char*, FILEFINDINFOCharCode*) { return ++g_narrow_calls, 3; }

// The table takes paths of 1535 bytes in the API char code: a longer one never reaches it cut short, where it would
// name another file or folder.
TEST(StreamFunctionTable, ACharCodeTableIsNeverHandedAPathCutToItsBuffer) {
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  StreamFunctionTableCharCode narrow{};
  narrow.Open = CountingOpen;
  narrow.ChDir = CountingChDir;
  narrow.FindFirst = CountingFindFirst;
  (void)SetStreamFunctionTableCharCode(&narrow);  // always 0
  const std::u16string longest(1535, u'a'), longer = std::u16string(512, u'あ') + u"a";
  g_narrow_calls = 0;
  EXPECT_EQ(FileStreamOpen(longest.c_str(), 0, 1, 0), 7u);
  EXPECT_EQ(g_narrow_calls, 1) << "a path that fits is passed on";
  FILEFINDINFO info{};
  EXPECT_EQ(FileStreamOpen(longer.c_str(), 0, 1, 0), 0u);
  EXPECT_EQ(FileStreamChDir(longer.c_str()), -1);
  EXPECT_EQ(GetStreamFunctionTable()->FindFirst(longer.c_str(), &info), -1);
  FILEFINDINFOCharCode narrow_info{};
  EXPECT_EQ(FileFindFirst(std::string(1536, 'a').c_str(), &narrow_info), -1) << "1536 units do not fit whole";
  EXPECT_EQ(g_narrow_calls, 1) << "nor do 1537 bytes of UTF-8";
  (void)SetStreamFunctionTable(nullptr);  // always 0
}

int NarrowGetDirOnly(char* buffer) {
  std::strcpy(buffer, "/a/folder/far/longer/than/the/caller/asked/for");
  return 0;
}

// A program's table without a bounded GetDir never writes past a caller's size, and refuses a folder that does not
// fit it.
TEST(StreamFunctionTable, ACharCodeTableWithoutABoundedGetDirKeepsToTheCallersSizeAndNeverCuts) {
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
  StreamFunctionTableCharCode narrow{};
  narrow.GetDir = NarrowGetDirOnly;
  (void)SetStreamFunctionTableCharCode(&narrow);  // always 0
  char16_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(FileStreamGetCurrentDir(buffer, 8 * sizeof(char16_t)), -1) << "cut, the folder would be another one";
  EXPECT_EQ(std::u16string{buffer}, u"");
  EXPECT_TRUE(std::all_of(buffer + 8, std::end(buffer), [](char16_t c) { return c == u'#'; }));
  (void)SetStreamFunctionTable(nullptr);  // always 0
}

}  // namespace
}  // namespace ReZev
