#include "game/download/zip_extract.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/system/file.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunPython;
using test::TempFolder;
using test::WriteFile;

// Python's zipfile writes the archive; `entries` is a list of (name, data) in Python, a None data making a folder
// entry. `patches` then replaces placeholder bytes of the archive, for names that zipfile would not write.
void MakeZip(const fs::path& path, const std::string& entries, const std::string& patches = "[]") {
  RunPython(
      "import io, zipfile\nbuffer = io.BytesIO()\nwith zipfile.ZipFile(buffer, 'w', zipfile.ZIP_STORED) as z:\n"
      "    for name, data in " +
      entries +
      ":\n"
      "        if isinstance(name, zipfile.ZipInfo): z.writestr(name, data)\n"
      "        elif data is None: z.mkdir(name) if hasattr(z, 'mkdir') else z.writestr(name + '/', b'')\n"
      "        else: z.writestr(name, data)\n"
      "archive = buffer.getvalue()\nfor old, new in " +
      patches +
      ": archive = archive.replace(old, new)\n"
      "open(r'" +
      path.string() + "', 'wb').write(archive)\n");
}

constexpr const char* kZipName = "update.zip";

// Every file below `root` with its contents, by relative path; the archive itself aside.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator{root}) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (name == kZipName) continue;
    tree[name] = entry.is_directory() ? "<folder>" : ReadText(entry.path());
  }
  return tree;
}

class ZipExtract : public ::testing::Test {
 protected:
  TempFolder scratch;
  fs::path game = scratch.Path() / "game";
  // Downloaded into the game folder, as the downloader does, whose files are all confined beneath it.
  fs::path zip = game / kZipName;
  void SetUp() override {
    fs::create_directories(game / "Data");
    fs::current_path(game);
    ASSERT_TRUE(platform::ConfineFilesTo(game.string()));
  }
  void TearDown() override { EXPECT_TRUE(platform::ConfineFilesTo("")); }
};

constexpr const char* kTree =
    "[('a.txt', b'first'), ('Sub/b.txt', b'second'), ('Sub/Deeper/c.bin', bytes(range(256)))"
    ", ('Empty', None), ('L' * 250, b'a name near the longest')]";

TEST_F(ZipExtract, UnpacksTheSameTreeAsPythonWithOrWithoutFolderEntries) {
  const fs::path reference = scratch.Path() / "reference";
  MakeZip(zip, kTree);
  RunPython("import zipfile; zipfile.ZipFile(r'" + zip.string() + "').extractall(r'" + reference.string() + "')");
  ASSERT_EQ(ExtractZipFile(zip.string(), game.string(), "Data/new"), UnzipResult::kDone);
  EXPECT_EQ(Tree(game / "Data/new"), Tree(reference));

  MakeZip(zip,
          "[('a.txt', b'first'), ('Sub/b.txt', b'second'), ('Sub/Deeper/c.bin', bytes(range(256))),"
          " ('L' * 250, b'a name near the longest')]");
  fs::remove_all(reference / "Empty");
  ASSERT_EQ(ExtractZipFile(zip.string(), game.string(), "Data\\flat\\"), UnzipResult::kDone);
  EXPECT_EQ(Tree(game / "Data/flat"), Tree(reference));
}

TEST_F(ZipExtract, ADotPartOfAnEntryNameIsTheFolderItStandsIn) {
  // A final "." is the folder as a final separator is, whatever bytes the entry holds.
  MakeZip(zip,
          "[('./', None), ('./a.txt', b'first'), ('Sub/./b.txt', b'second'), ('Sub/./', None), ('.', b''),"
          " ('Other/.', b'not a file')]");
  ASSERT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kDone);
  EXPECT_EQ(Tree(game / "Data"),
            (std::map<std::string, std::string>{
                {"a.txt", "first"}, {"Sub", "<folder>"}, {"Sub/b.txt", "second"}, {"Other", "<folder>"}}));
}

