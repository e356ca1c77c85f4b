#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/record_io.h"

enum DatabaseKind : int32_t { kUserDatabase = 0, kVariableDatabase = 1, kSystemDatabase = 2 };

/// Item ids: 1000 to 1999 are numbers, kept in a row's number list at id - 1000; 2000 to 2999 are texts, kept in
/// its string list at id - 2000.
inline constexpr int32_t kFirstNumberItemId = 1000;
inline constexpr int32_t kFirstStringItemId = 2000;
inline constexpr int32_t kItemIdSpan = 1000;

/// What a type defines: its name, and per item position the item id, name and default.
struct DatabaseTypeInfo {
  std::string name;
  std::vector<int32_t> item_ids;
  std::vector<std::string> item_names;
  std::vector<int32_t> number_defaults;
  std::vector<std::string> string_defaults;
};

struct DatabaseRow {
  std::string name;
  std::vector<int32_t> numbers;
  std::vector<std::string> strings;
};

struct DatabaseType {
  DatabaseTypeInfo info;
  std::vector<DatabaseRow> rows;
  /// Row position by row name, the first row of a name winning; rebuilt by `BuildDatabaseNameIndex`.
  std::map<std::string, int32_t, std::less<>> row_index;
};

/// One of the game's three databases, empty until read.
class Database {
 public:
  Database() = default;
  explicit Database(DatabaseKind database_kind) : kind{database_kind} {}

  DatabaseKind kind = kUserDatabase;
  std::vector<DatabaseType> types;
  /// Type position by type name, the first type of a name winning; rebuilt by `BuildDatabaseNameIndex`.
  std::map<std::string, int32_t, std::less<>> type_index;
};

template <class Io>
void Transfer(Io& io, DatabaseTypeInfo& info) {
  io(info.name);
  io(info.item_ids);
  io(info.item_names);
  io(info.number_defaults);
  io(info.string_defaults);
}

template <class Io>
void Transfer(Io& io, DatabaseRow& row) {
  io(row.name);
  io(row.numbers);
  io(row.strings);
}

/// The name the error screen gives a database, in the player's language; a looked-up message, so it lasts
/// through the next 29 lookups.
[[nodiscard]] const char* DatabaseKindName(DatabaseKind kind);

/// The row as a type's defaults fill it.
[[nodiscard]] DatabaseRow DefaultDatabaseRow(const DatabaseTypeInfo& info);

/// The numeric value of the item at `item` (a position in the type's item list) of row `data`. Out-of-range
/// positions go to the error screen, naming the database, and give the item's default or 0.
[[nodiscard]] int32_t GetDatabaseNumber(const Database& database, int32_t type, int32_t data, int32_t item);
/// The same for a text item; out of range gives "<<ERROR>>".
[[nodiscard]] std::string GetDatabaseString(const Database& database, int32_t type, int32_t data, int32_t item);
/// True when the item at `item` of row `data` exists and holds a number (item id 1000 to 1999).
[[nodiscard]] bool IsDatabaseNumberCell(const Database& database, int32_t type, int32_t data, int32_t item);
/// True when the item is a number item of an existing row and `value` was stored.
[[nodiscard]] bool SetDatabaseNumber(Database& database, int32_t type, int32_t data, int32_t item, int32_t value);
/// True when the item is a text item of an existing row and `text` was stored.
[[nodiscard]] bool SetDatabaseString(Database& database, int32_t type, int32_t data, int32_t item, std::string text);
/// The row count of a type, -1 for a missing type or one with no rows.
[[nodiscard]] int32_t GetDatabaseDataCount(const Database& database, int32_t type);
/// The number of items a type defines, -1 for a missing type.
[[nodiscard]] int32_t GetDatabaseItemCount(const Database& database, int32_t type);
/// Grows or shrinks a type to `count` rows; new rows take the type's defaults.
void SetDatabaseDataCount(Database& database, int32_t type, int32_t count);
/// A row's name, "×NoData" out of range.
[[nodiscard]] std::string GetDatabaseDataName(const Database& database, int32_t type, int32_t data);

/// Reads a database from its type file (".project") and row file (".dat"). False when either is missing or damaged;
/// `database` is then left as it was. The system database gains ten spare rows at the end of types 1, 2 and 3.
[[nodiscard]] bool LoadDatabase(Database& database, const std::string& type_path, const std::string& row_path);

/// Rebuilds the type-name and row-name indexes of `database`.
void BuildDatabaseNameIndex(Database& database);
/// The position of a type or of a row by its name, -1 when there is none.
[[nodiscard]] int32_t FindDatabaseType(const Database& database, std::string_view name);
[[nodiscard]] int32_t FindDatabaseRow(const Database& database, int32_t type, std::string_view name);

/// Loads the system, user and (unless `skip_variable_database`) variable databases of the data folder
/// `data_folder` ("" for the current folder) into the global ones, and rebuilds their name indexes. False, after
/// telling the player which file failed, when one is missing or damaged.
[[nodiscard]] bool LoadAllDatabases(const std::string& data_folder, bool skip_variable_database);

/// The two files' bodies, for the builder and for tests.
[[nodiscard]] std::vector<std::byte> WriteDatabaseTypes(const Database& database);
[[nodiscard]] std::vector<std::byte> WriteDatabaseRows(const Database& database);
