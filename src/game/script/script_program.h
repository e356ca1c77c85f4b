#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/data/event_data.h"

/// A command list ready to run: the commands with the targets of their branches found once, so that a jump costs
/// nothing at run time. Programs own their commands, so a running script survives a reload of the data it came
/// from.
struct ScriptProgram {
  /// What `jumps` holds for a line that no branch needs.
  static constexpr int32_t kNoJump = -1;

  /// A line's code and first number parameters in one flat record, so that the commands that loops run most (set
  /// a number, compare, the ends of blocks) are decoded without touching the command's own lists.
  struct Line {
    static constexpr size_t kNumberCount = 7;
    int32_t code = 0;
    /// True when the line's parameters are complete and known, so it may take the interpreter's fast form.
    bool simple = false;
    uint8_t indent = 0;
    std::array<int32_t, kNumberCount> numbers{};  // numbers 1 to 7 of the command, 0 past its end
  };

  std::vector<EventCommand> commands;
  std::vector<Line> lines;
  /// Per line: for a block header (if, else, choice case, loop) the first line after its body, the line that the
  /// next header of the same chain sits on; for a loop end the first line of its loop's body; for a break the line
  /// after its loop's end, or the end of the list when it stands in no loop.
  std::vector<int32_t> jumps;

  [[nodiscard]] int32_t Size() const { return static_cast<int32_t>(commands.size()); }
};

/// Builds the program of `commands`. A common-event call that names its callee by text gets the callee's number
/// written into its number parameter, from `common_events`; a name that no common event has is left for the call
/// to report.
[[nodiscard]] std::shared_ptr<const ScriptProgram> BuildScriptProgram(
    const std::vector<EventCommand>& commands, const std::vector<CommonEventData>& common_events);

/// The programs of `g_CommonEvents`, by position; empty until `OptimizeCommonEvents` ran.
extern std::vector<std::shared_ptr<const ScriptProgram>> g_CommonEventPrograms;

/// The load-time pass over the common events: builds every program, with calls by name resolved. Run again after
/// the common events were read again.
void OptimizeCommonEvents();

/// The program of common event `index`, built now when the load-time pass has not run since the common events
/// changed in number; null for an index that names no common event.
[[nodiscard]] std::shared_ptr<const ScriptProgram> CommonEventProgram(int32_t index);
