#include "platform/system/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/file_commit.h"
#include "platform/system/file_rename.h"
#include "platform/system/text_file.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using test::ReadText;
using test::WriteFile;

// A game folder beside a folder of the user's that a hostile game points links at. The game folder is the current
// folder, as it is for the running game.
class ConfinedFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The scratch folders are in the temporary folder; the program's own scratch names there stay reachable, so the
    // cases use another temporary folder to show that nothing else in it is.
    setenv("TMPDIR", (scratch_.Path() / "tmp").c_str(), 1);
    fs::create_directories(scratch_.Path() / "tmp");
    WriteFile(outside_ / "victim.txt", "the user's");
    WriteFile(game_ / "Sub/inside.txt", "inside");
    fs::create_directory_symlink("../outside", game_ / "docs");
    fs::create_symlink("../outside/victim.txt", game_ / "notes.txt");
    fs::create_symlink(outside_ / "victim.txt", game_ / "absolute.txt");
    fs::create_directory_symlink("Sub", game_ / "alias");
    fs::create_symlink("Sub/inside.txt", game_ / "credits.txt");
    fs::current_path(game_);
    ASSERT_TRUE(platform::ConfineFilesTo(game_.string()));
  }
  void TearDown() override { EXPECT_TRUE(platform::ConfineFilesTo("")); }

  std::string Outside() const { return ReadText(outside_ / "victim.txt"); }
  size_t OutsideCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator{outside_}, {})); }

  test::TempFolder scratch_;
  fs::path game_ = scratch_.Path() / "game";
  fs::path outside_ = scratch_.Path() / "outside";
};

std::string ReadWhole(int file) {
  std::string text(64, '\0');
  const int64_t got = platform::ReadFile(file, text.data(), text.size());
  EXPECT_TRUE(platform::CloseFile(file));
  text.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return text;
}

TEST_F(ConfinedFiles, NoNameReadsThroughALinkOrAClimbOut) {
  for (const char* name : {"notes.txt", "absolute.txt", "docs/victim.txt", "DOCS/Victim.TXT", "../outside/victim.txt",
                           "Sub/../../outside/victim.txt", "alias/../../outside/victim.txt"}) {
    EXPECT_LT(platform::OpenFileForRead(name), 0) << name;
    EXPECT_FALSE(platform::ResolveExistingPath(name)) << name;
  }
  EXPECT_LT(platform::OpenFileForRead((outside_ / "victim.txt").string()), 0);
  EXPECT_TRUE(platform::FindFiles("docs/*").empty());

  // Links that stay inside are followed, letter case aside, and a name given from the root is the same name.
  for (const std::string& name : std::vector<std::string>{"credits.txt", "alias/inside.txt", "ALIAS\\INSIDE.TXT",
                                                          "Sub/../credits.txt", (game_ / "sub/inside.txt").string()}) {
    const int file = platform::OpenFileForRead(name);
    ASSERT_GE(file, 0) << name;
    EXPECT_EQ(ReadWhole(file), "inside") << name;
  }
}

TEST_F(ConfinedFiles, NoNameWritesMakesDeletesOrMovesAnythingOutside) {
  // A link in the last place is replaced by the new file, never written through.
  const int file = platform::CreateFileForWrite("notes.txt");
  ASSERT_GE(file, 0);
  EXPECT_EQ(platform::WriteFile(file, "game", 4), 4);
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_FALSE(fs::is_symlink(game_ / "notes.txt"));
  EXPECT_EQ(ReadText(game_ / "notes.txt"), "game");

  EXPECT_LT(platform::CreateFileForWrite("docs/new.txt"), 0);
  EXPECT_LT(platform::CreateFileForWrite("docs/victim.txt"), 0);
  EXPECT_LT(platform::OpenFileForAppend("absolute.txt"), 0);
  EXPECT_LT(platform::OpenFileForAppend("docs/victim.txt"), 0);
  EXPECT_FALSE(platform::AppendToFile("absolute.txt", "x", 1));
  EXPECT_FALSE(platform::RecreateFile("docs/log.txt", "x", 1));
  EXPECT_FALSE(platform::MakeFolder("docs/made"));
  EXPECT_FALSE(platform::MakeFolder("../made"));
  EXPECT_FALSE(platform::DeleteFile("docs/victim.txt"));
  EXPECT_FALSE(platform::RenameEntry("docs/victim.txt", "stolen.txt", true));
  EXPECT_FALSE(platform::RenameEntry("Sub/inside.txt", "docs/planted.txt", true));
  EXPECT_FALSE(platform::ReplaceFile("Sub/inside.txt", "docs/victim.txt"));
  EXPECT_FALSE(platform::RenameWithoutReplacing("docs/victim.txt", "Sub/taken.txt"));
  EXPECT_FALSE(platform::CreateUniqueFolder("docs", ".stage"));
  EXPECT_EQ(Outside(), "the user's");
  EXPECT_EQ(OutsideCount(), 1u);

  // Deleting or renaming a link touches the link alone.
  EXPECT_TRUE(platform::DeleteFile("absolute.txt"));
  EXPECT_TRUE(platform::RenameEntry("docs", "moved", false));
  EXPECT_TRUE(fs::is_symlink(game_ / "moved"));
  EXPECT_EQ(Outside(), "the user's");
}

