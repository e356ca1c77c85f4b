/*
 * Loads the game's databases and reads, changes and searches their cells. A cell is addressed by
 * type, row and item position; the item's id, from the type's list, tells whether it is a number
 * or a string and which slot of the row holds it. Getters for cells show an error screen on a bad
 * address and return a substitute, while the cell setters return false. Loading joins a type file
 * and a row file into one list, and the name index must be rebuilt after it, as `LoadAllDatabases`
 * does, before a search by name.
 */
#include "game/data/database.h"

#include <algorithm>
#include <string>

#include "game/data/data_envelope.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"

namespace {

constexpr int32_t kSpareSoundRows = 10;
constexpr int32_t kFirstSoundType = 1;
constexpr int32_t kLastSoundType = 3;
constexpr const char* kStringError = "<<ERROR>>";

[[nodiscard]] bool InRange(int32_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// Names the first index that is out of range: the type, the row, or else the item.
void ReportBadIndex(const Database& database, int32_t type, int32_t data, int32_t item) {
  const char* kind = DatabaseKindName(database.kind);
  if (!InRange(type, database.types.size())) {
    ShowErrorScreen(
        FormatMessage(GetLocalizedText(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), kind, type), "",
        "");
    return;
  }
  const auto& entry = database.types[static_cast<size_t>(type)];
  if (!InRange(data, entry.rows.size())) {
    ShowErrorScreen(
        FormatMessage(GetLocalizedText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"), kind,
                      type, data),
        "", "");
    return;
  }
  ShowErrorScreen(GetLocalizedText(u"エラー：存在しない内容番号を読みに行っています"),
                  FormatMessage(GetLocalizedText(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), kind, type, data,
                                item, static_cast<int32_t>(entry.info.item_ids.size())),
                  "");
}

// The item id at a position, or -1 after reporting a bad position.
[[nodiscard]] int32_t ItemId(const Database& database, int32_t type, int32_t data, int32_t item,
                             const DatabaseRow** row) {
  // `row` is written only when all three indexes are in range, so callers pass in a null pointer
  // and test it before they use the id. Nothing is shown from here: the getters report, the
  // setters and `IsDatabaseNumberCell` stay silent.
  if (!InRange(type, database.types.size())) return -1;
  const auto& entry = database.types[static_cast<size_t>(type)];
  if (!InRange(item, entry.info.item_ids.size()) || !InRange(data, entry.rows.size())) return -1;
  *row = &entry.rows[static_cast<size_t>(data)];
  return entry.info.item_ids[static_cast<size_t>(item)];
}

// The id less the first id of its range is the slot in the row, so numbers and strings are kept in
// separate lists. An id in neither range has no cell to read or set.
[[nodiscard]] bool IsNumberItem(int32_t id) {
  return id >= kFirstNumberItemId && id < kFirstNumberItemId + kItemIdSpan;
}
[[nodiscard]] bool IsStringItem(int32_t id) {
  return id >= kFirstStringItemId && id < kFirstStringItemId + kItemIdSpan;
}

}  // namespace

const char* DatabaseKindName(DatabaseKind kind) {
  switch (kind) {
    case kUserDatabase:
      return GetLocalizedText(u"ユーザDB");
    case kVariableDatabase:
      return GetLocalizedText(u"可変DB");
    case kSystemDatabase:
      return GetLocalizedText(u"システムDB");
  }
  return "DB";
}

DatabaseRow DefaultDatabaseRow(const DatabaseTypeInfo& info) {
  DatabaseRow row;
  for (size_t position = 0; position < info.item_ids.size(); ++position) {
    const int32_t id = info.item_ids[position];
    if (IsNumberItem(id)) {
      auto& numbers = row.numbers;
      // Slots follow the id while defaults follow the position: a first item with id
      // `kFirstNumberItemId + 2` grows the list to three and puts `number_defaults[0]` in slot 2,
      // with 0 in the gap. If two items share an id, the later one's default stays.
      const auto slot = static_cast<size_t>(id - kFirstNumberItemId);
      if (numbers.size() <= slot) numbers.resize(slot + 1);
      numbers[slot] = position < info.number_defaults.size() ? info.number_defaults[position] : 0;
    } else if (IsStringItem(id)) {
      auto& strings = row.strings;
      const auto slot = static_cast<size_t>(id - kFirstStringItemId);
      if (strings.size() <= slot) strings.resize(slot + 1);
      strings[slot] = position < info.string_defaults.size() ? info.string_defaults[position] : std::string{};
    }
  }
  return row;
}

int32_t GetDatabaseNumber(const Database& database, int32_t type, int32_t data, int32_t item) {
  const DatabaseRow* row = nullptr;
  const int32_t id = ItemId(database, type, data, item, &row);
  if (row != nullptr && IsNumberItem(id)) {
    const auto slot = static_cast<size_t>(id - kFirstNumberItemId);
    // A row from the file can hold fewer numbers than its type has items; such a cell counts as a
    // bad address.
    if (slot < row->numbers.size()) return row->numbers[slot];
  }
  ReportBadIndex(database, type, data, item);
  if (InRange(type, database.types.size())) {
    // After the error screen the caller still gets a value: the item's default if the type and
    // item have one, as with a row number too high, or else 0.
    const auto& info = database.types[static_cast<size_t>(type)].info;
    if (InRange(item, info.number_defaults.size())) return info.number_defaults[static_cast<size_t>(item)];
  }
  return 0;
}

std::string GetDatabaseString(const Database& database, int32_t type, int32_t data, int32_t item) {
  const DatabaseRow* row = nullptr;
  const int32_t id = ItemId(database, type, data, item, &row);
  if (row != nullptr && IsStringItem(id)) {
    const auto slot = static_cast<size_t>(id - kFirstStringItemId);
    if (slot < row->strings.size()) return row->strings[slot];
  }
  ReportBadIndex(database, type, data, item);
  return kStringError;
}

bool IsDatabaseNumberCell(const Database& database, int32_t type, int32_t data, int32_t item) {
  const DatabaseRow* row = nullptr;
  const int32_t id = ItemId(database, type, data, item, &row);
  return row != nullptr && IsNumberItem(id);
}

bool SetDatabaseNumber(Database& database, int32_t type, int32_t data, int32_t item, int32_t value) {
  const DatabaseRow* found = nullptr;
  const int32_t id = ItemId(database, type, data, item, &found);
  if (found == nullptr || !IsNumberItem(id)) return false;
  auto& row = const_cast<DatabaseRow&>(*found);
  const auto slot = static_cast<size_t>(id - kFirstNumberItemId);
  // A short row grows on demand: slot 4 in a row of two numbers makes it five long, with 0 in
  // slots 2 and 3.
  if (row.numbers.size() <= slot) row.numbers.resize(slot + 1);
  row.numbers[slot] = value;
  return true;
}

bool SetDatabaseString(Database& database, int32_t type, int32_t data, int32_t item, std::string text) {
  const DatabaseRow* found = nullptr;
  const int32_t id = ItemId(database, type, data, item, &found);
  if (found == nullptr || !IsStringItem(id)) return false;
  auto& row = const_cast<DatabaseRow&>(*found);
  const auto slot = static_cast<size_t>(id - kFirstStringItemId);
  if (row.strings.size() <= slot) row.strings.resize(slot + 1);
  row.strings[slot] = std::move(text);
  return true;
}

int32_t GetDatabaseDataCount(const Database& database, int32_t type) {
  if (!InRange(type, database.types.size())) return -1;
  const auto count = database.types[static_cast<size_t>(type)].rows.size();
  // An empty type gives -1 just like an unknown one, so a caller cannot tell them apart, whereas
  // `GetDatabaseItemCount` gives 0 for a type without items.
  return count == 0 ? -1 : static_cast<int32_t>(count);
}

int32_t GetDatabaseItemCount(const Database& database, int32_t type) {
  if (!InRange(type, database.types.size())) return -1;
  return static_cast<int32_t>(database.types[static_cast<size_t>(type)].info.item_ids.size());
}

void SetDatabaseDataCount(Database& database, int32_t type, int32_t count) {
  if (!InRange(type, database.types.size()) || count < 0) return;
  auto& entry = database.types[static_cast<size_t>(type)];
  // Shrinking drops the last rows; growing keeps the present ones and appends default rows. The
  // name index is not touched, so it still describes the old rows until `BuildDatabaseNameIndex`
  // runs.
  entry.rows.resize(static_cast<size_t>(count), DefaultDatabaseRow(entry.info));
}

std::string GetDatabaseDataName(const Database& database, int32_t type, int32_t data) {
  if (!InRange(type, database.types.size())) return GetLocalizedText(u"×NoData");
  const auto& rows = database.types[static_cast<size_t>(type)].rows;
  if (!InRange(data, rows.size())) return GetLocalizedText(u"×NoData");
  return rows[static_cast<size_t>(data)].name;
}

std::vector<std::byte> WriteDatabaseTypes(const Database& database) {
  ReZev::ByteWriter out;
  RecordWriter io{out};
  // The count is written by hand because the infos sit inside the types; `LoadDatabase` reads them
  // back as one list. The result is the bare body without the envelope header.
  out.U32(static_cast<uint32_t>(database.types.size()));
  for (const auto& type : database.types) io(type.info);
  return out.Take();
}

std::vector<std::byte> WriteDatabaseRows(const Database& database) {
  ReZev::ByteWriter out;
  RecordWriter io{out};
  out.U32(static_cast<uint32_t>(database.types.size()));
  for (const auto& type : database.types) io(type.rows);
  return out.Take();
}

bool LoadDatabase(Database& database, const std::string& type_path, const std::string& row_path) {
  // Filled apart from `database`, so a failure in either file leaves its types as they were.
  std::vector<DatabaseType> types;
  std::vector<std::byte> bytes;
  if (!ReadWholeDataFile(type_path, bytes)) return false;
  bool ok = OpenDataEnvelope(bytes, envelope_signature::kDatabaseTypes, type_path, [&](RecordReader& in) {
    std::vector<DatabaseTypeInfo> infos;
    in(infos);
    for (auto& info : infos) types.push_back({std::move(info), {}});
    // An item list and its names and defaults run side by side.
    return std::ranges::all_of(types, [](const DatabaseType& type) {
      // Names must match the ids one to one; defaults may be fewer, as `DefaultDatabaseRow` fills
      // in 0 or an empty text. A failed read is not tested here because `OpenDataEnvelope` asks
      // the reader after the parser.
      return type.info.item_names.size() == type.info.item_ids.size() &&
             type.info.number_defaults.size() <= type.info.item_ids.size() &&
             type.info.string_defaults.size() <= type.info.item_ids.size();
    });
  });
  if (!ok || !ReadWholeDataFile(row_path, bytes)) return false;
  ok = OpenDataEnvelope(bytes, envelope_signature::kDatabaseRows, row_path, [&](RecordReader& in) {
    const size_t count = in.Bytes().Count(sizeof(uint32_t));
    // Rows go to types by position. Fewer groups than types is allowed and leaves the last types
    // without rows; more would write past the list.
    if (count > types.size()) return false;
    for (size_t index = 0; index < count && in.Ok(); ++index) in(types[index].rows);
    return in.Ok();
  });
  if (!ok) return false;

  if (database.kind == kSystemDatabase) {
    for (int32_t type = kFirstSoundType; type <= kLastSoundType && InRange(type, types.size()); ++type) {
      auto& entry = types[static_cast<size_t>(type)];
      // A sound type with 20 rows in the file ends up with 30, the spare ones at 20 to 29, and
      // they count in `GetDatabaseDataCount` like the rest.
      entry.rows.insert(entry.rows.end(), kSpareSoundRows, DefaultDatabaseRow(entry.info));
    }
  }
  database.types = std::move(types);
  return true;
}

void BuildDatabaseNameIndex(Database& database) {
  database.type_index.clear();
  for (size_t type = 0; type < database.types.size(); ++type) {
    auto& entry = database.types[type];
    // `emplace` keeps an entry that is already there, so of two equal names the lower number is
    // found.
    database.type_index.emplace(entry.info.name, static_cast<int32_t>(type));
    entry.row_index.clear();
    for (size_t row = 0; row < entry.rows.size(); ++row)
      entry.row_index.emplace(entry.rows[row].name, static_cast<int32_t>(row));
  }
}

int32_t FindDatabaseType(const Database& database, std::string_view name) {
  const auto found = database.type_index.find(name);
  return found == database.type_index.end() ? -1 : found->second;
}

int32_t FindDatabaseRow(const Database& database, int32_t type, std::string_view name) {
  if (!InRange(type, database.types.size())) return -1;
  const auto& index = database.types[static_cast<size_t>(type)].row_index;
  const auto found = index.find(name);
  return found == index.end() ? -1 : found->second;
}

bool LoadAllDatabases(const std::string& data_folder, bool skip_variable_database) {
  struct Source {
    Database& database;
    const char* base_name;
  };
  const Source sources[] = {
      {g_SystemDatabase, "SysDataBase"}, {g_UserDatabase, "DataBase"}, {g_VariableDatabase, "CDataBase"}};
  const std::string folder = data_folder.empty() || data_folder.back() == '/' ? data_folder : data_folder + "/";
  for (const auto& [database, base_name] : sources) {
    // Told apart by address; a skipped database keeps its rows and its index.
    if (skip_variable_database && &database == &g_VariableDatabase) continue;
    const std::string base = folder + "BasicData/" + base_name;
    const std::string type_path = base + ".project";
    const std::string row_path = base + ".dat";
    // Cleared first because `LoadDatabase` leaves the old types in place on failure. The first
    // failure ends the loop: databases before it stay loaded, this one has no types and the later
    // ones are untouched.
    database.types.clear();
    if (!LoadDatabase(database, type_path, row_path)) {
      ShowErrorScreen(
          FormatMessage(
              GetLocalizedText(u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"),
              base.c_str()),
          "", "");
      return false;
    }
    BuildDatabaseNameIndex(database);
  }
  return true;
}
