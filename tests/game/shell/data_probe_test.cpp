// The data probe: a folder, one archive, archives per sub-folder, and what is missing or damaged.
#include "game/shell/data_probe.h"

#include <gtest/gtest.h>

#include <array>

#include "archive_writer.h"
#include "game/data/archive_descriptor.h"
#include "game/data/data_envelope.h"
#include "game/foundation/globals.h"
#include "game/shell/settings.h"
#include "library/base/byte_writer.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Writes an archive with one small stored file; `keyed` decides whether it is encrypted, which is
// the kind the probe reports.
void WriteArchive(const fs::path& path, bool keyed) {
  archive_tools::ArchiveOptions options;
  options.encrypted = keyed;
  archive_tools::ArchiveWriter writer{options};
  const std::array<uint8_t, 3> bytes{1, 2, 3};
  writer.AddFile("BasicData/Game.dat", bytes, archive_tools::Storage::kStored);
  const auto archive = writer.Finish();
  test::WriteFile(path, std::span{reinterpret_cast<const std::byte*>(archive.data()), archive.size()});
}

class DataProbe : public testing::Test {
 protected:
  // Language 1 gives English messages, which the searches for message text below depend on.
  void SetUp() override { g_GameSettings.message_language = 1; }
  // Ends in a slash because the expected subjects are formed by putting a file name straight after
  // it.
  std::string Game() const { return folder_.Path().string() + "/"; }
  test::TempFolder folder_;
};

TEST_F(DataProbe, FindsAPlainFolder) {
  test::WriteFile(folder_.Path() / "Data" / "BasicData" / "Game.dat", "x");
  const DataProbeResult result = ProbeGameData(Game(), "Data/");
  EXPECT_EQ(result.storage, DataStorage::kFolder);
  // With no descriptor beside the program, the extension falls back to this one.
  EXPECT_EQ(result.extension, ".zolt");
  EXPECT_EQ(DataProbeMessage(result), "");
}

TEST_F(DataProbe, FindsTheDataFoldersArchiveAndTellsItsKind) {
  // The second pass overwrites the same file, so the kind has to come from the archive's content
  // and not from its name.
  for (const bool keyed : {true, false}) {
    WriteArchive(folder_.Path() / "Data.zolt", keyed);
    const DataProbeResult result = ProbeGameData(Game(), "Data/");
    EXPECT_EQ(result.storage, DataStorage::kArchive) << keyed;
    EXPECT_EQ(result.keyed, keyed);
    EXPECT_EQ(result.subject, Game() + "Data.zolt");
  }
}

TEST_F(DataProbe, NamesWhatIsMissingOrDamaged) {
  const DataProbeResult missing = ProbeGameData(Game(), "Data/");
  EXPECT_EQ(missing.storage, DataStorage::kMissing);
  EXPECT_NE(DataProbeMessage(missing).find(Game() + "Data/"), std::string::npos) << DataProbeMessage(missing);
  EXPECT_NE(DataProbeMessage(missing).find("could not be found"), std::string::npos);

  // Longer than a header, so the length alone cannot rule it out and the content has to be judged.
  // The later "short" covers a file with no room for a header.
  test::WriteFile(folder_.Path() / "Data.zolt",
                  "not an archive at all, but long enough to hold a header of 64 bytes..");
  const DataProbeResult damaged = ProbeGameData(Game(), "Data/");
  EXPECT_EQ(damaged.storage, DataStorage::kDamaged);
  EXPECT_NE(DataProbeMessage(damaged).find(Game() + "Data.zolt"), std::string::npos);

  test::WriteFile(folder_.Path() / "Data.zolt", "short");
  EXPECT_EQ(ProbeGameData(Game(), "Data/").storage, DataStorage::kDamaged);
}

TEST_F(DataProbe, ArchivesOfTheSubFoldersMustAllBeOfOneKind) {
  fs::create_directories(folder_.Path() / "Data");
  WriteArchive(folder_.Path() / "Data" / "BasicData.zolt", true);
  WriteArchive(folder_.Path() / "Data" / "Picture.zolt", true);
  // Archives inside the data folder still count as folder storage; `keyed` then tells the kind
  // they share.
  EXPECT_EQ(ProbeGameData(Game(), "Data/").storage, DataStorage::kFolder);
  EXPECT_TRUE(ProbeGameData(Game(), "Data/").keyed);

  WriteArchive(folder_.Path() / "Data" / "Sound.zolt", false);
  const DataProbeResult mixed = ProbeGameData(Game(), "Data/");
  EXPECT_EQ(mixed.storage, DataStorage::kMixedKinds);
  const std::string message = DataProbeMessage(mixed);
  // The message has to name one archive of each kind; which of them comes first is left open.
  EXPECT_NE(message.find(mixed.subject), std::string::npos);
  EXPECT_NE(message.find(mixed.other_subject), std::string::npos);
}

TEST_F(DataProbe, TheDescriptorBesideTheProgramNamesExtensionAndKey) {
  // The descriptor is serialised and sealed in an envelope like the game's other data files, since
  // the probe reads it in that form.
  ReZev::ByteWriter body;
  RecordWriter io{body};
  ArchiveDescriptor descriptor{".pak", "secret key"};
  io(descriptor);
  const std::array<uint8_t, 3> keys{9, 8, 7};
  const auto sealed = SealDataEnvelope(envelope_signature::kArchiveDescriptor, body.Take(), keys);
  test::WriteFile(folder_.Path() / kArchiveDescriptorName, sealed);
  // There is no Data.zolt here, so the archive can be found only through the descriptor's
  // extension.
  WriteArchive(folder_.Path() / "Data.pak", true);
  const DataProbeResult result = ProbeGameData(Game(), "Data/");
  EXPECT_EQ(result.storage, DataStorage::kArchive);
  EXPECT_EQ(result.extension, ".pak");
  EXPECT_EQ(result.key, "secret key");

  // Data.pak is still in place, but a damaged descriptor ends the probe: it is named as the
  // subject, and no default extension is tried in its stead.
  test::WriteFile(folder_.Path() / kArchiveDescriptorName, "ZARCH damaged");
  const DataProbeResult damaged = ProbeGameData(Game(), "Data/");
  EXPECT_EQ(damaged.storage, DataStorage::kDamaged);
  EXPECT_EQ(damaged.subject, Game() + kArchiveDescriptorName);
}

}  // namespace