TEST_F(ZipExtract, AnUpdateReplacesFilesWhateverTheLetterCase) {
  WriteFile(game / "Data/Map001.txt", "old map");
  MakeZip(zip, "[('data/MAP001.TXT', b'new map')]");
  ASSERT_EQ(ExtractZipFile(zip.string(), game.string(), ""), UnzipResult::kDone);
  EXPECT_EQ(Tree(game), (std::map<std::string, std::string>{{"Data", "<folder>"}, {"Data/Map001.txt", "new map"}}));
}

TEST_F(ZipExtract, JapaneseNamesAreDecodedBeforeTheyAreSplit) {
  // 0x83 0x5C is one katakana character whose second byte is a backslash; without the UTF-8 flag the name is
  // in the Japanese code page. A name flagged UTF-8 is taken as it stands.
  MakeZip(zip, "[('QQ', b'katakana'), ('F/QQ.txt', b'inside'), ('\u30ab\u30ca.txt', b'utf8')]",
          "[(b'QQ', b'\\x83\\x5c')]");
  ASSERT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kDone);
  EXPECT_EQ(ReadText(game / "Data/\u30BD"), "katakana");
  EXPECT_EQ(ReadText(game / "Data/F/\u30BD.txt"), "inside");
  EXPECT_EQ(ReadText(game / "Data/\u30AB\u30CA.txt"), "utf8");
}

TEST_F(ZipExtract, HostileArchivesWriteNothingAndReplaceNothing) {
  const fs::path outside = scratch.Path() / "outside";
  fs::create_directories(outside);
  fs::create_symlink(outside, game / "Data/out");
  WriteFile(game / "Data/keep.txt", "old");
  const auto before = Tree(game);

  // Each archive starts with a harmless entry that must not replace "keep.txt".
  const std::string link =
      "[((lambda i: (setattr(i, 'create_system', 3), setattr(i, 'external_attr', 0o120777 << 16), i)[2])"
      "(zipfile.ZipInfo('link')), b'../../outside')]";
  const std::vector<std::pair<std::string, std::string>> archives = {
      {"[('../evil.txt', b'x')]", "[]"},
      {"[('a/../../evil.txt', b'x')]", "[]"},
      {"[('a\\\\..\\\\..\\\\evil.txt', b'x')]", "[]"},
      {"[('/tmp/evil.txt', b'x')]", "[]"},
      {"[('\\\\evil.txt', b'x')]", "[]"},
      {"[('C:/evil.txt', b'x')]", "[]"},
      {"[('out/evil.txt', b'x')]", "[]"},
      {"[('nulQname.txt', b'x')]", "[(b'nulQname', b'nul\\x00name')]"},
      {"[('" + std::string(600, 'n') + "', b'x')]", "[]"},
      {link, "[]"},
  };
  for (const auto& [entries, patches] : archives) {
    MakeZip(zip, "[('keep.txt', b'new')] + " + entries, patches);
    EXPECT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kRefused) << entries;
    EXPECT_EQ(Tree(game), before) << entries;
    EXPECT_TRUE(fs::is_empty(outside)) << entries;
    EXPECT_FALSE(fs::exists(scratch.Path() / "evil.txt")) << entries;
  }
}

