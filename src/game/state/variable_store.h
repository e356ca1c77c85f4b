#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/state/variable_ids.h"

class SaveStream;
class Database;

/// What the variable store reads from and hands to the parts of the game above it. Each is installed by its owner;
/// one left empty makes the values it serves 0 (or empty text) and writes to them go nowhere.
struct VariableSources {
  /// Information on a map event (event id, field) and on a party member (0 the player, 1 to 5 the followers;
  /// field): none when there is no such event, member or field.
  std::function<std::optional<int32_t>(int32_t, int32_t)> event_info;
  std::function<std::optional<int32_t>(int32_t, int32_t)> party_info;
  /// The six download values, the last HTTP status, and the abort.
  std::function<std::array<int32_t, 6>()> download_progress;
  std::function<int32_t()> http_status;
  std::function<void()> abort_download;
  std::function<int32_t()> reset_history;
  std::function<int32_t()> drawn_fps;
  /// Told after a script set one of the sound system variables, with its new value.
  std::function<void(SystemVariable, int32_t)> sound_changed;
  std::function<std::string()> interpreter_chain;
  /// The values that the windows and the screen keep: message window open, current choice, full screen, window
  /// scale. A write goes to the owner, which switches what it must.
  std::function<int32_t(SystemVariable)> read_owned;
  std::function<void(SystemVariable, int32_t)> write_owned;
  /// Replaces a font face by name: slots 0 to 3 the text faces, 4 the current family. When empty the name is only
  /// stored in the system state.
  std::function<void(int32_t, const std::string&)> set_font_name;
  /// Reports a script error on the error screen.
  std::function<void(const std::string&)> report;
};

/// Every value that scripts read and write by call ID.
class Game_VariableStore {
 public:
  Game_VariableStore();

  // The five containers, released last declared first.
  std::vector<int32_t> normal;
  std::vector<std::string> strings;
  std::vector<std::vector<int32_t>> spare_sets;  // Sets 1 to 9.
  std::vector<int32_t> system;
  std::vector<std::string> system_strings;

  /// Self variables of the events of every map visited, by map id and event index.
  std::map<std::pair<int32_t, int32_t>, std::array<int32_t, call_id::kEventSelfCount>> event_self;
  /// Self variables of the common events, by common event; the text ones in `common_self_text`.
  std::vector<std::array<int32_t, call_id::kCommonSelfCount>> common_self;
  std::vector<std::array<std::string, call_id::kCommonSelfTextCount>> common_self_text;
  /// The map whose event self variables ids 1,000,000 + event x 10 + n name; set before the events refresh.
  int32_t current_map = 0;

  VariableSources sources;

  /// Sizes the normal variables and the spare sets as the game data asks.
  void Resize(int32_t normal_count, const std::vector<int32_t>& spare_set_sizes, int32_t string_count);

  /// A new game: every value 0 and every text empty, with the normal variables, the spare sets and the text
  /// variables as many as the system database names (rows of types 14, 15 to 23 and 4). The sources stay.
  void StartNewGame(const Database& system_database);

  /// The variable sets, the normal variables included.
  [[nodiscard]] int32_t VariableSetCount() const { return static_cast<int32_t>(spare_sets.size()) + 1; }

  /// The number `id` names; the literal itself below 1,000,000. A bad id is reported and gives 0. The two further
  /// values are reserved and passed as 0.
  [[nodiscard]] int32_t GetNumber(VariableCallId id, int32_t reserved1 = 0, int32_t reserved2 = 0);
  /// Stores `value` under `id`; an id that holds no number is reported and nothing is stored.
  void SetNumber(VariableCallId id, int32_t value, int32_t reserved = 0);
  /// The text `id` names; "<<ERROR>>" when it names no text.
  [[nodiscard]] std::string GetString(VariableCallId id);
  /// Stores `text` under `id`; an id that names a number is reported and nothing is stored.
  void SetString(VariableCallId id, const std::string& text, int32_t flag = 0);

  /// The system variables with a meaning of their own are kept in `state` or asked of `sources`.
  [[nodiscard]] int32_t GetSystemVariable(int32_t index);
  void SetSystemVariable(int32_t index, int32_t value);

  void Write(SaveStream& stream) const;
  /// False and the stream's read error set when the section is cut short; the store is then unchanged.
  [[nodiscard]] bool Read(SaveStream& stream);

 private:
  void Report(const std::string& text) const;
  [[nodiscard]] int32_t* NumberSlot(VariableCallId id, bool for_writing);
};

/// The text that a read of an id without text gives.
inline constexpr const char* kNoStringText = "<<ERROR>>";
