/*
 * Checks the helpers that make folders, write text files and move a folder's contents, first in an
 * open scratch folder and then with file access confined to a game folder. Results are read back
 * from the disk, since a helper can return as usual after making nothing. The confined tests keep
 * a second folder beside the game and compare it whole after links into it were tried. The current
 * folder matters: relative names resolve against it, and CreateFoldersForFile moves it to the
 * base.
 */
#include "game/foundation/file_helpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/system/file.h"
#include "support/files.h"
#include "support/paths.h"

namespace fs = std::filesystem;

namespace {

class FileHelpers : public testing::Test {
 protected:
  void SetUp() override {
    // Absolute and ending in a separator, so it stays valid when a helper changes the current
    // folder, and names can be appended directly.
    base_ = fs::current_path().string() + "/G/";
    fs::create_directory(base_);
  }
  std::string base_;
};

TEST_F(FileHelpers, CreateFoldersForFileMakesEveryFolderBelowTheBase) {
  EXPECT_EQ(CreateFoldersForFile("a/b/c.txt", base_), "c.txt");
  EXPECT_TRUE(fs::is_directory(base_ + "a/b"));
  // The call has moved the process into the base folder, so a relative name used after it resolves
  // there.
  EXPECT_EQ(fs::current_path().string() + "/", base_);

  EXPECT_EQ(CreateFoldersForFile("x\\y\\z.txt", base_), "z.txt");
  EXPECT_TRUE(fs::is_directory(base_ + "x/y"));

  // ".." goes before any folder is made, so nothing lands above the base.
  EXPECT_EQ(CreateFoldersForFile("../up/f.txt", base_), "f.txt");
  EXPECT_TRUE(fs::is_directory(base_ + "up"));
  EXPECT_FALSE(fs::exists(base_ + "../up"));

  EXPECT_EQ(CreateFoldersForFile("q", base_), "q");
  EXPECT_EQ(CreateFoldersForFile("plain.txt", base_ + "/"), "plain.txt");  // A doubled separator is one.
}

TEST_F(FileHelpers, WriteTextFileWritesCrLfAndReportsEveryFailure) {
  EXPECT_TRUE(WriteTextFile("one\ntwo\n", "DebugLog.txt"));
  EXPECT_EQ(test::ReadText("DebugLog.txt"), "one\r\ntwo\r\n");
  // Shorter than what the file held: 5 bytes must replace 10, with no old tail left.
  EXPECT_TRUE(WriteTextFile("short", "DebugLog.txt"));
  EXPECT_EQ(test::ReadText("DebugLog.txt"), "short");

  EXPECT_FALSE(WriteTextFile("x", "no/such/folder/file.txt"));  // cannot be opened
  EXPECT_FALSE(WriteTextFile("x", "/dev/full"));                // opens, but the data never lands
}

TEST_F(FileHelpers, MoveFolderContentsMovesWholeTreesWithLongNames) {
  const std::string long_folder(120, 'f');
  const std::string long_file(200, 'n');
  test::WriteFile(base_ + "download/" + long_folder + "/" + long_file, "deep");
  test::WriteFile(base_ + "download/top.txt", "top");
  // A name that begins with a dot is left behind and does not make the move fail.
  test::WriteFile(base_ + "download/.hidden", "stays");
  test::WriteFile(base_ + "target/top.txt", "old");

  ASSERT_GT((base_ + "download/" + long_folder + "/" + long_file).size(), 260u);
  EXPECT_TRUE(MoveFolderContents(base_ + "download", base_ + "target/"));
  EXPECT_EQ(test::ReadText(base_ + "target/" + long_folder + "/" + long_file), "deep");
  EXPECT_EQ(test::ReadText(base_ + "target/top.txt"), "top");
  EXPECT_FALSE(fs::exists(base_ + "download/top.txt"));
  EXPECT_FALSE(fs::exists(base_ + "download/" + long_folder));
  EXPECT_TRUE(fs::exists(base_ + "download/.hidden"));
  EXPECT_FALSE(fs::exists(base_ + "target/.hidden"));
}

// On one file system a file is renamed, not copied: it keeps its inode, also where it replaces an older file, so
// no partial copy can ever stand in the target. Across file systems it is copied and the source goes.
TEST_F(FileHelpers, MoveFolderContentsRenamesWithinAFileSystemAndCopiesAcross) {
  // Gives 0 when the path cannot be read, which no ordinary file has as its inode, so a missing
  // file fails the comparison.
  const auto inode = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
  };
  test::WriteFile(base_ + "download/sub/new.txt", "new");
  test::WriteFile(base_ + "download/top.txt", "top");
  test::WriteFile(base_ + "target/top.txt", "old");
  const ino_t top = inode(base_ + "download/top.txt"), deep = inode(base_ + "download/sub/new.txt");
  ASSERT_TRUE(MoveFolderContents(base_ + "download", base_ + "target"));
  EXPECT_EQ(inode(base_ + "target/top.txt"), top);
  EXPECT_EQ(inode(base_ + "target/sub/new.txt"), deep);
  EXPECT_EQ(test::ReadText(base_ + "target/top.txt"), "top");

