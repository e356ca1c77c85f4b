// Reading and writing database cells.

#include <optional>

#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/script/command_support.h"
#include "game/state/variable_store.h"

namespace {

// Compared with the raw parameter, not with the value read through it: a variable that holds -1
// does not start a name search but ends in the negative-number errors.
constexpr int32_t kByName = -1;
constexpr int32_t kValueLiteral = 1 << 0;
// Each name has its fixed text position, so an item name stays in text 2 even when type and data
// are given by number.
constexpr size_t kTypeName = 0, kDataName = 1, kItemName = 2, kWrittenText = 3;

// A resolved place in a database that the cell points to but does not own. ResolveCell guarantees
// that the three indexes are not negative, but does not check them against the upper end.
struct Cell {
  Database* database;
  int32_t type, data, item;
};

[[nodiscard]] int32_t FindItem(const Database& database, int32_t type, std::string_view name) {
  // The type may still be an unchecked operand here, since ResolveCell tests for negative numbers
  // only after the name searches.
  if (type < 0 || static_cast<size_t>(type) >= database.types.size()) return -1;
  const auto& names = database.types[static_cast<size_t>(type)].info.item_names;
  // Gives the position in the item list, not the item's id; of several items with the same name
  // the first one wins.
  const auto found = std::find(names.begin(), names.end(), name);
  return found == names.end() ? -1 : static_cast<int32_t>(found - names.begin());
}

// [code, database, type, data, item, ...]; a type, data or item of -1 is found by the name in texts 0 to 2.
[[nodiscard]] std::optional<Cell> ResolveCell(const Game_EventInterpreter& interpreter, const EventCommand& command) {
  // Unlike type, data and item, the database number is taken as it stands. The parameters up to 4
  // are read unchecked, so callers must have passed HasParameters first.
  Database* database = GlobalDatabase(command.numbers[1]);
  if (database == nullptr) {
    ReportBadParameter(command, 1);
    return std::nullopt;
  }
  Cell cell{database, ReadOperand(interpreter, command.numbers[2], false),
            ReadOperand(interpreter, command.numbers[3], false), ReadOperand(interpreter, command.numbers[4], false)};
  // The order matters: data and item names are searched within the type found here, so the type
  // must be settled before them. A found index replaces the value read above.
  if (command.numbers[2] == kByName) {
    cell.type = FindDatabaseType(*database, TextParameter(command, kTypeName));
    if (cell.type < 0) {
      ReportScriptError(GetLocalizedText(u"【DB操作】 以下のタイプ名は存在しません"),
                        TextParameter(command, kTypeName));
      return std::nullopt;
    }
  }
  if (command.numbers[3] == kByName) {
    cell.data = FindDatabaseRow(*database, cell.type, TextParameter(command, kDataName));
    if (cell.data < 0) {
      ReportScriptError(
          FormatMessage(GetLocalizedText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません"), cell.type),
          TextParameter(command, kDataName));
      return std::nullopt;
    }
  }
  if (command.numbers[4] == kByName) {
    cell.item = FindItem(*database, cell.type, TextParameter(command, kItemName));
    if (cell.item < 0) {
      ReportScriptError(FormatMessage(GetLocalizedText(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"),
                                      cell.type, cell.data),
                        TextParameter(command, kItemName));
      return std::nullopt;
    }
  }
  // Name searches that fail have already returned, so a negative number here came from an operand.
  if (cell.type < 0) {
    ReportScriptError(GetLocalizedText(u"DB操作：タイプ番号がマイナスです！"));
    return std::nullopt;
  }
  if (cell.data < 0) {
    ReportScriptError(FormatMessage(GetLocalizedText(u"DB操作：データ番号がマイナスです！ => データ %d"), cell.data));
    return std::nullopt;
  }
  if (cell.item < 0) {
    ReportScriptError(GetLocalizedText(u"DB操作：内容番号がマイナスです！"));
    return std::nullopt;
  }
  return cell;
}

// The item's id, or 0 when the type has no such item.
[[nodiscard]] int32_t ItemId(const Cell& cell) {
  if (static_cast<size_t>(cell.type) >= cell.database->types.size()) return 0;
  const auto& ids = cell.database->types[static_cast<size_t>(cell.type)].info.item_ids;
  return static_cast<size_t>(cell.item) < ids.size() ? ids[static_cast<size_t>(cell.item)] : 0;
}

// Whether a cell holds text or a number is decided by the item's id, not by its position in the
// type; read and write both rely on this to pick the matching accessor.
[[nodiscard]] bool IsTextItem(const Cell& cell) { return ItemId(cell) >= kFirstStringItemId; }

void ReportMissingCell(const Cell& cell) {
  ReportScriptError(FormatMessage(ScriptText("DBの存在しない場所には書き込めません タイプ%d データ%d 項目%d",
                                             "No such database cell to write: type %d data %d item %d"),
                                  cell.type, cell.data, cell.item));
}

}  // namespace

// [code, database, type, data, item, target]: the cell's value into the target id.
Step RunDatabaseRead(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 6)) return Step::Next;
  const auto cell = ResolveCell(interpreter, command);
  // A target that cannot be resolved ends the command without a report, whereas ResolveCell has
  // already reported a bad cell.
  const auto target = interpreter.ResolveId(command.numbers[5]);
  if (!cell || !target) return Step::Next;
  if (IsTextItem(*cell)) {
    g_VariableStore.SetString(*target, GetDatabaseString(*cell->database, cell->type, cell->data, cell->item));
  } else {
    g_VariableStore.SetNumber(*target, GetDatabaseNumber(*cell->database, cell->type, cell->data, cell->item));
  }
  return Step::Next;
}

// [code, database, type, data, item, value, flags], text 3 the text for a text item: the value (an id, or as it
// stands with flag bit 0) into the cell.
Step RunDatabaseWrite(Game_EventInterpreter& interpreter, const EventCommand& command) {
  if (!HasParameters(command, 6)) return Step::Next;
  const auto cell = ResolveCell(interpreter, command);
  if (!cell) return Step::Next;
  // Only the chosen branch is evaluated: a text item expands text 3 and ignores parameter 5, which
  // must be present all the same. For a number item, value 5 with flags 1 writes 5, while flags 0
  // writes what id 5 holds.
  const bool written = IsTextItem(*cell)
                           ? SetDatabaseString(*cell->database, cell->type, cell->data, cell->item,
                                               ExpandText(interpreter, TextParameter(command, kWrittenText)))
                           : SetDatabaseNumber(*cell->database, cell->type, cell->data, cell->item,
                                               ReadOperand(interpreter, command.numbers[5],
                                                           (Parameter(command, 6) & kValueLiteral) != 0));
  // Reports an index past the end, which ResolveCell let through, once the setter has returned
  // false; the script then goes on with the next command.
  if (!written) ReportMissingCell(*cell);
  return Step::Next;
}