TEST_F(ConfinedFiles, TheGamesOwnFilesWorkAsBefore) {
  ASSERT_TRUE(platform::MakeFolder("Save"));
  EXPECT_TRUE(platform::MakeFolder("SAVE"));   // there already, letter case aside
  EXPECT_TRUE(platform::MakeFolder("alias"));  // a link to a folder inside counts as one
  EXPECT_TRUE(platform::RecreateFile("Save/a.txt", "one", 3));
  EXPECT_TRUE(platform::AppendToFile("save/A.TXT", "two", 3));
  EXPECT_EQ(ReadText(game_ / "Save/a.txt"), "onetwo");
  EXPECT_TRUE(platform::RenameWithoutReplacing("Save/a.txt", "Save/b.txt"));
  EXPECT_FALSE(platform::RenameWithoutReplacing("Sub/inside.txt", "Save/B.txt"));  // never replaced
  EXPECT_TRUE(platform::ReplaceFile("Sub/inside.txt", "Save/B.txt"));
  EXPECT_EQ(ReadText(game_ / "Save/b.txt"), "inside");
  const auto stage = platform::CreateUniqueFolder("Save", ".stage-");
  ASSERT_TRUE(stage);
  EXPECT_TRUE(fs::is_directory(*stage));
  EXPECT_TRUE(platform::RemoveFolder(*stage));
  const auto entry = platform::LookUpEntry("ALIAS");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->link && entry->directory);
  const auto out = platform::LookUpEntry("docs");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->link && !out->directory);  // what a link out leads to is not told
  EXPECT_GT(platform::FreeDiskBytes("Save"), 0);

  // The program's own scratch files stay reachable in the temporary folder, and nothing else there is.
  const auto scratch_file = platform::CreateUniqueTempFile();
  ASSERT_TRUE(scratch_file);
  const int file = platform::CreateFileForWrite(*scratch_file + ".mp4");
  EXPECT_GE(file, 0);
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_TRUE(platform::DeleteFile(*scratch_file + ".mp4"));
  EXPECT_TRUE(platform::DeleteFile(*scratch_file));
  WriteFile(scratch_.Path() / "tmp/other.txt", "other");
  EXPECT_LT(platform::OpenFileForRead((scratch_.Path() / "tmp/other.txt").string()), 0);
}

// A pipe or a device under a data file's name would hold every read forever: a pipe without a writer the open
// itself, one with a writer each read of a size that it never had.
TEST_F(ConfinedFiles, OnlyAPlainFileOpensForReading) {
  ASSERT_EQ(mkfifo("Sub/pipe.dat", 0600), 0);
  const int writer = open("Sub/pipe.dat", O_RDWR | O_CLOEXEC);  // Never waits for a reader.
  ASSERT_GE(writer, 0);
  EXPECT_LT(platform::OpenFileForRead("Sub/pipe.dat"), 0);
  close(writer);
  EXPECT_LT(platform::OpenFileForRead("Sub/pipe.dat"), 0) << "nor waits for a writer";
  EXPECT_LT(platform::OpenFileForRead("Sub"), 0);
  const int file = platform::OpenFileForRead("SUB/INSIDE.TXT");
  ASSERT_GE(file, 0);
  EXPECT_EQ(ReadWhole(file), "inside");
}

TEST(ProgramFile, CannotBeWrittenDeletedOrRenamedByName) {
  const test::TempFolder scratch;
  std::error_code error;
  fs::create_hard_link(fs::read_symlink("/proc/self/exe"), scratch.Path() / "Game", error);
  if (error) GTEST_SKIP() << "the scratch folder is on another disk than the program";
  fs::current_path(scratch.Path());
  ASSERT_TRUE(platform::ConfineFilesTo(scratch.Path().string()));
  EXPECT_LT(platform::CreateFileForWrite("Game"), 0);
  EXPECT_LT(platform::OpenFileForAppend("game"), 0);
  EXPECT_FALSE(platform::DeleteFile("Game"));
  EXPECT_FALSE(platform::RenameEntry("Game", "Other", false));
  WriteFile(scratch.Path() / "new", "replacement");
  EXPECT_FALSE(platform::ReplaceFile("new", "Game"));
  EXPECT_GT(fs::file_size(scratch.Path() / "Game"), 11u);
  EXPECT_GE(platform::OpenFileForRead("Game"), 0);  // reading it is no harm
  EXPECT_TRUE(platform::ConfineFilesTo(""));
}

}  // namespace