TEST_F(ZipExtract, DamagedArchivesReplaceNothing) {
  WriteFile(game / "Data/keep.txt", "old");
  WriteFile(game / "Data/second.txt", "old too");
  const auto before = Tree(game);

  // The stored data is patched after its CRC was taken.
  MakeZip(zip, "[('keep.txt', b'good bytes'), ('second.txt', b'damaged bytes')]",
          "[(b'damaged bytes', b'Damaged bytes')]");
  EXPECT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kRefused);
  EXPECT_EQ(Tree(game), before);

  // A file that a later entry needs as a folder, in either letter case: the archive cannot be unpacked whole.
  for (const char* folder : {"x/y", "X/y"}) {
    MakeZip(zip, std::string{"[('keep.txt', b'new'), ('x', b'file'), ('"} + folder + "', b'inside')]");
    EXPECT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kRefused) << folder;
    EXPECT_EQ(ReadText(game / "Data/keep.txt"), "old") << folder;
    for (const auto& entry : fs::recursive_directory_iterator{game / "Data"}) {
      EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "keep.txt" ||
                  entry.path().filename() == "second.txt")
          << entry.path();
    }
    for (const char* made : {"x", "X"}) fs::remove_all(game / "Data" / made);
  }

  WriteFile(zip, "PK\x03\x04 not really an archive");
  EXPECT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kRefused);
  EXPECT_EQ(ExtractZipFile((scratch.Path() / "missing.zip").string(), game.string(), "Data"), UnzipResult::kRefused);
  EXPECT_EQ(Tree(game), before);
}

// The sizes that the central directory claims are what the unpacking holds each entry to, so claiming them is as good
// as a real archive that inflates to them, without making one.
void ClaimSizes(const fs::path& path, uint32_t bytes) {
  RunPython("import struct\ndata = bytearray(open(r'" + path.string() +
            "', 'rb').read())\ni = data.find(b'PK\\x01\\x02')\nwhile i >= 0:\n"
            "    struct.pack_into('<I', data, i + 24, " +
            std::to_string(bytes) + ")\n    i = data.find(b'PK\\x01\\x02', i + 4)\nopen(r'" + path.string() +
            "', 'wb').write(data)\n");
}

TEST_F(ZipExtract, AnArchiveThatUnpacksToTooMuchWritesNothing) {
  WriteFile(game / "Data/keep.txt", "old");
  const auto before = Tree(game);
  MakeZip(zip, "[('keep.txt', b'x'), ('big1.bin', b'x'), ('big2.bin', b'x')]");
  ClaimSizes(zip, 600u << 20);  // 1.8 GiB in all
  EXPECT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kTooLarge);
  EXPECT_EQ(Tree(game), before);

  // Counted as they are read: what lies past the most that is unpacked is not read at all.
  MakeZip(zip, "[('keep.txt', b'x')] + [('e%d' % n, b'') for n in range(20001)] + [('../past.txt', b'')]");
  EXPECT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kTooLarge);
  EXPECT_EQ(Tree(game), before);

  // Held to its claim: an entry that claims less than it holds is refused when it goes past it.
  MakeZip(zip, "[('keep.txt', b'new and longer')]");
  ClaimSizes(zip, 3);
  EXPECT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kRefused);
  EXPECT_EQ(Tree(game), before);
}

TEST_F(ZipExtract, NoGameFileIsTakenForAFileBeingUnpacked) {
  WriteFile(game / "Data/.keep.txt.unzip0", "a game file");
  MakeZip(zip, "[('keep.txt', b'kept'), ('.b.unzip1', b'dot'), ('b', b'plain')]");
  ASSERT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kDone);
  EXPECT_EQ(Tree(game), (std::map<std::string, std::string>{{"Data", "<folder>"},
                                                            {"Data/.keep.txt.unzip0", "a game file"},
                                                            {"Data/.b.unzip1", "dot"},
                                                            {"Data/b", "plain"},
                                                            {"Data/keep.txt", "kept"}}));
}

TEST_F(ZipExtract, FilesAreNeverMadeExecutable) {
  MakeZip(zip,
          "[((lambda i: (setattr(i, 'create_system', 3), setattr(i, 'external_attr', 0o100755 << 16), i)[2])"
          "(zipfile.ZipInfo('run.sh')), b'#!/bin/sh')]");
  ASSERT_EQ(ExtractZipFile(zip.string(), game.string(), "Data"), UnzipResult::kDone);
  const auto permissions = fs::status(game / "Data/run.sh").permissions();
  EXPECT_EQ(permissions & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);
}

}  // namespace
