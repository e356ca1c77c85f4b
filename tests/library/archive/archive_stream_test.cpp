#include "library/archive/archive_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "library/base/async_load.h"
#include "library/base/traced_lock.h"
#include "library/file/file_handle.h"
#include "library/file/find_info.h"
#include "library/file/path.h"
#include "library/file/plain_file.h"
#include "library/text/char_code.h"
#include "support/archive_packer.h"
#include "support/files.h"

namespace ReZev {
namespace {

namespace fs = std::filesystem;

int64_t CustomTell(StreamHandle) { return 42; }
int CustomIdle(StreamHandle) { return 0; }

TEST(StreamFunctionTable, ACustomTableSurvivesTheArchiveSwitchAndTheDefaultFollowsIt) {
  EXPECT_EQ(IsDefaultStreamFunctionTable(), 1);
  EXPECT_EQ(GetStreamFunctionTable()->Open, &ArchiveStreamOpen);

  StreamFunctionTable custom = kPlainFileFunctions;
  custom.Tell = CustomTell;
  // always 0
  (void)SetStreamFunctionTable(&custom);
  (void)SetUseArchiveFlag(0);
  EXPECT_EQ(GetStreamFunctionTable()->Tell, &CustomTell);
  EXPECT_EQ(IsDefaultStreamFunctionTable(), 0);

  (void)SetStreamFunctionTable(nullptr);  // always 0
  EXPECT_EQ(GetStreamFunctionTable()->Open, &PlainFileOpen);
  (void)SetUseArchiveFlag(1);  // always 0
  EXPECT_EQ(GetStreamFunctionTable()->Open, &ArchiveStreamOpen);

  // Neither IdleCheck nor InArchive count.
  StreamFunctionTable idle = kArchiveStreamFunctions;
  idle.IdleCheck = CustomIdle;
  idle.InArchive = nullptr;
  (void)SetStreamFunctionTable(&idle);  // always 0
  EXPECT_EQ(IsDefaultStreamFunctionTable(), 1);
  (void)SetStreamFunctionTable(nullptr);  // always 0; the tests after this one read through the default again
  EXPECT_EQ(GetStreamFunctionTable()->InArchive, kArchiveStreamFunctions.InArchive);
}

std::string ReadAll(const char16_t* path) {
  const StreamHandle stream = FileStreamOpen(path, 0, 1, 0);
  if (!stream) return "<missing>";
  std::string text;
  char chunk[64];
  while (const size_t got = FileStreamRead(chunk, 1, sizeof chunk, stream)) text.append(chunk, got);
  (void)FileStreamClose(stream);  // the stream is let go either way
  return text;
}

// A game folder whose Data folder is packed beside it, with a plain copy of one file kept as a folder too.
class GameFolder : public testing::Test {
 protected:
  void SetUp() override {
    (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
    fs::current_path(folder_.Path());
    test::WriteFile("pack/BasicData/Game.dat", "game data");
    test::WriteFile("pack/マップ/Ａ地図.map", "japanese map");
    test::WriteFile("Data/BasicData/Only.txt", "only plain");
    test::WriteFile("Data/BasicData/Game.dat", "plain game data");
    test::PackFolder("pack", "Data.zolt", {.key = "game key"});
    (void)SetArchiveExtension("zolt");      // set-up; a refused one is read below
    (void)SetArchiveKeyString("game key");  // set-up; always 0
  }
  void TearDown() override {
    (void)SetArchiveExtension("");       // set-up; a refused one is read below
    (void)SetArchiveKeyString(nullptr);  // set-up; always 0
    (void)SetArchivePriorityFlag(0);     // always 0
  }

  test::TempFolder folder_;
};

TEST_F(GameFolder, APathBelowTheDataFolderIsReadFromItsArchiveFirst) {
  EXPECT_EQ(ReadAll(u"Data/BasicData/Game.dat"), "game data");
  EXPECT_EQ(ReadAll(u"data\\basicdata\\GAME.DAT"), "game data");
  EXPECT_EQ(ReadAll(u"Data/BasicData/Only.txt"), "only plain") << "the plain file when the archive lacks it";
  (void)SetArchivePriorityFlag(1);  // always 0
  EXPECT_EQ(ReadAll(u"Data/BasicData/Game.dat"), "plain game data");
  const auto absolute = (folder_.Path() / "Data/BasicData/Game.dat").u16string();
  (void)SetArchivePriorityFlag(0);  // always 0
  EXPECT_EQ(ReadAll(absolute.c_str()), "game data");

  const StreamHandle stream = FileStreamOpen(u"Data/BasicData/Game.dat", 0, 1, 0);
  EXPECT_EQ(stream & 0xF0000000u, 0xF0000000u);
  EXPECT_EQ(FileStreamInArchive(stream), 1);
  char buffer[8];
  EXPECT_EQ(FileStreamRead(buffer, 0, 4, stream), 0u) << "element size 0 reads nothing";
  EXPECT_EQ(FileStreamRead(buffer, 4, 2, stream), 2u);
  EXPECT_EQ(FileStreamClose(stream), 0);
  EXPECT_EQ(FileStreamClose(stream), -1) << "a closed record";
  EXPECT_EQ(ArchiveStreamTell(stream), -1);
}

TEST_F(GameFolder, AMixedCaseJapanesePathOpensFromAFolderAndFromAnArchive) {
  EXPECT_EQ(ReadAll(u"data/マップ/ａ地図.MAP"), "<missing>") << "full-width letters are not folded";
  EXPECT_EQ(ReadAll(u"DATA/マップ/Ａ地図.MAP"), "japanese map");
  EXPECT_EQ(ReadAll(u"pack/マップ/Ａ地図.MAP"), "japanese map");
  EXPECT_EQ(ReadAll(u"PACK\\マップ\\Ａ地図.map"), "japanese map");
  EXPECT_EQ(GetFileSizeByPath("Data/マップ/Ａ地図.map"), 12);

  // Names kept in Shift-JIS, looked up from UTF-16.
  test::WriteFile("sjis/表示/ソース.txt", "shift-jis names");
  test::PackFolder("sjis", "Old.zolt", {.key = "game key", .code_page = 932});
  EXPECT_EQ(ReadAll(u"old/表示/ソース.TXT"), "shift-jis names");
}

// A character that a Shift-JIS archive's names cannot hold is left out of the name in that code; the path so
// written names another entry, so the plain file that the path names is read instead, and a find lists nothing.
TEST_F(GameFolder, APathThatTheArchiveNameCodeCannotHoldIsNeverLookedUpAsAnotherName) {
  test::WriteFile("sjis/AB.txt", "the entry AB");
  test::PackFolder("sjis", "Old.zolt", {.key = "game key", .code_page = 932});
  test::WriteFile(fs::path{u"old/A😀B.txt"}, "the plain file");
  EXPECT_EQ(ReadAll(u"old/AB.txt"), "the entry AB");
  EXPECT_EQ(ReadAll(u"old/A😀B.txt"), "the plain file");
  FILEFINDINFOCharCode info{};
  EXPECT_EQ(FileFindFirst(fs::path{u"old/A😀*"}.string().c_str(), &info), -1);
  const intptr_t find = FileFindFirst("old/A*", &info);
  ASSERT_NE(find, -1) << "a pattern that the code holds still finds";
  (void)FileFindClose(find);  // the search is let go either way
}

TEST_F(GameFolder, FindsListTheArchiveAndNeverFallBackToTheFolder) {
  FILEFINDINFOCharCode info{};
  std::vector<std::string> names;
  intptr_t find = FileFindFirst("Data/BasicData/*", &info);
  ASSERT_NE(find, -1);
  do names.emplace_back(info.name);
  while (FileFindNext(find, &info) == 0);
  EXPECT_EQ(FileFindClose(find), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"Game.dat", ".", ".."}));
  EXPECT_EQ(FileFindFirst("Data/BasicData/Only*", &info), -1);
  find = FileFindFirst("pack/*.dat", &info);
  EXPECT_EQ(find, -1) << "pack has no archive and no .dat at its top";
  find = FileFindFirst("pack/BasicData/*.DAT", &info);
  ASSERT_NE(find, -1);
  EXPECT_STREQ(info.name, "Game.dat");
  (void)FileFindClose(find);  // the search is let go either way
}

TEST_F(GameFolder, AStaleLookupIsDroppedAndANewExtensionSearchesAgain) {
  EXPECT_EQ(ReadAll(u"Data/BasicData/Game.dat"), "game data");  // The lookup now remembers Data.zolt.

  // Data.zolt goes away, closed and removed; a deeper archive stands for BasicData.
  test::WriteFile("inner/Game.dat", "inner game data");
  test::PackFolder("inner", "Data/BasicData.zolt", {.key = "game key"});
  fs::remove("Data.zolt");
  ASSERT_EQ(PreloadArchive("Data/BasicData.zolt", 0), 0);
  // what it released is read below
  (void)ReleaseArchiveByPath("Data/BasicData.zolt");  // Closes every archive that no stream uses.
  EXPECT_EQ(ReadAll(u"Data/BasicData/Game.dat"), "inner game data");

  // Another extension: the archive remembered for the old one no longer stands for the folder.
  test::WriteFile("other/BasicData/Game.dat", "other game data");
  test::PackFolder("other", "Data.other", {.key = "game key"});
  fs::remove("Data/BasicData.zolt");
  (void)SetArchiveExtension("OTHER");  // set-up; a refused one is read below
  EXPECT_EQ(ReadAll(u"Data/BasicData/Game.dat"), "other game data");

  (void)SetArchiveExtension(std::string(64, 'x').c_str());  // set-up; a refused one is read below
  fs::rename("Data.other", "Data.arc");
  EXPECT_EQ(ReadAll(u"Data/BasicData/Game.dat"), "other game data") << "a 64-character extension means ARC";
}

// A lookup keeps its paths in buffers of a set length: the absolute path 1535 units, an archive's path 519, the
// path inside an archive 3071 bytes of its name code page. A path that outgrows one is not looked up cut short,
// where the cut names another archive or another entry; such a path is only ever the plain file it names.
TEST_F(GameFolder, APathTooLongForALookupIsNeverTakenCutShort) {
  const size_t here = fs::current_path().u16string().size();
  ASSERT_LT(here, 400u) << "the cases below are laid out for a shorter temporary folder";
  const auto run = [](char16_t c, size_t count) { return std::u16string(count, c); };

  // The absolute path is cut after an entry's name: Long.zolt holds "<chain>/F...", the request adds "XYZ".
  const size_t chain_units = 1535 - here - std::u16string_view{u"/Long/"}.size();
  std::u16string chain;
  while (chain_units - chain.size() > 200) chain += run(u'L', 199) + u"/";
  chain += run(u'F', chain_units - chain.size());
  test::WriteFile(fs::path{u"long/" + chain}, "cut absolute path");
  test::PackFolder("long", "Long.zolt", {.key = "game key"});

  // The archive's path is cut to 519 units: the file "<folders>/N..." is an archive, the request adds "Q".
  const size_t folders = 519 - here - 2 - 80;
  const std::u16string archive =
      run(u'R', folders / 2) + u"/" + run(u'S', folders - folders / 2 - 1) + u"/" + run(u'N', 80);
  ASSERT_EQ(here + 1 + archive.size(), 519u);
  test::WriteFile("cut/Game.dat", "cut archive path");
  fs::create_directories(fs::path{archive}.parent_path());
  test::PackFolder("cut", fs::path{archive}, {.key = "game key"});

  // The path inside a UTF-8 archive is cut at 3071 bytes: JP.zolt holds the file "C1/.../C11/C12", each part 85
  // three-byte characters, and the request names "C1/.../C11/C12ア/Game.dat".
  const std::u16string part = run(u'ア', 85);
  std::u16string inner;
  for (int i = 0; i < 11; ++i) inner += part + u"/";
  inner += part;
  ASSERT_EQ(fs::path{inner}.string().size(), 3071u);
  test::WriteFile(fs::path{u"jp/" + inner}, "cut inner path");
  test::PackFolder("jp", "JP.zolt", {.key = "game key"});

  for (const std::u16string& request :
       {u"Long/" + chain + u"XYZ", archive + u"Q/Game.dat", u"JP/" + inner + u"ア/Game.dat"}) {
    EXPECT_EQ(ReadAll(request.c_str()), "<missing>") << request.size();
  }
  // A find of a pattern too long to look up lists nothing, not the plain folder that was packed into the archive.
  FILEFINDINFOCharCode info{};
  EXPECT_EQ(FileFindFirst(fs::path{u"Long/" + chain + u"*"}.string().c_str(), &info), -1);
  // At their full length the names are found.
  EXPECT_EQ(ReadAll((u"Long/" + chain).c_str()), "cut absolute path");
  EXPECT_EQ(ReadAll((u"JP/" + inner).c_str()), "cut inner path");
}

TEST_F(GameFolder, PreloadedArchivesStayUntilReleasedAndReleaseWaitsForStreams) {
  const auto archive = (folder_.Path() / "Data.zolt").string();
  EXPECT_EQ(PreloadArchive(archive.c_str(), 1), 0);
  EXPECT_EQ(CheckArchiveIdle(archive.c_str()), 1);
  EXPECT_EQ(PreloadArchive("missing.zolt", 0), -1);
  const StreamHandle stream = FileStreamOpen(u"Data/BasicData/Game.dat", 0, 1, 0);
  ASSERT_NE(stream, 0u);
  (void)ReleaseArchiveByPath(archive.c_str());  // what it released is read below
  EXPECT_EQ(CheckArchiveIdle(archive.c_str()), 1) << "a stream still reads from it";
  char out[4];
  EXPECT_EQ(FileStreamRead(out, 1, 4, stream), 4u);
  (void)FileStreamClose(stream);                // the stream is let go either way
  (void)ReleaseArchiveByPath(archive.c_str());  // what it released is read below
  EXPECT_EQ(CheckArchiveIdle(archive.c_str()), 0);
}

TEST_F(GameFolder, ReleasingAPreloadClosesTheArchiveThatAFolderLookupOpenedFirst) {
  // The lookup opens Data.zolt under the extension as set; the preload names it in capitals and reuses that record.
  EXPECT_EQ(ReadAll(u"Data/BasicData/Game.dat"), "game data");
  ASSERT_EQ(PreloadArchive("Data.zolt", 0), 0);
  (void)ReleaseArchiveByPath("Data.zolt");  // what it released is read below

  // Closed: a new archive in its place is read, not the one the old record still held open.
  test::WriteFile("pack/BasicData/Game.dat", "new game data");
  fs::remove("Data.zolt");
  test::PackFolder("pack", "Data.zolt", {.key = "game key"});
  EXPECT_EQ(ReadAll(u"Data/BasicData/Game.dat"), "new game data");
}

TEST_F(GameFolder, TheOpenFileTableIsBoundedAndFreesItsSlots) {
  // In memory, so that the streams need no file of their own each.
  ASSERT_EQ(PreloadArchive("Data.zolt", 0), 0);
  std::vector<StreamHandle> open;
  for (int i = 0; i < kArchiveOpenFileMax; ++i) {
    open.push_back(FileStreamOpen(u"Data/BasicData/Game.dat", 0, 1, 0));
    ASSERT_NE(open.back(), 0u) << i;
  }
  EXPECT_EQ(FileStreamOpen(u"Data/BasicData/Game.dat", 0, 1, 0), 0u);
  (void)FileStreamClose(open[100]);  // the stream is let go either way
  const StreamHandle again = FileStreamOpen(u"Data/BasicData/Game.dat", 0, 1, 0);
  EXPECT_EQ(again, open[100]);
  for (const StreamHandle stream : open) (void)FileStreamClose(stream);  // the stream is let go either way
}

TEST_F(GameFolder, ChangingToAMissingFolderFails) {
  EXPECT_EQ(ArchiveStreamChDir(u"no such folder"), -1);
  EXPECT_EQ(ArchiveStreamChDir(u"DATA\\BASICDATA"), 0);
  char16_t here[512] = {};
  ASSERT_EQ(FileStreamGetCurrentDir(here, sizeof here), 0);
  EXPECT_EQ(fs::path{std::u16string{here}}, fs::canonical(folder_.Path() / "Data/BasicData"));
  EXPECT_EQ(ReadAll(u"Game.dat"), "game data") << "relative paths are made absolute before the lookup";
  EXPECT_EQ(ReadAll(u"Only.txt"), "only plain");
}

// The default table hands over the current folder whole or not at all, so no path is made absolute against a cut one.
TEST_F(GameFolder, TheCurrentFolderComesWholeOrNotAtAll) {
  ASSERT_EQ(GetStreamFunctionTable()->GetDirS, &ArchiveStreamGetDirS);
  const std::u16string here = fs::current_path().u16string();
  struct Case {
    size_t units;
    int result;
  };
  for (const Case c : {Case{here.size() + 1, 0}, Case{here.size(), -1}, Case{1, -1}}) {
    std::vector<char16_t> buffer(c.units, u'#');
    EXPECT_EQ(ArchiveStreamGetDirS(buffer.data(), c.units * 2), c.result) << c.units;
    EXPECT_EQ(std::u16string{buffer.data()}, c.result == 0 ? here : u"") << c.units;
  }

  // About 1,200 units: more than the wide reader takes, less than the callers' buffers.
  fs::path deep = folder_.Path();
  for (int i = 0; i < 6; ++i) deep /= std::string(200, static_cast<char>('a' + i));
  fs::create_directories(deep);
  fs::current_path(deep);
  std::vector<char16_t> out(8192, u'#');
  EXPECT_EQ(ArchiveStreamGetDirS(out.data(), out.size() * 2), -1);
  EXPECT_EQ(std::u16string{out.data()}, u"");
  out.assign(out.size(), u'#');
  EXPECT_EQ(ArchiveStreamGetDir(out.data()), -1);
  EXPECT_EQ(std::u16string{out.data()}, u"");
  out.assign(out.size(), u'#');
  EXPECT_EQ(FileStreamGetCurrentDir(out.data(), out.size() * 2), -1);
  EXPECT_EQ(MakeFullPath(u"x", out.data(), out.size() * 2, nullptr), -1);
  EXPECT_EQ(std::u16string{out.data()}, u"");
  std::vector<char> narrow(8192, '#');
  EXPECT_EQ(MakeFullPathCharCode("x", narrow.data(), narrow.size(), nullptr), -1);
  EXPECT_STREQ(narrow.data(), "");
  fs::current_path(folder_.Path());
}

TEST_F(GameFolder, FileHandlesReadThroughTheTable) {
  const HandleValue handle = OpenFileForRead("Data/BasicData/Game.dat", 0);
  ASSERT_NE(handle, 0);
  char out[32] = {};
  EXPECT_EQ(ReadFileHandle(out, sizeof out, handle), 9);
  EXPECT_STREQ(out, "game data");
  EXPECT_EQ(ReadFileHandle(out, sizeof out, handle), 0);
  EXPECT_EQ(DeleteHandle(handle), 0);
  EXPECT_EQ(ReadFileHandle(out, sizeof out, handle), -1);
  EXPECT_EQ(OpenFileForRead("Data/none.dat", 0), 0);
  EXPECT_EQ(GetFileSizeByPath("Data/none.dat"), -1);
  EXPECT_EQ(InitFileAccess(), -1);
  EXPECT_EQ(TermFileAccess(), 0);
  EXPECT_EQ(TermFileAccess(), -1);
}

// A narrow path reaches its file whatever the API code: the codes that convert character by character too.
TEST_F(GameFolder, NarrowPathsOpenInEveryApiCode) {
  for (const int code :
       {kCharCodeUtf8, kCharCodeShiftJis, kCharCodeGb2312, kCharCodeUhc, kCharCodeBig5, kCharCodeWindows1252}) {
    (void)SetApiCharCode(code);  // the code is set or refused; the tests read what follows
    EXPECT_EQ(GetFileSizeByPath("Data/BasicData/Only.txt"), 10) << code;
    const HandleValue handle = OpenFileForRead("Data/BasicData/Game.dat", 0);
    EXPECT_NE(handle, 0) << code;
    if (handle != 0) {
      EXPECT_EQ(DeleteHandle(handle), 0);
    }
  }
  (void)SetApiCharCode(kCharCodeUtf8);  // the code is set or refused; the tests read what follows
}

int AsyncLoadOn() { return 1; }

// With asynchronous loading on, the open and each read are loading jobs: the handle comes back at once, reads
// answer 0, and the results land in the handle's result word. A folder change after the open does not matter.
TEST_F(GameFolder, FileHandlesLoadAsynchronouslyWhenTheLibrarySaysSo) {
  ASSERT_EQ(InitASyncLoad(GetCurrentThreadIdApi()), 0);
  ASSERT_EQ(StartASyncLoadThreads(2), 0);
  SetFileASyncLoadQuery(AsyncLoadOn);
  const auto wait = [](HandleValue handle) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (IsHandleASyncLoading(handle) == 1 && std::chrono::steady_clock::now() < limit) {
      (void)ProcessMainThreadRequests();  // runs what is queued; the requests report themselves
      SleepMilliSeconds(1);
    }
    return IsHandleASyncLoading(handle);
  };

  const HandleValue handle = OpenFileForRead("Data/BasicData/Game.dat", 0);
  ASSERT_NE(handle, 0);
  fs::current_path(folder_.Path() / "pack");
  EXPECT_EQ(wait(handle), 0);
  const auto* head = reinterpret_cast<FileHandleData*>(LookupHandleNoLock(handle));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->head.async_result, 0);
  char out[32] = {};
  EXPECT_EQ(ReadFileHandle(out, sizeof out, handle), 0) << "queued";
  EXPECT_EQ(wait(handle), 0);
  EXPECT_EQ(head->head.async_result, 9);
  EXPECT_STREQ(out, "game data");
  EXPECT_EQ(DeleteHandle(handle), 0);

  // A failed open deletes its handle once the job has run.
  const HandleValue missing = OpenFileForRead("none.dat", 0);
  ASSERT_NE(missing, 0);
  wait(missing);
  EXPECT_EQ(LookupHandleNoLock(missing), nullptr);

  SetFileASyncLoadQuery(nullptr);
  EXPECT_EQ(CloseASyncLoadThreads(), 0);
  EXPECT_EQ(TermASyncLoad(), 0);
}

}  // namespace
}  // namespace ReZev