  struct stat here {
  }, shared{};
  if (::stat(base_.c_str(), &here) != 0 || ::stat("/dev/shm", &shared) != 0 || here.st_dev == shared.st_dev) {
    GTEST_SKIP() << "no second file system to move from";
  }
  std::string elsewhere = "/dev/shm/zolt-move-XXXXXX";
  // mkdtemp writes the chosen name over the six X in the string's own buffer, so elsewhere holds
  // the real path from here on.
  ASSERT_NE(::mkdtemp(elsewhere.data()), nullptr);
  // The destructor cleans up on the early return of a failed ASSERT too. The error_code form of
  // remove_all reports a failed removal instead of throwing, since an exception leaving a
  // destructor ends the program.
  const struct Remove {
    std::string path;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{elsewhere};
  const std::string from = elsewhere + "/download/";
  test::WriteFile(from + "sub/far.txt", "far");
  test::WriteFile(from + "top.txt", "newer");
  ASSERT_TRUE(MoveFolderContents(from, base_ + "target"));
  EXPECT_EQ(test::ReadText(base_ + "target/sub/far.txt"), "far");
  EXPECT_EQ(test::ReadText(base_ + "target/top.txt"), "newer");
  EXPECT_FALSE(fs::exists(from + "top.txt"));
  EXPECT_FALSE(fs::exists(from + "sub"));
}

TEST_F(FileHelpers, MoveFolderContentsRefusesTheSameFolderAndMissingOnes) {
  test::WriteFile(base_ + "Same/file", "x");
  // The two paths differ in letter case and a final separator and still count as one folder, so
  // nothing is moved.
  EXPECT_FALSE(MoveFolderContents(base_ + "Same", base_ + "SAME/"));
  EXPECT_TRUE(fs::exists(base_ + "Same/file"));
  EXPECT_FALSE(MoveFolderContents(base_ + "missing", base_ + "t"));
  EXPECT_FALSE(MoveFolderContents("", base_ + "t"));
  EXPECT_FALSE(MoveFolderContents(base_ + "Same", ""));
}

// The game folder as the running game has it: the current folder, with every name confined beneath it, and a
// folder of the user's beside it that a hostile game points links at.
class GameFolderFiles : public testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(outside_ / "victim.txt", "the user's");
    fs::create_directories(game_ / "Data");
    fs::current_path(game_);
    ASSERT_TRUE(platform::ConfineFilesTo(game_.string()));
  }
  void TearDown() override { EXPECT_TRUE(platform::ConfineFilesTo("")); }

  // Every entry of the user's folder with its contents.
  std::map<std::string, std::string> Outside() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator{outside_}) {
      // A folder counts as an empty text, so a new, a missing and a changed entry all show when
      // the maps are compared.
      found[fs::relative(entry.path(), outside_).string()] = entry.is_directory() ? "" : test::ReadText(entry.path());
    }
    return found;
  }
  const std::map<std::string, std::string> untouched_{{"victim.txt", "the user's"}};

  // Members are initialised in the order of their declaration: game_ and outside_ are built from
  // scratch_, and base_ from game_, so this order must stay.
  test::TempFolder scratch_;
  fs::path game_ = scratch_.Path() / "game";
  fs::path outside_ = scratch_.Path() / "outside";
  std::string base_ = game_.string() + "/";
};

