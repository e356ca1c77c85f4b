/*
 * Checks lookups by name in databases and common events, the loading of the three databases into
 * their globals, and the archive descriptor. Databases are built in memory, written as sealed file
 * pairs and loaded from a temporary folder.
 */
#include <gtest/gtest.h>

#include "game/data/archive_descriptor.h"
#include "game/data/data_envelope.h"
#include "game/data/database.h"
#include "game/data/event_data.h"
#include "game/foundation/globals.h"
#include "support/files.h"

namespace {

constexpr std::array<uint8_t, 3> kKeys = {3, 99, 250};

Database NamedDatabase(DatabaseKind kind, std::string type_name) {
  Database database{kind};
  database.types.resize(2);
  database.types[1].info.name = std::move(type_name);
  // "Slime" stands in rows 0 and 2, so a lookup shows which of two equal names wins.
  database.types[1].rows = {{"Slime", {}, {}}, {"Bat", {}, {}}, {"Slime", {}, {}}};
  return database;
}

void WriteDatabase(const std::filesystem::path& basic, const char* base, const Database& database) {
  test::WriteFile(basic / (std::string{base} + ".project"),
                  SealDataEnvelope(envelope_signature::kDatabaseTypes, WriteDatabaseTypes(database), kKeys));
  test::WriteFile(basic / (std::string{base} + ".dat"),
                  SealDataEnvelope(envelope_signature::kDatabaseRows, WriteDatabaseRows(database), kKeys));
}

TEST(DatabaseNames, IndexesFindTheFirstTypeAndRowOfAName) {
  auto database = NamedDatabase(kUserDatabase, "Enemies");
  // The index is built after the names are set and before the first lookup.
  BuildDatabaseNameIndex(database);
  EXPECT_EQ(FindDatabaseType(database, "Enemies"), 1);
  EXPECT_EQ(FindDatabaseType(database, ""), 0);
  EXPECT_EQ(FindDatabaseType(database, "Items"), -1);
  EXPECT_EQ(FindDatabaseRow(database, 1, "Slime"), 0);
  EXPECT_EQ(FindDatabaseRow(database, 1, "Bat"), 1);
  EXPECT_EQ(FindDatabaseRow(database, 1, "Ghost"), -1);
  EXPECT_EQ(FindDatabaseRow(database, 5, "Slime"), -1);

  std::vector<CommonEventData> events(4);
  events[0].name = "Door";
  events[1].name = "Shop";
  events[2].name = "Door";
  // Common events settle equal names the other way round from database rows: "Door" at 0 and 2
  // gives 2, while "Slime" at 0 and 2 gives 0.
  const auto index = BuildCommonEventNameIndex(events);
  EXPECT_EQ(index.at("Door"), 2);  // the later of a name
  EXPECT_EQ(index.at("Shop"), 1);
  EXPECT_FALSE(index.contains(""));
}

TEST(DatabaseNames, LoadAllDatabasesFillsTheGlobalsAndCanLeaveTheVariableDatabase) {
  test::TempFolder folder;
  const auto basic = folder.Path() / "Data" / "BasicData";
  WriteDatabase(basic, "SysDataBase", NamedDatabase(kSystemDatabase, "System"));
  WriteDatabase(basic, "DataBase", NamedDatabase(kUserDatabase, "User"));
  WriteDatabase(basic, "CDataBase", NamedDatabase(kVariableDatabase, "Variable"));
  // The file holds two types, so a size of 7 after the load proves that the variable database was
  // left alone.
  g_VariableDatabase.types.resize(7);

  ASSERT_TRUE(LoadAllDatabases((folder.Path() / "Data").string(), true));
  EXPECT_EQ(FindDatabaseType(g_SystemDatabase, "System"), 1);
  EXPECT_EQ(FindDatabaseRow(g_UserDatabase, 1, "Bat"), 1);
  EXPECT_EQ(g_VariableDatabase.types.size(), 7u);  // skipped

  ASSERT_TRUE(LoadAllDatabases((folder.Path() / "Data").string(), false));
  EXPECT_EQ(FindDatabaseType(g_VariableDatabase, "Variable"), 1);

  // One missing file of the six is enough to fail the whole load.
  std::filesystem::remove(basic / "DataBase.dat");
  EXPECT_FALSE(LoadAllDatabases((folder.Path() / "Data").string(), false));
}

TEST(ArchiveDescriptor, ReadsTheExtensionAndKeyAndRefusesExtensionsThatNameOtherPaths) {
  test::TempFolder folder;
  const auto path = folder.Path() / kArchiveDescriptorName;
  // Each call replaces the file at the same path, so every load below sees only the latest
  // extension.
  const auto write = [&](std::string extension) {
    ReZev::ByteWriter out;
    RecordWriter io{out};
    io(ArchiveDescriptor{std::move(extension), "secret key"});
    test::WriteFile(path, SealDataEnvelope(envelope_signature::kArchiveDescriptor, out.View(), kKeys));
  };
  write(".pak_2");
  ArchiveDescriptor descriptor{".zolt", ""};
  ASSERT_TRUE(LoadArchiveDescriptor(descriptor, path.string()));
  EXPECT_EQ(descriptor.extension, ".pak_2");
  EXPECT_EQ(descriptor.key, "secret key");

  // An extension needs a leading dot with something after it. Slashes, backslashes, spaces and a
  // second dot are refused, and so is the last entry, where 16 letters follow the dot.
  for (const char* bad : {"", ".", "zolt", "./../x", ".a/b", ".a\\b", "..", ".a b", ".abcdefghijklmnop"}) {
    write(bad);
    ArchiveDescriptor kept{".zolt", "k"};
    EXPECT_FALSE(LoadArchiveDescriptor(kept, path.string())) << bad;
    // A refused descriptor leaves the earlier extension in place.
    EXPECT_EQ(kept.extension, ".zolt") << bad;
  }
  ArchiveDescriptor none;
  EXPECT_FALSE(LoadArchiveDescriptor(none, (folder.Path() / "missing.dat").string()));
}

}  // namespace
