/*
 * Turns a call ID into the value it names, and saves and restores those values. The number and
 * text accessors fold the converted common self ids onto the range from 1,600,000, then match the
 * decimal ranges; variables go on to NumberSlot, system variables to their own switch, and
 * database ids to the cell helpers. Values live in the store's containers, in globals such as
 * g_SystemState and the databases, or behind the callbacks in `sources`, which survive both a new
 * game and a load. current_map must be right before event self variables are used, because it is
 * half of their key. Write and Read go through the fields in the same order and must change
 * together.
 */
#include "game/state/variable_store.h"

#include <algorithm>

#include "game/data/database.h"
#include "game/foundation/error_screen.h"
#include "game/foundation/globals.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/random.h"
#include "game/shell/settings.h"
#include "game/state/last_error.h"
#include "game/state/save_stream.h"
#include "game/state/system_state.h"

using namespace call_id;

namespace {

// `end` itself is outside the range, so neighbouring ranges can share a constant without
// overlapping.
[[nodiscard]] bool InRange(VariableCallId id, VariableCallId first, VariableCallId end) {
  return id >= first && id < end;
}

// Gives nullptr for a negative or too large index. The pointer holds until the vector is next
// resized.
[[nodiscard]] int32_t* At(std::vector<int32_t>& values, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < values.size() ? &values[static_cast<size_t>(index)] : nullptr;
}

struct DatabaseCell {
  int32_t database, type, data, item;
};
// Expects an id of at least kDatabase, which the callers test first. For example 1,203,045,607
// leaves 203,045,607: database 2, type 3, data 456, item 7. The largest int gives database 11, so
// the lookup that follows has to cope with numbers that name no database.
[[nodiscard]] DatabaseCell DecodeDatabaseId(VariableCallId id) {
  const int32_t rest = id - kDatabase;
  return {rest / 100'000'000, rest / 1'000'000 % 100, rest / 100 % 10'000, rest % 100};
}

// The number in a database cell, when the cell exists and holds a number.
[[nodiscard]] bool ReadDatabaseCell(VariableCallId id, int32_t& value) {
  const DatabaseCell cell = DecodeDatabaseId(id);
  const Database* database = GlobalDatabase(cell.database);
  // On failure `value` stays as it was, and GetNumber goes on to its error report.
  if (database == nullptr || !IsDatabaseNumberCell(*database, cell.type, cell.data, cell.item)) return false;
  value = GetDatabaseNumber(*database, cell.type, cell.data, cell.item);
  return true;
}

// Stores a number in a database cell. The variable database grows to a row that a script names past its end, with
// the type's defaults in the new rows; the user and system databases keep their rows.
[[nodiscard]] bool WriteDatabaseCell(VariableCallId id, int32_t value) {
  const DatabaseCell cell = DecodeDatabaseId(id);
  Database* database = GlobalDatabase(cell.database);
  if (database == nullptr) return false;
  // The type is checked against the list before its rows are counted and before it is used as an
  // index below.
  if (database->kind == kVariableDatabase && cell.type < static_cast<int32_t>(database->types.size()) &&
      cell.data >= GetDatabaseDataCount(*database, cell.type)) {
    const auto& ids = database->types[static_cast<size_t>(cell.type)].info.item_ids;
    // Rows are added only when the item is a number item, so a write that is bound to fail on a
    // text or missing item does not leave the table longer.
    const bool number_item = static_cast<size_t>(cell.item) < ids.size() &&
                             ids[static_cast<size_t>(cell.item)] >= kFirstNumberItemId &&
                             ids[static_cast<size_t>(cell.item)] < kFirstStringItemId;
    // The row index is zero-based: writing data 12 in a type of 10 rows makes 13 rows.
    if (number_item) SetDatabaseDataCount(*database, cell.type, cell.data + 1);
  }
  return SetDatabaseNumber(*database, cell.type, cell.data, cell.item, value);
}

// The converted common self ids name the same values as the ones from 1,600,000.
[[nodiscard]] VariableCallId Canonical(VariableCallId id) {
  // The span of 400,000 is exactly that from 1,600,000 to 2,000,000, room for 4,000 common events
  // of 100 variables. 15,000,312 becomes 1,600,312, which is variable 12 of common event 3.
  if (InRange(id, kCommonSelfConverted, kCommonSelfConverted + 400'000)) return id - kCommonSelfConverted + kCommonSelf;
  return id;
}

}  // namespace

// The system lists start at full length because GetString and SetString index system_strings
// without a bounds check. The normal variables, the text variables and each of the nine spare sets
// start empty until Resize.
Game_VariableStore::Game_VariableStore()
    : spare_sets(kSetCount - 1), system(kSystemVariableCount), system_strings(kSystemStringCount) {}

// Entries that still fit keep their values, new ones are 0 or empty, and those past the new end
// are lost. Counts are held to 0 to 100,000, since a larger index would run into the ids of the
// next set.
void Game_VariableStore::Resize(int32_t normal_count, const std::vector<int32_t>& spare_set_sizes,
                                int32_t string_count) {
  normal.resize(static_cast<size_t>(std::clamp(normal_count, 0, kSetSize)));
  for (size_t set = 0; set < spare_sets.size(); ++set) {
    // A set without a given size is emptied. Element 0 is the size of set 1, as the normal
    // variables are set 0.
    const int32_t size = set < spare_set_sizes.size() ? spare_set_sizes[set] : 0;
    spare_sets[set].resize(static_cast<size_t>(std::clamp(size, 0, kSetSize)));
  }
  strings.resize(static_cast<size_t>(std::clamp(string_count, 0, kSetSize)));
}

void Game_VariableStore::StartNewGame(const Database& system_database) {
  // The system database's types that name each variable set's entries, and the text variables'.
  constexpr int32_t kNormalVariableNames = 14;
  constexpr int32_t kTextVariableNames = 4;
  // The number of rows in a naming type is the number of variables: type 14 for the normal ones,
  // 14 + 3 = 17 for spare set 3.
  const auto rows = [&](int32_t type) { return std::max(0, GetDatabaseDataCount(system_database, type)); };
  // The callbacks are taken out before the store is replaced by a fresh one, whose `sources` are
  // empty; otherwise each new game would cut the store off from its owners.
  VariableSources kept = std::move(sources);
  *this = Game_VariableStore{};
  sources = std::move(kept);
  std::vector<int32_t> spare_sizes;
  for (int32_t set = 1; set < kSetCount; ++set) spare_sizes.push_back(rows(kNormalVariableNames + set));
  // Comes after the reset, because Resize keeps the old values that fit.
  Resize(rows(kNormalVariableNames), spare_sizes, rows(kTextVariableNames));
}

// Without an installed reporter the message goes straight to the error screen.
void Game_VariableStore::Report(const std::string& text) const {
  if (sources.report) return sources.report(text);
  ShowErrorScreen(text, "", "");
}

// Finds the storage behind a canonical id from 1,000,000 to 2,999,999, or reports the problem and
// gives nullptr. Reads can create storage too: an unknown event or common event gets zeros here.
// `for_writing` affects nothing but the wording of a report. Use the pointer at once, as later
// growth of a container can invalidate it.
int32_t* Game_VariableStore::NumberSlot(VariableCallId id, bool for_writing) {
  if (InRange(id, kEventSelf, kOldCommonSelf)) {
    const int32_t offset = id - kEventSelf;
    // 1,000,123 is variable 3 of event 12 on the current map. Own-event ids must have been
    // remapped by now: 1,100,003 would be taken as variable 3 of event 10,000.
    auto& values = event_self[{current_map, offset / kEventSelfCount}];
    return &values[static_cast<size_t>(offset % kEventSelfCount)];
  }
  if (InRange(id, kCommonSelf, kVariableSet)) {
    const int32_t offset = id - kCommonSelf;
    const auto event = static_cast<size_t>(offset / kCommonSelfCount);
    const int32_t n = offset % kCommonSelfCount;
    // Variables 5 to 9 are refused before the lists grow, so a wrong id adds no common event.
    if (n >= kCommonSelfFirstText && n < kCommonSelfFirstText + kCommonSelfTextCount) {
      Report(for_writing ? GetLocalizedText(u"整数をコモンセルフの文字列域に代入しようとしました")
                         : FormatMessage(GetLocalizedText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), id));
      return nullptr;
    }
    // Both lists grow together. Write counts one and indexes the other by the same event, so
    // unequal lengths would read past the end.
    if (event >= common_self.size()) {
      common_self.resize(event + 1);
      common_self_text.resize(event + 1);
    }
    return &common_self[event][static_cast<size_t>(n)];
  }
  if (InRange(id, kVariableSet, kString)) {
    // 2,300,007 is set 3, index 7, kept in spare_sets[2]. The id range limits the set to 0 to 9,
    // and the nine spare sets exist even when they are empty.
    const int32_t set = (id - kVariableSet) / kSetSize;
    const int32_t index = (id - kVariableSet) % kSetSize;
    auto& values = set == 0 ? normal : spare_sets[static_cast<size_t>(set - 1)];
    // These variables do not grow on use: an index past the end is reported with the size that
    // would be needed, index 7 asking for 8.
    if (int32_t* slot = At(values, index)) return slot;
    const std::string text = set == 0
                                 ? FormatMessage(GetLocalizedText(u"エラー：以下の変数の保存領域が確保されていません、"
                                                                  u"通常変数のサイズを%d個に増やしてください"),
                                                 index + 1)
                                 : FormatMessage(GetLocalizedText(u"エラー：以下の変数の保存領域が確保されていません、"
                                                                  u"予備変数%dのサイズを%d個に増やしてください"),
                                                 set, index + 1);
    Report(text);
    return nullptr;
  }
  return nullptr;
}

// Ids below 1,000,000 are literals, negative numbers included, and come back unchanged. Ids that
// fit no number range, those of texts among them, reach the report at the end and give 0.
int32_t Game_VariableStore::GetNumber(VariableCallId id, int32_t, int32_t) {
  if (id < kEventSelf) return id;
  id = Canonical(id);
  // Must come before the wide test below, which spans these old ids as well: NumberSlot has no
  // storage for them and would give nullptr without a report.
  if (InRange(id, kOldCommonSelf, kCommonSelf)) {
    Report(GetLocalizedText(u"読込先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数]です、読み込めません"));
    return 0;
  }
  if (InRange(id, kEventSelf, kString)) {
    const int32_t* slot = NumberSlot(id, false);
    return slot ? *slot : 0;
  }
  if (InRange(id, kRandom, kSystem)) {
    // The range is n + 1 so that n itself can come up: 8,000,005 takes the remainder by 6 and
    // gives 0 to 5.
    const int64_t range = int64_t{id - kRandom} + 1;
    return static_cast<int32_t>(GetRandomValue(kRandomDraw, 0) % range);
  }
  if (InRange(id, kSystem, kEventInfo)) return GetSystemVariable(id - kSystem);
  if (InRange(id, kEventInfo, kSystemString)) {
    // 9,100,123 asks for field 3 of event 12, and 9,180,021 for field 1 of party member 2.
    // Own-event information ids must be remapped first, or they would count as party members from
    // 1,000 up.
    const bool party = id >= kPartyInfo;
    const int32_t offset = id - (party ? kPartyInfo : kEventInfo);
    const auto& source = party ? sources.party_info : sources.event_info;
    // A missing callback is treated like a missing event, member or field: both fall through to
    // the report and give 0.
    if (const std::optional<int32_t> value = source ? source(offset / 10, offset % 10) : std::nullopt) return *value;
  }
  // The range test runs first, so the decoder does not see an id below its base.
  if (int32_t value = 0; id >= kDatabase && ReadDatabaseCell(id, value)) return value;
  Report(FormatMessage(GetLocalizedText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), id));
  return 0;
}

// Literals, random numbers, event and party information and text ids cannot be written; they fall
// through to the report.
void Game_VariableStore::SetNumber(VariableCallId id, int32_t value, int32_t) {
  id = Canonical(id);
  if (InRange(id, kOldCommonSelf, kCommonSelf)) {
    Report(GetLocalizedText(u"格納先IDが1500000～1600000[旧ｺﾓﾝｲﾍﾞﾝﾄｾﾙﾌ変数指定]です､格納できません"));
    return;
  }
  if (InRange(id, kEventSelf, kString)) {
    // NumberSlot has already reported a missing slot, so nothing more is said here.
    if (int32_t* slot = NumberSlot(id, true)) *slot = value;
    return;
  }
  if (InRange(id, kSystem, kEventInfo)) return SetSystemVariable(id - kSystem, value);
  if (id >= kDatabase && WriteDatabaseCell(id, value)) return;
  Report(FormatMessage(GetLocalizedText(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません"), id, value));
}

// Changes nothing and reports nothing. A text variable or common self text that has not been
// stored yet reads as empty, while an id of another kind, a database id included, gives
// kNoStringText.
std::string Game_VariableStore::GetString(VariableCallId id) {
  id = Canonical(id);
  if (InRange(id, kString, kString + kSetSize)) {
    const auto index = static_cast<size_t>(id - kString);
    return index < strings.size() ? strings[index] : std::string{};
  }
  if (InRange(id, kCommonSelf, kVariableSet)) {
    const int32_t offset = id - kCommonSelf;
    const auto event = static_cast<size_t>(offset / kCommonSelfCount);
    // Counted from the first text variable: 1,600,207 is variable 7 of common event 2, text slot
    // 2. A number variable falls outside 0 to 4 and ends at kNoStringText.
    const int32_t n = offset % kCommonSelfCount - kCommonSelfFirstText;
    if (n >= 0 && n < kCommonSelfTextCount) {
      return event < common_self_text.size() ? common_self_text[event][static_cast<size_t>(n)] : std::string{};
    }
  }
  if (InRange(id, kSystemString, kSystemString + kSystemStringCount)) {
    const int32_t index = id - kSystemString;
    switch (index) {
      case kSysStrPanorama:
        return g_SystemState.panoramaText;
      case kSysStrFog:
        return g_SystemState.fogText;
      case kSysStrTitleOverride:
        return g_SystemState.title_override;
      case kSysStrLastError:
        return LastErrorText;
      case kSysStrInterpreterChain:
        return sources.interpreter_chain ? sources.interpreter_chain() : std::string{};
      case kSysStrFontFamily:
        return g_SystemState.current_font_family;
      default:
        // Covers 35 to 38; 39 has its own case above.
        if (index >= kSysStrFaceName0 && index < kSysStrFontFamily) {
          return g_SystemState.face_names[static_cast<size_t>(index - kSysStrFaceName0)];
        }
        // The range test keeps the index below 40, and both the constructor and Read keep the list
        // at least that long.
        return system_strings[static_cast<size_t>(index)];
    }
  }
  return kNoStringText;
}

void Game_VariableStore::SetString(VariableCallId id, const std::string& text, int32_t) {
  id = Canonical(id);
  if (InRange(id, kString, kString + kSetSize)) {
    const auto index = static_cast<size_t>(id - kString);
    // Unlike the numbers in NumberSlot, a text past the end is no error: storing 3,000,050 in a
    // list of 20 makes it 51 long, with empty texts between.
    if (index >= strings.size()) strings.resize(index + 1);  // Text variables grow as scripts use them.
    strings[index] = text;
    return;
  }
  if (InRange(id, kCommonSelf, kVariableSet)) {
    const int32_t offset = id - kCommonSelf;
    const auto event = static_cast<size_t>(offset / kCommonSelfCount);
    const int32_t n = offset % kCommonSelfCount - kCommonSelfFirstText;
    if (n < 0 || n >= kCommonSelfTextCount) {
      Report(GetLocalizedText(u"文字列をコモンセルフの整数域に代入しようとしました"));
      return;
    }
    // Grows the number list as well, to keep the two lists equally long for Write.
    if (event >= common_self.size()) {
      common_self.resize(event + 1);
      common_self_text.resize(event + 1);
    }
    common_self_text[event][static_cast<size_t>(n)] = text;
    return;
  }
  if (InRange(id, kSystemString, kSystemString + kSystemStringCount)) {
    switch (const int32_t index = id - kSystemString) {
      case kSysStrPanorama:
        g_SystemState.panoramaText = text;
        // The flag is set along with the text, even when the text is the same as before or empty.
        g_SystemState.panoramaByName = 1;
        return;
      case kSysStrFog:
        g_SystemState.fogText = text;
        g_SystemState.fogByName = 1;
        return;
      case kSysStrTitleOverride:
        g_SystemState.title_override = text;
        return;
      case kSysStrLastError:
      case kSysStrInterpreterChain:
        // Leaves the switch for the report at the end, whereas writes to read-only system numbers
        // are dropped silently.
        break;  // Read-only.
      case kSysStrFaceName0:
      case kSysStrFaceName0 + 1:
      case kSysStrFaceName0 + 2:
      case kSysStrFaceName0 + 3:
      case kSysStrFontFamily: {
        // Slots 0 to 3 are the faces 35 to 38, and 39 gives slot 4, the current family.
        const int32_t slot = index - kSysStrFaceName0;
        // An installed callback takes over completely: the system state is not written here, so
        // the callback has to store the name if it is to be read back.
        if (sources.set_font_name) return sources.set_font_name(slot, text);
        if (slot == kSysStrFontFamily - kSysStrFaceName0) {
          g_SystemState.current_font_family = text;
        } else {
          g_SystemState.face_names[static_cast<size_t>(slot)] = text;
        }
        return;
      }
      default:
        system_strings[static_cast<size_t>(index)] = text;
        return;
    }
  }
  Report(FormatMessage(GetLocalizedText(u"格納先 %d 代入値「%s」  文字列操作：「文字列」を格納すべき場所に「変数」を"
                                        u"代入しようとしました"),
                       id, text.c_str()));
}

// `index` is the id less 9,000,000. The cases here and in SetSystemVariable must name the same
// variables, since a named one handled on one side alone would be written to one place and read
// from another.
int32_t Game_VariableStore::GetSystemVariable(int32_t index) {
  auto& s = g_SystemState;
  switch (index) {
    case kSysDownloadReceived:
    case kSysDownloadSize:
    case kSysDownloadSpeed:
    case kSysDownloadElapsed:
    case kSysDownloadRemaining:
    case kSysDownloadState:
      // The six indices 43 to 48 are consecutive and match the order of the callback's array: 45
      // reads element 2.
      return sources.download_progress ? sources.download_progress()[static_cast<size_t>(index - kSysDownloadReceived)]
                                       : 0;
    case kSysHttpStatus:
      return sources.http_status ? sources.http_status() : 0;
    case kSysFogNumber:
      return s.fogNumber;
    case kSysFogSpeedX:
      return s.fogSpeedX;
    case kSysFogSpeedY:
      return s.fogSpeedY;
    case kSysFogBlend:
      return s.fogBlend;
    case kSysFogOpacity:
      return s.fogOpacity;
    case kSysPanoramaNumber:
      return s.panoramaNumber;
    case kSysPanoramaSpeedX:
      return s.panoramaSpeedX;
    case kSysPanoramaSpeedY:
      return s.panoramaSpeedY;
    case kSysResetHistory:
      return sources.reset_history ? sources.reset_history() : 0;
    case kSysDrawnFps:
      return sources.drawn_fps ? sources.drawn_fps() : 0;
    case kSysBgmVolume:
      return s.bgm_volume;
    case kSysBgmTempo:
      return s.bgm_tempo;
    case kSysBgmItem3:
      return s.bgm_item3;
    case kSysBgsVolume:
      return s.bgs_volume;
    case kSysBgsTempo:
      return s.bgs_tempo;
    case kSysBgsItem3:
      return s.bgs_item3;
    case kSysBgmMasterVolume:
      return s.bgm_master_volume;
    case kSysBgsMasterVolume:
      return s.bgs_master_volume;
    case kSysSeMasterVolume:
      return s.se_master_volume;
    case kSysMessageLanguage:
      return g_GameSettings.message_language;
    case kSysPictureDrawMode:
      return s.picture_draw_mode;
    case kSysTextPictureTypingSpeed:
      return s.text_picture_typing_speed;
    case kSysCurrentBgm:
      return s.current_bgm;
    case kSysCurrentBgs:
      return s.current_bgs;
    case kSysMessageWindowOpen:
    case kSysCurrentChoice:
    case kSysFullScreen:
    case kSysWindowScale:
      // These four belong to the windows and the screen, so they are asked for on each read
      // instead of being copied here.
      return sources.read_owned ? sources.read_owned(static_cast<SystemVariable>(index)) : 0;
    default:
      if (int32_t* slot = At(system, index)) return *slot;
      // The base is added back so that the message shows the id the script used.
      Report(FormatMessage(GetLocalizedText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), kSystem + index));
      return 0;
  }
}

void Game_VariableStore::SetSystemVariable(int32_t index, int32_t value) {
  auto& s = g_SystemState;
  // The field is stored before the callback runs, so a listener that looks at g_SystemState
  // already finds the new value. The callback gets the stored value, after any limit.
  const auto sound = [&](int32_t& field, SystemVariable which, int32_t stored) {
    field = stored;
    if (sources.sound_changed) sources.sound_changed(which, stored);
  };
  switch (index) {
    case kSysDownloadState:
      // Writing the state is a command and stores nothing: -1 aborts, and other values are
      // ignored.
      if (value == -1 && sources.abort_download) sources.abort_download();
      return;
    case kSysDownloadReceived:
    case kSysDownloadSize:
    case kSysDownloadSpeed:
    case kSysDownloadElapsed:
    case kSysDownloadRemaining:
    case kSysHttpStatus:
    case kSysResetHistory:
    case kSysDrawnFps:
    case kSysCurrentBgm:
    case kSysCurrentBgs:
    case kSysMessageWindowOpen:
    case kSysCurrentChoice:
      return;  // Read-only.
    case kSysFullScreen:
    case kSysWindowScale:
      // Without an owner the write is dropped and not reported.
      if (sources.write_owned) sources.write_owned(static_cast<SystemVariable>(index), value);
      return;
    case kSysFogNumber:
      s.fogNumber = value;
      return;
    case kSysFogSpeedX:
      s.fogSpeedX = value;
      return;
    case kSysFogSpeedY:
      s.fogSpeedY = value;
      return;
    case kSysFogBlend:
      s.fogBlend = value;
      return;
    case kSysFogOpacity:
      s.fogOpacity = value;
      return;
    case kSysPanoramaNumber:
      s.panoramaNumber = value;
      return;
    case kSysPanoramaSpeedX:
      s.panoramaSpeedX = value;
      return;
    case kSysPanoramaSpeedY:
      s.panoramaSpeedY = value;
      return;
    case kSysBgmVolume:
      return sound(s.bgm_volume, kSysBgmVolume, value);
    case kSysBgmTempo:
      return sound(s.bgm_tempo, kSysBgmTempo, value);
    case kSysBgmItem3:
      // Stored without telling `sound_changed`, unlike the volume and the tempo.
      s.bgm_item3 = value;
      return;
    case kSysBgsVolume:
      return sound(s.bgs_volume, kSysBgsVolume, value);
    case kSysBgsTempo:
      return sound(s.bgs_tempo, kSysBgsTempo, value);
    case kSysBgsItem3:
      s.bgs_item3 = value;
      return;
    case kSysBgmMasterVolume:
      // Master volumes have a lower limit of 0 and no upper one here: -20 is stored and passed on
      // as 0.
      return sound(s.bgm_master_volume, kSysBgmMasterVolume, std::max(value, 0));
    case kSysBgsMasterVolume:
      return sound(s.bgs_master_volume, kSysBgsMasterVolume, std::max(value, 0));
    case kSysSeMasterVolume:
      return sound(s.se_master_volume, kSysSeMasterVolume, std::max(value, 0));
    case kSysMessageLanguage:
      SetMessageLanguage(value > 1 ? 1 : value);
      return;
    case kSysPictureDrawMode:
      s.picture_draw_mode = std::clamp(value, 0, 1);
      return;
    case kSysTextPictureTypingSpeed:
      s.text_picture_typing_speed = value;
      return;
    default:
      // Variables without a case are plain storage. An index past the list, such as 150 in a list
      // of 100, is reported and the list does not grow.
      if (int32_t* slot = At(system, index)) {
        *slot = value;
        return;
      }
      Report(FormatMessage(GetLocalizedText(u"格納先 %d 代入値 %d  変数処理:エラー、代入できません"), kSystem + index,
                           value));
  }
}

// The callbacks are not part of the save. No field carries a name or tag, so inserting, removing
// or reordering one shifts everything after it for Read.
void Game_VariableStore::Write(SaveStream& stream) const {
  stream.WriteI32(current_map);
  stream.WriteI32List(normal);
  stream.WriteTextList(strings);
  stream.WriteI32(static_cast<int32_t>(spare_sets.size()));
  for (const auto& set : spare_sets) stream.WriteI32List(set);
  stream.WriteI32List(system);
  stream.WriteTextList(system_strings);
  stream.WriteI32(static_cast<int32_t>(event_self.size()));
  // Each entry is the map id, the event index and ten values, in key order.
  for (const auto& [key, values] : event_self) {
    stream.WriteI32(key.first);
    stream.WriteI32(key.second);
    for (const int32_t value : values) stream.WriteI32(value);
  }
  // One count serves both the numbers and the texts, which are written event by event: 100
  // numbers, then 5 texts.
  stream.WriteI32(static_cast<int32_t>(common_self.size()));
  for (size_t event = 0; event < common_self.size(); ++event) {
    for (const int32_t value : common_self[event]) stream.WriteI32(value);
    for (const auto& text : common_self_text[event]) stream.WriteText(text);
  }
}

// Everything is read into a separate store that replaces this one at the very end, so a failure
// halfway leaves the running game's values alone.
bool Game_VariableStore::Read(SaveStream& stream) {
  Game_VariableStore loaded;
  // Copied, not moved, because this store still needs its callbacks if the read fails.
  loaded.sources = sources;
  loaded.current_map = stream.ReadI32();
  loaded.normal = stream.ReadI32List();
  loaded.strings = stream.ReadTextList();
  loaded.spare_sets.resize(stream.ReadCount(sizeof(int32_t)));
  for (auto& set : loaded.spare_sets) set = stream.ReadI32List();
  loaded.system = stream.ReadI32List();
  loaded.system_strings = stream.ReadTextList();
  // Keep every named entry reachable, whatever the saved lengths.
  loaded.spare_sets.resize(kSetCount - 1);
  // A shorter saved list is filled up with zeros and a longer one is kept whole, while the spare
  // sets are brought to exactly nine.
  loaded.system.resize(std::max<size_t>(loaded.system.size(), kSystemVariableCount));
  loaded.system_strings.resize(std::max<size_t>(loaded.system_strings.size(), kSystemStringCount));
  // The size given is that of one entry: two key numbers and ten values, 48 bytes.
  const size_t self_count = stream.ReadCount(2 * sizeof(int32_t) + kEventSelfCount * sizeof(int32_t));
  // Stops at the first read error instead of running through the rest of the count.
  for (size_t i = 0; i < self_count && !stream.read_error; ++i) {
    const int32_t map = stream.ReadI32();
    const int32_t event = stream.ReadI32();
    // If the same map and event occur twice, the later entry overwrites the earlier.
    auto& values = loaded.event_self[{map, event}];
    for (auto& value : values) value = stream.ReadI32();
  }
  const size_t common_count =
      stream.ReadCount(kCommonSelfCount * sizeof(int32_t) + kCommonSelfTextCount * sizeof(int32_t));
  // Both lists get the same length, which NumberSlot, SetString and Write rely on.
  loaded.common_self.resize(common_count);
  loaded.common_self_text.resize(common_count);
  for (size_t event = 0; event < common_count && !stream.read_error; ++event) {
    for (auto& value : loaded.common_self[event]) value = stream.ReadI32();
    for (auto& text : loaded.common_self_text[event]) text = stream.ReadText();
  }
  // Has to stand before the move, since after it the old values are gone.
  if (stream.read_error) return false;
  *this = std::move(loaded);
  return true;
}