TEST_F(GameFolderFiles, TextFilesAndTheirFoldersNeverGoThroughALinkOut) {
  fs::create_symlink("../outside/victim.txt", game_ / "notes.txt");
  fs::create_directory_symlink("../outside", game_ / "docs");
  EXPECT_TRUE(WriteTextFile("game\n", "notes.txt"));  // the link is replaced, not written through
  EXPECT_FALSE(fs::is_symlink(game_ / "notes.txt"));
  EXPECT_EQ(test::ReadText(game_ / "notes.txt"), "game\r\n");

  // The file name comes back although no folder could be made through the link; the failed write
  // below is what shows it.
  EXPECT_EQ(CreateFoldersForFile("docs/deeper/f.txt", base_), "f.txt");
  EXPECT_FALSE(WriteTextFile("x", "docs/deeper/f.txt"));
  // A link in the folder part makes the write fail, while a link as the file itself was replaced
  // above.
  EXPECT_FALSE(WriteTextFile("x", "docs/victim.txt"));
  EXPECT_EQ(Outside(), untouched_);

  // "\\" separates as "/" does: the folder that was made holds the file.
  EXPECT_EQ(CreateFoldersForFile("sub\\file.txt", base_), "file.txt");
  EXPECT_TRUE(WriteTextFile("in sub", "sub\\file.txt"));
  EXPECT_EQ(test::ReadText(game_ / "sub/file.txt"), "in sub");
  EXPECT_FALSE(fs::exists(game_ / "sub\\file.txt"));
}

TEST_F(GameFolderFiles, TheDownloadCacheMovesNothingThroughALink) {
  const fs::path cache = game_ / "Data/_NetDownloadData";
  test::WriteFile(cache / "new.txt", "new");
  fs::create_directory_symlink(outside_, cache / "loot");  // would empty the user's folder into the game
  fs::create_symlink(outside_ / "victim.txt", cache / "taken.txt");
  fs::create_directory_symlink(outside_, game_ / "Data/cfg");  // would receive the cache's "cfg"
  // The cache has no cfg yet, so the linked Data/cfg is not in the way. The two links in the cache
  // are not carried over, and the move still succeeds.
  ASSERT_TRUE(MoveFolderContents(cache.string(), (game_ / "Data").string()));
  EXPECT_EQ(test::ReadText(game_ / "Data/new.txt"), "new");
  // symlink_status looks at the link itself; a plain exists would follow it and could miss a
  // dangling one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(game_ / "Data/loot")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(game_ / "Data/taken.txt")));
  EXPECT_EQ(Outside(), untouched_);

  test::WriteFile(cache / "cfg/planted.txt", "planted");
  // Now a folder would have to go through the linked Data/cfg, so the move fails and the file
  // stays in the cache.
  EXPECT_FALSE(MoveFolderContents(cache.string(), (game_ / "Data").string()));
  EXPECT_TRUE(fs::exists(cache / "cfg/planted.txt"));
  EXPECT_EQ(Outside(), untouched_);

  // A cache that is itself a link is no cache.
  fs::remove_all(cache);
  fs::create_directory_symlink(outside_, cache);
  EXPECT_FALSE(MoveFolderContents(cache.string(), (game_ / "Data").string()));
  EXPECT_EQ(Outside(), untouched_);
}

TEST(ExeFolder, IsTheFolderOfTheProgramAsCalled) {
  const std::string folder = GetExeFolderUtf8();
  EXPECT_TRUE(folder.ends_with('/'));
  EXPECT_EQ(fs::path{folder}.lexically_normal(), (test::BuildPath("bin") / "").lexically_normal());
  EXPECT_EQ(GetExeFolderA(), folder);
  // One wide unit for each UTF-8 byte holds for ASCII paths, so the build folder needs such a
  // path.
  EXPECT_EQ(GetExeFolderW().size(), folder.size());
}

}  // namespace
