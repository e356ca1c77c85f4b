/*
 * Turns the backslash codes of script text into marker blocks or into the text of a value, and
 * turns blocks back into codes. A block is 0x01, a length byte that counts itself and all after
 * it, a code byte and, for some codes, an argument. An Expander walks the text once, finds each
 * code in kEscapeCodes and expands a bracketed argument before using it. Restoring searches the
 * same table by code byte, so one row governs both directions. Value codes leave plain text behind
 * and can't be restored.
 */
#include "game/script/escape_codes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "game/data/database.h"
#include "game/foundation/globals.h"
#include "game/foundation/marked_text.h"
#include "game/foundation/message_format.h"
#include "game/foundation/message_lookup.h"
#include "game/foundation/text_conversion.h"
#include "game/picture/picture_info.h"
#include "game/picture/picture_list.h"
#include "game/script/command_support.h"
#include "game/script/event_interpreter.h"
#include "game/script/interpreter_state.h"
#include "game/state/variable_store.h"

namespace {

// The kind decides how far ExpandCode reads: Backslash, Flag and FollowedText are done once the
// spelling is matched, while Number and Value need the closing "]" and an expanded argument.
enum class Kind : uint8_t {
  Backslash,     // "\\": a backslash as text
  Flag,          // a marker without arguments
  FollowedText,  // a marker followed in the text by its bracketed argument, which stays text
  Number,        // a marker with a number argument
  Value,         // the text of a value
};

// Where ValueText looks a value up, and which limit SourceSize sets for its number. Rows of other
// kinds carry VariableSet as a filler that is not read.
enum class Source : uint8_t {
  VariableSet,  // `code` is the set number
  OwnSelf,
  OwnCommonSelf,
  System,
  String,
  SystemString,
  Database,  // `code` is the database kind
  Picture,
};

constexpr std::string_view kSpaces = " ";  // What a code's number may follow.
// Digit 0 becomes byte 14, so no digit byte can be a NUL, the marker start 0x01 or a line break.
constexpr int kDigitBias = 14;             // A digit byte is its digit plus this.
constexpr int kDigitBase = 64;
// The top digit may run past 63, up to 241, the most that still fits a byte with the bias. This
// widens the range without another digit.
constexpr int kLargestTopDigit = 255 - kDigitBias;
// The allowed -100 to 100 is stored as 20 to 220, which fits one unsigned byte.
constexpr int kAdjustmentBias = 120;  // The letter adjustment is one byte, biased.

// One row of the table. A row leaves the fields that its kind does not use at their defaults.
struct EscapeCode {
  std::string_view spelling;  // with its opening bracket when it takes an argument
  Kind kind;
  uint8_t code = 0;  // the marker code; for a value, the set or database
  // For a Number code, 0 means that the value is stored as one raw byte instead of base 64 digits.
  uint8_t digits = 0;
  bool trailing = false;  // one more 0x01 after the digits
  // Lets negative arguments survive, since AppendDigits raises anything below 0 to 0. RestoreBlock
  // subtracts it again.
  int32_t offset = 0;     // added to the value before it is stored
  Source source = Source::VariableSet;
  // Stays null for Flag and FollowedText codes, for which ExpandCode never looks for the bracket.
  const char16_t* missing_bracket = nullptr;  // the message row for a "]" that is missing
};

[[nodiscard]] constexpr EscapeCode Flag(std::string_view spelling, uint8_t code) {
  return {spelling, Kind::Flag, code};
}
[[nodiscard]] constexpr EscapeCode Followed(std::string_view spelling, uint8_t code) {
  return {spelling, Kind::FollowedText, code};
}
[[nodiscard]] constexpr EscapeCode Marker(std::string_view spelling, uint8_t code, uint8_t digits, bool trailing,
                                          int32_t offset, const char16_t* missing) {
  return {spelling, Kind::Number, code, digits, trailing, offset, Source::VariableSet, missing};
}
// The digits and offset stay 0, because a value goes into the text as it reads, not as a block.
[[nodiscard]] constexpr EscapeCode Value(std::string_view spelling, Source source, uint8_t code,
                                         const char16_t* missing) {
  return {spelling, Kind::Value, code, 0, false, 0, source, missing};
}

// The three markers whose arguments ValueInRange checks. Other numbers are not refused but clamped
// to what their digits can hold.
constexpr uint8_t kColourMarker = 0x02;
constexpr uint8_t kAdjustmentMarker = 0x07;
constexpr uint8_t kFontSlotMarker = 0x11;
constexpr int32_t kLargestColour = 9999;
constexpr int32_t kLargestFontSlot = 3;
constexpr int32_t kLargestAdjustment = 100;
// Stores -5000 as 0. Two digits hold up to 242 * 64 - 1 = 15487, so the largest argument kept
// unchanged is 10487.
constexpr int32_t kPositionOffset = 5000;
constexpr VariableCallId kOwnEventSelf = 1'100'000;  // + n: the running map event's self variable n
constexpr VariableCallId kOwnEventSelfEnd = 1'200'000;

// The order of rows does not matter for expanding, as the longest match wins. For restoring, each
// marker code must belong to one row only, or the first row with it would be used. The code of a
// Value row is a set or database number and may equal a marker code: "\v5[" and "\edge" both have
// 5.
const std::array kEscapeCodes = {
    EscapeCode{"\\\\", Kind::Backslash, kMarkerBackslash},
    Flag("\\edge", 0x05),
    Flag("\\noedge", 0x06),
    Flag("\\nofast", 0x0B),
    Flag("\\pause", 0x0E),
    Flag("\\key", 0x0F),
    Flag("\\close", 0x10),
    Flag("\\left", 0x13),
    Flag("\\center", 0x14),
    Flag("\\right", 0x15),
    Flag("\\smooth", 0x1A),
    Flag("\\sharp", 0x1B),
    Flag("\\fast", 0x20),
    Flag("\\shadow", 0x28),
    Flag("\\noshadow", 0x29),
    Followed("\\r[", kMarkerRuby),
    Followed("\\img[", kMarkerImage),
    Followed("\\imgS[", kMarkerImageSized),
    Marker("\\c[", kColourMarker, 3, true, 0, u"エラー：\\cの「]」が見つかりません"),
    Marker("\\f[", 0x03, 2, true, 0, u"エラー：\\fの「]」が見つかりません"),
    Marker("\\m[", 0x04, 2, true, 0, u"エラー：\\mの「]」が見つかりません"),
    Marker("\\-[", kAdjustmentMarker, 0, false, kAdjustmentBias, u"エラー：\\-の「]」が見つかりません"),
    Marker("\\sp[", 0x0C, 3, true, 0, u"エラー：\\spの「]」が見つかりません"),
    Marker("\\font[", kFontSlotMarker, 1, true, 0, u"エラー：\\fontの「]」が見つかりません"),
    Marker("\\space[", 0x12, 2, false, 1000, u"エラー：\\spaceの「]」が見つかりません"),
    Marker("\\i[", 0x16, 3, false, 0, u"エラー：\\iの「]」が見つかりません"),
    Marker("\\mx[", 0x18, 2, true, kPositionOffset, u"エラー：\\mxの「]」が見つかりません"),
    Marker("\\my[", 0x19, 2, true, kPositionOffset, u"エラー：\\myの「]」が見つかりません"),
    Marker("\\ax[", 0x1D, 2, true, kPositionOffset, u"エラー：\\axの「]」が見つかりません"),
    Marker("\\ay[", 0x1E, 2, true, kPositionOffset, u"エラー：\\ayの「]」が見つかりません"),
    Marker("\\iS[", 0x1F, 3, false, 0, u"エラー：\\iの「]」が見つかりません"),
    Marker("\\cE[", 0x21, 3, false, 1, u"エラー：\\cE[の「]」が見つかりません"),
    Marker("\\wE[", 0x23, 2, true, 0, u"エラー：\\wE[の「]」が見つかりません"),
    Marker("\\cS[", 0x24, 3, false, 1, u"エラー：\\cS[の「]」が見つかりません"),
    Marker("\\isize[", 0x25, 3, false, 0, u"エラー：\\isize[の「]」が見つかりません"),
    Marker("\\bx[", 0x26, 2, true, kPositionOffset, u"エラー：\\bx[の「]」が見つかりません"),
    Marker("\\f+[", 0x27, 2, true, kPositionOffset, u"エラー：\\f+[の「]」が見つかりません"),
    Value("\\v[", Source::VariableSet, 0, u"エラー：\\v[の「]」が見つかりません"),
    Value("\\v1[", Source::VariableSet, 1, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\v2[", Source::VariableSet, 2, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\v3[", Source::VariableSet, 3, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\v4[", Source::VariableSet, 4, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\v5[", Source::VariableSet, 5, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\v6[", Source::VariableSet, 6, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\v7[", Source::VariableSet, 7, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\v8[", Source::VariableSet, 8, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\v9[", Source::VariableSet, 9, u"エラー：\\v?の「]」が見つかりません"),
    Value("\\self[", Source::OwnSelf, 0, u"エラー：\\selfの「]」が見つかりません"),
    Value("\\cself[", Source::OwnCommonSelf, 0, u"エラー：\\cselfの「]」が見つかりません"),
    Value("\\sys[", Source::System, 0, u"エラー：\\sysの「]」が見つかりません"),
    Value("\\s[", Source::String, 0, u"エラー：\\sの「]」が見つかりません"),
    Value("\\sysS[", Source::SystemString, 0, u"エラー：\\sysSの「]」が見つかりません"),
    Value("\\udb[", Source::Database, kUserDatabase, u"エラー：\\?dbの「]」が見つかりません"),
    Value("\\cdb[", Source::Database, kVariableDatabase, u"エラー：\\?dbの「]」が見つかりません"),
    Value("\\sdb[", Source::Database, kSystemDatabase, u"エラー：\\?dbの「]」が見つかりません"),
    Value("\\pic[", Source::Picture, 0, u"エラー：\\pic[の「]」が見つかりません"),
};

// The longest spelling that `text` starts with, so "\sysS[" wins over "\s" and "\space[" over "\sp[".
[[nodiscard]] const EscapeCode* MatchCode(std::string_view text) {
  // Stays null when no spelling fits, and the caller then keeps the backslash as text. Letter case
  // counts, so "\i[" and "\iS[" are different codes. A flag needs no delimiter: "\keyhole" is
  // "\key" followed by the text "hole".
  const EscapeCode* best = nullptr;
  for (const auto& entry : kEscapeCodes) {
    if (text.starts_with(entry.spelling) && (best == nullptr || entry.spelling.size() > best->spelling.size())) {
      best = &entry;
    }
  }
  return best;
}

// The length of the whole marker block at `at` (0x01 included), cut to the text when damaged.
[[nodiscard]] size_t BlockLength(std::string_view text, size_t at) {
  // A 0x01 that ends the text has no length byte and counts as a block of one byte. The result is
  // at least 1 for any `at` inside the text, which keeps the loops that step by it moving.
  if (at + 1 >= text.size()) return text.size() - at;
  return std::min<size_t>(static_cast<uint8_t>(text[at + 1]) + size_t{1}, text.size() - at);
}

// Where the "]" that closes an argument starting at `from` is; brackets of nested codes pair up, and marker blocks
// are stepped over whole, since their digit bytes may equal "[" or "]".
[[nodiscard]] std::optional<size_t> ClosingBracket(std::string_view text, size_t from) {
  int depth = 0;
  for (size_t at = from; at < text.size();) {
    const char c = text[at];
    // For example, "\mx[-20]" stores 4980, whose top digit 77 becomes byte 91, the same as "[".
    // Counted as a bracket, it would upset the depth.
    if (c == kMarkerStart) {
      at += BlockLength(text, at);
      continue;
    }
    if (c == '[') ++depth;
    // The depth is tested before it is lowered. In "\v[3]]", the argument of an outer "\v[", the
    // first "]" brings the depth from 1 to 0 and the second one, met at 0, is the one returned.
    if (c == ']' && depth-- == 0) return at;
    ++at;
  }
  return std::nullopt;
}

// Writes the most significant digit first. With three digits, 5000 is 1 * 4096 + 14 * 64 + 8,
// written as the bytes 15, 28 and 22.
void AppendDigits(std::string& out, int64_t value, int digits) {
  int64_t place = 1;
  for (int i = 1; i < digits; ++i) place *= kDigitBase;
  // With the wider top digit, one digit holds up to 241, two up to 15487 and three up to 991231.
  // Clamping to this keeps each digit within its byte.
  const int64_t largest = (kLargestTopDigit + 1) * place - 1;
  int64_t rest = std::clamp<int64_t>(value, 0, largest);
  for (int i = 0; i < digits; ++i, place /= kDigitBase) {
    out += static_cast<char>(rest / place + kDigitBias);
    rest %= place;
  }
}

// Undoes AppendDigits: bytes 15, 28 and 22 give 1, then 78, then 5000. The cast to unsigned
// matters for top digits above 127, which a signed char would make negative.
[[nodiscard]] int32_t ReadDigits(std::string_view digits) {
  int32_t value = 0;
  for (const char digit : digits) value = value * kDigitBase + (static_cast<uint8_t>(digit) - kDigitBias);
  return value;
}

// Holds nothing but the interpreter, which it does not own and which may be null. Each call of
// Expand builds its own output, so ExpandCode can call it again for nested arguments.
class Expander {
 public:
  explicit Expander(const Game_EventInterpreter* interpreter) : interpreter_{interpreter} {}

  // What a code produces goes to the output and is not scanned again at this level, so a backslash
  // inside a stored string starts no code here. Going byte by byte is sound for UTF-8, where no
  // byte of a multi-byte character equals a backslash.
  [[nodiscard]] std::string Expand(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
      const char c = text[at];
      if (c == kMarkerStart) {  // Already expanded: copied whole, never rescanned.
        const size_t length = BlockLength(text, at);
        out.append(text.substr(at, length));
        at += length;
        continue;
      }
      if (c != '\\') {
        out += c;
        ++at;
        continue;
      }
      at = ExpandCode(text, at, out);
    }
    return out;
  }

 private:
  // Expands the code at the backslash at `at`; returns where the text goes on.
  [[nodiscard]] size_t ExpandCode(std::string_view text, size_t at, std::string& out) {
    const EscapeCode* code = MatchCode(text.substr(at));
    // Only the backslash is used up, so an unknown "\q[1]" goes on with "q[1]" as ordinary text.
    if (code == nullptr) {  // A backslash as text.
      out += kEscapedBackslash;
      return at + 1;
    }
    const size_t after = at + code->spelling.size();
    switch (code->kind) {
      case Kind::Backslash:
        out += kEscapedBackslash;
        return after;
      // The block is three bytes, and its length of 2 counts the length byte and the code. For
      // FollowedText the "[" belongs to the spelling and is dropped, while the argument and its
      // "]" stay in the text, where the main loop expands any codes in them.
      case Kind::Flag:
      case Kind::FollowedText:
        out += kMarkerStart;
        out += '\x02';
        out += static_cast<char>(code->code);
        return after;
      case Kind::Number:
      case Kind::Value:
        break;
    }
    // Without the "]" the code is reported and its backslash kept as text. Reading goes on right
    // behind it, so later codes in the same text still expand.
    const auto close = ClosingBracket(text, after);
    if (!close) {
      ReportScriptError(GetLocalizedText(code->missing_bracket));
      out += kEscapedBackslash;
      return at + 1;
    }
    // A nested code inside the brackets gives the argument its value first.
    const std::string argument = Expand(text.substr(after, *close - after));
    // For "\v[\v[3]]" with variable 3 holding 7, the argument is "7" by now.
    if (code->kind == Kind::Number) {
      AppendMarker(*code, LeadingInteger(argument, kSpaces), out);
    } else {
      out += ValueText(*code, argument);
    }
    return *close + 1;
  }

  // A value out of range writes nothing, so the whole code disappears from the text.
  void AppendMarker(const EscapeCode& code, int32_t value, std::string& out) {
    if (!ValueInRange(code, value)) return;
    // Added in 64 bits, since an argument near the int32_t limit would overflow with the offset.
    const int64_t stored = int64_t{value} + code.offset;
    // Counts itself, the code byte, the argument and the trailing byte, but not the leading 0x01.
    // "\c[5]" has 2 + 3 + 1 = 6 and takes seven bytes: 0x01, 6, 0x02, 14, 14, 19, 0x01.
    const int length = 2 + (code.digits == 0 ? 1 : code.digits) + (code.trailing ? 1 : 0);
    out += kMarkerStart;
    out += static_cast<char>(length);
    out += static_cast<char>(code.code);
    if (code.digits == 0) {
      out += static_cast<char>(stored);
    } else {
      AppendDigits(out, stored, code.digits);
    }
    // This 0x01 is counted in the length, so BlockLength steps over it and it is not taken for the
    // start of another block.
    if (code.trailing) out += kMarkerStart;
  }

  [[nodiscard]] static bool ValueInRange(const EscapeCode& code, int32_t value) {
    switch (code.code) {
      case kColourMarker:
        // Only the upper limit is tested; a negative colour passes and AppendDigits stores it as
        // 0.
        if (value <= kLargestColour) return true;
        ReportScriptError(GetLocalizedText(u"エラー：\\cの[]内は9999以下までしか受け付けません"),
                          FormatMessage(GetLocalizedText(u"指定色 > %d"), value));
        return false;
      case kFontSlotMarker:
        if (value >= 0 && value <= kLargestFontSlot) return true;
        ReportScriptError(GetLocalizedText(u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"),
                          IntToTextCopy(value));
        return false;
      case kAdjustmentMarker:
        if (value >= -kLargestAdjustment && value <= kLargestAdjustment) return true;
        ReportScriptError(GetLocalizedText(u"エラー：\\-の数値が-100～100の範囲を超えています"), IntToTextCopy(value));
        return false;
      default:
        return true;
    }
  }

  [[nodiscard]] static std::string IntToTextCopy(int32_t value) { return std::to_string(value); }

  // Without a running script there is no event to own a self variable.
  [[nodiscard]] VariableCallId Resolved(VariableCallId id) const {
    // An answer of -1 means that there is no such variable, and both callers then give an empty
    // text.
    if (interpreter_ != nullptr) return interpreter_->ResolveId(id).value_or(-1);
    if (id < kOwnEventSelf || id >= kOwnEventSelfEnd) return id;
    ReportScriptError(FormatMessage(
        GetLocalizedText(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"), id));
    return -1;
  }

  // How many values each numbered source holds; a number outside would name another kind of value, or none.
  [[nodiscard]] static int32_t SourceSize(Source source) {
    // Each limit is exclusive. In "\v2[n]" an n equal to kSetSize would reach the first variable
    // of set 3.
    switch (source) {
      case Source::VariableSet:
        return call_id::kSetSize;
      case Source::OwnSelf:
        return kOwnEventSelfEnd - kOwnEventSelf;
      case Source::OwnCommonSelf:
        return call_id::kCommonSelfCount;
      case Source::System:
        return call_id::kEventInfo - call_id::kSystem;
      case Source::String:
        return call_id::kRandom - call_id::kString;
      case Source::SystemString:
        return call_id::kCommonSelfConverted - call_id::kSystemString;
      default:
        return INT32_MAX;
    }
  }

  [[nodiscard]] std::string ValueText(const EscapeCode& code, std::string_view argument) {
    const int32_t n = LeadingInteger(argument, kSpaces);
    if (n < 0 || n >= SourceSize(code.source)) {
      // Database and picture arguments have several parts and are read again by their own
      // functions, so a negative first number is not refused here.
      if (code.source != Source::Database && code.source != Source::Picture) {
        ReportScriptError(FormatMessage(
            ScriptText("エスケープ文字 %s] の番号 %d は範囲外です", "Escape code %s]: the number %d is out of range"),
            std::string{code.spelling}.c_str(), n));
        return {};
      }
    }
    switch (code.source) {
      case Source::VariableSet:
        return std::to_string(g_VariableStore.GetNumber(call_id::kVariableSet + code.code * call_id::kSetSize + n));
      case Source::OwnSelf: {
        const VariableCallId id = Resolved(kOwnEventSelf + n);
        return id < 0 ? std::string{} : std::to_string(g_VariableStore.GetNumber(id));
      }
      case Source::OwnCommonSelf: {
        const VariableCallId id = Resolved(call_id::kCommonSelf + n);
        if (id < 0) return {};
        // Slots in the text range are read as strings and the others as numbers. The slot is taken
        // from n, not from the resolved id.
        const int32_t slot = n % call_id::kCommonSelfCount;
        const bool text = slot >= call_id::kCommonSelfFirstText &&
                          slot < call_id::kCommonSelfFirstText + call_id::kCommonSelfTextCount;
        return text ? g_VariableStore.GetString(id) : std::to_string(g_VariableStore.GetNumber(id));
      }
      case Source::System:
        return std::to_string(g_VariableStore.GetNumber(call_id::kSystem + n));
      case Source::String:
        return g_VariableStore.GetString(call_id::kString + n);
      case Source::SystemString:
        return g_VariableStore.GetString(call_id::kSystemString + n);
      case Source::Database:
        return DatabaseText(static_cast<DatabaseKind>(code.code), argument);
      case Source::Picture:
        return PictureText(argument);
    }
    return {};
  }

  // "id:type": what the picture query gives for that picture (-1 when no picture has the id); type 0 without ":".
  [[nodiscard]] static std::string PictureText(std::string_view argument) {
    size_t at = 0;
    // Moves `at` past the number, so that the search for ":" goes on from there: "5:2" gives id 5
    // and type 2.
    const int32_t id = LeadingInteger(argument, at, kSpaces);
    while (at < argument.size() && argument[at] != ':') ++at;
    const int32_t type = at < argument.size() ? LeadingInteger(argument.substr(at + 1), kSpaces) : 0;
    int index = 0;
    FindPictureIndex(id, index);
    const auto& pictures = g_PictureList.pictures;
    // The index alone does not prove a match, so the picture there must also have the id. The
    // bounds test comes first because the index may lie past the end of the list.
    const bool found = static_cast<size_t>(index) < pictures.size() && pictures[static_cast<size_t>(index)].id == id;
    return std::to_string(found ? GetPictureInfo(pictures[static_cast<size_t>(index)], type) : -1);
  }

  // "type:data:item", each a number.
  [[nodiscard]] static std::string DatabaseText(DatabaseKind kind, std::string_view argument) {
    std::array<int32_t, 3> index{};
    size_t at = 0;
    for (auto& value : index) {
      value = LeadingInteger(argument, at, kSpaces);
      while (at < argument.size() && argument[at] != ':') ++at;
      // Steps over the ":" so that the next number starts behind it: "3:1:2" gives type 3, data 1
      // and item 2.
      ++at;
    }
    const Database& database = *GlobalDatabase(kind);
    const auto [type, data, item] = index;
    // Type and item are tested here only to look up the item's id, which tells a string item from
    // a number. Whatever fails a test goes on to GetDatabaseNumber with its indexes unchanged.
    if (type >= 0 && static_cast<size_t>(type) < database.types.size()) {
      const auto& ids = database.types[static_cast<size_t>(type)].info.item_ids;
      if (item >= 0 && static_cast<size_t>(item) < ids.size() && ids[static_cast<size_t>(item)] >= kFirstStringItemId) {
        return GetDatabaseString(database, type, data, item);
      }
    }
    return std::to_string(GetDatabaseNumber(database, type, data, item));
  }

  const Game_EventInterpreter* interpreter_;
};

// The escape text of the block at `at`, whose length `length` covers the whole block.
[[nodiscard]] std::string RestoreBlock(std::string_view block) {
  // A whole block has at least the start, length and code bytes; a shorter one was cut off and
  // gives no text.
  if (block.size() < 3) return {};
  const auto code = static_cast<uint8_t>(block[2]);
  // Answered before the search, since the table row for this code has the doubled spelling.
  if (code == kMarkerBackslash) return "\\";
  for (const auto& entry : kEscapeCodes) {
    // The number in a Value row is no marker code; without this test a block with code 5 could be
    // taken for "\v5[".
    if (entry.code != code || entry.kind == Kind::Value || entry.kind == Kind::Backslash) continue;
    // A FollowedText spelling brings its "[" back, and the argument with its "]" still follows in
    // the text.
    if (entry.kind != Kind::Number) return std::string{entry.spelling};
    const size_t argument_size = entry.digits == 0 ? 1 : entry.digits;
    if (block.size() < 3 + argument_size) return {};
    const std::string_view argument = block.substr(3, argument_size);
    // The stored 4980 of "\mx[" gives -20 again. A number that was clamped when stored comes back
    // as the clamped one.
    const int32_t stored = entry.digits == 0 ? static_cast<uint8_t>(argument[0]) : ReadDigits(argument);
    return std::string{entry.spelling} + std::to_string(stored - entry.offset) + "]";
  }
  return {};
}

}  // namespace

// Falls back to the running interpreter. If that is null too, codes for the event's own self
// variables report an error and give no text.
std::string ExpandEscapeCodes(std::string_view text, const Game_EventInterpreter* interpreter) {
  return Expander{interpreter != nullptr ? interpreter : CurrentInterpreter}.Expand(text);
}

// Text outside blocks is copied as it is. A block that is cut short or has an unknown code is
// dropped.
std::string RestoreEscapeCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] != kMarkerStart) {
      out += text[at++];
      continue;
    }
    const size_t length = BlockLength(text, at);
    out += RestoreBlock(text.substr(at, length));
    at += length;
  }
  return out;
}
